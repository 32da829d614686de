#include "ZLIBArchive2.h"

#include "kwCp1252.h"
#include "kwExceptions.h"
#include "kwFiles.h"
#include "kwLibrary.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace kw {

namespace {

constexpr size_t ZLIB_CHUNK = 4096;

const char* const MSG_NOT_OPEN = "No archive is currently open";
const char* const MSG_CORRUPTED = "The archive appears to be corrupted";
const char* const MSG_REGISTRY = "Error reading registry";
const char* const MSG_UNABLE_TO_OPEN = "Unable to open archive %s";
const char* const MSG_EXISTS = "%s already exists in the archive";
const char* const MSG_EXTRACT_FOLDER = "Error extracting file to %s";

int zlibLevel(TFileCompressionLevel level) {
    switch (level) {
        case fcNone: return 0;
        case fcFastest: return 1;
        case fcDefault: return Z_DEFAULT_COMPRESSION;
        case fcMaximum: return 9;
    }
    return Z_DEFAULT_COMPRESSION;
}

template <class T>
void putLittle(std::string& out, size_t offset, T value) {
    for (size_t i = 0; i < sizeof(T); ++i) out[offset + i] = char(uint64_t(value) >> (8 * i) & 0xFF);
}

template <class T>
T getLittle(std::string_view bytes, size_t offset) {
    uint64_t value = 0;
    for (size_t i = 0; i < sizeof(T); ++i) value |= uint64_t(static_cast<uint8_t>(bytes[offset + i])) << (8 * i);
    return T(value);
}

void putShortString(std::string& out, size_t offset, const std::string& text) {
    size_t length = std::min<size_t>(text.size(), 255);
    out[offset] = char(length);
    std::memcpy(&out[offset + 1], text.data(), length);
}

std::string getShortString(std::string_view bytes, size_t offset) {
    size_t length = static_cast<uint8_t>(bytes[offset]);
    return std::string(bytes.substr(offset + 1, length));
}

// A member may be extracted only when its name is a plain file name and its
// path cannot leave the target folder once joined to it.
bool memberIsSafe(const TZLBMemberRecord& record, bool withPath) {
    const std::string& name = record.Name;
    if (name.empty() || name == "." || name == ".." || name.find_first_of(std::string("/\\\0", 3)) != std::string::npos)
        return false;
    if (!withPath) return true;
    const std::string& path = record.Path;
    if (path.find('\0') != std::string::npos) return false;
    bool driveLetter = path.size() >= 2 && ((path[0] | 0x20) >= 'a' && (path[0] | 0x20) <= 'z') && path[1] == ':';
    bool network = path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/');
    if (driveLetter || network || (!path.empty() && path[0] == '/')) return false;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find_first_of("\\/", start);
        if (end == std::string::npos) end = path.size();
        std::string_view component = std::string_view(path).substr(start, end - start);
        if (component == ".." || component.find(':') != std::string_view::npos) return false;
        start = end + 1;
    }
    return true;
}

// Destination folder of a member: the folder, then the member path, with "\"
// turned into "/", runs of separators reduced to one and one trailing
// separator removed.
std::string memberFolder(const std::string& destFolder, const std::string& memberPath) {
    std::string joined = (destFolder.empty() ? std::string(".") : destFolder) + "/" + memberPath;
    std::string folder;
    for (char c : joined) {
        char s = c == '\\' ? '/' : c;
        if (s == '/' && !folder.empty() && folder.back() == '/') continue;
        folder += s;
    }
    if (folder.size() > 1 && folder.back() == '/') folder.pop_back();
    return folder;
}

// Opens a file for reading; any failure is "Unable to open archive <file>".
std::unique_ptr<TFileStream> openForReading(const std::string& fileName) {
    try {
        return std::make_unique<TFileStream>(fileName, TFileStream::fmOpenRead);
    } catch (const Exception&) {
        throw Exception(formatMessage(MSG_UNABLE_TO_OPEN, fileName));
    }
}

// Removes a temporary file unless it was handed on.
class TempFileGuard {
public:
    explicit TempFileGuard(std::string path) : m_path(std::move(path)) {}
    ~TempFileGuard() {
        if (!m_path.empty()) ::unlink(m_path.c_str());
    }
    void Release() { m_path.clear(); }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

}  // namespace

// --- records and trailer ---------------------------------------------------------------

