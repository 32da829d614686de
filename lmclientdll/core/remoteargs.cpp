// The dispatcher of the runtime's messages (see dispatch.h).
#include "remoteargs.h"

#include "term.h"
#include "fields.h"
#include "handlers.h"
#include "clientupdate.h"
#include "component.h"
#include "dllscreen.h"
#include "filedialog.h"
#include "keyboard.h"
#include "linput.h"
#include "menu.h"
#include "msgids.h"

#include <array>
#include <vector>

namespace lmclient {

namespace {

// Later work that serves a message (the numbers of the work items).
constexpr int TERMINAL = 22;  // screens, windows, status line, terminal dialogs, fonts
constexpr int INPUT = 23;     // keyboard, line input, field attributes, menus, client shell
constexpr int FIELDS = 24;    // FIELDS screens, GUI windows and tabs, monitors
constexpr int NET = 27;       // client/server sessions, resynchronisation
constexpr int UPDATE = 28;    // self-update, components, outside libraries and screens

}  // namespace

// Every message the client receives: SERVE(id, shape, handler), LATER(id,
// work) for a message whose handler comes with later work, REPLY(id, shape)
// for the replies to the client's own calls.
#define LM_CLIENT_MESSAGES(SERVE, LATER, REPLY)                  \
    SERVE(CHECK_VERSION_CALL, "b", checkVersion)                 \
    SERVE(SET_RECONNECT_ID_CALL, "b", setReconnectId)            \
    SERVE(GET_PLATFORM_CONFIG_CALL, "", getPlatformConfig)       \
    SERVE(LOAD_ALTERNATE_VERSION_CALL, "bi", loadAlternateVersion) \
    SERVE(START_ALTERNATE_VERSION_CALL, "", startAlternateVersion) \
    SERVE(INIT_PROGRAM_FILE_TRANSFER_CALL, "bi", startProgramFileTransfer) \
    SERVE(TRANSFER_PROGRAM_FILE_DATA_CALL, "b", receiveProgramFileData) \
    SERVE(FINISH_PROGRAM_FILE_TRANSFER_CALL, "", finishProgramFileTransfer) \
    LATER(RESYNC_CALL, NET)                                      \
    LATER(RESYNC_RET, NET)                                       \
    SERVE(FATALERROR_CALL, "bi", fatalErrorHandler)          \
    SERVE(LMMAINEXITTING_CALL, "", mainExiting)                  \
    SERVE(VERIFY_MESSAGES_CALL, "", verifyMessages)              \
    REPLY(VERIFY_MESSAGES_RET, "")                               \
    SERVE(SCREEN_CALL, "bibiibib", screenCallHandler)        \
    SERVE(LINPUT_CALL, "bbiiibi", lineInputHandler)              \
    SERVE(KEYBOARD_CALL, "ii", keyboardCallHandler)              \
    SERVE(FIELDS_CALL, "iiibbbbb", fieldsHandler)                \
    SERVE(DLLCALL_CALL, "bbi", dllCallHandler)                   \
    SERVE(REMAPKEY_CALL, "b", remapKeyHandler)                   \
    SERVE(GET_ENV_OPEN_CALL, "iii", getEnvOpenCall)              \
    SERVE(STATUSFONTS_CALL, "", statusFontsHandler)          \
    REPLY(LMCLIENTCLOSE_RET, "")                                 \
    SERVE(MENUINPUTINFO_CALL, "ii", menuInputInfoHandler)        \
    SERVE(MENUDISPLAY_CALL, "ibbb", menuDisplayHandler)          \
    SERVE(MENUCHANGE_CALL, "ibi", menuChangeHandler)             \
    SERVE(MENUGETOPTION_CALL, "", menuGetOptionHandler)          \
    SERVE(MENUGETDATA_CALL, "i", menuGetDataHandler)            \
    SERVE(GET_ENV_VALUE_CALL, "ii", getEnvValueCall)             \
    SERVE(GET_FONT_NAME_CALL, "i", getFontNameHandler)       \
    SERVE(OPENDLLSCREEN_CALL, "bib", openDllScreenHandler)      \
    SERVE(CONFIGWAIT_CALL, "i", configWait)                      \
    SERVE(CLIENTSHELL_CALL, "ibii", clientShellCall)             \
    REPLY(KEYBOARDSHELL_RET, "")                                 \
    SERVE(SESSIONID_CALL, "", sessionIdCall)                     \
    REPLY(GETPICTUREDATA_RET, "b")                               \
    REPLY(GET_SYSTEM_PICTURE_RET, "b")                           \
    REPLY(PRINTSCREEN_RET, "")                                   \
    REPLY(GETCURRENTDAYS_RET, "i")                               \
    SERVE(INIT_CONFIG_GUI_CALL, "", initConfigGui)               \
    SERVE(VEX_PROPERTY_CALL, "bbi", vexPropertyHandler)         \
    SERVE(VEX_INVOKE_CALL, "bbb", vexInvokeHandler)             \
    REPLY(CTRLYHELP_RET, "i")                                    \
    SERVE(SCREEN_OPEN_CALL, "biibbbbbbbbibbib", screenOpenHandler) \
    SERVE(SET_DIRECTORY_CALL, "bb", setDirectoryCall)            \
    SERVE(PRINTER_OPEN_CALL, "bii|b", openPrinter)              \
    SERVE(PRINTER_CLOSE_CALL, "bbii", closePrinter)             \
    SERVE(PRINTER_SPOOL_CALL, "b", spoolPrintFileCall)          \
    SERVE(GET_PRINTER_LIST_CALL, "bi", getPrinterList)          \
    SERVE(OPEN_FILE_CALL, "bii", openFileCall)                   \
    SERVE(WRITE_FILE_CALL, "ib", writeFileCall)                  \
    SERVE(CLOSE_FILE_CALL, "i", closeFileCall)                   \
    SERVE(FIND_FULL_PATH_CALL, "b", findFullPathCall)            \
    SERVE(DELETE_FILE_CALL, "b", deleteFileCall)                 \
    REPLY(GET_PDF_DATA_RET, "b|i")                               \
    SERVE(GET_WINDOW_INFO_CALL, "ii", windowInfoHandler)     \
    SERVE(READ_FILE_CALL, "ii", readFileCall)                    \
    SERVE(MSGBOX_CALL, "bbbb", messageBoxHandler)            \
    SERVE(FONT_SIZE_POSN_CALL, "", fontSizePositionHandler)  \
    SERVE(SET_ICON_CALL, "b", setIconHandler)                \
    SERVE(GETFIELDSCONFIG_CALL, "", getFieldsConfig)             \
    SERVE(CONFIG_ATTRIBUTE_CALL, "bbbb", configAttributeHandler) \
    SERVE(SELECT_CHOICE_CALL, "ibbi", selectChoiceHandler)   \
    SERVE(MAINWINDOW_CALL, "iiiibiiiibib", mainWindowHandler) \
    SERVE(FILEDIALOG_CALL, "bb", fileDialogCall)                 \
    SERVE(CURTAB_CALL, "ii", currentTabHandler)                  \
    SERVE(FIND_FILES_CALL, "bi", findFilesCall)                  \
    SERVE(FILE_SPACE_CALL, "b", fileSpaceCall)                   \
    SERVE(FILE_ISDIRECTORY_CALL, "b", fileIsDirectoryCall)       \
    SERVE(MONITOR_COUNT_CALL, "", monitorCount)                  \
    SERVE(MONITOR_INFO_CALL, "i", monitorInfoHandler)            \
    SERVE(CURWINDOW_CALL, "ii", currentWindowHandler)            \
    SERVE(SAVE_SCREEN_CALL, "i", saveScreenHandler)          \
    SERVE(IS_MARKED_LINE_CALL, "ii", isMarkedLineHandler)        \
    SERVE(READ_SCREEN_CALL, "ibii", readScreenHandler)       \
    SERVE(SET_FILE_TIME_CALL, "bb", setFileTimeCall)             \
    SERVE(IS_REGULAR_NAME_CALL, "b", isRegularNameCall)          \
    SERVE(RENAME_FILE_CALL, "bb|i", renameFileCall)              \
    SERVE(RMDIR_CALL, "b", removeDirectoryCall)                  \
    SERVE(MKDIR_CALL, "b", makeDirectoryCall)                    \
    SERVE(IS_REGULAR_FD_CALL, "i", isRegularFdCall)              \
    SERVE(SEEKFILE_CALL, "ib|i", seekFileCall)                   \
    SERVE(GET_FILE_TIME_CALL, "i", getFileTimeCall)              \
    SERVE(GET_FILE_SIZE_CALL, "i", getFileSizeCall)              \
    SERVE(TRUNCATE_FILE_CALL, "i", truncateFileCall)             \
    SERVE(UNLOCK_FILE_CALL, "ibb", unlockFileCall)               \
    SERVE(LOCK_FILE_CALL, "ibb", lockFileCall)                   \
    SERVE(MAKE_SYNC_PATH_CALL, "b", makeSyncPathCall)            \
    SERVE(GET_CLIENT_PLATFORM_CALL, "", getClientPlatform)       \
    REPLY(UNATTENDED_INPUT_RET, "")                              \
    SERVE(KEEP_ALIVE_ASYNC, "", ignoreMessage)                   \
    SERVE(DEBUGGERKEY_ASYNC, "i", debuggerKeyHandler)            \
    SERVE(DEBUGCONSOLEOFF_ASYNC, "", debugConsoleOffHandler)     \
    SERVE(CONFIG_EXIT_ASYNC, "", configExit)                     \
    SERVE(PROGRAM_CONTROL_ASYNC, "i", programControlHandler)     \
    SERVE(GUIPRINTSCREEN_ASYNC, "b", printScreenImage)           \
    SERVE(MENUNONRETAINED_ASYNC, "", menuNonRetainedHandler)     \
    SERVE(FORCE_VIOLATION_CLIENT_ASYNC, "", ignoreMessage)       \
    SERVE(LOG_MESSAGES_ASYNC, "i", logMessages)                  \
    SERVE(TERM_INIT_ASYNC, "", termInit)                         \
    SERVE(CONFIG_COLOR_ASYNC, "bi", configColorHandler)          \
    SERVE(ATTRIBUTE_CLEAR_ASYNC, "", attributeClearHandler)      \
    SERVE(SLUPDATE_ALL_ASYNC, "b", statusLineAllHandler)     \
    SERVE(SLUPDATE_PART_ASYNC, "ibb", statusLinePartHandler) \
    SERVE(SET_ENV_VALUE_ASYNC, "ib", setEnvValueAsync)           \
    SERVE(SCREEN_CHAIN_ASYNC, "i", screenChainHandler)       \
    SERVE(CONFIG_MSG_ASYNC, "b", configMessage)                  \
    SERVE(CONFIG_PREFIX_ASYNC, "b", configPrefix)                \
    SERVE(CONFIG_PRINT_ASYNC, "iib", configPrint)                \
    SERVE(SET_TIP_LENGTH_ASYNC, "i", setTipLengthHandler)    \
    SERVE(SCREEN_SWITCH_ASYNC, "i", screenSwitchHandler)     \
    SERVE(SCREENTITLE_ASYNC, "b", screenTitleHandler)        \
    SERVE(SCREEN_CLEAR_ASYNC, "i", screenClearHandler)       \
    SERVE(DEFAULT_PDF_ASYNC, "b", setDefaultPdf)                \
    SERVE(SETCANCLOSE_ASYNC, "i", setCanCloseHandler)        \
    SERVE(SETMAXVERSION_ASYNC, "i", setMaxVersion)               \
    SERVE(CONFIGPICTCACHE_ASYNC, "", configPictureCacheHandler)  \
    SERVE(FIELDSPRINTLN_ASYNC, "ibi", fieldsPrintLineHandler)    \
    SERVE(SET_SCREENTIME_ASYNC, "i", setScreenTime)              \
    SERVE(FREEZE_ASYNC, "", freezeHandler)                   \
    SERVE(THAW_ASYNC, "", thawHandler)                       \
    SERVE(MENUSETOPTION_ASYNC, "i", menuSetOptionHandler)        \
    SERVE(SETFIELDSCONFIG_ASYNC, "b", setFieldsConfig)           \
    SERVE(DELETE_SCREEN_ASYNC, "i", deleteScreenHandler)     \
    SERVE(RESTORE_SCREEN_ASYNC, "ii", restoreScreenHandler)  \
    SERVE(SET_RECONNECT_TIMEOUTS_ASYNC, "ii", setReconnectTimeouts) \
    SERVE(SET_CURRENT_INSERT_MODE_ASYNC, "", setCurrentInsertModeHandler) \
    SERVE(CLIENT_LOGOFF_ASYNC, "", clientLogoff)                 \
    SERVE(FILTER_DELIMITERS_ASYNC, "b", filterDelimiters)        \
    SERVE(SET_COPY_SORT_INDEX_ACTIVE_ASYNC, "i", setCopySortIndexActive)

namespace {

#define LM_ROW_SERVE(id, shape, handler) MessageRow{id, shape, handler, 0},
#define LM_ROW_LATER(id, work) MessageRow{id, nullptr, nullptr, work},
#define LM_ROW_REPLY(id, shape) MessageRow{id, shape, nullptr, 0},
constexpr MessageRow ROWS[] = {LM_CLIENT_MESSAGES(LM_ROW_SERVE, LM_ROW_LATER, LM_ROW_REPLY)};
#undef LM_ROW_SERVE
#undef LM_ROW_LATER
#undef LM_ROW_REPLY

// Whether the client receives an id, derived from the message table alone.
constexpr bool receivedByClient(int32_t id) {
    bool found = false;
#define LM_CALL_CHECK(stem, callId, dir, callShape, replyShape)                      \
    if (id == callId && (dir & TO_CLIENT)) found = true;                             \
    if (id == 20000 - callId && (dir & TO_RUNTIME)) found = true;
#define LM_ASYNC_CHECK(name, asyncId, dir, shape) \
    if (id == asyncId && (dir & TO_CLIENT)) found = true;
    LM_REMOTE_CALLS(LM_CALL_CHECK)
    LM_ONE_WAY_MESSAGES(LM_ASYNC_CHECK)
#undef LM_CALL_CHECK
#undef LM_ASYNC_CHECK
    return found;
}

constexpr int rowsOf(int32_t id) {
    int count = 0;
    for (const MessageRow& row : ROWS)
        if (row.id == id) ++count;
    return count;
}

// One row for every id the client receives, none for any other id.
constexpr bool rowsMatchMessageTable() {
    for (int32_t id = FIRST_MESSAGE_ID; id <= LAST_MESSAGE_ID; ++id)
        if (rowsOf(id) != (receivedByClient(id) ? 1 : 0)) return false;
    for (const MessageRow& row : ROWS)
        if (row.id < FIRST_MESSAGE_ID || row.id > LAST_MESSAGE_ID) return false;
    return true;
}
static_assert(rowsMatchMessageTable(), "the dispatcher's rows must cover exactly the messages the client receives");

struct RowIndex {
    std::array<const MessageRow*, LAST_MESSAGE_ID - FIRST_MESSAGE_ID + 1> rows{};
    RowIndex() {
        for (const MessageRow& row : ROWS) rows[size_t(row.id - FIRST_MESSAGE_ID)] = &row;
    }
};
const RowIndex s_index;

// The reply ints of input requests that cannot be served yet: the client
// reports itself shutting down, which ends the runtime's wait.
constexpr int32_t INPUT_SHUTTING_DOWN = 10022;
constexpr int32_t KEY_SHUTTING_DOWN = -2;
constexpr int32_t KEY_NONE = -1;

int32_t defaultFirstValue(int32_t callId, const RemoteArgs& args) {
    switch (callId) {
    case LINPUT_CALL:
    case FIELDS_CALL:
        return INPUT_SHUTTING_DOWN;
    case KEYBOARD_CALL:
        switch (args.intValue(0)) {
        case 1:
        case 9:
        case 10:
            return KEY_NONE;
        case 2:
        case 4:
            return KEY_SHUTTING_DOWN;
        default:
            return 0;
        }
    default:
        return 0;
    }
}

}  // namespace

const MessageRow* clientMessageRow(int32_t id) {
    if (id < FIRST_MESSAGE_ID || id > LAST_MESSAGE_ID) return nullptr;
    return s_index.rows[size_t(id - FIRST_MESSAGE_ID)];
}

int clientMessageCount() { return int(std::size(ROWS)); }

void sendDefaultReply(int32_t callId, const RemoteArgs& args) {
    int32_t replyId = 20000 - callId;
    const char* shape = messageInfo(replyId).received;
    std::vector<RemoteArg> reply;
    for (const char* k = shape ? shape : ""; *k && *k != '|' && *k != '#'; ++k)
        reply.push_back(*k == 'i' ? remoteInt(reply.empty() ? defaultFirstValue(callId, args) : 0) : remoteNull());
    sendClientMessage(replyId, reply.data(), int(reply.size()));
}

int dispatchRemoteMessage(const SocketPacket& packet, const ReplyOutputs& outputs) {
    int32_t id = packet.getMessageId();
    const MessageRow* row = clientMessageRow(id);
    if (row == nullptr) {
        clientLog(0, "Undefined function in remoteargs.cpp: message %i %s dropped", id, messageName(id));
        return DAMAGED_MESSAGE;
    }
    if (isReplyId(id) && g_link.outstandingCalls > 0) --g_link.outstandingCalls;
    RemoteArgs args;
    // Resynchronisation frames carry raw bytes, not an argument list.
    const char* frameShape = messageInfo(id).received;
    bool bareFrame = frameShape != nullptr && frameShape[0] == '#';
    int rc = bareFrame ? 0 : readRemoteArgs(packet, args, true);
    if (rc == 0 && row->shape != nullptr && !bareFrame) rc = checkArgumentShape(row->shape, args);
    if (rc != 0) {
        clientLog(0, "Damaged message %i %s from the runtime.", id, messageName(id));
        if (isCallId(id) && !bareFrame) {
            RemoteArgs none;
            sendDefaultReply(id, none);
        }
        return DAMAGED_MESSAGE;
    }
    if (!bareFrame) g_link.runtimeLine = args.lineNumber;
    if (row->servedBy != 0) {
        clientLog(5, "Request %i %s is not served yet.", id, messageName(id));
        if (isCallId(id) && !bareFrame) sendDefaultReply(id, args);
        return 0;
    }
    if (row->handler == nullptr) {
        if (outputs) outputs(args);
        return 0;
    }
    row->handler(args);
    return 0;
}

}  // namespace lmclient
