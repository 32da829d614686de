// The update check against a local HTTP server: when a check is due, what it
// sends, what a reply leads to, downloads with their digests, and replies
// that try to write outside the vault.
#include "kw/kwHTTPUpdate2.h"

#include "TestFolders.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"

#include <arpa/inet.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace kw;
using testing_support::TempFolder;

namespace {

// A small HTTP/1.0 server on 127.0.0.1: answers each request target from a
// table (404 for others) and records the targets it was asked for.
class UpdateServer {
public:
    UpdateServer() {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 16);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~UpdateServer() {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    int Port() const { return m_port; }
    std::string Base() const { return "http://127.0.0.1:" + std::to_string(m_port) + "/websupport/versioncheck3"; }
    void Answer(const std::string& target, std::string body, int status = 200) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_answers[target] = {status, std::move(body)};
    }
    std::vector<std::string> Requests() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_requests;
    }

private:
    void Serve() {
        while (!m_stop) {
            pollfd wait{m_listen, POLLIN, 0};
            if (::poll(&wait, 1, 50) <= 0) continue;
            int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            std::string request;
            char buffer[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, size_t(got));
            }
            size_t start = request.find(' ') + 1;
            std::string target = request.substr(start, request.find(' ', start) - start);
            std::pair<int, std::string> answer{404, "not found"};
            {
                std::lock_guard<std::mutex> guard(m_lock);
                m_requests.push_back(target);
                if (auto it = m_answers.find(target); it != m_answers.end()) answer = it->second;
            }
            std::string reply = "HTTP/1.0 " + std::to_string(answer.first) + " X\r\nContent-Length: " +
                                std::to_string(answer.second.size()) + "\r\nConnection: close\r\n\r\n" + answer.second;
            // The client may hang up early (a reply over its limit): no SIGPIPE.
            for (size_t sent = 0; sent < reply.size();) {
                ssize_t n = ::send(fd, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += size_t(n);
            }
            ::close(fd);
        }
    }

    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_lock;
    std::map<std::string, std::pair<int, std::string>> m_answers;
    std::vector<std::string> m_requests;
};

std::string Md5Of(const std::string& data, const TempFolder& folder) {
    std::string path = folder / "md5-input";
    writeFileReplacing(path, data);
    std::string digest = MD5FileDigest(path);
    deleteFile(path);
    return digest;
}

struct Events {
    std::vector<std::string> log;
    std::vector<std::string> newFiles, vaultFiles;
};

class UpdaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(forceFolders(m_folder / "Vault"), 0);
        m_updater.ProgramID = "InkoraLM";
        m_updater.Version = "3.1 beta";
        m_updater.LocalConfigFilePath = m_folder.Path();
        m_updater.LocalConfigFileName = "Inkora.webupdate2";
        m_updater.SetVaultFolder(m_folder / "Vault");
        m_updater.UpdateLocation = m_server.Base();
        m_updater.CheckPeriod = TUpdateCheckPeriod::cpDaily;
        m_updater.OnNewVersionFound = [this](bool forced, const std::vector<std::string>& n,
                                             const std::vector<std::string>& v) {
            m_events.log.push_back(forced ? "new forced" : "new");
            m_events.newFiles = n;
            m_events.vaultFiles = v;
        };
        m_updater.OnNoNewVersionFound = [this](bool forced) { m_events.log.push_back(forced ? "none forced" : "none"); };
        m_updater.OnUpdateCompleted = [this](bool) { m_events.log.push_back("completed"); };
        m_updater.OnUpdateFailed = [this](bool) { m_events.log.push_back("failed"); };
    }

    // Pumps the main-thread calls until the workers are done (generous deadline).
    void Settle() {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < deadline) {
            m_updater.Synchronizer().CheckSynchronize();
            if (m_updater.RunningThreads() == 0 && m_updater.Synchronizer().PendingCount() == 0) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        ADD_FAILURE() << "the updater's threads did not end";
    }

    std::string CheckTarget() const { return "/websupport/versioncheck3?productid=InkoraLM&versionid=3.1%20beta"; }
    std::string Download(const std::string& name) const { return "/websupport/versioncheck3/download?filename=" + name; }
    void Reply(const std::vector<std::string>& lines) {
        std::string text;
        for (const std::string& line : lines) text += line + "\r\n";
        m_server.Answer(CheckTarget(), "  " + StrToHex(text) + "\r\n");
    }
    std::vector<std::string> VaultEntries() {
        std::vector<std::string> names;
        for (auto& entry : std::filesystem::directory_iterator(m_folder / "Vault"))
            names.push_back(entry.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    TempFolder m_folder;
    UpdateServer m_server;
    THTTPUpdate2 m_updater;
    Events m_events;
};

}  // namespace