std::string TZLBArc2::EncodeRecord(const TZLBMemberRecord& record) {
    std::string bytes(ZLB_RECORD_SIZE, '\0');
    putShortString(bytes, 0, record.Name);
    putShortString(bytes, 256, record.Path);
    putLittle<int64_t>(bytes, 512, record.OriginalSize);
    putLittle<int64_t>(bytes, 520, record.CompressedSize);
    putLittle<int64_t>(bytes, 528, record.EncryptedSize);
    putLittle<int64_t>(bytes, 536, record.DataOffset);
    putLittle<uint32_t>(bytes, 544, record.CRC);
    bytes[548] = char(record.Kind);
    bytes[549] = char(record.Level);
    return bytes;
}

TZLBMemberRecord TZLBArc2::DecodeRecord(std::string_view bytes, int version) {
    TZLBMemberRecord record;
    record.Name = getShortString(bytes, 0);
    record.Path = getShortString(bytes, 256);
    if (version == 1) {
        record.OriginalSize = getLittle<int32_t>(bytes, 512);
        record.CompressedSize = getLittle<int32_t>(bytes, 516);
        record.DataOffset = getLittle<int32_t>(bytes, 520);
        record.CRC = getLittle<uint32_t>(bytes, 524);
        record.Kind = static_cast<uint8_t>(bytes[528]);
        record.Level = static_cast<uint8_t>(bytes[529]);
    } else {
        record.OriginalSize = getLittle<int64_t>(bytes, 512);
        record.CompressedSize = getLittle<int64_t>(bytes, 520);
        record.EncryptedSize = getLittle<int64_t>(bytes, 528);
        record.DataOffset = getLittle<int64_t>(bytes, 536);
        record.CRC = getLittle<uint32_t>(bytes, 544);
        record.Kind = static_cast<uint8_t>(bytes[548]);
        record.Level = static_cast<uint8_t>(bytes[549]);
    }
    return record;
}

std::string TZLBArc2::EncodeTrailer(const TZLBTrailer& trailer) {
    std::string bytes(ZLB_TRAILER_SIZE, '\0');
    putLittle<uint32_t>(bytes, 0, trailer.ArchiveCRC);
    putLittle<int32_t>(bytes, 4, trailer.MemberCount);
    putLittle<int32_t>(bytes, 8, ZLB_FORMAT_VERSION);
    putLittle<int32_t>(bytes, 12, trailer.RegistrySize);
    putLittle<int64_t>(bytes, 16, trailer.DataSize);
    bytes[24] = char(trailer.RegistryCompressed);
    return bytes;
}

TZLBTrailer TZLBArc2::DecodeTrailer(std::string_view bytes) {
    TZLBTrailer trailer;
    trailer.ArchiveCRC = getLittle<uint32_t>(bytes, 0);
    trailer.MemberCount = getLittle<int32_t>(bytes, 4);
    trailer.Version = getLittle<int32_t>(bytes, 8);
    trailer.RegistrySize = getLittle<int32_t>(bytes, 12);
    if (trailer.Version == 1) {
        trailer.DataSize = getLittle<int32_t>(bytes, 16);
        trailer.RegistryCompressed = static_cast<uint8_t>(bytes[20]);
    } else {
        trailer.DataSize = getLittle<int64_t>(bytes, 16);
        trailer.RegistryCompressed = static_cast<uint8_t>(bytes[24]);
    }
    return trailer;
}

std::string TZLBArc2::MemberPathOf(const std::string& fileName, bool stripDrive) {
    std::string folder = extractFilePath(fileName);
    for (char& c : folder)
        if (c == '/') c = '\\';
    if (stripDrive && folder.size() >= 2 && folder[1] == ':') folder.erase(0, 2);
    return folder;
}

// --- lifecycle ---------------------------------------------------------------------------

TZLBArc2::TZLBArc2() = default;

TZLBArc2::~TZLBArc2() {
    m_destroying = true;
    if (!m_fileName.empty()) {
        try {
            CloseArchive();
        } catch (...) {
            // An event handler's failure must not escape a destructor.
        }
    }
}

void TZLBArc2::SetActivity(TZLBActivity activity, const std::string& message, int64_t total) {
    m_activity = activity;
    m_activityMessage = message;
    m_total = total;
    m_done = 0;
}

