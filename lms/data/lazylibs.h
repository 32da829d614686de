// The libraries of SQL channels (unixODBC), HTTP client files (libcurl) and
// HTTP server files (libmicrohttpd), loaded when a session first uses them
// rather than at every start of the runtime.
//
// lazylibs.cpp defines the functions of these libraries that the runtime
// calls, under their own names; each one finds the library's function on
// its first call (dlopen of the Debian library by its soname, dlsym) and
// calls it. The callers check usingLibrary first, so that a missing library
// becomes a Lumora error before any of its functions is called.
#pragma once

enum class LazyLibrary { Odbc, Curl, Microhttpd };

// Loads the library (once); 0, or 331 "dll not found" with a log line that
// names the library and the loader's reason.
int usingLibrary(LazyLibrary library);
