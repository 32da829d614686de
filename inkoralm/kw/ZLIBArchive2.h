// TZLBArc2: a single-file archive of zlib-compressed files with a compressed
// directory of members (the registry) and a fixed 36-byte trailer; the
// editor's settings packages (".els").
//
// File layout (integers little-endian):
//   [bytes that are not part of the archive]   <- data base (0 for archives written here)
//   member data, one member after the other
//   registry: the member records, one zlib stream (or raw)
//   trailer, the last 36 bytes:
//     off width  version 2                       version 1 (read only)
//      0    4    archive CRC-32 of data+registry  same
//      4    4    member count (signed)            same
//      8    4    format version (2)               (1)
//     12    4    registry size in bytes           same
//     16    8    data size (signed 64-bit)        16: 4-byte data size
//     24    1    registry compressed (1/0)        20: registry compressed
//     25   11    zero                             21-35 unused
//   data base = file size - 36 - registry size - data size
//
// Member record, version 2 (550 bytes; version 1, 532 bytes, in brackets):
//     0  256  name: length byte + up to 255 characters
//   256  256  path: length byte + up to 255 characters (folder with trailing "\", no drive)
//   512    8  original size            [512, 4]
//   520    8  compressed size          [516, 4]
//   528    8  encrypted size           [none, 0]
//   536    8  data offset from the data base   [520, 4]
//   544    4  CRC-32 of the original bytes     [524]
//   548    1  kind: 0 compressed, 1 stored, 2 compressed+encrypted, 3 stored+encrypted [528]
//   549    1  compression level ordinal         [529]
//
// Paths inside the archive keep the Windows form (backslashes) so packages
// move between systems; on this side "/" separates folders.
//
// Invariants:
// 1. Closed: no name, data base -1. CreateArchive: new, data base 0, nothing
//    written until AddFiles. OpenArchive: members loaded from the registry.
// 2. AddFiles builds the new archive in a temporary file beside the old one
//    and renames it into place: the old archive stays whole on any failure.
// 3. ExtractAll writes each member through a temporary file in its target
//    folder, renamed into place only when the member extracted whole with
//    the right CRC; a member whose path holds "..", a drive letter, a
//    network or absolute path, or whose name holds a separator, is refused
//    (reported through OnErrorLogged), so nothing is written outside the
//    target folder.
// 4. Every size, offset and count read from the file is checked against the
//    file before it is used; a damaged archive gives the archive's messages.
#pragma once

#include "kwStreams.h"

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

enum TFileCompressionLevel : uint8_t { fcNone, fcFastest, fcDefault, fcMaximum };

constexpr size_t ZLB_TRAILER_SIZE = 36;
constexpr size_t ZLB_RECORD_SIZE = 550;
constexpr size_t ZLB_RECORD_SIZE_V1 = 532;
constexpr int ZLB_FORMAT_VERSION = 2;

struct TZLBMemberRecord {
    std::string Name;  // at most 255 characters
    std::string Path;  // at most 255 characters, backslash form
    int64_t OriginalSize = 0;
    int64_t CompressedSize = 0;
    int64_t EncryptedSize = 0;
    int64_t DataOffset = 0;
    uint32_t CRC = 0;
    uint8_t Kind = 0;
    uint8_t Level = 0;
};

struct TZLBTrailer {
    uint32_t ArchiveCRC = 0;
    int32_t MemberCount = 0;
    int32_t Version = 0;
    int32_t RegistrySize = 0;
    int64_t DataSize = 0;
    uint8_t RegistryCompressed = 0;
};

// What the component is doing; decides what a progress report says.
enum class TZLBActivity {
    ReadingRegistry = 0,
    Extracting = 1,
    Compressing = 2,
    WritingRegistry = 4,
    Idle = 5,
    Verifying = 6,
    Replacing = 7,
    ExpandingFolders = 8,
    ComputingCRC = 9,
};

class TZLBArc2 {
public:
    TZLBArc2();
    ~TZLBArc2();
    TZLBArc2(const TZLBArc2&) = delete;
    TZLBArc2& operator=(const TZLBArc2&) = delete;

