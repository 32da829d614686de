// Functions of unixODBC, libcurl and libmicrohttpd, bound on first call to
// the library loaded then (see lazylibs.h). A runtime that opens no SQL or
// HTTP channel never loads these libraries nor the thirty-odd libraries
// they depend on, which would otherwise cost every start of the runtime.
#include "lazylibs.h"

#define CURL_DISABLE_TYPECHECK 1
#include <curl/curl.h>
#include <microhttpd.h>
#include <sql.h>
#include <sqlext.h>

#include "common.h"
#include "logger.h"
#include "testhooks.h"

#include <cstdarg>
#include <dlfcn.h>
#include <mutex>

#ifdef LM_TEST_HOOKS
const char* g_lazyLibraryNameHook[3] = {nullptr, nullptr, nullptr};
#endif

namespace {

struct LibraryRecord {
    const char* soname;  // the Debian package's library
    std::once_flag once;
    void* handle = nullptr;
};
LibraryRecord s_libraries[3] = {{"libodbc.so.2", {}, nullptr},
                                {"libcurl.so.4", {}, nullptr},
                                {"libmicrohttpd.so.12", {}, nullptr}};

const char* sonameOf(LazyLibrary library) {
    return s_libraries[int(library)].soname;
}

void* loadLibrary(const char* name) {
    void* handle = dlopen(name, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        logMessage(0, "Loading the library %s failed: %s", name, reason ? reason : "unknown reason");
    }
    return handle;
}

// The library's handle, loading it on first use (any thread: the HTTP
// server's connection callbacks run on libmicrohttpd's thread).
void* libraryHandle(LazyLibrary library) {
    LibraryRecord& r = s_libraries[int(library)];
    std::call_once(r.once, [&] { r.handle = loadLibrary(r.soname); });
    return r.handle;
}

// The library's function name, or null when the library or the function is
// missing (callers checked usingLibrary first: that is not expected).
template <typename F>
F bind(LazyLibrary library, const char* name) {
    void* handle = libraryHandle(library);
    void* function = handle ? dlsym(handle, name) : nullptr;
    if (handle != nullptr && function == nullptr)
        logMessage(0, "The library %s has no function %s", sonameOf(library), name);
    return reinterpret_cast<F>(function);
}

}  // namespace

int usingLibrary(LazyLibrary library) {
#ifdef LM_TEST_HOOKS
    if (const char* name = g_lazyLibraryNameHook[int(library)]) {
        void* other = loadLibrary(name);
        if (other == nullptr) {
            setLmError(331);
            return 331;
        }
        dlclose(other);
    }
#endif
    if (libraryHandle(library) != nullptr) return 0;
    setLmError(331);  // dll not found
    return 331;
}

