// Placeholders for functions of modules built in parallel with this one.
#include "file.h"
#include "isam.h"

// replaced by the module that defines it
__attribute__((weak)) int fileOperation(UFCB*, int, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) int fileOperation(DataFile*, int, int) { return 9302; }
// replaced by the module that defines it
__attribute__((weak)) void unlockAllRecords(UFCB*) {}
// replaced by the module that defines it
__attribute__((weak)) int isamOpen(DataFile*, int) { return 9302; }
