// HTTP client files: a display channel opened with HTTP=CLIENT on a URL.
// Records the program WRITEs become the request body; the first READ after
// them performs the request through libcurl (easy handles driven by one
// multi handle) and returns the response a record length at a time. An HTTP
// CONTROL file adds user agent, referer, cookies, headers, a body file, a
// trace log, a response-header dump and a result template.
//
// Invariants:
//  1. A channel's state lives in its DataFile: http[2] holds the
//     HttpClientBuffers (made by the open, freed by freeHttpBuffers when the
//     file is released), httpControl the HttpClientControlFile.
//  2. A response is held from the READ that performed the request until the
//     next WRITE (appendHttpRequestData) drops it; a failed READ holds none.
//  3. The request body is sent by the next successful READ and dropped then;
//     a failed READ keeps it, so a retry sends the same request.
//  4. The trace (everything libcurl reports) grows for the life of the
//     channel; credentials in outgoing headers are masked in it.
//  5. The one multi handle is made on first use and released by
//     shutdownHttpClient.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct DataFile;
struct UFCB;

// The parsed HTTP CONTROL file.
class HttpClientControlFile {
public:
    HttpClientControlFile() = default;
    HttpClientControlFile(const HttpClientControlFile&) = delete;
    HttpClientControlFile& operator=(const HttpClientControlFile&) = delete;
    // Closes the dump-headers handle.
    virtual ~HttpClientControlFile();

    std::string logFile;         // LOG: expanded QD name
    std::string userAgent;       // USER-AGENT
    std::string referer;         // REFERER
    std::string cookies;         // COOKIE lines joined with ";"
    std::string cookieFile;      // COOKIE-FILE: OS path
    std::string cookieJar;       // COOKIE-JAR: OS path
    std::string dataFile;        // DATA: expanded QD name of the request body
    std::vector<std::string> headers;  // HEADER lines
    std::string dumpHeaders;     // DUMP-HEADERS: expanded QD name (the last one)
    int dumpHeadersHandle = 0;   // handle the dump file is open on, 0 none
    int sslVersion = 0;          // SSLV2 / SSLV3: 2 or 3; 0 libcurl's default
    std::string result;          // RESULT template
    uint32_t given = 0;          // keywords seen (bit per keyword)
};

// Per-channel buffers (DataFile::http[2]).
struct HttpClientBuffers {
    std::string response;     // body of the last response
    size_t readPosition = 0;  // next byte of the response a READ returns
    bool responseHeld = false;
    std::string requestBody;  // records written since the last request
    std::string trace;        // libcurl's reports for the life of the channel
};

// Reads and parses an HTTP CONTROL file; 0 with *out set, or an error (the
// handle layer's error for the file, 748, 9000).
int openHttpControlFile(const char* name, HttpClientControlFile** out);
// One line of a control file (without its line end): 0, 748 or 9000.
int parseHttpControlLine(HttpClientControlFile* control, const char* line);

// The READ of an HTTP client channel: performs the request when no response
// is held, then copies the next part (up to the record length) into the
// record and sets *length. 0, 4270 at the end, 4340, 4145, 9999, 10010,
// 10022, 9000 or the error of a file the control file names.
int performHttpRead(UFCB* channel, int* length);
// The WRITE: drops a held response and appends length bytes of the record to
// the request body. 0, 4271 or 9000.
int appendHttpRequestData(UFCB* channel, int length);
// Releases the buffers and the control file of an HTTP client file.
void freeHttpBuffers(DataFile* file);

// Serves the client and debugger links (with the polling pause when pause is
// set) and reads a pending key: 0, or 9999 (break), 10010, 10022.
int checkHttpBreak(bool pause = true);

// OpenSSL's start-up for the HTTP layers, done once per process.
void initHttpSsl();
// Releases the multi handle and libcurl's global state.
void shutdownHttpClient();

// The response text an HTTP client channel holds (FILE$ HTTPINFO); 0, or 744
// when no request was performed.
int httpClientText(UFCB* channel, std::string& text);

// Environment variable naming the CA bundle the client verifies servers
// with. Unset: "ca-bundle.crt" beside the runtime when that file exists,
// otherwise the system's trusted certificates.
constexpr const char HTTP_CA_BUNDLE_VARIABLE[] = "LM_HTTP_CA_BUNDLE";

// Binds the OPEN, file-operation, FILE$ and clean-up hooks of HTTP client files.
void bindHttpClient();
