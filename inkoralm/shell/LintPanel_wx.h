// TLintPanel: what the lint shows of the active Lumora document, as one
// self-contained panel with four pages: "Hints, Warnings & Errors" (kind
// filters and reverse order kept in the visual-parameters file, section
// "HWEFilters"), "To Do Items", "Quick Jumps" (labels, forms, functions) and
// "Library Imports". A double click or Enter on a row asks the owner to go
// there (OnGotoReference: line reference, label, text).
//
// The panel knows nothing of where it is hosted: the main window puts it in
// its frame through one hosting call (TfrmInkoraMain::HostLintPanel).
#pragma once

#include "lumora/LMCrossReference.h"
#include "lumora/LMLintPresentation.h"

#include <wx/panel.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxListCtrl;
class wxListEvent;
class wxNotebook;
namespace kw {
class TkwPathTreeView;
}

namespace inkora {

class TLintPanel : public wxPanel {
public:
    // visParmFile: the data folder's visual-parameters file (the filters).
    TLintPanel(wxWindow* parent, const std::string& visParmFile);
    ~TLintPanel() override;

    // Shows a pass's report and the syntax errors; null empties the lists
    // (the syntax errors stay).
    void ShowReport(const TLMLintReport* report);
    void SetSyntaxErrors(const TLMStringList& syntaxErrors);
    void ClearItems();
    // Goes to the first quick-jump target of that name (any letter case);
    // false when there is none.
    bool JumpTo(const std::string& name);

    std::function<void(const std::string& reference, const std::string& label, const std::string& text)>
        OnGotoReference;

    // What the lists show, for the automation of test builds.
    const std::vector<THWERow>& Rows() const { return m_rows; }
    std::vector<std::string> ToDoTexts() const;
    std::vector<std::string> JumpNames() const;  // of the selected quick-jump tab
    // Activates a row of the hints/warnings/errors list as a double click does.
    void ActivateRow(int row);
    void SelectJumpTab(int tab);
    // The library imports tree.
    kw::TkwPathTreeView* ImportsTree() const { return lvImports; }

private:
    void RefreshList();
    void RefreshJumps();
    void SaveFilters();

    std::string m_visParmFile;
    wxNotebook* m_pages = nullptr;
    wxCheckBox* cbxHints = nullptr;
    wxCheckBox* cbxErrors = nullptr;
    wxCheckBox* cbxWarnings = nullptr;
    wxCheckBox* cbxReverse = nullptr;
    wxListCtrl* lbHWE = nullptr;
    wxListBox* lbToDo = nullptr;
    wxChoice* tcJumpCodes = nullptr;
    wxListBox* lbQuickJumps = nullptr;
    kw::TkwPathTreeView* lvImports = nullptr;

    TLMStringList m_hints, m_warnings, m_errors, m_syntaxErrors;
    TLMStringList m_toDo;
    std::vector<TLMJumpTarget> m_targets;
    std::vector<THWERow> m_rows;
    std::vector<const TLMJumpTarget*> m_shownJumps;
};

}  // namespace inkora
