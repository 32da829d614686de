#include "dialogs/SmallDialogs_wx.h"

#include "shell/InkoraGeneral.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/MessageDlg_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <utility>

namespace inkora {

// --- the shared frame ----------------------------------------------------------------------------

TSmallDialog::TSmallDialog(wxWindow* parent, const wxString& caption, const wxString& okCaption,
                           const wxString& cancelCaption)
    : wxDialog(parent, wxID_ANY, caption), m_column(new wxBoxSizer(wxVERTICAL)) {
    OkButton = new wxButton(this, wxID_OK, okCaption);
    CancelButton = new wxButton(this, wxID_CANCEL, cancelCaption);
    OkButton->SetDefault();
}

void TSmallDialog::AddField(const wxString& label, wxWindow* control) {
    if (!label.empty()) m_column->Add(new wxStaticText(this, wxID_ANY, label), 0, wxLEFT | wxRIGHT | wxTOP, 8);
    m_column->Add(control, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
}

void TSmallDialog::AddSizer(wxSizer* sizer) { m_column->Add(sizer, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8); }

void TSmallDialog::AddNote(const wxString& text) {
    m_column->Add(new wxStaticText(this, wxID_ANY, text), 0, wxLEFT | wxRIGHT | wxTOP, 8);
}

void TSmallDialog::Finish(std::function<bool()> okEnabled, std::function<bool()> okCheck) {
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(OkButton, 0, wxRIGHT, 6);
    buttons->Add(CancelButton);
    m_column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(m_column);
    CentreOnParent();
    if (okEnabled) OkButton->Bind(wxEVT_UPDATE_UI, [okEnabled](wxUpdateUIEvent& event) { event.Enable(okEnabled()); });
    OkButton->Bind(wxEVT_BUTTON, [this, okEnabled, okCheck](wxCommandEvent&) {
        if (okEnabled && !okEnabled()) return;
        if (okCheck && !okCheck()) return;
        EndModal(wxID_OK);
    });
}

std::string TSmallDialog::Trimmed(const wxString& text) {
    wxString copy = text;
    copy.Trim(true).Trim(false);
    return FromWx(copy);
}

// --- the members -----------------------------------------------------------------------------------

TfrmCodeTemplate::TfrmCodeTemplate(wxWindow* parent) : TSmallDialog(parent, "Code Template", "Save", "Cancel") {
    edtKeyword = new wxTextCtrl(this, wxID_ANY);
    edtDescription = new wxTextCtrl(this, wxID_ANY);
    mCode = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, 140), wxTE_MULTILINE);
    AddField("Keyword", edtKeyword);
    AddField("Description", edtDescription);
    AddField("Code", mCode);
    AddNote("The \"|\" tells editor where to place the cursor after insertion.");
    Finish([this] {
        return !Trimmed(edtKeyword->GetValue()).empty() && !Trimmed(edtDescription->GetValue()).empty() &&
               !Trimmed(mCode->GetValue()).empty();
    });
}

TfrmCodeComp::TfrmCodeComp(wxWindow* parent) : TSmallDialog(parent, "Code Completion Item", "Save", "Cancel") {
    edtMethodName = new wxTextCtrl(this, wxID_ANY);
    edtMethodParams = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1));
    AddField("Method Name", edtMethodName);
    AddField("Method Parameters", edtMethodParams);
    AddNote("Everything that follows the  \"|\" will be considered optional");
    AddNote("All parameters must be seperated by a comma");
    Finish([this] { return !Trimmed(edtMethodName->GetValue()).empty(); });
}

TfrmTokenMatch::TfrmTokenMatch(wxWindow* parent) : TSmallDialog(parent, "Token Matching Item", "Save", "Cancel") {
    edtTokenName = new wxTextCtrl(this, wxID_ANY);
    edtOpen = new wxTextCtrl(this, wxID_ANY);
    edtClose = new wxTextCtrl(this, wxID_ANY);
    cbType = new wxChoice(this, wxID_ANY);
    cbType->Append("Keyword");
    cbType->Append("Symbol");
    cbType->SetSelection(0);
    AddField("Token ID", edtTokenName);
    AddField("Opening Token", edtOpen);
    AddField("Closing Token", edtClose);
    AddField("Token Type", cbType);
    Finish([this] {
        return !Trimmed(edtTokenName->GetValue()).empty() && !Trimmed(edtOpen->GetValue()).empty() &&
               !Trimmed(edtClose->GetValue()).empty();
    });
}

