#include "shell/LintPanel_wx.h"

#include "kw/kwPathTreeView_wx.h"

#include "kw/kwCp1252.h"
#include "kw/kwIniFile.h"
#include "shell/InkoraText_wx.h"

#include <wx/artprov.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/imaglist.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/notebook.h>
#include <wx/sizer.h>

namespace inkora {

namespace {

constexpr const char* FILTER_SECTION = "HWEFilters";
const char* const JUMP_KINDS[] = {"label", "form", "func"};

void copyList(const TLMStringList& from, TLMStringList& to) {
    to.Clear();
    for (int i = 0; i < from.Count(); ++i) to.AddItem(from.Get(i), from.GetLineRef(i), from.GetInfo(i));
}

int imageOf(char kind) { return kind == 'H' ? 0 : kind == 'W' ? 1 : 2; }

}  // namespace

// The hints/warnings/errors list: virtual, so a pass with a finding on
// every line of a large program costs no row objects.
class THWEListCtrl : public wxListCtrl {
public:
    THWEListCtrl(wxWindow* parent, const std::vector<THWERow>& rows)
        : wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_VIRTUAL),
          m_rows(rows) {}
    wxString OnGetItemText(long item, long column) const override {
        if (item < 0 || item >= long(m_rows.size())) return wxString();
        const THWERow& row = m_rows[size_t(item)];
        return ToWxOneLine(column == 0 ? row.Text : row.LineRef);
    }
    int OnGetItemImage(long item) const override {
        return item < 0 || item >= long(m_rows.size()) ? -1 : imageOf(m_rows[size_t(item)].Kind);
    }

private:
    const std::vector<THWERow>& m_rows;
};

TLintPanel::TLintPanel(wxWindow* parent, const std::string& visParmFile)
    : wxPanel(parent, wxID_ANY), m_visParmFile(visParmFile) {
    m_pages = new wxNotebook(this, wxID_ANY);

    // Hints, warnings and errors.
    auto* hwe = new wxPanel(m_pages, wxID_ANY);
    cbxHints = new wxCheckBox(hwe, wxID_ANY, "Hints");
    cbxErrors = new wxCheckBox(hwe, wxID_ANY, "Errors");
    cbxWarnings = new wxCheckBox(hwe, wxID_ANY, "Warnings");
    cbxReverse = new wxCheckBox(hwe, wxID_ANY, "Reverse Order");
    cbxHints->SetValue(kw::IniReadBool(m_visParmFile, FILTER_SECTION, "Hints", true));
    cbxWarnings->SetValue(kw::IniReadBool(m_visParmFile, FILTER_SECTION, "Warnings", true));
    cbxErrors->SetValue(kw::IniReadBool(m_visParmFile, FILTER_SECTION, "Errors", true));
    cbxReverse->SetValue(kw::IniReadBool(m_visParmFile, FILTER_SECTION, "Reverse", false));
    lbHWE = new THWEListCtrl(hwe, m_rows);
    auto* images = new wxImageList(16, 16);
    for (const char* art : {wxART_INFORMATION, wxART_WARNING, wxART_ERROR})
        images->Add(wxArtProvider::GetBitmap(art, wxART_LIST, wxSize(16, 16)));
    lbHWE->AssignImageList(images, wxIMAGE_LIST_SMALL);
    lbHWE->AppendColumn("Message", wxLIST_FORMAT_LEFT, 520);
    lbHWE->AppendColumn("Line", wxLIST_FORMAT_LEFT, 80);
    auto* strip = new wxBoxSizer(wxHORIZONTAL);
    for (wxCheckBox* box : {cbxHints, cbxErrors, cbxWarnings, cbxReverse}) {
        strip->Add(box, 0, wxALL, 4);
        box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
            RefreshList();
            SaveFilters();
        });
    }
    auto* hweColumn = new wxBoxSizer(wxVERTICAL);
    hweColumn->Add(strip, 0);
    hweColumn->Add(lbHWE, 1, wxEXPAND);
    hwe->SetSizer(hweColumn);
    lbHWE->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) { ActivateRow(int(event.GetIndex())); });
    m_pages->AddPage(hwe, "Hints, Warnings && Errors");

    // To-do items.
    lbToDo = new wxListBox(m_pages, wxID_ANY);
    lbToDo->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& event) {
        int row = event.GetSelection();
        if (row < 0 || row >= m_toDo.Count() || !OnGotoReference) return;
        OnGotoReference(m_toDo.GetLineRef(row), m_toDo.Get(row), std::string());
    });
    m_pages->AddPage(lbToDo, "To Do Items");

    // Quick jumps.
    auto* jumps = new wxPanel(m_pages, wxID_ANY);
    tcJumpCodes = new wxChoice(jumps, wxID_ANY);
    tcJumpCodes->Append("Labels");
    tcJumpCodes->Append("Forms");
    tcJumpCodes->Append("Functions");
    tcJumpCodes->SetSelection(0);
    tcJumpCodes->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { RefreshJumps(); });
    lbQuickJumps = new wxListBox(jumps, wxID_ANY);
    lbQuickJumps->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent& event) {
        int row = event.GetSelection();
        if (row >= 0 && row < int(m_shownJumps.size())) JumpTo(m_shownJumps[size_t(row)]->Name);
    });
    auto* jumpColumn = new wxBoxSizer(wxVERTICAL);
    jumpColumn->Add(tcJumpCodes, 0, wxALL, 4);
    jumpColumn->Add(lbQuickJumps, 1, wxEXPAND);
    jumps->SetSizer(jumpColumn);
    m_pages->AddPage(jumps, "Quick Jumps");

    // Library imports.
    // The imports as a tree: a library once, its functions below it. The
    // path separator is the character 1 (names may hold any other).
    lvImports = new kw::TkwPathTreeView(m_pages, true, true);
    lvImports->SepChar = '\001';
    m_pages->AddPage(lvImports, "Library Imports");

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(m_pages, 1, wxEXPAND);
    SetSizer(column);
}

