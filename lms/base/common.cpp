// Common services: the last-error slot, the table of error texts, the
// assertion reporters and the fatal path, crash reports, the polling waits
// and the small text, number and byte-order helpers.
#include "common.h"

#include "bytes.h"
#include "logger.h"
#include "testhooks.h"
#include "text.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <semaphore.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

// ---------------------------------------------------------------------------
// Last-error slot

static thread_local uint32_t s_lastError = LM_ERROR_FLAG;

void setLmError(int lmError) {
    s_lastError = LM_ERROR_FLAG | static_cast<uint32_t>(lmError);
}
void setSystemError(int osError) {
    s_lastError = static_cast<uint32_t>(osError);
}
uint32_t getLastErrorSlot() {
    return s_lastError;
}
void restoreLastErrorSlot(uint32_t slot) {
    s_lastError = slot;
}

bool writeFully(int fd, const char* bytes, size_t length) {
    while (length > 0) {
        ssize_t written = ::write(fd, bytes, length);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes += written;
        length -= static_cast<size_t>(written);
    }
    return true;
}

// ---------------------------------------------------------------------------
// Error texts
//
// One entry per number that has a text of its own. The family marks a text
// that is built around the entry's middle part: D deprecated, I internal,
// V development (number not final yet).

namespace {

struct ErrorEntry {
    int code;
    char family;  // 0, 'D', 'I' or 'V'
    const char* text;
};

constexpr ErrorEntry kErrorTable[] = {
    {0, 0, "successful completion no error"},
    {2, 0, "conversion error"},
    {4, 0, "string overflow"},
    {5, 0, "help key pressed"},
    {6, 0, "divide by zero"},
    {50, 0, "writing to BTREE2 file failed"},
    {53, 0, "attempt to write to an existing record"},
    {54, 0, "out of data for DATA READ"},
    {57, 0, "record not found"},
    {58, 0, "string overflow"},
    {59, 'D', "attempt to rewrite over key field"},
    {61, 0, "time out on locked record"},
    {62, 0, "record to REWRITE or DELETE is not locked"},
    {63, 'D', "network locking error"},
    {105, 0, "variable is not an array"},
    {106, 0, "array sizes conflict"},
    {108, 0, "system string function result is too large"},
    {120, 0, "invalid array subscript"},
    {121, 0, "invalid reference to an array"},
    {122, 0, "invalid array element"},
    {123, 0, "array dimension conflict"},
    {130, 0, "unable to change array dimensions - this operation may require a single dimension array"},
    {201, 0, "RETURN without GOSUB"},
    {202, 0, "FNEND encountered outside of a function"},
    {211, 0, "cannot RETRY or CONTINUE"},
    {213, 0, "line reference not found"},
    {220, 0, "NEXT found before FOR"},
    {221, 0, "missing FOR statement"},
    {222, 0, "missing NEXT statement"},
    {223, 0, "FOR/NEXT variable mismatch"},
    {230, 0, "referenced line is not an EXIT statement"},
    {301, 0, "number of function parameters passed does not match DEF statement"},
    {302, 0, "function not defined"},
    {303, 0, "cannot pass a literal by reference"},
    {304, 0, "variable type does not match DEF statement"},
    {305, 0, "missing LIBRARY statement for library function"},
    {306, 0, "FNEND without DEF"},
    {307, 0, "function not active"},
    {309, 0, "nested DEF found"},
    {310, 0, "missing FNEND statement"},
    {315, 0, "array is not redimensionable"},
    {317, 0, "attempt to redimension a variable that is already on the RPN stack"},
    {320, 0, "duplicate function definition"},
    {322, 0, "not enough parameters"},
    {323, 0, "unbalanced parameters"},
    {324, 0, "wrong parameter type per dll - DLL with no parms returns the parm number"},
    {325, 0, "invalid data per dll - DLL with no parms returns the parm number"},
    {326, 0, "can't assign a value to a literal"},
    {327, 0, "dll assigned or out of memory"},
    {328, 0, "dll assigned or out of buffer"},
    {329, 0, "invalid action code"},
    {330, 0, "window out of range or not open"},
    {331, 0, "dll not found"},
    {332, 0, "entry point not found"},
    {333, 0, "GET parameter list longer than INPUT"},
    {334, 0, "string from dll too long for variable"},
    {370, 0, "exceeded the old var size 32767 for legacy application (OPTION 60)"},
    {402, 0, "illegal LOG value"},
    {403, 0, "illegal SQR value"},
    {410, 0, "illegal function parameter"},
    {411, 0, "bad date format"},
    {412, 0, "invalid MSG action"},
    {413, 0, "target MSG window not on top"},
    {414, 0,
     "result array type mismatch for FILE function or wrong number of arguments passed to MSG function"},
    {415, 0, "bad FILE$ information type specifier or generic MSG error with string error message"},
    {416, 0, "file is not a window or MSG not enough elements in array"},
    {417, 0, "MSG string it too long"},
    {418, 0, "ENV$ array data type mismatch or unknown MSG error"},
    {419, 0, "invalid MSG special char specification"},
    {420, 0, "operation not permitted with debugger attached"},
    {422, 0, "unknown host name"},
    {424, 0, "connection failed"},
    {426, 0, "bad port defined"},
    {428, 0, "accept failed"},
    {430, 0, "not processing input command mode"},
    {432, 0, "the given clause number is invalid"},
    {434, 0, "bad line number in editor"},
    {436, 0, "bad flags for MAT2STR or STR2MAT"},
    {438, 0, "input string not UTF-8 format at CNT position"},
    {501, 0, "not enough data for INPUT"},
    {520, 0, "the given VEX property does not exist"},
    {522, 0, "VEX components are not allowed to have grouped IO"},
    {524, 0, "too many arguments for VEX component"},
    {526, 0, "bad window for #window,row,col"},
    {528, 0, "VEX component not found at the given location"},
    {530, 0, "no value exists for VEX settings or GET used without name"},
    {532, 0, "not enough parameters were given to call the desired function"},
    {534, 0, "there was an unhandled VEX exception"},
    {536, 0, "there was a conversion failure with VEX data"},
    {538, 0, "bad VEX function name"},
    {540, 0, "unable to load VEX module"},
    {544, 0, "an exception was thrown while processing invoke"},
    {600, 0, "bad qd file name"},
    {601, 0, "bad key file name"},
    {602, 0, "key file name conflict"},
    {603, 0, "translation table file not found"},
    {604, 0, "bad translation table"},
    {605, 0, "syntax error in open string"},
    {606, 0, "bad key position or length"},
    {607, 0, "key file specification exists on non-KEYED file or KEYED file missing key file specification"},
    {608, 0, "first OPEN to master file was input"},
    {609, 0, "printer statement not found"},
    {610, 0, "file number already in use"},
    {611, 0, "bad baud rate or other ASYNC file initialization error"},
    {614, 0, "SHR - output not allowed on display"},
    {615, 0, "DISPLAY files that are not windows or async communications may not be opened OUTIN"},
    {616, 0, "window #0 cannot be a tab window"},
    {618, 0, "cannot redirect printers with GO option"},
    {620, 'D', "duplicate OPEN for standard printer output"},
    {622, 0, "user canceled on file dialog"},
    {624, 0, "attempt to use a file dialog with a terminal"},
    {626, 0, "path type not supported for given use"},
    {630, 0, "invalid row or column on window OPEN"},
    {632, 0, "old index file with prior collate design"},
    {634, 0, "socket API error"},
    {635, 0, "error using SSL socket"},
    {636, 0, "real printer used with PRINTER_TYPE,"},
    {642, 0, "attempt to open PARENT, when parent is not an open window"},
    {701, 0, "page overflow"},
    {702, 0, "access by key to a non-keyed file"},
    {703, 0, "illegal access by REC="},
    {704, 0, "file is not open"},
    {706, 0, "bad file number or run time use conflict"},
    {707, 0, "referenced line is not a FORM statement"},
    {711, 0, "unable restore relative or keyed open output"},
    {714, 0, "attempt to read beyond end of record"},
    {715, 0, "bad sequence for REREAD, REWRITE, DELETE, READ SAME"},
    {716, 0, "HTTP sequence error"},
    {717, 0, "error deleting record from BTREE2 file"},
    {718, 0, "key length mismatch"},
    {719, 0, "invalid file action code"},
    {720, 0, "attempt to write beyond end of record"},
    {721, 0, "I/O conflict with OPEN"},
    {724, 0, "invalid date"},
    {725, 0, "field too small - data mapping error in RINPUT"},
    {726, 0, "data mapping error"},
    {727, 'D', "FORM variable not referenced"},
    {731, 0, "invalid seek method or position before beginning of file"},
    {737, 0, "attempt to set read-only mode for existing combo box"},
    {738, 0, "SELECT without ^ should be a trailing attribute"},
    {740, 0, "the HTTP server is already running"},
    {742, 0, "request not valid because this is not an HTTP server"},
    {744, 0, "request not valid because this is not an HTTP client"},
    {746, 0, "HTTP server not responding to active inquiry"},
    {748, 0, "bad or prev defined keyword in HTTP control file"},
    {760, 0, "image file was not found or was corrupt"},
    {762, 0, "syntax error in image spec"},
    {801, 0, "invalid FORM specification"},
    {802, 0, "invalid PIC() syntax"},
    {803, 0, "missing data specifications in FORM data item"},
    {805, 0, "invalid FMT() syntax"},
    {807, 0, "border characters can no longer be specified"},
    {810, 0, "invalid message box buttons"},
    {811, 0, "invalid message box icon"},
    {812, 0, "invalid hex number for color"},
    {814, 0, "bad or missing trailing attribute"},
    {816, 0, "illegal FORM specification"},
    {818, 'D', "number too large for PIC format"},
    {840, 0, "invalid menu indentation"},
    {841, 0, "no menu available for operation"},
    {852, 0, "more variables than fields"},
    {853, 0, "invalid hot key"},
    {854, 0, "invalid row for fields"},
    {857, 0, "invalid col for fields"},
    {858, 0, "comma delimiter missing"},
    {860, 0, "invalid delimiter"},
    {861, 0, "invalid or missing format specification"},
    {862, 0, "missing field length"},
    {863, 0, "invalid attribute substitution"},
    {865, 'D', "invalid attribute combination"},
    {866, 0, "all fields are protected"},
    {867, 0, "cursor position greater than field length"},
    {868, 0, "invalid window border specified"},
    {869, 0, "overlapping fields on the same fields statement"},
    {870, 0, "grid or list control not initialized with headers"},
    {871, 0, "invalid number of parameters"},
    {872, 0, "invalid leading attribute"},
    {873, 0,
     "invalid attempt to split array variable with grid, list  or other control using multiple values"},
    {874, 0, "rinput not allowed with this field type"},
    {875, 0, "unrecognized data after field specification"},
    {876, 0, "invalid read of cell data on a list"},
    {877, 0, "invalid use of GUI syntax in GUI off mode"},
    {878, 0, "cannot use INPUT SELECT for grid or list controls"},
    {879, 0, "cannot mix numbers and strings in a column"},
    {880, 0, "bad field help level"},
    {881, 0, "bad field help terminator"},
    {882, 0, "field help missing terminator or wrong terminator"},
    {883, 0, "field help text is too long"},
    {884, 0, "invalid backward reference to field help"},
    {885, 0, "special controls not are allowed on grids or lists"},
    {886, 0, "grid or list control has no cells populated"},
    {887, 0, "sort column is not valid"},
    {888, 0, "SEARCH field type row,col do not reference a grid or list control"},
    {890, 0, "bad attribute keyword following ^ symbol"},
    {902, 0, "cannot assign ENV value to system ENV variable"},
    {903, 0, "unrecognized SETENV action"},
    {904, 0, "invalid ENV name"},
    {911, 0, "multiple option statements specified"},
    {920, 0, "line table or variable table full"},
    {930, 0, "INPUT FIELDS \"...RANGE\" bad range variables"},
    {931, 0, "invalid insert or delete change with range"},
    {940, 0, "value does not match boolean format"},
    {941, 0, "NULL boolean value used where allow null is false"},
    {945, 0, "the length of the date format is excessively long for number representation"},
    {1000, 0, "unidentified source remaining"},
    {1001, 0, "invalid use of reserved word"},
    {1002, 0, "error trap not allowed on immediate statement"},
    {1003, 0, "missing end quote"},
    {1005, 0, "duplicate label"},
    {1006, 0, "syntax error"},
    {1008, 0, "invalid keyword in shell interpreter"},
    {1011, 0, "illegal immediate statement"},
    {1012, 0, "invalid line number"},
    {1020, 0, "missing parenthesis"},
    {1022, 0, "missing keyword"},
    {1024, 0, "missing colon"},
    {1026, 0, "invalid expression"},
    {1030, 0, "invalid character expression"},
    {1032, 0,
     "variable name is a reserved word or DIMONLY is on and a non-dimmed variable has been referenced"},
    {1033, 0, "scalar variable in an array group"},
    {1034, 0, "temporary internal error concerning alpha expressions"},
    {1036, 0, "invalid numeric expression"},
    {1038, 0, "illegal date or time"},
    {1040, 0, "invalid numeric expression"},
    {1042, 0, "system function parameter mismatch"},
    {1050, 0, "compiled statement is too long"},
    {1060, 0, "source statement or lmconfig.sys file line is too long"},
    {1070, 0, "undefined variable"},
    {1080, 0, "too many variables in list"},
    {1100, 0, "invalid in line containing multiple statements"},
    {1102, 0, "END IF followed by another statement"},
    {1120, 0, "Nested IF not allowed"},
    {1121, 0, "hanging THEN or ELSE"},
    {1124, 0, "IF terminated improperly"},
    {1125, 0, "invalid multi-line IF statement"},
    {1126, 0, "missing LOOP statement"},
    {1127, 0, "missing DO statement"},
    {1130, 0, "FNEND in multi-line IF statement"},
    {1131, 0, "DEF or FNEND in other program structure such as IF .. THEN .. END IF"},
    {1135, 0, "invalid variable name"},
    {1140, 0, "invalid label name"},
    {1150, 0, "cannot change active line"},
    {1152, 0, "this statement cannot be compiled during run time"},
    {1154, 0, "line number is missing for an editor line"},
    {1156, 0, "duplicate lines encountered while processing edit command"},
    {2002, 0, "bad line for delete"},
    {2003, 0, "illegal line reference sequence"},
    {2005, 0, "no lines available for LIST"},
    {2020, 0, "invalid RENUM range"},
    {2022, 0, "the given encryption method does not exist"},
    {2024, 0, "the encryption method is only valid one way (hashing, verification)"},
    {2026, 0, "missing encryption key"},
    {2030, 0, "failed processing encryption"},
    {2040, 0, "command conflicts with LM model"},
    {2070, 'D', "not enough memory"},
    {2080, 'D', "insufficient dimensioned storage - not enough memory"},
    {2082, 0, "variable too big"},
    {2083, 0, "too many elements in array"},
    {2090, 'D', "not enough compilation storage - not enough memory"},
    {2092, 0, "execute statement too long"},
    {2100, 0, "too many active procedures"},
    {2101, 0, "illegal line number"},
    {2102, 0, "GO attempted without running program"},
    {2103, 0, "illegal PROC parameter"},
    {2104, 0, "no active lines to run"},
    {2108, 0, "program is active"},
    {2109, 0, "no program in memory to SAVE or REPLACE"},
    {2111, 0, "missing lines for a program in object code"},
    {2113, 0, "source lines missing"},
    {2116, 0, "cannot SAVE during LOAD or MERGE"},
    {2120, 'D', "not enough compilation storage - not enough memory"},
    {2130, 0, "program changed since LOAD at another workstation"},
    {2198, 0, "no default printer exists"},
    {2220, 0, "missing or duplicate file specification"},
    {2222, 0, "mutually exclusive flags given for system command"},
    {2240, 0, "release level error"},
    {2260, 0, "variable too large"},
    {2270, 0, "library not found"},
    {2272, 0, "function not found"},
    {2274, 0, "cannot change active function's library assignment"},
    {2276, 0, "library in use"},
    {2278, 0, "RETAIN/RELEASE conflict"},
    {2280, 0, "library is not executable"},
    {2282, 0, "function not assigned"},
    {2290, 0, "illegal use of RESIDENT keyword"},
    {2292, 0, "conflict between uses of a LIBRARY NOFILES vs FILES"},
    {2294, 0, "conflict between two uses of a library with different file chains"},
    {2300, 0, "a feature was deprecated and is no longer supported"},
    {3002, 0, "SQL create statement failed"},
    {3003, 0, "SQL free statement failed"},
    {3004, 0, "SQL prepare failed"},
    {3005, 0, "SQL clear old results failed"},
    {3006, 0, "SQL execute direct failed - see SYSERR$"},
    {3007, 0, "WRITE to SQL with incorrect number of data elements"},
    {3008, 0, "SQL describe result set columns failed"},
    {3009, 0, "SQL bind result set columns failed"},
    {3010, 0, "SQL fetch row failed"},
    {3011, 0, "SQL bind parameter failure"},
    {3012, 0, "prepared SQL execution failure - see SYSERR$"},
    {3014, 0, "error converting time stamp to string value or back"},
    {3015, 0, "undefined SQL Data Type"},
    {3020, 0, "invalid database connect string - see SYSERR$ and log file"},
    {3022, 0, "the specified database has not been connected"},
    {3024, 0, "duplicate open on connection - only one is allowed"},
    {3031, 'D', "0 bytes available on disk"},
    {4100, 0, "invalid or missing file number"},
    {4114, 'D', "invalid disk or disk drive reference"},
    {4120, 0, "invalid data for year 2000 key"},
    {4121, 'D', "invalid use of key file"},
    {4122, 0, "invalid access for file type"},
    {4123, 0, "invalid or corrupt BTREE file"},
    {4124, 0, "invalid header record for internal file"},
    {4125, 0, "data file VERSION error"},
    {4126, 0, "file abnormally truncated"},
    {4127, 0, "BTREE/ISAM related key conflict"},
    {4128, 'D', "invalid file name"},
    {4129, 0, "file name is too long"},
    {4135, 'D', "volume ID invalid"},
    {4137, 'D', "not enough storage space to create file"},
    {4138, 0, "can't rename between client and server"},
    {4139, 0, "could not re - reserve file after rename"},
    {4140, 'D', "shared memory problem"},
    {4141, 'D', "shared memory problem"},
    {4142, 'D', "too many opened file names"},
    {4143, 'D', "out of shared memory"},
    {4144, 'D', "network semaphore error"},
    {4145, 0, "time out while waiting for input from user or ASYNC file I/O"},
    {4146, 0, "OPEN time out"},
    {4147, 0, "file is opened too many times on this WSID SESSION for locking"},
    {4148, 0, "file sharing violation"},
    {4149, 0, "different version of LM running for locking"},
    {4150, 0, "file already exists"},
    {4152, 0, "file not found"},
    {4159, 'D', "volume not on line"},
    {4160, 0, "out of internal file handles"},
    {4174, 0, "attempted file reservation on non-local file"},
    {4175, 0, "different qdserver files detected"},
    {4177, 'D', "windows shell call without command"},
    {4179, 0, "failed to lock in progress on qdserver.dat"},
    {4180, 0, "bad drive statement"},
    {4184, 0, "drive is already mapped"},
    {4185, 0, "setting the directory failed on the client side"},
    {4194, 0, "REWRITE check for null bytes failed"},
    {4195, 0, "READ check for null bytes failed"},
    {4196, 0, "WRITE check for null bytes failed"},
    {4203, 0, "path does not exist or is not a directory"},
    {4204, 0, "too many file handles open on the system level"},
    {4205, 0, "access is denied"},
    {4206, 0, "invalid file descriptor"},
    {4215, 0, "invalid drive reference"},
    {4216, 0, "cannot remove directory"},
    {4219, 0, "I/O error on write protected floppy"},
    {4224, 0, "file is too large for locking mode"},
    {4239, 0, "disk is full"},
    {4261, 0, "printer queue full"},
    {4270, 0, "end of file"},
    {4271, 0, "incomplete record"},
    {4272, 0, "key not found"},
    {4273, 0, "help keyword or topic not found"},
    {4276, 0, "lock does not exist"},
    {4282, 0, "Data does not match LINK="},
    {4283, 0, "updating previous/next link failed"},
    {4299, 0, "cannot copy or rename file to itself"},
    {4300, 0, "shell call return value"},
    {4320, 0, "unknown system error see SYSERR$ function"},
    {4340, 0, "unknown curl errorr see SYSERR$ function"},
    {4399, 0, "file name is not a UNC path"},
    {4501, 0, "bad OS function"},
    {4513, 0, "bad data on OS function"},
    {4514, 0, "no memory on OS function"},
    {4521, 0, "device not ready"},
    {4522, 0, "bad system command"},
    {4526, 0, "not a dos disk"},
    {4591, 0, "a shell call timed out"},
    {4596, 0, "process signaled"},
    {4597, 0, "process stopped"},
    {4598, 0, "process was terminated in an unknown manner"},
    {4614, 0, "invalid standard handle"},
    {4616, 0, "PDF library initialization failed"},
    {4618, 0, "an error that prevents further reconnect attempts has occurred"},
    {4620, 0, "client server connection failure"},
    {4890, 0, "temporary index creation failure"},
    {6201, 0, "spooling error while executing lp or lpr"},
    {6213, 0, "unknown windows printing error"},
    {6214, 0, "printing windlg find resource error"},
    {6215, 0, "printing windlg initialization error"},
    {6216, 0, "printing windlg load resource error"},
    {6217, 0, "printing windlg load string failure"},
    {6218, 0, "printing windlg lock resource failure"},
    {6219, 0, "printing windlg no memory"},
    {6220, 0, "printing windlg failed to lock memory"},
    {6221, 0, "printing windlg no hisntance"},
    {6222, 0, "printing windlg no hook"},
    {6223, 0, "printing windlg no template"},
    {6224, 0, "printing windlg struct size"},
    {6225, 0, "printing windlg create IC failure"},
    {6226, 0, "printing windlg default different"},
    {6227, 0, "printing windlg drag and drop mismatch"},
    {6228, 0, "printing windlg print dev mode failure"},
    {6229, 0, "printing windlg error initializing printer"},
    {6230, 0, "printing windlg error loading driver"},
    {6231, 0, "printing windlg no default printer"},
    {6232, 0, "printing windlg no devices"},
    {6233, 0, "printing windlg parse failure"},
    {6234, 0, "printing windlg printer not found"},
    {6235, 0, "printing windlg return default failure"},
    {6236, 0, "printing windlg setup failure"},
    {6240, 0, "failed opening printer DC"},
    {6242, 0, "invalid parametrized substitution format"},
    {6243, 0, "parameter count does not match using parametrized substitutions"},
    {6244, 0, "parametrized substitution result is too long"},
    {6245, 0, "unsupported escape sequence for printing"},
    {6246, 0, "passthrough printing error"},
    {6247, 0, "invalid VOD color specification"},
    {6248, 0, "invalid VOD picture specification or the image is not found"},
    {6250, 0, "invalid PDF import specification"},
    {6252, 0, "print PDF requires either READER or an output file name"},
    {6254, 0, "creating a new PDF document failed"},
    {6255, 0, "adding a page to a PDF document failed"},
    {6256, 0, "ending a PDF document failed"},
    {6257, 0, "adding an image to a PDF document failed"},
    {6270, 0, "spooling error"},
    {6272, 0, "bad initializer for PJL mode"},
    {6274, 0, "print job has been cancelled"},
    {7600, 0, "invalid or missing key start position"},
    {7601, 0, "invalid key length"},
    {7602, 0, "bad key"},
    {7603, 0, "duplicate keys found"},
    {7604, 0, "missing parameters for INDEX"},
    {7605, 0, "invalid index parameter"},
    {7606, 0, "INDEX records in does not match records out"},
    {7607, 0, "not enough memory for INDEX"},
    {7609, 0, "attempt to INDEX a file that is not an internal file"},
    {7610, 0, "invalid INDEX file name"},
    {7611, 0, "INDEX file already exists"},
    {7612, 0, "invalid INDEX work path"},
    {7636, 0, "INDEX interrupted by user"},
    {7699, 0, "bad internal record size for INDEX"},
    {7801, 0, "invalid sort keyword"},
    {7804, 0, "syntax error in SORT - FILE specification"},
    {7805, 0, "syntax error in SORT - RECORD specification"},
    {7806, 0, "syntax error in SORT - ALTS specification"},
    {7807, 0, "syntax error in SORT - MASK specification"},
    {7809, 0, "syntax error in SORT - SUM specification"},
    {7810, 0, "attempt to SORT a file that is not an internal file"},
    {7811, 0, "not enough memory for SORT"},
    {7812, 0, "invalid SORT output file type"},
    {7821, 0, "ALTS value is too large"},
    {7823, 0, "missing MASK specification"},
    {7825, 0, "too many RECORD statements"},
    {7828, 0, "SORT specifications out of order"},
    {7829, 0, "RECORD specification exceeds record length or too many RECORD include specifications"},
    {7830, 0, "RECORD lower limit is greater than upper limit"},
    {7831, 0, "output file record length is too short"},
    {7832, 0, "output file not empty"},
    {7853, 0, "SORT control file not found"},
    {8001, 'D', "number too long"},
    {8002, 0, "window too small for input"},
    {9000, 0, "out of memmory"},
    {9001, 0, "work stack is full"},
    {9002, 0, "RPN stack is full"},
    {9003, 0, "flow stack is full"},
    {9004, 0, "FOR/NEXT stack is full"},
    {9005, 0, "RPN stack is empty"},
    {9006, 0, "too many nested IF, FOR/NEXT or DO/LOOP structures"},
    {9100, 'D', "compiler error"},
    {9111, 0, "code byte count is incorrect"},
    {9112, 0, "source byte count is incorrect"},
    {9201, 0, "invalid access for opening a file"},
    {9203, 0, "invalid create for opening a file"},
    {9301, 0, "invalid number of RPN entries"},
    {9302, 0, "function error"},
    {9303, 0, "invalid function"},
    {9304, 0, "user defined function error"},
    {9305, 0, "user defined function error"},
    {9306, 0, "user defined function stacking error"},
    {9307, 0, "no editor defined or invalid ON error statement"},
    {9308, 0, "utility open file channel is not open"},
    {9309, 0, "corrupt .LM/.QD program file encountered"},
    {9310, 0, "variable index outside of variable table"},
    {9400, 'D', "output file corrupted"},
    {9401, 0, "BTREE verification failed"},
    {9500, 'V', "new errors to be added will start here at 9500"},
    {9501, 'V', "invalid FILTER field specification"},
    {9502, 'V', "SQL READ precedes WRITE"},
    {9985, 'D', "work file missing"},
    {9987, 0, "No source exists for the given file"},
    {9988, 'D', "source line greater than 800 bytes"},
    {9990, 0, "this version was made without HTTP support"},
    {9992, 0, "DEF statement compiler error"},
    {9994, 0, "line reference indicates library, but no libraries active"},
    {9995, 'D', "RPN stack failure"},
    {9996, 0, "library program not found or internal line reference not found"},
    {9997, 0, "unbalanced parenthesis or flow stack error"},
    {9998, 0, "corrupt DIM source"},
    {9999, 'I', "signal an ATTN state"},
    {10000, 'I', "trigger help"},
    {10001, 'I', "trigger function key error trap"},
    {10002, 'I', "input during sleep forces on exit processing"},
    {10003, 'I', "input during fields forces on exit processing"},
    {10004, 'I', "failed accessing registry values"},
    {10005, 'I', "could not find the given ENV variable"},
    {10006, 'I', "does not fit in ENV buffer"},
    {10007, 'I', "there is no config attribute with the give name"},
    {10008, 'I', "bad release format"},
    {10009, 'I', "trap an input slash during primop processing"},
    {10010, 'I', "break triggered by debugger"},
    {10011, 'I', "all odbc file numbers are in use"},
    {10013, 'I', "wsid is already assigned"},
    {10014, 'I', "wsid is already in use in another session"},
    {10015, 'I', "qdserver error qdserver.dat corrupt"},
    {10016, 'I', "qdserver bad locking version - option 33"},
    {10017, 'I', "qdserver problem finding path"},
    {10018, 'I', "qdserver other error"},
    {10019, 'I', "qdserver failed to truncate existing file"},
    {10020, 'I', "qdserver problem re-opening file shared"},
    {10021, 'I', "combo auto complete search not found"},
    {10022, 'I', "shutting down the client"},
};

constexpr bool errorTableIsSorted() {
    for (size_t i = 1; i < sizeof(kErrorTable) / sizeof(kErrorTable[0]); ++i)
        if (kErrorTable[i - 1].code >= kErrorTable[i].code) return false;
    return true;
}
static_assert(errorTableIsSorted(), "error numbers must be ascending and unique");

const ErrorEntry* findErrorEntry(int code) {
    const ErrorEntry* first = kErrorTable;
    const ErrorEntry* last = kErrorTable + sizeof(kErrorTable) / sizeof(kErrorTable[0]);
    while (first < last) {
        const ErrorEntry* middle = first + (last - first) / 2;
        if (middle->code < code)
            first = middle + 1;
        else
            last = middle;
    }
    return (first != kErrorTable + sizeof(kErrorTable) / sizeof(kErrorTable[0]) && first->code == code)
               ? first
               : nullptr;
}

// Appends to a caller's buffer, keeping at most capacity characters.
struct BoundedText {
    char* out;
    int capacity;
    int length = 0;

