// Placeholders for file-layer routines this branch calls before their
// modules are merged; each is replaced by the module that defines it.
#include "bopen.h"
#include "file.h"
#include "runfile.h"

// replaced by the module that defines it
__attribute__((weak)) int printWindowTitle(UFCB*, const char*, int) { return 9302; }
