// Minimal log to standard error; the full logger replaces this file.
#include "logger.h"

#include <cstdarg>
#include <cstdio>

void logMessage(int level, const char* format, ...) {
    if (level > 0) return;
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fputc('\n', stderr);
}