TfrmLMExclusion::TfrmLMExclusion(wxWindow* parent) : TSmallDialog(parent, "Global Exclusion Item", "Save", "Cancel") {
    cbExclusionType = new wxChoice(this, wxID_ANY);
    for (const char* kind : {"unused-value-assignment", "unused-variable", "unused-label", "unused-form",
                             "unused-program-function", "unused-imported-function"})
        cbExclusionType->Append(kind);
    edtExcludedItems = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1));
    AddField("Exclusion Type", cbExclusionType);
    AddField("Items To Exclude", edtExcludedItems);
    AddNote("All items must be seperated by a comma");
    Finish([this] {
        return !Trimmed(edtExcludedItems->GetValue()).empty() && cbExclusionType->GetSelection() != wxNOT_FOUND;
    });
}

TfrmPluginFileSelection::TfrmPluginFileSelection(wxWindow* parent)
    : TSmallDialog(parent, "File Selection", "&OK", "&Cancel") {
    cbFirstFile = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(320, -1));
    cbSecondFile = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(320, -1));
    AddField("First File", cbFirstFile);
    lblSecondFile = new wxStaticText(this, wxID_ANY, "Second File");
    AddField("", lblSecondFile);
    AddField("", cbSecondFile);
    lblSecondFile->Disable();
    cbSecondFile->Disable();
    Finish([this] {
        int first = cbFirstFile->GetSelection();
        if (first == wxNOT_FOUND) return false;
        if (!m_twoFiles) return true;
        int second = cbSecondFile->GetSelection();
        return second != wxNOT_FOUND && second != first;
    });
}

void TfrmPluginFileSelection::SetFiles(bool twoFiles, const std::vector<std::string>& files, int index) {
    m_setUp = true;
    m_twoFiles = twoFiles;
    cbFirstFile->Clear();
    for (const std::string& file : files) cbFirstFile->Append(ToWx(file));
    if (index >= 0 && index < int(files.size())) cbFirstFile->SetSelection(index);
    if (!twoFiles) return;
    lblSecondFile->Enable();
    cbSecondFile->Enable();
    cbSecondFile->Clear();
    for (const std::string& file : files) cbSecondFile->Append(ToWx(file));
    if (files.size() == 2) cbSecondFile->SetSelection(index == 0 ? 1 : 0);
}

int TfrmPluginFileSelection::GetFirstFileIndex() const { return m_setUp ? cbFirstFile->GetSelection() : -1; }

int TfrmPluginFileSelection::GetSecondFileIndex() const {
    return m_setUp && m_twoFiles ? cbSecondFile->GetSelection() : -1;
}

namespace {
constexpr int PLUGIN_COLUMN_WIDTHS[] = {127, 116, 58, 230};
}

TfrmPluginInfo::TfrmPluginInfo(wxWindow* parent, const std::vector<TPluginInfoRow>& plugins)
    : TSmallDialog(parent, "Inkora Loaded Plugins", "Close", "Cancel") {
    sgPlugins = new wxListCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(560, 200), wxLC_REPORT | wxLC_SINGLE_SEL);
    std::vector<int> widths(std::begin(PLUGIN_COLUMN_WIDTHS), std::end(PLUGIN_COLUMN_WIDTHS));
    LoadGridColumnWidths(DataFilePath(DataFile::VisParm), "frmPluginInfo", "sgPlugins", widths);
    const char* headers[] = {"Author", "Plugin", "Version", "Description"};
    for (int column = 0; column < 4; ++column) sgPlugins->AppendColumn(headers[column], wxLIST_FORMAT_LEFT, widths[size_t(column)]);
    for (const TPluginInfoRow& row : plugins) {
        long item = sgPlugins->InsertItem(sgPlugins->GetItemCount(), ToWx(row.Author));
        sgPlugins->SetItem(item, 1, ToWx(row.Plugin));
        sgPlugins->SetItem(item, 2, ToWx(row.Version));
        sgPlugins->SetItem(item, 3, ToWx(row.Description));
    }
    AddField("", sgPlugins);
    CancelButton->Hide();
    Finish(nullptr);
}

