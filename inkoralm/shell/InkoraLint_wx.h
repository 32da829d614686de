// The main window's lint state (InkoraLint_wx.cpp): the background scanner
// and the synchroniser its calls reach the main thread through, the report
// of the last delivered pass, the syntax errors of the support engine, the
// completion file's functions the analysis reads, and the lint panel.
#pragma once

#include "kw/kwSynchronize.h"
#include "lumora/LMBkgrndThread.h"
#include "lumora/LMClasses.h"
#include "lumora/LMCrossReference.h"

#include <memory>
#include <string>

namespace inkora {

class TLintPanel;

struct TLintTools {
    kw::TSynchronizer Sync;
    std::unique_ptr<TLMScanThread> FLintThread;
    std::unique_ptr<TLMLintReport> Report;  // of the last delivered pass; null after ClearLintResults
    TLMStringList SyntaxErrors;
    // The completion file's "builtins" and "lookups", read for the file named.
    std::string CompletionFile;
    TLMStringList BuiltIns, LookUps;
    TLintPanel* Panel = nullptr;  // a child window of the main window
    std::string CountText;        // "H:%d W:%d E:%d T:%d", empty when none shows
    bool Cleared = true;          // nothing of a pass shows (list, marks, count)
};

}  // namespace inkora
