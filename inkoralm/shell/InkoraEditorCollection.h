// The open documents: TInkoraEditorCollection and its items, each with its
// file operations and the thread that watches its file on disk.
//
// A document item keeps the document's text as it was last stored by the
// main window: in a temporary copy for a plain document (the copy that
// auto-recovery brings back after a crash), encrypted in memory with a
// random session key for a secure one. Texts here are the file's bytes
// (single-byte text with the document's own line ends), so a document that
// is saved unchanged is written back byte for byte.
//
// Invariants:
// 1. An item is initialised exactly once (InitNew, LoadFromFile,
//    LoadFromStream, LoadListing or OpenRecovered); a second call raises the
//    silent abort and changes nothing (Fresh).
// 2. A save never damages the file it replaces: the text goes to a temporary
//    file in the target's folder, is flushed and renamed over the target; the
//    target keeps its permission bits (and owner where the user may keep
//    it), and a symbolic link stays a link (the file it names is replaced).
//    The backup is the old file, linked (or else copied) to its backup name
//    before the rename.
// 3. The monitor thread never touches the item: the item hands it what to
//    watch (name, stamp, whether to watch at all) each time it resumes it, and
//    its notifications carry only the item's ID, which the receiver looks up
//    (an item freed meanwhile is no longer found).
// 4. A secure document's plain text is never written to disk except into the
//    encrypted file; its password and plain copies are wiped when released.
#pragma once

#include "kw/kwStreams.h"
#include "kw/kwStrings.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace inkora {

class TSynCustomHighlighter;
class TInkoraEditorCollection;

struct TPoint {
    int32_t X = 0;
    int32_t Y = 0;
    bool operator==(const TPoint&) const = default;
};

// A file's last-write stamp as the monitor compares it: last-write time in
// nanoseconds, size and file number; Missing when the file cannot be queried.
// (A two-second time stamp would miss a change made right after a save.)
struct TFileAge {
    int64_t WriteTime = 0;
    int64_t Size = 0;
    uint64_t FileNumber = 0;
    bool Missing = true;
    bool operator==(const TFileAge&) const = default;
};
TFileAge GetFileAge(const std::string& fileName);

// The line-end style of a document: what Return inserts.
enum class TLineEnds { CRLF, LF, CR };
// The style of the text's first line end, or fallback when it has none.
TLineEnds DetectLineEnds(const std::string& text, TLineEnds fallback);

// Whether the file counts as read-only: no write permission for the user
// (for root: no write bit at all). False for a missing file.
bool IsFileReadOnly(const std::string& fileName);
// Sets or clears the read-only state: clears every write bit, or gives the
// owner the write bit back. 0 or errno.
int SetFileReadOnly(const std::string& fileName, bool readOnly);

// The backup name of a target: target + ".bak", one dot dropped where the
// result holds "..bak".
std::string BackupFileName(const std::string& target);

// The folder of the documents' temporary copies: "inkoralm-<uid>" in the
// system's temporary folder, private to the user (trailing slash), or the
// empty text when it cannot be made.
std::string DocumentTempFolder();

// Watches one document's file: about once a second, while not paused, it
// compares the file's stamp with the one it was given; on a difference it
// pauses itself and calls notify (documentId, deleted) from its own thread.
class TkwFileMonitorThread {
public:
    using TNotify = std::function<void(int documentId, bool deleted)>;
    TkwFileMonitorThread(TNotify notify, int documentId);
    // Stops the thread and waits for it (at most one check, or 10 ms).
    ~TkwFileMonitorThread();
    TkwFileMonitorThread(const TkwFileMonitorThread&) = delete;
    TkwFileMonitorThread& operator=(const TkwFileMonitorThread&) = delete;

    void SetPaused(bool paused);
    bool Paused() const;
    // What to watch from now on; active False watches nothing.
    void Watch(const std::string& fileName, const TFileAge& age, bool active);
    void Stop();

private:
    void Execute();

    TNotify m_notify;
    int m_documentId;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;
    bool m_paused = true;
    bool m_terminated = false;
    bool m_active = false;
    std::string m_fileName;
    TFileAge m_age;
    std::thread m_thread;
};

// The editing control's own document of an item (its text, undo history and
// styles while the document is open); owned by the item, made and used by
// the main window.
class TEditorDocument {
public:
    virtual ~TEditorDocument() = default;
};

class TInkoraEditorCollectionItem {
public:
    explicit TInkoraEditorCollectionItem(TInkoraEditorCollection* collection, int id);
    ~TInkoraEditorCollectionItem();
    TInkoraEditorCollectionItem(const TInkoraEditorCollectionItem&) = delete;
    TInkoraEditorCollectionItem& operator=(const TInkoraEditorCollectionItem&) = delete;

    int ID() const { return m_id; }

