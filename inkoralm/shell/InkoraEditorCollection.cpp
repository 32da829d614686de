#include "InkoraEditorCollection.h"

#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraSecure.h"
#include "shell/InkoraUI.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace inkora {

namespace {

// Documents are read whole; a bigger file is refused rather than loaded.
constexpr size_t DOCUMENT_SIZE_LIMIT = size_t(512) << 20;

std::string errorText(int error) { return std::strerror(error); }

[[noreturn]] void raiseFileError(const char* verb, const std::string& path, int error) {
    throw kw::EFileError(std::string(verb) + " \"" + path + "\". " + errorText(error), error);
}

std::string readStream(kw::Stream& stream) {
    std::string data;
    int64_t size = stream.GetSize() - stream.GetPosition();
    if (size > int64_t(DOCUMENT_SIZE_LIMIT)) throw kw::EFileError("File too large", EFBIG);
    data.resize(size_t(size > 0 ? size : 0));
    size_t read = data.empty() ? 0 : stream.Read(data.data(), data.size());
    data.resize(read);
    char buffer[16384];
    while (size_t n = stream.Read(buffer, sizeof buffer)) {  // a stream that grew meanwhile
        if (data.size() + n > DOCUMENT_SIZE_LIMIT) throw kw::EFileError("File too large", EFBIG);
        data.append(buffer, n);
    }
    return data;
}

std::string readFile(const std::string& path) {
    std::string data;
    if (int error = kw::readWholeFile(path, data, DOCUMENT_SIZE_LIMIT)) raiseFileError("Cannot open file", path, error);
    return data;
}

int randomTempNumber() {
    static std::mt19937 generator{std::random_device{}()};
    return int(generator() % 16384);
}

// Copies a file's bytes to a new file (the backup when no link can be made).
int copyFileTo(const std::string& from, const std::string& to) {
    std::string data;
    if (int error = kw::readWholeFile(from, data, DOCUMENT_SIZE_LIMIT)) return error;
    struct stat info;
    mode_t mode = ::stat(from.c_str(), &info) == 0 ? (info.st_mode & 07777) : 0600;
    int fd = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
    if (fd < 0) return errno;
    int error = kw::writeAll(fd, data.data(), data.size());
    if (error == 0 && ::fchmod(fd, mode) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) ::unlink(to.c_str());
    return error;
}

void syncFolder(const std::string& folder) {
    int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// Writes data over path the safe way: a temporary file in the same folder
// with the old file's permission bits (and owner, where allowed), flushed,
// then renamed into place.
void replaceFile(const std::string& path, const std::string& data) {
    std::string folder = kw::extractFilePath(path);
    struct stat old;
    bool haveOld = ::stat(path.c_str(), &old) == 0;
    std::string temporary;
    int fd = kw::createTempFile(folder.empty() ? std::string(".") : folder, "." + kw::extractFileName(path) + ".",
                                temporary);
    if (fd < 0) raiseFileError("Cannot create file", path, errno);
    int error = kw::writeAll(fd, data.data(), data.size());
    if (error == 0 && ::fchmod(fd, haveOld ? (old.st_mode & 07777) : mode_t(kw::DefaultFileMode())) != 0) error = errno;
    if (error == 0 && haveOld && (old.st_uid != ::geteuid() || old.st_gid != ::getegid())) {
        // Keep the owner when the user may (root), else at least the group.
        if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, uid_t(-1), old.st_gid);
    }
    if (error == 0 && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && ::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temporary.c_str());
        raiseFileError("Cannot write file", path, error);
    }
    syncFolder(folder);
}

}  // namespace

// --- small routines ---------------------------------------------------------------------

TFileAge GetFileAge(const std::string& fileName) {
    TFileAge age;
    struct stat info;
    if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0) return age;
    age.WriteTime = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    age.Size = int64_t(info.st_size);
    age.FileNumber = uint64_t(info.st_ino);
    age.Missing = false;
    return age;
}

