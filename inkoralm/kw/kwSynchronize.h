// TSynchronizer: calls that a worker thread makes run on the main thread
// (the thread that pumps the synchronizer), the worker waiting until each is
// done, as the class library's synchronised calls do.
//
// Invariants:
// 1. A call runs on the thread that calls CheckSynchronize, never on the
//    worker; the worker's Synchronize returns only after it ran, or after
//    its stop token was triggered while the call still waited (then the call
//    never runs), so a main thread that stops and joins a worker cannot
//    deadlock on a call the worker left waiting.
// 2. Calls run in the order they were made.
// 3. An exception of the call reaches the worker: Synchronize raises it again.
// 4. The main thread is the thread that made the synchronizer; a call it
//    makes itself runs at once (waiting for its own pump would never end).
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>

namespace kw {

class TSynchronizer {
public:
    TSynchronizer();
    // Runs call on the main thread and waits. False when stop was requested
    // before the call ran (it then never runs).
    bool Synchronize(const std::function<void()>& call, std::stop_token stop = {});
    // Main thread: runs every waiting call; true when at least one ran.
    bool CheckSynchronize();
    // Calls waiting now.
    int PendingCount() const;

    // Called (on the worker) when a call starts to wait, so that the main
    // loop wakes and pumps; the GUI sets it to its wake-up of the idle loop.
    std::function<void()> OnWakeMainThread;

private:
    struct Call {
        const std::function<void()>* call = nullptr;
        bool done = false;
        bool running = false;
        std::exception_ptr failure;
    };

    const std::thread::id m_mainThread;
    mutable std::mutex m_lock;
    std::condition_variable_any m_done;
    std::deque<std::shared_ptr<Call>> m_calls;
};

}  // namespace kw
