// The plain-toolkit peer of the FIELDS benchmark: the same screen as the
// client's (200 labels and 200 text controls on an 80 x 24 grid of 10 x 20
// pixel cells) made with bare wx calls. Prints, per round, the time to
// create and paint the 400 controls and the time to set the 200 values and
// paint them again.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <vector>

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

class PeerApp final : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "fields peer", wxPoint(0, 0), wxSize(800, 480));
        auto* panel = new wxWindow(frame, wxID_ANY);
        frame->Show();
        for (int i = 0; i < 20; ++i) wxYield();
        const int cellWidth = 10, cellHeight = 20;
        for (int round = 0; round < 5; ++round) {
            std::vector<wxWindow*> windows;
            auto start = std::chrono::steady_clock::now();
            for (int row = 0; row < 20; ++row)
                for (int pair = 0; pair < 10; ++pair) {
                    wxPoint label(pair * 8 * cellWidth, row * cellHeight), field(label.x + 3 * cellWidth, label.y);
                    windows.push_back(new wxStaticText(panel, wxID_ANY, wxString::Format("%02d", pair), label,
                                                       wxSize(3 * cellWidth, cellHeight), wxST_NO_AUTORESIZE));
                    windows.push_back(new wxTextCtrl(panel, wxID_ANY, wxEmptyString, field,
                                                     wxSize(4 * cellWidth, cellHeight), wxBORDER_SIMPLE));
                }
            panel->Update();
            double created = millisecondsSince(start);
            start = std::chrono::steady_clock::now();
            for (size_t i = 1; i < windows.size(); i += 2)
                static_cast<wxTextCtrl*>(windows[i])->ChangeValue(wxString::Format("%zu", i / 2 % 1000));
            panel->Update();
            double values = millisecondsSince(start);
            std::printf("peer round %d: create and paint %.1f ms, set 200 values %.1f ms\n", round, created, values);
            std::fflush(stdout);
            for (wxWindow* w : windows) w->Destroy();
            for (int i = 0; i < 5; ++i) wxYield();
        }
        frame->Destroy();
        return false;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PeerApp);

int main(int argc, char** argv) { return wxEntry(argc, argv); }
