#include "dialogs/SearchDialogs_wx.h"

#include "dialogs/grepcomp.h"
#include "kw/kwCp1252.h"
#include "kw/kwSpin_wx.h"
#include "shell/GeneralDataFiles.h"
#include "shell/InkoraText_wx.h"
#include "shell/MessageDlg_wx.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/dirdlg.h>
#include <wx/filename.h>
#include <wx/html/htmlwin.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include <sstream>

namespace inkora {

namespace {

std::vector<std::string> historyOf(const wxComboBox* combo) {
    std::vector<std::string> lines;
    for (unsigned i = 0; i < combo->GetCount(); ++i) lines.push_back(FromWx(combo->GetString(i)));
    return lines;
}

void setHistory(wxComboBox* combo, const std::string& text) {
    wxString value = combo->GetValue();
    combo->Clear();
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) combo->Append(ToWx(line));
    }
    combo->SetValue(value);
}

// Moves the combo's text to the top of its list.
void moveToTop(wxComboBox* combo) {
    std::string text = FromWx(combo->GetValue());
    if (text.empty()) return;
    std::vector<std::string> history = historyOf(combo);
    MoveToTopOfHistory(history, text);
    combo->Clear();
    for (const std::string& entry : history) combo->Append(ToWx(entry));
    combo->SetValue(ToWx(text));
}

wxRadioButton* radio(wxWindow* parent, const char* caption, bool first = false) {
    return new wxRadioButton(parent, wxID_ANY, caption, wxDefaultPosition, wxDefaultSize, first ? wxRB_GROUP : 0);
}

}  // namespace

// --- search and replace -------------------------------------------------------------------

TTextSearchDialog::TTextSearchDialog(wxWindow* parent, bool replace)
    : wxDialog(parent, wxID_ANY, replace ? "Replace text" : "Search Text") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_top = new wxBoxSizer(wxVERTICAL);
    cbSearchText = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, -1));
    m_top->Add(new wxStaticText(this, wxID_ANY, "&Text to find:"), 0, wxTOP, 4);
    m_top->Add(cbSearchText, 0, wxEXPAND);
    column->Add(m_top, 0, wxEXPAND | wxLEFT | wxRIGHT | wxTOP, 8);

    auto* grid = new wxGridSizer(2, 6, 6);
    auto* options = new wxStaticBoxSizer(wxVERTICAL, this, "Options");
    wxWindow* box = options->GetStaticBox();
    cbSearchCaseSensitive = new wxCheckBox(box, wxID_ANY, "&Case sensitivity");
    cbSearchWholeWords = new wxCheckBox(box, wxID_ANY, "&Whole words only");
    cbSearchRegEx = new wxCheckBox(box, wxID_ANY, "Regular e&xpressions");
    cbxFindAll = new wxCheckBox(box, wxID_ANY, replace ? "Replace &all occurances" : "Find &all occurances");
    for (wxWindow* w : {(wxWindow*)cbSearchCaseSensitive, (wxWindow*)cbSearchWholeWords, (wxWindow*)cbSearchRegEx,
                        (wxWindow*)cbxFindAll})
        options->Add(w, 0, wxALL, 2);
    m_checks = new wxBoxSizer(wxVERTICAL);
    options->Add(m_checks);
    auto* scope = new wxStaticBoxSizer(wxVERTICAL, this, "Scope");
    box = scope->GetStaticBox();
    rbScopeGlobal = radio(box, "C&urrent document", true);
    rbScopeSelection = radio(box, "&Selected text");
    rbOpenDocuments = radio(box, "O&pen documents");
    for (wxWindow* w : {(wxWindow*)rbScopeGlobal, (wxWindow*)rbScopeSelection, (wxWindow*)rbOpenDocuments})
        scope->Add(w, 0, wxALL, 2);
    auto* origin = new wxStaticBoxSizer(wxVERTICAL, this, "Origin");
    box = origin->GetStaticBox();
    rbOriginFromCursor = radio(box, "&From cursor", true);
    rbOriginEntireScope = radio(box, "&Entire scope");
    origin->Add(rbOriginFromCursor, 0, wxALL, 2);
    origin->Add(rbOriginEntireScope, 0, wxALL, 2);
    auto* direction = new wxStaticBoxSizer(wxVERTICAL, this, "Direction");
    box = direction->GetStaticBox();
    rbDirectionForward = radio(box, "Forwar&d", true);
    rbDirectionBackward = radio(box, "&Backward");
    direction->Add(rbDirectionForward, 0, wxALL, 2);
    direction->Add(rbDirectionBackward, 0, wxALL, 2);
    grid->Add(options, 0, wxEXPAND);
    grid->Add(scope, 0, wxEXPAND);
    grid->Add(origin, 0, wxEXPAND);
    grid->Add(direction, 0, wxEXPAND);
    column->Add(grid, 0, wxEXPAND | wxALL, 8);
    cbxNewResultTab = new wxCheckBox(this, wxID_ANY, "Results in a seperate tab");
    column->Add(cbxNewResultTab, 0, wxLEFT | wxRIGHT, 8);

    btnOK = new wxButton(this, wxID_OK, "OK");
    btnCancel = new wxButton(this, wxID_CANCEL, "Cancel");
    btnOK->SetDefault();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnOK, 0, wxRIGHT, 6);
    buttons->Add(btnCancel);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizer(column);

    rbScopeGlobal->SetValue(true);
    rbOriginEntireScope->SetValue(true);
    rbDirectionForward->SetValue(true);
    cbxFindAll->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) { cbxFindAllClick(); });
    rbOpenDocuments->Bind(wxEVT_RADIOBUTTON, [this](wxCommandEvent&) {
        cbxFindAll->SetValue(true);
        cbxFindAllClick();
    });
    btnOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        FormCloseQuery();
        EndModal(wxID_OK);
    });
    cbxFindAllClick();
    if (!replace) {
        GetSizer()->SetSizeHints(this);
        CentreOnParent();
    }
    cbSearchText->SetFocus();
}

