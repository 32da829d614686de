// The settings archive: writing, verifying and extracting packages, damaged
// and foreign archives, unsafe member paths, encryption hooks and failures
// while rewriting.
#include "TestFolders.h"

#include "kw/ZLIBArchive2.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>
#include <sys/stat.h>

using namespace kw;
using testing_support::ReadFile;
using testing_support::TempFolder;
using testing_support::WriteFile;

namespace {

std::string randomBytes(size_t count, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

std::string settingsText(int seed) {
    std::string text = "[Comment]\r\nForeground=clGreen\r\n";
    for (int i = 0; i < 200; ++i) text += "Key" + std::to_string(i * seed) + "=Value " + std::to_string(i) + "\r\n";
    return text;
}

// Every file below a folder, by path relative to it.
std::set<std::string> filesBelow(const std::string& folder) {
    std::set<std::string> files;
    for (auto& entry : std::filesystem::recursive_directory_iterator(folder))
        if (entry.is_regular_file()) files.insert(std::filesystem::relative(entry.path(), folder).string());
    return files;
}

std::string messageOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const Exception& e) {
        return e.what();
    }
    return "(no error)";
}

// A data folder with three settings files, packed the way the export dialog
// packs them: paths saved, rewritten relative to the data folder.
struct Package {
    TempFolder folder;
    std::string data = folder / "data";
    std::string archive = folder / "settings.els";
    std::vector<std::string> relative = {"Colors/syn_qds.ini", "CompletionCode/syn_qds.ini", "CodeTemplates/syn_pas.ini"};

    Package() {
        for (const char* sub : {"Colors", "CompletionCode", "CodeTemplates"}) std::filesystem::create_directories(data + "/" + sub);
        for (size_t i = 0; i < relative.size(); ++i) WriteFile(data + "/" + relative[i], settingsText(int(i) + 1));
    }

    void Write(TZLBArc2& arc) {
        arc.SavePaths = true;
        std::string dataPath = MemberPath(data + "/");
        arc.OnFileAddUpdate = [dataPath](std::string& path, std::string&) {
            if (path.compare(0, dataPath.size(), dataPath) == 0) path.erase(0, dataPath.size());
        };
        arc.CreateArchive(archive);
        std::vector<std::string> files;
        for (const std::string& r : relative) files.push_back(data + "/" + r);
        arc.AddFiles(files, false);
        EXPECT_TRUE(files.empty());
    }

    static std::string MemberPath(const std::string& folder) { return TZLBArc2::MemberPathOf(folder + "x", true); }
};

// --- acceptance: three settings files through a package ------------------------------------

TEST(SettingsArchive, ThreeFilesRoundTripWithTheirPaths) {
    Package package;
    TZLBArc2 writer;
    package.Write(writer);
    ASSERT_EQ(writer.MemberCount(), 3);
    EXPECT_EQ(writer.GetMemberRecord(0).Path, "Colors\\");
    EXPECT_EQ(writer.GetMemberRecord(0).Name, "syn_qds.ini");
    EXPECT_EQ(writer.GetMemberRecord(0).Kind, 0);  // compressible text: compressed
    writer.CloseArchive();

    TZLBArc2 reader;
    reader.VerifyArchiveCRC = true;
    ASSERT_TRUE(reader.OpenArchive(package.archive));
    reader.ExtractWithPath = true;
    TempFolder target;
    std::vector<std::string> extracted;
    reader.OnFileExtracted = [&](const std::string& file) { extracted.push_back(file); };
    reader.ExtractAll(target.Path());
    EXPECT_EQ(extracted.size(), 3u);
    EXPECT_EQ(filesBelow(target.Path()), std::set<std::string>(package.relative.begin(), package.relative.end()));
    for (const std::string& r : package.relative) EXPECT_EQ(ReadFile(target / r), ReadFile(package.data + "/" + r)) << r;
}

TEST(SettingsArchive, AFlippedByteIsCorruption) {
    Package package;
    TZLBArc2 writer;
    package.Write(writer);
    writer.CloseArchive();
    std::string bytes = ReadFile(package.archive);
    for (size_t position : {size_t(0), size_t(100), bytes.size() - 40}) {
        std::string damaged = bytes;
        damaged[position] ^= 0x01;
        WriteFile(package.archive, damaged);
        TZLBArc2 reader;
        EXPECT_EQ(messageOf([&] { reader.OpenArchive(package.archive); }), "The archive appears to be corrupted")
            << position;
        EXPECT_EQ(reader.ArchiveFileName(), "");
    }
}