TLineEnds DetectLineEnds(const std::string& text, TLineEnds fallback) {
    size_t at = text.find_first_of("\r\n");
    if (at == std::string::npos) return fallback;
    if (text[at] == '\n') return TLineEnds::LF;
    return at + 1 < text.size() && text[at + 1] == '\n' ? TLineEnds::CRLF : TLineEnds::CR;
}

bool IsFileReadOnly(const std::string& fileName) {
    struct stat info;
    if (fileName.empty() || ::stat(fileName.c_str(), &info) != 0) return false;
    // Root may write anything; for root the file's own bits are the attribute.
    if (::geteuid() == 0) return (info.st_mode & 0222) == 0;
    return ::access(fileName.c_str(), W_OK) != 0;
}

int SetFileReadOnly(const std::string& fileName, bool readOnly) {
    struct stat info;
    if (::stat(fileName.c_str(), &info) != 0) return errno;
    mode_t mode = info.st_mode & 07777;
    mode = readOnly ? (mode & ~mode_t(0222)) : (mode | S_IWUSR);
    return ::chmod(fileName.c_str(), mode) == 0 ? 0 : errno;
}

std::string BackupFileName(const std::string& target) {
    std::string name = target + ".bak";
    size_t dots = name.find("..bak");
    if (dots != std::string::npos) name.erase(dots, 1);
    return name;
}

std::string DocumentTempFolder() {
    std::string folder = kw::systemTempFolder() + "inkoralm-" + std::to_string(::geteuid());
    return kw::forcePrivateFolder(folder) == 0 ? kw::includeTrailingPathDelimiter(folder) : std::string();
}

// --- monitor -------------------------------------------------------------------------------

TkwFileMonitorThread::TkwFileMonitorThread(TNotify notify, int documentId)
    : m_notify(std::move(notify)), m_documentId(documentId) {
    m_thread = std::thread([this] { Execute(); });
}

TkwFileMonitorThread::~TkwFileMonitorThread() { Stop(); }

void TkwFileMonitorThread::SetPaused(bool paused) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_paused = paused;
    }
    m_wake.notify_all();
}

bool TkwFileMonitorThread::Paused() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_paused;
}

void TkwFileMonitorThread::Watch(const std::string& fileName, const TFileAge& age, bool active) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_fileName = fileName;
    m_age = age;
    m_active = active;
}

void TkwFileMonitorThread::Stop() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_terminated = true;
        m_paused = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable()) m_thread.join();
}

void TkwFileMonitorThread::Execute() {
    std::unique_lock<std::mutex> lock(m_lock);
    while (!m_terminated) {
        m_wake.wait(lock, [this] { return m_terminated || !m_paused; });
        if (m_terminated) break;
        if (m_active) {
            std::string fileName = m_fileName;
            TFileAge expected = m_age;
            lock.unlock();
            TFileAge age = GetFileAge(fileName);
            lock.lock();
            bool unchangedWatch = m_active && fileName == m_fileName && expected == m_age;
            if (!m_terminated && !m_paused && unchangedWatch && !(age == expected)) {
                m_paused = true;
                lock.unlock();
                try {
                    if (m_notify) m_notify(m_documentId, age.Missing);
                } catch (...) {
                    // The monitor never raises.
                }
                lock.lock();
            }
        }
        m_wake.wait_for(lock, std::chrono::seconds(1), [this] { return m_terminated || m_paused; });
    }
}

// --- item ------------------------------------------------------------------------------------

TInkoraEditorCollectionItem::TInkoraEditorCollectionItem(TInkoraEditorCollection* collection, int id)
    : m_collection(collection), m_id(id) {
    SessionKey = NewSessionKey();
    ClauseMap.SetSorted(true);
    ListingLines.SetSorted(true);
    if (collection != nullptr) Monitor = std::make_unique<TkwFileMonitorThread>(collection->NotifyWindow, id);
}

TInkoraEditorCollectionItem::~TInkoraEditorCollectionItem() {
    Monitor.reset();
    Content.reset();
    if (!TempFileName.empty()) ::unlink(TempFileName.c_str());
    WipeText(Password);
    WipeText(SessionKey);
}

void TInkoraEditorCollectionItem::RequireFresh() {
    if (!Fresh) throw kw::EAbort();
    Fresh = false;
}

