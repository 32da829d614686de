// The one place where the interpreter's modules are bound together: command
// mode and the commands, the run loop, the statement I/O, the built-ins and
// the client stubs they call. Services of modules that are not part of this
// build stay unbound and keep the fallback their hook tables describe.
#include "interp.h"

#include "attrlist.h"
#include "attrparse.h"
#include "bopen.h"
#include "channels.h"
#include "clientrequests.h"
#include "command.h"
#include "command1.h"
#include "config.h"
#include "debug.h"
#include "help.h"
#include "httpclient.h"
#include "httpserver.h"
#include "idxsort.h"
#include "filecmd.h"
#include "listing.h"
#include "logger.h"
#include "names.h"
#include "numfunct.h"
#include "printio.h"
#include "proc.h"
#include "remote.h"
#include "run.h"
#include "reconnect.h"
#include "share.h"
#include "sqlaccess.h"
#include "spool.h"
#include "startup.h"
#include "statline.h"
#include "status.h"
#include "strfunct.h"
#include "strsub.h"
#include "stubs.h"
#include "utils.h"
#include "trace.h"
#include "watch.h"

#include <cstring>
#include <mutex>
#include <string>
#include <utility>

namespace {

// The channel a print-screen as text is written to.
constexpr int SCREEN_PRINT_CHANNEL = 254;

constexpr int SCREEN_NEW_LINE = 48;
constexpr int SCREEN_BEEP = 80;
constexpr int SCREEN_WRITE_AT_CURSOR = 241;

// Keyboard request kinds: a key signalled while listing, the run loop's
// poll, and taking a function key out of the keyboard queue.
constexpr int32_t KEYBOARD_LISTING = 9;
constexpr int32_t KEYBOARD_RUN_POLL = 10;
constexpr int32_t KEYBOARD_CONSUME = 11;

UFCB* currentConsole() { return g_currentScreenChain ? g_currentScreenChain->console : nullptr; }

// A screen action with a text at the console's cursor.
void consoleTextAction(int action, const char* text) {
    UFCB* console = currentConsole();
    if (!console || !clientLinkUp()) return;
    WindowChannel window = windowChannelOf(*console);
    screenCall(&window, action, ScreenPosition{-1, 0}, 0, 0, text, int32_t(std::strlen(text)) + 1, 0, nullptr);
    updateFromWindowChannel(*console, window);
}

// The run loop's key poll: only after the client reported typeahead does
// KEYBOARD_CALL(10, -1) go out (keyboardCall keeps that flag). No key, a
// failed link and the client shutting down all read as no key.
int readRunKey() {
    int32_t key = keyboardCall(KEYBOARD_RUN_POLL, -1);
    return key > 0 ? key : 0;
}

void consumeRunKey(int key) { keyboardCall(KEYBOARD_CONSUME, key); }

int pollListingKey() { return keyboardCall(KEYBOARD_LISTING, 0); }

void notifyClient(int messageId, intptr_t value) {
    if (clientLinkUp()) sendRemoteMessage(messageId, {remoteInt(int32_t(value))});
}

void restoreFrameScreen(FlowFrame* frame) {
    if (!frame || frame->screen == 0) return;
    UFCB* console = currentConsole();
    if (console && clientLinkUp()) restoreScreenAsync(console->ufnbr, frame->screen);
    frame->screen = 0;
}

// Part 0 written by the run loop or a statement is a free text for command
// mode, which then rewrites it when it shows a run status again.
void showStatusPart(int part, const char* text) {
    if (part == STATUS_PART_MODE)
        setStatusLineMode(text);
    else
        updateStatusLinePart(part, statusLineAttribute(), text);
}

std::string workFileName(int number, const char* extension) {
    char name[LM_MAX_PATH];
    if (makeWorkFileName(extension, name, sizeof name, g_workPath.c_str(), number) == 0) return std::string();
    return name;
}

bool attentionIgnored() {
    return t.curpcb && t.curpcb->onConditions[ON_ATTN].target == ON_TARGET_IGNORE;
}

bool onImmediateLine(const ProgramControlBlock* program, int lineIndex) {
    return program && lineIndex >= 0 && lineIndex < program->m_lineCount &&
           program->lineptr[lineIndex].next() == LINE_IMMEDIATE;
}

// How runLoop starts for the main loop's action, and at which line RUN
// starts or GO continues when the command named one.
void prepareRunStart() {
    int startLine = g_runCommandStartLine;
    g_runCommandStartLine = -1;
    switch (g_actionCode) {
    case ACTION_GO:
        t.runStart = RUN_GO;
        if (startLine >= 0 && t.scopeFrame) {
            t.scopeFrame->line = int16_t(startLine);
            t.scopeFrame->clauseStart = 0;
            t.scopeFrame->resumeOffset = 0;
            t.scopeFrame->flow_pcb->resumeClauseOffset = 0;
        }
        break;
    case ACTION_PENDING:
        // GO END ends the interrupted run; a pending program without one
        // starts from its first line.
        t.runStart = t.scopeFrame ? RUN_GO_END : RUN_FROM_START;
        break;
    default:
        t.runStart = RUN_FROM_START;
        if (startLine >= 0 && !t.scopeFrame && t.curpcb) {
            if (int error = pushStartFrame(t.curpcb, startLine, RUNSTAT_RUN))
                logMessage(2, "The run cannot start at line index %i: error %i.", startLine, error);
        }
        break;
    }
}

}  // namespace

