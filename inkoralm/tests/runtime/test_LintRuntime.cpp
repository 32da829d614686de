// The editor's Lumora tools against the real runtime: the lint scanner's
// statements checked by a support runtime over the debugger link, the
// editor's renumbering next to the runtime's own RENUM, and a renamed
// variable that leaves a program's output as it was.
#include "LintHarness.h"
#include "debug_peer.h"
#include "kw/kwSynchronize.h"
#include "lumora/LMBkgrndThread.h"
#include "lumora/LMRefactor.h"
#include "lumora/LMRenumber.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace inkora;
using testing_support::LumoraSource;

struct TempDir {
    fs::path path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "inkoralm-runtime.XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
};

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

fs::path lmsessionPath() {
    return fs::read_symlink("/proc/self/exe").parent_path() / "lmsession";
}

// Runs lmsession in folder with the typed lines; the console it showed.
std::string runSession(const fs::path& folder, const std::vector<std::string>& typed) {
    std::string input;
    for (const std::string& line : typed) input += line + "\n";
    writeFile(folder / "typed.txt", input);
    std::string command = "cd '" + folder.string() + "' && '" + lmsessionPath().string() +
                          "' < typed.txt > console.txt 2> stderr.txt";
    int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << readFile(folder / "stderr.txt");
    return readFile(folder / "console.txt");
}

// ---- the support engine: statements checked by the real runtime ------------------------------

// The syntax engine's line checks, played at once over the debugger link
// (the engine of the editor queues them; the blocks are the same).
class PeerSyntaxEngine : public ILMSyntaxEngine {
public:
    explicit PeerSyntaxEngine(debugpeer::DebugPeer& peer) : m_peer(peer) {}

    bool IsReady() const override { return true; }
    void StartSyntaxCheck() override { m_peer.command("CLEAR ALL"); }
    void CheckLine(const std::string& line, bool) override {
        // Only numbered lines (1 .. 99999) reach the runtime.
        size_t blank = line.find(' ');
        std::string number = line.substr(0, blank);
        if (number.empty() || number.size() > 5 ||
            number.find_first_not_of("0123456789") != std::string::npos || std::stoi(number) < 1)
            return;
        Result result;
        for (const debugpeer::Block& block : m_peer.command(line)) {
            if (block.type == SYNTAX_ERROR_INDENT) result.column = block.intAt(0);
            if (block.type == ENTER_INPUT_MODE) result.error = block.intAt(1);
        }
        std::lock_guard<std::mutex> lock(m_lock);
        m_results[PadLineNumber(number)] = result;
        ++m_checks;
    }
    void CheckDeletedLine(const std::string& lineNumber) override {
        m_peer.command(lineNumber + " !Deleted Line");
    }
    void EndSyntaxCheck() override { m_peer.command("CLEAR ALL"); }

    struct Result {
        int column = -1;  // -1: no syntax error
        int error = 0;
    };
    std::map<std::string, Result> Take(int& checks) {
        std::lock_guard<std::mutex> lock(m_lock);
        checks = m_checks;
        m_checks = 0;
        return std::exchange(m_results, {});
    }

private:
    debugpeer::DebugPeer& m_peer;
    std::mutex m_lock;
    std::map<std::string, Result> m_results;
    int m_checks = 0;
};