void TZLBArc2::DoProgress() {
    if (m_destroying || !OnProgress) return;
    switch (m_activity) {
        case TZLBActivity::ExpandingFolders: return;
        case TZLBActivity::Idle: OnProgress(m_fileName, 0); return;
        case TZLBActivity::Replacing:
        case TZLBActivity::ComputingCRC: OnProgress(m_activityMessage, 0); return;
        default: {
            int percentage = m_total == 0 ? 0 : int(std::nearbyint(double(m_done) / double(m_total) * 100.0));
            OnProgress(m_activityMessage, percentage);
        }
    }
}

void TZLBArc2::LogError(const std::string& message) {
    if (OnErrorLogged) OnErrorLogged(message);
}

void TZLBArc2::RequireOpen() const {
    if (m_fileName.empty()) throw Exception(MSG_NOT_OPEN);
}

int64_t TZLBArc2::AbsolutePosition(int64_t dataOffset) const {
    if (m_dataBase < 0) throw Exception("Unknown file position marker");
    return m_dataBase + dataOffset;
}

void TZLBArc2::CloseArchive() {
    m_members.clear();
    m_fileName.clear();
    m_trailer = TZLBTrailer();
    m_newArchive = false;
    m_oldFormat = false;
    SetActivity(TZLBActivity::Idle, std::string(), 0);
    DoProgress();
    m_dataBase = -1;
    if (OnArchiveClosed && !m_destroying) OnArchiveClosed();
}

void TZLBArc2::CreateArchive(const std::string& fileName) {
    CloseArchive();
    if (fileName.empty()) return;
    if (pathExists(fileName)) throw Exception(formatMessage(MSG_EXISTS, fileName));
    m_fileName = fileName;
    m_newArchive = true;
    m_dataBase = 0;
    if (OnArchiveOpened) OnArchiveOpened();
}

int TZLBArc2::MemberCount() const {
    RequireOpen();
    return int(m_members.size());
}

TZLBMemberRecord TZLBArc2::GetMemberRecord(int index) const {
    RequireOpen();
    if (index < 0 || index >= int(m_members.size())) throw Exception("Index out of bounds");
    return m_members[size_t(index)];
}

// --- CRC ---------------------------------------------------------------------------------

uint32_t TZLBArc2::CalcStreamCRC(Stream& stream, int64_t from, int64_t leaveAtEnd) {
    int64_t saved = stream.GetPosition();
    int64_t length = std::max<int64_t>(0, stream.GetSize() - leaveAtEnd - from);
    // Chunks grow with the length so small files are read at once and large
    // ones with a bounded buffer.
    int64_t chunk = length <= 10240 ? std::max<int64_t>(length, 1)
                    : length <= (int64_t(1) << 20)   ? 10240
                    : length <= 5 * (int64_t(1) << 20) ? (int64_t(1) << 20)
                                                     : 5 * (int64_t(1) << 20);
    if (length == (int64_t(1) << 20) || length == 5 * (int64_t(1) << 20)) chunk = length;
    m_total = length;
    m_done = 0;
    std::vector<char> buffer(size_t(std::min<int64_t>(chunk, std::max<int64_t>(length, 1))));
    uint32_t state = CRC32_INITIAL;
    stream.SetPosition(from);
    while (m_done < length) {
        DoProgress();
        size_t n = size_t(std::min<int64_t>(int64_t(buffer.size()), length - m_done));
        stream.ReadBuffer(buffer.data(), n);
        state = CRC32Update(state, buffer.data(), n);
        m_done += int64_t(n);
    }
    stream.SetPosition(saved);
    return ~state;
}

// --- opening and the registry -----------------------------------------------------------