int pushStartFrame(ProgramControlBlock* program, int lineIndex, int runStatus) {
    FlowFrame frame{};
    frame.kind = FLOW_SCOPE;
    frame.flow_pcb = program;
    frame.fileChain = g_currentFileChain;
    frame.line = int16_t(lineIndex);
    frame.runStatus = runStatus;
    if (int error = pushFrame(frame)) return error;
    t.scopeFrame = g_stacks.flowNext - 1;
    noteInterruptedRun();
    return 0;
}

void noteInterruptedRun() {
    FlowFrame* scope = t.scopeFrame;
    if (!scope) {
        setLastFlowInterrupt(nullptr);
        return;
    }
    InterruptedRun run;
    run.program = scope->flow_pcb;
    run.lineIndex = scope->line;
    run.savedStatus = scope->runStatus;
    run.screen = &scope->screen;
    ProgramControlBlock* pcb = scope->flow_pcb;
    if (pcb && scope->line >= 0 && scope->line < pcb->m_lineCount) {
        const LineTableEntry* line = &pcb->lineptr[scope->line];
        run.lineNumber = line->number();
        run.clause = clauseNumberAt(scope->resumeOffset, line);
    } else {
        run.lineIndex = -1;
    }
    setLastFlowInterrupt(&run);
}

void runProgram() {
    prepareRunStart();
    // A program run (not an immediate line) shows RUN in status-line part 0.
    bool immediate = t.scopeFrame && onImmediateLine(t.scopeFrame->flow_pcb, t.scopeFrame->line);
    if (!immediate) showRunStatus(RUNSTAT_RUN);
    runLoop();
    noteInterruptedRun();
}