TEST(LintSupportRuntime, StatementsOfAPassAreCheckedByTheRuntime) {
    TempDir dir;
    debugpeer::DebugPeer peer;
    ASSERT_EQ(peer.start(dir.path), "") << readFile(dir.path / "stderr.txt");
    ASSERT_FALSE(peer.untilInputMode().empty());
    peer.command("DEBUG CONSOLE OFF");
    PeerSyntaxEngine engine(peer);

    kw::TSynchronizer sync;
    std::string source = LumoraSource(
        {"00100 LET A=1 !:", "      PRINT A", "00200 PRNT A", "00300 FOR I=1 TO", "00400 PRINT \"Done\""});
    TLMScanThread scanner(sync, &engine);
    scanner.OnGetSource = [&](TLMScanThread&, std::string& text, std::string& line, TLMOptions&) {
        text = source;
        line = "-1";
    };
    auto pass = [&] {
        int before = scanner.PassesDelivered();
        scanner.Rescan();
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (scanner.PassesDelivered() == before && std::chrono::steady_clock::now() < deadline)
            if (!sync.CheckSynchronize()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_GT(scanner.PassesDelivered(), before);
    };
    scanner.Resume();
    pass();
    int checks = 0;
    std::map<std::string, PeerSyntaxEngine::Result> results = engine.Take(checks);
    EXPECT_EQ(checks, 4);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_EQ(results["00100"].column, -1) << "the continued statement is one line for the runtime";
    EXPECT_EQ(results["00200"].column, 6);
    EXPECT_EQ(results["00200"].error, 1022);
    EXPECT_EQ(results["00300"].column, 16);
    EXPECT_EQ(results["00300"].error, 1026);
    EXPECT_EQ(results["00400"].column, -1);

    // The engine confirms the sound lines; the faulty ones are reported by
    // their short numbers and stay unconfirmed. After an edit of line 200
    // only the unconfirmed lines go again, and 200 is now sound.
    scanner.MarkLineChecked("00100");
    scanner.MarkLineChecked("200");
    scanner.MarkLineChecked("300");
    scanner.MarkLineChecked("00400");
    source = LumoraSource({"00100 LET A=1 !:", "      PRINT A", "00200 PRINT A", "00300 FOR I=1 TO"});
    pass();
    results = engine.Take(checks);
    EXPECT_EQ(checks, 2);
    EXPECT_EQ(results["00200"].column, -1);
    EXPECT_EQ(results["00300"].error, 1026);
    scanner.Stop();
}

// ---- renumbering: the editor next to the runtime's RENUM -----------------------------------------

// A program of numbered lines whose jumps reach its own lines: GOTO, GOSUB,
// ON ... GOTO/GOSUB lists, IF ... THEN n, ELSE n and THEN GOTO n.
std::string generatedProgram(std::mt19937& random, int& lines) {
    std::uniform_int_distribution<int> count(3, 30), gap(1, 40), pick(0, 9), value(1, 9);
    lines = count(random);
    std::vector<int> numbers;
    int number = 0;
    for (int i = 0; i < lines; ++i) numbers.push_back(number += gap(random));
    auto ref = [&] {
        int target = numbers[std::uniform_int_distribution<size_t>(0, numbers.size() - 1)(random)];
        // References are written short or with leading zeros.
        return pick(random) < 3 ? PadLineNumber(std::to_string(target)) : std::to_string(target);
    };
    std::string text;
    for (int i = 0; i < lines; ++i) {
        std::string n = pick(random) < 5 ? std::to_string(numbers[size_t(i)])
                                         : PadLineNumber(std::to_string(numbers[size_t(i)]));
        std::string k = std::to_string(value(random));
        std::string statement;
        switch (pick(random)) {
            case 0:
                statement = "GOTO " + ref();
                break;
            case 1:
                statement = "GOSUB " + ref();
                break;
            case 2:
                statement = "ON X GOTO " + ref() + ", " + ref() + ", " + ref();
                break;
            case 3:
                statement = "ON X GOSUB " + ref() + "," + ref();
                break;
            case 4:
                statement = "IF X=" + k + " THEN " + ref();
                break;
            case 5:
                statement = "IF X>" + k + " THEN " + ref() + " ELSE " + ref();
                break;
            case 6:
                statement = "IF X<" + k + " THEN GOTO " + ref();
                break;
            case 7:
                statement = "PRINT \"GOTO " + k + "\" ! GOSUB " + k;
                break;
            case 8:
                statement = "LET X=X+" + k;
                break;
            default:
                statement = "RETURN";
                break;
        }
        if (!text.empty()) text += "\r\n";
        text += n + " " + statement;
    }
    return text;
}

TEST(RenumberAgainstRuntime, TwoHundredProgramsListAsTheRuntimesRenum) {
    TempDir dir;
    std::mt19937 random(20261218);
    std::vector<std::string> typed;
    struct Program {
        int lines;
        int start, step;
    };
    std::vector<Program> programs;
    for (int i = 0; i < 200; ++i) {
        Program p{};
        std::string original = generatedProgram(random, p.lines);
        p.step = std::uniform_int_distribution<int>(1, 50)(random);
        p.start =
            std::uniform_int_distribution<int>(1, std::min(5000, 99999 - p.step * (p.lines - 1)))(random);
        TLMRenumberResult renumbered =
            RenumberLines(original, 0, int(original.size()), p.start, p.step, false);
        ASSERT_EQ(renumbered.Message, "") << original;
        std::string id = std::to_string(i);
        writeFile(dir.path / ("orig" + id + ".lms"), original);
        writeFile(dir.path / ("edit" + id + ".lms"), renumbered.Text);
        typed.insert(typed.end(), {"LOAD orig" + id + ".lms,SOURCE",
                                   "RENUM " + std::to_string(p.start) + "," + std::to_string(p.step),
                                   "LIST >renum" + id + ".txt", "LOAD edit" + id + ".lms,SOURCE",
                                   "LIST >editor" + id + ".txt"});
        programs.push_back(p);
    }
    typed.push_back("SYSTEM 0");
    runSession(dir.path, typed);
    for (size_t i = 0; i < programs.size(); ++i) {
        std::string id = std::to_string(i);
        SCOPED_TRACE("program " + id + "\n" + readFile(dir.path / ("orig" + id + ".lms")));
        std::string runtime = readFile(dir.path / ("renum" + id + ".txt"));
        std::string editor = readFile(dir.path / ("editor" + id + ".txt"));
        // Every line was loaded and listed.
        EXPECT_EQ(std::count(runtime.begin(), runtime.end(), '\n'), programs[i].lines);
        EXPECT_EQ(runtime.substr(0, 5), PadLineNumber(std::to_string(programs[i].start)));
        EXPECT_EQ(editor, runtime);
    }
}

// ---- renaming a variable keeps the program's output -------------------------------------------------

TEST(RefactorAgainstRuntime, RenamedVariablePrintsTheSame) {
    TempDir dir;
    std::string program = LumoraSource({
        "00010 LET TOTAL=0",
        "00020 FOR I=1 TO 5",
        "00030 LET TOTAL=TOTAL+I*I",
        "00040 NEXT I",
        "00050 PRINT \"TOTAL\";Total",
        "00060 LET TOTAL$=\"total\"",
        "00070 GOSUB 100",
        "00080 STOP",
        "00100 PRINT TOTAL$;TOTAL*2 ! total",
        "00110 RETURN",
    });
    TLMRefactorResult renamed =
        RefactorIdentifier(program, 0, 0, REFACTOR_VARIABLE, "total", "grand_sum", SCOPE_CURRENT_DOCUMENT);
    ASSERT_EQ(renamed.Message, "");
    ASSERT_EQ(renamed.Edits.size(), 5u);
    writeFile(dir.path / "before.lms", program);
    writeFile(dir.path / "after.lms", renamed.Text);
    std::string before = runSession(dir.path, {"LOAD before.lms,SOURCE", "RUN", "SYSTEM 0"});
    std::string after = runSession(dir.path, {"LOAD after.lms,SOURCE", "RUN", "SYSTEM 0"});
    EXPECT_NE(before.find("TOTAL 55"), std::string::npos) << before;
    EXPECT_NE(before.find("total 110"), std::string::npos) << before;
    // The consoles after the typed LOAD line are the same.
    auto afterLoad = [](const std::string& console) {
        size_t load = console.find(".lms,SOURCE\n");
        return load == std::string::npos ? console : console.substr(load);
    };
    EXPECT_EQ(afterLoad(after), afterLoad(before));
    EXPECT_EQ(readFile(dir.path / "after.lms").find("TOTAL="), std::string::npos);
}

}  // namespace