bool TZLBArc2::OpenArchive(const std::string& fileName) {
    CloseArchive();
    if (fileName.empty()) return false;
    m_fileName = fileName;
    if (!fileExists(fileName)) throw Exception("Archive file not found");
    std::unique_ptr<TFileStream> stream = openForReading(fileName);
    int64_t size = stream->GetSize();
    if (size < int64_t(ZLB_TRAILER_SIZE)) throw Exception(MSG_CORRUPTED);
    std::string trailerBytes(ZLB_TRAILER_SIZE, '\0');
    stream->SetPosition(size - int64_t(ZLB_TRAILER_SIZE));
    stream->ReadBuffer(trailerBytes.data(), ZLB_TRAILER_SIZE);
    TZLBTrailer trailer = DecodeTrailer(trailerBytes);
    if (trailer.Version != 1 && trailer.Version != 2) {
        throw Exception("The archive was created with a different version of ZLBArchive (v" +
                        std::to_string(trailer.Version) + ")");
    }
    m_oldFormat = trailer.Version == 1;
    m_trailer = trailer;

    int64_t body = size - int64_t(ZLB_TRAILER_SIZE);
    if (trailer.RegistrySize < 0 || trailer.DataSize < 0 || trailer.MemberCount < 0 ||
        trailer.DataSize > body - int64_t(trailer.RegistrySize)) {
        m_fileName.clear();
        m_trailer = TZLBTrailer();
        throw Exception(MSG_CORRUPTED);
    }
    m_dataBase = body - trailer.RegistrySize - trailer.DataSize;

    if (VerifyArchiveCRC) {
        SetActivity(TZLBActivity::Verifying, "Verifying archive integrity", 0);
        if (CalcStreamCRC(*stream, m_dataBase, int64_t(ZLB_TRAILER_SIZE)) != trailer.ArchiveCRC) {
            m_fileName.clear();
            m_trailer = TZLBTrailer();
            m_dataBase = -1;
            throw Exception(MSG_CORRUPTED);
        }
    }

    SetActivity(TZLBActivity::ReadingRegistry, "Extracting registry", 0);
    try {
        ReadRegistry(*stream);
    } catch (const Exception&) {
        CloseArchive();
        throw Exception(MSG_REGISTRY);
    }
    if (OnArchiveOpened) OnArchiveOpened();
    stream.reset();
    SetActivity(TZLBActivity::Idle, std::string(), 0);
    DoProgress();
    return true;
}

void TZLBArc2::ReadRegistry(Stream& stream) {
    size_t recordSize = m_oldFormat ? ZLB_RECORD_SIZE_V1 : ZLB_RECORD_SIZE;
    uint64_t count = uint64_t(m_trailer.MemberCount);
    uint64_t wanted = count * recordSize;
    // Deflate expands at most about 1032 to 1: a registry that claims more
    // records than its bytes can hold is damaged, whatever it decompresses to.
    uint64_t registrySize = uint64_t(m_trailer.RegistrySize);
    uint64_t limit = m_trailer.RegistryCompressed != 0 ? registrySize * 1040 + 64 : registrySize;
    if (wanted > limit) throw Exception(MSG_REGISTRY);
    stream.SetPosition(m_dataBase + m_trailer.DataSize);
    std::string compressed(size_t(registrySize), '\0');
    stream.ReadBuffer(compressed.data(), compressed.size());
    std::string records;
    m_total = int64_t(wanted);
    m_done = 0;
    if (m_trailer.RegistryCompressed != 0) {
        records.resize(size_t(wanted));
        z_stream z{};
        if (inflateInit(&z) != Z_OK) throw Exception(MSG_REGISTRY);
        z.next_in = reinterpret_cast<Bytef*>(compressed.data());
        z.avail_in = uInt(compressed.size());
        int status = Z_OK;
        while (m_done < int64_t(wanted) && status == Z_OK) {
            size_t request = std::min<size_t>(ZLIB_CHUNK, size_t(wanted - uint64_t(m_done)));
            z.next_out = reinterpret_cast<Bytef*>(&records[size_t(m_done)]);
            z.avail_out = uInt(request);
            status = inflate(&z, Z_NO_FLUSH);
            m_done += int64_t(request - z.avail_out);
            DoProgress();
            if (status == Z_BUF_ERROR && z.avail_out == request) break;  // no progress: input ran out
            if (status == Z_BUF_ERROR) status = Z_OK;
        }
        inflateEnd(&z);
        if (m_done != int64_t(wanted) || (status != Z_OK && status != Z_STREAM_END)) throw Exception(MSG_REGISTRY);
    } else {
        records = compressed.substr(0, size_t(wanted));
    }
    m_members.clear();
    m_members.reserve(size_t(count));
    for (uint64_t i = 0; i < count; ++i) {
        m_members.push_back(DecodeRecord(std::string_view(records).substr(size_t(i) * recordSize, recordSize),
                                         m_oldFormat ? 1 : 2));
    }
}

