// TFindInFilesThread: one find-in-files request on a worker thread. It runs
// the file search engine and reports to the search-results window through
// its notification call, in this order: started (1), status texts (0) and
// hits (4) as they come, an error (99) when the search failed, and finished
// (2) always last. The call runs on the worker; the receiver copies what it
// keeps and hands it to the main thread.
//
// Invariants:
// 1. Terminate makes the engine stop at its next abort query (before each
//    folder, each file and each block of a file); 2 is still reported.
// 2. The destructor terminates the search and joins the thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <thread>

namespace inkora {

// WM_FIF_NOTIFY's actions (the message's LParam).
enum TFifNotify : int {
    FIF_STATUS = 0,
    FIF_STARTED = 1,
    FIF_FINISHED = 2,
    FIF_HIT = 4,
    FIF_ERROR = 99,
};
constexpr int WM_FIF_NOTIFY = 1127;

struct TFindThreadData {
    uint8_t Options = 0;     // FIF_* bits of grepcomp.h
    std::string TextToFind;
    std::string Folder;
    std::string FileMasks;   // separated by ";"
};

class TFindInFilesThread {
public:
    using TNotify = std::function<void(int action, const std::string& text)>;
    // Starts at once.
    TFindInFilesThread(const TFindThreadData& data, int resultSetId, TNotify notify);
    ~TFindInFilesThread();
    TFindInFilesThread(const TFindInFilesThread&) = delete;
    TFindInFilesThread& operator=(const TFindInFilesThread&) = delete;

    void Terminate() { m_terminated = true; }
    bool Terminated() const { return m_terminated; }
    bool Finished() const { return m_finished; }
    void WaitFor();
    int ResultSetId() const { return m_resultSetId; }

private:
    void Execute();

    TFindThreadData m_data;
    int m_resultSetId;
    TNotify m_notify;
    std::atomic<bool> m_terminated{false};
    std::atomic<bool> m_finished{false};
    std::thread m_thread;
};

// The text of a hit notification: the result-set id, character 2, then file
// name, line, column, length and line text, each followed by character 1.
std::string FifHitText(int resultSetId, const std::string& fileName, int line, int column, int length,
                       std::string_view lineText);

}  // namespace inkora