void TTextSearchDialog::cbxFindAllClick() {
    TSearchDialogState state;
    state.Scope = SearchScope();
    state.FromCursor = SearchFromCursor();
    state.Backwards = SearchBackwards();
    state.FindAllClicked(cbxFindAll->GetValue());
    SetSearchScope(state.Scope);
    SetSearchFromCursor(state.FromCursor);
    SetSearchBackwards(state.Backwards);
    cbxNewResultTab->Enable(state.NewTabEnabled);
    for (wxWindow* w : {(wxWindow*)rbOriginFromCursor, (wxWindow*)rbOriginEntireScope, (wxWindow*)rbDirectionForward,
                        (wxWindow*)rbDirectionBackward})
        w->Enable(state.OriginDirectionEnabled);
}

void TTextSearchDialog::FormCloseQuery() { moveToTop(cbSearchText); }

std::string TTextSearchDialog::SearchText() const { return FromWx(cbSearchText->GetValue()); }
void TTextSearchDialog::SetSearchText(const std::string& text) { cbSearchText->SetValue(ToWx(text)); }
std::string TTextSearchDialog::SearchTextHistory() const { return FirstLinesText(historyOf(cbSearchText)); }
void TTextSearchDialog::SetSearchTextHistory(const std::string& text) { setHistory(cbSearchText, text); }
bool TTextSearchDialog::SearchCaseSensitive() const { return cbSearchCaseSensitive->GetValue(); }
void TTextSearchDialog::SetSearchCaseSensitive(bool value) { cbSearchCaseSensitive->SetValue(value); }
bool TTextSearchDialog::SearchWholeWords() const { return cbSearchWholeWords->GetValue(); }
void TTextSearchDialog::SetSearchWholeWords(bool value) { cbSearchWholeWords->SetValue(value); }
bool TTextSearchDialog::SearchRegularExpression() const { return cbSearchRegEx->GetValue(); }
void TTextSearchDialog::SetSearchRegularExpression(bool value) { cbSearchRegEx->SetValue(value); }
bool TTextSearchDialog::SearchFindAll() const { return cbxFindAll->GetValue(); }
void TTextSearchDialog::SetSearchFindAll(bool value) {
    cbxFindAll->SetValue(value);
    cbxNewResultTab->Enable(value);
    for (wxWindow* w : {(wxWindow*)rbOriginFromCursor, (wxWindow*)rbOriginEntireScope, (wxWindow*)rbDirectionForward,
                        (wxWindow*)rbDirectionBackward})
        w->Enable(!value);
}
bool TTextSearchDialog::SearchBackwards() const { return rbDirectionBackward->GetValue(); }
void TTextSearchDialog::SetSearchBackwards(bool value) {
    (value ? rbDirectionBackward : rbDirectionForward)->SetValue(true);
}
bool TTextSearchDialog::SearchFromCursor() const { return rbOriginFromCursor->GetValue(); }
void TTextSearchDialog::SetSearchFromCursor(bool value) {
    (value ? rbOriginFromCursor : rbOriginEntireScope)->SetValue(true);
}
int TTextSearchDialog::SearchScope() const {
    if (rbScopeGlobal->GetValue()) return 1;
    if (rbScopeSelection->GetValue()) return 0;
    return 2;
}
void TTextSearchDialog::SetSearchScope(int value) {
    (value == 0 ? rbScopeSelection : value == 2 ? rbOpenDocuments : rbScopeGlobal)->SetValue(true);
}
bool TTextSearchDialog::NewResultTab() const { return cbxNewResultTab->IsEnabled() && cbxNewResultTab->GetValue(); }
void TTextSearchDialog::SetNewResultTab(bool value) { cbxNewResultTab->SetValue(value); }