void TZLBArc2::WriteRegistry(Stream& stream) {
    TZLBTrailer trailer;
    trailer.DataSize = stream.GetSize() - m_dataBase;
    trailer.MemberCount = int32_t(m_members.size());
    std::string records;
    records.reserve(m_members.size() * ZLB_RECORD_SIZE);
    for (const TZLBMemberRecord& record : m_members) records += EncodeRecord(record);
    SetActivity(TZLBActivity::WritingRegistry, "Writing archive registry", int64_t(records.size()));
    DoProgress();
    stream.SetPosition(stream.GetSize());
    uLongf bound = compressBound(uLong(records.size()));
    std::string compressed(bound, '\0');
    int status = compress2(reinterpret_cast<Bytef*>(compressed.data()), &bound,
                           reinterpret_cast<const Bytef*>(records.data()), uLong(records.size()),
                           zlibLevel(CompressionLevel));
    if (status == Z_OK) {
        compressed.resize(bound);
        stream.WriteBuffer(compressed.data(), compressed.size());
        trailer.RegistryCompressed = 1;
    } else {
        stream.WriteBuffer(records.data(), records.size());
        trailer.RegistryCompressed = 0;
    }
    m_done = m_total;
    DoProgress();
    int64_t registrySize = stream.GetSize() - m_dataBase - trailer.DataSize;
    if (registrySize > INT32_MAX) throw Exception("Archive registry too large");
    trailer.RegistrySize = int32_t(registrySize);
    trailer.ArchiveCRC = CalcStreamCRC(stream, m_dataBase, 0);
    std::string bytes = EncodeTrailer(trailer);
    stream.SetPosition(stream.GetSize());
    stream.WriteBuffer(bytes.data(), bytes.size());
}

// --- extracting ----------------------------------------------------------------------------

bool TZLBArc2::ExtractMember(int index, Stream& dest, Stream* archive) {
    TZLBMemberRecord record = GetMemberRecord(index);
    std::unique_ptr<TFileStream> owned;
    if (archive == nullptr) {
        owned = openForReading(m_fileName);
        archive = owned.get();
    }
    bool encrypted = record.Kind == 2 || record.Kind == 3;
    bool compressed = record.Kind == 0 || record.Kind == 2;
    int64_t stored = encrypted ? record.EncryptedSize : compressed ? record.CompressedSize : record.OriginalSize;
    if (record.Kind > 3 || record.OriginalSize < 0 || stored < 0 || record.DataOffset < 0 ||
        record.DataOffset > m_trailer.DataSize || stored > m_trailer.DataSize - record.DataOffset)
        throw Exception(MSG_CORRUPTED);
    archive->SetPosition(AbsolutePosition(record.DataOffset));

    Stream* source = archive;
    std::unique_ptr<TFileStream> decrypted;
    std::unique_ptr<TempFileGuard> decryptedGuard;
    int64_t sourceLimit = stored;
    if (encrypted) {
        std::string password = Password;
        password.erase(0, password.find_first_not_of(' '));
        password.erase(password.find_last_not_of(' ') + 1);
        if (password.empty()) throw Exception("No password given for encrypted file");
        if (!OnDecryptStream) throw Exception("No decryption algorithm found");
        int fd = -1;
        std::string tempName = MakeTempFileName(fd);
        decryptedGuard = std::make_unique<TempFileGuard>(tempName);
        decrypted = std::make_unique<TFileStream>(fd, tempName);
        OnDecryptStream(*archive, *decrypted, uint32_t(record.EncryptedSize), Password);
        decrypted->SetPosition(0);
        source = decrypted.get();
        sourceLimit = decrypted->GetSize();
    }

    uint32_t state = CRC32_INITIAL;
    if (!compressed) {
        if (record.OriginalSize > sourceLimit) throw Exception(MSG_CORRUPTED);
        char buffer[65536];
        for (int64_t left = record.OriginalSize; left > 0;) {
            size_t n = size_t(std::min<int64_t>(int64_t(sizeof buffer), left));
            source->ReadBuffer(buffer, n);
            state = CRC32Update(state, buffer, n);
            dest.WriteBuffer(buffer, n);
            left -= int64_t(n);
        }
    } else {
        SetActivity(TZLBActivity::Extracting, formatMessage("Extracting %s", record.Name), record.OriginalSize);
        z_stream z{};
        if (inflateInit(&z) != Z_OK) throw Exception(MSG_CORRUPTED);
        std::unique_ptr<z_stream, int (*)(z_stream*)> zGuard(&z, inflateEnd);
        char input[ZLIB_CHUNK];
        char output[ZLIB_CHUNK];
        int64_t inputLeft = sourceLimit;
        int64_t remaining = record.OriginalSize;
        int status = Z_OK;
        while (remaining > 0) {
            if (z.avail_in == 0 && inputLeft > 0) {
                size_t n = source->Read(input, size_t(std::min<int64_t>(int64_t(sizeof input), inputLeft)));
                if (n == 0) throw Exception(MSG_CORRUPTED);
                inputLeft -= int64_t(n);
                z.next_in = reinterpret_cast<Bytef*>(input);
                z.avail_in = uInt(n);
            }
            size_t request = size_t(std::min<int64_t>(int64_t(sizeof output), remaining));
            z.next_out = reinterpret_cast<Bytef*>(output);
            z.avail_out = uInt(request);
            status = inflate(&z, Z_NO_FLUSH);
            size_t produced = request - z.avail_out;
            if (status != Z_OK && status != Z_STREAM_END && !(status == Z_BUF_ERROR && produced > 0))
                throw Exception(MSG_CORRUPTED);
            if (produced == 0 && (status == Z_STREAM_END || (z.avail_in == 0 && inputLeft == 0)))
                throw Exception(MSG_CORRUPTED);  // the stream ended before the member did
            state = CRC32Update(state, output, produced);
            dest.WriteBuffer(output, produced);
            remaining -= int64_t(produced);
            m_done += int64_t(produced);
            DoProgress();
        }
    }
    // The member's CRC is checked so that a damaged member never replaces a good file.
    if (~state != record.CRC && !(record.OriginalSize == 0 && record.CRC == 0)) throw Exception(MSG_CORRUPTED);
    return true;
}