void TInkoraEditorCollectionItem::MakeTempCopy(const std::string& namePart) {
    std::string folder = DocumentTempFolder();
    if (folder.empty()) raiseFileError("Cannot create file", kw::systemTempFolder() + "inkoralm-", EACCES);
    // The name part is kept to letters, digits and a few marks: the copy's
    // name is a key of the recovery list.
    std::string safe = namePart.substr(0, 64);
    for (char& c : safe) {
        bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
                    c == '-' || c == '_';
        if (!kept) c = '_';
    }
    std::string base = safe.empty() ? "$$inkora_" + std::to_string(m_id) : "$" + safe + "_" + std::to_string(m_id);
    for (int attempt = 0;; ++attempt) {
        std::string path = folder + base + "." + std::to_string(randomTempNumber());
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            Content = std::make_unique<kw::TFileStream>(fd, path);
            TempFileName = path;
            return;
        }
        if (errno != EEXIST || attempt >= 100) raiseFileError("Cannot create file", path, errno);
    }
}

void TInkoraEditorCollectionItem::InitNew(bool secure) {
    RequireFresh();
    Untitled = true;
    Modified = false;
    Secure = secure;
    if (secure) {
        FileName = "NewSecureFile_" + std::to_string(m_id);
        TempFileName.clear();
        Content = std::make_unique<kw::TMemoryStream>();
    } else {
        FileName = "NewFile_" + std::to_string(m_id);
        MakeTempCopy(std::string());
    }
    InsertMode = true;
    CaretX = CaretY = 1;
    TopLine = 0;
    Highlighter = nullptr;
    for (TPoint& bookmark : Bookmarks) bookmark = TPoint{};
    ResumeMonitor();
}

void TInkoraEditorCollectionItem::LoadFromFile(const std::string& fileName, bool secure) {
    if (!Fresh) throw kw::EAbort();
    Secure = secure;
    std::string name;
    try {
        name = kw::ExpandLongPathName(fileName);
    } catch (const kw::EAbort&) {
        raiseFileError("Cannot open file", fileName, ENOENT);
    }
    kw::TFileStream stream(name, kw::TFileStream::fmOpenRead);
    Loading = true;
    try {
        LoadFromStream(name, stream);
    } catch (...) {
        Loading = false;
        throw;
    }
    Loading = false;
    ReadOnly = IsFileReadOnly(name);
    Untitled = false;
    Modified = false;
    FileAge = GetFileAge(name);
    ResumeMonitor();
}

std::string TInkoraEditorCollectionItem::ReadSecureFile(const std::string& data, bool askPassword) {
    if (Password.empty()) {
        std::string password;
        TInkoraUI* ui = askPassword ? GetInkoraUI() : nullptr;
        if (ui == nullptr || !ui->AskPassword(true, password))
            throw EInkoraKnownException("No password given for encrypted file");
        Password = password;
        WipeText(password);
    }
    std::string plaintext = DecryptSecure(Password, data);
    if (plaintext.size() < SECURE_CHECK_LINE_LENGTH) {
        WipeText(plaintext);
        throw kw::EStreamError("Stream read error");
    }
    if (plaintext.compare(0, SECURE_CHECK_LINE_LENGTH, SECURE_CHECK_LINE) != 0) {
        WipeText(plaintext);
        ShowInformation("The given password is incorrect");
        throw EInkoraKnownException("Invalid Password");
    }
    plaintext.erase(0, SECURE_CHECK_LINE_LENGTH);
    return plaintext;
}

void TInkoraEditorCollectionItem::LoadFromStream(const std::string& fileName, kw::Stream& stream) {
    RequireFresh();
    IsListing = false;
    Untitled = false;
    Modified = false;
    ReadOnly = true;
    InsertMode = true;
    FileName = fileName;
    FileAge = GetFileAge(fileName);
    CaretX = CaretY = 1;
    for (TPoint& bookmark : Bookmarks) bookmark = TPoint{};
    LineStates.Clear();
    std::string data = readStream(stream);
    if (Secure) {
        TempFileName.clear();
        Content = std::make_unique<kw::TMemoryStream>();
        std::string text = ReadSecureFile(data, true);
        LineEnds = DetectLineEnds(text, TLineEnds::LF);
        StoreText(text);
        WipeText(text);
    } else {
        MakeTempCopy(kw::extractFileName(fileName));
        Content->Write(data.data(), data.size());
        LineEnds = DetectLineEnds(data, TLineEnds::LF);
    }
    ++TextVersion;
}

