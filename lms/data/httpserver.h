// HTTP server files: a program opens a display channel with HTTP=SERVER and
// acts as a web server. Each READ waits for the next request a browser sends
// and returns its content; WRITEs collect the response, and the next READ
// (or the close) sends it and completes the request with status 200.
//
// The listening, parsing and answering of HTTP and HTTPS connections runs on
// a server thread of its own (libmicrohttpd in external-select mode), started
// at the first OPEN. Its request handler only queues requests for the
// interpreter thread.
//
// Invariants:
//  1. Only the server thread calls into libmicrohttpd. The interpreter thread
//     hands response text and completion to a request under the request
//     queue lock and wakes the server thread, which resumes the connection
//     (httpServerThread, finishHttpRequest, flushHttpResponse).
//  2. A queued or taken request's connection stays suspended until the
//     program has response bytes for it or has completed it; a connection
//     is never suspended when the server stops (httpServerThread's end).
//  3. The request queue lock guards the queue, the resume list, the response
//     state of every request and the server-log handle; no call into the kit
//     and no main-log call is made while it is held.
//  4. At most one HTTP server channel is open (startHttpServer gives 740;
//     closing the channel that opened clears the flag).
//  5. The stop and running flags each have one writer: shutdownHttp sets
//     stop, the server thread sets running and clears both at its end.
#pragma once

#include "lmsync.h"

#include <cstddef>
#include <string>

struct DataFile;
struct UFCB;

// The runtime's second lock: guards the HTTP server's request queue between
// the server thread and the interpreter thread.
extern lmMutex g_httpRequestQueueLock;

// OPEN of an HTTP server channel: starts the server thread the first time in
// the process. 0, 740 (a server channel is already open) or 9000.
int startHttpServer();
// READ: the next request (finishing the previous one) or more of the current
// request's content into the record; *length the bytes copied. 0, 4145 (no
// request within the channel's wait time), 4270 (no content left), 742 on a
// channel this layer did not open, or the break check's result.
int readHttpRequest(UFCB* channel, int* length);
// WRITE of length record bytes: added to the response. 0, 716 (no current
// request), 4271 (a length outside the record buffer).
int writeHttpResponse(UFCB* channel, int length);
// Sends the gathered response and completes the current request (status
// 200); nothing without a current request.
void finishHttpRequest(DataFile* file);
// FILE$ PAGE-FLUSH: sends the response gathered so far at once. 0, 716, 742.
int flushHttpResponse(UFCB* channel);
// FILE$ PAGE-AUTH: "user:password" of Basic authentication, else empty.
// 0, 746 (no current request) or 742.
int getHttpRequestAuth(UFCB* channel, std::string& text);
// Process clean-up: ends the HTTP client's state, stops the server thread
// and frees the queue. The layer can be started again afterwards.
void shutdownHttp();

// The private key's pass phrase for the HTTPS listener: the configured
// encryption key, zero-terminated, when n < capacity. Returns n (0 without
// a key).
int httpsKeyPasswordCallback(char* buffer, int capacity);
// A line into the HTTP server log (when one is open and level does not
// exceed the log level): the main log's prefix and the text.
void httpServerLog(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Services of the HTTP client layer that this layer shares. Unbound: there
// is no client state to end, and the waits use the break check of the
// operating-system command waits.
struct HttpClientServices {
    void (*endHttpClient)() = nullptr;  // libcurl clean-up when it was used
    int (*checkHttpBreak)() = nullptr;  // 0, or the result that ends a wait
};
extern HttpClientServices g_httpClientServices;

// Binds the server members of g_fileDeviceServices, the FILE$ request items
// and the HTTP clean-up.
void bindHttpServer();
