// Open documents: their temporary copies, loading and saving (backups,
// permissions, links, failures), secure files, the read-only switch and the
// file monitor.
#include "ScriptedUI.h"
#include "TestFolders.h"

#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "shell/InkoraEditorCollection.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraSecure.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace inkora;
using testing_support::ReadFile;
using testing_support::ScopedEnv;
using testing_support::ScriptedUI;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

constexpr uid_t NOBODY = 65534;

std::string allBytes() {
    std::string bytes;
    for (int i = 0; i < 256; ++i) bytes += char(i);
    return bytes + "\r\nline two\r\n";
}

mode_t modeOf(const std::string& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0;
}

// Every test gets its own temporary folder for the copies and a user who answers.
class Documents : public ::testing::Test {
protected:
    TempFolder tmp;
    ScopedEnv tmpdir{"TMPDIR", tmp.Path()};
    TempFolder files;
    ScriptedUI ui;
    TInkoraEditorCollection documents;

    TInkoraEditorCollectionItem* Open(const std::string& path, bool secure = false) {
        TInkoraEditorCollectionItem* item = documents.Add();
        item->LoadFromFile(path, secure);
        return item;
    }
    std::vector<std::string> CopiesLeft() {
        std::vector<std::string> names;
        std::error_code ignored;
        for (auto& entry : std::filesystem::directory_iterator(tmp / ("inkoralm-" + std::to_string(::geteuid())), ignored))
            names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(Documents, NewDocumentsAndTheirPrivateCopies) {
    TInkoraEditorCollectionItem* plain = documents.Add();
    plain->InitNew(false);
    EXPECT_EQ(plain->FileName, "NewFile_" + std::to_string(plain->ID()));
    EXPECT_TRUE(plain->Untitled);
    EXPECT_FALSE(plain->Modified);
    ASSERT_TRUE(kw::fileExists(plain->TempFileName));
    EXPECT_EQ(modeOf(plain->TempFileName), 0600u);
    EXPECT_EQ(modeOf(kw::extractFilePath(plain->TempFileName)), 0700u);
    EXPECT_EQ(kw::extractFileName(plain->TempFileName).rfind("$$inkora_" + std::to_string(plain->ID()) + ".", 0), 0u);
    EXPECT_THROW(plain->InitNew(false), kw::EAbort);  // initialised once only

    TInkoraEditorCollectionItem* secure = documents.Add();
    secure->InitNew(true);
    EXPECT_EQ(secure->FileName, "NewSecureFile_" + std::to_string(secure->ID()));
    EXPECT_TRUE(secure->TempFileName.empty());

    std::string copy = plain->TempFileName;
    documents.CurrentDocument = plain;
    documents.Delete(0);
    EXPECT_EQ(documents.CurrentDocument, nullptr);
    EXPECT_FALSE(kw::pathExists(copy));
}

TEST_F(Documents, LoadKeepsEveryByteAndReadsTheLineEnds) {
    std::string path = files / "bytes.txt";
    WriteFile(path, allBytes());
    TInkoraEditorCollectionItem* item = Open(path);
    EXPECT_EQ(item->GetText(), allBytes());
    EXPECT_EQ(ReadFile(item->TempFileName), allBytes());
    EXPECT_EQ(item->FileName, path);
    EXPECT_FALSE(item->Untitled || item->Modified || item->ReadOnly);
    EXPECT_FALSE(item->FileAge.Missing);

    struct Case {
        std::string text;
        TLineEnds ends;
    } cases[] = {{"a\r\nb\n", TLineEnds::CRLF}, {"a\nb\r\n", TLineEnds::LF}, {"a\rb", TLineEnds::CR},
                 {"one line", TLineEnds::CRLF}, {"", TLineEnds::CRLF}};
    for (const Case& c : cases) EXPECT_EQ(DetectLineEnds(c.text, TLineEnds::CRLF), c.ends) << c.text;

    EXPECT_THROW(Open(files / "missing.txt"), kw::EFileError);
}

TEST_F(Documents, SaveWithBackupKeepsModeAndTheLink) {
    std::string real = files / "real.lms";
    WriteFile(real, "old text\r\n");
    ASSERT_EQ(::chmod(real.c_str(), 0755), 0);
    std::string link = files / "link.lms";
    ASSERT_EQ(::symlink("real.lms", link.c_str()), 0);

    TInkoraEditorCollectionItem* item = Open(link);
    item->StoreText("new text\r\n");
    item->SetModified(true);
    ASSERT_TRUE(item->SaveToFile(item->FileName, true, false));
    EXPECT_FALSE(item->Modified);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "new text\r\n");
    EXPECT_EQ(modeOf(real), 0755u);
    EXPECT_EQ(ReadFile(files / "link.lms.bak"), "old text\r\n");

    // Saved again: the backup is replaced by the previous text.
    item->StoreText("third\r\n");
    ASSERT_TRUE(item->SaveToFile(item->FileName, true, false));
    EXPECT_EQ(ReadFile(files / "link.lms.bak"), "new text\r\n");
    EXPECT_EQ(modeOf(real), 0755u);
    EXPECT_TRUE(ui.messages.empty());
}

TEST_F(Documents, BackupNamesAndCopies) {
    EXPECT_EQ(BackupFileName("/a/prog.lms"), "/a/prog.lms.bak");
    EXPECT_EQ(BackupFileName("/a/prog."), "/a/prog.bak");
    EXPECT_EQ(BackupFileName("/a/noext"), "/a/noext.bak");

    std::string path = files / "dot.";
    WriteFile(path, "before");
    TInkoraEditorCollectionItem* item = Open(path);
    item->StoreText("after");
    ASSERT_TRUE(item->SaveToFile(path, true, false));
    EXPECT_EQ(ReadFile(files / "dot.bak"), "before");

    // A copy writes the text elsewhere and leaves name and flags alone.
    item->SetModified(true);
    ASSERT_TRUE(item->SaveToFile(files / "copy.txt", false, true));
    EXPECT_EQ(ReadFile(files / "copy.txt"), "after");
    EXPECT_EQ(item->FileName, path);
    EXPECT_TRUE(item->Modified);

    // A first save of a new document makes no backup of a file that does not exist.
    TInkoraEditorCollectionItem* fresh = documents.Add();
    fresh->InitNew(false);
    fresh->StoreText("x");
    ASSERT_TRUE(fresh->SaveToFile(files / "fresh.txt", true, false));
    EXPECT_FALSE(kw::pathExists(files / "fresh.txt.bak"));
    EXPECT_FALSE(fresh->Untitled);
    EXPECT_EQ(modeOf(files / "fresh.txt"), kw::DefaultFileMode());
}

TEST_F(Documents, DiskFullLeavesTheFileAndTheDocumentModified) {
    std::string path = files / "full.txt";
    WriteFile(path, "precious");
    TInkoraEditorCollectionItem* item = Open(path);
    item->StoreText("replacement");
    item->SetModified(true);
    kw::setWriteFault(1, ENOSPC);
    EXPECT_FALSE(item->SaveToFile(path, false, false));
    kw::setWriteFault(0, 0);
    EXPECT_TRUE(item->Modified);
    EXPECT_EQ(ReadFile(path), "precious");
    ASSERT_EQ(ui.messages.size(), 1u);
    EXPECT_EQ(ui.messages[0].rfind("Inkora was unable to save the file.\r\n\r\n", 0), 0u);
    EXPECT_NE(ui.messages[0].find("No space left on device"), std::string::npos) << ui.messages[0];
    std::vector<std::string> left;
    for (auto& entry : std::filesystem::directory_iterator(files.Path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"full.txt"});  // no temporary file stays behind
}

TEST_F(Documents, AnUnwritableFolderShowsTheErrorAndKeepsTheDocumentModified) {
    std::string folder = files / "locked";
    std::filesystem::create_directory(folder);
    auto attempt = [&]() -> int {
        TInkoraEditorCollectionItem* item = documents.Add();
        item->InitNew(false);
        item->StoreText("text");
        item->SetModified(true);
        bool saved = item->SaveToFile(folder + "/new.txt", true, false);
        bool shown = ui.messages.size() == 1 &&
                     ui.messages[0].find("Permission denied") != std::string::npos;
        return (saved ? 1 : 0) | (item->Modified ? 0 : 2) | (item->Untitled ? 0 : 4) | (shown ? 0 : 8);
    };
    if (::geteuid() != 0) {
        ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
        EXPECT_EQ(attempt(), 0);
        return;
    }
    // Root writes anywhere: the save runs as another user in a child process.
    ASSERT_EQ(::chmod(tmp.Path().c_str(), 0777), 0);
    ASSERT_EQ(::chmod(files.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    pid_t child = ::fork();
    if (child == 0) {
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) ::_exit(100);
        ::_exit(attempt());
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_FALSE(kw::pathExists(folder + "/new.txt"));
}

TEST_F(Documents, ALongPathLoadsAndSaves) {
    std::string folder = files / std::string(120, 'a') + "/" + std::string(120, 'b');
    std::filesystem::create_directories(folder);
    std::string path = folder + "/" + std::string(60, 'c') + ".lms";
    ASSERT_GE(path.size(), 300u);
    WriteFile(path, "10 PRINT \"X\"\r\n");
    TInkoraEditorCollectionItem* item = Open(path);
    item->StoreText("20 END\r\n");
    ASSERT_TRUE(item->SaveToFile(item->FileName, true, false));
    EXPECT_EQ(ReadFile(path), "20 END\r\n");
    EXPECT_EQ(ReadFile(path + ".bak"), "10 PRINT \"X\"\r\n");
}

TEST(SecureFormat, EveryLengthRoundTripsAndKeepsItsLength) {
    for (size_t length = 0; length <= 40; ++length) {
        std::string plain;
        for (size_t i = 0; i < length; ++i) plain += char(i * 37 + 1);
        std::string data = EncryptSecure("pass", plain);
        ASSERT_EQ(data.size(), SECURE_HEADER_LENGTH + length);
        if (length >= 8) {
            EXPECT_EQ(data.find(plain), std::string::npos);
        }
        EXPECT_EQ(DecryptSecure("pass", data), plain) << length;
    }
    // A large text crosses many chunks.
    std::string large(100000, 'x');
    EXPECT_EQ(DecryptSecure("k", EncryptSecure("k", large)), large);
    EXPECT_THROW(DecryptSecure("k", std::string(23, 'x')), kw::EStreamError);
}

TEST_F(Documents, SecureFilesRoundTripWithTheirPassword) {
    TInkoraEditorCollectionItem* item = documents.Add();
    item->InitNew(true);
    item->StoreText("secret line\r\n");
    ui.passwords = {"pw one"};
    std::string path = files / "s.stxt";
    ASSERT_TRUE(item->SaveToFile(path, false, false));
    EXPECT_EQ(ui.passwordRequests, std::vector<bool>{false});  // encrypt mode: asked twice in the dialog
    std::string first = ReadFile(path);
    EXPECT_EQ(first.size(), 24u + 23u + 13u);
    EXPECT_EQ(first.find("secret"), std::string::npos);
    // The in-memory copy is not the plain text either.
    item->Content->SetPosition(0);
    kw::TMemoryStream memory;
    memory.CopyFrom(*item->Content, -1);
    EXPECT_EQ(memory.Data().find("secret"), std::string::npos);

    ASSERT_TRUE(item->SaveToFile(path, false, false));  // the password is known now
    std::string second = ReadFile(path);
    EXPECT_EQ(second.size(), first.size());
    EXPECT_NE(second.substr(0, 24), first.substr(0, 24));

    ui.passwords = {"pw one"};
    TInkoraEditorCollectionItem* opened = Open(path, true);
    EXPECT_EQ(opened->GetText(), "secret line\r\n");
    EXPECT_TRUE(opened->Secure);
    EXPECT_TRUE(opened->TempFileName.empty());

    TInkoraEditorCollectionItem* empty = documents.Add();
    empty->InitNew(true);
    empty->Password = "x";
    ASSERT_TRUE(empty->SaveToFile(files / "empty.stxt", false, false));
    EXPECT_EQ(ReadFile(files / "empty.stxt").size(), 47u);
}

TEST_F(Documents, WrongTruncatedOrGarbageSecureFilesOpenNothing) {
    std::string path = files / "s.stxt";
    WriteFile(path, EncryptSecure("right", std::string(SECURE_CHECK_LINE) + "text"));

    ui.passwords = {"wrong"};
    TInkoraEditorCollectionItem* item = documents.Add();
    try {
        item->LoadFromFile(path, true);
        FAIL() << "a wrong password opened the file";
    } catch (const EInkoraKnownException& failure) {
        EXPECT_STREQ(failure.what(), "Invalid Password");
    }
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The given password is incorrect"});

    ui.messages.clear();
    ui.passwords = {std::nullopt};
    try {
        documents.Add()->LoadFromFile(path, true);
        FAIL();
    } catch (const EInkoraKnownException& failure) {
        EXPECT_STREQ(failure.what(), "No password given for encrypted file");
    }
    EXPECT_TRUE(ui.messages.empty());

    WriteFile(files / "short.stxt", std::string(30, 'x'));  // too short for the check line
    ui.passwords = {"right"};
    EXPECT_THROW(documents.Add()->LoadFromFile(files / "short.stxt", true), kw::EStreamError);

    WriteFile(files / "junk.stxt", std::string(500, '\x5A'));
    ui.passwords = {"right"};
    EXPECT_THROW(documents.Add()->LoadFromFile(files / "junk.stxt", true), EInkoraKnownException);
    EXPECT_EQ(ui.messages, std::vector<std::string>{"The given password is incorrect"});
}

TEST_F(Documents, ACancelledPasswordLeavesTheOldFile) {
    std::string path = files / "keep.stxt";
    WriteFile(path, "existing bytes");
    TInkoraEditorCollectionItem* item = documents.Add();
    item->InitNew(true);
    item->StoreText("new");
    ui.passwords = {std::nullopt};
    EXPECT_FALSE(item->SaveToFile(path, true, false));
    EXPECT_EQ(ReadFile(path), "existing bytes");
    EXPECT_FALSE(kw::pathExists(path + ".bak"));
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "Inkora was unable to save the file.\r\n\r\nNo password given for encrypted file"});
}

TEST_F(Documents, TheReadOnlySwitch) {
    TInkoraEditorCollectionItem* fresh = documents.Add();
    fresh->InitNew(false);
    fresh->SetReadOnly(true, false);
    EXPECT_FALSE(fresh->ReadOnly);
    EXPECT_EQ(ui.messages, std::vector<std::string>{
                               "Until this file is saved once, Inkora can not set the Read-Only attribute"});

    std::string path = files / "ro.txt";
    WriteFile(path, "disk");
    ASSERT_EQ(::chmod(path.c_str(), 0664), 0);
    TInkoraEditorCollectionItem* item = Open(path);
    item->StoreText("edited");
    item->SetModified(true);
    ui.messages.clear();
    ui.answers = {mrNo, mrNo};
    EXPECT_EQ(item->SetReadOnly(true, false), TInkoraEditorCollectionItem::TReadOnlyOutcome::Cancelled);
    EXPECT_EQ(ui.messages.size(), 2u);
    EXPECT_FALSE(item->ReadOnly);
    EXPECT_TRUE(item->Modified);
    EXPECT_EQ(item->GetText(), "edited");
    EXPECT_EQ(modeOf(path), 0664u);

    // No, then Yes: the disk copy comes back and the file becomes read-only.
    ui.answers = {mrNo, mrYes};
    EXPECT_EQ(item->SetReadOnly(true, false), TInkoraEditorCollectionItem::TReadOnlyOutcome::Reloaded);
    EXPECT_EQ(item->GetText(), "disk");
    EXPECT_FALSE(item->Modified);
    EXPECT_TRUE(item->ReadOnly);
    EXPECT_EQ(modeOf(path), 0444u);
    EXPECT_TRUE(IsFileReadOnly(path));

    EXPECT_EQ(item->SetReadOnly(false, false), TInkoraEditorCollectionItem::TReadOnlyOutcome::Unchanged);
    EXPECT_FALSE(item->ReadOnly);
    EXPECT_EQ(modeOf(path), 0644u);
}

TEST_F(Documents, RecoveredCopiesAndReload) {
    std::string copy = tmp / "copy";
    WriteFile(copy, "unsaved work");
    std::string path = files / "doc.txt";
    WriteFile(path, "saved work");
    TInkoraEditorCollectionItem* missing = documents.Add();
    EXPECT_THROW(missing->OpenRecovered(path, tmp / "gone"), kw::EAbort);
    EXPECT_TRUE(missing->Fresh);

    TInkoraEditorCollectionItem* item = documents.Add();
    item->OpenRecovered(path, copy);
    EXPECT_TRUE(item->Modified);
    EXPECT_FALSE(item->Untitled);
    EXPECT_EQ(item->GetText(), "unsaved work");
    EXPECT_EQ(item->TempFileName, copy);
    item->Reload();
    EXPECT_EQ(item->GetText(), "saved work");
    EXPECT_FALSE(item->Modified);

    TInkoraEditorCollectionItem* untitled = documents.Add();
    WriteFile(tmp / "copy2", "draft");
    untitled->OpenRecovered("NewFile_7", tmp / "copy2");
    EXPECT_TRUE(untitled->Untitled);
    documents.Clear();
    EXPECT_FALSE(kw::pathExists(copy));  // the copy goes with its document
}

TEST_F(Documents, FindingDocumentsByNameAndID) {
    WriteFile(files / "a.txt", "a");
    WriteFile(files / "A.txt", "A");
    TInkoraEditorCollectionItem* lower = Open(files / "a.txt");
    TInkoraEditorCollectionItem* upper = Open(files / "A.txt");
    EXPECT_EQ(documents.IndexOfFile(files / "A.txt"), 1);
    EXPECT_EQ(documents.IndexOfFile(files / "a.txt"), 0);
    int id = upper->ID();
    EXPECT_EQ(documents.FindByID(id), upper);
    documents.Delete(1);
    EXPECT_EQ(documents.FindByID(id), nullptr);
    EXPECT_EQ(documents.FindByID(lower->ID()), lower);
}

// The monitor's notifications, collected as they arrive.
class Monitoring : public Documents {
protected:
    Monitoring() {
        documents.NotifyWindow = [this](int id, bool deleted) {
            std::lock_guard<std::mutex> guard(m_lock);
            m_events.emplace_back(id, deleted);
            m_arrived.notify_all();
        };
    }
    // Waits up to timeout for count notifications; what has arrived.
    std::vector<std::pair<int, bool>> WaitFor(size_t count, std::chrono::milliseconds timeout) {
        std::unique_lock<std::mutex> lock(m_lock);
        m_arrived.wait_for(lock, timeout, [&] { return m_events.size() >= count; });
        return m_events;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::pair<int, bool>> m_events;
};

TEST_F(Monitoring, AChangeIsReportedOnceUntilResumed) {
    std::string path = files / "watched.txt";
    WriteFile(path, "one");
    TInkoraEditorCollectionItem* item = Open(path);
    WriteFile(path, "two, longer");
    auto events = WaitFor(1, std::chrono::seconds(3));
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0], std::make_pair(item->ID(), false));
    EXPECT_TRUE(item->Monitor->Paused());
    WriteFile(path, "three");
    EXPECT_EQ(WaitFor(2, std::chrono::milliseconds(1500)).size(), 1u);