void bindInterpreter() {
    static std::once_flag bound;
    std::call_once(bound, [] {
        bindCommandMode();
        bindCommands();
        bindIoStatement();
        bindStringFunctions();
        bindNumericFunctions();
        bindShareCommands();
        // What the interpreter holds beyond its programs, freed at exit
        // before the program records go.
        g_services.freeInterpreterState = [] {
            clearCommandHistory();
            clearBreakDisplayTable();
            clearColorLists();
            clearAttributeLists();
        };
        bindChannelServices();
        g_runHooks.closeChannels = [](int reason, ProgramControlBlock* program) {
            return closeRunChannels(reason, program ? program->fileChain : nullptr);
        };
        g_openHooks.flushChannel = [](UFCB* channel) { return writeDisplayLine(channel, -1); };
        bindProcFiles();
        bindWatches();
        // BREAK and DISPLAY: the commands, their STATUS lines and the
        // temporary break of command mode.
        g_statusHooks.breakPointLines = breakPointLines;
        g_statusHooks.persistentBreakLines = persistentBreakLines;
        auto breakDisplayHandler = [](CommandCall& call) {
            int handle = -1;
            int code = call.code == CMD_BREAK ? CMD_CODE_BREAK : CMD_CODE_DISPLAY;
            int e = breakDisplayCommand(call.text.c_str() + call.argument, code, &handle);
            if (e) {
                closeDisplayFileIfUnused(handle);
                call.errorPosition = call.argument;
                g_lastCommandError = -e;
                return 0;
            }
            g_lastCommandError = 4;
            return 0;
        };
        bindCommandHandler(CMD_BREAK, breakDisplayHandler);
        bindCommandHandler(CMD_DISPLAY, breakDisplayHandler);
        g_commandServices.addTemporaryBreak = [](int lineIndex) { return addTemporaryBreak(t.curpcb, lineIndex); };
        bindTracing();
        bindDebugLink();
        bindReconnect();
        bindClientRequests();
        bindStatusCommand();
        bindAttributeParser();
        g_statusHooks.namedAttributes = [](std::vector<StatusHooks::NamedAttribute>& list) {
            for (const AttributeList* a = firstAttributeList(); a; a = a->next)
                list.push_back({a->name, g_fieldsConfig.values[FCV_ATTRIBUTE_PARSER_FLAG] == ATTRIBUTE_MODE_NO_COLOUR
                                             ? a->noColour
                                             : a->colour});
        };
        g_statusHooks.namedColors = [](std::vector<std::pair<std::string, int32_t>>& list) {
            for (const ColorList* c = firstColorList(); c; c = c->next) list.emplace_back(c->name, c->value);
        };
        bindSortUtilities();
        // OPEN's temporary index: the INDEX command text, its keyword first.
        g_openHooks.runIndexCommand = [](const char* command) {
            const char* operands = command;
            while (*operands == ' ') ++operands;
            while (*operands && *operands != ' ') ++operands;
            return runIndexCommand(operands);
        };
        bindFileCommands();
        bindDatabaseServices();
        bindHttpServer();
        bindHttpClient();  // chains its clean-up to the server's in g_services.shutdownHttp
        g_httpClientServices.checkHttpBreak = [] { return checkHttpBreak(true); };
        bindPrinting();

        // The built-ins that reach command mode: HELP$ and ENV$ of the STATUS tree.
        g_runHooks.showHelp = showHelpInWindow;
        g_runHooks.showContextHelp = [] { showContextHelp(currentConsole()); };
        g_runHooks.statusToArray = statusToArray;

        // What the data files and the printing take from the language.
        g_services.programCollate = [] { return int(t.curpcb ? t.curpcb->optionCollate : g_defaultCollate); };
        g_services.mainProgramName = [] {
            if (!g_programList) return std::string();
            return std::string(g_programList->progname,
                               strnlen(g_programList->progname, sizeof g_programList->progname));
        };
        g_services.programEnvironment = findProgramEnvironment;

        // Main loop.
        g_services.runLoop = runProgram;
        g_services.endRun = [](int reason) { endRun(reason, nullptr); };

        // Command mode and the commands.
        g_commandHooks.pushImmediateFrame = pushStartFrame;
        g_commandHooks.flowStackEmpty = [] { return flowDepth() == 0; };
        g_commandHooks.showHelp = [](const char* reference) {
            std::string lastInput;
            return showHelpInWindow(currentConsole(), reference, 0, lastInput);
        };
        CommandServices& s = g_commandServices;
        s.processConfigStatement = processConfigStatement;
        s.consoleNewLine = [] { consoleScreenAction(SCREEN_NEW_LINE); };
        s.beep = [] { consoleScreenAction(SCREEN_BEEP); };
        s.writeAtCursor = [](const char* text) { consoleTextAction(SCREEN_WRITE_AT_CURSOR, text); };
        s.pollKey = pollListingKey;
        // Emptied run stacks hold no interrupted run any more.
        s.resetRunStacks = [] {
            resetRunStacks();
            noteInterruptedRun();
        };
        s.workFileName = workFileName;
        g_statusLinePartHook = showStatusPart;
        // File names pass through the SUBSTITUTE table ([WSID] and the
        // configured pairs) when they are expanded.
        g_nameHooks.applySubstitutions = applySubstitutions;

        // The run loop.
        RunHooks& r = g_runHooks;
        r.setRunStatus = setRunStatus;
        r.getRunStatus = [] { return g_runStatus; };
        r.setActionCode = [](int code) { g_actionCode = code; };
        r.getActionCode = [] { return int(g_actionCode); };
        r.setExitCode = [](int code) { g_exitCode = code; };
        r.takePendingProgram = takePendingProgram;
        r.readKey = readRunKey;
        r.consumeKey = consumeRunKey;
        r.statusLine = showStatusPart;
        r.executeCommandText = executeCommandText;
        r.setPendingCommand = setPendingCommand;
        r.notifyClient = notifyClient;
        r.beep = [] { consoleScreenAction(SCREEN_BEEP); };
        r.restoreSavedScreen = restoreFrameScreen;
        r.resetProgramState = resetProgramState;
        r.exitProcess = exitProcess;
        r.traceReport = [](const char* text) { logMessage(0, "%s", text); };
        // Every message to the client ends with the program line that runs
        // (0 at the prompt).
        g_currentLineNumber = [] {
            return g_runStatus == RUNSTAT_RUN && t.curLineEntry ? int32_t(t.curLineEntry->number()) : 0;
        };

        // Statement I/O and the client stubs.
        g_ioHooks.currentConsole = currentConsole;
        g_stubHooks.unwinding = [] { return t.connectionFailure; };
        g_stubHooks.soflowIgnored = soflowIgnored;
        g_stubHooks.attentionIgnored = attentionIgnored;
        // Files the client asks for by name (the print stream's pictures and
        // PDF pages): the program's name as OPEN would read it.
        g_stubHooks.expandQdName = [](const char* name, char* path, int size) {
            char qdName[LM_MAX_PATH];
            if (expandFileName(name, qdName, sizeof qdName) != 0) return getLmError() ? getLmError() : 600;
            return qdNameToOsPath(qdName, path, size_t(size));
        };
        // Print-screen as text (Ctrl+P at the client): channel 254 on the
        // configured device; the lines are gathered and printed, one line a
        // screen row, when the print ends.
        static std::string s_screenPrintText;
        static bool s_screenPrinting = false;
        g_stubHooks.openScreenPrintChannel = [](const char* device, int32_t) {
            if (s_screenPrinting || findChannel(SCREEN_PRINT_CHANNEL)) return -1;
            if (int e = openChannelByName(SCREEN_PRINT_CHANNEL, device)) return e;
            s_screenPrinting = true;
            s_screenPrintText.clear();
            return 0;
        };
        g_stubHooks.writeScreenPrintChannel = [](const char* data, int32_t length) {
            if (s_screenPrinting && data && length > 0) s_screenPrintText.append(data, size_t(length));
            return 0;
        };
        g_stubHooks.closeScreenPrintChannel = [] {
            if (!std::exchange(s_screenPrinting, false)) return;
            UFCB* channel = findChannel(SCREEN_PRINT_CHANNEL);
            if (!channel) return;
            int e = ensureLineBuffer(channel);
            for (size_t at = 0; !e && at < s_screenPrintText.size();) {
                size_t end = s_screenPrintText.find("\r\n", at);
                if (end == std::string::npos) end = s_screenPrintText.size();
                int n = int(end - at);
                if (n > 0) {
                    int placed = printTextWrapped(channel, s_screenPrintText.data() + at, n, n);
                    if (placed < 0) e = -placed;
                }
                if (!e && end < s_screenPrintText.size()) e = writeDisplayLine(channel, -1);
                at = end + 2;
            }
            if (e) logMessage(2, "Print screen: writing the screen failed with %d", e);
            s_screenPrintText.clear();
            closeChannel(channel, nullptr, nullptr);
        };
    });
}
