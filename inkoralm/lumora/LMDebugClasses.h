// The block protocol between the editor and a Lumora runtime, as both Lumora
// engines (syntax and debugger) speak it: the block framing and its reader,
// the block ids, the debug channels, the interpreter states, the engine state
// word, the queued request, the STATUS sub-commands, the breakpoint and
// open-file records, and the texts used for logging and display.
//
// Block (both directions), integers big-endian:
//   offset  width  meaning
//   0       4      total length of the block, header included (signed)
//   4       4      block id (signed)
//   8       n-8    payload: int32 values, or a text that runs to the end
//
// The reader trusts nothing: a total length below 8 (other than 4, a bare
// length word that carries nothing), or above MAX_DEBUG_BLOCK, ends the link
// before anything is allocated for it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace inkora {

// ---- block ids ---------------------------------------------------------------

enum DebugMessageId : int32_t {
    FORCE_BREAK = 1,                // editor: break the running program (no payload)
    ISSUE_COMMAND = 2,              // editor: one command line (text)
    FORCE_BREAK_RESPONSE = 101,     // runtime: the break was passed on
    ENTER_INPUT_MODE = 102,         // runtime: int32 state, int32 last error; waits for a command
    ISSUE_COMMAND_RESPONSE = 103,   // runtime: int32 result of taking the command (0 accepted)
    DEBUGGER_FILE_DATA = 104,       // runtime: int32 channel, text written to DEBUG:n
    DEBUG_VARIABLE_BREAK = 105,     // runtime: stopped at a variable breakpoint (name)
    DEBUG_FUNCTION_BREAK = 106,     // runtime: stopped at a function breakpoint (name)
    DEBUG_LINE_BREAK = 107,         // runtime: int32 line, int32 clause
    DEBUG_BEGIN_BREAK = 108,        // runtime: stopped at the start of the program
    SYNTAX_ERROR_INDENT = 109,      // runtime: int32 position of the error in the echoed line
    DEBUG_MESSAGE_LOG = 110,        // runtime: int32 sender, int32 level, text
    TERMINATE_CONNECTION = 200,     // runtime: the link closes
};

// Debug channels: command output redirected with " >debug:" and the number.
constexpr int32_t DEBUG_CHANNEL_LIST = 2;      // program listings
constexpr int32_t DEBUG_CHANNEL_EVAL = 250;    // evaluation results, the readiness probe
constexpr int32_t DEBUG_CHANNEL_CHDIR = 261;   // the runtime's current folder
constexpr int32_t DEBUG_CHANNEL_STATUS = 262;  // STATUS pages
constexpr int32_t DEBUG_CHANNEL_USER = 1025;   // output of commands the user typed

constexpr int32_t DEBUG_BLOCK_HEADER = 8;
// The largest block the editor accepts; the runtime gathers channel output
// in pieces of 2000 bytes, so a longer block is a broken or hostile peer.
constexpr int32_t MAX_DEBUG_BLOCK = 64 * 1024;
// The longest command text the runtime takes (it answers 1060 beyond it).
constexpr size_t MAX_COMMAND_TEXT = 2000;

// ---- interpreter states --------------------------------------------------------

using TLMRuntimeState = int32_t;
constexpr TLMRuntimeState lmsUnknown = 0;
constexpr TLMRuntimeState lmsRun = 1;
constexpr TLMRuntimeState lmsError = 3;
constexpr TLMRuntimeState lmsStep = 7;
constexpr TLMRuntimeState lmsReady = 14;

// "(unknown)", "Run", ... "Ready"; "Unknown State Index" outside 0 to 14.
std::string DebugStateText(TLMRuntimeState state);

// ---- engine state word -----------------------------------------------------------

// Bit numbers of TDebugStateFlags. Bits 0-3 and 6 carry the link state; any
// other bit n means a request of kind n was sent and its 102 not handled yet.
enum TDebugStateBit : uint8_t {
    dsActiveSession = 0,
    dsUserInput = 1,
    dsCmdIssued = 2,  // also the kind of step and go-to commands
    dsCmdResponse = 3,
    dsBreakIssued = 4,
    dsBreakResponse = 5,
    dsTerminate = 6,
    dsUserCmd = 7,
    dsReset = 8,
    dsActiveUserCMD = 9,
    dsWatchData = 10,
    dsToolTipEval = 11,
    dsEvalModData = 12,
    dsEvalModValue = 13,
    dsEvalCondition = 14,
    dsListSource = 15,
    dsGetCurrentDrive = 16,
    dsSyntaxCheck = 17,
    dsSyntaxCheckDone = 18,
    dsLineRecheck = 19,
    dsBreakHit = 20,
    dsLoadSource = 21,
    dsSaveProgram = 22,
    dsStatusRequest = 23,
    dsBreakPending = 24,
};
using TDebugStateFlags = uint32_t;
constexpr TDebugStateFlags Flag(TDebugStateBit bit) { return TDebugStateFlags(1) << bit; }
constexpr bool HasFlag(TDebugStateFlags flags, TDebugStateBit bit) { return (flags & Flag(bit)) != 0; }

