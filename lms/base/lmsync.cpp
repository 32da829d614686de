// Binary semaphore over a mutex and a condition variable: the count never
// exceeds 1, as a semaphore created with a maximum of 1 behaves.
#include "lmsync.h"

#include <chrono>

void lmSemaphore::post() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_count = true;
    }
    m_signal.notify_one();
}

void lmSemaphore::wait() {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_signal.wait(hold, [this] { return m_count; });
    m_count = false;
}

bool lmSemaphore::waitFor(int64_t microSeconds) {
    std::unique_lock<std::mutex> hold(m_mutex);
    if (!m_signal.wait_for(hold, std::chrono::microseconds(microSeconds < 0 ? 0 : microSeconds),
                           [this] { return m_count; }))
        return false;
    m_count = false;
    return true;
}

bool lmSemaphore::tryWait() {
    std::lock_guard<std::mutex> hold(m_mutex);
    if (!m_count) return false;
    m_count = false;
    return true;
}