TfrmPluginInfo::~TfrmPluginInfo() {
    std::vector<int> widths;
    for (int column = 0; column < sgPlugins->GetColumnCount(); ++column) widths.push_back(sgPlugins->GetColumnWidth(column));
    try {
        SaveGridColumnWidths(DataFilePath(DataFile::VisParm), "frmPluginInfo", "sgPlugins", widths);
    } catch (const std::exception&) {
    }
}

TfrmLMRefactoring::TfrmLMRefactoring(wxWindow* parent) : TSmallDialog(parent, "LM Refactoring - ", "&OK", "&Cancel") {
    cbOldName = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(280, -1));
    edtNewName = new wxTextCtrl(this, wxID_ANY);
    AddField("Current Item Name", cbOldName);
    AddField("New Item Name", edtNewName);
    auto* scope = new wxStaticBoxSizer(wxVERTICAL, this, " Scope ");
    rbSelectedBlock = new wxRadioButton(scope->GetStaticBox(), wxID_ANY, "Selected Block", wxDefaultPosition,
                                        wxDefaultSize, wxRB_GROUP);
    rbCurrentDocument = new wxRadioButton(scope->GetStaticBox(), wxID_ANY, "Current Document");
    rbAllDocuments = new wxRadioButton(scope->GetStaticBox(), wxID_ANY, "All Open Documents");
    rbAllDocuments->Disable();
    rbSelectedBlock->SetValue(true);
    scope->Add(rbSelectedBlock);
    scope->Add(rbCurrentDocument);
    scope->Add(rbAllDocuments);
    AddSizer(scope);
    Finish(nullptr, [this] {
        if (cbOldName->FindString(cbOldName->GetValue(), true) == wxNOT_FOUND) {
            MessageDlg("The provided Current Item Name is not valid", mtInformation, mbOK);
            return false;
        }
        if (Trimmed(edtNewName->GetValue()).empty()) {
            MessageDlg("The provided New Item Name can not be blank", mtInformation, mbOK);
            return false;
        }
        if (GetScope() == 2) {
            MessageDlg("The selected scope is not curently available", mtInformation, mbOK);
            return false;
        }
        return true;
    });
}

int TfrmLMRefactoring::GetScope() const {
    if (rbSelectedBlock->GetValue()) return 0;
    if (rbCurrentDocument->GetValue()) return 1;
    if (rbAllDocuments->GetValue()) return 2;
    return -1;
}

TfrmFindElements::TfrmFindElements(wxWindow* parent)
    : TSmallDialog(parent, "Find Language Elements", "&OK", "&Cancel") {
    ComboBox1 = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxSize(280, -1));
    Edit1 = new wxTextCtrl(this, wxID_ANY);
    CheckBox2 = new wxCheckBox(this, wxID_ANY, "Results in a seperate tab");
    AddField("Language Element", ComboBox1);
    AddField("Text to find", Edit1);
    AddField("", CheckBox2);
    Finish(nullptr, [this] {
        if (ComboBox1->GetSelection() == wxNOT_FOUND) {
            MessageDlg("Please choose a Language Element", mtInformation, mbOK);
            return false;
        }
        return true;
    });
    CheckBox2->SetFocus();
}