TEST(SettingsArchive, AnArchiveAfterOtherBytesOpensAndKeepsThemWhenAdding) {
    Package package;
    TZLBArc2 writer;
    package.Write(writer);
    writer.CloseArchive();
    std::string prefix = "#!/bin/sh\necho self-extracting stub\nexit 0\n" + randomBytes(1000, 7);
    WriteFile(package.archive, prefix + ReadFile(package.archive));

    TZLBArc2 arc;
    ASSERT_TRUE(arc.OpenArchive(package.archive));
    EXPECT_EQ(arc.DataBase(), int64_t(prefix.size()));
    std::string extra = package.folder / "extra.bin";
    WriteFile(extra, randomBytes(5000, 3));
    std::vector<std::string> files = {extra};
    arc.AddFiles(files, false);
    ASSERT_EQ(arc.MemberCount(), 4);
    EXPECT_EQ(arc.GetMemberRecord(3).Kind, 1);  // random bytes do not compress: stored
    EXPECT_EQ(ReadFile(package.archive).substr(0, prefix.size()), prefix);

    TZLBArc2 reader;
    ASSERT_TRUE(reader.OpenArchive(package.archive));
    reader.ExtractWithPath = true;
    TempFolder target;
    reader.ExtractAll(target.Path());
    for (const std::string& r : package.relative) EXPECT_EQ(ReadFile(target / r), ReadFile(package.data + "/" + r));
    EXPECT_TRUE(ReadFile(target / "extra.bin") == ReadFile(extra));
}

// --- members -------------------------------------------------------------------------------

TEST(SettingsArchive, KindsSizesAndDuplicates) {
    TempFolder folder;
    WriteFile(folder / "empty.txt", "");
    WriteFile(folder / "text.txt", std::string(10000, 'a'));
    WriteFile(folder / "noise.bin", randomBytes(3000, 1));
    TZLBArc2 arc;
    arc.CreateArchive(folder / "a.els");
    std::vector<std::string> errors;
    arc.OnErrorLogged = [&](const std::string& message) { errors.push_back(message); };
    std::vector<std::string> files = {folder / "empty.txt", folder / "text.txt", folder / "noise.bin",
                                      folder / "TEXT.TXT", folder / "missing.txt"};
    arc.AddFiles(files, false);
    ASSERT_EQ(arc.MemberCount(), 3);
    TZLBMemberRecord empty = arc.GetMemberRecord(0), text = arc.GetMemberRecord(1), noise = arc.GetMemberRecord(2);
    EXPECT_EQ(empty.Kind, 1);
    EXPECT_EQ(empty.Level, 0);
    EXPECT_EQ(empty.OriginalSize, 0);
    EXPECT_EQ(text.Kind, 0);
    EXPECT_EQ(text.Level, fcDefault);
    EXPECT_LT(text.CompressedSize, 200);
    EXPECT_EQ(noise.Kind, 1);
    EXPECT_EQ(noise.CompressedSize, 0);
    EXPECT_EQ(errors, (std::vector<std::string>{(folder / "TEXT.TXT") + " already exists in the archive",
                                                "Unable to open archive " + (folder / "missing.txt")}));
    EXPECT_EQ(arc.FindMember("Noise.BIN"), 2);  // paths not saved: the key is the name alone
    EXPECT_EQ(arc.FindMember("/elsewhere/noise.bin"), -1);
    EXPECT_THROW(arc.GetMemberRecord(3), Exception);

    TempFolder target;
    arc.ExtractAll(target.Path());
    EXPECT_EQ(ReadFile(target / "empty.txt"), "");
    EXPECT_EQ(ReadFile(target / "text.txt"), std::string(10000, 'a'));
    EXPECT_TRUE(ReadFile(target / "noise.bin") == ReadFile(folder / "noise.bin"));
}