    void put(const char* text) {
        while (*text && length < capacity) out[length++] = *text++;
    }
    void putInt(int value) {
        char digits[16];
        formatString(digits, sizeof digits, "%i", value);
        put(digits);
    }
};

constexpr const char* kDeprecatedPrefix = "DEPRECATED ERROR: ";
constexpr const char* kDeprecatedSuffix =
    " - This error should never occur in current versions of LM.  This description is for historic "
    "purposes only.";

}  // namespace

int getErrorText(int code, char* out, int maxLength) {
    if (out == nullptr || maxLength <= 0) return 0;
    BoundedText text{out, maxLength - 1};
    if (const ErrorEntry* entry = findErrorEntry(code)) {
        switch (entry->family) {
            case 'D':
                text.put(kDeprecatedPrefix);
                text.put(entry->text);
                text.put(kDeprecatedSuffix);
                break;
            case 'I':
                text.put("INTERNAL ERROR: ");
                text.put(entry->text);
                text.put(" - This error should never occur.");
                break;
            case 'V':
                text.put("DEVELOPMENT ERROR: ");
                text.put(entry->text);
                text.put(
                    " - This error has recently been added and the final error code has not been assigned "
                    "yet.  This error code will change.");
                break;
            default:
                text.put(entry->text);
        }
    } else if (code >= 4200 && code <= 4399) {
        // The deprecated operating-system range: the DOS error is the number
        // less 4200, from 4300 on also read as the Unix error less 4300.
        text.put(kDeprecatedPrefix);
        text.put("DOS/Windows/Novell error ");
        text.putInt(code - 4200);
        if (code >= 4300) {
            text.put(" or Unix/Xenix error ");
            text.putInt(code - 4300);
        }
        text.put(kDeprecatedSuffix);
    } else {
        text.put("Unknown LM error code ");
        text.putInt(code);
        text.put(".");
    }
    out[text.length] = '\0';
    return text.length;
}

