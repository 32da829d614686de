#include "lmexe.h"

#include "compiler.h"
#include "current_program.h"
#include "file_os.h"
#include "temp_drive.h"
#include "testhooks.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const std::vector<const char*> kProgram = {
    "10 OPTION BASE 0",
    "20 DIM B(5,3),C(4)",
    "30 DATA 1,\"two\",3",
    "40 FOR I=1 TO 3",
    "50 PRINT \"HELLO\";I*2.5",
    "60 NEXT I",
    "70 IF I>2 THEN GOTO 100",
    "80 GOSUB 200",
    "90 ON I GOTO 100,200",
    "100 END",
    "200 A$=\"X\"&A$",
    "210 RETURN",
};

// A program of its own, made current while the fixture lives.
struct Program : CurrentProgram {
    void compile(const std::vector<const char*>& lines) {
        for (const char* l : lines) ASSERT_EQ(CurrentProgram::compile(l), 0) << l;
        ASSERT_EQ(link(), 1);
    }
};

std::string displayOf(ProgramControlBlock* pcb, int index) {
    const LineTableEntry& e = pcb->lineptr[index];
    auto* b = reinterpret_cast<CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
    return std::string(reinterpret_cast<const char*>(b->displayText()), size_t(b->displayLength()));
}

std::string codeOf(ProgramControlBlock* pcb, int index) {
    const LineTableEntry& e = pcb->lineptr[index];
    return std::string(reinterpret_cast<const char*>(e.codePointer), size_t(e.codeLength()));
}

struct LineView {
    uint32_t numberAndFlags;
    std::string code;
    std::string display;
    bool operator==(const LineView&) const = default;
};

std::vector<LineView> linesOf(ProgramControlBlock* pcb, bool withDisplay) {
    std::vector<LineView> out;
    for (int i = pcb->startLine; i >= 0; i = pcb->lineptr[i].next())
        out.push_back({pcb->lineptr[i].lineNumber, codeOf(pcb, i), withDisplay ? displayOf(pcb, i) : ""});
    return out;
}

std::vector<uint8_t> fileBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

int32_t be32(const std::vector<uint8_t>& b, size_t at) {
    return int32_t((uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3]);
}

bool isEmptyProgram(ProgramControlBlock* pcb) {
    return pcb->startLine == LINE_END && pcb->m_lineCount == 0 && pcb->dictcnt == 0 && pcb->lineptr &&
           pcb->dictEntryPointer;
}

class LmExe : public ::testing::Test {
protected:
    TempDrive drive;
    void SetUp() override { drive.setUp(); }
    void TearDown() override {
#ifdef LM_TEST_HOOKS
        setOsCallHook(nullptr);
#endif
        drive.tearDown();
    }
    std::string path(const char* name) const { return drive.root + "/" + name; }

    // Saves kProgram as name (source included unless asked otherwise).
    void saveSample(const char* name, bool withoutSource = false) {
        Program p;
        p.compile(kProgram);
        ASSERT_EQ(saveProgramFile(name, true, withoutSource), 0);
    }
};

