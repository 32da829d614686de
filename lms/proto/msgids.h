// The remote-call message set between runtime and client.
//
// A call has an id from 10003 to 10091 and ends in _CALL; its reply has the
// id 20000 minus the call's id and ends in _RET. One-way messages (_ASYNC)
// have ids from 10094 to 10143 and are never answered. Ids without a name are
// never sent.
//
// Each row gives the direction and the shape of what the runtime receives:
// a string of argument kinds, checked before any handler sees the message:
//   'i'  a 32-bit value (length -1)
//   'b'  a data block or an absent argument (length > 0 or -2)
//   '.'  any argument
//   '|'  the arguments after it may be missing (when present they must match)
//   '#'  a bare frame without an argument list (resynchronisation)
// nullptr: the runtime never receives this message; one that arrives is refused.
// Arguments beyond the shape are tolerated.
#pragma once

#include <cstdint>

enum MessageDirection : uint8_t {
    TO_CLIENT = 1,   // runtime to client
    TO_RUNTIME = 2,  // client to runtime
    BOTH_WAYS = 3,
};

// LM_REMOTE_CALLS(X): X(stem, call id, direction, call shape, reply shape).
// The shapes are those the runtime receives: the call's for client calls, the
// reply's for runtime calls.
#define LM_REMOTE_CALLS(X)                                                          \
    X(CHECK_VERSION, 10003, TO_CLIENT, nullptr, "i")                                \
    X(SET_RECONNECT_ID, 10004, TO_CLIENT, nullptr, "")                              \
    X(GET_PLATFORM_CONFIG, 10005, TO_CLIENT, nullptr, "bbbb")                       \
    X(LOAD_ALTERNATE_VERSION, 10006, TO_CLIENT, nullptr, "i")                       \
    X(START_ALTERNATE_VERSION, 10007, TO_CLIENT, nullptr, "")                       \
    X(INIT_PROGRAM_FILE_TRANSFER, 10008, TO_CLIENT, nullptr, "i")                   \
    X(TRANSFER_PROGRAM_FILE_DATA, 10009, TO_CLIENT, nullptr, "i")                   \
    X(FINISH_PROGRAM_FILE_TRANSFER, 10010, TO_CLIENT, nullptr, "i")                 \
    X(RESYNC, 10011, BOTH_WAYS, "#", "#")                                           \
    X(FATALERROR, 10012, TO_CLIENT, nullptr, "i")                                   \
    X(LMMAINEXITTING, 10013, TO_CLIENT, nullptr, "")                                \
    X(VERIFY_MESSAGES, 10014, BOTH_WAYS, "", "")                                    \
    X(SCREEN, 10016, TO_CLIENT, nullptr, "i|b")                                     \
    X(LINPUT, 10017, TO_CLIENT, nullptr, "ibbbi")                                   \
    X(KEYBOARD, 10018, TO_CLIENT, nullptr, "i")                                     \
    X(FIELDS, 10019, TO_CLIENT, nullptr, "i|bb")                                    \
    X(DLLCALL, 10020, TO_CLIENT, nullptr, "ibb")                                    \
    X(REMAPKEY, 10021, TO_CLIENT, nullptr, "i")                                     \
    X(GET_ENV_OPEN, 10022, TO_CLIENT, nullptr, "ib")                                \
    X(STATUSFONTS, 10023, TO_CLIENT, nullptr, ".b")                                 \
    X(LMCLIENTCLOSE, 10024, TO_RUNTIME, "i", nullptr)                               \
    X(MENUINPUTINFO, 10025, TO_CLIENT, nullptr, "b")                                \
    X(MENUDISPLAY, 10026, TO_CLIENT, nullptr, "i")                                  \
    X(MENUCHANGE, 10027, TO_CLIENT, nullptr, "i")                                   \
    X(MENUGETOPTION, 10028, TO_CLIENT, nullptr, "i")                                \
    X(MENUGETDATA, 10029, TO_CLIENT, nullptr, "b")                                  \
    X(GET_ENV_VALUE, 10030, TO_CLIENT, nullptr, "ib")                               \
    X(GET_FONT_NAME, 10031, TO_CLIENT, nullptr, "b")                                \
    X(OPENDLLSCREEN, 10032, TO_CLIENT, nullptr, "i")                                \
    X(CONFIGWAIT, 10033, TO_CLIENT, nullptr, "i")                                   \
    X(CLIENTSHELL, 10034, TO_CLIENT, nullptr, "i")                                  \
    X(KEYBOARDSHELL, 10035, TO_RUNTIME, "b|i", nullptr)                             \
    X(SESSIONID, 10036, TO_CLIENT, nullptr, "iii")                                  \
    X(GETPICTUREDATA, 10037, TO_RUNTIME, "b", nullptr)                              \
    X(GET_SYSTEM_PICTURE, 10038, TO_RUNTIME, "b", nullptr)                          \
    X(PRINTSCREEN, 10039, TO_RUNTIME, "iib", nullptr)                               \
    X(GETCURRENTDAYS, 10040, TO_RUNTIME, "", nullptr)                               \
    X(INIT_CONFIG_GUI, 10041, TO_CLIENT, nullptr, "i")                              \
    X(VEX_PROPERTY, 10042, TO_CLIENT, nullptr, "ib")                                \
    X(VEX_INVOKE, 10043, TO_CLIENT, nullptr, "ibb")                                 \
    X(CTRLYHELP, 10044, TO_RUNTIME, "", nullptr)                                    \
    X(SCREEN_OPEN, 10045, TO_CLIENT, nullptr, "|b")                                 \
    X(SET_DIRECTORY, 10046, TO_CLIENT, nullptr, "i")                                \
    X(PRINTER_OPEN, 10047, TO_CLIENT, nullptr, "ii|bii")                            \
    X(PRINTER_CLOSE, 10048, TO_CLIENT, nullptr, "i")                                \
    X(PRINTER_SPOOL, 10049, TO_CLIENT, nullptr, "ib")                               \
    X(GET_PRINTER_LIST, 10050, TO_CLIENT, nullptr, "ib")                            \
    X(OPEN_FILE, 10051, TO_CLIENT, nullptr, "ii")                                   \
    X(WRITE_FILE, 10052, TO_CLIENT, nullptr, "ii")                                  \
    X(CLOSE_FILE, 10053, TO_CLIENT, nullptr, "ii")                                  \
    X(FIND_FULL_PATH, 10054, TO_CLIENT, nullptr, "ib")                              \
    X(DELETE_FILE, 10055, TO_CLIENT, nullptr, "ii")                                 \
    X(GET_PDF_DATA, 10056, TO_RUNTIME, "b", nullptr)                                \
    X(GET_WINDOW_INFO, 10057, TO_CLIENT, nullptr, "b")                              \
    X(READ_FILE, 10058, TO_CLIENT, nullptr, "ii|b")                                 \
    X(MSGBOX, 10059, TO_CLIENT, nullptr, "i")                                       \
    X(FONT_SIZE_POSN, 10060, TO_CLIENT, nullptr, "i")                               \
    X(SET_ICON, 10061, TO_CLIENT, nullptr, "i")                                     \
    X(GETFIELDSCONFIG, 10062, TO_CLIENT, nullptr, "b")                              \
    X(CONFIG_ATTRIBUTE, 10063, TO_CLIENT, nullptr, "b")                             \
    X(SELECT_CHOICE, 10064, TO_CLIENT, nullptr, "i")                                \
    X(MAINWINDOW, 10065, TO_CLIENT, nullptr, "|b")                                  \
    X(FILEDIALOG, 10066, TO_CLIENT, nullptr, "ib")                                  \
    X(CURTAB, 10067, TO_CLIENT, nullptr, "i")                                       \
    X(FIND_FILES, 10068, TO_CLIENT, nullptr, "ib")                                  \
    X(FILE_SPACE, 10069, TO_CLIENT, nullptr, "ib")                                  \
    X(FILE_ISDIRECTORY, 10070, TO_CLIENT, nullptr, "ii")                            \
    X(MONITOR_COUNT, 10071, TO_CLIENT, nullptr, "i")                                \
    X(MONITOR_INFO, 10072, TO_CLIENT, nullptr, "i|b")                               \
    X(CURWINDOW, 10073, TO_CLIENT, nullptr, "ii")                                   \
    X(SAVE_SCREEN, 10074, TO_CLIENT, nullptr, "i")                                  \
    X(IS_MARKED_LINE, 10075, TO_CLIENT, nullptr, "i")                               \
    X(READ_SCREEN, 10076, TO_CLIENT, nullptr, "b")                                  \
    X(SET_FILE_TIME, 10077, TO_CLIENT, nullptr, "ii")                               \
    X(IS_REGULAR_NAME, 10078, TO_CLIENT, nullptr, "ii")                             \
    X(RENAME_FILE, 10079, TO_CLIENT, nullptr, "ii")                                 \
    X(RMDIR, 10080, TO_CLIENT, nullptr, "ii")                                       \
    X(MKDIR, 10081, TO_CLIENT, nullptr, "ii")                                       \
    X(IS_REGULAR_FD, 10082, TO_CLIENT, nullptr, "ii")                               \
    X(SEEKFILE, 10083, TO_CLIENT, nullptr, "ib")                                    \
    X(GET_FILE_TIME, 10084, TO_CLIENT, nullptr, "iib")                              \
    X(GET_FILE_SIZE, 10085, TO_CLIENT, nullptr, "ib")                               \
    X(TRUNCATE_FILE, 10086, TO_CLIENT, nullptr, "ii")                               \
    X(UNLOCK_FILE, 10087, TO_CLIENT, nullptr, "ii")                                 \
    X(LOCK_FILE, 10088, TO_CLIENT, nullptr, "ii")                                   \
    X(MAKE_SYNC_PATH, 10089, TO_CLIENT, nullptr, "b")                               \
    X(GET_CLIENT_PLATFORM, 10090, TO_CLIENT, nullptr, "bbbbbbb|b")                  \
    X(UNATTENDED_INPUT, 10091, TO_RUNTIME, "b", nullptr)

