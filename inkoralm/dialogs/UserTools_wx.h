// The user tool dialogs: "Configure User Tools" (the list with add, edit,
// remove, reorder, export and import; every change saved at once) and "User
// Tool Details" (one tool). The model is shell/UserTools.
#pragma once

#include "dialogs/SmallDialogs_wx.h"
#include "shell/UserTools.h"

#include <functional>
#include <string>
#include <wx/dialog.h>

class wxBitmapButton;
class wxButton;
class wxListBox;
class wxTextCtrl;

namespace inkora {

class TfrmEditUserTool : public TSmallDialog {
public:
    explicit TfrmEditUserTool(wxWindow* parent);
    void SetValues(const std::string& title, const std::string& command, const std::string& parameters,
                   const std::string& workingFolder);
    std::string GetToolTitle() const;
    std::string GetToolCommand() const;
    std::string GetToolParameters() const;
    std::string GetWorkingFolder() const;

    wxTextCtrl* edtToolName;
    wxTextCtrl* edtToolCmd;
    wxTextCtrl* edtCLP;
    wxTextCtrl* edtWorking;

    // The "..." buttons' pickers; tests replace them. Empty: cancelled.
    std::function<std::string()> PickCommand;
    std::function<std::string(const std::string& start)> PickFolder;
    void BrowseCommand();
    void BrowseFolder();
};

class TfrmUserTools : public wxDialog {
public:
    // Works on the collection, saving it to fileName (empty: the data folder's file).
    TfrmUserTools(wxWindow* parent, TToolsCollection& tools, std::string fileName = std::string());

    wxListBox* ListBox1;
    wxButton* btnAdd;
    wxButton* btnEdit;
    wxButton* btnRemove;
    wxButton* btnImport;
    wxButton* btnExport;
    wxButton* btnClose;
    wxButton* btnUp;
    wxButton* btnDown;

    // Runs the details dialog on the tool; true when confirmed. Tests replace it.
    std::function<bool(TToolsCollectionItem& tool)> EditTool;
    // The export and import file choices; empty: cancelled. Tests replace them.
    std::function<std::string()> PickExportFile;
    std::function<std::string()> PickImportFile;

    void Add();
    void Edit();
    void Remove();
    void MoveUp();
    void MoveDown();
    void Export();
    void Import();
    // Button states from the list and its selection.
    void UpdateButtons();

private:
    void SaveAndList(int select);
    std::vector<int> Selection() const;

    TToolsCollection& m_tools;
    std::string m_fileName;
};

}  // namespace inkora
