// Placeholders for the B-tree layer until it is merged.
#include "btree.h"
#include "common.h"

// replaced by the module that defines it
__attribute__((weak)) int createBtree(int, DataFile*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int openBtree(DataFile*, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btreeRead(UFCB*, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btreeInsert(UFCB*, const uint8_t*, int32_t) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btreeDelete(UFCB*, const uint8_t*, int32_t, bool) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btreeRewrite(UFCB*, int32_t, const uint8_t*, const uint8_t*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btreeLoadEntry(UFCB*, const uint8_t*, int32_t*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int btree2VerifyFile(DataFile*) { return 9302; }