// LM_ONE_WAY_MESSAGES(X): X(name, id, direction, shape received by the runtime).
#define LM_ONE_WAY_MESSAGES(X)                                   \
    X(KEEP_ALIVE_ASYNC, 10094, BOTH_WAYS, "")                    \
    X(DEBUGGERKEY_ASYNC, 10097, TO_CLIENT, nullptr)              \
    X(DEBUGCONSOLEOFF_ASYNC, 10098, TO_CLIENT, nullptr)          \
    X(KEYBOARD_MOUSE_ASYNC, 10099, TO_RUNTIME, "")               \
    X(CONFIG_EXIT_ASYNC, 10100, TO_CLIENT, nullptr)              \
    X(PROGRAM_CONTROL_ASYNC, 10101, TO_CLIENT, nullptr)          \
    X(GUIPRINTSCREEN_ASYNC, 10102, TO_CLIENT, nullptr)           \
    X(MENUNONRETAINED_ASYNC, 10103, TO_CLIENT, nullptr)          \
    X(FORCE_VIOLATION_CLIENT_ASYNC, 10104, TO_CLIENT, nullptr)   \
    X(LOG_MESSAGES_ASYNC, 10105, TO_CLIENT, nullptr)             \
    X(CLIENT_TERMINATING_ASYNC, 10106, TO_RUNTIME, "")           \
    X(TERM_INIT_ASYNC, 10109, TO_CLIENT, nullptr)                \
    X(CONFIG_COLOR_ASYNC, 10110, TO_CLIENT, nullptr)             \
    X(ATTRIBUTE_CLEAR_ASYNC, 10111, TO_CLIENT, nullptr)          \
    X(SLUPDATE_ALL_ASYNC, 10112, TO_CLIENT, nullptr)             \
    X(SLUPDATE_PART_ASYNC, 10113, TO_CLIENT, nullptr)            \
    X(SET_ENV_VALUE_ASYNC, 10114, TO_CLIENT, nullptr)            \
    X(SCREEN_CHAIN_ASYNC, 10115, TO_CLIENT, nullptr)             \
    X(CONFIG_MSG_ASYNC, 10116, TO_CLIENT, nullptr)               \
    X(CONFIG_PREFIX_ASYNC, 10117, TO_CLIENT, nullptr)            \
    X(CONFIG_PRINT_ASYNC, 10118, TO_CLIENT, nullptr)             \
    X(SET_TIP_LENGTH_ASYNC, 10119, TO_CLIENT, nullptr)           \
    X(SCREEN_SWITCH_ASYNC, 10120, TO_CLIENT, nullptr)            \
    X(SCREENTITLE_ASYNC, 10121, TO_CLIENT, nullptr)              \
    X(SCREEN_CLEAR_ASYNC, 10122, TO_CLIENT, nullptr)             \
    X(DEFAULT_PDF_ASYNC, 10123, TO_CLIENT, nullptr)              \
    X(SETCANCLOSE_ASYNC, 10124, TO_CLIENT, nullptr)              \
    X(SETMAXVERSION_ASYNC, 10125, TO_CLIENT, nullptr)            \
    X(CONFIGPICTCACHE_ASYNC, 10126, TO_CLIENT, nullptr)          \
    X(FIELDSPRINTLN_ASYNC, 10127, TO_CLIENT, nullptr)            \
    X(SET_UKNOWN_ERR_ASYNC, 10128, TO_RUNTIME, "i")              \
    X(SET_SCREENTIME_ASYNC, 10129, TO_CLIENT, nullptr)           \
    X(FREEZE_ASYNC, 10130, TO_CLIENT, nullptr)                   \
    X(THAW_ASYNC, 10131, TO_CLIENT, nullptr)                     \
    X(MENUSETOPTION_ASYNC, 10132, TO_CLIENT, nullptr)            \
    X(SETFIELDSCONFIG_ASYNC, 10133, TO_CLIENT, nullptr)          \
    X(ERROR_VARIABLE_ASYNC, 10134, TO_RUNTIME, "ii")             \
    X(DELETE_SCREEN_ASYNC, 10135, TO_CLIENT, nullptr)            \
    X(RESTORE_SCREEN_ASYNC, 10136, TO_CLIENT, nullptr)           \
    X(LOG_EVENT_ASYNC, 10137, TO_RUNTIME, "ib")                  \
    X(SET_RECONNECT_TIMEOUTS_ASYNC, 10138, TO_CLIENT, nullptr)   \
    X(SET_CURRENT_INSERT_MODE_ASYNC, 10139, TO_CLIENT, nullptr)  \
    X(CLIENT_LOGOFF_ASYNC, 10140, TO_CLIENT, nullptr)            \
    X(KEYSTROKE_VALUE_ASYNC, 10141, TO_RUNTIME, "i")             \
    X(FILTER_DELIMITERS_ASYNC, 10142, TO_CLIENT, nullptr)        \
    X(SET_COPY_SORT_INDEX_ACTIVE_ASYNC, 10143, TO_CLIENT, nullptr)