TEST_F(UpdaterTest, ADailyCheckRunsAfterTwentyFourHoursAndSendsProductAndVersion) {
    const TDateTime last = EncodeDateTime(2026, 3, 10, 9, 30, 0);
    Reply({"version=3.2"});
    m_updater.SetLastCheckedOn(last);

    m_updater.CheckForUpdateAt(false, last + 23.0 / 24.0);
    Settle();
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_events.log.empty());

    m_updater.CheckForUpdateAt(false, last + 1.0);
    Settle();
    EXPECT_EQ(m_server.Requests(), std::vector<std::string>{CheckTarget()});
    EXPECT_EQ(m_events.log, std::vector<std::string>{"none"});  // only a version line
    EXPECT_EQ(m_updater.ReplyVersion(), "3.2");
    EXPECT_NEAR(m_updater.GetLastCheckedOn(), last + 1.0, 1.0 / 86400);

    // A last check in the future counts by its distance; forced always checks; never and weekly.
    struct Case {
        TUpdateCheckPeriod period;
        double ago;
        bool due;
    } cases[] = {
        {TUpdateCheckPeriod::cpDaily, -1.0, true},        {TUpdateCheckPeriod::cpWeekly, 6.9, false},
        {TUpdateCheckPeriod::cpWeekly, 7.0, true},        {TUpdateCheckPeriod::cpMonthly, 30.4, false},
        {TUpdateCheckPeriod::cpMonthly, 30.4375, true},   {TUpdateCheckPeriod::cpNever, 1000, false},
        {TUpdateCheckPeriod::cpEveryTime, 0.0, true},
    };
    for (const Case& c : cases) {
        m_updater.CheckPeriod = c.period;
        m_updater.SetLastCheckedOn(last);
        EXPECT_EQ(m_updater.CheckDue(last + c.ago), c.due) << int(c.period) << " " << c.ago;
    }
    // No configuration file: the first check is always due.
    deleteFile(m_folder / "Inkora.webupdate2");
    m_updater.CheckPeriod = TUpdateCheckPeriod::cpMonthly;
    EXPECT_TRUE(m_updater.CheckDue(Now()));
}

TEST_F(UpdaterTest, ACheckThatIsNotDueLeavesARunningForcedCheckForced) {
    // The start-up check comes while the user's own check still waits for
    // its answer: the answer is still the user's (a dialog, not a glyph).
    Reply({"version=3.2", "lmedit=%apppath%lmedit|" + std::string(32, '0') + "|The editor"});
    m_updater.CheckForUpdate(true);
    m_updater.CheckForUpdate(false);  // checked a moment ago: not due
    Settle();
    EXPECT_EQ(m_events.log, std::vector<std::string>{"new forced"});
    EXPECT_EQ(m_server.Requests().size(), 1u);
}

TEST_F(UpdaterTest, NothingIsSentWithoutProductOrVersion) {
    m_updater.Version.clear();
    m_updater.CheckForUpdate(true);
    Settle();
    EXPECT_TRUE(m_server.Requests().empty());
    EXPECT_TRUE(m_events.log.empty());
}

TEST_F(UpdaterTest, DownloadsAreCheckedByDigestIntoTheVault) {
    std::string program = "new program bytes", library = std::string(10000, 'L');
    Reply({"version=3.2", "lmedit=%apppath%bin/lmedit|" + Md5Of(program, m_folder) + "|The editor",
           "libx.so=%apppath%lib/libx.so|" + Md5Of(library, m_folder) + "|A library"});
    m_server.Answer(Download("lmedit"), program);
    m_server.Answer(Download("libx.so"), library);
    writeFileReplacing(m_folder / "Vault/stale.bin", "old");

    m_updater.CheckForUpdate(true);
    Settle();
    EXPECT_EQ(m_events.log, std::vector<std::string>{"new forced"});
    EXPECT_EQ(m_events.newFiles.size(), 2u);
    EXPECT_EQ(m_updater.GetUpdateDescription(), "  [lmedit] The editor\r\n  [libx.so] A library\r\n");
    EXPECT_TRUE(VaultEntries().empty());  // a file no reply names is removed

    m_updater.DownloadUpdate();
    Settle();
    EXPECT_EQ(m_events.log.back(), "completed");
    EXPECT_EQ(VaultEntries(), (std::vector<std::string>{"libx.so", "lmedit"}));
    std::string got;
    readWholeFile(m_folder / "Vault/lmedit", got);
    EXPECT_EQ(got, program);

    // The next check finds both in the vault and asks for nothing new.
    m_updater.CheckForUpdate(true);
    Settle();
    EXPECT_TRUE(m_events.newFiles.empty());
    EXPECT_EQ(m_events.vaultFiles.size(), 2u);
}

TEST_F(UpdaterTest, ABadDigestFailsTheUpdateAndEmptiesTheVault) {
    std::string good = "good", bad = "bad";
    std::string goodDigest = Md5Of(good, m_folder), badDigest = Md5Of(bad, m_folder);
    std::string upper = badDigest;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    for (const std::string& digest : {std::string(32, '0'), upper}) {
        Reply({"a.txt=%datapath%a.txt|" + goodDigest + "|A", "b.txt=%datapath%b.txt|" + digest + "|B"});
        m_server.Answer(Download("a.txt"), good);
        m_server.Answer(Download("b.txt"), bad);
        m_events.log.clear();
        m_updater.CheckForUpdate(true);
        Settle();
        m_updater.DownloadUpdate();
        Settle();
        EXPECT_EQ(m_events.log, (std::vector<std::string>{"new forced", "failed"})) << digest;
        EXPECT_TRUE(VaultEntries().empty()) << digest;
    }
}