int parseDecimal(const char* text, int* value) {
    int64_t number = 0;
    int count = 0;
    while (text[count] >= '0' && text[count] <= '9') {
        number = number * 10 + (text[count] - '0');
        if (number > INT32_MAX) number = INT32_MAX;  // saturate, never overflow
        ++count;
    }
    *value = static_cast<int>(number);
    return count;
}

const char* skipBlanks(const char* text) {
    while (*text == ' ' || *text == '\t') ++text;
    return text;
}

// ---------------------------------------------------------------------------
// Assertions and the fatal path

std::atomic<bool> g_assertionFlag{false};
int g_suppressFatalErrors = 0;
bool g_inFatalError = false;

namespace {

[[noreturn]] void defaultExitProcess(int exitCode) {
    std::exit(exitCode & 255);
}

int defaultFatalErrorHandler(const char*, int exitCode, bool) {
    fatalExit(exitCode);
}

std::atomic<FatalErrorHandler> s_fatalErrorHandler{defaultFatalErrorHandler};
std::atomic<ExitProcessHandler> s_exitProcess{defaultExitProcess};

}  // namespace

void setFatalErrorHandler(FatalErrorHandler handler) {
    s_fatalErrorHandler = handler ? handler : defaultFatalErrorHandler;
}

void setExitProcessHandler(ExitProcessHandler handler) {
    s_exitProcess = handler ? handler : defaultExitProcess;
}