// One forwarding definition per function: it binds the library's function
// on its first call and calls it; failure is the result when the function
// cannot be found.
#define LAZY(library, result, name, failure, params, args)                          \
    extern "C" result name params {                                                  \
        static const auto real = bind<decltype(&name)>(LazyLibrary::library, #name); \
        if (real == nullptr) return failure;                                         \
        return real args;                                                            \
    }
#define LAZY_VOID(library, name, params, args)                                       \
    extern "C" void name params {                                                    \
        static const auto real = bind<decltype(&name)>(LazyLibrary::library, #name); \
        if (real != nullptr) real args;                                              \
    }

// ---- unixODBC ------------------------------------------------------------------

LAZY(Odbc, SQLRETURN, SQLAllocHandle, SQL_ERROR, (SQLSMALLINT type, SQLHANDLE input, SQLHANDLE* output),
     (type, input, output))
LAZY(Odbc, SQLRETURN, SQLBindCol, SQL_ERROR,
     (SQLHSTMT s, SQLUSMALLINT column, SQLSMALLINT type, SQLPOINTER value, SQLLEN length, SQLLEN* indicator),
     (s, column, type, value, length, indicator))
LAZY(Odbc, SQLRETURN, SQLBindParameter, SQL_ERROR,
     (SQLHSTMT s, SQLUSMALLINT number, SQLSMALLINT ioType, SQLSMALLINT cType, SQLSMALLINT sqlType, SQLULEN size,
      SQLSMALLINT digits, SQLPOINTER value, SQLLEN length, SQLLEN* indicator),
     (s, number, ioType, cType, sqlType, size, digits, value, length, indicator))
LAZY(Odbc, SQLRETURN, SQLColumns, SQL_ERROR,
     (SQLHSTMT s, SQLCHAR* catalog, SQLSMALLINT n1, SQLCHAR* schema, SQLSMALLINT n2, SQLCHAR* table, SQLSMALLINT n3,
      SQLCHAR* column, SQLSMALLINT n4),
     (s, catalog, n1, schema, n2, table, n3, column, n4))
LAZY(Odbc, SQLRETURN, SQLConnect, SQL_ERROR,
     (SQLHDBC c, SQLCHAR* server, SQLSMALLINT n1, SQLCHAR* user, SQLSMALLINT n2, SQLCHAR* authentication,
      SQLSMALLINT n3),
     (c, server, n1, user, n2, authentication, n3))
LAZY(Odbc, SQLRETURN, SQLDescribeCol, SQL_ERROR,
     (SQLHSTMT s, SQLUSMALLINT column, SQLCHAR* name, SQLSMALLINT length, SQLSMALLINT* nameLength,
      SQLSMALLINT* type, SQLULEN* size, SQLSMALLINT* digits, SQLSMALLINT* nullable),
     (s, column, name, length, nameLength, type, size, digits, nullable))
LAZY(Odbc, SQLRETURN, SQLDisconnect, SQL_ERROR, (SQLHDBC c), (c))
LAZY(Odbc, SQLRETURN, SQLDriverConnect, SQL_ERROR,
     (SQLHDBC c, SQLHWND window, SQLCHAR* in, SQLSMALLINT inLength, SQLCHAR* out, SQLSMALLINT outMax,
      SQLSMALLINT* outLength, SQLUSMALLINT completion),
     (c, window, in, inLength, out, outMax, outLength, completion))
LAZY(Odbc, SQLRETURN, SQLExecDirect, SQL_ERROR, (SQLHSTMT s, SQLCHAR* text, SQLINTEGER length), (s, text, length))
LAZY(Odbc, SQLRETURN, SQLExecute, SQL_ERROR, (SQLHSTMT s), (s))
LAZY(Odbc, SQLRETURN, SQLFetch, SQL_ERROR, (SQLHSTMT s), (s))
LAZY(Odbc, SQLRETURN, SQLFreeHandle, SQL_ERROR, (SQLSMALLINT type, SQLHANDLE handle), (type, handle))
LAZY(Odbc, SQLRETURN, SQLFreeStmt, SQL_ERROR, (SQLHSTMT s, SQLUSMALLINT option), (s, option))
LAZY(Odbc, SQLRETURN, SQLGetDiagRec, SQL_ERROR,
     (SQLSMALLINT type, SQLHANDLE handle, SQLSMALLINT number, SQLCHAR* state, SQLINTEGER* native, SQLCHAR* text,
      SQLSMALLINT length, SQLSMALLINT* textLength),
     (type, handle, number, state, native, text, length, textLength))
LAZY(Odbc, SQLRETURN, SQLNumResultCols, SQL_ERROR, (SQLHSTMT s, SQLSMALLINT* count), (s, count))
LAZY(Odbc, SQLRETURN, SQLPrepare, SQL_ERROR, (SQLHSTMT s, SQLCHAR* text, SQLINTEGER length), (s, text, length))
LAZY(Odbc, SQLRETURN, SQLSetEnvAttr, SQL_ERROR,
     (SQLHENV e, SQLINTEGER attribute, SQLPOINTER value, SQLINTEGER length), (e, attribute, value, length))
LAZY(Odbc, SQLRETURN, SQLTables, SQL_ERROR,
     (SQLHSTMT s, SQLCHAR* catalog, SQLSMALLINT n1, SQLCHAR* schema, SQLSMALLINT n2, SQLCHAR* table, SQLSMALLINT n3,
      SQLCHAR* type, SQLSMALLINT n4),
     (s, catalog, n1, schema, n2, table, n3, type, n4))

// ---- libcurl -------------------------------------------------------------------

LAZY(Curl, CURLcode, curl_global_init, CURLE_FAILED_INIT, (long flags), (flags))
LAZY_VOID(Curl, curl_global_cleanup, (void), ())
LAZY(Curl, CURL*, curl_easy_init, nullptr, (void), ())
LAZY_VOID(Curl, curl_easy_cleanup, (CURL * handle), (handle))
LAZY(Curl, const char*, curl_easy_strerror, "libcurl is not loaded", (CURLcode code), (code))
LAZY(Curl, CURLM*, curl_multi_init, nullptr, (void), ())
LAZY(Curl, CURLMcode, curl_multi_cleanup, CURLM_INTERNAL_ERROR, (CURLM * multi), (multi))
LAZY(Curl, CURLMcode, curl_multi_add_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL* handle), (multi, handle))
LAZY(Curl, CURLMcode, curl_multi_remove_handle, CURLM_INTERNAL_ERROR, (CURLM * multi, CURL* handle),
     (multi, handle))
LAZY(Curl, CURLMsg*, curl_multi_info_read, nullptr, (CURLM * multi, int* left), (multi, left))
LAZY(Curl, CURLMcode, curl_multi_perform, CURLM_INTERNAL_ERROR, (CURLM * multi, int* running), (multi, running))
LAZY(Curl, CURLMcode, curl_multi_poll, CURLM_INTERNAL_ERROR,
     (CURLM * multi, struct curl_waitfd extra[], unsigned int count, int timeout, int* ready),
     (multi, extra, count, timeout, ready))
LAZY(Curl, struct curl_slist*, curl_slist_append, nullptr, (struct curl_slist * list, const char* text),
     (list, text))
LAZY_VOID(Curl, curl_slist_free_all, (struct curl_slist * list), (list))

// libcurl declares the two variadic functions with an enumeration as their
// last named parameter; its values are ints, which va_start takes as they are.
#ifdef __clang__
#pragma clang diagnostic ignored "-Wvarargs"
#endif

// The option's argument has the type its number's range gives (longs,
// pointers to objects and functions, file offsets, blobs).
extern "C" CURLcode curl_easy_setopt(CURL* handle, CURLoption option, ...) {
    static const auto real = bind<decltype(&curl_easy_setopt)>(LazyLibrary::Curl, "curl_easy_setopt");
    if (real == nullptr) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, option);
    CURLcode rc;
    if (option < CURLOPTTYPE_OBJECTPOINT) {
        long value = va_arg(arguments, long);
        rc = real(handle, option, value);
    } else if (option >= CURLOPTTYPE_OFF_T && option < CURLOPTTYPE_BLOB) {
        curl_off_t value = va_arg(arguments, curl_off_t);
        rc = real(handle, option, value);
    } else {
        void* value = va_arg(arguments, void*);
        rc = real(handle, option, value);
    }
    va_end(arguments);
    return rc;
}

