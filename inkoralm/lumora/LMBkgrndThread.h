// The background lint scanner: TLMScanThread runs the lint's walk
// (LMLintWalk) over the Lumora document of the active editor on a worker
// thread whenever Rescan asks for a pass, fetches the source and hands the
// results over through synchronised calls (both run on the main thread), and
// feeds changed statements to the support engine by their CRC.
//
// Invariants of TLMScanThread:
// 1. The source, caret line and options reach the worker only inside the
//    synchronised OnGetSource call; the result lists leave it only inside the
//    synchronised OnScanComplete call, during which the worker waits; they
//    are emptied right after it.
// 2. Rescan sets the restart flag and signals the event. A running walk
//    polls the flag once per token and gives up; a finished pass whose
//    restart became pending before its delivery is dropped. So a burst of
//    typing costs one more pass, and results of an interrupted pass are
//    never delivered (checked again on the main thread, inside the delivery
//    call, where Rescan runs).
// 3. LineHashes is touched by both threads, always under m_hashLock:
//    MarkLineChecked (main thread), statement tracking and the bookkeeping
//    after a delivered pass (worker).
// 4. Stop (and the destructor) wakes the worker and cancels a synchronised
//    call it is waiting for, so the owner can join it from the main thread.
#pragma once

#include "LMLintWalk.h"
#include "LMOptions.h"
#include "kw/kwSynchronize.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace inkora {

// What the lint scanner uses of the syntax engine, the support runtime that
// checks single numbered lines: the operations of TdmLMSyntax by their
// names, so the engine provides it directly or through a thin adapter.
class ILMSyntaxEngine {
public:
    virtual ~ILMSyntaxEngine() = default;
    virtual bool IsReady() const = 0;
    // A new whole-file check: the runtime's program and the error list are cleared.
    virtual void StartSyntaxCheck() = 0;
    // One numbered line to check (recheck: ahead of the queued checks).
    virtual void CheckLine(const std::string& line, bool recheck) = 0;
    // The line number (five digits) of a line that is gone.
    virtual void CheckDeletedLine(const std::string& lineNumber) = 0;
    // The closing "CLEAR ALL" of a whole-file check, behind the queued checks.
    virtual void EndSyntaxCheck() = 0;
};

struct TLMHashItem {
    std::string Text;
    uint32_t Hash = 0;
    bool Seen = false;
    uint32_t CheckedHash = 0;
};

class TLMScanThread {
public:
    using TGetSourceEvent = std::function<void(TLMScanThread& sender, std::string& source,
                                               std::string& currentLine, TLMOptions& options)>;
    using TNotifyEvent = std::function<void(TLMScanThread& sender)>;

    // engine may be null (no support runtime); synchronizer is the main
    // thread's, pumped by its idle handler. Neither is owned.
    TLMScanThread(kw::TSynchronizer& synchronizer, ILMSyntaxEngine* engine);
    ~TLMScanThread();
    TLMScanThread(const TLMScanThread&) = delete;
    TLMScanThread& operator=(const TLMScanThread&) = delete;

    // Starts the worker (the events are set before).
    void Resume();
    // Asks for a pass; callable from any thread.
    void Rescan();
    // Ends the worker and waits for it (main thread).
    void Stop();
    // The support engine reported on the line (five digits as the engine
    // gives it): its current text counts as checked.
    void MarkLineChecked(const std::string& lineNumber);

    TGetSourceEvent OnGetSource;
    TNotifyEvent OnScanComplete;  // reads Results()
    TNotifyEvent OnTerminate;     // on the main thread, when the worker ended

    // Valid inside OnScanComplete only.
    TLMScanResults& Results() { return m_results; }
    // Passes that fetched their source, passes delivered (for status and tests).
    int PassesStarted() const { return m_passesStarted.load(); }
    int PassesDelivered() const { return m_passesDelivered.load(); }
    // Physical lines walked by the running pass.
    int LinesWalked() const { return m_linesWalked.load(); }
    // A copy of the line-hash table (five-digit line -> item; absent items as empty).
    std::map<std::string, TLMHashItem> LineHashesSnapshot() const;

private:
    void Execute(std::stop_token stop);
    bool WaitForEvent(std::stop_token stop);
    bool SyncGetSource(std::stop_token stop);
    void TrackStatement(const std::string& lineNumber, const std::string& text);
    void LineBookkeeping();
    void FreeHashItems();

    kw::TSynchronizer& m_sync;
    ILMSyntaxEngine* m_engine;
    TLMOptions m_options;
    std::string m_source;
    std::string m_currentLine;
    TLMScanResults m_results;
    bool m_engineReady = false;

    std::atomic<bool> m_restart{false};
    std::mutex m_eventLock;
    std::condition_variable_any m_event;
    bool m_signalled = false;

    mutable std::mutex m_hashLock;
    std::map<std::string, std::unique_ptr<TLMHashItem>> m_lineHashes;

    std::atomic<int> m_passesStarted{0};
    std::atomic<int> m_passesDelivered{0};
    std::atomic<int> m_linesWalked{0};
    std::jthread m_thread;
};

}  // namespace inkora