TfrmSectionLog::TfrmSectionLog(wxWindow* parent) : TSmallDialog(parent, "Program Logging", "&OK", "&Cancel") {
    CheckListBox1 = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(280, 140));
    StaticText1 = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(240, -1),
                                   wxST_ELLIPSIZE_MIDDLE | wxBORDER_SUNKEN);
    btnBrowse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxSize(32, -1));
    btnBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        wxFileDialog dialog(this, "Save Program Logging To", wxEmptyString, StaticText1->GetLabel(), "Logging File|*.log",
                            wxFD_SAVE);
        TModalDialogScope scope("Save Program Logging To", "");
        if (dialog.ShowModal() == wxID_OK) SetLogFileName(Trimmed(dialog.GetPath()));
    });
    AddField("Sections To Log", CheckListBox1);
    AddField("Logging Filename", StaticText1);
    AddField("", btnBrowse);
    Finish([this] {
        if (Trimmed(StaticText1->GetLabel()).empty()) return false;
        for (unsigned i = 0; i < CheckListBox1->GetCount(); ++i)
            if (CheckListBox1->IsChecked(i)) return true;
        return false;
    });
}

TfrmToolbarCustomizer::TfrmToolbarCustomizer(wxWindow* parent)
    : TSmallDialog(parent, "Customize Toolbars", "&OK", "&Cancel") {
    cbToolbars = new wxChoice(this, wxID_ANY);
    lbButtons = new wxCheckListBox(this, wxID_ANY, wxDefaultPosition, wxSize(280, 220));
    btnMoveUp = new wxButton(this, wxID_ANY, "Move &Up");
    btnMoveDown = new wxButton(this, wxID_ANY, "Move &Down");
    AddField("&Toolbar", cbToolbars);
    AddField("Buttons", lbButtons);
    auto* moves = new wxBoxSizer(wxHORIZONTAL);
    moves->Add(btnMoveUp, 0, wxRIGHT, 6);
    moves->Add(btnMoveDown);
    AddSizer(moves);
    cbToolbars->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) {
        if (cbToolbars->GetSelection() != wxNOT_FOUND) SelectToolbar(unsigned(cbToolbars->GetSelection()));
    });
    btnMoveUp->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(-1); });
    btnMoveDown->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { MoveSelected(+1); });
    btnMoveUp->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CanMove(-1)); });
    btnMoveDown->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CanMove(+1)); });
    Finish(nullptr);
}

void TfrmToolbarCustomizer::AddToolbar(const std::string& caption) {
    m_toolbars.emplace_back();
    cbToolbars->Append(ToWx(caption));
}

void TfrmToolbarCustomizer::AddButton(const std::string& caption, bool shown) {
    if (m_toolbars.empty()) AddToolbar("");
    std::vector<TRow>& rows = m_toolbars.back();
    rows.push_back({ToWx(caption), shown, unsigned(rows.size())});
    if (m_shown + 1 == m_toolbars.size()) FillList(m_shown);
}

void TfrmToolbarCustomizer::StoreList() {
    if (m_shown >= m_toolbars.size()) return;
    std::vector<TRow>& rows = m_toolbars[m_shown];
    for (unsigned row = 0; row < rows.size() && row < lbButtons->GetCount(); ++row)
        rows[row] = {lbButtons->GetString(row), lbButtons->IsChecked(row), m_buttons[row]};
}

void TfrmToolbarCustomizer::FillList(unsigned toolbar) {
    lbButtons->Clear();
    m_buttons.clear();
    for (const TRow& row : m_toolbars[toolbar]) {
        lbButtons->Check(lbButtons->Append(row.Caption), row.Shown);
        m_buttons.push_back(row.Button);
    }
    m_shown = toolbar;
}

void TfrmToolbarCustomizer::SelectToolbar(unsigned toolbar) {
    if (toolbar >= m_toolbars.size()) return;
    StoreList();
    FillList(toolbar);
    cbToolbars->SetSelection(int(toolbar));
}

bool TfrmToolbarCustomizer::IsButtonShown(unsigned toolbar, unsigned row) const {
    if (toolbar == m_shown) return row < lbButtons->GetCount() && lbButtons->IsChecked(row);
    return toolbar < m_toolbars.size() && row < m_toolbars[toolbar].size() && m_toolbars[toolbar][row].Shown;
}

