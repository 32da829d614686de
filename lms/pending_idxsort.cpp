// Placeholders for functions of modules built in parallel with INDEX and
// SORT; each is replaced by the module that defines it.
#include "bopen.h"
#include "btree.h"
#include "file.h"

// replaced by the module that defines it
__attribute__((weak)) int openChannel(const char*, int, const PreparsedOpen*, const OpenRequest&) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int closeChannel(UFCB*, const uint8_t*, ScreenChain*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int fileOperation(UFCB*, int, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int fileOperation(DataFile*, int, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int buildKeyFromRecord(const uint8_t*, const DataFile*, uint8_t*) { return -9302; }
// replaced by the module that defines it
__attribute__((weak)) int transformKeyParts(const DataFile*, uint8_t*, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int writeFullHeader(int, DataFile*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btreeLoadEntry(UFCB*, const uint8_t*, int32_t*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btree2VerifyFile(DataFile*) { return 9302; }