// ", ActiveSession, UserInput" without the first comma: the names of the set
// bits among 0-13, 16 and 17 in rising order; empty for none.
std::string DebugStatusFlagsText(TDebugStateFlags flags);

// Log text of a block id ("Enter Input Mode", ... "Unknown CMD ID: n").
std::string DebugCommandText(int32_t id);

// ---- requests -----------------------------------------------------------------

// One queued command. Kind is the state bit the request sets (2 to 23).
struct TRequest {
    std::string Wire;  // the complete ISSUE_COMMAND block
    std::string Text;  // the command text, where the engine keeps it
    uint8_t Kind = 0;
    uint8_t StatusIndex = 0;
};

// Blanks and control characters removed at both ends.
std::string TrimText(std::string_view text);
// The four bytes of value, most significant first.
std::string IntToBigEndianStr(int32_t value);
// The ISSUE_COMMAND block of a (trimmed) command text.
std::string CommandBlock(std::string_view text);
// The FORCE_BREAK block: 00 00 00 08 00 00 00 01.
std::string ForceBreakBlock();

// The texts appended to "status" for each page index (0 general ... 7 BREAK).
constexpr int STATUS_PAGE_COUNT = 8;
extern const char* const StatusSubCommands[STATUS_PAGE_COUNT];
constexpr uint8_t STATUS_GENERAL = 0, STATUS_STACK = 1, STATUS_ENV = 2, STATUS_ATTRI = 3, STATUS_FILES = 4,
                  STATUS_SUBS = 5, STATUS_CONFIG = 6, STATUS_BREAK = 7;
// "status" + the entry + " >debug:262".
std::string StatusCommand(uint8_t index);

// ---- records -------------------------------------------------------------------

struct TBreakpoint {
    std::string Id;  // upper case: a line number, a variable or function name, or "BEGIN"
    std::string Condition;
    std::string FileName;
    int32_t PassCount = 0;  // 0 or less: none
    int32_t Count = 0;      // hits since the last reset
    int32_t BPType = 0;     // 0 line, 1 variable, 2 function, 3 program start
};
// The type words of the break message, by BPType.
const char* BreakpointTypeWord(int32_t bpType);

struct TFileStat {
    int32_t LockedRecord = -1;
    std::string Name;
    std::string Number;  // three digits
    std::string Attributes;
    int32_t SCol = 0, SRow = 0, ECol = 0, ERow = 0;
    std::string Parent;
    int32_t RecordLength = 0, CurrentRecord = 0;
    std::string KeyFile;
    std::vector<std::string> KeyFields;  // "position,length" per key segment

    bool IsNotConsole() const { return Name.find(":CON:") == std::string::npos; }
    bool HasKeyFile() const { return !TrimText(KeyFile).empty(); }
    bool IsLocked() const { return LockedRecord != -1; }
};

// ---- runtime error texts ---------------------------------------------------------

// The error-code file: the data folder's "ErrCodes.dat", or when the data
// folder has none the one the build writes beside the program.
std::string ErrCodesFilePath();
// The text of a runtime error number from the error-code file (section
// "codes", key the number padded to four digits), else
// "(Unknown error code [n])". Never fails.
std::string ErrorCodeText(int32_t code);
// The same from a given file (tests, and callers that know the file).
std::string ErrorCodeTextFrom(const std::string& errCodesFile, int32_t code);

// ---- block reader -----------------------------------------------------------------

struct TDebugBlock {
    int32_t Id = 0;
    std::string Payload;
    // The index-th int32 of the payload; 0 where the payload is too short
    // (a short block never reads beyond what arrived).
    int32_t IntAt(size_t index) const;
    // The payload from byte offset on (a text that runs to the end).
    std::string TextFrom(size_t offset) const;
};

// Cuts the byte stream of a link into blocks. Bytes are pushed as they
// arrive; Next gives complete blocks one by one. A bad length makes the
// reader failed for good: the link must close.
class TDebugBlockReader {
public:
    void Push(const char* data, size_t length);
    // A complete block, or none (more bytes needed, or failed).
    std::optional<TDebugBlock> Next();
    bool Failed() const { return m_failed; }
    int32_t FailedLength() const { return m_failedLength; }
    size_t Buffered() const { return m_buffer.size() - m_start; }

private:
    std::string m_buffer;
    size_t m_start = 0;
    bool m_failed = false;
    int32_t m_failedLength = 0;
};

// ---- small text helpers shared by the engines ----------------------------------------

// The lines of a text split at CR LF, LF or CR (a final line break adds no
// empty line), as a string list's text setter does.
std::vector<std::string> SplitLines(std::string_view text);
std::string UpperCaseText(std::string_view text);
std::string LowerCaseText(std::string_view text);
bool SameText(std::string_view a, std::string_view b);
// A decimal integer (optional sign, nothing else); none otherwise.
std::optional<int32_t> ReadInteger(std::string_view text);
// The text with its extension (from the last '.' after the last separator)
// replaced by extension ("" removes it).
std::string ChangeFileExt(std::string_view path, std::string_view extension);
std::string ExtractFileExt(std::string_view path);
// True when a name starts with "\" or with a drive letter and a colon.
bool HasRootOrDrive(std::string_view name);

}  // namespace inkora
