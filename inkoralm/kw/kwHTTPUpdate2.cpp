#include "kwHTTPUpdate2.h"

#include "kwFiles.h"

#include <cerrno>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

namespace kw {

namespace {

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
};

std::string urlEncode(CURL* curl, const std::string& value) {
    char* escaped = curl_easy_escape(curl, value.c_str(), int(value.size()));
    std::string text = escaped != nullptr ? escaped : std::string();
    curl_free(escaped);
    return text;
}

// One transfer's sink: memory or a file, with a size limit and the stop token.
struct Sink {
    std::string* memory = nullptr;
    int fd = -1;
    size_t limit = 0;
    size_t received = 0;
    bool failed = false;
    std::stop_token stop;
};

size_t writeBody(char* data, size_t size, size_t count, void* user) {
    Sink& sink = *static_cast<Sink*>(user);
    size_t bytes = size * count;
    if (sink.stop.stop_requested() || sink.received + bytes > sink.limit) return 0;
    sink.received += bytes;
    if (sink.memory != nullptr) {
        sink.memory->append(data, bytes);
    } else if (writeAll(sink.fd, data, bytes) != 0) {
        sink.failed = true;
        return 0;
    }
    return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Sink*>(user)->stop.stop_requested() ? 1 : 0;
}

// GET url into the sink; true for a whole body with a 2xx status.
bool httpGet(CURL* curl, const std::string& url, int port, Sink& sink) {
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
    // A server that stops sending is given up after 30 s without progress.
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_HTTPAUTH, CURLAUTH_NONE);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, writeBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &sink);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "InkoraLM updater");
    CURLU* parsed = curl_url();
    char* urlPort = nullptr;
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &urlPort, 0) != CURLUE_OK && port > 0)
        curl_easy_setopt(curl, CURLOPT_PORT, long(port));
    curl_free(urlPort);
    curl_url_cleanup(parsed);
    CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    return result == CURLE_OK && !sink.failed && status >= 200 && status < 300;
}

}  // namespace

THTTPUpdate2::THTTPUpdate2() { static CurlGlobal global; }

THTTPUpdate2::~THTTPUpdate2() {
    std::list<TWorker> workers;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        workers.swap(m_workers);
    }
    for (TWorker& worker : workers) worker.thread.request_stop();
    workers.clear();  // joins
}

void THTTPUpdate2::Start(std::function<void(std::stop_token)> work) {
    std::lock_guard<std::mutex> guard(m_lock);
    // Workers that have ended are joined here, so the list stays short.
    std::erase_if(m_workers, [](const TWorker& worker) { return worker.done->load(); });
    auto done = std::make_shared<std::atomic<bool>>(false);
    ++m_running;
    m_workers.push_back(TWorker{done, std::jthread([this, done, work = std::move(work)](std::stop_token stop) {
                                    try {
                                        work(stop);
                                    } catch (...) {
                                    }
                                    --m_running;
                                    done->store(true);
                                })});
}

void THTTPUpdate2::DoCheck(TDateTime now) {
    if (Version.empty() || ProgramID.empty()) return;
    SetLastCheckedOn(now);
    Start([this, location = UpdateLocation, port = Port, program = ProgramID, version = Version,
           limit = MaxReplySize](std::stop_token stop) {
        std::vector<std::string> lines;
        if (CURL* curl = curl_easy_init()) {
            std::string url = location + "?productid=" + urlEncode(curl, program) + "&versionid=" + urlEncode(curl, version);
            std::string body;
            Sink sink;
            sink.memory = &body;
            sink.limit = limit;
            sink.stop = stop;
            if (!httpGet(curl, url, port, sink) || !DecodeUpdateReply(body, lines)) lines.clear();
            curl_easy_cleanup(curl);
        }
        Synchronizer().Synchronize([this, &lines] { CheckCompleted(lines); }, stop);
    });
}

void THTTPUpdate2::DoGet(const std::vector<std::string>& files) {
    Start([this, location = UpdateLocation, port = Port, files, vault = VaultFolder(),
           limit = MaxDownloadSize](std::stop_token stop) {
        CURL* curl = vault.empty() ? nullptr : curl_easy_init();  // no vault: nothing is downloaded
        if (curl != nullptr) {
            for (size_t i = files.size(); i-- > 0 && !stop.stop_requested();) {
                std::string name = ReplyLineName(files[i]);
                if (!IsPlainFileName(name)) continue;
                std::string partial = vault + name + ".$$$";
                int fd = ::open(partial.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
                if (fd < 0) break;
                Sink sink;
                sink.fd = fd;
                sink.limit = limit;
                sink.stop = stop;
                bool ok = httpGet(curl, location + "/download?filename=" + urlEncode(curl, name), port, sink);
                ok = ::close(fd) == 0 && ok;
                if (!ok) break;  // the partial file stays; the next check removes it
                std::string expected = ReplyValueField(ReplyLineValue(files[i]), 2);
                if (MD5FileDigest(partial) == expected && renameFile(partial, vault + name) == 0) {
                    Synchronizer().Synchronize([this, &name] { FileDownloaded(name); }, stop);
                } else {
                    deleteFile(partial);
                }
            }
            curl_easy_cleanup(curl);
        }
        Synchronizer().Synchronize([this] { GetCompleted(); }, stop);
    });
}

}  // namespace kw
