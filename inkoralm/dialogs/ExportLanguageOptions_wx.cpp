#include "dialogs/ExportLanguageOptions_wx.h"

#include "shell/GeneralDataModule.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/grid.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

namespace inkora {

namespace {

const char* const COLUMN_TITLES[] = {"", "Colors", "Code Completion", "Code Templates"};
constexpr int COLUMN_WIDTHS[] = {200, 76, 74, 76};
const wxString MARKED = wxString::FromUTF8("\xE2\x98\x91");    // a checked box
const wxString UNMARKED = wxString::FromUTF8("\xE2\x98\x90");  // an empty box

}  // namespace

TfrmExportLanguageOptions::TfrmExportLanguageOptions(wxWindow* parent, TdmIKG& dataModule)
    : wxDialog(parent, wxID_ANY, "Export Language Support Settings", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_dataModule(dataModule) {
    int rows = dataModule.GetHighlighterCount();
    StringGrid1 = new wxGrid(this, wxID_ANY, wxDefaultPosition, wxSize(460, 360));
    StringGrid1->CreateGrid(rows, 4);
    StringGrid1->HideRowLabels();
    StringGrid1->SetColLabelSize(32);
    StringGrid1->EnableEditing(false);
    StringGrid1->DisableDragRowSize();
    for (int column = 0; column < 4; ++column) {
        StringGrid1->SetColLabelValue(column, COLUMN_TITLES[column]);
        StringGrid1->SetColSize(column, COLUMN_WIDTHS[column]);
    }
    StringGrid1->SetColLabelValue(0, "Language");
    // The titles stay readable in a larger font than the widths were made for.
    int total = 0;
    for (int column = 0; column < 4; ++column) {
        int title = 0, height = 0;
        wxFont font = StringGrid1->GetLabelFont();
        StringGrid1->GetTextExtent(column == 0 ? "Language" : COLUMN_TITLES[column], &title, &height, nullptr, nullptr, &font);
        if (title + 16 > StringGrid1->GetColSize(column)) StringGrid1->SetColSize(column, title + 16);
        total += StringGrid1->GetColSize(column);
    }
    StringGrid1->SetMinSize(wxSize(total + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X) + 8, 360));
    for (int row = 0; row < rows; ++row) {
        StringGrid1->SetCellValue(row, 0, ToWx(dataModule.GetLanguageName(row)));
        for (int column = 1; column < 4; ++column) {
            StringGrid1->SetCellValue(row, column, UNMARKED);
            StringGrid1->SetCellAlignment(row, column, wxALIGN_CENTRE, wxALIGN_CENTRE);
        }
    }
    StringGrid1->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, [this](wxGridEvent& event) {
        StringGrid1->SetGridCursor(event.GetRow(), event.GetCol());
        ToggleCurrentCell();
    });
    StringGrid1->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_SPACE) {
            ToggleCurrentCell();  // the key is consumed
        } else {
            event.Skip();
        }
    });

    btnCreate = new wxButton(this, wxID_ANY, "Create Export Package");
    btnClose = new wxButton(this, wxID_CANCEL, "Close");
    btnCreate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        try {
            CreateExportPackage();
        } catch (const std::exception& failure) {
            MessageDlg(failure.what(), mtError, mbOK);
        }
    });
    PickPackageFile = [this] {
        wxFileDialog dialog(this, "Export Language Settings", wxEmptyString, wxEmptyString,
                            "InkoraLM Export Settings File|*.els", wxFD_SAVE);
        if (dialog.ShowModal() != wxID_OK) return std::string();
        wxString path = dialog.GetPath();
        if (!path.Lower().EndsWith(".els")) path += ".els";
        return FromWx(path);
    };

    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnCreate, 0, wxRIGHT, 6);
    buttons->Add(btnClose);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(StringGrid1, 1, wxEXPAND | wxALL, 8);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(column);
    CentreOnParent();
}

void TfrmExportLanguageOptions::ToggleCurrentCell() {
    int row = StringGrid1->GetGridCursorRow(), column = StringGrid1->GetGridCursorCol();
    // Only the marks toggle: the language names stay as they are.
    if (row < 0 || column < 1 || column > 3) return;
    StringGrid1->SetCellValue(row, column, StringGrid1->GetCellValue(row, column) == MARKED ? UNMARKED : MARKED);
}

std::vector<TLanguageMarks> TfrmExportLanguageOptions::Marks() const {
    std::vector<TLanguageMarks> marks(size_t(StringGrid1->GetNumberRows()));
    for (int row = 0; row < StringGrid1->GetNumberRows(); ++row)
        for (int column = 1; column < 4; ++column)
            marks[size_t(row)][size_t(column - 1)] = StringGrid1->GetCellValue(row, column) == MARKED;
    return marks;
}

void TfrmExportLanguageOptions::CreateExportPackage() {
    std::string fileName = PickPackageFile();
    if (fileName.empty()) return;
    CreateLanguagePackage(fileName, LanguagePackageMembers(m_dataModule, Marks()), GetDataFolder());
}

// --- Add Customer Highlighter ---------------------------------------------------------------

TfrmCustomHighlighter::TfrmCustomHighlighter(wxWindow* parent)
    : TSmallDialog(parent, "Add Customer Highlighter", "Save", "Cancel") {
    Edit1 = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(260, -1));
    cbHighlighter = new wxChoice(this, wxID_ANY);
    btnSave = OkButton;
    AddField("Highlighter Name", Edit1);
    AddField("Highlighter File", cbHighlighter);
    Finish(nullptr, [this] { return TrySave(); });
}

void TfrmCustomHighlighter::FillHighlighterFiles(const std::vector<std::string>& used) {
    cbHighlighter->Clear();
    for (const std::string& name : HighlighterFileChoices(GetDataFolder(), used)) cbHighlighter->Append(ToWx(name));
}

std::string TfrmCustomHighlighter::GetHighlighterName() const { return FromWx(Edit1->GetValue()); }

std::string TfrmCustomHighlighter::GetHighlighterFile() const {
    int index = cbHighlighter->GetSelection();
    return index == wxNOT_FOUND ? std::string() : FromWx(cbHighlighter->GetString(unsigned(index)));
}

bool TfrmCustomHighlighter::TrySave() {
    wxString name = Edit1->GetValue();
    if (name.Trim(true).Trim(false).empty() || GetHighlighterFile().empty()) {
        MessageDlg("Please provide the requested information", mtInformation, mbOK);
        return false;
    }
    return true;
}

}  // namespace inkora