unsigned TfrmToolbarCustomizer::ButtonAt(unsigned toolbar, unsigned row) const {
    if (toolbar == m_shown) return row < m_buttons.size() ? m_buttons[row] : row;
    return toolbar < m_toolbars.size() && row < m_toolbars[toolbar].size() ? m_toolbars[toolbar][row].Button : row;
}

bool TfrmToolbarCustomizer::CanMove(int step) const {
    const int row = lbButtons->GetSelection();
    const int target = row + step;
    return row != wxNOT_FOUND && target >= 0 && unsigned(target) < lbButtons->GetCount();
}

bool TfrmToolbarCustomizer::MoveSelected(int step) {
    if (!CanMove(step)) return false;
    const unsigned row = unsigned(lbButtons->GetSelection());
    const unsigned target = unsigned(int(row) + step);
    const wxString caption = lbButtons->GetString(row);
    const bool shown = lbButtons->IsChecked(row);
    lbButtons->SetString(row, lbButtons->GetString(target));
    lbButtons->Check(row, lbButtons->IsChecked(target));
    lbButtons->SetString(target, caption);
    lbButtons->Check(target, shown);
    std::swap(m_buttons[row], m_buttons[target]);
    lbButtons->SetSelection(int(target));
    return true;
}

void TfrmSectionLog::AddSection(const std::string& name) {
    if (CheckListBox1->FindString(ToWx(name), true) == wxNOT_FOUND) CheckListBox1->Append(ToWx(name));
}

void TfrmSectionLog::SetLogFileName(const std::string& fileName) { StaticText1->SetLabel(ToWx(fileName)); }
std::string TfrmSectionLog::GetLogFileName() const { return FromWx(StaticText1->GetLabel()); }

std::string TfrmSectionLog::GetCheckedSections() const {
    std::string sections;
    for (unsigned i = 0; i < CheckListBox1->GetCount(); ++i) {
        if (!CheckListBox1->IsChecked(i)) continue;
        if (!sections.empty()) sections += ",";
        sections += FromWx(CheckListBox1->GetString(i));
    }
    return sections;
}

TfrmStoredClip::TfrmStoredClip(wxWindow* parent) : TSmallDialog(parent, "Stored Clip", "Save", "Cancel") {
    cbCategory = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(280, -1));
    edtDescription = new wxTextCtrl(this, wxID_ANY);
    AddField("Clip Category", cbCategory);
    AddField("Clip Description", edtDescription);
    Finish(nullptr, [this] {
        if (Trimmed(cbCategory->GetValue()).empty()) {
            MessageDlg("You must choose or enter a Clip Category", mtInformation, mbOK);
            return false;
        }
        if (Trimmed(edtDescription->GetValue()).empty()) {
            MessageDlg("You must provide a Description for this clip", mtInformation, mbOK);
            return false;
        }
        return true;
    });
}

TfrmNewFileTypeDlg::TfrmNewFileTypeDlg(wxWindow* parent) : TSmallDialog(parent, "New File...", "&Ok", "&Cancel") {
    ListBox1 = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(260, 260));
    ListBox1->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        if (ListBox1->GetSelection() != wxNOT_FOUND) EndModal(wxID_OK);
    });
    AddField("Create a new file of what type?", ListBox1);
    Finish([this] { return ListBox1->GetSelection() != wxNOT_FOUND; });
}

void TfrmNewFileTypeDlg::SetFileTypes(const std::string& lines) {
    ListBox1->Clear();
    size_t start = 0;
    while (start < lines.size()) {
        size_t end = lines.find_first_of("\r\n", start);
        if (end == std::string::npos) end = lines.size();
        if (end > start) ListBox1->Append(ToWx(lines.substr(start, end - start)));
        start = end + 1;
    }
}

std::string TfrmNewFileTypeDlg::GetSelectedFileType() const {
    int selected = ListBox1->GetSelection();
    return selected == wxNOT_FOUND ? std::string() : FromWx(ListBox1->GetString(unsigned(selected)));
}

}  // namespace inkora