TEST(SettingsArchive, ArchivesGetTheUsualFileModeAndKeepTheirOwn) {
    TempFolder folder;
    WriteFile(folder / "a.ini", "a");
    WriteFile(folder / "b.ini", "b");
    TZLBArc2 arc;
    arc.CreateArchive(folder / "m.els");
    std::vector<std::string> files = {folder / "a.ini"};
    arc.AddFiles(files, false);
    struct stat info;
    ASSERT_EQ(::stat((folder / "m.els").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, DefaultFileMode());
    ::chmod((folder / "m.els").c_str(), 0640);
    files = {folder / "b.ini"};
    arc.AddFiles(files, false);
    ASSERT_EQ(::stat((folder / "m.els").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(arc.MemberCount(), 2);
}

TEST(SettingsArchive, LargeFilesGoThroughATemporaryFile) {
    TempFolder folder, temp;
    std::string big = settingsText(3) + randomBytes(200000, 9) + settingsText(4);
    WriteFile(folder / "big.dat", big);
    TZLBArc2 arc;
    arc.MaxMemoryUsage = 0;
    arc.TempFolder = temp.Path();
    arc.CompressionLevel = fcMaximum;
    arc.CreateArchive(folder / "big.els");
    std::vector<std::string> files = {folder / "big.dat"};
    arc.AddFiles(files, false);
    EXPECT_TRUE(filesBelow(temp.Path()).empty());
    TempFolder target;
    arc.ExtractAll(target.Path());
    EXPECT_TRUE(ReadFile(target / "big.dat") == big);
}

TEST(SettingsArchive, FoldersAreExpandedSubFoldersFirst) {
    TempFolder folder;
    std::filesystem::create_directories(folder / "tree/sub");
    WriteFile(folder / "tree/top.ini", "top");
    WriteFile(folder / "tree/sub/deep.ini", "deep");
    TZLBArc2 arc;
    arc.RecursePaths = true;
    arc.SavePaths = true;
    arc.CreateArchive(folder / "t.els");
    std::vector<std::string> files = {folder / "tree", folder / "tree/sub"};
    arc.AddFiles(files, false);
    ASSERT_EQ(arc.MemberCount(), 2);
    EXPECT_EQ(arc.GetMemberRecord(0).Name, "deep.ini");
    EXPECT_EQ(arc.GetMemberRecord(1).Name, "top.ini");
    EXPECT_EQ(arc.FindMember(folder / "TREE/SUB/DEEP.INI"), 0);
}

TEST(SettingsArchive, ReplacingExistingFilesAsksTheHandler) {
    TempFolder folder;
    WriteFile(folder / "x.ini", "new content");
    TZLBArc2 arc;
    arc.CreateArchive(folder / "r.els");
    std::vector<std::string> files = {folder / "x.ini"};
    arc.AddFiles(files, false);
    TempFolder target;
    WriteFile(target / "x.ini", "old content");
    int extracted = 0;
    arc.OnFileExtracted = [&](const std::string&) { ++extracted; };
    arc.OnReplaceFile = [](const std::string&, bool&) {};
    arc.ExtractAll(target.Path());
    EXPECT_EQ(ReadFile(target / "x.ini"), "old content");
    EXPECT_EQ(extracted, 0);
    arc.OnReplaceFile = [](const std::string&, bool& replace) { replace = true; };
    arc.ExtractAll(target.Path());
    EXPECT_EQ(ReadFile(target / "x.ini"), "new content");
    EXPECT_EQ(extracted, 1);
}

// --- state and messages ------------------------------------------------------------------

TEST(SettingsArchive, OpeningAndCreatingMessages) {
    TempFolder folder;
    TZLBArc2 arc;
    EXPECT_FALSE(arc.OpenArchive(""));
    EXPECT_EQ(arc.DataBase(), -1);
    EXPECT_EQ(messageOf([&] { arc.MemberCount(); }), "No archive is currently open");
    EXPECT_EQ(messageOf([&] { arc.ExtractAll(folder.Path()); }), "No archive is currently open");
    EXPECT_EQ(messageOf([&] { arc.OpenArchive(folder / "none.els"); }), "Archive file not found");
    WriteFile(folder / "exists.els", "x");
    EXPECT_EQ(messageOf([&] { arc.CreateArchive(folder / "exists.els"); }),
              (folder / "exists.els") + " already exists in the archive");
    arc.CreateArchive(folder / "new.els");
    EXPECT_TRUE(arc.IsNewArchive());
    EXPECT_EQ(arc.DataBase(), 0);
    EXPECT_FALSE(fileExists(folder / "new.els"));  // nothing written before AddFiles
    arc.CloseArchive();
    EXPECT_EQ(arc.DataBase(), -1);
}

// A version 1 archive as the older component wrote it: 532-byte records and
// 32-bit sizes.
std::string versionOneArchive(const std::string& name, const std::string& content) {
    TZLBMemberRecord record;
    record.Name = name;
    record.Path = "\\Old\\";
    record.OriginalSize = int64_t(content.size());
    record.CRC = StringCRC32(content);
    record.Kind = 1;
    std::string v2 = TZLBArc2::EncodeRecord(record);
    std::string v1(ZLB_RECORD_SIZE_V1, '\0');
    std::copy(v2.begin(), v2.begin() + 512, v1.begin());
    auto put32 = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) v1[at + size_t(i)] = char(v >> (8 * i));
    };
    put32(512, uint32_t(content.size()));
    put32(516, 0);
    put32(520, 0);
    put32(524, record.CRC);
    v1[528] = 1;
    std::string body = content + v1;
    std::string trailer(ZLB_TRAILER_SIZE, '\0');
    auto putT = [&](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) trailer[at + size_t(i)] = char(v >> (8 * i));
    };
    putT(0, StringCRC32(body));
    putT(4, 1);
    putT(8, 1);
    putT(12, uint32_t(v1.size()));
    putT(16, uint32_t(content.size()));
    trailer[20] = 0;
    return body + trailer;
}