void TZLBArc2::ExtractOne(const TZLBMemberRecord& record, int index, const std::string& destFolder, Stream& archive) {
    std::string folder = memberFolder(destFolder, ExtractWithPath ? record.Path : std::string());
    if (!memberIsSafe(record, ExtractWithPath)) {
        LogError(formatMessage(MSG_EXTRACT_FOLDER, folder + "/" + record.Name));
        return;
    }
    forceFolders(folder);
    if (!folderExists(folder)) throw Exception(formatMessage(MSG_EXTRACT_FOLDER, folder));
    std::string target = (folder == "/" ? std::string() : folder) + "/" + record.Name;
    if (pathExists(target) && OnReplaceFile) {
        bool replace = false;
        OnReplaceFile(target, replace);
        if (!replace) return;
    }
    try {
        std::string tempName;
        int fd = createTempFile(folder, ".ZLB", tempName);
        if (fd < 0) throw Exception(formatMessage(MSG_EXTRACT_FOLDER, folder));
        TempFileGuard guard(tempName);
        {
            TFileStream out(fd, tempName);
            ExtractMember(index, out, &archive);
            out.Sync();
        }
        struct stat old;
        ::chmod(tempName.c_str(), ::stat(target.c_str(), &old) == 0 ? (old.st_mode & 07777) : DefaultFileMode());
        if (int error = renameFile(tempName, target)) throw EFileError(formatMessage(MSG_EXTRACT_FOLDER, target), error);
        guard.Release();
    } catch (const Exception& failure) {
        LogError(failure.what());
        return;
    }
    if (OnFileExtracted) OnFileExtracted(target);
}

void TZLBArc2::ExtractAll(const std::string& destFolder) {
    RequireOpen();
    std::unique_ptr<TFileStream> archive = openForReading(m_fileName);
    for (size_t i = 0; i < m_members.size(); ++i) ExtractOne(m_members[i], int(i), destFolder, *archive);
    archive.reset();
    SetActivity(TZLBActivity::Idle, std::string(), 0);
    DoProgress();
}

// --- adding --------------------------------------------------------------------------------

int TZLBArc2::FindMember(const std::string& key) const {
    RequireOpen();
    std::string wanted = lowerCase(MemberPathOf(key, SavePaths) + extractFileName(key));
    for (size_t i = 0; i < m_members.size(); ++i) {
        if (lowerCase(m_members[i].Path + m_members[i].Name) == wanted) return int(i);
    }
    return -1;
}

