// The plain-toolkit peer of the FIELDS benchmark: the same screen as the
// client's (200 labels and 200 text controls on an 80 x 24 grid of 10 x 20
// pixel cells) made with bare wx calls. Per round: the time to create the
// 400 controls with the fields' values, focus the first field with its
// caret and repaint; then the time to set 200 new values, move the focus
// from the panel to the first field again and repaint. Prints every round
// and the medians.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

int s_rounds = 5;

class PeerApp final : public wxApp {
public:
    bool OnInit() override {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "fields peer", wxPoint(0, 0), wxSize(800, 480));
        auto* panel = new wxWindow(frame, wxID_ANY);
        frame->Show();
        for (int i = 0; i < 20; ++i) wxYield();
        const int cellWidth = 10, cellHeight = 20;
        std::vector<double> creates, sets;
        for (int round = 0; round < s_rounds; ++round) {
            std::vector<wxTextCtrl*> fields;
            std::vector<wxWindow*> windows;
            panel->SetFocus();
            auto start = std::chrono::steady_clock::now();
            for (int row = 0; row < 20; ++row)
                for (int pair = 0; pair < 10; ++pair) {
                    wxPoint label(pair * 8 * cellWidth, row * cellHeight), field(label.x + 3 * cellWidth, label.y);
                    windows.push_back(new wxStaticText(panel, wxID_ANY, wxString::Format("%d", pair), label,
                                                       wxSize(3 * cellWidth, cellHeight), wxST_NO_AUTORESIZE));
                    const int number = int(fields.size()) + 1;
                    fields.push_back(new wxTextCtrl(panel, wxID_ANY, wxString::Format("%d", number * (2 * round + 3) % 1000),
                                                    field, wxSize(4 * cellWidth, cellHeight), wxBORDER_SIMPLE));
                    windows.push_back(fields.back());
                }
            fields.front()->SetFocus();
            fields.front()->SetInsertionPointEnd();
            panel->Update();
            creates.push_back(millisecondsSince(start));
            for (int i = 0; i < 5; ++i) wxYield();
            panel->SetFocus();
            for (int i = 0; i < 5; ++i) wxYield();
            start = std::chrono::steady_clock::now();
            for (size_t i = 0; i < fields.size(); ++i)
                fields[i]->ChangeValue(wxString::Format("%zu", (i + 1) * size_t(2 * round + 4) % 1000));
            fields.front()->SetFocus();
            fields.front()->SetInsertionPointEnd();
            panel->Update();
            sets.push_back(millisecondsSince(start));
            std::printf("peer round %d: create and paint %.1f ms, set 200 values %.1f ms\n", round, creates.back(),
                        sets.back());
            std::fflush(stdout);
            for (wxWindow* w : windows) w->Destroy();
            for (int i = 0; i < 5; ++i) wxYield();
        }
        std::printf("peer: 200 labels + 200 fields ready for input, first time median %.1f ms, "
                    "shown again median %.1f ms\n",
                    median(creates), median(sets));
        frame->Destroy();
        return false;
    }
};

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(PeerApp);

int main(int argc, char** argv) {
    if (argc > 1) s_rounds = std::max(std::atoi(argv[1]), 1);
    int toolkitArguments = 1;  // the rounds are no toolkit option
    return wxEntry(toolkitArguments, argv);
}