void TInkoraEditorCollectionItem::LoadListing(const std::string& fileName, kw::Stream& stream,
                                              const kw::TStringList& listingLines, const kw::TStringList& clauseMap) {
    LoadFromStream(fileName, stream);
    IsListing = true;
    for (const std::string& line : listingLines.Items()) ListingLines.Add(line);
    for (const std::string& line : clauseMap.Items()) ClauseMap.Add(line);
}

void TInkoraEditorCollectionItem::OpenRecovered(const std::string& fileName, const std::string& recoveryFile) {
    if (!Fresh || !kw::fileExists(recoveryFile)) throw kw::EAbort();
    Content = std::make_unique<kw::TFileStream>(recoveryFile, kw::TFileStream::fmOpenReadWrite);
    Fresh = false;
    // A document that never had a file comes back untitled: its name is no path.
    Untitled = fileName.empty() || fileName[0] != '/';
    Modified = true;
    TempFileName = recoveryFile;
    FileAge = GetFileAge(fileName);
    FileName = fileName;
    InsertMode = true;
    CaretX = CaretY = 1;
    for (TPoint& bookmark : Bookmarks) bookmark = TPoint{};
    LineEnds = DetectLineEnds(GetText(), TLineEnds::LF);
    ++TextVersion;
}

void TInkoraEditorCollectionItem::Assign(const TInkoraEditorCollectionItem& source) {
    RequireFresh();
    Untitled = source.Untitled;
    Modified = source.Modified;
    ReadOnly = source.ReadOnly;
    IsListing = source.IsListing;
    Secure = source.Secure;
    FileName = source.FileName;
    InsertMode = source.InsertMode;
    CaretX = source.CaretX;
    CaretY = source.CaretY;
    TopLine = source.TopLine;
    Highlighter = source.Highlighter;
    FileAge = source.FileAge;
    LineEnds = source.LineEnds;
    for (int i = 0; i < 10; ++i) Bookmarks[i] = source.Bookmarks[i];
    LineStates.Clear();
    LineStates.Write(source.LineStates.Data().data(), source.LineStates.Data().size());
    for (const std::string& line : source.ListingLines.Items()) ListingLines.Add(line);
    for (const std::string& line : source.ClauseMap.Items()) ClauseMap.Add(line);
    if (Secure) {
        Password = source.Password;
        SessionKey = source.SessionKey;
        source.Content->SetPosition(0);
        auto copy = std::make_unique<kw::TMemoryStream>();
        copy->CopyFrom(*source.Content, -1);
        Content = std::move(copy);
    } else {
        MakeTempCopy(source.Untitled ? std::string() : kw::extractFileName(source.FileName));
        std::string text = source.GetText();
        Content->Write(text.data(), text.size());
    }
    ++TextVersion;
}

std::string TInkoraEditorCollectionItem::GetText() const {
    if (!Content) return std::string();
    Content->SetPosition(0);
    std::string data = readStream(*Content);
    if (!Secure) return data;
    if (data.empty()) return data;
    std::string text = DecryptSecure(SessionKey, data);
    return text;
}

void TInkoraEditorCollectionItem::StoreText(const std::string& text) {
    if (!Content) return;
    Content->SetSize(0);
    Content->SetPosition(0);
    if (text.empty()) return;
    if (Secure) {
        std::string data = EncryptSecure(SessionKey, text);
        Content->Write(data.data(), data.size());
    } else {
        Content->Write(text.data(), text.size());
    }
}

TPoint TInkoraEditorCollectionItem::GetBookmark(int number) const {
    return number >= 0 && number <= 9 ? Bookmarks[number] : TPoint{};
}

