// String built-in functions: the dispatcher of the call operator 33 and every
// function with a string result, the program environment table behind ENV$
// and SETENV, and the default encryption key of ENCRYPT$ and DECRYPT$.
//
// Invariants:
//  1. A function takes its arguments off the RPN stack first (a call without
//     arguments takes nothing), then builds its text directly at the top of
//     the work stack (beginStringResult) and pushes one string temporary
//     (finishStringResult). On an error nothing is pushed and the work stack
//     top is put back; the arguments stay taken.
//  2. Every write into the result checks the room left below the work-stack
//     end (9001).
//  3. The program environment table lives for the process; names are stored
//     in upper case, entries are replaced, never removed.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// Function numbers (the high four bits select the family).
enum StringFunction : int {
    SF_KSTAT = 0, SF_WSID = 1, SF_VARIABLE = 3, SF_PROGRAM = 4, SF_SESSION = 5, SF_QDVERSION = 6,
    SF_QDPLATFORM = 7, SF_BELL = 14, SF_NEWPAGE = 15, SF_PIC = 16, SF_DATE = 17, SF_TIME = 18,
    SF_MENU = 19, SF_LOGIN_NAME = 20, SF_SYSERR = 21, SF_LMERR = 22,
    SF_LTRM = 32, SF_RTRM = 33, SF_HEX = 34, SF_UNHEX = 35, SF_UPRC = 36, SF_LWRC = 37, SF_MSG = 38,
    SF_CFORM = 40, SF_ENV = 42, SF_TRIM = 44,
    SF_STR = 48, SF_CHR = 49, SF_FILE = 64, SF_LINESTATUS = 66,
    SF_RPT = 80, SF_LPAD = 81, SF_RPAD = 82, SF_HELP = 83,
    SF_SREP = 96, SF_XLATE = 97, SF_MIN = 98, SF_MAX = 99, SF_CNVRT = 101,
    SF_OS_FILENAME = 112, SF_LM_FILENAME = 113, SF_GET = 114, SF_SET = 115, SF_INVOKE = 116,
    SF_ENCRYPT = 117, SF_DECRYPT = 118, SF_LM_DATE = 119, SF_SQL_DATE = 120,
};

// Binds callStringFunction as the run loop's operator-33 service
// (g_runHooks.callStringFunction). Called by start-up.
void bindStringFunctions();

// Operator 33: computes function functionNumber with the arguments on the
// RPN stack (count in the low six bits of countByte) and pushes the result.
// 0 or a Lumora error number.
int callStringFunction(int functionNumber, uint8_t countByte);
// Whether a call of the function changes nothing but its result (bound as
// g_runHooks.stringFunctionChangesNothing).
bool stringFunctionChangesNothing(int functionNumber);

// SETENV(name$, value$): a client setting, the program environment table,
// and the window icon for ICON. 0 or 902, 904, 4620 or the icon call's error.
int setEnvVariable(const char* name, int nameLength, const char* value, int valueLength);
// The program environment table's value of a name (any case); false when absent.
bool findProgramEnvironment(const char* name, int nameLength, std::string& value);

// The program environment table (names upper-cased) in table order.
const std::vector<std::pair<std::string, std::string>>& programEnvironmentTable();
// ENV$ of a name as a program would get it, outside a run (STATUS ENV). 0 or
// the error of the lookup.
int environmentText(const char* name, std::string& value);

// The default key of ENCRYPT$ and DECRYPT$ (configuration OPTION 66); an
// empty key means none.
void setDefaultEncryptionKey(const char* key, int length);

// Offset of the first occurrence of needle in text at or after from, or -1.
// Linear in the text length (no quadratic worst case).
int64_t findBytes(const char* text, int64_t length, const char* needle, int64_t needleLength, int64_t from);

// The printer tray and media the printing layer selected last (ENV$
// LAST_TRAY_SELECTED and LAST_MEDIA_SELECTED); 0 until printing sets them.
struct PrinterSelection {
    int32_t lastTray = 0;
    int32_t lastMedia = 0;
};
extern PrinterSelection g_printerSelection;

// The file name of the last failed I/O statement (FILE$ without arguments);
// the I/O statements set it.
extern std::string g_lastIoErrorFile;
