// The lint scanner and the syntax engine together against the real support
// runtime: a pass feeds every statement through TdmLMSyntax to lmsupport,
// the engine's line reports fill the syntax-error list and confirm lines in
// the scanner; after an edit only the changed and the faulty lines go again.
#include "EnginePeer.h"
#include "LintHarness.h"
#include "kw/kwSynchronize.h"
#include "lumora/LMCrossReference.h"
#include "lumora/LMLintSyntaxLink.h"
#include "lumora/LMSupportRuntime.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <memory>

using namespace inkora;
using testing_support::LumoraSource;

namespace {

namespace fs = std::filesystem;

TEST(LintWithSyntaxEngine, PassesCheckStatementsThroughTheSupportRuntime) {
    fs::path bin = fs::read_symlink("/proc/self/exe").parent_path();
    std::string program = SupportRuntimePath(bin.string());
    ASSERT_TRUE(fs::exists(program)) << program;
    std::string pattern = (fs::temp_directory_path() / "lm-lint-engine.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    fs::path folder = pattern;

    TdmLMSyntax engine;
    ASSERT_EQ(engine.Server.Activate("127.0.0.1", 0), "");
    engine.ErrCodesFile = (folder / "ErrCodes.dat").string();
    std::ofstream(engine.ErrCodesFile) << "[codes]\r\n";
    auto supervisor = std::make_unique<TSupportRuntime>(program, (folder / "support").string());
    ASSERT_EQ(supervisor->Start(engine.Server.Port()), "");
    ASSERT_TRUE(enginetest::idleUntil(engine, [&] { return engine.IsReady(); }));

    // The main window's side: the document, the syntax-error list, the handlers.
    kw::TSynchronizer sync;
    TLMLintSyntaxLink link(engine);
    TLMScanThread scanner(sync, &link);
    std::string source = LumoraSource({"00100 LET A=1 !:", "      PRINT A", "00200 PRNT A", "00300 PRINT \"ok\""});
    TLMStringList syntaxErrors;
    int completed = 0;
    scanner.OnGetSource = [&](TLMScanThread&, std::string& text, std::string& line, TLMOptions&) {
        text = source;
        line = "-1";
    };
    engine.OnLineChecked = [&](TdmLMSyntax&, const std::string& text, const std::string& snippet,
                               const std::string& line) {
        std::string mark;
        SyntaxLineChecked(syntaxErrors, text, snippet, line, mark);
        scanner.MarkLineChecked(mark);
    };
    engine.OnSyntaxCheckComplete = [&](TdmLMSyntax&) { ++completed; };
    auto pass = [&] {
        int before = completed;
        scanner.Rescan();
        // The idle handler: the engine's calls and queue, the scanner's calls.
        return enginetest::idleUntil(engine, [&] {
            sync.CheckSynchronize();
            return completed > before && engine.RequestCount() == 0;
        });
    };
    scanner.Resume();
    ASSERT_TRUE(pass());
    ASSERT_EQ(syntaxErrors.Count(), 1);
    EXPECT_NE(syntaxErrors.Get(0).find("[00200]"), std::string::npos) << syntaxErrors.Get(0);
    std::map<std::string, TLMHashItem> hashes = scanner.LineHashesSnapshot();
    EXPECT_EQ(hashes["00100"].CheckedHash, hashes["00100"].Hash) << "the continued statement is sound";
    EXPECT_EQ(hashes["00300"].CheckedHash, hashes["00300"].Hash);
    EXPECT_NE(hashes["00200"].CheckedHash, hashes["00200"].Hash) << "a faulty line stays unconfirmed";

    source = LumoraSource({"00100 LET A=1 !:", "      PRINT A", "00200 PRINT A", "00300 PRINT \"ok\""});
    ASSERT_TRUE(pass());
    EXPECT_EQ(syntaxErrors.Count(), 0);
    hashes = scanner.LineHashesSnapshot();
    EXPECT_EQ(hashes["00200"].CheckedHash, hashes["00200"].Hash);

    scanner.Stop();
    supervisor.reset();
    std::error_code ignored;
    fs::remove_all(folder, ignored);
}

}  // namespace
