// Placeholders for functions of modules that are not on this branch yet.
#include "btree.h"
#include "common.h"
#include "file.h"
#include "isam.h"

// replaced by the module that defines it
__attribute__((weak)) int isamOpen(DataFile*, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int isamRead(UFCB*, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int isamAddKey(UFCB*, const uint8_t*, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int isamRewriteKey(int32_t, const uint8_t*, const uint8_t*, UFCB*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int isamDeleteKey(int32_t, int, UFCB*, const uint8_t*) { return 9302; }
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
__attribute__((weak)) int emptyDataFile(int) { setLmError(9302); return -1; }
// replaced by the module that defines it
__attribute__((weak)) int dropSharedFile(const char*) { setLmError(9302); return -1; }
// replaced by the module that defines it
__attribute__((weak)) int deleteSharedFile(const char*) { setLmError(9302); return -1; }