TTextReplaceDialog::TTextReplaceDialog(wxWindow* parent) : TTextSearchDialog(parent, true) {
    cbReplaceText = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, -1));
    m_top->Add(new wxStaticText(this, wxID_ANY, "&Replace with:"), 0, wxTOP, 4);
    m_top->Add(cbReplaceText, 0, wxEXPAND);
    wxWindow* box = cbxFindAll->GetParent();
    cbReplacePrompt = new wxCheckBox(box, wxID_ANY, "&Prompt on replace");
    cbxReplacementRegEx = new wxCheckBox(box, wxID_ANY, "Replacement RegE&x");
    m_checks->Add(cbReplacePrompt, 0, wxALL, 2);
    m_checks->Add(cbxReplacementRegEx, 0, wxALL, 2);
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

void TTextReplaceDialog::FormCloseQuery() {
    TTextSearchDialog::FormCloseQuery();
    moveToTop(cbReplaceText);
}

std::string TTextReplaceDialog::ReplaceText() const { return FromWx(cbReplaceText->GetValue()); }
void TTextReplaceDialog::SetReplaceText(const std::string& text) { cbReplaceText->SetValue(ToWx(text)); }
std::string TTextReplaceDialog::ReplaceTextHistory() const { return FirstLinesText(historyOf(cbReplaceText)); }
void TTextReplaceDialog::SetReplaceTextHistory(const std::string& text) { setHistory(cbReplaceText, text); }
bool TTextReplaceDialog::PromptOnReplace() const { return cbReplacePrompt->GetValue(); }
void TTextReplaceDialog::SetPromptOnReplace(bool value) { cbReplacePrompt->SetValue(value); }
bool TTextReplaceDialog::ReplaceRegEx() const { return cbxReplacementRegEx->GetValue(); }
void TTextReplaceDialog::SetReplaceRegEx(bool value) { cbxReplacementRegEx->SetValue(value); }

// --- confirm replace ------------------------------------------------------------------------

namespace {
TConfirmReplaceDialog* s_confirmReplace = nullptr;
}

TConfirmReplaceDialog* ConfirmReplaceDialog(wxWindow* parent) {
    if (s_confirmReplace == nullptr) s_confirmReplace = new TConfirmReplaceDialog(parent);
    return s_confirmReplace;
}

void FreeConfirmReplaceDialog() {
    if (s_confirmReplace == nullptr) return;
    TConfirmReplaceDialog* dialog = s_confirmReplace;
    s_confirmReplace = nullptr;
    dialog->Destroy();
}

TConfirmReplaceDialog::TConfirmReplaceDialog(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Confirm replace") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_QUESTION, wxART_MESSAGE_BOX)), 0,
             wxALL, 8);
    lblConfirmation = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1));
    row->Add(lblConfirmation, 1, wxALIGN_CENTER_VERTICAL | wxALL, 8);
    column->Add(row, 0, wxEXPAND);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    struct B {
        const char* Caption;
        int Result;
    } rows[] = {{"&Yes", wxID_YES}, {"&No", wxID_NO}, {"Cancel", wxID_CANCEL}, {"Yes to &all", wxID_YESTOALL}};
    for (const B& b : rows) {
        auto* button = new wxButton(this, b.Result, b.Caption);
        button->Bind(wxEVT_BUTTON, [this, b](wxCommandEvent&) { EndModal(b.Result); });
        buttons->Add(button, 0, wxALL, 4);
    }
    column->Add(buttons, 0, wxALIGN_CENTER | wxALL, 4);
    SetSizerAndFit(column);
}