TLintPanel::~TLintPanel() = default;

void TLintPanel::SaveFilters() {
    try {
        kw::IniWriteBool(m_visParmFile, FILTER_SECTION, "Hints", cbxHints->GetValue());
        kw::IniWriteBool(m_visParmFile, FILTER_SECTION, "Warnings", cbxWarnings->GetValue());
        kw::IniWriteBool(m_visParmFile, FILTER_SECTION, "Errors", cbxErrors->GetValue());
        kw::IniWriteBool(m_visParmFile, FILTER_SECTION, "Reverse", cbxReverse->GetValue());
    } catch (const std::exception&) {
        // The filters apply for this run; a data folder that cannot be written keeps the old ones.
    }
}

void TLintPanel::ShowReport(const TLMLintReport* report) {
    if (report == nullptr) {
        ClearItems();
        return;
    }
    copyList(report->Hints, m_hints);
    copyList(report->Warnings, m_warnings);
    copyList(report->Errors, m_errors);
    RefreshList();

    copyList(report->ToDo, m_toDo);
    lbToDo->Freeze();
    lbToDo->Clear();
    for (int i = 0; i < m_toDo.Count(); ++i) lbToDo->Append(ToWxOneLine(m_toDo.Get(i)));
    lbToDo->Thaw();

    m_targets = report->JumpTargets;
    RefreshJumps();

    lvImports->BeginUpdate();
    lvImports->ClearNodes();
    for (const TLMImport& import : report->Imports) {
        lvImports->NodeOfPath(std::string("\001") + import.Library + "\001" + import.Function, true);
    }
    lvImports->EndUpdate();
}

void TLintPanel::SetSyntaxErrors(const TLMStringList& syntaxErrors) {
    copyList(syntaxErrors, m_syntaxErrors);
    RefreshList();
}

void TLintPanel::ClearItems() {
    m_hints.Clear();
    m_warnings.Clear();
    m_errors.Clear();
    m_toDo.Clear();
    m_targets.clear();
    RefreshList();
    lbToDo->Clear();
    RefreshJumps();
    lvImports->ClearNodes();
}

void TLintPanel::RefreshList() {
    THWEFilters filters{cbxHints->GetValue(), cbxWarnings->GetValue(), cbxErrors->GetValue(), cbxReverse->GetValue()};
    m_rows = HWERows(m_hints, m_warnings, m_errors, m_syntaxErrors, filters);
    lbHWE->SetItemCount(long(m_rows.size()));
    lbHWE->Refresh();
}

void TLintPanel::RefreshJumps() {
    m_shownJumps.clear();
    int tab = tcJumpCodes->GetSelection();
    if (tab >= 0 && tab < 3)
        for (const TLMJumpTarget& target : m_targets)
            if (target.Kind == JUMP_KINDS[tab]) m_shownJumps.push_back(&target);
    lbQuickJumps->Freeze();
    lbQuickJumps->Clear();
    for (const TLMJumpTarget* target : m_shownJumps) lbQuickJumps->Append(ToWxOneLine(target->Name));
    lbQuickJumps->Thaw();
}

bool TLintPanel::JumpTo(const std::string& name) {
    for (const TLMJumpTarget& target : m_targets) {
        if (!kw::sameTextIgnoreCase(target.Name, name)) continue;
        if (OnGotoReference) OnGotoReference(target.LineRef, target.Name, std::string());
        return true;
    }
    return false;
}

void TLintPanel::ActivateRow(int row) {
    if (row < 0 || row >= int(m_rows.size()) || !OnGotoReference) return;
    TLMGotoTarget target = GotoTargetOf(m_rows[size_t(row)]);
    OnGotoReference(target.Reference, target.Label, target.Text);
}

void TLintPanel::SelectJumpTab(int tab) {
    tcJumpCodes->SetSelection(tab);
    RefreshJumps();
}

std::vector<std::string> TLintPanel::ToDoTexts() const {
    std::vector<std::string> texts;
    for (int i = 0; i < m_toDo.Count(); ++i) texts.push_back(m_toDo.Get(i));
    return texts;
}

std::vector<std::string> TLintPanel::JumpNames() const {
    std::vector<std::string> names;
    for (const TLMJumpTarget* target : m_shownJumps) names.push_back(target->Name);
    return names;
}

}  // namespace inkora