void TInkoraEditorCollectionItem::SetBookmark(int number, TPoint point) {
    if (number >= 0 && number <= 9) Bookmarks[number] = point;
}

void TInkoraEditorCollectionItem::MarkFileMissing() {
    Untitled = true;
    FileAge = TFileAge{};
}

std::string TInkoraEditorCollectionItem::ExtractName() const { return kw::extractFileName(FileName); }
std::string TInkoraEditorCollectionItem::ExtractFolder() const { return kw::extractFilePath(FileName); }

void TInkoraEditorCollectionItem::PauseMonitor() {
    if (Monitor) Monitor->SetPaused(true);
}

void TInkoraEditorCollectionItem::ResumeMonitor() {
    if (!Monitor) return;
    bool active = !Untitled && !kw::extractFileName(FileName).empty() && !IsListing && !Secure;
    Monitor->Watch(FileName, FileAge, active);
    Monitor->SetPaused(false);
}

// --- file operations -------------------------------------------------------------------

namespace {

// Pauses the monitor for an operation and resumes it, watching the item's
// new name and stamp, whatever happens.
class TMonitorPause {
public:
    explicit TMonitorPause(TInkoraEditorCollectionItem& item) : m_item(item) { m_item.PauseMonitor(); }
    ~TMonitorPause() { m_item.ResumeMonitor(); }
    TMonitorPause(const TMonitorPause&) = delete;
    TMonitorPause& operator=(const TMonitorPause&) = delete;

private:
    TInkoraEditorCollectionItem& m_item;
};

}  // namespace

void TInkoraEditorCollectionItem::WriteSaved(const std::string& target) {
    std::string text = GetText();
    if (Secure) {
        std::string plaintext = SECURE_CHECK_LINE + text;
        WipeText(text);
        std::string data = EncryptSecure(Password, plaintext);
        WipeText(plaintext);
        replaceFile(target, data);
    } else {
        replaceFile(target, text);
    }
}

bool TInkoraEditorCollectionItem::SaveToFile(const std::string& givenTarget, bool createBackup, bool saveCopy) {
    TMonitorPause pause(*this);
    std::string target = kw::ExpandFileName(givenTarget);
    // The password comes first: a cancelled dialog leaves every file as it was.
    if (Secure && Password.empty()) {
        std::string password;
        TInkoraUI* ui = GetInkoraUI();
        if (ui == nullptr || !ui->AskPassword(false, password)) {
            ShowInformation("Inkora was unable to save the file.\r\n\r\nNo password given for encrypted file");
            return false;
        }
        Password = password;
        WipeText(password);
    }

    bool ok = true;
    std::string written = kw::resolveSymbolicLinks(target);
    bool exists = kw::fileExists(written);
    if (createBackup && (!Untitled || exists)) {
        std::string backup = BackupFileName(target);
        if (kw::pathExists(backup)) {
            struct stat info;
            if (::lstat(backup.c_str(), &info) == 0 && !S_ISLNK(info.st_mode)) SetFileReadOnly(backup, false);
            if (::unlink(backup.c_str()) != 0 &&
                MessageDlg("Unable to remove old backup file.\r\n\r\nDo you want to continue saving?", mtConfirmation,
                           mbYesNo) != mrYes)
                ok = false;
        }
        if (ok && exists && ::link(written.c_str(), backup.c_str()) != 0 && copyFileTo(written, backup) != 0 &&
            MessageDlg("Unable to create backup file.\r\n\r\nDo you want to continue saving?", mtConfirmation,
                       mbYesNo) != mrYes)
            ok = false;
    }
    if (!ok) return false;
    try {
        WriteSaved(written);
        if (!saveCopy) {
            FileName = target;
            Modified = false;
            Untitled = false;
        }
    } catch (const std::exception& failure) {
        ok = false;
        ShowInformation(std::string("Inkora was unable to save the file.\r\n\r\n") + failure.what());
    }
    FileAge = GetFileAge(FileName);
    return ok;
}