TConfirmReplaceDialog::~TConfirmReplaceDialog() {
    if (s_confirmReplace == this) s_confirmReplace = nullptr;
}

void TConfirmReplaceDialog::PrepareShow(int left, int top, int right, int bottom, int x, const std::string& found,
                                        int yBelow, int yTop) {
    lblConfirmation->SetLabel(ToWx(ConfirmReplaceText(found)));
    wxSize size = GetSize();
    TPoint2 at = ConfirmReplacePosition(left, top, right, bottom, x, yBelow, yTop, size.GetWidth(), size.GetHeight());
    Move(at.X, at.Y);
}

// --- goto line and compound search ----------------------------------------------------------

TfrmGotoLineReference::TfrmGotoLineReference(wxWindow* parent)
    : TSmallDialog(parent, "Goto Line Reference", "&OK", "&Cancel") {
    Edit1 = new wxTextCtrl(this, wxID_ANY);
    AddField("Enter the line reference to go to:", Edit1);
    Finish(nullptr);
    Edit1->SetFocus();
}

TfrmFuzzyFind::TfrmFuzzyFind(wxWindow* parent) : TSmallDialog(parent, "Inkora Compound Search", "&OK", "&Cancel") {
    for (int i = 0; i < 3; ++i) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        lblItem[i] = new wxStaticText(this, wxID_ANY, "Item " + std::to_string(i + 1));
        edtItem[i] = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(240, -1));
        cbxNotItem[i] = new wxCheckBox(this, wxID_ANY, "Not");
        row->Add(lblItem[i], 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        row->Add(edtItem[i], 1, wxRIGHT, 6);
        row->Add(cbxNotItem[i], 0, wxALIGN_CENTER_VERTICAL);
        AddSizer(row);
        edtItem[i]->Bind(wxEVT_TEXT, [this, i](wxCommandEvent&) { ItemChanged(i); });
    }
    cbxNewResultTab = new wxCheckBox(this, wxID_ANY, "Results in a seperate tab");
    AddField("", cbxNewResultTab);
    Finish([this] {
        for (auto* edit : edtItem)
            if (!Trimmed(edit->GetValue()).empty()) return true;
        return false;
    });
    ItemChanged(0);
    ItemChanged(1);
}

void TfrmFuzzyFind::ItemChanged(int index) {
    if (index >= 2) return;
    bool enable = !Trimmed(edtItem[index]->GetValue()).empty();
    int next = index + 1;
    lblItem[next]->Enable(enable);
    edtItem[next]->Enable(enable);
    cbxNotItem[next]->Enable(enable);
    cbxNotItem[next]->SetValue(false);
    edtItem[next]->ChangeValue("");
    ItemChanged(next);
}

TCompoundSearch TfrmFuzzyFind::Search() const {
    TCompoundSearch search;
    for (int i = 0; i < 3; ++i) {
        search.Terms[i] = kw::lowerCase(Trimmed(edtItem[i]->GetValue()));
        search.Negated[i] = cbxNotItem[i]->GetValue();
    }
    return search;
}

// --- find in files ------------------------------------------------------------------------

