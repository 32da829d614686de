// Level-filtered runtime log.
#pragma once

// Formats and writes one log entry when level is at or below the log level.
void logMessage(int level, const char* format, ...) __attribute__((format(printf, 2, 3)));
