// The styling adapter in a real wxStyledTextCtrl under Xvfb, next to
// Scintilla's own lexer for Visual Basic (the nearest built-in language to
// Lumora) on the same 100,000-line text in the same control:
// - opening the text and styling all of it (and styling alone);
// - one keystroke at line 10 with the view at the top: the edit plus the
//   restyling of what the view shows (as the control asks for it when it
//   paints), for a letter and for a quote that opens a string to the end;
//   and the same keystroke with the real paint.
#include "LumoraProgram.h"

#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwCp1252.h"
#include "lumora/SynHighlighterLM.h"

#include <benchmark/benchmark.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <chrono>
#include <memory>
#include <string>

namespace {

wxFrame* g_frame = nullptr;
wxStyledTextCtrl* g_stc = nullptr;

const std::string& programUtf8() {
    static const std::string text = kw::cp1252ToUtf8(bench_editor::LumoraProgram(100000));
    return text;
}

void pump() {
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
}

void load(const std::string& utf8) {
    g_stc->ClearAll();
    g_stc->AddTextRaw(utf8.data(), int(utf8.size()));
}

// The lexer of a mode: 0 the Lumora highlighter, 1 Scintilla's VB lexer, 2 none.
struct Lexer {
    explicit Lexer(int mode) {
        if (mode == 0) {
            styler = std::make_unique<inkora::TSynEditStyler>(g_stc);
            styler->SetHighlighter(&lumora);
        } else if (mode == 1) {
            g_stc->SetLexer(wxSTC_LEX_VB);
            std::string words = kw::lowerCase(inkora::TSynLumoraSyn::BUILTIN_KEYWORDS);
            for (char& c : words)
                if (c == ',') c = ' ';
            g_stc->SetKeyWords(0, words);
        } else {
            g_stc->SetLexer(wxSTC_LEX_NULL);
        }
    }
    ~Lexer() {
        styler.reset();
        g_stc->SetLexer(wxSTC_LEX_NULL);
    }
    inkora::TSynLumoraSyn lumora;
    std::unique_ptr<inkora::TSynEditStyler> styler;
};

const char* modeName(int64_t mode) {
    return mode == 0 ? "Lumora highlighter" : mode == 1 ? "Scintilla VB" : "no lexer";
}

void BM_OpenAndStyle(benchmark::State& state) {
    Lexer lexer(int(state.range(0)));
    for (auto _ : state) {
        load(programUtf8());
        g_stc->Colourise(0, -1);
    }
    state.SetLabel(modeName(state.range(0)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(programUtf8().size()));
}
BENCHMARK(BM_OpenAndStyle)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_StyleAll(benchmark::State& state) {
    Lexer lexer(int(state.range(0)));
    load(programUtf8());
    for (auto _ : state) g_stc->Colourise(0, -1);
    state.SetLabel(modeName(state.range(0)));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(programUtf8().size()));
}
BENCHMARK(BM_StyleAll)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// One keystroke at line 10: the edit and the styles the view needs; the key
// is taken back untimed. Arguments: mode, the key, and whether to paint.
void BM_Keystroke(benchmark::State& state) {
    Lexer lexer(int(state.range(0)));
    load(programUtf8());
    g_stc->Colourise(0, -1);
    g_stc->GotoLine(0);
    pump();
    const char key[2] = {char(state.range(1)), '\0'};
    const bool paint = state.range(2) != 0;
    const int at = g_stc->PositionFromLine(9) + 6;
    for (auto _ : state) {
        auto started = std::chrono::steady_clock::now();
        g_stc->InsertText(at, key);
        if (paint) {
            g_stc->Update();
        } else {
            int last = g_stc->GetFirstVisibleLine() + g_stc->LinesOnScreen() + 1;
            g_stc->Colourise(g_stc->GetEndStyled(), g_stc->PositionFromLine(last));
        }
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
        g_stc->DeleteRange(at, 1);
        g_stc->Colourise(0, -1);
    }
    state.SetLabel(std::string(modeName(state.range(0))) + (key[0] == 'x' ? ", letter" : ", quote") +
                   (paint ? ", painted" : ""));
}
BENCHMARK(BM_Keystroke)
    ->Args({0, 'x', 0})
    ->Args({0, '\'', 0})
    ->Args({1, 'x', 0})
    ->Args({1, '"', 0})
    ->Args({0, '\'', 1})
    ->Args({1, '"', 1})
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(50);

}  // namespace

// The toolkit runs for the whole program, started the way a GUI program
// starts it, without a message loop.
int main(int argc, char** argv) {
    wxApp::SetInstance(new wxApp());
    int toolkitArgc = 1;
    char* toolkitArgv[] = {argv[0], nullptr};
    if (!wxEntryStart(toolkitArgc, toolkitArgv) || !wxTheApp->CallOnInit()) return 2;
    g_frame = new wxFrame(nullptr, wxID_ANY, "styling benchmark", wxPoint(0, 0), wxSize(900, 700));
    g_stc = new wxStyledTextCtrl(g_frame, wxID_ANY);
    g_stc->StyleSetFaceName(wxSTC_STYLE_DEFAULT, "DejaVu Sans Mono");
    g_stc->StyleSetSize(wxSTC_STYLE_DEFAULT, 11);
    g_stc->SetUndoCollection(false);
    g_frame->Show();
    pump();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_frame->Destroy();
    pump();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return 0;
}