std::string TZLBArc2::MakeTempFileName(int& fd) const {
    std::string folder = TempFolder.empty() ? systemTempFolder() : TempFolder;
    std::string name;
    fd = createTempFile(folder, "ZLB", name);
    if (fd < 0) throw EFileError("Cannot create a temporary file in " + folder, errno);
    return name;
}

void TZLBArc2::AddFolder(const std::string& folder, std::vector<std::string>& files) {
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    std::vector<std::string> subFolders, plainFiles;
    while (struct dirent* entry = ::readdir(dir)) {
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        std::string path = includeTrailingPathDelimiter(folder) + name;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0) continue;
        if (S_ISDIR(info.st_mode)) {
            subFolders.push_back(path);
        } else if (S_ISREG(info.st_mode)) {
            plainFiles.push_back(path);
        }
    }
    ::closedir(dir);
    std::sort(subFolders.begin(), subFolders.end());
    std::sort(plainFiles.begin(), plainFiles.end());
    // A sub-folder's files come before the files of the folder that holds it;
    // symbolic links to folders are not followed, so a loop cannot recurse.
    for (const std::string& sub : subFolders) {
        if (SavePaths) files.push_back(sub);
        if (RecursePaths) AddFolder(sub, files);
    }
    files.insert(files.end(), plainFiles.begin(), plainFiles.end());
}

void TZLBArc2::ExpandFolders(std::vector<std::string>& files) {
    std::string lastExpanded;
    for (size_t i = 0; i < files.size();) {
        const std::string entry = excludeTrailingPathDelimiter(files[i]);
        if (!folderExists(entry)) {
            ++i;
            continue;
        }
        bool inside = !lastExpanded.empty() && entry.size() > lastExpanded.size() &&
                      entry.compare(0, lastExpanded.size(), lastExpanded) == 0 && entry[lastExpanded.size()] == '/';
        if (!inside) {
            lastExpanded = entry;
            SetActivity(TZLBActivity::ExpandingFolders, "Searching sub-folders...", 0);
            DoProgress();
            AddFolder(entry, files);
        }
        files.erase(files.begin() + std::ptrdiff_t(i));
    }
}

void TZLBArc2::AddMember(const std::string& fileName, Stream& archive, TZLBMemberRecord& record, bool encrypt) {
    std::unique_ptr<TFileStream> file = openForReading(fileName);
    int64_t fileSize = file->GetSize();

    // The compressed copy goes to memory, or for a large file to a temporary file.
    std::unique_ptr<Stream> copy;
    std::unique_ptr<TempFileGuard> copyGuard;
    if (fileSize > int64_t(MaxMemoryUsage) * 1048576) {
        int fd = -1;
        std::string tempName = MakeTempFileName(fd);
        copyGuard = std::make_unique<TempFileGuard>(tempName);
        copy = std::make_unique<TFileStream>(fd, tempName);
    } else {
        copy = std::make_unique<TMemoryStream>();
    }

    SetActivity(TZLBActivity::Compressing, formatMessage("Compressing %s", extractFileName(fileName)), fileSize);
    uint32_t state = CRC32_INITIAL;
    int64_t bytesRead = 0;  // the size recorded is what was read, should the file change meanwhile
    {
        z_stream z{};
        if (deflateInit(&z, zlibLevel(CompressionLevel)) != Z_OK) throw Exception("Compression failed");
        std::unique_ptr<z_stream, int (*)(z_stream*)> zGuard(&z, deflateEnd);
        char input[65536];
        char output[65536];
        int flush = Z_NO_FLUSH;
        do {
            size_t n = file->Read(input, sizeof input);
            state = CRC32Update(state, input, n);
            bytesRead += int64_t(n);
            m_done = bytesRead;
            flush = bytesRead >= fileSize || n == 0 ? Z_FINISH : Z_NO_FLUSH;
            z.next_in = reinterpret_cast<Bytef*>(input);
            z.avail_in = uInt(n);
            do {
                z.next_out = reinterpret_cast<Bytef*>(output);
                z.avail_out = uInt(sizeof output);
                if (deflate(&z, flush) == Z_STREAM_ERROR) throw Exception("Compression failed");
                copy->WriteBuffer(output, sizeof output - z.avail_out);
            } while (z.avail_out == 0);
            DoProgress();
        } while (flush != Z_FINISH);
    }
    SetActivity(TZLBActivity::ComputingCRC, "Calculating CRC32 Value...", 0);
    DoProgress();

    record = TZLBMemberRecord();
    record.Name = extractFileName(fileName).substr(0, 255);
    record.Path = SavePaths ? MemberPathOf(fileName, true).substr(0, 255) : std::string();
    fileSize = bytesRead;
    record.OriginalSize = fileSize;
    record.CRC = ~state;
    record.DataOffset = archive.GetPosition() - m_dataBase;

    int64_t compressedSize = copy->GetSize();
    bool useCompressed = compressedSize < fileSize;
    if (!encrypt || !OnEncryptStream) {
        if (useCompressed) {
            copy->SetPosition(0);
            archive.CopyFrom(*copy, compressedSize);
            record.CompressedSize = compressedSize;
            record.Kind = 0;
            record.Level = CompressionLevel;
        } else {
            file->SetPosition(0);
            archive.CopyFrom(*file, fileSize);
            record.Kind = 1;
            record.Level = 0;
        }
    } else {
        int64_t start = archive.GetPosition();
        if (useCompressed) {
            copy->SetPosition(0);
            OnEncryptStream(*copy, archive, Password);
            record.CompressedSize = compressedSize;
            record.Kind = 2;
            record.Level = CompressionLevel;
        } else {
            copy.reset();
            file->SetPosition(0);
            OnEncryptStream(*file, archive, Password);
            record.Kind = 3;
            record.Level = 0;
        }
        archive.SetPosition(archive.GetSize());
        record.EncryptedSize = archive.GetPosition() - start;
    }
}