int fatalError(const char* message, int exitCode, bool retryOffered) {
    if (message == nullptr) message = "";
    if (g_suppressFatalErrors) {
        logMessage(0, "Fatal error ignored - message: %s", message);
        return 0;
    }
    logMessage(0, "Fatal error called with message: %s", message);
    if (g_inFatalError) fatalExit(-1);
    g_inFatalError = !retryOffered;
    return s_fatalErrorHandler.load()(message, exitCode, retryOffered);
}

void fatalExit(int exitCode) {
    logMessage(8, "Fatal exit called with exit code %i.", exitCode);
    s_exitProcess.load()(exitCode);
    std::_Exit(exitCode & 255);  // a process-exit handler must not return
}

void assertionFailed(const char* message) {
    if (g_assertionFlag.exchange(true)) fatalExit(-1);
    fatalError(message, -1, false);
}

void reportAssertion(int line, const char* file, const char* expression) {
    char message[1024];
    formatString(message, sizeof message, "lmassertion (%s) failed in %s line %i.", expression, file, line);
    assertionFailed(message);
}

// ---------------------------------------------------------------------------
// Crash reports
//
// A fatal signal is caught on the faulting thread's alternate stack. The
// handler only records what happened and wakes the reporter thread, which
// was started at installation and waits on a semaphore; the reporter logs
// and takes the fatal path (nothing of that is safe inside a signal
// handler). The faulting thread waits: the reporter ends the process, or
// tells it to pass the signal on to a debugger. When nothing ends the
// process within 500 seconds the faulting thread exits with 255 itself.

