#include "dialogs/UserTools_wx.h"

#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "kw/kwSpin_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/display.h>
#include <wx/filedlg.h>
#include <wx/listbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include <algorithm>
#include <cstdlib>

namespace inkora {

namespace {

wxString DesktopFolder() {
    std::string home = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
    std::string desktop = kw::includeTrailingPathDelimiter(home) + "Desktop";
    return ToWx(kw::folderExists(desktop) ? desktop : home);
}

const char* const EXPORT_FILE_NAME = "InkoraLM_User_Tools.mut";
const char* const EXPORT_FILTER = "User Tools Export File (*.mut)|*.mut";

}  // namespace

// --- User Tool Details ------------------------------------------------------------------------

TfrmEditUserTool::TfrmEditUserTool(wxWindow* parent) : TSmallDialog(parent, "User Tool Details", "&Ok", "&Cancel") {
    edtToolName = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(380, -1));
    edtToolCmd = new wxTextCtrl(this, wxID_ANY);
    edtCLP = new wxTextCtrl(this, wxID_ANY);
    edtWorking = new wxTextCtrl(this, wxID_ANY);
    auto withButton = [this](wxTextCtrl* edit, std::function<void()> browse) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        edit->Reparent(this);
        row->Add(edit, 1, wxALIGN_CENTER_VERTICAL);
        auto* button = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxSize(32, -1));
        button->Bind(wxEVT_BUTTON, [browse](wxCommandEvent&) { browse(); });
        row->Add(button, 0, wxLEFT, 4);
        return row;
    };
    AddField("Menu Item Name", edtToolName);
    AddNote("Application/Command");
    AddSizer(withButton(edtToolCmd, [this] { BrowseCommand(); }));
    AddField("Command Line Parameters", edtCLP);
    AddNote("Working Folder");
    AddSizer(withButton(edtWorking, [this] { BrowseFolder(); }));
    AddNote("Tip:  To pass the name of the current working file to the Tool Command add '%%name' to the command "
            "line parameters.");
    PickCommand = [this] {
        wxFileDialog dialog(this, "Application/Command", ToWx(kw::GetAppPath()), "",
                            "Applications (*.exe)|*.exe|Batch Files (*.bat)|*.bat|All Files (*.*)|*",
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        dialog.SetFilterIndex(2);
        return dialog.ShowModal() == wxID_OK ? FromWx(dialog.GetPath()) : std::string();
    };
    PickFolder = [this](const std::string& start) {
        kw::TkwBrowseForFolder picker;
        picker.Title = "Choose your working folder...";
        picker.SelectedPath = ToWx(start);
        return picker.Execute(this) ? FromWx(picker.SelectedPath) : std::string();
    };
    Finish([this] { return !GetToolTitle().empty() && !GetToolCommand().empty(); });
}

void TfrmEditUserTool::SetValues(const std::string& title, const std::string& command, const std::string& parameters,
                                 const std::string& workingFolder) {
    edtToolName->ChangeValue(ToWx(title));
    edtToolCmd->ChangeValue(ToWx(command));
    edtCLP->ChangeValue(ToWx(parameters));
    edtWorking->ChangeValue(ToWx(workingFolder));
}

std::string TfrmEditUserTool::GetToolTitle() const { return Trimmed(edtToolName->GetValue()); }
std::string TfrmEditUserTool::GetToolCommand() const { return Trimmed(edtToolCmd->GetValue()); }
std::string TfrmEditUserTool::GetToolParameters() const { return Trimmed(edtCLP->GetValue()); }
std::string TfrmEditUserTool::GetWorkingFolder() const { return Trimmed(edtWorking->GetValue()); }

void TfrmEditUserTool::BrowseCommand() {
    std::string chosen = PickCommand ? PickCommand() : std::string();
    if (chosen.empty()) return;
    edtToolCmd->ChangeValue(ToWx(chosen));
    if (GetWorkingFolder().empty()) edtWorking->ChangeValue(ToWx(kw::extractFilePath(chosen)));
}

void TfrmEditUserTool::BrowseFolder() {
    std::string start = GetWorkingFolder().empty() ? kw::GetAppPath() : GetWorkingFolder();
    std::string chosen = PickFolder ? PickFolder(start) : std::string();
    if (!chosen.empty()) edtWorking->ChangeValue(ToWx(chosen));
}