TEST_F(LmExe, SaveThenLoadGivesTheSameProgram) {
    Program original;
    original.compile(kProgram);
    ASSERT_EQ(saveProgramFile("C:\\PROG.LM", false, false), 0);
    EXPECT_TRUE(original.pcb->stateFlags & STATE_IMAGE_WRITTEN);

    auto* loaded = new ProgramControlBlock();
    std::strcpy(loaded->progname, "C:\\PROG.LM");
    ASSERT_EQ(loadProgramFile("C:\\PROG.LM", loaded, 0), 0);
    // Code and line flags at once; display texts of DATA lines at once, the
    // others after the deferred source load.
    EXPECT_EQ(linesOf(loaded, false), linesOf(original.pcb, false));
    EXPECT_TRUE(loaded->stateFlags & STATE_RELOAD);
    int dataLine = findProgramLine(30, loaded, nullptr);
    ASSERT_GE(dataLine, 0);
    EXPECT_EQ(displayOf(loaded, dataLine), displayOf(original.pcb, findProgramLine(30, original.pcb, nullptr)));
    EXPECT_EQ(displayOf(loaded, findProgramLine(50, loaded, nullptr)), "");
    ASSERT_EQ(loadProgramSourceFile(loaded), 0);
    EXPECT_FALSE(loaded->stateFlags & STATE_RELOAD);
    EXPECT_EQ(linesOf(loaded, true), linesOf(original.pcb, true));
    EXPECT_EQ(loadProgramSourceFile(loaded), 9987);

    EXPECT_EQ(loaded->startLine, original.pcb->startLine);
    EXPECT_EQ(loaded->optionBase, 0);
    EXPECT_EQ(loaded->printZoneWidth, original.pcb->printZoneWidth);
    EXPECT_EQ(loaded->linkFlags, original.pcb->linkFlags);
    ASSERT_EQ(loaded->dictcnt, original.pcb->dictcnt);
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + loaded->dictcnt; ++n) {
        DictionaryEntry* a = original.pcb->dictEntryPointer[n];
        DictionaryEntry* b = loaded->dictEntryPointer[n];
        ASSERT_EQ(a == nullptr, b == nullptr) << n;
        if (!a)
            continue;
        const DictName* na = original.pcb->dictNamePointer[n];
        const DictName* nb = loaded->dictNamePointer[n];
        ASSERT_EQ(na == nullptr, nb == nullptr);
        if (na) {
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(na + 1), na[0]),
                      std::string(reinterpret_cast<const char*>(nb + 1), nb[0]));
        }
        EXPECT_EQ(a->flags & ~ENTRY_SEPARATE, b->flags & ~ENTRY_SEPARATE) << n;
        EXPECT_EQ(a->declaredFlags, b->declaredFlags) << n;
        EXPECT_EQ(a->declaredLength, b->declaredLength) << n;
        for (int d = 0; d < (a->declaredFlags & DECL_DIMS_MASK); ++d)
            EXPECT_EQ(a->declaredDims[d], b->declaredDims[d]);
        if (a->isLiteral() && a->isString()) {
            EXPECT_EQ(std::string(a->inlineText(), size_t(*a->inlineLength())),
                      std::string(b->inlineText(), size_t(*b->inlineLength())));
        } else if (a->isLiteral()) {
            EXPECT_EQ(*a->inlineNumber(), *b->inlineNumber());
        }
    }
    // The loaded program links and saves to the same bytes.
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = loaded;
    EXPECT_EQ(linkProgram(false, false), 1);
    EXPECT_EQ(saveProgramFile("C:\\AGAIN.LM", false, false), 0);
    t.curpcb = saved;
    EXPECT_EQ(fileBytes(path("AGAIN.LM")), fileBytes(path("PROG.LM")));
    delete loaded;
}

// Saves a program in the older format and loads it again.
TEST_F(LmExe, OlderFormatRoundTrip) {
    Program original;
    original.compile(kProgram);
    g_saveLegacyImage = 1;
    int r = saveProgramFile("C:\\OLD.QD", false, false);
    g_saveLegacyImage = 0;
    ASSERT_EQ(r, 0);
    std::vector<uint8_t> b = fileBytes(path("OLD.QD"));
    ASSERT_GE(b.size(), size_t(LEGACY_HEADER_SIZE));
    EXPECT_EQ(b[8], 10);
    EXPECT_EQ(b[9], 37);
    EXPECT_EQ(b[20] | (b[21] << 8), 32);
    EXPECT_EQ(b[26] | (b[27] << 8), int(kProgram.size()));
    EXPECT_EQ(int32_t(b[0] | (b[1] << 8) | (b[2] << 16) | (b[3] << 24)), original.pcb->sizeCounters[SIZE_CODE]);

    auto* loaded = new ProgramControlBlock();
    std::strcpy(loaded->progname, "C:\\OLD.QD");
    ASSERT_EQ(loadProgramFile("C:\\OLD.QD", loaded, 0), 0);
    ASSERT_EQ(loadProgramSourceFile(loaded), 0);
    EXPECT_EQ(linesOf(loaded, true), linesOf(original.pcb, true));
    EXPECT_EQ(loaded->optionBase, 0);
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + loaded->dictcnt; ++n) {
        DictionaryEntry* a = original.pcb->dictEntryPointer[n];
        DictionaryEntry* c = loaded->dictEntryPointer[n];
        ASSERT_EQ(a == nullptr, c == nullptr) << n;
        if (!a)
            continue;
        EXPECT_EQ(a->flags & (ENTRY_STRING | ENTRY_LITERAL | ENTRY_FUNCTION), c->flags & (ENTRY_STRING | ENTRY_LITERAL | ENTRY_FUNCTION)) << n;
        EXPECT_EQ(a->declaredFlags & (DECL_ARRAY | DECL_DIMS_MASK), c->declaredFlags & (DECL_ARRAY | DECL_DIMS_MASK)) << n;
        if (a->isLiteral() && !a->isString()) {
            EXPECT_EQ(*a->inlineNumber(), *c->inlineNumber());
        }
    }
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = loaded;
    EXPECT_EQ(linkProgram(false, false), 1);
    t.curpcb = saved;
    delete loaded;

    // Level 38 is not a level of this format.
    b[9] = 38;
    Program p;
    ASSERT_EQ(ensureProgramTables(p.pcb), 0);
    EXPECT_EQ(loadProgramImageFromMemory(b.data(), b.size(), p.pcb), 2240);
}

