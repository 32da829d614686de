#include "kwSynchronize.h"

#include <algorithm>

namespace kw {

TSynchronizer::TSynchronizer() : m_mainThread(std::this_thread::get_id()) {}

bool TSynchronizer::Synchronize(const std::function<void()>& call, std::stop_token stop) {
    if (std::this_thread::get_id() == m_mainThread) {
        if (stop.stop_requested()) return false;
        call();
        return true;
    }
    auto entry = std::make_shared<Call>();
    entry->call = &call;
    std::unique_lock<std::mutex> lock(m_lock);
    if (stop.stop_requested()) return false;
    m_calls.push_back(entry);
    if (OnWakeMainThread) {
        // The wake-up may take locks of its own: not under ours.
        lock.unlock();
        OnWakeMainThread();
        lock.lock();
    }
    m_done.wait(lock, stop, [&] { return entry->done; });
    if (!entry->done) {
        if (!entry->running) {
            // Stopped while the call still waited: it must never run (its
            // captures die with this frame).
            m_calls.erase(std::remove(m_calls.begin(), m_calls.end(), entry), m_calls.end());
            return false;
        }
        // The main thread runs it right now: wait for the end.
        m_done.wait(lock, [&] { return entry->done; });
    }
    if (entry->failure) std::rethrow_exception(entry->failure);
    return true;
}

bool TSynchronizer::CheckSynchronize() {
    bool ran = false;
    for (;;) {
        std::shared_ptr<Call> entry;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            if (m_calls.empty()) break;
            entry = m_calls.front();
            m_calls.pop_front();
            entry->running = true;
        }
        // The worker waits for this entry and cannot leave before done is
        // set once it is running (invariant 1).
        try {
            (*entry->call)();
        } catch (...) {
            entry->failure = std::current_exception();
        }
        {
            std::lock_guard<std::mutex> lock(m_lock);
            entry->done = true;
        }
        m_done.notify_all();
        ran = true;
    }
    return ran;
}

int TSynchronizer::PendingCount() const {
    std::lock_guard<std::mutex> lock(m_lock);
    return int(m_calls.size());
}

}  // namespace kw
