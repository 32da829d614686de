// SQL timestamp values: how date and timestamp columns travel in string
// variables. 14 bytes:
//   0  6  marker "SQL", 0x01, "TS"
//   6  8  the day number (fraction = time of day), IEEE double, big-endian
// Database columns are stored as this value; SQL_DATE$ makes one from a
// date text and LM_DATE$ reads one back.
#pragma once

#include <cstdint>

constexpr int TIMESTAMP_VALUE_LENGTH = 14;

// Writes the value of a day number into out (TIMESTAMP_VALUE_LENGTH bytes).
void makeTimestampValue(double days, char* out);
// Reads the day number of a value: 0, or 3014 when the text is not exactly
// one timestamp value (length or marker).
int readTimestampValue(const char* value, int length, double* days);
