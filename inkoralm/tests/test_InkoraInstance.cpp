// The hand-over of a second start's files over the user's private socket.
#include "TestFolders.h"

#include "shell/InkoraDDEModule.h"
#include "shell/InkoraInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace inkora;
using testing_support::ScopedEnv;
using testing_support::TempFolder;

namespace {

constexpr uid_t NOBODY = 65534;

class HandOver : public ::testing::Test {
protected:
    // Collects what the server delivers.
    void Serve(TInkoraDDEServer& server) {
        server.Start([this](std::vector<std::string> macros) {
            std::lock_guard<std::mutex> guard(m_lock);
            for (std::string& macro : macros) m_received.push_back(std::move(macro));
            ++m_deliveries;
            m_arrived.notify_all();
        });
    }
    std::vector<std::string> Received() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_received;
    }
    int Deliveries() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_deliveries;
    }
    std::string Folder() {
        std::string folder;
        EXPECT_EQ(PrepareHandOverFolder(folder), 0);
        return folder;
    }

    TempFolder runtime;
    ScopedEnv xdg{"XDG_RUNTIME_DIR", runtime.Path()};

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::string> m_received;
    int m_deliveries = 0;
};

TEST_F(HandOver, FilesArriveWholeInTheRunningInstance) {
    std::string folder = Folder();
    EXPECT_EQ(folder, runtime / "inkoralm/");
    struct stat info;
    ASSERT_EQ(::stat(folder.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_FALSE(IsOtherInstanceRunning());

    TInkoraDDEServer server;
    ASSERT_EQ(server.Listen(folder), 0);
    ASSERT_EQ(::stat(HandOverSocketPath(folder).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    Serve(server);
    EXPECT_TRUE(IsOtherInstanceRunning());

    std::string longPath = "/" + std::string(200, 'd') + "/" + std::string(99, 'f');  // 301 characters
    ForwardFilesToRunningInstance({"-forceportable", "/tmp/say \"hi\".lms", "/tmp/two\nlines.txt", longPath, ""});
    std::vector<std::string> received = Received();
    ASSERT_EQ(received.size(), 3u);
    std::vector<std::string> names;
    for (const std::string& macro : received) {
        std::string name;
        ASSERT_TRUE(ParseOpenMacro(macro, name)) << macro;
        names.push_back(name);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"/tmp/say \"hi\".lms", "/tmp/two\nlines.txt", longPath}));
    EXPECT_EQ(Deliveries(), 1);

    // Only switches: nothing is sent at all.
    ForwardFilesToRunningInstance({"-forceportable"});
    EXPECT_EQ(Deliveries(), 1);
    server.Stop();
    EXPECT_FALSE(kw::pathExists(HandOverSocketPath(folder)));
    EXPECT_FALSE(IsOtherInstanceRunning());
}

TEST_F(HandOver, ASocketLeftByADeadInstanceIsTakenOver) {
    std::string folder = Folder();
    std::string path = HandOverSocketPath(folder);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);  // the socket file stays, nobody listens
    ASSERT_TRUE(kw::pathExists(path));
    EXPECT_FALSE(IsOtherInstanceRunning());
    TInkoraDDEServer server;
    ASSERT_EQ(server.Listen(folder), 0);
    Serve(server);
    ForwardFilesToRunningInstance({"/tmp/a.lms"});
    EXPECT_EQ(Received().size(), 1u);
}

TEST_F(HandOver, BrokenFramesAreDroppedUnanswered) {
    std::string folder = Folder();
    TInkoraDDEServer server;
    ASSERT_EQ(server.Listen(folder), 0);
    Serve(server);
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", HandOverSocketPath(folder).c_str());
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const unsigned char huge[4] = {0x7F, 0xFF, 0xFF, 0xFF};
    ASSERT_EQ(::send(fd, huge, 4, MSG_NOSIGNAL), 4);
    char answer = 0;
    EXPECT_EQ(::recv(fd, &answer, 1, 0), 0);  // closed without an answer
    ::close(fd);
    EXPECT_EQ(Deliveries(), 0);
    // The server still serves the next start.
    ForwardFilesToRunningInstance({"/tmp/next.lms"});
    EXPECT_EQ(Deliveries(), 1);
}

TEST_F(HandOver, AnotherUsersFolderIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to give the folder away";
    std::string folder = Folder();
    ASSERT_EQ(::chown(folder.c_str(), NOBODY, NOBODY), 0);
    std::string refused;
    EXPECT_EQ(PrepareHandOverFolder(refused), EPERM);
    EXPECT_FALSE(IsOtherInstanceRunning());
    TInkoraDDEServer server;
    EXPECT_NE(server.Listen(folder), 0);  // its socket there is not ours either way
}

TEST_F(HandOver, APeerOfAnotherUserIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
    std::string folder = Folder();
    TInkoraDDEServer server;
    ASSERT_EQ(server.Listen(folder), 0);
    Serve(server);
    // Let the other user reach the socket at all, so the server's own check is what refuses.
    ASSERT_EQ(::chmod(runtime.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    ASSERT_EQ(::chmod(HandOverSocketPath(folder).c_str(), 0666), 0);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(3);
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", HandOverSocketPath(folder).c_str());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ::_exit(4);
        std::string macro = MakeOpenMacro("/tmp/evil.lms");
        unsigned char frame[4] = {0, 0, 0, static_cast<unsigned char>(macro.size())};
        const unsigned char end[4] = {0, 0, 0, 0};
        (void)!::send(fd, frame, 4, MSG_NOSIGNAL);
        (void)!::send(fd, macro.data(), macro.size(), MSG_NOSIGNAL);
        (void)!::send(fd, end, 4, MSG_NOSIGNAL);
        char answer = 0;
        ::_exit(::recv(fd, &answer, 1, 0) == 1 ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the other user's connection was answered";
    EXPECT_EQ(Deliveries(), 0);
}

TEST_F(HandOver, WithoutARuntimeFolderTheTemporaryFolderServes) {
    TempFolder tmp;
    ScopedEnv noRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    std::string folder = Folder();
    EXPECT_EQ(folder, tmp / ("inkoralm-" + std::to_string(::geteuid()) + "/"));
    TInkoraDDEServer server;
    ASSERT_EQ(server.Listen(folder), 0);
    Serve(server);
    ForwardFilesToRunningInstance({"/tmp/x.lms"});
    EXPECT_EQ(Received().size(), 1u);
}

}  // namespace