// --- Configure User Tools ------------------------------------------------------------------------

TfrmUserTools::TfrmUserTools(wxWindow* parent, TToolsCollection& tools, std::string fileName)
    : wxDialog(parent, wxID_ANY, "Configure User Tools", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      m_tools(tools), m_fileName(std::move(fileName)) {
    ListBox1 = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(260, 220), 0, nullptr, wxLB_EXTENDED);
    btnAdd = new wxButton(this, wxID_ANY, "Add");
    btnEdit = new wxButton(this, wxID_ANY, "Edit");
    btnRemove = new wxButton(this, wxID_ANY, "Remove");
    btnImport = new wxButton(this, wxID_ANY, "Import Tools");
    btnExport = new wxButton(this, wxID_ANY, "Export Tools");
    btnClose = new wxButton(this, wxID_CANCEL, "Close");
    btnUp = new wxButton(this, wxID_ANY, wxString::FromUTF8("\xE2\x96\xB2"), wxDefaultPosition, wxSize(32, -1), wxBORDER_NONE);
    btnDown = new wxButton(this, wxID_ANY, wxString::FromUTF8("\xE2\x96\xBC"), wxDefaultPosition, wxSize(32, -1), wxBORDER_NONE);
    btnUp->SetToolTip("Move Up");
    btnDown->SetToolTip("Move Down");

    auto* arrows = new wxBoxSizer(wxVERTICAL);
    arrows->Add(btnUp, 0, wxBOTTOM, 4);
    arrows->Add(btnDown);
    auto* buttons = new wxBoxSizer(wxVERTICAL);
    for (wxButton* button : {btnAdd, btnEdit, btnRemove, btnImport, btnExport}) buttons->Add(button, 0, wxEXPAND | wxBOTTOM, 4);
    buttons->AddStretchSpacer();
    buttons->Add(btnClose, 0, wxEXPAND);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(arrows, 0, wxALIGN_CENTER_VERTICAL | wxALL, 6);
    row->Add(ListBox1, 1, wxEXPAND | wxTOP | wxBOTTOM, 8);
    row->Add(buttons, 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(row);
    CentreOnScreen();

    EditTool = [this](TToolsCollectionItem& tool) {
        TfrmEditUserTool dialog(this);
        dialog.SetValues(tool.ToolTitle, tool.ToolAppPath, tool.ToolParameters, tool.ToolWorkingPath);
        if (dialog.ShowModal() != wxID_OK) return false;
        tool.ToolTitle = dialog.GetToolTitle();
        tool.ToolAppPath = dialog.GetToolCommand();
        tool.ToolParameters = dialog.GetToolParameters();
        tool.ToolWorkingPath = dialog.GetWorkingFolder();
        return true;
    };
    PickExportFile = [this] {
        wxFileDialog dialog(this, "Export User Tools", DesktopFolder(), EXPORT_FILE_NAME, EXPORT_FILTER,
                            wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
        return dialog.ShowModal() == wxID_OK ? FromWx(dialog.GetPath()) : std::string();
    };
    PickImportFile = [this] {
        wxFileDialog dialog(this, "Import User Tools", DesktopFolder(), EXPORT_FILE_NAME, EXPORT_FILTER,
                            wxFD_OPEN | wxFD_FILE_MUST_EXIST);
        return dialog.ShowModal() == wxID_OK ? FromWx(dialog.GetPath()) : std::string();
    };

    // A file that cannot be written is reported; the dialog stays open.
    auto guarded = [this](void (TfrmUserTools::*command)()) {
        return [this, command](wxCommandEvent&) {
            try {
                (this->*command)();
            } catch (const std::exception& failure) {
                MessageDlg(failure.what(), mtError, mbOK);
                UpdateButtons();
            }
        };
    };
    btnAdd->Bind(wxEVT_BUTTON, guarded(&TfrmUserTools::Add));
    btnEdit->Bind(wxEVT_BUTTON, guarded(&TfrmUserTools::Edit));
    btnRemove->Bind(wxEVT_BUTTON, guarded(&TfrmUserTools::Remove));
    btnUp->Bind(wxEVT_BUTTON, guarded(&TfrmUserTools::MoveUp));
    btnDown->Bind(wxEVT_BUTTON, guarded(&TfrmUserTools::MoveDown));
    btnExport->Bind(wxEVT_BUTTON, guarded(&TfrmUserTools::Export));
    btnImport->Bind(wxEVT_BUTTON, guarded(&TfrmUserTools::Import));
    ListBox1->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { UpdateButtons(); });
    ListBox1->Bind(wxEVT_LISTBOX_DCLICK, guarded(&TfrmUserTools::Edit));

    for (const TToolsCollectionItem& tool : m_tools.Items()) ListBox1->Append(ToWx(tool.ToolTitle));
    UpdateButtons();
}

std::vector<int> TfrmUserTools::Selection() const {
    wxArrayInt selected;
    ListBox1->GetSelections(selected);
    std::vector<int> indexes(selected.begin(), selected.end());
    std::sort(indexes.begin(), indexes.end());
    return indexes;
}

void TfrmUserTools::UpdateButtons() {
    std::vector<int> selected = Selection();
    bool one = selected.size() == 1;
    btnAdd->Enable(m_tools.Count() < MAX_USER_TOOLS);
    btnEdit->Enable(one);
    btnRemove->Enable(one);
    btnUp->Enable(one && selected[0] > 0);
    btnDown->Enable(one && selected[0] < m_tools.Count() - 1);
    btnExport->Enable(m_tools.Count() > 0 && !selected.empty());
}

void TfrmUserTools::SaveAndList(int select) {
    SaveUserTools(m_tools, m_fileName);
    ListBox1->Clear();
    for (const TToolsCollectionItem& tool : m_tools.Items()) ListBox1->Append(ToWx(tool.ToolTitle));
    if (select >= 0 && select < int(ListBox1->GetCount())) ListBox1->SetSelection(select);
    UpdateButtons();
}

void TfrmUserTools::Add() {
    if (m_tools.Count() >= MAX_USER_TOOLS) return;
    TToolsCollectionItem tool;
    tool.ToolParameters = "%%name";
    if (!EditTool(tool)) return;
    m_tools.Add().Assign(tool);
    SaveAndList(m_tools.Count() - 1);
}

void TfrmUserTools::Edit() {
    std::vector<int> selected = Selection();
    if (selected.size() != 1) return;
    TToolsCollectionItem tool = m_tools.GetItem(selected[0]);
    if (!EditTool(tool)) return;
    m_tools.GetItem(selected[0]).Assign(tool);
    SaveAndList(selected[0]);
}

void TfrmUserTools::Remove() {
    std::vector<int> selected = Selection();
    if (selected.size() != 1) return;
    if (MessageDlg("Remove the selected tool?", mtConfirmation, mbYesNo) != mrYes) return;
    m_tools.Delete(selected[0]);
    SaveAndList(-1);
}

void TfrmUserTools::MoveUp() {
    std::vector<int> selected = Selection();
    if (selected.size() != 1 || selected[0] == 0) return;
    m_tools.MoveItem(selected[0], selected[0] - 1);
    SaveAndList(selected[0] - 1);
}

void TfrmUserTools::MoveDown() {
    std::vector<int> selected = Selection();
    if (selected.size() != 1 || selected[0] >= m_tools.Count() - 1) return;
    m_tools.MoveItem(selected[0], selected[0] + 1);
    SaveAndList(selected[0] + 1);
}

void TfrmUserTools::Export() {
    std::vector<int> selected = Selection();
    if (m_tools.Count() == 0 || selected.empty()) return;
    std::string fileName = PickExportFile();
    if (fileName.empty()) return;
    std::vector<TToolsCollectionItem> chosen;
    for (int index : selected) chosen.push_back(m_tools.GetItem(index));
    ExportUserTools(chosen, fileName);
}

void TfrmUserTools::Import() {
    std::string fileName = PickImportFile();
    if (fileName.empty()) return;
    int inFile = 0;
    int added = ImportUserTools(m_tools, fileName, inFile);
    SaveAndList(-1);
    MessageDlg(ImportMessage(added, inFile), mtInformation, mbOK);
}

}  // namespace inkora