TEST(SettingsArchive, VersionOneArchivesOpenButAreNotUpdated) {
    TempFolder folder;
    WriteFile(folder / "old.els", versionOneArchive("old.ini", "[S]\r\nk=v\r\n"));
    TZLBArc2 arc;
    ASSERT_TRUE(arc.OpenArchive(folder / "old.els"));
    EXPECT_TRUE(arc.IsOldFormat());
    EXPECT_EQ(arc.GetMemberRecord(0).Path, "\\Old\\");
    arc.ExtractWithPath = true;
    TempFolder target;
    arc.ExtractAll(target.Path());
    EXPECT_EQ(ReadFile(target / "Old/old.ini"), "[S]\r\nk=v\r\n");
    WriteFile(folder / "more.ini", "x");
    std::vector<std::string> files = {folder / "more.ini"};
    EXPECT_EQ(messageOf([&] { arc.AddFiles(files, false); }),
              "The specified archive file was created by an older version of ZLBArchive.\r\n"
              "Please convert this archive before trying to modify/update it");
}

TEST(SettingsArchive, DamagedAndForeignFiles) {
    Package package;
    TZLBArc2 writer;
    package.Write(writer);
    writer.CloseArchive();
    std::string good = ReadFile(package.archive);
    std::string trailer = good.substr(good.size() - ZLB_TRAILER_SIZE);

    struct {
        const char* what;
        std::string bytes;
        bool verify;
        const char* message;
    } cases[] = {
        {"empty file", "", true, "The archive appears to be corrupted"},
        {"shorter than a trailer", "PK\x03\x04", true, "The archive appears to be corrupted"},
        {"not an archive", randomBytes(5000, 4), true, ""},
        {"cut at the end", good.substr(0, good.size() - 10), true, ""},
        {"another version", good.substr(0, good.size() - 28) + std::string("\x03\0\0\0", 4) + trailer.substr(12), false,
         "The archive was created with a different version of ZLBArchive (v3)"},
        {"registry damaged", good.substr(0, good.size() - 40) + "XXXX" + trailer, false, "Error reading registry"},
        {"sizes beyond the file", good.substr(0, good.size() - 20) + std::string("\xFF\xFF\xFF\x7F", 4) +
                                      trailer.substr(20), false, "The archive appears to be corrupted"},
    };
    const std::set<std::string> archiveMessages = {
        "The archive appears to be corrupted", "Error reading registry"};
    for (const auto& c : cases) {
        WriteFile(package.archive, c.bytes);
        TZLBArc2 reader;
        reader.VerifyArchiveCRC = c.verify;
        std::string message = messageOf([&] { reader.OpenArchive(package.archive); });
        if (c.message[0] != '\0') {
            EXPECT_EQ(message, c.message) << c.what;
        } else {
            EXPECT_TRUE(archiveMessages.count(message) || message.find("different version") != std::string::npos)
                << c.what << ": " << message;
        }
    }
}

