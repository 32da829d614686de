// Flow statements: GOSUB/RETURN, FOR/NEXT, IF, DO/LOOP, GOTO and ON GOTO,
// EXIT, internal jumps, ON conditions, CONTINUE/RETRY, STOP/END, CHAIN and
// EXECUTE, FNEND.
//
// Layouts read here (statement byte, then its items; [x] an int16):
//   GOSUB L        A0 [L]                 GOTO L     AC [L]
//   ON n GOTO a,b  2C C0 nn [a][b].. [AE [none]]   (GOSUB: 20)
//   FOR            E2 02 [NEXT line][-after NEXT]   (RPN: var, limit, step)
//   NEXT           E3 02 [FOR line][-after FOR]     (RPN: var)
//   IF             A8 [false target]  (-k: k bytes after the IF item)
//   DO             7B (plain) or BB [LOOP line] (condition on the RPN)
//   LOOP           FE 02 [DO line][-DO clause] [AC [else]]
//   internal jump  A4 [line]          EXIT  AD [line]
//   ON cond        29 (cond|80) [L] terminator (bit 5: GOSUB form)
//   END / STOP     6F / 6E (kind 01); END IF: 2F 68
#include "run.h"

#include <cmath>
#include <cstring>

namespace {
constexpr int KEY_FKEY = 38, KEY_EVENT = 39, KEY_ATTN = 37, KEY_NONE = 46, KEY_FILES = 54;
constexpr int KEY_SELECT = 57;
}

// Sets the cursor to the clause after the statement at sb.
static inline int nextClause(const uint8_t* sb) {
    t.cursor = skipOperators(sb);
    return 0;
}

static inline bool hasOperand(uint8_t sb) { return (sb & ITEM_KIND_MASK) == ITEM_ONE; }

// Pops a number off the RPN stack.
static int popNumber(double& v) {
    uintptr_t slot;
    if (!popSlot(slot))
        return 9301;
    if (!isImmediateSlot(slot) && slotEntry(slot)->isString())
        return 9309;
    if (!isImmediateSlot(slot) && (slotEntry(slot)->flags & ENTRY_SEPARATE) && !slotEntry(slot)->dataPointer)
        return 307;
    v = slotNumber(slot);
    return 0;
}

// Jump to (line, -offset) as FOR, NEXT and LOOP carry it.
static int jumpLineOffset(const uint8_t* ops) {
    int line = readInt16(ops);
    int off = -readInt16(ops + 2);
    if (!isValidLine(line) || off < 0 || off > t.curpcb->lineptr[line].codeLength())
        return 213;
    jumpTo(line, off);
    return 0;
}

static int gosubTo(const uint8_t* sb, int target) {
    int err;
    int resume = currentLineOffset(skipOperators(sb));
    if (!pushFlowFrame(t.curLine, currentLineOffset(t.clauseStart), resume, 0, err))
        return err;
    t.callDepth++;
    if ((err = jumpToTarget(target))) {
        // The return point is not used when the jump fails.
        popFlowFrame(POP_UNWIND);
        t.callDepth--;
        return err;
    }
    return 0;
}

