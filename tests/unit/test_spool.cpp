// Printing: the printer substitution tables as the PRINTER statement fills
// them, the rewriting of printer output ("[name]", parametrized patterns,
// "+" control sequences), the choice of a printer table, the spool command
// with its placeholders, and print jobs from OPEN to CLOSE with a fake spool
// command (a shell script that copies the spool file it is given) and with a
// scripted client for the client's printers.
#include "spool.h"

#include "bopen.h"
#include "channels.h"
#include "config.h"
#include "file.h"
#include "keywords.h"
#include "msgids.h"
#include "oscmd.h"
#include "print.h"
#include "printer.h"
#include "qdserver.h"
#include "share.h"
#include "qdfile.h"
#include "scripted_client.h"
#include "settings.h"
#include "startup.h"
#include "strsub.h"
#include "temp_drive.h"
#include "test_chain.h"
#include "utils.h"
#include "saved_state.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Runs one PRINTER statement as the configuration reader hands it over.
int printerStatement(const std::string& statement) {
    std::string text = statement.substr(statement.find(' ') + 1);  // the arguments after PRINTER
    std::string upper = text;
    for (char& c : upper) c = upperChar(c);
    ConfigArgs args{upper.c_str(), text.c_str(), true, 1};
    return configPrinter(args);
}

// The pieces substitutePrinterText writes, in order.
struct Rewrite {
    int error = 0;
    std::vector<std::string> pieces;
    int linesPerPage = 0;
    std::string joined() const {
        std::string all;
        for (const std::string& p : pieces) all += p;
        return all;
    }
};

Rewrite rewrite(int printer, const std::string& text) {
    Rewrite r;
    r.error = substitutePrinterText(
        printer, text.data(), int(text.size()),
        [&](const char* bytes, int length) {
            r.pieces.emplace_back(bytes, size_t(length));
            return 0;
        },
        &r.linesPerPage);
    return r;
}

class PrinterTables : public ::testing::Test {
protected:
    void SetUp() override { freePrinterTables(); }
    void TearDown() override { freePrinterTables(); }
};

// ---------------------------------------------------------------------------
// Substitution

