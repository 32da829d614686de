#include "LMBkgrndThread.h"

#include "LMDebugClasses.h"
#include "kw/kwLibrary.h"

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace inkora {

// --- the scanner thread ------------------------------------------------------------------

TLMScanThread::TLMScanThread(kw::TSynchronizer& synchronizer, ILMSyntaxEngine* engine)
    : m_sync(synchronizer), m_engine(engine) {}

TLMScanThread::~TLMScanThread() {
    Stop();
}

void TLMScanThread::Resume() {
    if (!m_thread.joinable()) m_thread = std::jthread([this](std::stop_token stop) { Execute(stop); });
}

void TLMScanThread::Rescan() {
    m_restart.store(true);
    {
        std::lock_guard<std::mutex> lock(m_eventLock);
        m_signalled = true;
    }
    m_event.notify_all();
}

void TLMScanThread::Stop() {
    if (!m_thread.joinable()) return;
    m_thread.request_stop();  // wakes the waits on the event and a waiting synchronised call
    m_thread.join();
    if (OnTerminate) OnTerminate(*this);
}

bool TLMScanThread::WaitForEvent(std::stop_token stop) {
    std::unique_lock<std::mutex> lock(m_eventLock);
    m_event.wait(lock, stop, [&] { return m_signalled; });
    return !stop.stop_requested();
}

bool TLMScanThread::SyncGetSource(std::stop_token stop) {
    std::string source;
    std::string currentLine;
    TLMOptions options;
    bool fetched = m_sync.Synchronize(
        [&] {
            if (OnGetSource) OnGetSource(*this, source, currentLine, options);
            m_restart.store(false);
        },
        stop);
    if (!fetched) return false;
    m_source = std::move(source);
    m_source += "\r\n";
    m_currentLine = PadLineNumber(TrimText(currentLine));
    m_options.Assign(options);
    return true;
}

void TLMScanThread::Execute(std::stop_token stop) {
    TLMLintWalk::TTrackStatement track = [this](const std::string& line, const std::string& text) {
        TrackStatement(line, text);
    };
    while (WaitForEvent(stop)) {
        // Passes until one runs to its end without a restart.
        bool walked = false;
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(m_eventLock);
                m_signalled = false;
            }
            m_results.Clear();
            m_engineReady = m_engine != nullptr && m_engine->IsReady();
            if (m_engineReady)
                m_engine->StartSyntaxCheck();
            else
                FreeHashItems();
            try {
                if (!SyncGetSource(stop)) return;
            } catch (const std::exception&) {
                // The handler failed: no source, no pass.
                m_restart.store(false);
                walked = false;
                break;
            }
            walked = true;
            m_passesStarted.fetch_add(1);
            m_linesWalked.store(0);
            std::string leftOver;
            bool complete = TLMLintWalk::Run(m_source, m_options, m_results, &m_restart, track, &leftOver,
                                             &m_linesWalked);
            if (!complete && m_engineReady && m_engine->IsReady() && !leftOver.empty())
                m_engine->CheckLine(leftOver, false);
            if (stop.stop_requested()) return;
            if (!m_restart.load()) break;
        }
        if (!walked) continue;

        bool dropped = m_restart.load();
        if (!dropped) {
            if (m_engineReady && m_engine->IsReady()) LineBookkeeping();
            try {
                bool ran = m_sync.Synchronize(
                    [&] {
                        // Typing since the walk ended makes these results stale.
                        if (m_restart.load()) {
                            dropped = true;
                            return;
                        }
                        m_passesDelivered.fetch_add(1);
                        if (OnScanComplete) OnScanComplete(*this);
                    },
                    stop);
                if (!ran) return;
            } catch (const std::exception&) {
                // A failing analysis loses this pass only.
            }
        }
        m_results.Clear();
        if (dropped) {
            // A burst of typing: pause before the next pass (the event is set).
            std::unique_lock<std::mutex> lock(m_eventLock);
            m_event.wait_for(lock, stop, std::chrono::milliseconds(100), [] { return false; });
        }
    }
}

void TLMScanThread::TrackStatement(const std::string& lineNumber, const std::string& text) {
    if (!m_engineReady || !m_engine->IsReady()) return;
    {
        std::lock_guard<std::mutex> lock(m_hashLock);
        std::unique_ptr<TLMHashItem>& item = m_lineHashes[lineNumber];
        if (!item) item = std::make_unique<TLMHashItem>();
        item->Text = text;
        item->Hash = kw::StringCRC32(text);
        item->Seen = true;
    }
    if (lineNumber == m_currentLine) m_engine->CheckLine(text, true);
}

void TLMScanThread::LineBookkeeping() {
    std::vector<std::string> deleted;
    std::vector<std::string> changed;
    {
        std::lock_guard<std::mutex> lock(m_hashLock);
        for (auto entry = m_lineHashes.begin(); entry != m_lineHashes.end();) {
            std::unique_ptr<TLMHashItem>& item = entry->second;
            if (item && !item->Seen) {
                deleted.push_back(entry->first);
                item.reset();
            } else if (item && item->Hash != item->CheckedHash && entry->first != m_currentLine) {
                changed.push_back(item->Text);
            }
            if (item) {
                item->Text.clear();
                item->Seen = false;
                ++entry;
            } else {
                entry = m_lineHashes.erase(entry);
            }
        }
    }
    // The engine takes its own locks: not under ours.
    for (const std::string& line : deleted) m_engine->CheckDeletedLine(line);
    for (const std::string& text : changed) m_engine->CheckLine(text, false);
    m_engine->EndSyntaxCheck();
}

void TLMScanThread::FreeHashItems() {
    std::lock_guard<std::mutex> lock(m_hashLock);
    for (auto& entry : m_lineHashes) entry.second.reset();
}

void TLMScanThread::MarkLineChecked(const std::string& lineNumber) {
    std::lock_guard<std::mutex> lock(m_hashLock);
    auto entry = m_lineHashes.find(lineNumber);
    if (entry != m_lineHashes.end() && entry->second) entry->second->CheckedHash = entry->second->Hash;
}

std::map<std::string, TLMHashItem> TLMScanThread::LineHashesSnapshot() const {
    std::lock_guard<std::mutex> lock(m_hashLock);
    std::map<std::string, TLMHashItem> copy;
    for (const auto& [line, item] : m_lineHashes) copy[line] = item ? *item : TLMHashItem{};
    return copy;
}

}  // namespace inkora