    // Properties.
    TFileCompressionLevel CompressionLevel = fcDefault;
    int MaxMemoryUsage = 20;  // megabytes compressed in memory; larger files go through a temporary file
    bool ExtractWithPath = false;
    bool SavePaths = false;
    bool RecursePaths = false;
    bool VerifyArchiveCRC = true;
    std::string Password;
    std::string TempFolder;  // empty: the system's temporary folder

    // Events.
    std::function<void()> OnArchiveOpened;
    std::function<void()> OnArchiveClosed;
    std::function<void(std::string& path, std::string& name)> OnFileAddUpdate;
    std::function<void(const std::string& fileName, bool& replace)> OnReplaceFile;
    std::function<void(const std::string& fileName)> OnFileExtracted;
    std::function<void(const std::string& message)> OnErrorLogged;
    std::function<void(const std::string& message, int percentage)> OnProgress;
    std::function<void(Stream& in, Stream& out, const std::string& password)> OnEncryptStream;
    std::function<void(Stream& in, Stream& out, uint32_t size, const std::string& password)> OnDecryptStream;

    // Opens an archive, checking its trailer, version and (VerifyArchiveCRC)
    // CRC; false for an empty name. Raises "Archive file not found",
    // "Unable to open archive <file>", "The archive was created with a
    // different version of ZLBArchive (v<n>)", "The archive appears to be
    // corrupted", "Error reading registry".
    bool OpenArchive(const std::string& fileName);
    void CloseArchive();
    // Starts a new empty archive; raises "<file> already exists in the archive"
    // when the file exists.
    void CreateArchive(const std::string& fileName);
    // Extracts every member into the folder (with its path when ExtractWithPath).
    void ExtractAll(const std::string& destFolder);
    // Adds the files and folders of the list and rewrites the archive; the list is consumed.
    void AddFiles(std::vector<std::string>& files, bool encrypt);

    int MemberCount() const;
    TZLBMemberRecord GetMemberRecord(int index) const;
    int FindMember(const std::string& key) const;
    // Writes the member's original bytes to dest; archive is the open archive
    // file, or null to open it here.
    bool ExtractMember(int index, Stream& dest, Stream* archive = nullptr);

    const std::string& ArchiveFileName() const { return m_fileName; }
    int64_t DataBase() const { return m_dataBase; }
    bool IsOldFormat() const { return m_oldFormat; }
    bool IsNewArchive() const { return m_newArchive; }
    const TZLBTrailer& Trailer() const { return m_trailer; }

    // The byte forms of records and trailers.
    static std::string EncodeRecord(const TZLBMemberRecord& record);
    static TZLBMemberRecord DecodeRecord(std::string_view bytes, int version);
    static std::string EncodeTrailer(const TZLBTrailer& trailer);
    static TZLBTrailer DecodeTrailer(std::string_view bytes);
    // Path of a file as a member path: its folder with "\" separators and a
    // trailing "\", a leading drive ("C:") removed when SavePaths.
    static std::string MemberPathOf(const std::string& fileName, bool stripDrive);

private:
    void RequireOpen() const;
    int64_t AbsolutePosition(int64_t dataOffset) const;
    uint32_t CalcStreamCRC(Stream& stream, int64_t from, int64_t leaveAtEnd);
    void ReadRegistry(Stream& stream);
    void WriteRegistry(Stream& stream);
    void AddMember(const std::string& fileName, Stream& archive, TZLBMemberRecord& record, bool encrypt);
    void AddFolder(const std::string& folder, std::vector<std::string>& files);
    void ExpandFolders(std::vector<std::string>& files);
    void ExtractOne(const TZLBMemberRecord& record, int index, const std::string& destFolder, Stream& archive);
    std::string MakeTempFileName(int& fd) const;
    void SetActivity(TZLBActivity activity, const std::string& message, int64_t total);
    void DoProgress();
    void LogError(const std::string& message);

    std::string m_fileName;
    bool m_newArchive = false;
    bool m_oldFormat = false;
    bool m_destroying = false;
    TZLBTrailer m_trailer;
    int64_t m_dataBase = -1;
    std::vector<TZLBMemberRecord> m_members;
    TZLBActivity m_activity = TZLBActivity::Idle;
    std::string m_activityMessage;
    int64_t m_total = 0;
    int64_t m_done = 0;
};

}  // namespace kw
