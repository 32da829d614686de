// Placeholders for functions of neighbour modules that the B-tree layer
// calls; each is replaced by the module that defines it.
#include "file.h"

// replaced by the module that defines it
__attribute__((weak)) int fileOperation(UFCB*, int, int) {
    return 9302;
}

// replaced by the module that defines it
__attribute__((weak)) int transformKeyParts(const DataFile*, uint8_t*, int) {
    return 9302;
}
