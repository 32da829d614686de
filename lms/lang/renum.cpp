// AUTO and RENUM: see renum.h.
#include "renum.h"

#include "compiler.h"
#include "lmexe.h"
#include "text.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

AutoState g_autoState;

namespace {

constexpr int ERR_BAD_ARGUMENT = 1006;
constexpr int ERR_RANGE_ORDER = 2003;
constexpr int ERR_NO_LINES = 2005;
constexpr int ERR_RENUM_RANGE = 2020;   // invalid RENUM range
constexpr int ERR_RUN_ACTIVE = 2108;
constexpr int ERR_LEVEL = 2240;         // release level error
constexpr int ERR_NO_MEMORY = 9000;

// Display marks followed by one byte, and by a length byte and that many bytes.
constexpr uint8_t MARK_STATEMENT = 1, MARK_KEYWORD = 2, MARK_LINE_REF = 3, MARK_LABEL = 4, MARK_LITERAL = 5,
                  MARK_COMMENT = 6, MARK_INDENT = 7;

bool isSeparator(char c) { return c == ' ' || c == ','; }

// Value of a run of 1 to 6 digits, -1 when the text is not that.
int digitsValue(const char* s, int n) {
    if (n < 1 || n > 6)
        return -1;
    int v = 0;
    for (int i = 0; i < n; ++i) {
        if (!isDigit(s[i]))
            return -1;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

CompiledLine* blockOf(const LineTableEntry& e) { return compiledLineOf(e); }

// Walks a display text: calls onReference(digits, n) for each mark-3
// reference and copies everything else. A mark whose length runs past the
// text is copied as it stands.
template <class OnReference>
std::string rewriteDisplay(const uint8_t* d, int length, OnReference onReference) {
    std::string out;
    out.reserve(size_t(length) + 16);
    for (int k = 0; k < length;) {
        uint8_t b = d[k];
        int span = 1;
        if (b == MARK_STATEMENT || b == MARK_KEYWORD || b == MARK_INDENT) {
            span = 2;
        } else if (b >= MARK_LINE_REF && b <= MARK_COMMENT && k + 1 < length) {
            span = 2 + d[k + 1];
            if (b == MARK_LINE_REF && k + span <= length) {
                onReference(reinterpret_cast<const char*>(d + k + 2), int(d[k + 1]), out);
                k += span;
                continue;
            }
        }
        span = std::min(span, length - k);
        out.append(reinterpret_cast<const char*>(d + k), size_t(span));
        k += span;
    }
    return out;
}

// The label a line starts with (mark 4 at the start of its display), or "".
std::string lineLabel(const LineTableEntry& e) {
    CompiledLine* b = blockOf(e);
    const uint8_t* d = b->displayText();
    int n = b->displayLength();
    if (n >= 2 && d[0] == MARK_LABEL && 2 + d[1] <= n)
        return std::string(reinterpret_cast<const char*>(d + 2), d[1]);
    return "";
}

void appendMarked(std::string& out, uint8_t mark, const std::string& text) {
    out += char(mark);
    out += char(std::min<size_t>(text.size(), 255));
    out.append(text, 0, std::min<size_t>(text.size(), 255));
}

// Labels for LABELS_ONLY, by line index: the line's own label, else
// "L<number>", or "L<number>X<counter>" while that name is taken.
struct LabelTable {
    ProgramControlBlock* pcb;
    std::map<int, std::string> labels;
    std::set<std::string> taken;

    bool isTaken(const std::string& name) {
        return taken.count(upperText(name)) || findDictName(pcb, name.data(), int(name.size()));
    }
    const std::string& assignLabelForLine(int index) {
        auto it = labels.find(index);
        if (it != labels.end())
            return it->second;
        std::string name = lineLabel(pcb->lineptr[index]);
        if (name.empty()) {
            char text[40];
            std::snprintf(text, sizeof text, "L%i", pcb->lineptr[index].number());
            name = text;
            for (unsigned counter = 0; isTaken(name); ++counter) {
                std::snprintf(text, sizeof text, "L%iX%X", pcb->lineptr[index].number(), counter);
                name = text;
            }
            taken.insert(upperText(name));
        }
        return labels[index] = name;
    }
};

struct NewDisplay {
    int index;
    CompiledLine* block;
};

}  // namespace

// --- AUTO -------------------------------------------------------------------------

int autoCommand(const char* arguments) {
    g_autoState = AutoState{};
    int values[2] = {10, 10};
    int count = 0;
    const char* s = arguments ? arguments : "";
    bool commaAllowed = false;
    for (int i = 0; s[i];) {
        if (s[i] == ' ') {
            ++i;
            continue;
        }
        if (s[i] == ',') {
            if (!commaAllowed)
                return ERR_BAD_ARGUMENT;
            commaAllowed = false;
            ++i;
            continue;
        }
        int n = 0;
        while (s[i + n] && !isSeparator(s[i + n]))
            ++n;
        int v = digitsValue(s + i, n);
        if (v < 0 || count == 2 || v > MAX_LINE_NUMBER || (count == 1 && v == 0))
            return ERR_BAD_ARGUMENT;
        values[count++] = v;
        commaAllowed = count == 1;
        i += n;
    }
    if (values[0] == 0)
        return ERR_BAD_ARGUMENT;
    g_autoState.next = values[0];
    g_autoState.increment = values[1];
    return 0;
}

bool autoPrompt(char* buffer) {
    if (g_autoState.next <= 0)
        return false;
    // "%05i" of a number below 100000.
    int v = g_autoState.next % 100000;
    for (int i = 4; i >= 0; --i, v /= 10)
        buffer[i] = char('0' + v % 10);
    buffer[5] = 0;
    return true;
}

bool autoLineEntered(int lineNumber, bool numberOnly) {
    if (g_autoState.next <= 0)
        return true;
    if (lineNumber != g_autoState.next) {
        autoEnd();
        return true;
    }
    if (numberOnly) {
        autoEnd();
        return false;
    }
    g_autoState.next += g_autoState.increment;
    if (g_autoState.next > MAX_LINE_NUMBER)
        g_autoState.next = -(g_autoState.next);  // ended, but a failure may step back
    return true;
}

void autoLineFailed() {
    if (g_autoState.next < 0)
        g_autoState.next = -g_autoState.next;
    if (g_autoState.next > 0 && g_autoState.increment > 0)
        g_autoState.next -= g_autoState.increment;
}

void autoEnd() { g_autoState = AutoState{}; }

// --- RENUM --------------------------------------------------------------------------

int parseRenumArguments(const char* text, RenumOptions& options, int& errorPosition) {
    options = RenumOptions{};
    const char* s = text ? text : "";
    int numbers = 0;
    bool rangeSeen = false;
    for (int i = 0; s[i];) {
        if (isSeparator(s[i])) {
            ++i;
            continue;
        }
        int n = 0;
        while (s[i + n] && !isSeparator(s[i + n]))
            ++n;
        errorPosition = i;
        const char* w = s + i;
        const char* dash = static_cast<const char*>(std::memchr(w, '-', size_t(n)));
        if (equalsNoCase(std::string_view(w, size_t(n)), "LABELS_ONLY")) {
            if (numbers || rangeSeen || options.labelsOnly)
                return ERR_BAD_ARGUMENT;
            options.labelsOnly = true;
        } else if (dash) {
            if (rangeSeen || options.labelsOnly)
                return ERR_BAD_ARGUMENT;
            int a = int(dash - w), b = n - a - 1;
            int first = a ? digitsValue(w, a) : 0;
            int last = b ? digitsValue(dash + 1, b) : MAX_LINE_NUMBER;
            if (first < 0 || last < 0 || (a == 0 && b == 0))
                return ERR_BAD_ARGUMENT;
            if (last < first)
                return ERR_RANGE_ORDER;
            options.rangeFirst = first;
            options.rangeLast = last;
            rangeSeen = true;
        } else {
            int v = digitsValue(w, n);
            if (v < 0 || options.labelsOnly || rangeSeen || numbers == 2)
                return ERR_BAD_ARGUMENT;
            if (v < 1 || v > MAX_LINE_NUMBER)
                return ERR_RENUM_RANGE;
            (numbers == 0 ? options.newStart : options.increment) = v;
            ++numbers;
        }
        i += n;
    }
    errorPosition = 0;
    return 0;
}

int renumberProgram(ProgramControlBlock* pcb, const RenumOptions& options) {
    if (pcb->programLevel != PROGRAM_LEVEL_CURRENT)
        return ERR_LEVEL;
    if (pcb->startLine == LINE_END)
        return ERR_NO_LINES;
    if (t.running)
        return ERR_RUN_ACTIVE;
    std::vector<int> order;
    if (!programLineOrder(pcb, order))
        return 9999;
    // The range: the first line at or after its start to the last at or before its end.
    int firstPos = -1, lastPos = -1;
    for (int k = 0; k < int(order.size()); ++k) {
        int number = pcb->lineptr[order[size_t(k)]].number();
        if (number >= options.rangeFirst && number <= options.rangeLast) {
            if (firstPos < 0)
                firstPos = k;
            lastPos = k;
        }
    }
    if (firstPos < 0)
        return ERR_RANGE_ORDER;
    int count = lastPos - firstPos + 1;
    // Where the block goes: the position in the chain after which it is inserted (-1 front).
    int insertAfter = firstPos - 1;
    if (!options.labelsOnly) {
        int64_t newLast = int64_t(options.newStart) + int64_t(options.increment) * (count - 1);
        if (newLast > MAX_LINE_NUMBER)
            return ERR_RENUM_RANGE;
        int before = firstPos > 0 ? pcb->lineptr[order[size_t(firstPos - 1)]].number() : 0;
        int after = lastPos + 1 < int(order.size()) ? pcb->lineptr[order[size_t(lastPos + 1)]].number() : 100000;
        if (options.newStart > before && options.newStart < after) {
            if (newLast >= after)
                return ERR_RENUM_RANGE;
        } else {
            // Among the lines outside the range, the block goes behind the last
            // one below the new start.
            insertAfter = -1;
            int following = 100000;
            for (int k = 0; k < int(order.size()); ++k) {
                if (k >= firstPos && k <= lastPos)
                    continue;
                int number = pcb->lineptr[order[size_t(k)]].number();
                if (number < options.newStart) {
                    insertAfter = k;
                } else {
                    following = number;
                    break;
                }
            }
            if (newLast >= following)
                return ERR_RENUM_RANGE;
        }
    }
    // Every numeric reference must point at an existing line.
    if (!pcb->isLinked())
        if (int e = linkProgramOf(pcb))
            return e;
    // Old number -> line index, from the program before the change.
    std::map<int, int> byOldNumber;
    for (int index : order)
        byOldNumber[pcb->lineptr[index].number()] = index;
    std::vector<int> newNumber(size_t(pcb->m_lineCount), 0);
    for (int index : order)
        newNumber[size_t(index)] = pcb->lineptr[index].number();
    if (!options.labelsOnly)
        for (int k = 0; k < count; ++k)
            newNumber[size_t(order[size_t(firstPos + k)])] = options.newStart + k * options.increment;

    // New display texts, made before anything changes.
    LabelTable labels{pcb, {}, {}};
    if (options.labelsOnly) {
        for (int index : order) {
            std::string own = lineLabel(pcb->lineptr[index]);
            if (!own.empty())
                labels.taken.insert(upperText(own));
        }
        for (int index : order) {
            CompiledLine* b = blockOf(pcb->lineptr[index]);
            rewriteDisplay(b->displayText(), b->displayLength(), [&](const char* digits, int n, std::string&) {
                auto it = byOldNumber.find(digitsValue(digits, n));
                if (it != byOldNumber.end())
                    labels.assignLabelForLine(it->second);
            });
        }
    }
    std::vector<NewDisplay> made;
    auto dropMade = [&] {
        for (NewDisplay& m : made)
            std::free(m.block);
    };
    int width = g_screenWidth > 0 ? g_screenWidth : 80;
    for (int index : order) {
        LineTableEntry& e = pcb->lineptr[index];
        CompiledLine* b = blockOf(e);
        bool changed = false;
        std::string display = rewriteDisplay(
            b->displayText(), b->displayLength(), [&](const char* digits, int n, std::string& out) {
                auto it = byOldNumber.find(digitsValue(digits, n));
                lmassert(it != byOldNumber.end() && "Renum line not found.");
                if (it == byOldNumber.end()) {
                    out += char(MARK_LINE_REF);
                    out += char(n);
                    out.append(digits, size_t(n));
                    return;
                }
                changed = true;
                if (options.labelsOnly) {
                    appendMarked(out, MARK_LABEL, labels.assignLabelForLine(it->second));
                } else {
                    appendMarked(out, MARK_LINE_REF, std::to_string(newNumber[size_t(it->second)]));
                }
            });
        if (options.labelsOnly) {
            auto own = labels.labels.find(index);
            if (own != labels.labels.end() && lineLabel(e).empty()) {
                std::string front;
                appendMarked(front, MARK_LABEL, own->second);
                front += ": ";
                display.insert(0, front);
                changed = true;
            }
        }
        if (!changed)
            continue;
        if (display.size() > 0xFFFF) {
            dropMade();
            return ERR_RENUM_RANGE;
        }
        int length = int(display.size());
        uint8_t rows = uint8_t(std::min(255, (length + 6) / width + 1));
        CompiledLine* block = newCompiledLine(int16_t(index), e.codePointer, e.codeLength(),
                                              reinterpret_cast<const uint8_t*>(display.data()), length, rows);
        if (!block) {
            dropMade();
            return ERR_NO_MEMORY;
        }
        made.push_back({index, block});
    }

    // Nothing can fail from here on: move the block, number the lines, put the texts in.
    if (!options.labelsOnly) {
        int head = order[size_t(firstPos)], tail = order[size_t(lastPos)];
        if (insertAfter != firstPos - 1) {
            uint16_t afterTail = pcb->lineptr[tail].nextIndex;
            if (firstPos == 0)
                pcb->startLine = int16_t(afterTail);
            else
                pcb->lineptr[order[size_t(firstPos - 1)]].nextIndex = afterTail;
            if (insertAfter < 0) {
                pcb->lineptr[tail].nextIndex = uint16_t(pcb->startLine);
                pcb->startLine = int16_t(head);
            } else {
                LineTableEntry& at = pcb->lineptr[order[size_t(insertAfter)]];
                pcb->lineptr[tail].nextIndex = at.nextIndex;
                at.nextIndex = uint16_t(head);
            }
        }
        for (int k = firstPos; k <= lastPos; ++k) {
            LineTableEntry& e = pcb->lineptr[order[size_t(k)]];
            e.lineNumber = (e.lineNumber & ~LINE_NUMBER_MASK) | uint32_t(newNumber[size_t(order[size_t(k)])]);
        }
    }
    for (NewDisplay& m : made) {
        LineTableEntry& e = pcb->lineptr[m.index];
        int oldLength = blockOf(e)->displayLength();
        int delta = m.block->displayLength() - oldLength;
        pcb->sizeCounters[(e.lineNumber & LF_DATA) ? SIZE_CODE : SIZE_DISPLAY] += delta;
        e.codePointer = m.block->code;
        cacheLineSource(m.block, m.index, false, pcb);
    }
    pcb->linkFlags = uint8_t((pcb->linkFlags | LINK_CHANGED) & ~LINK_LINKED);
    return 0;
}

int renumCommand(const char* arguments, int& errorPosition) {
    RenumOptions options;
    errorPosition = 0;
    if (int e = parseRenumArguments(arguments, options, errorPosition))
        return e;
    if (!t.curpcb)
        return ERR_NO_LINES;
    return renumberProgram(t.curpcb, options);
}
