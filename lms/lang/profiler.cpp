#include "profiler.h"

#include "basic.h"
#include "common.h"
#include "file_os.h"
#include "keywords.h"
#include "names.h"
#include "run.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr size_t BUFFER_SIZE = 0x20000;

struct ProfileState {
    int mode = PROFILE_OFF;
    int slot = -1;
    std::vector<uint8_t> buffer;
    std::atomic<bool> stop{false};
    std::thread sampler;
    int64_t lastTimestamp = 0;  // nanoseconds of the steady clock, 0 none
    struct Named {
        std::string name;
        int id;
    };
    std::vector<Named> named;
    int nextId = 1;
    // The current position, set on the interpreter thread under the lock.
    int currentId = 0;
    int currentLine = 0;
    int currentClause = 0;
} s;

int64_t nowNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void put16(std::vector<uint8_t>& r, int v) {
    r.push_back(uint8_t(v >> 8));
    r.push_back(uint8_t(v));
}
void put32(std::vector<uint8_t>& r, int32_t v) {
    for (int i = 3; i >= 0; --i) r.push_back(uint8_t(uint32_t(v) >> (8 * i)));
}
void put64(std::vector<uint8_t>& r, int64_t v) {
    for (int i = 7; i >= 0; --i) r.push_back(uint8_t(uint64_t(v) >> (8 * i)));
}

void closeProfile();

// Writes out the buffered records; false (and the profile stopped) when a
// write is short.
bool flushBuffer() {
    if (s.buffer.empty() || s.slot < 0) return true;
    bool ok = writeFile(s.slot, s.buffer.data(), int(s.buffer.size())) == int(s.buffer.size());
    s.buffer.clear();
    return ok;
}

// One record into the buffer; a record that does not fit goes out directly
// after the buffered ones.
void writeRecord(const std::vector<uint8_t>& record) {
    if (s.slot < 0) return;
    if (s.buffer.size() + record.size() <= BUFFER_SIZE) {
        s.buffer.insert(s.buffer.end(), record.begin(), record.end());
        return;
    }
    bool ok = flushBuffer() && writeFile(s.slot, record.data(), int(record.size())) == int(record.size());
    if (!ok) {
        // A short write ends the profile; the sampler sees the mode and stops.
        s.mode = PROFILE_OFF;
        closeFile(s.slot);
        s.slot = -1;
    }
}

void positionRecord(uint8_t type, int id, int line, int clause) {
    std::vector<uint8_t> r{type};
    put16(r, id);
    put32(r, line);
    r.push_back(uint8_t(clause));
    writeRecord(r);
}

// The current position and the flow stack from the top frame down; the
// caller holds the interpreter lock.
void recordProfileSample() {
    positionRecord(3, s.currentId, s.currentLine, s.currentClause);
    FlowFrame* base = g_stacks.flowBase;
    FlowFrame* top = std::atomic_ref<FlowFrame*>(g_stacks.flowNext).load(std::memory_order_acquire);
    for (FlowFrame* f = top; base && f > base; --f) {
        const FlowFrame& frame = f[-1];
        ProgramControlBlock* pcb = frame.flow_pcb;
        if (frame.kind == FLOW_FUNCTION && pcb) {
            const DictName* name = getDictName(pcb, frame.function);
            lmassert(name && "dictName");
            std::vector<uint8_t> r{7, uint8_t(name ? name[0] : 0)};
            if (name) r.insert(r.end(), name + 1, name + 1 + name[0]);
            writeRecord(r);
        } else {
            writeRecord({8});
        }
        int line = 0, clause = 0;
        if (pcb && frame.line >= 0 && frame.line < pcb->m_lineCount) {
            LineTableEntry* entry = pcb->line(frame.line);
            line = entry->number();
            clause = clauseNumberAt(frame.clauseStart, entry);
        }
        positionRecord(5, pcb ? profileProgramId(pcb) : 0, line, clause);
    }
    writeRecord({9});
    writeRecord({6});
}

