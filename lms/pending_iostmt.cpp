// Placeholders for file-layer routines this branch calls before their
// modules are merged; each is replaced by the module that defines it.
#include "bopen.h"
#include "file.h"
#include "runfile.h"

// replaced by the module that defines it
__attribute__((weak)) int fileOperation(UFCB*, int, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int fileOperation(DataFile*, int, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int openChannel(const char*, int, const PreparsedOpen*, const OpenRequest&) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int closeChannel(UFCB*, const uint8_t*, ScreenChain*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) void unlockRecord(int64_t, UFCB*) {}
// replaced by the module that defines it
__attribute__((weak)) int buildKeyFromRecord(const uint8_t*, const DataFile*, uint8_t*) { return -9302; }
// replaced by the module that defines it
__attribute__((weak)) int printWindowTitle(UFCB*, const char*, int) { return 9302; }