TfrmFindInFiles::TfrmFindInFiles(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Find In Files") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    cbTextToFind = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(380, -1));
    cbFileTypes = new wxComboBox(this, wxID_ANY);
    column->Add(new wxStaticText(this, wxID_ANY, "&Text to find:"), 0, wxLEFT | wxTOP, 8);
    column->Add(cbTextToFind, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(new wxStaticText(this, wxID_ANY, "&File Types:"), 0, wxLEFT | wxTOP, 8);
    column->Add(cbFileTypes, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* path = new wxStaticBoxSizer(wxVERTICAL, this, " Path Search Options ");
    wxWindow* box = path->GetStaticBox();
    cbPathList = new wxComboBox(box, wxID_ANY);
    btnBrowse = new wxButton(box, wxID_ANY, "&Browse...");
    cbxRecursive = new wxCheckBox(box, wxID_ANY, "Include &subdirectories");
    path->Add(new wxStaticText(box, wxID_ANY, "Starting &Directory:"), 0, wxALL, 2);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(cbPathList, 1, wxRIGHT, 6);
    row->Add(btnBrowse);
    path->Add(row, 0, wxEXPAND | wxALL, 2);
    path->Add(cbxRecursive, 0, wxALL, 2);
    column->Add(path, 0, wxEXPAND | wxALL, 8);
    auto* options = new wxStaticBoxSizer(wxHORIZONTAL, this, " Options ");
    box = options->GetStaticBox();
    cbxCase = new wxCheckBox(box, wxID_ANY, "&Case sensitive");
    cbxWhole = new wxCheckBox(box, wxID_ANY, "&Whole words only");
    cbxRegular = new wxCheckBox(box, wxID_ANY, "&Regular expressions");
    for (wxWindow* w : {(wxWindow*)cbxCase, (wxWindow*)cbxWhole, (wxWindow*)cbxRegular}) options->Add(w, 0, wxALL, 4);
    column->Add(options, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    cbxNewResultTab = new wxCheckBox(this, wxID_ANY, "Results in a seperate tab");
    column->Add(cbxNewResultTab, 0, wxALL, 8);
    btnOK = new wxButton(this, wxID_OK, "OK");
    btnCancel = new wxButton(this, wxID_CANCEL, "Cancel");
    btnOK->SetDefault();
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnOK, 0, wxRIGHT, 6);
    buttons->Add(btnCancel);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(column);
    CentreOnParent();
    btnOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { btnOKClick(); });
    btnBrowse->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { btnBrowseClick(); });
    OnError = [this](const std::string& message) { ShowMessageDlg(this, message, mtError, mbOK); };
    cbTextToFind->SetFocus();
}

void TfrmFindInFiles::btnOKClick() {
    wxString text = cbTextToFind->GetValue();
    if (wxString(text).Trim(true).Trim(false).empty()) {
        OnError("Text to find can not be left blank");
        cbTextToFind->SetFocus();
        return;
    }
    if (wxString(cbPathList->GetValue()).Trim(true).Trim(false).empty()) {
        OnError("A valid search path must be provided");
        cbPathList->SetFocus();
        return;
    }
    if (wxString(cbFileTypes->GetValue()).Trim(true).Trim(false).empty()) cbFileTypes->SetValue("*.*");
    // FormCloseQuery: the accepted texts, each moved to the top of its list.
    m_textToFind = FromWx(text);
    wxString folder = cbPathList->GetValue();
    m_searchPath = FromWx(folder.Trim(true).Trim(false));
    m_fileTypes = FromWx(cbFileTypes->GetValue());
    moveToTop(cbTextToFind);
    moveToTop(cbPathList);
    moveToTop(cbFileTypes);
    EndModal(wxID_OK);
}

void TfrmFindInFiles::btnBrowseClick() {
    kw::TkwBrowseForFolder picker;
    picker.Title = "Starting Directory";
    picker.SelectedPath = cbPathList->GetValue();
    if (picker.Execute(this)) cbPathList->SetValue(picker.SelectedPath);
}

void TfrmFindInFiles::SetTextToFind(const std::string& text) {
    m_textToFind = text;
    cbTextToFind->SetValue(ToWx(text));
}
void TfrmFindInFiles::SetSearchPath(const std::string& text) {
    m_searchPath = text;
    cbPathList->SetValue(ToWx(text));
}
void TfrmFindInFiles::SetFileTypes(const std::string& text) {
    m_fileTypes = text;
    cbFileTypes->SetValue(ToWx(text));
}
std::string TfrmFindInFiles::TextHistory() const { return FirstLinesText(historyOf(cbTextToFind)); }
void TfrmFindInFiles::SetTextHistory(const std::string& text) { setHistory(cbTextToFind, text); }
std::string TfrmFindInFiles::PathHistory() const { return FirstLinesText(historyOf(cbPathList)); }
void TfrmFindInFiles::SetPathHistory(const std::string& text) { setHistory(cbPathList, text); }
std::string TfrmFindInFiles::FileTypesHistory() const { return FirstLinesText(historyOf(cbFileTypes)); }
void TfrmFindInFiles::SetFileTypesHistory(const std::string& text) { setHistory(cbFileTypes, text); }

uint8_t TfrmFindInFiles::SearchOptions() const {
    return uint8_t((cbxCase->GetValue() ? FIF_CASE_SENSITIVE : 0) | (cbxWhole->GetValue() ? FIF_WHOLE_WORD : 0) |
                   (cbxRegular->GetValue() ? FIF_REGULAR : 0) | (cbxRecursive->GetValue() ? FIF_RECURSE : 0));
}