void TZLBArc2::AddFiles(std::vector<std::string>& files, bool encrypt) {
    RequireOpen();
    if (m_oldFormat) {
        throw Exception(
            "The specified archive file was created by an older version of ZLBArchive.\r\n"
            "Please convert this archive before trying to modify/update it");
    }
    ExpandFolders(files);

    // The new archive is built beside the old one and renamed over it at the end.
    std::string folder = extractFilePath(m_fileName);
    std::string tempName;
    int fd = createTempFile(folder.empty() ? std::string(".") : folder, ".ZLB", tempName);
    if (fd < 0) throw EFileError(formatMessage(MSG_UNABLE_TO_OPEN, m_fileName), errno);
    TempFileGuard guard(tempName);
    std::string archiveName = m_fileName;
    std::vector<TZLBMemberRecord> savedMembers = m_members;
    try {
        TFileStream temp(fd, tempName);
        if (!m_newArchive) {
            TFileStream old(m_fileName, TFileStream::fmOpenRead);
            temp.CopyFrom(old, m_dataBase + m_trailer.DataSize);
        }
        while (!files.empty()) {
            std::string entry = files.front();
            files.erase(files.begin());
            std::string key = (SavePaths ? entry : extractFileName(entry));
            if (FindMember(key) >= 0) {
                LogError(formatMessage(MSG_EXISTS, entry));
                continue;
            }
            int64_t start = temp.GetPosition();
            TZLBMemberRecord record;
            try {
                AddMember(entry, temp, record, encrypt);
            } catch (const Exception&) {
                temp.SetSize(start);  // no unreferenced bytes of a member that failed
                temp.SetPosition(start);
                LogError(formatMessage(MSG_UNABLE_TO_OPEN, entry));
                continue;
            }
            if (OnFileAddUpdate) {
                OnFileAddUpdate(record.Path, record.Name);
                record.Path = record.Path.substr(0, 255);
                record.Name = record.Name.substr(0, 255);
            }
            m_members.push_back(record);
        }
        WriteRegistry(temp);
        temp.Sync();
    } catch (const Exception&) {
        m_members = std::move(savedMembers);
        return;  // the old archive is untouched; the guard removes the temporary file
    }
    SetActivity(TZLBActivity::Replacing, "Moving and renaming the temporary file", 0);
    DoProgress();
    struct stat old;
    ::chmod(tempName.c_str(), ::stat(archiveName.c_str(), &old) == 0 ? (old.st_mode & 07777) : DefaultFileMode());
    if (renameFile(tempName, archiveName) != 0) {
        m_members = std::move(savedMembers);
        return;
    }
    guard.Release();
    CloseArchive();
    try {
        OpenArchive(archiveName);
    } catch (const Exception&) {
        // Left closed, as when reopening fails.
    }
}

}  // namespace kw