void profilerThread() {
    while (!s.stop.load()) {
        {
            std::lock_guard<InterpreterLock> hold(g_interpreterLock);
            if (s.mode == PROFILE_SAMPLED) recordProfileSample();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    s.stop.store(false);
}

void closeProfile() {
    if (s.slot >= 0) {
        flushBuffer();
        closeFile(s.slot);
    }
    s.slot = -1;
    s.buffer = std::vector<uint8_t>();
    s.named.clear();
    s.mode = PROFILE_OFF;
    s.lastTimestamp = 0;
    s.currentId = s.currentLine = s.currentClause = 0;
    for (ProgramControlBlock* p = g_programList; p; p = p->next) p->profileProgramId = 0;
    if (t.curpcb) t.curpcb->profileProgramId = 0;
}

bool keywordAt(const char* text, const char* word, const char** rest) {
    size_t n = std::strlen(word);
    for (size_t i = 0; i < n; ++i)
        if (upperChar(text[i]) != word[i]) return false;
    *rest = text + n;
    return true;
}

}  // namespace

int profileMode() { return s.mode; }

int profileProgramId(ProgramControlBlock* pcb) {
    if (pcb->profileProgramId) return pcb->profileProgramId;
    std::string name = pcb->progname;
    for (const auto& n : s.named) {
        if (n.name.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < name.size() && same; ++i) same = upperChar(n.name[i]) == upperChar(name[i]);
        if (same) return pcb->profileProgramId = int16_t(n.id);
    }
    int id = s.nextId++;
    std::vector<uint8_t> r{1};
    put16(r, id);
    put16(r, int(name.size()));
    r.insert(r.end(), name.begin(), name.end());
    writeRecord(r);
    s.named.push_back({name, id});
    return pcb->profileProgramId = int16_t(id);
}

void profileLine(ProgramControlBlock* pcb, int lineNumber, int clause) {
    if (s.mode == PROFILE_OFF || !pcb || lineNumber == 0) return;
    std::lock_guard<InterpreterLock> hold(g_interpreterLock);
    if (s.mode == PROFILE_TIMED) {
        int64_t now = nowNanoseconds();
        if (s.lastTimestamp) {
            positionRecord(3, s.currentId, s.currentLine, s.currentClause);
            std::vector<uint8_t> r{4};
            put64(r, now - s.lastTimestamp);
            writeRecord(r);
            writeRecord({6});
        }
        s.lastTimestamp = now;
    }
    s.currentId = profileProgramId(pcb);
    s.currentLine = lineNumber;
    s.currentClause = clause;
}

void stopProfiler() {
    if (s.mode == PROFILE_SAMPLED || s.sampler.joinable()) {
        s.stop.store(true);
        // The thread clears the flag when it ends; the links stay served.
        while (s.stop.load()) sleepMicroseconds(100000);
        if (s.sampler.joinable()) s.sampler.join();
    }
    closeProfile();
}

int profileCommand(const char* text) {
    stopProfiler();
    while (*text == ' ') ++text;
    const char* rest = nullptr;
    int mode = PROFILE_OFF;
    if (keywordAt(text, "STOP", &rest)) return 0;
    if (keywordAt(text, "SAMPLED", &rest))
        mode = PROFILE_SAMPLED;
    else if (keywordAt(text, "TIMED", &rest))
        mode = PROFILE_TIMED;
    else
        return 1006;
    while (*rest == ' ') ++rest;
    char name[LM_MAX_PATH];
    int consumed = 0;
    if (!*rest || parseQuotedName(rest, &consumed, name, sizeof name) < 0) return 1006;
    char expanded[LM_MAX_PATH];
    if (expandFileName(name, expanded, sizeof expanded) < 0) return getLmError();
    char osPath[LM_MAX_PATH];
    if (qdNameToOsPath(expanded, osPath, sizeof osPath) < 0 || checkOsPath(osPath, expanded) < 0) return getLmError();
    int slot = openFile(2, osPath, 1);
    if (slot < 0) return getLmError();
    s.slot = slot;
    s.buffer.reserve(BUFFER_SIZE);
    s.nextId = 1;
    s.mode = mode;
    armClauseChecks();
    if (mode == PROFILE_SAMPLED) {
        s.stop.store(false);
        try {
            s.sampler = std::thread(profilerThread);
        } catch (...) {
            closeProfile();
            return 9000;
        }
    }
    return 0;
}