void TInkoraEditorCollectionItem::Reload() {
    TMonitorPause pause(*this);
    std::string data = readFile(FileName);
    if (Secure) {
        std::string text = ReadSecureFile(data, false);
        LineEnds = DetectLineEnds(text, LineEnds);
        StoreText(text);
        WipeText(text);
    } else {
        StoreText(data);
        LineEnds = DetectLineEnds(data, LineEnds);
    }
    ReadOnly = IsFileReadOnly(FileName);
    Modified = false;
    LineStates.Clear();
    FileAge = GetFileAge(FileName);
    ++TextVersion;
}

TInkoraEditorCollectionItem::TReadOnlyOutcome TInkoraEditorCollectionItem::SetReadOnly(bool wanted,
                                                                                       bool createBackups) {
    if (Loading) {
        ReadOnly = wanted;
        return TReadOnlyOutcome::Unchanged;
    }
    if (Untitled) {
        if (wanted != ReadOnly)
            ShowInformation("Until this file is saved once, Inkora can not set the Read-Only attribute");
        return TReadOnlyOutcome::Cancelled;
    }
    if (wanted == ReadOnly) return TReadOnlyOutcome::Unchanged;
    TReadOnlyOutcome outcome = TReadOnlyOutcome::Unchanged;
    if (wanted && Modified) {
        int answer = MessageDlg("Do you wish to save your changes before marking this file as Read-Only?",
                                mtConfirmation, mbYesNoCancel);
        if (answer == mrYes) {
            if (!SaveToFile(FileName, createBackups, false)) return TReadOnlyOutcome::Cancelled;
            outcome = TReadOnlyOutcome::Saved;
        } else if (answer == mrNo) {
            if (MessageDlg("This will cause the file to revert to the current disk copy of the file.\r\n\r\n"
                           "Do you wish to continue?",
                           mtConfirmation, mbYesNo) != mrYes)
                return TReadOnlyOutcome::Cancelled;
            Reload();
            outcome = TReadOnlyOutcome::Reloaded;
        } else {
            return TReadOnlyOutcome::Cancelled;
        }
    }
    if (IsFileReadOnly(FileName) != wanted && SetFileReadOnly(FileName, wanted) != 0)
        ShowInformation("Inkora was unable to change the Read-Only attribute of the file");
    ReadOnly = IsFileReadOnly(FileName);
    return outcome;
}

// --- collection ----------------------------------------------------------------------------

TInkoraEditorCollection::~TInkoraEditorCollection() { Clear(); }

TInkoraEditorCollectionItem* TInkoraEditorCollection::Add() { return Insert(Count()); }

TInkoraEditorCollectionItem* TInkoraEditorCollection::Insert(int index) {
    if (index < 0 || index > Count()) throw kw::EListError("List index out of bounds (" + std::to_string(index) + ")");
    auto item = std::make_unique<TInkoraEditorCollectionItem>(this, m_nextId++);
    TInkoraEditorCollectionItem* added = item.get();
    m_items.insert(m_items.begin() + index, std::move(item));
    return added;
}

int TInkoraEditorCollection::IndexOfFile(const std::string& fileName) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)]->FileName == fileName) return i;
    return -1;
}

int TInkoraEditorCollection::IndexOf(const TInkoraEditorCollectionItem* item) const {
    for (int i = 0; i < Count(); ++i)
        if (m_items[size_t(i)].get() == item) return i;
    return -1;
}

TInkoraEditorCollectionItem* TInkoraEditorCollection::FindByID(int id) const {
    for (const auto& item : m_items)
        if (item->ID() == id) return item.get();
    return nullptr;
}

void TInkoraEditorCollection::Delete(int index) {
    if (index < 0 || index >= Count()) throw kw::EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (CurrentDocument == m_items[size_t(index)].get()) CurrentDocument = nullptr;
    if (OnDeleting) OnDeleting(m_items[size_t(index)].get());
    std::unique_ptr<TInkoraEditorCollectionItem> item = std::move(m_items[size_t(index)]);
    m_items.erase(m_items.begin() + index);
}

void TInkoraEditorCollection::Clear() {
    while (Count() > 0) Delete(Count() - 1);
}

}  // namespace inkora