TEST_F(UpdaterTest, HostileRepliesWriteNothingOutsideTheVault) {
    std::string payload = "#!/bin/sh\necho owned\n";
    std::string digest = Md5Of(payload, m_folder);
    struct Case {
        const char* what;
        std::string body;
        const char* events;
    } cases[] = {
        {"a path in the name", StrToHex("../evil=%apppath%evil|" + digest + "|x\r\n"), "new forced,failed"},
        {"a slash in the name", StrToHex("sub/evil=%apppath%evil|" + digest + "|x\r\n"), "new forced,failed"},
        {"dot dot", StrToHex("..=x|" + digest + "|x\r\n"), "new forced,failed"},
        {"not hex", "this is not hexadecimal", "none forced"},
        {"an odd digit count", StrToHex("a=b") + "A", "none forced"},
        {"ten megabytes", std::string(10 << 20, 'A'), "none forced"},
        {"an HTTP error", "", "none forced"},
    };
    for (const Case& c : cases) {
        m_server.Answer(CheckTarget(), c.body, std::string(c.what) == "an HTTP error" ? 500 : 200);
        m_server.Answer(Download("..%2Fevil"), payload);
        m_server.Answer(Download("sub%2Fevil"), payload);
        m_events.log.clear();
        m_updater.CheckForUpdate(true);
        Settle();
        if (!m_events.log.empty() && m_events.log[0] == "new forced") {
            m_updater.DownloadUpdate();
            Settle();
        }
        std::string joined;
        for (const std::string& e : m_events.log) joined += (joined.empty() ? "" : ",") + e;
        EXPECT_EQ(joined, c.events) << c.what;
        EXPECT_TRUE(VaultEntries().empty()) << c.what;
        EXPECT_FALSE(pathExists(m_folder / "evil")) << c.what;
    }
    for (const std::string& request : m_server.Requests()) EXPECT_EQ(request.find("download"), std::string::npos);
}

TEST_F(UpdaterTest, AServerThatIsDownMeansNoUpdate) {
    std::string location = m_server.Base();
    // A port nothing listens on: bind one, close it.
    int probe = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(probe);
    m_updater.UpdateLocation = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/websupport/versioncheck3";
    m_updater.CheckForUpdate(false);
    Settle();
    m_updater.CheckForUpdate(true);
    Settle();
    EXPECT_EQ(m_events.log, (std::vector<std::string>{"none", "none forced"}));
}

TEST_F(UpdaterTest, AFailedDownloadLeavesItsPartialFileForTheNextCheck) {
    std::string data = "x";
    Reply({"f.bin=%datapath%f.bin|" + Md5Of(data, m_folder) + "|F"});
    m_updater.CheckForUpdate(true);
    Settle();
    m_updater.DownloadUpdate();  // the server answers 404
    Settle();
    EXPECT_EQ(m_events.log.back(), "failed");
    EXPECT_EQ(VaultEntries(), std::vector<std::string>{"f.bin.$$$"});
    m_updater.CheckForUpdate(true);
    Settle();
    EXPECT_TRUE(VaultEntries().empty());
}

TEST(UpdateReply, DecodingAndFields) {
    std::vector<std::string> lines;
    EXPECT_TRUE(DecodeUpdateReply(" 61 3D62\r\n0D0A 633D64 ", lines));
    EXPECT_EQ(lines, (std::vector<std::string>{"a=b", "c=d"}));
    EXPECT_TRUE(DecodeUpdateReply("", lines));
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(DecodeUpdateReply("6G", lines));
    EXPECT_EQ(ReplyValueField("t|d|desc|x", 2), "d");
    EXPECT_EQ(ReplyValueField("t", 3), "");
    for (const char* bad : {"", ".", "..", "a/b", "a\\b", "c:x"}) EXPECT_FALSE(IsPlainFileName(bad)) << bad;
    EXPECT_TRUE(IsPlainFileName("lm.exe.1"));
}

TEST_F(UpdaterTest, WithoutAVaultNothingIsDownloadedOrDeleted) {
    std::string data = "x";
    Reply({"f.bin=%datapath%f.bin|" + Md5Of(data, m_folder) + "|F"});
    m_server.Answer(Download("f.bin"), data);
    m_updater.SetVaultFolder("");
    // The current folder holds a file of the reply's name: it must stay.
    std::string here = std::filesystem::current_path().string();
    std::filesystem::current_path(m_folder.Path());
    writeFileReplacing("f.bin", "mine");
    m_updater.CheckForUpdate(true);
    Settle();
    m_updater.DownloadUpdate();
    Settle();
    m_updater.FileDownloaded("f.bin");
    m_updater.GetCompleted();
    std::string kept;
    readWholeFile(m_folder / "f.bin", kept);
    std::filesystem::current_path(here);
    EXPECT_EQ(kept, "mine");
    EXPECT_EQ(m_events.log.back(), "failed");
    for (const std::string& request : m_server.Requests()) EXPECT_EQ(request.find("download"), std::string::npos);
}