TEST(SettingsArchive, ADamagedMemberNeverReplacesAGoodFile) {
    TempFolder folder;
    WriteFile(folder / "stored.bin", randomBytes(4000, 5));
    WriteFile(folder / "packed.ini", settingsText(2));
    TZLBArc2 arc;
    arc.CreateArchive(folder / "d.els");
    std::vector<std::string> files = {folder / "stored.bin", folder / "packed.ini"};
    arc.AddFiles(files, false);
    arc.CloseArchive();
    std::string bytes = ReadFile(folder / "d.els");
    bytes[10] ^= 0x55;    // inside the stored member
    bytes[4100] ^= 0x55;  // inside the compressed member
    WriteFile(folder / "d.els", bytes);

    TZLBArc2 reader;
    reader.VerifyArchiveCRC = false;
    ASSERT_TRUE(reader.OpenArchive(folder / "d.els"));
    TempFolder target;
    WriteFile(target / "stored.bin", "keep me");
    WriteFile(target / "packed.ini", "keep me too");
    std::vector<std::string> errors;
    reader.OnErrorLogged = [&](const std::string& message) { errors.push_back(message); };
    reader.ExtractAll(target.Path());
    EXPECT_EQ(errors, (std::vector<std::string>{"The archive appears to be corrupted",
                                                "The archive appears to be corrupted"}));
    EXPECT_EQ(ReadFile(target / "stored.bin"), "keep me");
    EXPECT_EQ(ReadFile(target / "packed.ini"), "keep me too");
    EXPECT_EQ(filesBelow(target.Path()).size(), 2u);  // no temporary files left behind
}

// --- unsafe member paths -----------------------------------------------------------------

TEST(SettingsArchive, MembersThatWouldLeaveTheTargetAreRefused) {
    TempFolder folder;
    WriteFile(folder / "payload.ini", "payload");
    const std::vector<std::pair<std::string, std::string>> members = {
        {"..\\..\\escape\\", "a.ini"},   {"Colors\\..\\..\\", "b.ini"}, {"C:\\Windows\\", "c.ini"},
        {"\\\\server\\share\\", "d.ini"}, {"/etc/", "e.ini"},           {"Colors\\", "../f.ini"},
        {"Colors\\", "g\\..\\h.ini"},     {"Colors\\", ".."},            {"\\Users\\a\\", "safe.ini"},
    };
    TZLBArc2 arc;
    arc.SavePaths = true;
    arc.CreateArchive(folder / "evil.els");
    size_t next = 0;
    arc.OnFileAddUpdate = [&](std::string& path, std::string& name) {
        path = members[next].first;
        name = members[next].second;
        ++next;
    };
    for (size_t i = 0; i < members.size(); ++i) {
        std::filesystem::create_directories(folder / ("m" + std::to_string(i)));
        std::string file = folder / ("m" + std::to_string(i) + "/payload.ini");
        WriteFile(file, "payload");
        std::vector<std::string> files = {file};
        arc.AddFiles(files, false);
    }
    ASSERT_EQ(arc.MemberCount(), int(members.size()));

    TempFolder outside;
    std::string target = outside / "data/deeper";
    std::filesystem::create_directories(target);
    arc.ExtractWithPath = true;
    std::vector<std::string> errors;
    arc.OnErrorLogged = [&](const std::string& message) { errors.push_back(message); };
    arc.ExtractAll(target);
    EXPECT_EQ(errors.size(), members.size() - 1);
    for (const std::string& message : errors) EXPECT_EQ(message.rfind("Error extracting file to ", 0), 0u) << message;
    EXPECT_EQ(filesBelow(outside.Path()), std::set<std::string>{"data/deeper/Users/a/safe.ini"});
}

// --- encryption hooks --------------------------------------------------------------------

