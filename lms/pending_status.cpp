// Placeholders for services of modules that are not on this branch yet.
#include "file.h"

// replaced by the module that defines it
__attribute__((weak)) int fileOperation(DataFile*, int, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int writeDataFileHeader(int, DataFile*) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int buildKeyFromRecord(const uint8_t*, const DataFile*, uint8_t*) { return -9302; }
