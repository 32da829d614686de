// The runtime's thin synchronisation wrappers.
//
// lmMutex is the interpreter lock: the interpreter thread holds it while it
// moves the top of the flow stack, the profiler thread while it samples it.
// lmSemaphore is a binary semaphore (initial count 0, maximum 1) that hands
// work to the outside-library worker thread.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

class lmMutex {
  public:
    lmMutex() = default;
    lmMutex(const lmMutex&) = delete;
    lmMutex& operator=(const lmMutex&) = delete;
    virtual ~lmMutex() = default;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

  private:
    std::mutex m_mutex;
};

class lmSemaphore {
  public:
    lmSemaphore() = default;
    lmSemaphore(const lmSemaphore&) = delete;
    lmSemaphore& operator=(const lmSemaphore&) = delete;
    virtual ~lmSemaphore() = default;

    // Raises the count to 1; a post while it is 1 changes nothing.
    void post();
    // Waits until the count is 1 and takes it.
    void wait();
    // As wait, for at most the given time; false when it ran out.
    bool waitFor(int64_t microSeconds);
    // Takes the count when it is 1, without waiting.
    bool tryWait();

  private:
    std::mutex m_mutex;
    std::condition_variable m_signal;
    bool m_count = false;
};