enum MessageId : int32_t {
#define LM_CALL_IDS(stem, id, dir, callShape, replyShape) stem##_CALL = id, stem##_RET = 20000 - id,
#define LM_ASYNC_IDS(name, id, dir, shape) name = id,
    LM_REMOTE_CALLS(LM_CALL_IDS) LM_ONE_WAY_MESSAGES(LM_ASYNC_IDS)
#undef LM_CALL_IDS
#undef LM_ASYNC_IDS
};

// The id ranges of the flow control.
constexpr int32_t FIRST_MESSAGE_ID = 9909;
constexpr int32_t LAST_MESSAGE_ID = 10143;
constexpr int32_t FIRST_REPLY_ID = 9908, LAST_REPLY_ID = 9999;
constexpr int32_t FIRST_CALL_ID = 10001, LAST_CALL_ID = 10092;
constexpr int32_t FIRST_DROPPABLE_ID = 10093, LAST_DROPPABLE_ID = 10095;
constexpr int32_t FIRST_BATCHED_ID = 10108, LAST_BATCHED_ID = 10144;
// The ids that may pass before the client's release has been checked.
constexpr int32_t FIRST_EARLY_CALL_ID = 10002, LAST_EARLY_CALL_ID = 10015;
constexpr int32_t FIRST_EARLY_REPLY_ID = 9985, LAST_EARLY_REPLY_ID = 9998;

inline bool isReplyId(int32_t id) { return id >= FIRST_REPLY_ID && id <= LAST_REPLY_ID; }
inline bool isCallId(int32_t id) { return id >= FIRST_CALL_ID && id <= LAST_CALL_ID; }
inline bool isDroppableId(int32_t id) { return id >= FIRST_DROPPABLE_ID && id <= LAST_DROPPABLE_ID; }
inline bool isBatchedId(int32_t id) { return id >= FIRST_BATCHED_ID && id <= LAST_BATCHED_ID; }

struct MessageInfo {
    const char* name;      // null for an unnamed id
    MessageDirection direction;
    const char* received;  // argument kinds the runtime accepts, or null
};

// The row of an id (all-null for ids outside the set or without a name).
const MessageInfo& messageInfo(int32_t id);
// The name of an id, or "UNKNOWN" for an id without one.
const char* messageName(int32_t id);
// Number of named ids (222).
int namedMessageCount();
