// Tracing and stepping of a run (see trace.h for the invariants).
#include "trace.h"

#include "basic.h"
#include "bopen.h"
#include "listing.h"
#include "logger.h"
#include "printio.h"
#include "run.h"
#include "testhooks.h"
#include "watch.h"

#include <cstdio>
#include <cstring>

namespace {

// Where a continued run picks up: a step must not stop again at the line
// start it stopped at (invariant 1).
struct ResumePoint {
    ProgramControlBlock* program = nullptr;
    int line = -1;
    bool pending = false;
    bool traced = false;  // the line's trace was written before the stop
};
ResumePoint s_resume;
bool s_tracedBeforeStop = false;
// The source trace of a line is written once although the run loop asks
// again right after a step stopped there.
bool s_sourceAskedAgain = false;
// A clause step counts its first clause start (the one the run continues
// at) before it stops (invariant 2).
bool s_clauseArmed = false;


// Writes one trace line to the screen or the printer channel. The printer
// channel is opened when it is not open; the screen falls back to the
// console of the current chain.
int writeTraceChannel(int channel, const std::string& text) {
    UFCB* ch = findChannel(channel);
    if (!ch && channel == TRACE_CHANNEL_SCREEN && g_ioHooks.currentConsole)
        ch = g_ioHooks.currentConsole();
    if (!ch && channel == TRACE_CHANNEL_PRINTER) {
        if (int e = openChannelByName(channel, "NAME=PRN:/10"))
            return e;
        ch = findChannel(channel);
    }
    if (!ch)
        return 0;
    if (int e = ensureLineBuffer(ch))
        return e;
    // The trace stands on a line of its own, after any pending PRINT text.
    if (lineColumn(ch) > 1)
        if (int e = writeDisplayLine(ch, -1))
            return e;
    int placed = printTextWrapped(ch, text.data(), int(text.size()), int(text.size()));
    if (placed < 0)
        return -placed;
    return writeDisplayLine(ch, -1);
}

int (*s_writer)(int, const std::string&) = writeTraceChannel;

// The step modes' rule for a line start.
bool stepStopsHere() {
    switch (t.breakMode) {
    case STEP_LINE_INTO: return true;
    // Over: at this level or, after a RETURN or FNEND, at the caller's;
    // depth 0 alone would run on past the caller when the step began on
    // the subroutine's last line.
    case STEP_LINE_OVER: return t.callDepth <= 0;
    case STEP_LINE_OUT: return t.callDepth == -1;
    default: return false;  // clause steps stop in clauseStepBreak
    }
}

// A step stopped the run: the debugger's request is served, and the call
// depth counts from this line on (invariant 3).
void stepServed() {
    t.callDepth = 0;
    if (g_runSettings.stepping && !g_runCommandSettings.step) {
        g_runSettings.stepping = false;
        t.breakMode = 0;
    }
}

}  // namespace


void traceRunEntered(bool continuing, ProgramControlBlock* program, int line, int resumeOffset) {
    s_clauseArmed = false;
    s_sourceAskedAgain = false;
    s_resume.pending = continuing && resumeOffset == 0;
    s_resume.program = program;
    s_resume.line = line;
    s_resume.traced = s_resume.pending && s_tracedBeforeStop;
    s_tracedBeforeStop = false;
    breakRunEntered(continuing, program, line, resumeOffset);
}

bool traceLine(int lineNumber) {
    bool resumed = s_resume.pending && s_resume.program == t.curpcb && s_resume.line == t.curLine;
    bool alreadyTraced = resumed && s_resume.traced;
    s_resume.pending = false;
    if (traceFlag() && !alreadyTraced) {
        char number[16];
        std::snprintf(number, sizeof number, "%05i", lineNumber);
        s_writer(tracePrinter() ? TRACE_CHANNEL_PRINTER : TRACE_CHANNEL_SCREEN, number);
        logMessage(12, "Trace line %s in %s", number, t.curpcb ? t.curpcb->progname : "");
    }
    if (!steppingFlag() || resumed || !stepStopsHere())
        return false;
    s_tracedBeforeStop = traceFlag() || g_runCommandSettings.sourceTrace;
    s_sourceAskedAgain = g_runCommandSettings.sourceTrace;
    stepServed();
    return true;
}

void traceSourceLine(const LineTableEntry* line) {
    if (!g_runCommandSettings.sourceTrace || !line || line->number() == 0)
        return;
    if (s_sourceAskedAgain) {
        s_sourceAskedAgain = false;
        return;
    }
    // The line where a continued run picks up was written before the stop.
    if (s_resume.pending && s_resume.traced && s_resume.program == t.curpcb && t.curpcb &&
        line == &t.curpcb->lineptr[s_resume.line])
        return;
    int length = 0;
    const uint8_t* tokens = lineDisplayTokens(*line, length);
    // Function definitions and labelled lines: the places a run enters.
    bool covered = (line->lineNumber & LF_DEF) || (tokens && length > 0 && tokens[0] == DISPLAY_TOKEN_LABEL);
    if (!covered || !tokens)
        return;
    char text[LIST_LINE_MAX];
    int n = listLineText(tokens, length, line->number(), text, int(sizeof text));
    if (n < 0)
        return;
    std::string shown(text);
    while (!shown.empty() && (shown.back() == '\n' || shown.back() == '\r'))
        shown.pop_back();
    s_writer(tracePrinter() ? TRACE_CHANNEL_PRINTER : TRACE_CHANNEL_SCREEN, shown);
}

bool clauseStepBreak() {
    bool wanted = t.breakMode == STEP_CLAUSE_INTO || (t.breakMode == STEP_CLAUSE_OVER && t.callDepth <= 0);
    if (!wanted)
        return false;
    if (!s_clauseArmed) {
        s_clauseArmed = true;
        return false;
    }
    s_clauseArmed = false;
    t.breakMode = 0;
    t.callDepth = 0;
    g_runSettings.stepping = false;
    return true;
}

bool sendFunctionBreak(ProgramControlBlock* program, const char* name, int length) {
    if (!program || !program->watchList || !name || length <= 0)
        return false;
    for (auto* w = static_cast<ChangeVariableInformation*>(program->watchList); w; w = w->next) {
        const DictName* watched = getDictName(program, w->dictIndex);
        if (!watched || watched[0] != length || std::memcmp(watched + 1, name, size_t(length)) != 0)
            continue;
        if (g_watchDebuggerHooks.connected && g_watchDebuggerHooks.connected() && g_watchDebuggerHooks.functionBreak)
            g_watchDebuggerHooks.functionBreak(name, length);
        return true;
    }
    return false;
}

void bindTracing() { g_runHooks.traceLine = traceLine; }

#ifdef LM_TEST_HOOKS
void setTraceWriterForTest(int (*writer)(int channel, const std::string& text)) {
    s_writer = writer ? writer : writeTraceChannel;
}
void resetTraceStateForTest() {
    s_resume = ResumePoint{};
    s_tracedBeforeStop = false;
    s_clauseArmed = false;
    s_sourceAskedAgain = false;
}
#endif
