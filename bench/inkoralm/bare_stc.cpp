// The reference of the editor's benchmarks: a bare toolkit frame with the
// editing control and nothing else, timed the way the editor is timed.
//
//   bare_stc --idle FILE...  loads every file into a document of the control
//                            and prints the monotonic time of the first idle
//   bare_stc --paint FILE    after the first idle, puts the file's text into
//                            the control and prints the time that took until
//                            the control's first paint
//   bare_stc --caret FILE LINE...  after the first idle, loads the file, then
//                            moves the caret to column 7 of each line (1-based)
//                            and repaints, printing each move's time
// Times are CLOCK_MONOTONIC nanoseconds, one "name value" pair a line.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stc/stc.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

long long now() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void load(wxStyledTextCtrl* editor, const std::string& text) {
    editor->SetUndoCollection(false);
    editor->ClearAll();
    editor->AppendTextRaw(text.data(), int(text.size()));
    editor->SetUndoCollection(true);
    editor->EmptyUndoBuffer();
    editor->SetSavePoint();
}

class BareApp : public wxApp {
public:
    bool OnInit() override {
        for (int i = 1; i < argc; ++i) m_arguments.push_back(std::string(argv[i].mb_str()));
        if (m_arguments.size() < 2) return false;
        auto* frame = new wxFrame(nullptr, wxID_ANY, "bare", wxDefaultPosition, wxSize(900, 650));
        m_editor = new wxStyledTextCtrl(frame, wxID_ANY);
        m_editor->SetMarginType(0, wxSTC_MARGIN_NUMBER);
        m_editor->SetMarginWidth(0, 48);
        frame->Show();
        if (m_arguments[0] == "--idle") {
            for (size_t i = 1; i < m_arguments.size(); ++i) {
                void* document = m_editor->CreateDocument();
                m_editor->SetDocPointer(document);
                m_editor->ReleaseDocument(document);
                load(m_editor, readFile(m_arguments[i]));
            }
        }
        Bind(wxEVT_IDLE, &BareApp::OnIdle, this);
        m_editor->Bind(wxEVT_STC_PAINTED, &BareApp::OnPainted, this);
        return true;
    }

private:
    void OnIdle(wxIdleEvent&) {
        if (m_idleSeen) return;
        m_idleSeen = true;
        if (m_arguments[0] == "--idle") {
            std::printf("idle %lld\n", now());
            std::fflush(stdout);
            CallAfter([this] { ExitMainLoop(); });
            return;
        }
        if (m_arguments[0] == "--caret") {
            load(m_editor, readFile(m_arguments[1]));
            m_editor->Update();
            for (size_t i = 2; i < m_arguments.size(); ++i) {
                const int line = std::clamp(std::stoi(m_arguments[i]), 1, m_editor->GetLineCount()) - 1;
                const long long started = now();
                m_editor->GotoPos(std::min(m_editor->PositionFromLine(line) + 6, m_editor->GetLineEndPosition(line)));
                m_editor->Update();
                std::printf("caret%zu %lld\n", i - 2, now() - started);
            }
            std::fflush(stdout);
            CallAfter([this] { ExitMainLoop(); });
            return;
        }
        m_loadStarted = now();
        load(m_editor, readFile(m_arguments[1]));
        m_loaded = true;
    }
    void OnPainted(wxStyledTextEvent&) {
        if (!m_loaded || m_painted) return;
        m_painted = true;
        std::printf("paint %lld\n", now() - m_loadStarted);
        std::fflush(stdout);
        CallAfter([this] { ExitMainLoop(); });
    }

    std::vector<std::string> m_arguments;
    wxStyledTextCtrl* m_editor = nullptr;
    bool m_idleSeen = false;
    bool m_loaded = false;
    bool m_painted = false;
    long long m_loadStarted = 0;
};

}  // namespace

wxIMPLEMENT_APP(BareApp);
