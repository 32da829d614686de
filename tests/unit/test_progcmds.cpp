#include "progcmds.h"

#include "cmdout.h"
#include "command.h"
#include "command1.h"
#include "command_dispatch.h"
#include "compiler.h"
#include "file_os.h"
#include "listing.h"
#include "lmexe.h"
#include "run.h"
#include "saved_state.h"
#include "temp_drive.h"
#include "testhooks.h"
#include "version.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::vector<std::string> g_console;
std::string g_statusPart[6];

int captureLine(const char* text, int length) {
    g_console.emplace_back(text, size_t(length));
    return 0;
}

const char* const kProgram[] = {
    "10 REM a small program",
    "20 LET A$=\"x\" ! a comment",
    "30 FOR I=1 TO 3",
    "40 PRINT \"HELLO\";I*2.5",
    "50 NEXT I",
    "60 IF A$=\"x\" THEN GOTO 80",
    "70 GOSUB 90",
    "80 END",
    "90 RETURN",
};

// The main program, current and at the head of the program list, with the
// commands bound as the runtime binds them and a drive C in a fresh folder.
class ProgramCommands : public ::testing::Test {
protected:
    SavedServiceTables m_savedTables;
    SavedCommandTable savedTable;
    void SetUp() override {
        drive.setUp();
        savedList = g_programList;
        savedCurrent = t.curpcb;
        savedServices = g_commandServices;
        savedStatusHook = g_statusLinePartHook;
        pcb = new ProgramControlBlock();
        ASSERT_TRUE(allocatePCBTables(40, 200, pcb));
        std::snprintf(pcb->progname, sizeof pcb->progname, "%s", LM_RELEASE_TEXT);
        g_programList = pcb;
        t.curpcb = pcb;
        g_commandServices = CommandServices{};
        bindCommands();
        g_statusLinePartHook = [](int part, const char* text) {
            if (part >= 0 && part < 6)
                g_statusPart[part] = text;
        };
        g_commandServices.writeConsoleLine = captureLine;
        g_console.clear();
        for (auto& s : g_statusPart)
            s.clear();
        g_actionCode = 0;
        g_runStatus = 0;
    }
    void TearDown() override {
#ifdef LM_TEST_HOOKS
        setOsCallHook(nullptr);
#endif
        resetCompileLine();
        while (g_programList && g_programList->next)
            freeProgram(g_programList->next);
        g_programList = savedList;
        t.curpcb = savedCurrent;
        delete pcb;
        g_commandServices = savedServices;
        g_statusLinePartHook = savedStatusHook;
        g_preferObjectFiles = false;
        g_olderProgramSuffixes = false;
        setSourceReadActive(false);
        setLastFlowInterrupt(nullptr);
        g_actionCode = 0;
        g_runStatus = 0;
        drive.tearDown();
    }
    void type(const char* line) {
        int index = -1;
        ASSERT_EQ(compileSourceLine(line, index), 0) << line;
    }
    void typeProgram() {
        for (const char* l : kProgram)
            type(l);
    }
    // A command through command mode's dispatcher: the handler's result, the
    // negative error it left, or 0 (the continuation in next).
    int command(const char* text) { return dispatchCommandText(line, text, next, errorPosition); }
    std::vector<std::string> listing() {
        g_console.clear();
        int r = command("LIST");
        if (r == -2005)
            return {};
        EXPECT_EQ(r, 0);
        return g_console;
    }
    std::string path(const std::string& name) const { return drive.root + "/" + name; }
    std::string fileText(const std::string& name) const {
        std::ifstream f(path(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    }
    void writeFile(const std::string& name, const std::string& bytes) const {
        std::ofstream f(path(name), std::ios::binary | std::ios::trunc);
        f << bytes;
    }
    std::set<std::string> files() const {
        std::set<std::string> names;
        for (const auto& e : std::filesystem::directory_iterator(drive.root))
            names.insert(e.path().filename().string());
        return names;
    }

    TempDrive drive;
    ProgramControlBlock* pcb = nullptr;
    ProgramControlBlock* savedList = nullptr;
    ProgramControlBlock* savedCurrent = nullptr;
    CommandServices savedServices;
    void (*savedStatusHook)(int, const char*) = nullptr;
    std::string line;
    int next = 0;
    int errorPosition = -1;
};

TEST_F(ProgramCommands, SaveThenLoadGivesTheSameLinesAndListing) {
    struct Case {
        const char* save;
        const char* file;
        const char* load;
    } cases[] = {
        {"SAVE PROG", "PROG.lm", "LOAD PROG"},
        {"SAVE PROG,SOURCE", "PROG.lms", "LOAD PROG,SOURCE"},
        {"SAVE PROG.lms", "PROG.lms", "LOAD PROG.lms"},
        {"SAVE \"PROG TWO\"", "PROG TWO.lm", "LOAD 'PROG TWO'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.save);
        ASSERT_EQ(command("CLEAR"), 0);
        typeProgram();
        std::vector<std::string> before = listing();
        ASSERT_EQ(before.size(), std::size(kProgram));
        ASSERT_EQ(command(c.save), 0);
        EXPECT_EQ(next, 4);
        EXPECT_TRUE(files().count(c.file));
        ASSERT_EQ(command("CLEAR"), 0);
        EXPECT_EQ(listing(), std::vector<std::string>{});
        EXPECT_STREQ(pcb->progname, LM_RELEASE_TEXT);
        ASSERT_EQ(command(c.load), 0);
        EXPECT_EQ(listing(), before);
        EXPECT_EQ(g_statusPart[4], pcb->progname);
        std::filesystem::remove(path(c.file));
    }
    // The source file holds the listing, one line per program line.
    ASSERT_EQ(command("SAVE LISTED,SOURCE"), 0);
    EXPECT_EQ(fileText("LISTED.lms").substr(0, 30), "00010 REM a small program\r\n000");
    // A loaded program keeps its name: a bare REPLACE writes it back.
    ASSERT_EQ(command("LOAD LISTED,SOURCE"), 0);
    EXPECT_EQ(std::string(pcb->progname), "C:\\LISTED");
    EXPECT_EQ(command("REPLACE SOURCE"), 0);
}

TEST_F(ProgramCommands, ObjectSaveHasNoSourceLines) {
    typeProgram();
    ASSERT_EQ(command("SAVE CODE,OBJECT"), 0);
    EXPECT_TRUE(files().count("CODE.lmo"));
    ASSERT_EQ(command("LOAD CODE"), 0);
    EXPECT_EQ(pcb->startLine >= 0, true);
    // Without source: SOURCE is refused, a plain SAVE writes an object file.
    EXPECT_EQ(command("SAVE CODE2,SOURCE"), -2113);
    ASSERT_EQ(command("SAVE CODE2"), 0);
    EXPECT_TRUE(files().count("CODE2.lmo"));
}

TEST_F(ProgramCommands, LoadFailures) {
    typeProgram();
    ASSERT_EQ(command("SAVE GOOD"), 0);
    std::string good = fileText("GOOD.lm");
    // A damaged image: the counts in the header point beyond the file.
    std::string damaged = good;
    damaged[30] = '\x7f';
    writeFile("BAD.lm", damaged);
    writeFile("TEXT.lm", "this is not a program file at all");
    struct Case {
        const char* text;
        int error;
    } cases[] = {
        {"LOAD NOSUCH", 4152},
        {"LOAD NOSUCH,RESIDENT", 2270},
        {"LOAD BAD", 9309},
        {"LOAD TEXT", 4122},
        {"LOAD GOOD, RESIDENT, SOURCE", 2290},
        {"LOAD GOOD OTHER", 2220},
        {"LOAD", 2220},
        {"LOAD 'GOOD", 1003},
    };
    for (const Case& c : cases)
        EXPECT_EQ(command(c.text), -c.error) << c.text;
    // After the damaged image the session goes on with an empty program.
    EXPECT_EQ(listing(), std::vector<std::string>{});
    type("10 PRINT 1");
    EXPECT_EQ(listing(), std::vector<std::string>{"00010 PRINT 1"});
    // A file that is not found leaves the program as it was.
    EXPECT_EQ(command("LOAD NOSUCH"), -4152);
    EXPECT_EQ(listing(), std::vector<std::string>{"00010 PRINT 1"});
}

TEST_F(ProgramCommands, SaveErrors) {
    EXPECT_EQ(command("SAVE X"), -2109);
    typeProgram();
    EXPECT_EQ(command("SAVE"), -2220);
    EXPECT_EQ(command("SAVE X, RESIDENT"), -2290);
    EXPECT_EQ(command("SAVE X Y"), -2220);
    EXPECT_EQ(errorPosition, 7);   // the second name
    EXPECT_EQ(command("SAVE X, RESIDENT"), -2290);
    EXPECT_EQ(errorPosition, 8);
    setSourceReadActive(true);
    EXPECT_EQ(command("SAVE X"), -2116);
    setSourceReadActive(false);
    g_runStatus = RUNSTAT_EXEC;
    EXPECT_EQ(command("REPLACE X"), -2108);
    g_runStatus = 0;
    pcb->programLevel = 37;
    EXPECT_EQ(command("SAVE X"), -2240);
    pcb->programLevel = PROGRAM_LEVEL_CURRENT;
    EXPECT_EQ(files(), std::set<std::string>{});
}

TEST_F(ProgramCommands, SaveOverAnExistingFileNeedsReplace) {
    type("10 PRINT 1");
    ASSERT_EQ(command("SAVE P"), 0);
    std::string first = fileText("P.lm");
    type("20 PRINT 2");
    EXPECT_EQ(command("SAVE P"), -4150);
    EXPECT_EQ(fileText("P.lm"), first);
    ASSERT_EQ(command("REPLACE P"), 0);
    EXPECT_EQ(fileText("P.bak"), first);
    EXPECT_NE(fileText("P.lm"), first);
    EXPECT_EQ(files(), (std::set<std::string>{"P.lm", "P.bak"}));
    // REPLACE of a new name simply creates it.
    ASSERT_EQ(command("REPLACE Q,SOURCE"), 0);
    EXPECT_EQ(files(), (std::set<std::string>{"P.lm", "P.bak", "Q.lms"}));
}

#ifdef LM_TEST_HOOKS
TEST_F(ProgramCommands, FailedReplaceKeepsTheOldFile) {
    type("10 PRINT 1");
    ASSERT_EQ(command("SAVE P"), 0);
    ASSERT_EQ(command("SAVE S,SOURCE"), 0);
    std::string image = fileText("P.lm");
    std::string source = fileText("S.lms");
    type("20 PRINT 2");
    struct Case {
        OsCall failing;
        int error;
    } cases[] = {{OsCall::write, -4239}, {OsCall::sync, -4239}, {OsCall::rename, -4239}, {OsCall::open, -4239}};
    for (const Case& c : cases) {
        for (const char* text : {"REPLACE P", "REPLACE S,SOURCE"}) {
            SCOPED_TRACE(text);
            OsCall failing = c.failing;
            // The open of the file being replaced itself still works.
            int opens = 0;
            setOsCallHook([failing, &opens](OsCall call, size_t*) {
                if (call == OsCall::open && failing == OsCall::open && ++opens <= 1)
                    return 0;
                return call == failing ? ENOSPC : 0;
            });
            EXPECT_EQ(command(text), c.error);
            setOsCallHook(nullptr);
            EXPECT_EQ(fileText("P.lm"), image);
            EXPECT_EQ(fileText("S.lms"), source);
            for (const std::string& f : files())
                EXPECT_EQ(f.find("$$$"), std::string::npos) << f;
        }
    }
    // A read-only folder: the write fails and the file stays.
    std::filesystem::permissions(drive.root, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    if (::access(drive.root.c_str(), W_OK) != 0) {
        EXPECT_NE(command("REPLACE P"), 0);
        EXPECT_EQ(fileText("P.lm"), image);
    }
    std::filesystem::permissions(drive.root, std::filesystem::perms::owner_all);
}
#endif

TEST_F(ProgramCommands, SuffixSearchOrder) {
    type("10 PRINT \"IMAGE\"");
    ASSERT_EQ(command("SAVE P"), 0);
    ASSERT_EQ(command("CLEAR"), 0);
    type("10 PRINT \"OBJECT\"");
    ASSERT_EQ(command("SAVE P,OBJECT"), 0);
    ASSERT_EQ(command("CLEAR"), 0);
    type("10 PRINT \"OLDER\"");
    g_olderProgramSuffixes = true;
    ASSERT_EQ(command("SAVE Q"), 0);
    g_olderProgramSuffixes = false;
    EXPECT_EQ(files(), (std::set<std::string>{"P.lm", "P.lmo", "Q.qd"}));
    // "lm" before "lmo"; with the preference for object files the reverse.
    ASSERT_EQ(command("LOAD P"), 0);
    EXPECT_EQ(listing(), std::vector<std::string>{"00010 PRINT \"IMAGE\""});
    g_preferObjectFiles = true;
    ASSERT_EQ(command("LOAD P"), 0);
    EXPECT_EQ(pcb->startLine >= 0, true);
    EXPECT_EQ(command("SAVE R,SOURCE"), -2113);   // the object file has no source
    g_preferObjectFiles = false;
    // The older family's image is found when no current one exists.
    ASSERT_EQ(command("LOAD Q"), 0);
    EXPECT_EQ(listing(), std::vector<std::string>{"00010 PRINT \"OLDER\""});
    // A name with its extension opens exactly that file.
    ASSERT_EQ(command("LOAD P.lm"), 0);
    EXPECT_EQ(listing(), std::vector<std::string>{"00010 PRINT \"IMAGE\""});
}

TEST_F(ProgramCommands, SourceFilesAreCompiledLineByLine) {
    writeFile("OK.lms", "10\tPRINT 1\r\n\r\n20 PRINT 2 !:\nPRINT 3\n30 END");
    ASSERT_EQ(command("LOAD OK,SOURCE"), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"00010 PRINT 1", "00020 PRINT 2 !:PRINT 3", "00030 END"}));
    struct Case {
        const char* text;
        int error;
        int fileLine;
        const char* badLine;
    } cases[] = {
        {"10 PRINT 1\n20 PRINT (\n30 PRINT 3\n", 1020, 2, "20 PRINT ("},
        {"10 PRINT 1\nPRINT 2\n", 1011, 2, "PRINT 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        writeFile("BAD.lms", c.text);
        g_console.clear();
        EXPECT_EQ(command("LOAD BAD.lms"), -c.error);
        EXPECT_EQ(lastSourceLoadFailure().error, c.error);
        EXPECT_EQ(lastSourceLoadFailure().fileLine, c.fileLine);
        EXPECT_EQ(lastSourceLoadFailure().text, c.badLine);
        // The failing line is shown; the lines before it are stored.
        ASSERT_FALSE(g_console.empty());
        EXPECT_EQ(g_console.back(), c.badLine);
        EXPECT_EQ(listing(), std::vector<std::string>{"00010 PRINT 1"});
        // The partly loaded program has no name: a bare SAVE cannot
        // overwrite the source file with it.
        EXPECT_EQ(command("SAVE"), -2220);
    }
    writeFile("LONG.lms", "10 PRINT 1\n20 REM " + std::string(2100, 'X') + "\n");
    EXPECT_EQ(command("LOAD LONG,SOURCE"), -1060);
    EXPECT_EQ(lastSourceLoadFailure().fileLine, 2);
}

TEST_F(ProgramCommands, ClearAndResidentLibraries) {
    type("10 PRINT 1");
    type("20 END");
    ASSERT_EQ(command("SAVE LIBA"), 0);
    ASSERT_EQ(command("SAVE LIBB"), 0);
    ASSERT_EQ(command("CLEAR"), 0);
    typeProgram();
    ASSERT_EQ(command("LOAD LIBA,RESIDENT"), 0);
    ASSERT_EQ(command("LOAD LIBB,RESIDENT"), 0);
    EXPECT_EQ(g_statusPart[1], "C:\\LIBB*");
    // The main program is untouched; the libraries follow it in the list.
    EXPECT_EQ(listing().size(), std::size(kProgram));
    std::vector<std::string> names;
    for (ProgramControlBlock* p = g_programList->next; p; p = p->next)
        names.push_back(p->progname);
    EXPECT_EQ(names, (std::vector<std::string>{"C:\\LIBB", "C:\\LIBA"}));
    // Loading a library again reuses its record.
    ASSERT_EQ(command("LOAD LIBA,RESIDENT"), 0);
    EXPECT_EQ(g_programList->next->next->next, nullptr);

    EXPECT_EQ(command("CLEAR ONLY"), -1006);
    EXPECT_EQ(command("CLEAR NOSUCH"), -2270);
    ProgramControlBlock* libb = g_programList->next;
    libb->libraryUserCount = 1;
    EXPECT_EQ(command("CLEAR LIBB"), -2276);
    libb->libraryUserCount = 0;
    ASSERT_EQ(command("CLEAR LIBB ONLY"), 0);
    ASSERT_NE(g_programList->next, nullptr);
    EXPECT_STREQ(g_programList->next->progname, "C:\\LIBA");
    ASSERT_EQ(command("CLEAR RESIDENT"), 0);
    EXPECT_EQ(g_programList->next, nullptr);
    EXPECT_EQ(listing().size(), std::size(kProgram));

    ASSERT_EQ(command("LOAD LIBA,RESIDENT"), 0);
    ASSERT_EQ(command("CLEAR ALL"), 0);
    EXPECT_EQ(g_programList->next, nullptr);
    EXPECT_EQ(listing(), std::vector<std::string>{});
    EXPECT_STREQ(pcb->progname, LM_RELEASE_TEXT);
}

TEST_F(ProgramCommands, LinkedLibraryIsLoadedAtItsStartButNotCleared) {
    type("10 DEF LIBRARY FNA(X)=X+1");
    ASSERT_EQ(command("SAVE LIBX"), 0);
    ASSERT_EQ(command("CLEAR"), 0);
    // A LIBRARY statement has linked the main program to the library before
    // its first call starts it.
    ProgramControlBlock* library = newProgramControlBlock("C:\\LIBX", 1, 1);
    library->libraryUserCount = 1;
    ASSERT_NE(g_runHooks.programCommand, nullptr);
    EXPECT_EQ(g_runHooks.programCommand(library, 'l'), 0);
    EXPECT_NE(library->startLine, LINE_END);
    EXPECT_EQ(library->libraryUserCount, 1);
    // The CLEAR command still refuses a library that is in use.
    EXPECT_EQ(command("CLEAR LIBX"), -2276);
    library->libraryUserCount = 0;
}

TEST_F(ProgramCommands, UtilitiesRenumAutoAndRunOfANamedProgram) {
    EXPECT_EQ(command("SORT CTL"), 1);
    EXPECT_EQ(g_actionCode, ACTION_SORT);
    EXPECT_EQ(command("INDEX CTL"), 2);   // a utility is already pending
    g_actionCode = 0;
    EXPECT_EQ(command("INDEX CTL"), 1);
    EXPECT_EQ(g_actionCode, ACTION_INDEX);
    g_actionCode = 0;

    type("10 PRINT 1");
    type("15 GOTO 10");
    ASSERT_EQ(command("RENUM 100,50"), 0);
    EXPECT_EQ(listing(), (std::vector<std::string>{"00100 PRINT 1", "00150 GOTO 100"}));
    EXPECT_EQ(command("AUTO 200,5"), 0);
    EXPECT_EQ(command("AUTO X"), -1006);

    ASSERT_EQ(command("SAVE RUNME"), 0);
    ASSERT_EQ(command("CLEAR"), 0);
    EXPECT_EQ(command("RUN RUNME"), 1);
    EXPECT_EQ(g_actionCode, ACTION_RUN);
    EXPECT_EQ(listing(), (std::vector<std::string>{"00100 PRINT 1", "00150 GOTO 100"}));
    g_actionCode = 0;
    EXPECT_EQ(command("RUN NOSUCH"), -4152);
}

}  // namespace