// ON n GOTO/GOSUB: the target list follows the statement byte.
static int onGoto(const uint8_t* sb, bool gosub) {
    double v;
    if (int err = popNumber(v))
        return err;
    const uint8_t* list = sb + 1;
    if ((*list & ITEM_KIND_MASK) == ITEM_TERMINATOR || (*list & ITEM_KIND_MASK) == ITEM_PLAIN)
        return 9309;
    int count = operandCount(list);
    const uint8_t* targets = list + 1 + ((*list & ITEM_KIND_MASK) == ITEM_LIST ? 1 : 0);
    double k = std::trunc(v + 0.500001);
    int target;
    if (!(k >= 1 && k <= count)) {
        const uint8_t* after = list + itemLength(list);
        if ((*after & ITEM_CODE_MASK) == KEY_NONE && operandCount(after) == 1 &&
            (*after & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
            target = readInt16(after + 1);
            if (target == LINE_END)
                return nextClause(sb);
        } else {
            return nextClause(sb);
        }
    } else {
        target = readInt16(targets + 2 * (int(k) - 1));
    }
    if (gosub)
        return gosubTo(sb, target);
    return jumpToTarget(target);
}

static int forStatement(const uint8_t* sb) {
    double step, limit;
    if (int err = popNumber(step))
        return err;
    if (int err = popNumber(limit))
        return err;
    DictionaryEntry* var = popEntry();
    if (!var || var->isString())
        return 9309;
    double* value = numberPointer(var);
    if (!value)
        return 307;
    ForFrame* f = g_stacks.forBase;
    for (; f < g_stacks.forNext; ++f)
        if (f->variable == var)
            break;
    if (f == g_stacks.forNext) {
        if (g_stacks.forNext >= g_stacks.forEnd)
            return 9004;
        g_stacks.forNext++;
        f->variable = var;
    }
    f->step = step;
    f->direction = step >= 0 ? 1 : 0;
    f->limit = f->direction ? limit + LM_TOLERANCE : limit - LM_TOLERANCE;
    bool beyond = f->direction ? *value > f->limit : *value < f->limit;
    if (!beyond)
        return nextClause(sb);
    if (operandCount(sb) < 2)
        return 9309;
    return jumpLineOffset(sb + 2);
}

static int nextStatement(const uint8_t* sb) {
    bool again;
    if (int err = stepForLoop(popEntry(), again))
        return err;
    if (!again)
        return nextClause(sb);
    if (operandCount(sb) < 2)
        return 9309;
    return jumpLineOffset(sb + 2);
}

static int ifStatement(const uint8_t* sb) {
    double v;
    if (int err = popNumber(v))
        return err;
    if (isTrue(v) || !hasOperand(*sb))
        return nextClause(sb);
    int target = readInt16(sb + 1);
    if (target == LINE_END)
        return nextClause(sb);
    if (target >= 0) {
        if (!isValidLine(target))
            return 213;
        const uint8_t* code = t.curpcb->lineptr[target].codePointer;
        // The ELSE line of a block IF starts with an internal jump.
        if (code[0] == 0 && (code[1] & ITEM_CODE_MASK) == ST_JUMP) {
            jumpTo(target, int(skipOperators(code + 1) - code));
            return 0;
        }
        return jumpAfterLine(target);
    }
    const uint8_t* to = sb + 3 + (-target);
    if (!t.curLineEntry || to > t.curLineEntry->codePointer + t.curLineEntry->codeLength())
        return 213;
    t.cursor = to;
    return 0;
}

static int loopStatement(const uint8_t* sb) {
    const uint8_t* ops = sb + 1;
    if ((*sb & ITEM_KIND_MASK) != ITEM_LIST || ops[0] < 2)
        return 9309;
    bool conditional = sb[0] == 0xFE && ops[5] == 0xAC;
    if (sb[0] == 0xFE && !conditional)
        return jumpLineOffset(ops + 1);
    double v;
    if (int err = popNumber(v))
        return err;
    if (sb[0] == 0xFE) {
        if (isTrue(v))
            return jumpLineOffset(ops + 1);
        int target = readInt16(ops + 6);
        if (target == LINE_END)
            return nextClause(sb);
        return jumpToTarget(target);
    }
    // The other form loops while the condition is false.
    if (isTrue(v))
        return nextClause(sb);
    return jumpLineOffset(ops + 1);
}

static int onStatement(const uint8_t* sb) {
    const uint8_t* item = sb + 1;
    if ((*sb & ITEM_KIND_MASK) == ITEM_TERMINATOR || (*item & ITEM_KIND_MASK) == ITEM_TERMINATOR)
        return 9307;
    int n = operandCount(item);
    int condition = *item & ITEM_CODE_MASK;
    if (n < 1)
        return 9307;
    const uint8_t* ops = item + 1 + ((*item & ITEM_KIND_MASK) == ITEM_LIST ? 1 : 0);
    OnTarget target;
    target.target = readInt16(ops + 2 * (n - 1));
    target.flag = n >= 2 ? uint8_t(readInt16(ops) != 0) : 0;
    const uint8_t* after = item + itemLength(item);
    if (n == 1 && (*after & ITEM_KIND_MASK) == ITEM_TERMINATOR && (*after & 0x20))
        target.flag = 1;
    ProgramControlBlock* pcb = t.curpcb;
    if (condition == KEY_FKEY) {
        double v;
        if (int err = popNumber(v))
            return err;
        int key = roundToInt(v);
        if (!isValidKeyNumber(key))
            return 205;
        pcb->onKeyMap[key] = target;
    } else if (condition == KEY_EVENT) {
        pcb->onKeyMap[ON_EVENT_KEY] = target;
    } else if (condition == KEY_ATTN && g_runSettings.option65) {
        // ON ATTN statements are ignored by configuration.
    } else {
        int slot = conditionSlot(condition);
        if (slot < 0)
            return 9307;
        pcb->onConditions[slot] = target;
    }
    clearRpn();
    return nextClause(sb);
}

static int continueOrRetry(const uint8_t* sb, bool retry) {
    ProgramControlBlock* pcb = t.curpcb;
    (void)sb;
    if (pcb->errorLine < 0 || !isValidLine(pcb->errorLine))
        return 211;
    int line = pcb->errorLine;
    int offset = pcb->errorClauseOffset;
    if (offset < 0 || offset >= pcb->lineptr[line].codeLength())
        return 211;
    jumpTo(line, offset);
    if (!retry && pcb->lastError != 1) {
        const uint8_t* failing = t.cursor;
        if (*failing < HIGH_TERMINATE_CLAUSE)
            t.cursor = skipOperators(skipClause(failing));
    }
    return 0;
}

static int stopOrEnd(const uint8_t* sb) {
    if ((*sb & ITEM_KIND_MASK) != ITEM_TERMINATOR) {
        // END IF, END SELECT and the like close a block: nothing to do.
        int next = sb[1] & ITEM_CODE_MASK;
        if ((*sb & ITEM_KIND_MASK) == ITEM_PLAIN && (next == ST_IF || next == KEY_SELECT)) {
            clearRpn();
            return nextClause(sb);
        }
        return 9309;
    }
    double code = 0;
    if (rpnDepth() > 0) {
        if (int err = popNumber(code))
            return err;
    }
    clearRpn();
    if (g_runHooks.setExitCode)
        g_runHooks.setExitCode(roundToInt(code));
    if (g_runHooks.takePendingProgram)
        g_runHooks.takePendingProgram();
    t.nextLine = LINE_END;
    static const uint8_t endOfLine[1] = {CLAUSE_END};
    t.cursor = endOfLine;
    return 0;
}

// Whether the items after a statement byte hold the keyword code.
static bool hasKeyword(const uint8_t* sb, int code) {
    if ((*sb & ITEM_KIND_MASK) == ITEM_TERMINATOR)
        return false;
    const uint8_t* p = sb + itemLength(sb);
    for (;;) {
        if ((*p & ITEM_CODE_MASK) == code)
            return true;
        if ((*p & ITEM_KIND_MASK) == ITEM_TERMINATOR)
            return false;
        p += itemLength(p);
    }
}

static int chainOrExecute(const uint8_t* sb, bool chain) {
    if (rpnDepth() < 1)
        return 9301;
    uintptr_t slot = g_stacks.rpnstkbase[0];
    if (isImmediateSlot(slot) || !slotEntry(slot)->isString())
        return 9309;
    const char* text;
    int length;
    entryText(slotEntry(slot), text, length);
    if (length > COMMAND_TEXT_MAX)
        return chain ? 4129 : 2092;
    std::memcpy(g_chainCommand, text, size_t(length));
    g_chainCommand[length] = 0;
    ProgramControlBlock* pcb = t.curpcb;
    int clause = currentLineOffset(t.clauseStart);
    pcb->resumeClauseOffset = int16_t(clause + 1);
    if (g_runHooks.setPendingCommand)
        g_runHooks.setPendingCommand(g_chainCommand);
    if (chain) {
        if (g_runHooks.setRunStatus)
            g_runHooks.setRunStatus(RUNSTAT_CHAIN);
        int err = endRun(hasKeyword(sb, KEY_FILES) ? 0 : 1, t.clauseStart);
        if (err && err != 9997)
            return err;
        t.cursor = skipOperators(sb);
        return FLOW_LEAVE;
    }
    clearRpn();
    nextClause(sb);
    setResumeOffset(currentLineOffset(t.cursor));
    if (g_runHooks.setRunStatus)
        g_runHooks.setRunStatus(RUNSTAT_EXEC);
    return FLOW_LEAVE;
}

// FNEND: pops frames until a function call has ended, then evaluation goes
// on in the caller's clause after the call operator.
static int fnend() {
    bool found = false;
    for (FlowFrame* f = g_stacks.flowNext; f > g_stacks.flowBase; --f) {
        if (f[-1].kind == FLOW_RETURN && f == g_stacks.flowNext)
            return 202;
        if (f[-1].kind == FLOW_FUNCTION) {
            found = true;
            break;
        }
    }
    if (!found)
        return 202;
    for (;;) {
        int kind = g_stacks.flowNext[-1].kind;
        int err = popFlowFrame(kind == FLOW_FUNCTION ? POP_FNEND : POP_UNWIND);
        if (kind == FLOW_FUNCTION) {
            if (err)
                return err;
            break;
        }
    }
    // The cursor stands on the call's count item: its further operands are
    // pushed now, then the operators go on.
    const uint8_t* p = t.cursor;
    uint8_t cb = *p++;
    int n = (cb & ITEM_KIND_MASK) == ITEM_ONE ? 1 : ((cb & ITEM_KIND_MASK) == ITEM_LIST ? *p++ : 0);
    p += 2;  // the function's dictionary number
    if (n > 1) {
        if (int err = pushOperands(p, n - 1))
            return err;
        p += 2 * (n - 1);
    }
    t.cursor = p;
    t.midClause = true;
    return 0;
}

int flowStatement(uint8_t statementByte, const uint8_t* cursor) {
    const uint8_t* sb = cursor - 1;
    switch (statementByte & ITEM_CODE_MASK) {
    case ST_GOSUB:
        if (hasOperand(statementByte)) {
            clearRpn();
            return gosubTo(sb, readInt16(cursor));
        }
        return onGoto(sb, true);
    case ST_GOTO:
        if (hasOperand(statementByte)) {
            clearRpn();
            return jumpToTarget(readInt16(cursor));
        }
        return onGoto(sb, false);
    case ST_RETURN:
        if (g_stacks.flowNext <= g_stacks.flowBase || g_stacks.flowNext[-1].kind != FLOW_RETURN)
            return 201;  // RETURN without GOSUB
        t.callDepth--;
        return popFlowFrame(POP_RETURN);
    case ST_FNEND:
        return fnend();
    case ST_FOR:
        return forStatement(sb);
    case ST_NEXT:
        return nextStatement(sb);
    case ST_JUMP: {
        if (!hasOperand(statementByte))
            return nextClause(sb);
        int target = readInt16(cursor);
        if (target >= 0)
            return jumpAfterLine(target);
        if (target == LINE_END)
            return nextClause(sb);
        return 213;
    }
    case ST_DEF:
        // Met in the flow of the program: the definition is stepped over.
        if (hasOperand(statementByte) && readInt16(cursor) >= 0)
            return jumpAfterLine(readInt16(cursor));
        return nextClause(sb);
    case ST_IF:
        return ifStatement(sb);
    case ST_DO:
        if (!hasOperand(statementByte)) {
            clearRpn();
            return nextClause(sb);
        }
        {
            double v;
            if (int err = popNumber(v))
                return err;
            if (isTrue(v))
                return nextClause(sb);
            return jumpAfterLine(readInt16(cursor));
        }
    case ST_LOOP:
        return loopStatement(sb);
    case ST_EXIT:
        if (hasOperand(statementByte))
            return jumpAfterLine(readInt16(cursor));
        return nextClause(sb);
    case ST_ON:
        return onStatement(sb);
    case ST_CONTINUE:
        return continueOrRetry(sb, false);
    case ST_RETRY:
        return continueOrRetry(sb, true);
    case ST_STOP:
    case ST_END:
        return stopOrEnd(sb);
    case ST_CHAIN:
        return chainOrExecute(sb, true);
    case ST_EXECUTE:
        return chainOrExecute(sb, false);
    default:
        // SELECT, CASE, SYSTEM, IGNORE and codes without a handler.
        clearRpn();
        return nextClause(sb);
    }
}