TEST_F(PrinterTables, PatternsAreReplacedFromTheChannelTableThenTheDefault) {
    ASSERT_EQ(printerStatement("PRINTER [BOLD],\"<b>\""), 0);
    ASSERT_EQ(printerStatement("PRINTER [WIDE],\"<w>\""), 0);
    ASSERT_EQ(printerStatement("PRINTER Laser [BOLD],\"<B-laser>\""), 0);
    ASSERT_EQ(printerStatement("PRINTER Laser LPP 88 [LAND],\"<l>\""), 0);
    int laser = findPrinterTable("PRN:/Laser");
    ASSERT_EQ(laser, 1);
    struct Case {
        int printer;
        const char* text;
        std::vector<std::string> pieces;
        int linesPerPage;
    } cases[] = {
        {0, "a[BOLD]b", {"a", "<b>", "b"}, 0},
        {0, "[bold][Wide]", {"<b>", "<w>"}, 0},  // patterns compare without regard to case
        {laser, "x[BOLD]", {"x", "<B-laser>"}, 0},  // the printer's own table first
        {laser, "[WIDE]", {"<w>"}, 0},             // then the default table
        {laser, "[LAND]!", {"<l>", "!"}, 88},      // a value with lines per page sets them
        {0, "[LAND]", {"[LAND]"}, 0},              // not in the default table: left as it is
        {0, "[NONE] [BOLD", {"[NONE] [BOLD"}, 0},
        {0, "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rewrite r = rewrite(c.printer, c.text);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.pieces, c.pieces);
        EXPECT_EQ(r.linesPerPage, c.linesPerPage);
    }
}

TEST_F(PrinterTables, ParametrizedPatterns) {
    ASSERT_EQ(printerStatement("PRINTER [SETFONT(a,bb)],\"F=a/bb/A\""), 0);
    ASSERT_EQ(printerStatement("PRINTER [X(n)],\"" + std::string(200, 'n') + "\""), 0);
    struct Case {
        const char* text;
        int error;
        std::string output;
    } cases[] = {
        {"[SETFONT(10,12)]", 0, "F=10/12/10"},
        {"<[setfont(1,2)]>", 0, "<F=1/2/1>"},
        {"[SETFONT(10)]", 6243, ""},       // parameter count does not match
        {"[SETFONT(1,2,3)]", 6243, ""},
        {"[SETFONT(10,12]", 6242, ""},     // no ")" before the "]"
        {"[SETFONT(10,12)x", 6242, ""},    // ")" not followed by "]"
        {"[SETFONT(10,12)", 6242, ""},
        {"[X(a)]", 0, std::string(200, 'a')},
        {"[X(ab)]", 6244, ""},             // 400 characters: too long
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rewrite r = rewrite(0, c.text);
        EXPECT_EQ(r.error, c.error);
        if (c.error == 0) {
            EXPECT_EQ(r.joined(), c.output);
        }
    }
    // A pattern with the same name and another formal list replaces the first.
    ASSERT_EQ(printerStatement("PRINTER [SETFONT(z)],\"V=z\""), 0);
    EXPECT_EQ(rewrite(0, "[SETFONT(5)]").joined(), "V=5");
    EXPECT_EQ(rewrite(0, "[SETFONT(5,6)]").error, 6243);
    // CLEAR removes it by its name.
    ASSERT_EQ(printerStatement("PRINTER [SETFONT(q)],CLEAR"), 0);
    EXPECT_EQ(rewrite(0, "[SETFONT(5)]").joined(), "[SETFONT(5)]");
}

// The check that decides whether a printed line goes through substitution
// at all sees what the substitution itself would act on: a "[" while any
// pattern is defined (also one without its closing bracket), a "+" control
// while a printer type is set (also without any pattern).
TEST_F(PrinterTables, LinesNeedSubstitutionWhereTheRewriteWouldAct) {
    const std::string control("\x2B\x02\x05\x00\x0F\x10\x42", 7);
    auto needs = [](const std::string& text) { return printerTextNeedsSubstitution(text.data(), int(text.size())); };
    EXPECT_FALSE(needs("[SETFONT(10"));
    EXPECT_FALSE(needs(control));
    ASSERT_EQ(printerStatement("PRINTER EPSON"), 0);
    EXPECT_TRUE(needs(control));
    EXPECT_FALSE(needs("1+1 [x]"));
    ASSERT_EQ(printerStatement("PRINTER [SETFONT(a,b)],\"<a b>\""), 0);
    EXPECT_TRUE(needs("[SETFONT(10"));
    EXPECT_TRUE(needs("text ["));
    EXPECT_FALSE(needs("text ] only"));
    EXPECT_EQ(rewrite(0, "[SETFONT(10").error, 6242);
}

TEST_F(PrinterTables, PlusSequencesNeedAPrinterType) {
    ASSERT_EQ(printerStatement("PRINTER 2B01,\"<one>\""), 0);
    const std::string control("\x2B\x02\x05\x00\x0F\x10\x42", 7);
    // Without a printer type a "+" is plain text.
    EXPECT_EQ(rewrite(0, "a+\x01" "b").joined(), "a+\x01" "b");
    EXPECT_EQ(rewrite(0, control).joined(), control);

    ASSERT_EQ(printerStatement("PRINTER EPSON"), 0);
    struct Case {
        const char* name;
        std::string text;
        std::string output;
    } cases[] = {
        {"a hexadecimal pattern", "a+\x01" "b", "a<one>b"},
        {"pitch 15, spacing 16/96, 66 lines", control, std::string("\x0F\x1B\x33\x24\x1B\x43\x42", 7)},
        {"pitch 12 only", std::string("\x2B\x02\x05\x00\x0C\x00\x00", 7), "\x12"},
        {"another pitch", std::string("\x2B\x02\x05\x00\x0A\x00\x00", 7), "\x12"},
        {"not a control", std::string("+\x02\x05\x01", 4), std::string("+\x02\x05\x01", 4)},
        {"cut short", std::string("+\x02\x05\x00\x0F", 5), std::string("+\x02\x05\x00\x0F", 5)},
        {"a plus before a letter", "1+1", "1+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rewrite r = rewrite(0, c.text);
        EXPECT_EQ(r.error, 0);
        EXPECT_EQ(r.joined(), c.output);
    }
    // OKIDATA: spacing as one byte (144 x 16 / 96 = 24), the page length as
    // two decimal digits.
    ASSERT_EQ(printerStatement("PRINTER OKIDATA"), 0);
    EXPECT_EQ(rewrite(0, std::string("\x2B\x02\x05\x00\x00\x10\x42", 7)).joined(),
              std::string("\x1B\x25\x39\x18\x1B\x35\x1B\x46") + "66");
}

TEST_F(PrinterTables, ThePrinterTableOfAName) {
    ASSERT_EQ(printerStatement("PRINTER Laser [B],\"1\""), 0);
    ASSERT_EQ(printerStatement("PRINTER Dot [B],\"2\""), 0);
    ASSERT_EQ(printerStatement("PRINTER TYPE Dot SELECT matrix"), 0);
    ASSERT_EQ(printerStatement("PRINTER TYPE Absent SELECT ghost"), 0);
    struct Case {
        const char* name;
        int table;
    } cases[] = {
        {"PRN:/laser", 1},        // a table name inside the name, any case
        {"PRN:/dot", 2},
        {"WIN:/MATRIX-1", 2},     // a selection text gives its printer
        {"PRN:/ghost", -609},     // the selection's printer is not in the table
        {"PRN:/10", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(findPrinterTable(c.name), c.table);
    }
    ASSERT_EQ(printerStatement("PRINTER Laser INIT \"i\""), 0);
    UFCB* channel = newChannel();
    EXPECT_EQ(setupPrinterSubstitution(channel, "", "LASER"), 0);
    EXPECT_EQ(channel->ufprn_table, 1);
    EXPECT_EQ(channel->printerInitialised, 1);  // the INIT sequence is owed
    EXPECT_EQ(channel->printFlags[PRINTFLAG_SEND_RESET], 0);
    EXPECT_EQ(setupPrinterSubstitution(channel, "nothing", ""), 609);
    freeChannel(channel);
}

// ---------------------------------------------------------------------------
// The spool command

TEST(SpoolCommand, PlaceholdersLimitsAndStartOptions) {
    SpoolCommandValues v;
    v.spoolName = "PRN:q1/HP";
    v.queue = "q1";
    v.printer = "HP";
    v.spoolFile = "/var/spool/qdspl051.0";
    v.program = "";
    v.wsid = "05";
    v.copies = 3;
    struct Case {
        const char* command;
        int error;
        const char* text;
        uint32_t flags;
    } cases[] = {
        {"lp -d [PRINTER] -n [COPIES] [SPOOLFILE]", 0, "lp -d HP -n 3 /var/spool/qdspl051.0", SHELL_NO_WAIT},
        {"-W print [QUEUE] [NAME=] [WSID] [PROGRAM].", 0, "print q1 PRN:q1/HP 05  .", 0},
        {"@  -W x [PRINTER][PRINTER]", 0, "x HPHP", 0},
        {"-C x", 0, "x", SHELL_NO_WAIT | SHELL_MINIMIZED},
        {"~lp [SPOOLFILE] $HOME", 0, "lp [SPOOLFILE] $HOME", SHELL_NO_WAIT},  // taken as configured
        {"lp [printer]", 0, "lp [printer]", SHELL_NO_WAIT},                   // placeholders are exact case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        std::string text;
        uint32_t flags = 99;
        EXPECT_EQ(buildSpoolCommand(c.command, v, &text, &flags), c.error);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(flags, c.flags);
    }
    std::string text;
    uint32_t flags = 0;
    // A replacement that would pass 150 characters leaves its placeholder.
    std::string padded = std::string(126, 'x') + " [PRINTER] [SPOOLFILE]";
    ASSERT_EQ(buildSpoolCommand(padded, v, &text, &flags), 0);
    EXPECT_EQ(text, std::string(126, 'x') + " HP [SPOOLFILE]");
    padded = std::string(125, 'x') + " [PRINTER] [SPOOLFILE]";
    ASSERT_EQ(buildSpoolCommand(padded, v, &text, &flags), 0);
    EXPECT_EQ(text, std::string(125, 'x') + " HP /var/spool/qdspl051.0");
    EXPECT_EQ(buildSpoolCommand(std::string(201, 'y'), v, &text, &flags), 9006);
    EXPECT_EQ(buildSpoolCommand("~" + std::string(200, 'y'), v, &text, &flags), 0);
    // A value carrying shell syntax is refused, not run.
    for (const char* bad : {"HP; rm -rf x", "a`b`", "$(x)", "a|b", "a>b", "it's"}) {
        SCOPED_TRACE(bad);
        SpoolCommandValues w = v;
        w.printer = bad;
        EXPECT_EQ(buildSpoolCommand("lp [PRINTER]", w, &text, &flags), 6270);
        EXPECT_EQ(buildSpoolCommand("lp [COPIES]", w, &text, &flags), 0);  // not used: no check
    }
}

// ---------------------------------------------------------------------------
// Print jobs

class PrintJobs : public ScriptedClientTest {
protected:
    TempDrive drive;
    std::string spoolDir, outDir;
    std::string savedCommand;

    void SetUp() override {
        ScriptedClientTest::SetUp();
        drive.setUp();
        freePrinterTables();
        savedCommand = g_printerSettings.spoolCommand;
        setSessionWsid(5, 1);
        ASSERT_EQ(setSubstitution(&g_substitutions, "[SPOOLPATH]", "C:\\spool"), 0);
        spoolDir = drive.root + "/spool";
        outDir = drive.root + "/out";
        fs::create_directories(outDir);
        std::ofstream script(drive.root + "/fake.sh");
        script << "#!/bin/sh\ncp \"$1\" " << outDir << "/printed.bin\necho \"$2|$3|$4\" > " << outDir
               << "/args.txt\nrm -f \"$1\"\n";
    }
    void TearDown() override {
        removeSubstitution(&g_substitutions, "[SPOOLPATH]");
        removeSubstitution(&g_substitutions, "[REMOTESPOOLPATH]");
        g_clientServerMode = false;
        g_qdClientLink = {};
        g_printerSettings.spoolCommand = savedCommand;
        g_optionSettings.values[31] = 0;
        freePrinterTables();
        drive.tearDown();
        ScriptedClientTest::TearDown();
    }
    void useFakeCommand() {
        g_printerSettings.spoolCommand = "-W sh " + drive.root + "/fake.sh [SPOOLFILE] [COPIES] [PRINTER] [QUEUE]";
    }
    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static int write(const PrintJob& job, const std::string& text) {
        return qdWriteFile(job.handle, text.data(), int(text.size()));
    }
    size_t spoolFiles() {
        if (!fs::exists(spoolDir)) return 0;
        return size_t(std::distance(fs::directory_iterator(spoolDir), fs::directory_iterator()));
    }
};

TEST_F(PrintJobs, TheSpoolCommandPrintsTheSpoolFile) {
    useFakeCommand();
    struct Case {
        const char* name;
        int copies;
        const char* args;
    } cases[] = {
        {"PRN:/HP", 2, "2|HP|"},
        {"prn:", 1, "1|10|"},           // nothing after the colon: "/10"
        {"PRN:main/Laser", 4, "4|Laser|main"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(outDir + "/printed.bin");
        PrintJob job;
        ASSERT_EQ(openPrinterChannel(job, c.name, c.copies), 0);
        EXPECT_EQ(job.mode, PRINT_MODE_SPOOLCMD);
        EXPECT_FALSE(job.onClient);
        EXPECT_EQ(fs::path(job.spoolPath).parent_path(), fs::path(spoolDir));  // the directory was made
        EXPECT_EQ(fs::path(job.spoolPath).filename(), "qdspl051.0");
        ASSERT_GT(write(job, "line 1\r\n\x0C"), 0);
        ASSERT_EQ(closePrinter(job, false), 0);
        EXPECT_EQ(read(outDir + "/printed.bin"), "line 1\r\n\x0C");
        EXPECT_EQ(read(outDir + "/args.txt"), std::string(c.args) + "\n");
        EXPECT_EQ(spoolFiles(), 0u);
    }
}

TEST_F(PrintJobs, ASpoolPathMayBeAnOperatingSystemFolder) {
    useFakeCommand();
    for (const std::string& folder : {":" + drive.root + "/ospool", ":" + drive.root + "/ospool/", std::string("C:\\qd\\")}) {
        SCOPED_TRACE(folder);
        ASSERT_EQ(setSubstitution(&g_substitutions, "[SPOOLPATH]", folder.c_str()), 0);
        PrintJob job;
        ASSERT_EQ(openPrinterChannel(job, "PRN:/x", 1), 0);
        std::string expected = drive.root + (folder[0] == ':' ? "/ospool" : "/qd") + "/qdspl051.0";
        EXPECT_EQ(job.spoolPath, expected);
        EXPECT_TRUE(fs::exists(expected));
        ASSERT_EQ(closePrinter(job, true), 0);
        EXPECT_FALSE(fs::exists(expected));
    }
}

TEST_F(PrintJobs, EmptyOrCancelledJobsAreDeletedUnprinted) {
    useFakeCommand();
    PrintJob first, second;
    ASSERT_EQ(openPrinterChannel(first, "PRN:/a", 1), 0);
    ASSERT_EQ(openPrinterChannel(second, "PRN:/b", 1), 0);
    // Two jobs at once never share a spool file.
    EXPECT_EQ(fs::path(second.spoolPath).filename(), "qdspl051.1");
    ASSERT_GT(write(second, "text"), 0);
    EXPECT_EQ(spoolFiles(), 2u);
    EXPECT_EQ(closePrinter(first, false), 0);   // empty
    EXPECT_EQ(closePrinter(second, true), 0);   // cancelled
    EXPECT_FALSE(fs::exists(outDir + "/printed.bin"));
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST_F(PrintJobs, AFailingSpoolCommandLeavesTheSpoolFile) {
    g_printerSettings.spoolCommand = "lp [PRINTER]";
    PrintJob job;
    ASSERT_EQ(openPrinterChannel(job, "PRN:/a;reboot", 1), 0);
    ASSERT_GT(write(job, "x"), 0);
    EXPECT_EQ(closePrinter(job, false), 6270);
    EXPECT_EQ(spoolFiles(), 1u);
}

TEST_F(PrintJobs, ClientPrintersAreAskedForAndClosed) {
    ScriptedClient::script = [](const ScriptedClient::Call& c, int) -> std::vector<RemoteArg> {
        if (c.id == PRINTER_OPEN_CALL)
            return {remoteInt(0), remoteInt(7), remoteText("Office Laser"), remoteInt(0), remoteInt(0)};
        return {remoteInt(0)};
    };
    struct Case {
        const char* name;
        bool suppressWindows;
        int mode;
    } cases[] = {
        {"WIN:/select", false, PRINT_MODE_WINDOW},
        {"WIN:/select", true, PRINT_MODE_PRINTER},
        {"PREVIEW:/x", false, PRINT_MODE_PREVIEW},
        {"PDF:/x", false, PRINT_MODE_PDF},
        {"DIRECT:/x", false, PRINT_MODE_PRINTER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedClient::calls.clear();
        g_optionSettings.values[31] = c.suppressWindows ? 1 : 0;
        PrintJob job;
        ASSERT_EQ(openPrinterChannel(job, c.name, 3), 0);
        EXPECT_EQ(job.mode, c.mode);
        EXPECT_EQ(job.clientHandle, 7);
        ASSERT_EQ(ScriptedClient::calls.size(), 1u);
        const auto& open = ScriptedClient::calls[0];
        EXPECT_EQ(open.id, PRINTER_OPEN_CALL);
        EXPECT_EQ(std::string(open.args[0].bytes.begin(), open.args[0].bytes.end()).c_str(), std::string(c.name));
        EXPECT_EQ(open.ints, (std::vector<int32_t>{c.mode, 3}));
        std::string head = std::string(c.name).substr(0, std::string(c.name).find('/'));
        EXPECT_EQ(job.spoolName, head + "/Office Laser");
        ASSERT_GT(write(job, "page"), 0);
        ASSERT_EQ(closePrinter(job, false), 0);
        ASSERT_EQ(ScriptedClient::calls.size(), 2u);
        const auto& close = ScriptedClient::calls[1];
        EXPECT_EQ(close.id, PRINTER_CLOSE_CALL);
        EXPECT_EQ(close.ints, (std::vector<int32_t>{7, 0}));
        // In this process the client reads the spool file where it is.
        EXPECT_EQ(std::string(close.args[0].bytes.begin(), close.args[0].bytes.end()).c_str(), job.spoolPath);
        bool pdfName = close.args[1].kind == ScriptedClient::Arg::DATA;
        EXPECT_EQ(pdfName, c.mode == PRINT_MODE_PDF);
        EXPECT_EQ(spoolFiles(), 0u);
    }
}

TEST_F(PrintJobs, ASpoolCommandForAClientInThisProcessKeepsTheSpoolFile) {
    // In this process the client's shell is this one, and the command gets
    // the spool file itself: it is left to the command.
    for (const char* name : {"PRN:/x", "PRN:@/x"}) {
        SCOPED_TRACE(name);
        g_printerSettings.spoolCommand = std::string(name[4] == '@' ? "" : "@ ") + "-W cp [SPOOLFILE] " + outDir + "/printed.bin";
        fs::remove(outDir + "/printed.bin");
        PrintJob job;
        ASSERT_EQ(openPrinterChannel(job, name, 1), 0);
        EXPECT_EQ(job.mode, PRINT_MODE_SPOOLCMD);
        EXPECT_TRUE(job.onClient);
        ASSERT_GT(write(job, "client copy"), 0);
        ASSERT_EQ(closePrinter(job, false), 0);
        EXPECT_EQ(read(outDir + "/printed.bin"), "client copy");
        EXPECT_EQ(spoolFiles(), 1u);
        fs::remove(job.spoolPath);
        EXPECT_TRUE(ScriptedClient::calls.empty());
    }
}

// A client file system for the copies to a remote client: one file kept in memory.
struct FakeClientFiles {
    static inline std::string name, bytes;
    static inline bool open = false;
    static void bind() {
        name.clear();
        bytes.clear();
        open = false;
        g_qdClientLink = {};
        g_qdClientLink.openFile = [](const char* n, int, int) {
            name = n;
            bytes.clear();
            open = true;
            return 500;
        };
        g_qdClientLink.writeFile = [](int, const void* data, int size) {
            bytes.append(static_cast<const char*>(data), size_t(size));
            return size;
        };
        g_qdClientLink.closeFile = [](int) {
            open = false;
            return 0;
        };
        g_qdClientLink.isRegularHandle = [](int) { return 0; };
    }
};

TEST_F(PrintJobs, ARemoteClientGetsACopyInItsSpoolDirectory) {
    ASSERT_EQ(setSubstitution(&g_substitutions, "[REMOTESPOOLPATH]", "@:C:\\cspool"), 0);
    FakeClientFiles::bind();
    g_clientServerMode = true;
    ScriptedClient::script = [](const ScriptedClient::Call& c, int) -> std::vector<RemoteArg> {
        if (c.id == PRINTER_OPEN_CALL)
            return {remoteInt(0), remoteInt(9), remoteText("Front Desk"), remoteInt(0), remoteInt(0)};
        if (c.id == PRINTER_SPOOL_CALL) return {remoteInt(0), remoteText("C:\\cspool\\job1.prn")};
        return {remoteInt(0)};
    };
    PrintJob job;
    ASSERT_EQ(openPrinterChannel(job, "WIN:/x", 1), 0);
    ASSERT_GT(write(job, "remote page"), 0);
    ASSERT_EQ(closePrinter(job, false), 0);
    std::vector<int32_t> sent;
    for (const auto& c : ScriptedClient::calls)
        if (isCallId(c.id)) sent.push_back(c.id);
    EXPECT_EQ(sent, (std::vector<int32_t>{PRINTER_OPEN_CALL, PRINTER_SPOOL_CALL, PRINTER_CLOSE_CALL}));
    const auto* spool = &ScriptedClient::calls[0];
    const auto* close = spool;
    for (const auto& c : ScriptedClient::calls) {
        if (c.id == PRINTER_SPOOL_CALL) spool = &c;
        if (c.id == PRINTER_CLOSE_CALL) close = &c;
    }
    EXPECT_STREQ(std::string(spool->args[0].bytes.begin(), spool->args[0].bytes.end()).c_str(), "@:C:\\cspool");
    EXPECT_EQ(FakeClientFiles::name, "@:C:\\cspool\\job1.prn");
    EXPECT_EQ(FakeClientFiles::bytes, "remote page");
    EXPECT_FALSE(FakeClientFiles::open);
    EXPECT_STREQ(std::string(close->args[0].bytes.begin(), close->args[0].bytes.end()).c_str(), "C:\\cspool\\job1.prn");
    EXPECT_EQ(close->ints, (std::vector<int32_t>{9, 0}));
    EXPECT_EQ(spoolFiles(), 0u);

    // A client that finds no file name: the spool file stays for another try.
    ScriptedClient::script = [](const ScriptedClient::Call& c, int) -> std::vector<RemoteArg> {
        if (c.id == PRINTER_OPEN_CALL)
            return {remoteInt(0), remoteInt(9), remoteText("Front Desk"), remoteInt(0), remoteInt(0)};
        if (c.id == PRINTER_SPOOL_CALL) return {remoteInt(4152), remoteNull()};
        return {remoteInt(0)};
    };
    ASSERT_EQ(openPrinterChannel(job, "WIN:/x", 1), 0);
    ASSERT_GT(write(job, "kept"), 0);
    EXPECT_EQ(closePrinter(job, false), 4152);
    EXPECT_EQ(spoolFiles(), 1u);

}

TEST_F(PrintJobs, ClientRefusalsAndCancelledDialogs) {
    int answer = 0;
    const char* printer = "CANCELED";
    ScriptedClient::script = [&](const ScriptedClient::Call& c, int) -> std::vector<RemoteArg> {
        if (c.id == PRINTER_OPEN_CALL)
            return {remoteInt(answer), remoteInt(answer ? 0 : 4), remoteText(printer), remoteInt(0), remoteInt(0)};
        return {remoteInt(answer)};
    };
    PrintJob job;
    ASSERT_EQ(openPrinterChannel(job, "WIN:/select", 1), 0);
    EXPECT_EQ(job.spoolName, "WIN:");  // the user cancelled the printer dialog
    EXPECT_EQ(closePrinter(job, false), 0);

    answer = 4152;
    EXPECT_EQ(openPrinterChannel(job, "WIN:/select", 1), 4152);
    EXPECT_EQ(spoolFiles(), 0u);

    // A printer selection naming a printer that is not in the table: the
    // client's job is cancelled again.
    answer = 0;
    printer = "Front";
    ASSERT_EQ(printerStatement("PRINTER TYPE Nowhere SELECT front"), 0);
    ScriptedClient::calls.clear();
    EXPECT_EQ(openPrinterChannel(job, "WIN:/select", 1), 609);
    ASSERT_EQ(ScriptedClient::calls.size(), 2u);
    EXPECT_EQ(ScriptedClient::calls[1].id, PRINTER_CLOSE_CALL);
    EXPECT_EQ(ScriptedClient::calls[1].ints, (std::vector<int32_t>{4, 1}));
    EXPECT_EQ(spoolFiles(), 0u);
    freePrinterTables();

    g_optionSettings.values[31] = 1;
    EXPECT_EQ(openPrinterChannel(job, "PREVIEW:/x", 1), 6270);

    g_connectionState = 2;
    g_optionSettings.values[31] = 0;
    EXPECT_EQ(openPrinterChannel(job, "PDF:/x", 1), 4620);
}

// ---------------------------------------------------------------------------
// A printer channel from OPEN to CLOSE

class PrinterChannel : public PrintJobs {
protected:
    SavedServiceTables m_savedTables;
    TestScreenChain screens;
    ScreenChain& chain = screens.chain;
    FileDeviceServices savedServices{};
    OpenHooks savedHooks;

    void SetUp() override {
        PrintJobs::SetUp();
        // Print copies go through the sharing layer: qdserver.dat in a folder of its own.
        g_largeFileMode = 2;
        fs::create_directory(drive.root + "/srv");
        ASSERT_NO_FATAL_FAILURE(assignTestWorkstation("C:\\srv\\"));
        // The copy announces itself on the status line.
        ScriptedClient::script = [](const ScriptedClient::Call&, int) -> std::vector<RemoteArg> {
            return {remoteInt(0)};
        };
        savedServices = g_fileDeviceServices;
        savedHooks = g_openHooks;
        bindPrinting();
        screens.setUp();
    }
    void TearDown() override {
        screens.closeChannels();
        screens.tearDown();
        g_fileDeviceServices = savedServices;
        g_openHooks = savedHooks;
        releaseAllReservations();
        releaseWorkstationId();
        freeQdServerPaths();
        PrintJobs::TearDown();
    }
    UFCB* channel(int number) {
        for (UFCB* c = chain.console->next; c; c = c->next)
            if (c->ufnbr == number) return c;
        return nullptr;
    }
    // OPEN #n: text, OUTPUT on a display file; the channel or null.
    UFCB* openOutput(int number, const std::string& text) {
        OpenRequest r;
        r.channelNumber = number;
        r.fileType = 20;
        r.ioMode = IOMODE_OUTPUT;
        r.silent = 1;
        EXPECT_EQ(openChannel(text.data(), int(text.size()), nullptr, r), 0) << text;
        return channel(number);
    }
    // The channel's pending display text, as PRINT leaves it.
    static void pending(UFCB* ch, const std::string& text) {
        ASSERT_LE(int(text.size()), ch->ufbufferSize - 4);
        std::memcpy(ch->ufbuffer + 4, text.data(), text.size());
        int32_t length = int32_t(text.size());
        std::memcpy(ch->ufbuffer, &length, 4);
    }
};

TEST_F(PrinterChannel, OpenWriteWithSubstitutionAndClosePrints) {
    useFakeCommand();
    ASSERT_EQ(printerStatement("PRINTER [BOLD],\"<b>\""), 0);
    ASSERT_EQ(printerStatement("PRINTER Laser LPP 70 [BOLD],\"<laser>\""), 0);
    ASSERT_EQ(printerStatement("PRINTER Laser INIT \"<init>\""), 0);
    UFCB* ch = openOutput(5, "NAME=PRN:/Laser,COPIES=2");
    ASSERT_NE(ch, nullptr);
    ASSERT_NE(ch->ufbuffer, nullptr);
    EXPECT_EQ(ch->ufprn_table, 1);          // chosen from the printer name at OPEN
    EXPECT_EQ(ch->printerInitialised, 1);   // the Laser's INIT sequence is owed
    pending(ch, "[INIT+]");
    ASSERT_EQ(writeWithPrinterSubstitution(ch), 0);
    EXPECT_TRUE(usesPrinterSubstitution(ch));
    EXPECT_STREQ(ch->dataFile->displayName, "PRN:/Laser");
    pending(ch, "a[BOLD]b\r\n");
    ASSERT_EQ(writeWithPrinterSubstitution(ch), 0);
    EXPECT_EQ(ch->pageLength, 70);
    int32_t left = -1;
    std::memcpy(&left, ch->ufbuffer, 4);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(ch->ufbuffer[4], ' ');
    pending(ch, "[bold]");
    ASSERT_EQ(writeWithPrinterSubstitution(ch), 0);
    ASSERT_EQ(closeChannel(ch, nullptr, nullptr), 0);
    EXPECT_EQ(read(outDir + "/printed.bin"), "<init>a<laser>b\r\n<laser>");
    EXPECT_EQ(read(outDir + "/args.txt"), "2|Laser|\n");
    EXPECT_EQ(spoolFiles(), 0u);
}

TEST_F(PrinterChannel, CommandOutputPrintChannel) {
    useFakeCommand();
    int handle = qdOpenFile("PRN:/10", nullptr, 2, OFW_REPLACE);
    ASSERT_EQ(handle, QD_PRINTER_HANDLE);
    EXPECT_EQ(qdWriteFile(handle, "dir listing\n", 12), 12);
    EXPECT_EQ(qdCloseFile(handle), 0);
    EXPECT_EQ(read(outDir + "/printed.bin"), "dir listing\n");
}

TEST_F(PrinterChannel, PrintCopiesInThePrintDirectory) {
    useFakeCommand();
    ASSERT_EQ(printerStatement("PRINTER [BOLD],\"<b>\""), 0);
    ASSERT_EQ(printerStatement("PRINTER RESET \"<reset>\""), 0);
    std::string prints = drive.root + "/prints";
    fs::create_directories(prints);
    setSessionLoginName("anna");
    struct Case {
        uint32_t flags;
        const char* copy;     // name in the print directory
        const char* printed;  // what the spool command got
    } cases[] = {
        {PRINTDIR_CHANNEL, "no_pgm.5", "<b>x\r\n"},
        {PRINTDIR_LOGIN_NAME | PRINTDIR_LOGIN_FOLDER, "anna/no_pgm-anna.prt", "<b>x\r\n"},
        // RAW: the copy keeps the raw text; the printer gets it substituted
        // and followed by the reset sequence.
        {PRINTDIR_RAW, "no_pgm.prt", "<b>x\r\n<reset>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.copy);
        fs::remove_all(prints);
        fs::create_directories(prints);
        g_printerSettings.printDirectory = "C:\\prints";
        g_printerSettings.printDirResolved = false;
        g_printerSettings.printDirFlags = c.flags;
        UFCB* ch = openOutput(5, "NAME=PRN:/10");
        ASSERT_NE(ch, nullptr);
        EXPECT_EQ(usesPrinterSubstitution(ch), !(c.flags & PRINTDIR_RAW));
        pending(ch, "[BOLD]x\r\n");
        // The display output writes raw text when substitution is off.
        ASSERT_EQ(usesPrinterSubstitution(ch) ? writeWithPrinterSubstitution(ch) : fileOperation(ch, FOP_WRITE_TEXT), 0);
        // As the display output does after a write: nothing is pending any more.
        int32_t empty = 1;
        std::memcpy(ch->ufbuffer, &empty, sizeof empty);
        ASSERT_EQ(closeChannel(ch, nullptr, nullptr), 0);
        std::string copy = prints + "/" + c.copy;
        ASSERT_TRUE(fs::exists(copy));
        EXPECT_EQ(read(copy), (c.flags & PRINTDIR_RAW) ? "[BOLD]x\r\n" : "<b>x\r\n");
        EXPECT_EQ(read(outDir + "/printed.bin"), c.printed);
    }
    g_printerSettings.printDirectory.clear();
    g_printerSettings.printDirFlags = 0;
    setSessionLoginName("");
}

TEST(PrintCopyName, PartsByTheSwitches) {
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 4;
    t.tm_hour = 9;
    t.tm_min = 7;
    t.tm_isdst = -1;
    int64_t when = int64_t(std::mktime(&t));
    struct Case {
        const char* program;
        uint32_t flags;
        const char* name;
    } cases[] = {
        {"C:\\apps\\billing.br", 0, "billing.prt"},
        {"", PRINTDIR_CHANNEL, "no_pgm.12"},
        {"pay.wb", PRINTDIR_DATE | PRINTDIR_TIME | PRINTDIR_LOGIN_NAME, "pay-bob-20260304-0907.prt"},
        {":/x/y/run", PRINTDIR_TIME | PRINTDIR_CHANNEL, "run-0907.12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(printCopyName(c.program, "bob", c.flags, when, 12), c.name);
    }
}

// ---------------------------------------------------------------------------
// PRINT with BORDER

class PrintTitle : public ScriptedClientTest {
protected:
    ConfigServices saved;
    void SetUp() override {
        ScriptedClientTest::SetUp();
        saved = g_configServices;
        ScriptedClient::script = [](const ScriptedClient::Call&, int) -> std::vector<RemoteArg> {
            return {remoteInt(0)};
        };
    }
    void TearDown() override {
        g_configServices = saved;
        ScriptedClientTest::TearDown();
    }
    static std::string bytes(const ScriptedClient::Arg& a) { return std::string(a.bytes.begin(), a.bytes.end()); }
};

TEST_F(PrintTitle, TheConsoleTitleIsThePrintedTextOrTheClause) {
    UFCB* console = newChannel();
    struct Case {
        int number;
        const char* clause;
        const char* printed;
        const char* title;
    } cases[] = {
        {0, "S", "Invoices", "Invoices"},
        {MAIN_WINDOW_CHANNEL, "Orders", "", "Orders"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        ScriptedClient::calls.clear();
        console->ufnbr = c.number;
        ASSERT_EQ(printWindowTitle(console, c.clause, int(std::strlen(c.clause)), c.printed, int(std::strlen(c.printed))), 0);
        ASSERT_EQ(ScriptedClient::calls.size(), 1u);
        EXPECT_EQ(ScriptedClient::calls[0].id, SCREENTITLE_ASYNC);
        EXPECT_STREQ(bytes(ScriptedClient::calls[0].args[0]).c_str(), c.title);
    }
    // Texts are cut to 500 characters.
    ScriptedClient::calls.clear();
    std::string longText(600, 'T');
    ASSERT_EQ(printWindowTitle(console, "", 0, longText.data(), int(longText.size())), 0);
    EXPECT_EQ(std::strlen(bytes(ScriptedClient::calls[0].args[0]).c_str()), 500u);
    freeChannel(console);
}

TEST_F(PrintTitle, AWindowGetsItsBorderAndCaption) {
    UFCB* parent = newChannel();
    UFCB* window = newChannel();
    window->ufnbr = 3;
    window->uftype = FILETYPE_WINDOW_DISPLAY;
    EXPECT_EQ(printWindowTitle(window, "S", 1, "Title", 5), 721);  // no parent
    window->parent = parent;
    EXPECT_EQ(printWindowTitle(window, "S", 1, "Title", 5), MISSING_FILE_SERVICE);
    static std::string seen;
    g_configServices.parseWindowBorder = [](const char* spec, char border[9], bool* shadow, int* consumed) {
        seen = spec;
        std::memcpy(border, "12345678", 9);
        *shadow = false;
        *consumed = 1;
        return spec[0] == 'S' ? 0 : 605;
    };
    g_configServices.parseAttributeFlags = [](const char*, ScreenAttribute* attribute) {
        attribute->flags |= 0x80;
        return 0;
    };
    ScriptedClient::calls.clear();
    ASSERT_EQ(printWindowTitle(window, "s,r", 3, "Title", 5), 0);
    EXPECT_EQ(seen, "S,R");  // the clause in capitals
    ASSERT_EQ(ScriptedClient::calls.size(), 1u);
    const auto& call = ScriptedClient::calls[0];
    EXPECT_EQ(call.id, SCREEN_CALL);
    EXPECT_EQ(call.ints[0], SCR_REDRAW_BORDER);
    EXPECT_EQ(call.ints[1], 0x80);  // shadow from the attribute
    EXPECT_EQ(bytes(call.args[5]), std::string("12345678Title", 14));
    EXPECT_EQ(printWindowTitle(window, "x", 1, "Title", 5), 605);
    UFCB* file = newChannel();
    file->ufnbr = 4;
    file->uftype = FILETYPE_DISPLAY;
    EXPECT_EQ(printWindowTitle(file, "S", 1, "T", 1), 721);
    freeChannel(file);
    freeChannel(window);
    freeChannel(parent);
}

}  // namespace