TEST_F(LmExe, OlderFormatRefusesWhatItCannotHold) {
    Program p;
    p.compile({"10 X$=\"A\"", "20 END"});
    int x = findDictName(p.pcb, "X$", 2);
    ASSERT_GT(x, 0);
    p.pcb->dictEntryPointer[x]->declaredLength = 40000;
    EXPECT_EQ(checkLegacySizes(), 370);
    g_saveLegacyImage = 1;
    EXPECT_EQ(saveProgramFile("C:\\BIG.QD", false, false), 370);
    g_saveLegacyImage = 0;
    EXPECT_FALSE(std::filesystem::exists(path("BIG.QD")));
}

TEST_F(LmExe, HeaderFollowsTheLayout) {
    saveSample("C:\\PROG.LM");
    std::vector<uint8_t> b = fileBytes(path("PROG.LM"));
    ASSERT_GE(b.size(), size_t(IMAGE_HEADER_SIZE));
    int32_t codeSize = be32(b, 4);
    EXPECT_EQ(be32(b, 0), 51);
    EXPECT_EQ(b[8], 12);
    EXPECT_EQ(b[9], 38);
    EXPECT_EQ(b[10], 3);
    EXPECT_EQ(b[11] & 0x80, 0x80);  // linked
    EXPECT_EQ(b[11] & 0x20, 0);     // with source
    EXPECT_EQ(be32(b, 22), 51 + codeSize);
    EXPECT_EQ(be32(b, 30), int32_t(kProgram.size()));
    EXPECT_EQ(be32(b, 26), be32(b, 30) * 14);
    EXPECT_EQ(be32(b, 34), be32(b, 22) + be32(b, 26));
    EXPECT_EQ(be32(b, 14), be32(b, 34) + be32(b, 38));
    EXPECT_EQ(size_t(be32(b, 14) + be32(b, 18)), b.size());
    EXPECT_EQ(b[46], 0);   // OPTION BASE 0
    EXPECT_EQ(b[47], 24);
    // First line record: line 10 (index 0), code right after its length byte.
    size_t rec = size_t(be32(b, 22));
    EXPECT_EQ(be32(b, rec), 10);
    EXPECT_EQ(be32(b, rec + 4), 1);
    // The first code byte's length is the code length of line 10.
    EXPECT_EQ(b[51] + 1, be32(b, rec + 14 + 4) - be32(b, rec + 4));
}

TEST_F(LmExe, WithoutSourceKeepsDataTextAndRefusesTheSource) {
    saveSample("C:\\NOSRC.LM", true);
    std::vector<uint8_t> b = fileBytes(path("NOSRC.LM"));
    EXPECT_EQ(b[11] & 0x20, 0x20);
    EXPECT_EQ(be32(b, 18), 0);
    Program p;
    ASSERT_EQ(ensureProgramTables(p.pcb), 0);
    ASSERT_EQ(loadProgramImageFromMemory(b.data(), b.size(), p.pcb), 0);
    EXPECT_FALSE(p.pcb->stateFlags & STATE_RELOAD);
    EXPECT_EQ(loadProgramSource(0, p.pcb), 9987);
    int data = findProgramLine(30, p.pcb, nullptr);
    ASSERT_GE(data, 0);
    EXPECT_NE(displayOf(p.pcb, data).find("two"), std::string::npos);
    EXPECT_EQ(linkProgram(false, false), 1);
}

TEST_F(LmExe, HeaderErrors) {
    saveSample("C:\\PROG.LM");
    const std::vector<uint8_t> good = fileBytes(path("PROG.LM"));
    struct Case {
        size_t offset;
        uint8_t value;
        int error;
    } cases[] = {
        {8, 11, 4122},   // unknown format
        {8, 9, 4122},
        {9, 37, 2240},   // level of another format
        {8, 13, 0},      // read like 12
        {3, 50, 9309},   // header length
        {7, 0, 9309},    // code size
        {33, 200, 9309}, // line count
        {45, 0, 9309},   // dictionary count
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        b[c.offset] = c.value;
        Program p;
        ASSERT_EQ(ensureProgramTables(p.pcb), 0);
        EXPECT_EQ(loadProgramImageFromMemory(b.data(), b.size(), p.pcb), c.error) << c.offset;
        if (c.error) {
            EXPECT_TRUE(isEmptyProgram(p.pcb)) << c.offset;
        }
    }
}