    // --- fields -----------------------------------------------------------------------
    std::unique_ptr<kw::Stream> Content;  // temporary copy, or the encrypted text of a secure document
    kw::TMemoryStream LineStates;          // per-line change marks, three bytes a line
    std::string FileName;
    bool Untitled = false;
    bool Modified = false;
    bool Fresh = true;
    std::string TempFileName;
    bool ReadOnly = false;
    bool InsertMode = true;
    int32_t CaretX = 1;
    int32_t CaretY = 1;
    int32_t TopLine = 0;
    TSynCustomHighlighter* Highlighter = nullptr;
    TPoint Bookmarks[10];
    std::unique_ptr<TkwFileMonitorThread> Monitor;
    TFileAge FileAge;
    bool Loading = false;
    bool IsListing = false;
    kw::TStringList ClauseMap;
    kw::TStringList ListingLines;
    bool Secure = false;
    std::string Password;
    std::string SessionKey;
    TLineEnds LineEnds = TLineEnds::LF;
    // Counts every time the item's text is replaced from outside the
    // editing control (load, reload), so a view knows to show it anew.
    int TextVersion = 0;
    std::unique_ptr<TEditorDocument> EditorDocument;

    // --- life and loading ---------------------------------------------------------------
    void InitNew(bool secure);
    // Loads the named file (its name expanded to the full path); a secure
    // one asks for its password first.
    void LoadFromFile(const std::string& fileName, bool secure);
    void LoadFromStream(const std::string& fileName, kw::Stream& stream);
    void LoadListing(const std::string& fileName, kw::Stream& stream, const kw::TStringList& listingLines,
                     const kw::TStringList& clauseMap);
    // Binds the item to the temporary copy that recovery found for fileName.
    void OpenRecovered(const std::string& fileName, const std::string& recoveryFile);
    // Copies another item's state and text into this fresh item.
    void Assign(const TInkoraEditorCollectionItem& source);

    // --- text and state ---------------------------------------------------------------
    // The stored text (decrypted for a secure document).
    std::string GetText() const;
    // Replaces the stored text.
    void StoreText(const std::string& text);
    TPoint GetBookmark(int number) const;
    void SetBookmark(int number, TPoint point);
    void SetModified(bool modified) { Modified = modified; }
    void UpdateFileAge() { FileAge = GetFileAge(FileName); }
    void MarkFileMissing();
    std::string ExtractName() const;
    std::string ExtractFolder() const;

    // --- file operations -----------------------------------------------------------
    // Saves to target; false when the user stopped it or it failed (the
    // reason was shown). A copy leaves name and flags as they were.
    bool SaveToFile(const std::string& target, bool createBackup, bool saveCopy);
    void Reload();
    // What SetReadOnly did to the text besides the flag.
    enum class TReadOnlyOutcome { Unchanged, Saved, Reloaded, Cancelled };
    TReadOnlyOutcome SetReadOnly(bool wanted, bool createBackups);
    void PauseMonitor();
    void ResumeMonitor();

    TInkoraEditorCollection* Collection() const { return m_collection; }

private:
    void RequireFresh();
    void MakeTempCopy(const std::string& namePart);
    // Text bytes read from a secure file with the password (asking for it first when unknown).
    std::string ReadSecureFile(const std::string& data, bool askPassword);
    void WriteSaved(const std::string& target);

    TInkoraEditorCollection* m_collection;
    int m_id;
};

class TInkoraEditorCollection {
public:
    TInkoraEditorCollection() = default;
    ~TInkoraEditorCollection();
    TInkoraEditorCollection(const TInkoraEditorCollection&) = delete;
    TInkoraEditorCollection& operator=(const TInkoraEditorCollection&) = delete;

    // Where every new item's monitor reports; set right after creation.
    TkwFileMonitorThread::TNotify NotifyWindow;
    // The document last shown in a pane; cleared when that item is deleted.
    TInkoraEditorCollectionItem* CurrentDocument = nullptr;

    TInkoraEditorCollectionItem* Add();
    TInkoraEditorCollectionItem* Insert(int index);
    TInkoraEditorCollectionItem* GetItem(int index) const { return m_items.at(size_t(index)).get(); }
    int Count() const { return int(m_items.size()); }
    // First item with exactly that file name; -1. (File names on this system
    // differ by letter case.)
    int IndexOfFile(const std::string& fileName) const;
    int IndexOf(const TInkoraEditorCollectionItem* item) const;
    // The item with that ID, or null once it is gone.
    TInkoraEditorCollectionItem* FindByID(int id) const;
    void Delete(int index);
    // Told before a document leaves the collection (a pane that shows it forgets it).
    std::function<void(TInkoraEditorCollectionItem*)> OnDeleting;
    void Clear();

private:
    std::vector<std::unique_ptr<TInkoraEditorCollectionItem>> m_items;
    int m_nextId = 0;
};

}  // namespace inkora
