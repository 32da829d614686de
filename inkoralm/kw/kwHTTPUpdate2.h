// THTTPUpdate2: the update check over HTTP (libcurl), each check and each
// download on a thread of its own.
//
// Check:    GET <UpdateLocation>?productid=<ProgramID>&versionid=<Version>
// Download: GET <UpdateLocation>/download?filename=<name>
// The values are URL-encoded. A check reply larger than MaxReplySize, any
// transfer failure or an HTTP error status counts as "no update"; a download
// larger than MaxDownloadSize fails. Only http and https are spoken,
// redirects are not followed, connecting times out after 5 s.
#pragma once

#include "kwBaseUpdater2.h"

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

namespace kw {

class THTTPUpdate2 : public TBaseUpdater2 {
public:
    THTTPUpdate2();
    // Stops the running transfers and waits for their threads.
    ~THTTPUpdate2() override;

    std::string UpdateLocation;  // base URL of the update service (a setting)
    int Port = 80;               // used when UpdateLocation names no port
    size_t MaxReplySize = size_t(1) << 20;
    size_t MaxDownloadSize = size_t(512) << 20;

    // Threads still running (tests wait for 0).
    int RunningThreads() const { return m_running.load(); }

protected:
    void DoCheck(TDateTime now) override;
    void DoGet(const std::vector<std::string>& files) override;

private:
    void Start(std::function<void(std::stop_token)> work);

    struct TWorker {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::mutex m_lock;
    std::list<TWorker> m_workers;
    std::atomic<int> m_running{0};
};

}  // namespace kw