TEST_F(LmExe, LibraryImageMustBeLinked) {
    Program p;
    int index = -1;
    ASSERT_EQ(compileSourceLine("10 GOTO 20", index), 0);  // left unlinked
    ASSERT_EQ(saveProgramFile("C:\\UNLINKED.LM", false, false), 0);
    auto* library = new ProgramControlBlock();
    EXPECT_EQ(loadProgramFile("C:\\UNLINKED.LM", library, 1), 2280);
    delete library;
}

TEST_F(LmExe, DamagedImagesGive9309AndAnEmptyProgram) {
    saveSample("C:\\PROG.LM");
    const std::vector<uint8_t> good = fileBytes(path("PROG.LM"));
    size_t table = size_t(be32(good, 22));
    size_t dict = size_t(be32(good, 34));
    struct Case {
        const char* what;
        size_t offset;
        uint8_t value;
    } cases[] = {
        {"code offset past the section", table + 4, 0x7F},
        {"next index loops", table + 13, 0},
        {"next index past the table", table + 13, 90},
        {"line numbers out of order", table + 3, 0xFF},
        {"bad dictionary marker", dict, 2},
        {"clause count byte", 52, 0x3F},
        {"DATA source offset", table + 2 * 14 + 11, 0xF0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> b = good;
        b[c.offset] = c.value;
        Program p;
        ASSERT_EQ(ensureProgramTables(p.pcb), 0);
        EXPECT_EQ(loadProgramImageFromMemory(b.data(), b.size(), p.pcb), 9309) << c.what;
        EXPECT_TRUE(isEmptyProgram(p.pcb)) << c.what;
    }
    // Every truncation fails cleanly.
    for (size_t n = 0; n < good.size(); n += 7) {
        Program p;
        ASSERT_EQ(ensureProgramTables(p.pcb), 0);
        int r = loadProgramImageFromMemory(good.data(), n, p.pcb);
        EXPECT_TRUE(r == 9309 || r == 4122) << n << " " << r;
        EXPECT_TRUE(isEmptyProgram(p.pcb)) << n;
    }
}

TEST_F(LmExe, SourceOfAChangedFileIsRefused) {
    saveSample("C:\\PROG.LM");
    auto* loaded = new ProgramControlBlock();
    std::strcpy(loaded->progname, "C:\\PROG.LM");
    ASSERT_EQ(loadProgramFile("C:\\PROG.LM", loaded, 0), 0);
    {
        Program other;
        other.compile({"10 PRINT 1", "20 END"});
        ASSERT_EQ(saveProgramFile("C:\\PROG.LM", true, false), 0);
    }
    EXPECT_EQ(loadProgramSourceFile(loaded), 2130);
    EXPECT_TRUE(loaded->stateFlags & STATE_RELOAD);
    EXPECT_EQ(loaded->lineptr[loaded->startLine].number(), 10);
    delete loaded;
}

TEST_F(LmExe, FailedReplaceKeepsTheOldFile) {
    saveSample("C:\\PROG.LM");
    const std::vector<uint8_t> before = fileBytes(path("PROG.LM"));
    Program p;
    p.compile({"10 PRINT \"NEW\"", "20 END"});
    // Without replace an existing file stays.
    EXPECT_EQ(saveProgramFile("C:\\PROG.LM", false, false), 4150);
#ifdef LM_TEST_HOOKS
    // The disk fills while writing, and the flush fails.
    for (OsCall failing : {OsCall::write, OsCall::sync}) {
        setOsCallHook([failing](OsCall call, size_t*) { return call == failing ? ENOSPC : 0; });
        EXPECT_EQ(saveProgramFile("C:\\PROG.LM", true, false), 4239);
        setOsCallHook(nullptr);
    }
#endif
    if (::geteuid() != 0) {
        std::string folder = path("RO");
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        writeBytes(folder + "/PROG.LM", before);
        ::chmod(folder.c_str(), 0555);
        EXPECT_NE(saveProgramFile("C:\\RO\\PROG.LM", true, false), 0);
        ::chmod(folder.c_str(), 0755);
        EXPECT_EQ(fileBytes(folder + "/PROG.LM"), before);
    }
    EXPECT_EQ(fileBytes(path("PROG.LM")), before);
    for (const auto& entry : std::filesystem::directory_iterator(drive.root))
        EXPECT_EQ(entry.path().string().find("$$$"), std::string::npos) << entry.path();
    // A successful replace does change it.
    EXPECT_EQ(saveProgramFile("C:\\PROG.LM", true, false), 0);
    EXPECT_NE(fileBytes(path("PROG.LM")), before);
}

}  // namespace