void TfrmFindInFiles::SetSearchOptions(uint8_t options) {
    if (options & FIF_CASE_SENSITIVE) cbxCase->SetValue(true);
    if (options & FIF_WHOLE_WORD) cbxWhole->SetValue(true);
    if (options & FIF_REGULAR) cbxRegular->SetValue(true);
    if (options & FIF_RECURSE) cbxRecursive->SetValue(true);
}

// --- the regular-expression edit and its helper ----------------------------------------------

TSynPCREEdit::TSynPCREEdit(wxWindow* parent, wxWindowID id) : wxTextCtrl(parent, id) {
    // Typed characters must keep the text matching the input pattern.
    Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        int code = event.GetKeyCode();
        if (event.HasModifiers() || code == WXK_NONE || (code < 32 && code != WXK_BACK) || code >= WXK_START) {
            event.Skip();
            return;
        }
        char typed = code == WXK_BACK ? '\b' : char(code);
        if (Rules.AcceptChar(FromWx(GetValue()), typed)) event.Skip();
    });
}

namespace {

wxColour storedColour(uint32_t value) {
    return wxColour(uint8_t(value & 0xFF), uint8_t((value >> 8) & 0xFF), uint8_t((value >> 16) & 0xFF));
}

}  // namespace

const std::vector<std::pair<const char*, const char*>>& RegExHelpPages() {
    static const std::vector<std::pair<const char*, const char*>> pages = {
        {"Simple Matches",
         "<table border=1><tr><th colspan=2>Simple Matches</th></tr>"
         "<tr><td>abc</td><td>the characters a, b and c in this order</td></tr>"
         "<tr><td>\\.</td><td>a character that has a meaning of its own, taken as it is</td></tr></table>"},
        {"Metacharacters",
         "<table border=1><tr><th colspan=2>Metacharacters</th></tr>"
         "<tr><td>^</td><td>the start of the text</td></tr><tr><td>$</td><td>the end of the text</td></tr>"
         "<tr><td>.</td><td>any character</td></tr><tr><td>\\</td><td>takes the next character as it is</td></tr>"
         "</table>"},
        {"Character Patterns",
         "<table border=1><tr><th colspan=2>Character Patterns</th></tr>"
         "<tr><td>\\t \\n \\r</td><td>tab, line feed, carriage return</td></tr>"
         "<tr><td>\\xhh</td><td>the character with the hexadecimal code hh</td></tr></table>"},
        {"Character Classes",
         "<table border=1><tr><th colspan=2>Character Classes</th></tr>"
         "<tr><td>[abc]</td><td>one of a, b and c</td></tr><tr><td>[^abc]</td><td>any other character</td></tr>"
         "<tr><td>[a-z]</td><td>a character from a to z</td></tr><tr><td>\\d \\w \\s</td>"
         "<td>a digit, a word character, a blank</td></tr><tr><td>\\D \\W \\S</td><td>anything else</td></tr></table>"},
        {"Word Boundries",
         "<table border=1><tr><th colspan=2>Word Boundries</th></tr>"
         "<tr><td>\\b</td><td>the edge of a word</td></tr><tr><td>\\B</td><td>not the edge of a word</td></tr></table>"},
        {"Iterators",
         "<table border=1><tr><th colspan=2>Iterators</th></tr>"
         "<tr><td>*</td><td>none or more</td></tr><tr><td>+</td><td>one or more</td></tr>"
         "<tr><td>?</td><td>none or one</td></tr><tr><td>{n,m}</td><td>from n to m times</td></tr>"
         "<tr><td>*? +? ?\?</td><td>as few as possible</td></tr></table>"},
        {"Alternatives",
         "<table border=1><tr><th colspan=2>Alternatives</th></tr>"
         "<tr><td>cat|dog</td><td>cat or dog</td></tr></table>"},
        {"Sub-Expressions",
         "<table border=1><tr><th colspan=2>Sub-Expressions</th></tr>"
         "<tr><td>(abc)+</td><td>abc, once or more</td></tr>"
         "<tr><td>(?:abc)</td><td>a group that is not numbered</td></tr></table>"},
        {"Back References",
         "<table border=1><tr><th colspan=2>Back References</th></tr>"
         "<tr><td>(a+)b\\1</td><td>the text group 1 matched, once more</td></tr>"
         "<tr><td>$1</td><td>group 1 in a replacement</td></tr></table>"},
        {"Examples",
         "<table border=1><tr><th colspan=2>Examples</th></tr>"
         "<tr><td>^\\d{5}</td><td>a Lumora line number at the start of a line</td></tr>"
         "<tr><td>\\bGOSUB\\s+\\w+</td><td>a GOSUB and its target</td></tr>"
         "<tr><td>^[^!]*$</td><td>a line without a comment</td></tr></table>"},
    };
    return pages;
}

