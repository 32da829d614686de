// Placeholders for functions of modules that are not on this branch yet.
#include "btree.h"

// replaced by the module that defines it
__attribute__((weak)) int createBtree(int, DataFile*) {
    return 9302;
}