TEST(SettingsArchive, EncryptedMembersNeedAPasswordAndADecryptor) {
    TempFolder folder;
    WriteFile(folder / "secret.ini", settingsText(5));
    WriteFile(folder / "noise.bin", randomBytes(2000, 6));
    auto xorCopy = [](Stream& in, Stream& out, int64_t count) {
        char buffer[512];
        for (int64_t left = count; left > 0;) {
            size_t n = in.Read(buffer, size_t(std::min<int64_t>(512, left)));
            if (n == 0) break;
            for (size_t i = 0; i < n; ++i) buffer[i] ^= 0x5A;
            out.Write(buffer, n);
            left -= int64_t(n);
        }
    };
    TZLBArc2 arc;
    arc.Password = "pass";
    arc.OnEncryptStream = [&](Stream& in, Stream& out, const std::string&) { xorCopy(in, out, in.GetSize()); };
    arc.CreateArchive(folder / "enc.els");
    std::vector<std::string> files = {folder / "secret.ini", folder / "noise.bin"};
    arc.AddFiles(files, true);
    ASSERT_EQ(arc.MemberCount(), 2);
    EXPECT_EQ(arc.GetMemberRecord(0).Kind, 2);
    EXPECT_EQ(arc.GetMemberRecord(1).Kind, 3);
    EXPECT_EQ(arc.GetMemberRecord(1).EncryptedSize, 2000);

    TZLBArc2 reader;
    ASSERT_TRUE(reader.OpenArchive(folder / "enc.els"));
    TMemoryStream out;
    EXPECT_EQ(messageOf([&] { reader.ExtractMember(0, out); }), "No password given for encrypted file");
    reader.Password = "  ";
    EXPECT_EQ(messageOf([&] { reader.ExtractMember(0, out); }), "No password given for encrypted file");
    reader.Password = "pass";
    EXPECT_EQ(messageOf([&] { reader.ExtractMember(0, out); }), "No decryption algorithm found");
    reader.OnDecryptStream = [&](Stream& in, Stream& o, uint32_t size, const std::string&) { xorCopy(in, o, size); };
    TempFolder target;
    reader.ExtractAll(target.Path());
    EXPECT_EQ(ReadFile(target / "secret.ini"), settingsText(5));
    EXPECT_TRUE(ReadFile(target / "noise.bin") == ReadFile(folder / "noise.bin"));
}

// --- failures while rewriting ------------------------------------------------------------

#ifdef LM_TEST_HOOKS
class ArchiveWriteFaults : public ::testing::Test {
protected:
    void TearDown() override { setWriteFault(0, 0); }
};

TEST_F(ArchiveWriteFaults, ADiskFullKeepsTheOldArchive) {
    Package package;
    TZLBArc2 arc;
    package.Write(arc);
    std::string before = ReadFile(package.archive);
    WriteFile(package.folder / "more.ini", settingsText(9));
    // Fail each write of the rewrite in turn, until the rewrite has fewer writes than that.
    int failedRounds = 0;
    for (int nth = 1; nth < 50; ++nth) {
        setWriteFault(nth, ENOSPC);
        std::vector<std::string> files = {package.folder / "more.ini"};
        arc.AddFiles(files, false);
        setWriteFault(0, 0);
        if (arc.MemberCount() == 4) break;
        ++failedRounds;
        EXPECT_TRUE(ReadFile(package.archive) == before) << "fault at write " << nth;
        EXPECT_EQ(arc.MemberCount(), 3) << nth;
        std::set<std::string> left = filesBelow(package.folder.Path());
        EXPECT_EQ(std::count_if(left.begin(), left.end(),
                                [](const std::string& f) { return f.find("ZLB") != std::string::npos; }),
                  0);
    }
    EXPECT_GE(failedRounds, 3);
    EXPECT_EQ(arc.MemberCount(), 4);
    TZLBArc2 reader;
    EXPECT_TRUE(reader.OpenArchive(package.archive));
    EXPECT_EQ(reader.MemberCount(), 4);
}
#endif

TEST(SettingsArchive, ProgressReportsTheActivities) {
    Package package;
    TZLBArc2 arc;
    std::vector<std::string> messages;
    arc.OnProgress = [&](const std::string& message, int percentage) {
        EXPECT_GE(percentage, 0);
        EXPECT_LE(percentage, 100);
        if (messages.empty() || messages.back() != message) messages.push_back(message);
    };
    package.Write(arc);
    auto has = [&](const std::string& m) { return std::find(messages.begin(), messages.end(), m) != messages.end(); };
    EXPECT_TRUE(has("Compressing syn_qds.ini"));
    EXPECT_TRUE(has("Writing archive registry"));
    EXPECT_TRUE(has("Moving and renaming the temporary file"));
    EXPECT_TRUE(has("Verifying archive integrity"));
    EXPECT_TRUE(has("Extracting registry"));
    EXPECT_TRUE(has(package.archive));  // idle reports the archive's name
}

}  // namespace