namespace {

constexpr int kCrashFrames = 32;
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

struct CrashRecord {
    int signal;
    int code;
    void* address;
    uint32_t exceptionCode;
    int frameCount;
    void* frames[kCrashFrames];
};

CrashRecord s_crash;
std::atomic<bool> s_crashFlag{false};
std::atomic<bool> s_crashPassOn{false};
std::atomic<bool> s_reporterRunning{false};
sem_t s_crashSemaphore;
std::once_flag s_crashInstalled;

void writeRaw(const char* text) {
    writeFully(STDERR_FILENO, text, std::strlen(text));
}

// A fault within 64 KiB of the stack pointer is taken for a stack overflow:
// the guard page below a thread's stack is hit by the push or the frame
// that did not fit.
bool isStackOverflowFault(const siginfo_t* info, const void* context) {
    if (context == nullptr) return false;
    const auto* uc = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    auto sp = static_cast<uintptr_t>(uc->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    auto sp = static_cast<uintptr_t>(uc->uc_mcontext.sp);
#else
    (void)uc;
    return false;
#endif
    auto address = reinterpret_cast<uintptr_t>(info->si_addr);
    uintptr_t distance = address > sp ? address - sp : sp - address;
    return distance <= 64 * 1024;
}

uint32_t exceptionCodeOf(int signal, const siginfo_t* info, const void* context) {
    switch (signal) {
        case SIGSEGV:
        case SIGBUS:
            return isStackOverflowFault(info, context) ? LM_EXCEPTION_STACK_OVERFLOW
                                                       : LM_EXCEPTION_ACCESS_VIOLATION;
        case SIGFPE:
            return LM_EXCEPTION_INT_DIVIDE_BY_ZERO;
        case SIGILL:
            return LM_EXCEPTION_ILLEGAL_INSTRUCTION;
        default:
            return LM_EXCEPTION_FATAL_APP_EXIT;
    }
}

// Where a copy of mapped bytes returns when its page faults (copyMappedBytes).
thread_local sigjmp_buf* volatile t_mappedCopyReturn = nullptr;

// From the SIGBUS handler: back into the copy of mapped bytes that faulted,
// if one runs on this thread.
void returnToMappedCopy() {
    if (t_mappedCopyReturn == nullptr) return;
    sigjmp_buf* back = t_mappedCopyReturn;
    t_mappedCopyReturn = nullptr;
    ::siglongjmp(*back, 1);
}

void crashSignalHandler(int signal, siginfo_t* info, void* context) {
    if (signal == SIGBUS) returnToMappedCopy();
    // A second crash (in the reporter, or another thread meanwhile) cannot
    // be reported safely: end at once.
    if (s_crashFlag.exchange(true)) {
        writeRaw("Fatal exit called with exit code -1.\n");
        ::_exit(255);
    }
    s_crash.signal = signal;
    s_crash.code = info ? info->si_code : 0;
    s_crash.address = info ? info->si_addr : nullptr;
    s_crash.exceptionCode = exceptionCodeOf(signal, info, context);
    s_crash.frameCount = ::backtrace(s_crash.frames, kCrashFrames);
    if (!s_reporterRunning.load()) {
        writeRaw(s_crash.exceptionCode == LM_EXCEPTION_STACK_OVERFLOW
                     ? "A stack overflow occurred.\n"
                     : "An unhandled exception has occurred\n");
        ::_exit(255);
    }
    ::sem_post(&s_crashSemaphore);
    for (int round = 0; round < 50000; ++round) {  // 500 seconds in 10 ms steps
        if (s_crashPassOn.load()) {
            // Let the default action (core dump, or the debugger) take the
            // signal: a fault repeats when the handler returns, a signal that
            // was sent is raised again.
            ::signal(signal, SIG_DFL);
            if (info == nullptr || info->si_code <= 0) ::raise(signal);
            return;
        }
        struct timespec pause = {0, 10 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    ::_exit(255);
}

bool debuggerAttached() {
    int fd = ::open("/proc/self/status", O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char status[4096];
    ssize_t length = ::read(fd, status, sizeof status - 1);
    ::close(fd);
    if (length <= 0) return false;
    status[length] = '\0';
    const char* tracer = std::strstr(status, "TracerPid:");
    if (tracer == nullptr) return false;
    int pid = 0;
    parseDecimal(skipBlanks(tracer + 10), &pid);
    return pid != 0;
}

// A message box of the crash path: there is no window, so the text goes to
// the log at level 0 and, when the log is a file, to standard error too.
void showCrashMessage(const char* caption, const char* text) {
    logMessage(0, "%s: %s", caption, text);
    if (getLogFilePath() != nullptr) {
        writeRaw(text);
        writeRaw("\n");
    }
}

void logCrashBacktrace() {
    for (int i = 0; i < s_crash.frameCount; ++i) {
        Dl_info symbol{};
        void* frame = s_crash.frames[i];
        if (::dladdr(frame, &symbol) != 0 && symbol.dli_sname != nullptr) {
            logMessage(
                0, "  #%i %p %s+0x%lx (%s)", i, frame, symbol.dli_sname,
                static_cast<unsigned long>(static_cast<char*>(frame) - static_cast<char*>(symbol.dli_saddr)),
                symbol.dli_fname ? symbol.dli_fname : "?");
        } else {
            logMessage(0, "  #%i %p (%s)", i, frame, symbol.dli_fname ? symbol.dli_fname : "?");
        }
    }
}

enum CrashVerdict { CRASH_PASS_ON, CRASH_HANDLED };

CrashVerdict handleCrash(const CrashRecord& crash) {
    logMessage(0, "An unhandled exception has occurred");
    if (debuggerAttached()) {
        logMessage(0,
                   "A debugger was detected.  No dump file will be generated so that the debugger can handle "
                   "this exception.");
        return CRASH_PASS_ON;
    }
    logMessage(0, "Signal %i (code %i) at address %p", crash.signal, crash.code, crash.address);
    logCrashBacktrace();
    char message[256];
    formatString(message, sizeof message,
                 "An unhandled exception %x was encountered.  %s will now terminate.", crash.exceptionCode,
                 getApplicationName());
    if (g_assertionFlag.exchange(true)) fatalExit(-1);
    fatalError(message, -1, false);
    // The faulting thread cannot resume: a fatal error that returned (fatal
    // errors suppressed) still ends the process.
    fatalExit(-1);
}

void* crashDumpThread(void*) {
    while (::sem_wait(&s_crashSemaphore) != 0) {
        if (errno != EINTR) return nullptr;
    }
    if (s_crash.exceptionCode == LM_EXCEPTION_STACK_OVERFLOW && debuggerAttached()) {
        showCrashMessage("Failed to create crash dump",
                         "A debugger is attached which is preventing a crash dump for this stack overflow "
                         "exception.");
        s_crashPassOn = true;
        return nullptr;
    }
    if (handleCrash(s_crash) == CRASH_PASS_ON) s_crashPassOn = true;
    return nullptr;
}

size_t altStackSize() {
    long minimum = ::sysconf(_SC_SIGSTKSZ);
    size_t size = 256 * 1024;
    if (minimum > 0 && static_cast<size_t>(minimum) * 4 > size) size = static_cast<size_t>(minimum) * 4;
    return size;
}

// The calling thread's alternate signal stack, released when the thread ends.
struct AltStack {
    void* memory = nullptr;
    size_t size = 0;
    ~AltStack() {
        if (memory == nullptr) return;
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        ::sigaltstack(&disable, nullptr);
        ::munmap(memory, size);
    }
};
thread_local AltStack t_altStack;

int startCrashReporter() {
    if (::sem_init(&s_crashSemaphore, 0, 0) != 0) return 9000;
    // The reporter takes no asynchronous signals of the process.
    sigset_t all, previous;
    sigfillset(&all);
    for (int signal : kCrashSignals) sigdelset(&all, signal);
    pthread_sigmask(SIG_SETMASK, &all, &previous);
    pthread_t thread;
    int failed = ::pthread_create(&thread, nullptr, crashDumpThread, nullptr);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (failed != 0) return 9000;
    ::pthread_detach(thread);
    s_reporterRunning = true;
    return 0;
}

}  // namespace

int installCrashAltStack() {
    if (t_altStack.memory != nullptr) return 0;
    size_t size = altStackSize();
    void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) return 9000;
    stack_t stack{};
    stack.ss_sp = memory;
    stack.ss_size = size;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(memory, size);
        return 9000;
    }
    t_altStack.memory = memory;
    t_altStack.size = size;
    return 0;
}

// The SIGBUS action that was in place before copyMappedBytes put its own.
static struct sigaction s_busBefore {};

// SIGBUS outside a copy of mapped bytes goes to the action that was there
// before: it is put back, and the fault repeats when this returns (a signal
// that was sent is raised again).
static void mappedCopyFault(int signal, siginfo_t* info, void* context) {
    returnToMappedCopy();
    (void)context;
    ::sigaction(SIGBUS, &s_busBefore, nullptr);
    if (info == nullptr || info->si_code <= 0) ::raise(signal);
}

bool copyMappedBytes(void* to, const void* from, size_t count) {
    static std::once_flag handlerInstalled;
    std::call_once(handlerInstalled, [] {
        struct sigaction action {};
        action.sa_sigaction = mappedCopyFault;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        ::sigaction(SIGBUS, &action, &s_busBefore);
    });
    sigjmp_buf back;
    // The signal mask is not saved (that would be a system call per copy);
    // after a fault SIGBUS is unblocked again below.
    if (sigsetjmp(back, 0) != 0) {
        sigset_t bus;
        sigemptyset(&bus);
        sigaddset(&bus, SIGBUS);
        ::pthread_sigmask(SIG_UNBLOCK, &bus, nullptr);
        return false;
    }
    t_mappedCopyReturn = &back;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    std::memcpy(to, from, count);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    t_mappedCopyReturn = nullptr;
    return true;
}

int installCrashHandlers() {
    int result = 0;
    std::call_once(s_crashInstalled, [&result] {
        // backtrace loads its unwinder on first use; do that now, not in
        // the signal handler.
        void* frame[1];
        ::backtrace(frame, 1);
        result = startCrashReporter();
        struct sigaction action {};
        action.sa_sigaction = crashSignalHandler;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        for (int signal : kCrashSignals) ::sigaction(signal, &action, nullptr);
    });
    int stackResult = installCrashAltStack();
    return result != 0 ? result : stackResult;
}

// ---------------------------------------------------------------------------
// Polling waits

bool g_clientServerMode = false;
int g_connectionState = 0;
void (*g_processPendingEvents)() = nullptr;
int (*g_processIdleEvents)() = nullptr;

namespace {

ServiceConnectionHook s_serviceConnection = nullptr;
PollDebugSocketHook s_pollDebugSocket = nullptr;
ClientWaitHook s_clientWait = nullptr;
WakeDescriptorHook s_wakeDescriptor = nullptr;
#ifdef LM_TEST_HOOKS
void (*s_sleepHook)(int milliseconds) = nullptr;
#endif

int64_t monotonicMilliseconds() {
    struct timespec now;
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// poll() on up to two descriptors (-1: left out) for input, resumed after a
// signal with the time that is left; false when it timed out. Without any
// descriptor there is nothing to wait for without a time-out.
bool pollForInput(int first, int second, int timeoutMs, bool* firstReady, bool* secondReady) {
    *firstReady = *secondReady = false;
    if (first < 0 && second < 0 && timeoutMs < 0) return false;
    struct pollfd fds[2] = {{first, POLLIN, 0}, {second, POLLIN, 0}};
    int64_t deadline = timeoutMs < 0 ? -1 : monotonicMilliseconds() + timeoutMs;
    for (;;) {
        int n = ::poll(fds, 2, timeoutMs);
        if (n >= 0 || errno != EINTR) break;
        if (deadline >= 0) timeoutMs = int(std::max<int64_t>(0, deadline - monotonicMilliseconds()));
    }
    // A hang-up or an error counts as input: the reader finds out.
    *firstReady = first >= 0 && fds[0].revents != 0;
    *secondReady = second >= 0 && fds[1].revents != 0;
    return *firstReady || *secondReady;
}

// The pause of a round: input arriving on the wake descriptor ends it early,
// a signal does not.
void pauseMilliseconds(int milliseconds) {
#ifdef LM_TEST_HOOKS
    if (s_sleepHook) {
        s_sleepHook(milliseconds);
        return;
    }
#endif
    if (int wake = wakeDescriptor(); wake >= 0) {
        bool unused = false, woken = false;
        pollForInput(-1, wake, milliseconds, &unused, &woken);
        return;
    }
    struct timespec remaining = {milliseconds / 1000, static_cast<long>(milliseconds % 1000) * 1000000L};
    while (::nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void serviceConnection(int64_t timeoutMicroseconds) {
    if (s_serviceConnection) s_serviceConnection(timeoutMicroseconds);
}

// The waiting part of a round: the client link while it is connected; in
// stand-alone mode the in-process client's wait (its input and the wake
// descriptor); else a pause rounded up to whole milliseconds. Each ends
// early when the wake descriptor has input, which the round then serves.
void waitRound(int64_t microSeconds) {
    if (g_clientServerMode && g_connectionState == 0 && s_serviceConnection)
        serviceConnection(microSeconds);
    else if (!g_clientServerMode && s_clientWait)
        s_clientWait(microSeconds);
    else
        pauseMilliseconds(static_cast<int>((microSeconds + 999) / 1000));
}

void pollDebugSocket() {
    if (s_pollDebugSocket) s_pollDebugSocket();
}

void processPendingEvents() {
    if (g_processPendingEvents) g_processPendingEvents();
}

int processIdleEvents() {
    return g_processIdleEvents ? g_processIdleEvents() : 0;
}

}  // namespace

void setServiceConnectionHook(ServiceConnectionHook hook) {
    s_serviceConnection = hook;
}
void setClientWaitHook(ClientWaitHook hook) {
    s_clientWait = hook;
}
void setPollDebugSocketHook(PollDebugSocketHook hook) {
    s_pollDebugSocket = hook;
}
void setWakeDescriptorHook(WakeDescriptorHook hook) {
    s_wakeDescriptor = hook;
}
int wakeDescriptor() {
    return s_wakeDescriptor ? s_wakeDescriptor() : -1;
}

bool waitForInput(int fd, int64_t timeoutUs) {
    int timeoutMs = timeoutUs < 0 ? -1 : static_cast<int>(std::min<int64_t>((timeoutUs + 999) / 1000, INT32_MAX));
    bool ready = false, woken = false;
    pollForInput(fd, wakeDescriptor(), timeoutMs, &ready, &woken);
    pollDebugSocket();
    return ready;
}
#ifdef LM_TEST_HOOKS
void setSleepHookForTest(void (*hook)(int milliseconds)) {
    s_sleepHook = hook;
}
#endif

#ifdef LM_TEST_HOOKS
void testCrashPoint(const char* name) {
    const char* wanted = std::getenv("LM_TEST_CRASH_AT");
    if (!wanted || !name) return;
    size_t length = std::strlen(name);
    if (std::strncmp(wanted, name, length) != 0 || (wanted[length] != 0 && wanted[length] != ':')) return;
    static int passes = 0;
    int pass = wanted[length] == ':' ? std::atoi(wanted + length + 1) : 1;
    if (++passes >= pass) ::kill(::getpid(), SIGKILL);
}
#endif

void sleepMicroseconds(int64_t microSeconds) {
    if (static_cast<uint64_t>(microSeconds) > 100000u) {
        reportAssertion(__LINE__, __FILE__, "BETWEEN(0, 100000, microSeconds)");
        microSeconds = microSeconds < 0 ? 0 : 100000;  // fatal errors suppressed: go on within range
    }
    if (microSeconds == 0) {
        if (g_clientServerMode) serviceConnection(0);
    } else {
        waitRound(microSeconds);
    }
    pollDebugSocket();
    processPendingEvents();
    if (microSeconds > 0) processIdleEvents();
}

void pollEvents() {
    if (g_clientServerMode) serviceConnection(0);
    pollDebugSocket();
    processPendingEvents();
}

int pollWithPause() {
    waitRound(100000);
    pollDebugSocket();
    processPendingEvents();
    return processIdleEvents();
}

void sleepInterruptible(int64_t microSeconds) {
    if (microSeconds <= 0) return;
    if (microSeconds <= 10000) {
        sleepMicroseconds(microSeconds);
        return;
    }
    int64_t pieces = (microSeconds - 10001) / 10000 + 1;
    for (int64_t i = 0; i < pieces; ++i) {
        waitRound(10000);
        pollDebugSocket();
        processPendingEvents();
        processIdleEvents();
    }
    sleepMicroseconds(microSeconds - 10000 * pieces);
}

// ---------------------------------------------------------------------------
// Counted strings and text helpers

namespace {

// Value of an upper-case hexadecimal digit, -1 for anything else.
inline int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bstring* allocateCounted(int32_t length) {
    auto* s = static_cast<bstring*>(std::malloc(sizeof(bstring) + static_cast<size_t>(length)));
    if (s) s->length = length;
    return s;
}

}  // namespace

int toLowerText(char* text) {
    int length = 0;
    for (; text[length]; ++length) text[length] = lowerChar(text[length]);
    return length;
}

const char* findTokenEnd(const char* text) {
    // Compared as signed bytes: 128 and up count as below the blank.
    while (static_cast<signed char>(*text) > ' ' && *text != ',') ++text;
    return text;
}

void trimTrailingBlanks(char* text) {
    size_t length = std::strlen(text);
    while (length > 0 && static_cast<unsigned char>(text[length - 1]) <= ' ') --length;
    text[length] = '\0';
}

int decodeHexString(const bstring* in, bstring** out) {
    int32_t length = in->length;
    if (length < 0) return 410;
    const char* digits = in->text();
    while (length > 0 && digits[length - 1] == ' ') --length;
    if (length % 2 != 0) return 410;
    for (int32_t i = 0; i < length; ++i)
        if (hexDigitValue(upperChar(digits[i])) < 0) return 410;
    bstring* result = allocateCounted(length / 2);
    if (result == nullptr) return 9000;
    for (int32_t i = 0; i < length / 2; ++i)
        result->text()[i] = static_cast<char>(hexDigitValue(upperChar(digits[2 * i])) * 16 +
                                              hexDigitValue(upperChar(digits[2 * i + 1])));
    *out = result;
    return 0;
}

char* copyToNewText(int n, const char* bytes) {
    if (n < 0) return nullptr;
    auto* text = static_cast<char*>(std::malloc(static_cast<size_t>(n) + 1));
    if (text == nullptr) return nullptr;
    if (n > 0) std::memcpy(text, bytes, static_cast<size_t>(n));
    text[n] = '\0';
    return text;
}

int countedToText(int size, const bstring* s, char* buffer) {
    if (size <= 0) return 0;
    int count = s->length < 0 ? 0 : s->length;
    if (count > size - 1) count = size - 1;
    std::memcpy(buffer, s->text(), static_cast<size_t>(count));
    buffer[count] = '\0';
    return count;
}

char* countedToNewText(const bstring* s) {
    return copyToNewText(s->length, s->text());
}

int textToCounted(int max, bstring* out, const char* text) {
    size_t length = std::strlen(text);
    if (max < 0) max = 0;
    if (length > static_cast<size_t>(max)) length = static_cast<size_t>(max);
    out->length = static_cast<int32_t>(length);
    std::memcpy(out->text(), text, length);
    return out->length;
}

bstring* newCountedString(const char* text) {
    size_t length = std::strlen(text);
    if (length > static_cast<size_t>(INT32_MAX)) return nullptr;
    bstring* s = allocateCounted(static_cast<int32_t>(length));
    if (s) std::memcpy(s->text(), text, length);
    return s;
}

int copyTextLimited(const char* text, int* capacity, char* buffer) {
    size_t length = std::strlen(text);
    if (*capacity < 0 || length > static_cast<size_t>(*capacity)) return 10006;  // does not fit
    std::memcpy(buffer, text, length);
    *capacity = static_cast<int>(length);
    return 0;
}

int parseHex(int count, const char* text, int* value) {
    uint32_t number = 0;
    if (count > 0) {
        if (count > 8) return 0;
        for (int i = 0; i < count; ++i) {
            int digit = hexDigitValue(text[i]);
            if (digit < 0) return 0;
            number = number * 16 + static_cast<uint32_t>(digit);
        }
        *value = static_cast<int>(number);
        return count;
    }
    if (count < 0) return 0;
    int digits = 0;
    while (static_cast<unsigned char>(text[digits]) > ' ') {
        int digit = hexDigitValue(text[digits]);
        if (digit < 0 || digits == 4) return 0;
        number = number * 16 + static_cast<uint32_t>(digit);
        ++digits;
    }
    if (digits == 0) return 0;
    *value = static_cast<int>(number);
    return digits;
}

int parseNumberSkipBlanks(const char* text, int* value) {
    const char* start = text;
    text = skipBlanks(text);
    text += parseDecimal(text, value);
    text = skipBlanks(text);
    return static_cast<int>(text - start);
}

int parseNumberToken(const char* text, int* value) {
    const char* start = text;
    text = skipBlanks(text);
    int number;
    int digits = parseDecimal(text, &number);
    if (digits == 0) return 0;
    text += digits;
    if (*text != ',' && static_cast<signed char>(*text) > ' ') return 0;
    *value = number;
    text = skipBlanks(text);
    return static_cast<int>(text - start);
}

int powerOfTen(int exponent, double* x) {
    static constexpr long double kSmallPowers[10] = {1.0L, 1e1L, 1e2L, 1e3L, 1e4L,
                                                     1e5L, 1e6L, 1e7L, 1e8L, 1e9L};
    if (*x == 0.0) return 0;  // 0 times any power stays 0 (never 0 * inf)
    int64_t e = exponent < 0 ? -static_cast<int64_t>(exponent) : exponent;
    long double factor = 1.0L;
    for (int64_t i = 0; i < e / 100 && !std::isinf(factor); ++i) factor *= 1e100L;
    for (int64_t i = 0; i < (e % 100) / 10; ++i) factor *= 1e10L;
    factor *= kSmallPowers[e % 10];
    long double result = exponent > 0 ? *x * factor : *x / factor;
    *x = static_cast<double>(result);
    return 0;
}

bool isLeapYear(int yearInCentury, int century) {
    return yearInCentury != 0 ? yearInCentury % 4 == 0 : century % 4 == 0;
}

int formatString(char* buffer, size_t bufferSize, const char* format, ...) {
    if (bufferSize == 0) return 0;
    va_list args;
    va_start(args, format);
    int length = std::vsnprintf(buffer, bufferSize, format, args);
    va_end(args);
    if (length < 0) {
        buffer[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(length) < bufferSize ? length : static_cast<int>(bufferSize - 1);
}

// ---------------------------------------------------------------------------
// Collation and justification

namespace {

constexpr unsigned char alternateCollationEntry(int i) {
    if (i >= '0' && i <= '9') return static_cast<unsigned char>(i - '0' + 176);
    if (i >= 176 && i <= 185) return static_cast<unsigned char>(i - 176 + '0');
    return static_cast<unsigned char>(i);
}

}  // namespace

constexpr std::array<unsigned char, 256> makeAlternateCollation() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) table[i] = alternateCollationEntry(i);
    return table;
}

// Constant-initialised, so that it is ready before any start-up code runs.
std::array<unsigned char, 256> g_alternateCollation = makeAlternateCollation();

void initAlternateCollation() {
    g_alternateCollation = makeAlternateCollation();
}

int compareCountedStrings(const bstring* left, const bstring* right, int collate) {
    int32_t leftLength = left->length < 0 ? 0 : left->length;
    int32_t rightLength = right->length < 0 ? 0 : right->length;
    int32_t common = leftLength < rightLength ? leftLength : rightLength;
    const auto* l = reinterpret_cast<const unsigned char*>(left->text());
    const auto* r = reinterpret_cast<const unsigned char*>(right->text());
    for (int32_t i = 0; i < common; ++i) {
        if (l[i] == r[i]) continue;
        if (collate == 1) {
            int difference = g_alternateCollation[l[i]] - g_alternateCollation[r[i]];
            if (difference != 0) return difference;
            continue;
        }
        return l[i] - r[i];
    }
    return leftLength - rightLength;
}

int justifyText(const bstring* s, char* field, int width, int kind, bool soflowIgnored) {
    if (width < 1) width = 1;
    const char* text = s->text();
    int32_t length = s->length < 0 ? 0 : s->length;
    while (length > 0 && *text == ' ') {
        ++text;
        --length;
    }
    while (length > 0 && text[length - 1] == ' ') --length;
    if (length > width) {
        if (!soflowIgnored) return 58;  // string overflow
        length = width;
    }
    std::memset(field, ' ', static_cast<size_t>(width));
    int offset = 0;
    if (kind == JUSTIFY_CENTRE)
        offset = (width - length) / 2;
    else if (kind == JUSTIFY_RIGHT)
        offset = width - length;
    std::memcpy(field + offset, text, static_cast<size_t>(length));
    return 0;
}

// ---------------------------------------------------------------------------
// Byte order and the application name

void fromBigEndian32(void* p) {
    uint32_t value = readBigEndian32(static_cast<const uint8_t*>(p));
    std::memcpy(p, &value, sizeof value);
}

void reverseBytes(int length, void* bytes) {
    if (static_cast<unsigned>(length) > 16u) {
        reportAssertion(__LINE__, __FILE__, "length<=16");
        return;
    }
    auto* b = static_cast<unsigned char*>(bytes);
    for (int i = 0, j = length - 1; i < j; ++i, --j) {
        unsigned char swap = b[i];
        b[i] = b[j];
        b[j] = swap;
    }
}

namespace {
char* s_applicationName = nullptr;
}

int setApplicationName(const char* name) {
    if (name != nullptr && std::strlen(name) > 100) return 4129;  // file name is too long
    freeApplicationName();
    if (name == nullptr) return 0;
    s_applicationName = copyToNewText(static_cast<int>(std::strlen(name)), name);
    lmassert(s_applicationName);
    return 0;
}

const char* getApplicationName() {
    return s_applicationName ? s_applicationName : "Lumora!";
}

void freeApplicationName() {
    std::free(s_applicationName);
    s_applicationName = nullptr;
}