// Every information item is returned through a pointer.
extern "C" CURLcode curl_easy_getinfo(CURL* handle, CURLINFO item, ...) {
    static const auto real = bind<decltype(&curl_easy_getinfo)>(LazyLibrary::Curl, "curl_easy_getinfo");
    if (real == nullptr) return CURLE_FAILED_INIT;
    va_list arguments;
    va_start(arguments, item);
    void* target = va_arg(arguments, void*);
    va_end(arguments);
    return real(handle, item, target);
}

// ---- libmicrohttpd -------------------------------------------------------------

LAZY(Microhttpd, char*, MHD_basic_auth_get_username_password, nullptr,
     (struct MHD_Connection * connection, char** password), (connection, password))
LAZY(Microhttpd, struct MHD_Response*, MHD_create_response_from_buffer, nullptr,
     (size_t size, void* buffer, enum MHD_ResponseMemoryMode mode), (size, buffer, mode))
LAZY(Microhttpd, struct MHD_Response*, MHD_create_response_from_callback, nullptr,
     (uint64_t size, size_t block, MHD_ContentReaderCallback reader, void* context,
      MHD_ContentReaderFreeCallback release),
     (size, block, reader, context, release))
LAZY_VOID(Microhttpd, MHD_destroy_response, (struct MHD_Response * response), (response))
LAZY_VOID(Microhttpd, MHD_free, (void* pointer), (pointer))
LAZY(Microhttpd, int, MHD_get_connection_values, 0,
     (struct MHD_Connection * connection, enum MHD_ValueKind kind, MHD_KeyValueIterator iterator, void* context),
     (connection, kind, iterator, context))
LAZY(Microhttpd, enum MHD_Result, MHD_get_fdset2, MHD_NO,
     (struct MHD_Daemon * daemon, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, MHD_socket* maxFd,
      unsigned int setSize),
     (daemon, readSet, writeSet, exceptSet, maxFd, setSize))
LAZY(Microhttpd, enum MHD_Result, MHD_get_timeout, MHD_NO, (struct MHD_Daemon * daemon, MHD_UNSIGNED_LONG_LONG* timeout),
     (daemon, timeout))
LAZY(Microhttpd, enum MHD_Result, MHD_queue_response, MHD_NO,
     (struct MHD_Connection * connection, unsigned int status, struct MHD_Response* response),
     (connection, status, response))
LAZY_VOID(Microhttpd, MHD_resume_connection, (struct MHD_Connection * connection), (connection))
LAZY_VOID(Microhttpd, MHD_suspend_connection, (struct MHD_Connection * connection), (connection))
LAZY(Microhttpd, enum MHD_Result, MHD_run, MHD_NO, (struct MHD_Daemon * daemon), (daemon))
LAZY_VOID(Microhttpd, MHD_stop_daemon, (struct MHD_Daemon * daemon), (daemon))

// The runtime asks only for information items without an argument.
extern "C" const union MHD_DaemonInfo* MHD_get_daemon_info(struct MHD_Daemon* daemon, enum MHD_DaemonInfoType item,
                                                            ...) {
    static const auto real = bind<decltype(&MHD_get_daemon_info)>(LazyLibrary::Microhttpd, "MHD_get_daemon_info");
    return real != nullptr ? real(daemon, item) : nullptr;
}

// The option list goes on as the va_list form of the same call.
extern "C" struct MHD_Daemon* MHD_start_daemon(unsigned int flags, uint16_t port, MHD_AcceptPolicyCallback accept,
                                               void* acceptContext, MHD_AccessHandlerCallback handler,
                                               void* handlerContext, ...) {
    static const auto real = bind<decltype(&MHD_start_daemon_va)>(LazyLibrary::Microhttpd, "MHD_start_daemon_va");
    if (real == nullptr) return nullptr;
    va_list options;
    va_start(options, handlerContext);
    struct MHD_Daemon* daemon = real(flags, port, accept, acceptContext, handler, handlerContext, options);
    va_end(options);
    return daemon;
}