TfrmRegExHelper::TfrmRegExHelper(wxWindow* parent)
    : wxFrame(parent, wxID_ANY, "Regular Expression Helper", wxDefaultPosition, wxSize(560, 520),
              wxDEFAULT_FRAME_STYLE | wxFRAME_FLOAT_ON_PARENT | wxSTAY_ON_TOP) {
    auto* panel = new wxPanel(this);
    auto* column = new wxBoxSizer(wxVERTICAL);
    edtRegEx = new wxTextCtrl(panel, wxID_ANY, "^abc$");
    REEdit1 = new TSynPCREEdit(panel);
    REEdit1->Rules.SetExpression("^abc$");
    REEdit1->Rules.ErrorMessage = "Invalid Regular Expression";
    mErrorMessages = new wxTextCtrl(panel, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 50),
                                    wxTE_MULTILINE | wxTE_READONLY);
    column->Add(new wxStaticText(panel, wxID_ANY, "RegEx:"), 0, wxLEFT | wxTOP, 6);
    column->Add(edtRegEx, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    column->Add(new wxStaticText(panel, wxID_ANY, "Test Text:"), 0, wxLEFT | wxTOP, 6);
    column->Add(REEdit1, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    column->Add(new wxStaticText(panel, wxID_ANY, "Errors"), 0, wxLEFT | wxTOP, 6);
    column->Add(mErrorMessages, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    auto* legend = new wxStaticBoxSizer(wxHORIZONTAL, panel, " Color Reference ");
    struct L {
        const char* Text;
        uint32_t Colour;
    } labels[] = {{"Empty or un-evaluated", REGEX_COLOR_EMPTY}, {"Valid", REGEX_COLOR_VALID},
                  {"Not valid", REGEX_COLOR_INVALID}};
    for (const L& l : labels) {
        auto* label = new wxStaticText(legend->GetStaticBox(), wxID_ANY, l.Text);
        label->SetBackgroundColour(storedColour(l.Colour));
        legend->Add(label, 1, wxALL, 4);
    }
    column->Add(legend, 0, wxEXPAND | wxALL, 6);
    ComboBox1 = new wxChoice(panel, wxID_ANY);
    for (const auto& page : RegExHelpPages()) ComboBox1->Append(page.first);
    column->Add(new wxStaticText(panel, wxID_ANY, "RegEx Help"), 0, wxLEFT, 6);
    column->Add(ComboBox1, 0, wxEXPAND | wxLEFT | wxRIGHT, 6);
    HtmlViewer = new wxHtmlWindow(panel, wxID_ANY, wxDefaultPosition, wxSize(-1, 200));
    column->Add(HtmlViewer, 1, wxEXPAND | wxALL, 6);
    panel->SetSizer(column);
    edtRegEx->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Evaluate(); });
    REEdit1->Bind(wxEVT_TEXT, [this](wxCommandEvent&) { Evaluate(); });
    ComboBox1->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ShowTopic(ComboBox1->GetSelection()); });
    ShowTopic(0);
    Evaluate();
    CentreOnScreen();
}

TfrmRegExHelper::~TfrmRegExHelper() {
    if (Reference != nullptr && *Reference == this) *Reference = nullptr;
}

void TfrmRegExHelper::ShowTopic(int index) {
    if (index < 0 || index >= int(RegExHelpPages().size())) return;
    ComboBox1->SetSelection(index);
    HtmlViewer->SetPage(RegExHelpPages()[size_t(index)].second);
}

void TfrmRegExHelper::Evaluate() {
    TRegExHelperState state =
        EvaluateRegExHelper(REEdit1->Rules, FromWx(edtRegEx->GetValue()), FromWx(REEdit1->GetValue()));
    edtRegEx->SetBackgroundColour(storedColour(state.PatternColor));
    REEdit1->SetBackgroundColour(storedColour(state.TestColor));
    mErrorMessages->ChangeValue(ToWx(state.Errors));
    edtRegEx->Refresh();
    REEdit1->Refresh();
}

}  // namespace inkora