    item->UpdateFileAge();
    item->ResumeMonitor();
    std::filesystem::remove(path);
    events = WaitFor(2, std::chrono::seconds(3));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1], std::make_pair(item->ID(), true));
}

TEST_F(Monitoring, OwnSavesSecureAndNewDocumentsAreNotReported) {
    std::string path = files / "own.txt";
    WriteFile(path, "one");
    TInkoraEditorCollectionItem* item = Open(path);
    item->StoreText("saved by the editor itself");
    ASSERT_TRUE(item->SaveToFile(path, false, false));

    TInkoraEditorCollectionItem* fresh = documents.Add();
    fresh->InitNew(false);
    ui.passwords = {"p"};
    TInkoraEditorCollectionItem* secure = documents.Add();
    secure->InitNew(true);
    ASSERT_TRUE(secure->SaveToFile(files / "s.stxt", false, false));
    WriteFile(files / "s.stxt", "changed outside");
    EXPECT_TRUE(WaitFor(1, std::chrono::milliseconds(2500)).empty());
}

TEST_F(Monitoring, ClosingADocumentStopsItsMonitorAtOnce) {
    std::string path = files / "closing.txt";
    WriteFile(path, "x");
    Open(path);
    auto started = std::chrono::steady_clock::now();
    documents.Delete(0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500));
    WriteFile(path, "changed after close");
    EXPECT_TRUE(WaitFor(1, std::chrono::milliseconds(1500)).empty());
}

}  // namespace
