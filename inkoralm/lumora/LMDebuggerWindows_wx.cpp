// The debugger's tool windows and dialogs (see LMDebuggerUI_wx.h).
#include "kw/kwLibrary.h"
#include "lumora/LMDebuggerForms.h"
#include "lumora/LMDebuggerUI_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/MessageDlg_wx.h"

#include <wx/button.h>
#include <wx/choice.h>
#include <wx/combobox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/notebook.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/textdlg.h>
#include <wx/valtext.h>

#include <cctype>

namespace inkora {

namespace {

std::string trimmed(const wxString& text) { return TrimText(FromWx(text)); }

wxListCtrl* newGrid(wxWindow* parent, std::initializer_list<const char*> columns) {
    auto* grid = new wxListCtrl(parent, wxID_ANY, wxDefaultPosition, wxSize(-1, 120),
                                wxLC_REPORT | wxLC_SINGLE_SEL | wxLC_HRULES | wxLC_VRULES);
    int column = 0;
    for (const char* title : columns) grid->InsertColumn(column++, title, wxLIST_FORMAT_LEFT, 120);
    return grid;
}

// Fills a grid with rows of fields.
void fillGrid(wxListCtrl* grid, const std::vector<std::vector<std::string>>& rows) {
    grid->Freeze();
    grid->DeleteAllItems();
    const int columns = grid->GetColumnCount();
    for (size_t r = 0; r < rows.size(); ++r) {
        long item = grid->InsertItem(long(r), rows[r].empty() ? wxString() : ToWx(rows[r][0]));
        for (int c = 1; c < columns && size_t(c) < rows[r].size(); ++c) grid->SetItem(item, c, ToWx(rows[r][size_t(c)]));
    }
    grid->Thaw();
}

// name=value entries as two columns.
std::vector<std::vector<std::string>> nameValueRows(const std::vector<std::string>& entries, char separator = '=') {
    std::vector<std::vector<std::string>> rows;
    for (const std::string& entry : entries) {
        size_t at = entry.find(separator);
        rows.push_back({entry.substr(0, at), at == std::string::npos ? std::string() : entry.substr(at + 1)});
    }
    return rows;
}

std::vector<std::vector<std::string>> fieldRows(const std::vector<std::string>& rows) {
    std::vector<std::vector<std::string>> out;
    for (const std::string& row : rows) out.push_back(SplitFields(row));
    return out;
}

long selectedRow(wxListCtrl* grid) { return grid->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

bool defaultInputQuery(wxWindow* parent, const std::string& caption, const std::string& prompt, std::string& value) {
    wxTextEntryDialog dialog(parent, ToWx(prompt), ToWx(caption), ToWx(value));
    TModalDialogScope scope(caption, prompt);
    if (dialog.ShowModal() != wxID_OK) return false;
    value = FromWx(dialog.GetValue());
    return true;
}

}  // namespace

// ---- TfrmDebugStatus ----------------------------------------------------------------

TfrmDebugStatus::TfrmDebugStatus(wxWindow* parent, TdmLMDebugger& engine)
    : wxPanel(parent, wxID_ANY), m_engine(engine) {
    // The three groups side by side, so they fit a low pane.
    auto* column = new wxBoxSizer(wxHORIZONTAL);
    auto group = [&](const char* caption, std::initializer_list<wxStaticText**> labels) {
        auto* box = new wxStaticBoxSizer(wxVERTICAL, this, caption);
        for (wxStaticText** label : labels) {
            *label = new wxStaticText(box->GetStaticBox(), wxID_ANY, "");
            box->Add(*label, 0, wxALL, 2);
        }
        column->Add(box, 1, wxEXPAND | wxALL, 4);
    };
    group("General Information", {&lblStatus, &lblProgram, &lblFlags});
    group("Current Line and Clause Information", {&lblLine, &lblClause});
    group("Last Error Information", {&lblErrorLine, &lblErrorCode, &lblErrorText});
    lblErrorLine->SetLabel("Line: ");
    lblErrorCode->SetLabel("Error Code: ");
    SetSizer(column);
    UpdateStatus();
}

void TfrmDebugStatus::UpdateStatus() {
    const TDebugStatusTexts texts = DebugStatusTexts(m_engine);
    lblStatus->SetLabel(ToWx(texts.Status));
    lblProgram->SetLabel(ToWx(texts.Program));
    lblFlags->SetLabel(ToWx(texts.Flags));
    lblLine->SetLabel(ToWx(texts.Line));
    lblClause->SetLabel(ToWx(texts.Clause));
    if (texts.ErrorChanged) {
        lblErrorLine->SetLabel(ToWx(texts.ErrorLine));
        lblErrorCode->SetLabel(ToWx(texts.ErrorCode));
        lblErrorText->SetLabel(ToWx(texts.ErrorText));
    }
    Layout();
}

// ---- TfrmDebugItems --------------------------------------------------------------------

TfrmDebugItems::TfrmDebugItems(wxWindow* parent, TdmLMDebugger& engine) : wxPanel(parent, wxID_ANY), m_engine(engine) {
    Pages = new wxNotebook(this, wxID_ANY);
    WatchGrid = newGrid(Pages, {"Item", "Value"});
    BreakpointGrid = newGrid(Pages, {"Item", "File", "Condition", "Pass Count", "Current Count"});
    Pages->AddPage(WatchGrid, "Watches");
    Pages->AddPage(BreakpointGrid, "Breakpoints");
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Pages, 1, wxEXPAND);
    SetSizer(column);
    InputQuery = [this](const std::string& caption, const std::string& prompt, std::string& value) {
        return defaultInputQuery(this, caption, prompt, value);
    };
    Confirm = [](const std::string& question) { return MessageDlg(question, mtConfirmation, mbYesNo) == mrYes; };
    BreakpointGrid->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
        switch (event.GetKeyCode()) {
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER: EditBreakpoint(); break;
            case WXK_INSERT: AddBreakpoint(std::string(), std::string()); break;
            case WXK_DELETE: RemoveBreakpoint(); break;
            default: event.Skip();
        }
    });
    BreakpointGrid->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EditBreakpoint(); });
    WatchGrid->Bind(wxEVT_LIST_KEY_DOWN, [this](wxListEvent& event) {
        switch (event.GetKeyCode()) {
            case WXK_RETURN:
            case WXK_NUMPAD_ENTER: EditWatch(); break;
            case WXK_INSERT: AddWatch(std::string()); break;
            case WXK_DELETE: RemoveWatch(); break;
            default: event.Skip();
        }
    });
    WatchGrid->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent&) { EditWatch(); });
    // The pop-up menus offer the main window's add, edit and remove commands.
    auto popup = [this](wxListCtrl* grid, std::vector<std::pair<const char*, const char*>> entries) {
        grid->Bind(wxEVT_CONTEXT_MENU, [this, grid, entries](wxContextMenuEvent&) {
            wxMenu menu;
            for (size_t i = 0; i < entries.size(); ++i) menu.Append(int(i + 1), entries[i].first);
            const int chosen = grid->GetPopupMenuSelectionFromUser(menu);
            if (chosen > 0 && RunAction) RunAction(entries[size_t(chosen - 1)].second);
        });
    };
    popup(WatchGrid, {{"&Add Watch", "DebuggerAddWatch"}, {"&Edit Watch", "DebuggerEditWatch"},
                      {"&Remove Watch", "DebuggerRemoveWatch"}});
    popup(BreakpointGrid, {{"&Add Breakpoint", "DebuggerAddBreakpoint"}, {"&Edit Breakpoint", "DebuggerEditBreakpoint"},
                           {"&Remove Breakpoint", "DebuggerRemoveBreakpoint"}});
    RedrawBreakpoints();
    RedrawWatches();
}

void TfrmDebugItems::RebuildBreakpointRows() {
    m_breakpointRows = inkora::BreakpointRows(m_engine.GetBreakpoints(), true);
    RedrawBreakpoints();
}

void TfrmDebugItems::AddBreakpoint(const std::string& file, const std::string& id) {
    TfrmBreakpoints dialog(this, DataFilePath(DataFile::BPInfo));
    dialog.SetTitle("New " + dialog.GetTitle());
    dialog.SetValues(file, 0, id, std::string(), 0);
    TModalDialogScope scope(FromWx(dialog.GetTitle()), "");
    if (dialog.ShowModal() != wxID_OK) return;
    m_engine.AddBreakpointIfNew(dialog.FileName(), dialog.Id(), dialog.BPType(), dialog.PassCount(),
                                dialog.Condition());
    RebuildBreakpointRows();
}

void TfrmDebugItems::EditBreakpoint() {
    const long row = selectedRow(BreakpointGrid);
    if (row < 0 || row >= long(m_breakpointRows.size())) return;
    const std::vector<std::string> fields = SplitFields(m_breakpointRows[size_t(row)]);
    const int index = m_engine.FindBreakpoint(fields[1], fields[0]);
    if (index < 0) return;
    const TBreakpoint breakpoint = m_engine.GetBreakpoint(index);
    TfrmBreakpoints dialog(this, DataFilePath(DataFile::BPInfo));
    dialog.SetTitle("Edit " + dialog.GetTitle());
    dialog.SetValues(breakpoint.FileName, breakpoint.BPType, breakpoint.Id, breakpoint.Condition, breakpoint.PassCount);
    TModalDialogScope scope(FromWx(dialog.GetTitle()), "");
    if (dialog.ShowModal() != wxID_OK) return;
    m_engine.EditBreakpoint(index, dialog.FileName(), dialog.Id(), dialog.BPType(), dialog.PassCount(),
                            dialog.Condition());
    RebuildBreakpointRows();
}

void TfrmDebugItems::RemoveBreakpoint() {
    const long row = selectedRow(BreakpointGrid);
    if (row < 0 || row >= long(m_breakpointRows.size())) return;
    if (!Confirm("Remove the selected breakpoint?")) return;
    const std::vector<std::string> fields = SplitFields(m_breakpointRows[size_t(row)]);
    const int index = m_engine.FindBreakpoint(fields[1], fields[0]);
    if (index >= 0) m_engine.RemoveBreakpoint(index);
    RebuildBreakpointRows();
}

void TfrmDebugItems::SetBreakpoints(const std::vector<std::string>& rows) {
    m_breakpointRows = rows;
    RedrawBreakpoints();
}

void TfrmDebugItems::RedrawBreakpoints() { fillGrid(BreakpointGrid, fieldRows(m_breakpointRows)); }

void TfrmDebugItems::AddWatch(const std::string& expression) {
    std::string value = TrimText(expression);
    if (!InputQuery("Add Watch Item", "Watch Item", value)) return;
    value = TrimText(value);
    if (value.empty()) return;
    m_watches.emplace_back(value, UNKNOWN_WATCH_VALUE);
    RedrawWatches();
    m_engine.AddWatch(value);
}

void TfrmDebugItems::EditWatch() {
    const long row = selectedRow(WatchGrid);
    if (row < 0 || row >= long(m_watches.size())) return;
    const std::string old = m_watches[size_t(row)].first;
    std::string value = old;
    if (!InputQuery("Edit Watch Item", "Watch Item", value) || TrimText(value).empty()) return;
    m_engine.EditWatch(old, TrimText(value));
    m_watches[size_t(row)] = {TrimText(value), UNKNOWN_WATCH_VALUE};
    RedrawWatches();
}

void TfrmDebugItems::RemoveWatch() {
    const long row = selectedRow(WatchGrid);
    if (row < 0 || row >= long(m_watches.size())) return;
    if (!Confirm("Do you wish to remove the selected Watch Item?")) return;
    m_engine.RemoveWatch(m_watches[size_t(row)].first);
    m_watches.erase(m_watches.begin() + row);
    RedrawWatches();
}

void TfrmDebugItems::SetWatches(const std::vector<std::pair<std::string, std::string>>& watches) {
    m_watches = watches;
    RedrawWatches();
}

void TfrmDebugItems::RedrawWatches() {
    std::vector<std::vector<std::string>> rows;
    for (const auto& [name, value] : m_watches) rows.push_back({name, value});
    fillGrid(WatchGrid, rows);
}

// ---- TfrmDebugStatuses ---------------------------------------------------------------------

TfrmDebugStatuses::TfrmDebugStatuses(wxWindow* parent, TdmLMDebugger& engine)
    : wxPanel(parent, wxID_ANY), m_engine(engine) {
    Pages = new wxNotebook(this, wxID_ANY);
    // Files: the grid, the details of the selected one and its key button.
    auto* filesPage = new wxPanel(Pages);
    FilesGrid = newGrid(filesPage, {"File #", "Type", "Data File"});
    FileDetails = new wxTextCtrl(filesPage, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 80),
                                 wxTE_MULTILINE | wxTE_READONLY);
    btnKeyInfo = new wxButton(filesPage, wxID_ANY, "View Key Information");
    btnKeyInfo->Disable();
    auto* filesColumn = new wxBoxSizer(wxVERTICAL);
    filesColumn->Add(FilesGrid, 1, wxEXPAND);
    filesColumn->Add(FileDetails, 0, wxEXPAND | wxTOP, 2);
    filesColumn->Add(btnKeyInfo, 0, wxALL, 2);
    filesPage->SetSizer(filesColumn);
    Pages->AddPage(filesPage, "Files");
    DrivesGrid = newGrid(Pages, {"Logical Drive", "Physical Path", "Shared Name", "Current Dir"});
    Pages->AddPage(DrivesGrid, "Drives");
    auto* stacksPage = new wxPanel(Pages);
    CallStackGrid = newGrid(stacksPage, {"File", "Line", "Trace"});
    ResourcesGrid = newGrid(stacksPage, {"Resource", "Max", "In Use", "Available", "Max Used"});
    for (int c = 1; c < 5; ++c) {
        wxListItem item;
        item.SetAlign(wxLIST_FORMAT_RIGHT);
        item.SetMask(wxLIST_MASK_FORMAT);
        ResourcesGrid->SetColumn(c, item);
    }
    auto* stacksColumn = new wxBoxSizer(wxVERTICAL);
    stacksColumn->Add(CallStackGrid, 1, wxEXPAND);
    stacksColumn->Add(ResourcesGrid, 1, wxEXPAND | wxTOP, 2);
    stacksPage->SetSizer(stacksColumn);
    Pages->AddPage(stacksPage, "Stacks");
    // The four name=value pages, each with its Refresh button.
    auto valuePage = [&](const char* title, const char* first, const char* second, uint8_t statusIndex) {
        auto* page = new wxPanel(Pages);
        wxListCtrl* grid = newGrid(page, {first, second});
        auto* refresh = new wxButton(page, wxID_ANY, "Refresh");
        refresh->Bind(wxEVT_BUTTON, [this, statusIndex](wxCommandEvent&) { m_engine.RequestStatus(statusIndex); });
        auto* pageColumn = new wxBoxSizer(wxVERTICAL);
        pageColumn->Add(grid, 1, wxEXPAND);
        pageColumn->Add(refresh, 0, wxALL, 2);
        page->SetSizer(pageColumn);
        Pages->AddPage(page, title);
        return grid;
    };
    SubstitutionsGrid = valuePage("Substitutions", "Option", "Value", 5);
    ConfigGrid = valuePage("Config", "Option", "Value", 6);
    EnvGrid = valuePage("Environment", "Variable", "Value", 2);
    AttributesGrid = valuePage("Attributes", "Attribute", "Value", 3);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(Pages, 1, wxEXPAND);
    SetSizer(column);

    FilesGrid->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { ShowFileDetails(int(event.GetIndex())); });
    auto showKeys = [this] {
        const long row = selectedRow(FilesGrid);
        if (row < 0 || row >= long(m_files.size()) || !m_files[size_t(row)].second.HasKeyFile()) return;
        TfrmFileKey dialog(this);
        dialog.SetKeyFile(m_files[size_t(row)].second.KeyFile);
        dialog.SetKeyFields(m_files[size_t(row)].second.KeyFields);
        TModalDialogScope scope("Key File Information", "");
        dialog.ShowModal();
    };
    btnKeyInfo->Bind(wxEVT_BUTTON, [showKeys](wxCommandEvent&) { showKeys(); });
    FilesGrid->Bind(wxEVT_LIST_ITEM_ACTIVATED, [showKeys](wxListEvent&) { showKeys(); });
    CallStackGrid->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& event) {
        const long row = event.GetIndex();
        if (row < 0 || row >= long(m_callStack.size()) || !OnCallStackJump) return;
        const std::vector<std::string> fields = SplitFields(m_callStack[size_t(row)]);
        if (fields.size() < 2) return;
        // "00120:03"
        const std::string& at = fields[1];
        const int32_t line = std::atoi(at.substr(0, 5).c_str());
        const int32_t clause = at.size() > 6 ? std::atoi(at.substr(6).c_str()) : 0;
        OnCallStackJump(fields[0], line, clause);
    });
}

void TfrmDebugStatuses::SetStatusFiles(const std::vector<std::pair<std::string, TFileStat>>& files) {
    m_files = files;
    std::vector<std::vector<std::string>> rows;
    for (const auto& [entry, stat] : m_files)
        rows.push_back({stat.Number, stat.IsNotConsole() ? "File" : "Window", stat.Name});
    fillGrid(FilesGrid, rows);
    FileDetails->Clear();
    btnKeyInfo->Disable();
    if (!m_files.empty()) {
        FilesGrid->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        ShowFileDetails(0);
    }
}

void TfrmDebugStatuses::ShowFileDetails(int row) {
    if (row < 0 || size_t(row) >= m_files.size()) return;
    const TFileStat& stat = m_files[size_t(row)].second;
    std::string text;
    if (stat.IsNotConsole()) {
        text = "Current Record: " + std::to_string(stat.CurrentRecord) +
               "\nRecord Length: " + std::to_string(stat.RecordLength) +
               "\nIs Locked?: " + (stat.IsLocked() ? "Yes" : "No") +
               "\nLocked Record: " + std::to_string(stat.LockedRecord) + "\nFlags: " + stat.Attributes +
               "\nIs Keyed?: " + (stat.HasKeyFile() ? "Yes" : "No");
    } else {
        text = "Top: " + std::to_string(stat.SRow) + "\nBottom: " + std::to_string(stat.ERow) +
               "\nLeft: " + std::to_string(stat.SCol) + "\nRight: " + std::to_string(stat.ECol) +
               "\nParent: " + stat.Parent + "\nFlags: " + stat.Attributes;
    }
    FileDetails->ChangeValue(ToWx(text));
    btnKeyInfo->Enable(stat.IsNotConsole() && stat.HasKeyFile());
}

void TfrmDebugStatuses::SetStatusDrives(const std::vector<std::string>& rows) { fillGrid(DrivesGrid, fieldRows(rows)); }

void TfrmDebugStatuses::SetCallStack(const std::vector<std::string>& rows) {
    m_callStack = rows;
    fillGrid(CallStackGrid, fieldRows(rows));
}

void TfrmDebugStatuses::SetStackResources(const std::vector<std::string>& rows) {
    fillGrid(ResourcesGrid, fieldRows(rows));
}

void TfrmDebugStatuses::SetEnvironment(const std::vector<std::string>& entries) {
    fillGrid(EnvGrid, nameValueRows(entries));
}

void TfrmDebugStatuses::SetAttributes(const std::vector<std::string>& entries) {
    fillGrid(AttributesGrid, nameValueRows(entries));
}

void TfrmDebugStatuses::SetSubstitutions(const std::vector<std::string>& entries) {
    fillGrid(SubstitutionsGrid, nameValueRows(entries));
}

void TfrmDebugStatuses::SetConfig(const std::vector<std::string>& entries) {
    fillGrid(ConfigGrid, nameValueRows(entries));
}

// ---- TfrmBreakpoints -------------------------------------------------------------------------

TfrmBreakpoints::TfrmBreakpoints(wxWindow* parent, const std::string& historyFile)
    : wxDialog(parent, wxID_ANY, "Breakpoint", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxSTAY_ON_TOP),
      m_historyFile(historyFile) {
    for (int i = 0; i < 3; ++i) Histories[i] = ReadHistory(m_historyFile, BPINFO_SECTIONS[i]);
    auto choices = [](const std::vector<std::string>& history) {
        wxArrayString list;
        for (const std::string& entry : history) list.Add(ToWx(entry));
        return list;
    };
    cbFilename = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1), choices(Histories[0]));
    wxArrayString types;
    for (const char* name : BREAKPOINT_TYPE_NAMES) types.Add(name);
    cbBPType = new wxChoice(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, types);
    lblID = new wxStaticText(this, wxID_ANY, "Line Number");
    edtBreakpoint = new wxTextCtrl(this, wxID_ANY);
    cbCondition = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, choices(Histories[1]));
    cbPassCount = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, choices(Histories[2]));
    cbPassCount->SetMaxLength(3);
    // Digits and control keys only.
    cbPassCount->Bind(wxEVT_CHAR, [](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (key < 32 || key == WXK_DELETE || key >= WXK_START || (key >= '0' && key <= '9')) event.Skip();
    });
    edtBreakpoint->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        if (cbBPType->GetSelection() != 0 || key < 32 || key == WXK_DELETE || key >= WXK_START ||
            (key >= '0' && key <= '9'))
            event.Skip();
    });
    cbBPType->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SetBPType(cbBPType->GetSelection()); });
    btnOK = new wxButton(this, wxID_OK, "OK");
    auto* cancel = new wxButton(this, wxID_CANCEL, "&Cancel");
    btnOK->SetDefault();
    btnOK->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(OkEnabled()); });
    btnOK->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (OkEnabled() && Confirm()) EndModal(wxID_OK);
    });
    auto* grid = new wxFlexGridSizer(2, 6, 8);
    auto add = [&](wxWindow* label, wxWindow* control) {
        grid->Add(label, 0, wxALIGN_CENTER_VERTICAL);
        grid->Add(control, 1, wxEXPAND);
    };
    add(new wxStaticText(this, wxID_ANY, "File Name"), cbFilename);
    add(new wxStaticText(this, wxID_ANY, "Type"), cbBPType);
    add(lblID, edtBreakpoint);
    add(new wxStaticText(this, wxID_ANY, "Condition"), cbCondition);
    add(new wxStaticText(this, wxID_ANY, "Pass Count"), cbPassCount);
    grid->AddGrowableCol(1);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnOK, 0, wxRIGHT, 6);
    buttons->Add(cancel);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(grid, 1, wxEXPAND | wxALL, 8);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(column);
    SetBPType(0);
}

void TfrmBreakpoints::SetBPType(int type) {
    if (type < 0 || type > 3) type = 0;
    cbBPType->SetSelection(type);
    lblID->SetLabel(BreakpointIdLabel(type));
    edtBreakpoint->SetMaxLength(type == 0 ? 5 : 0);
    const bool program = type == 3;
    if (program) {
        edtBreakpoint->ChangeValue("BEGIN");
        cbCondition->SetValue("");
        cbPassCount->SetValue("");
    }
    edtBreakpoint->Enable(!program);
    cbCondition->Enable(!program);
    cbPassCount->Enable(!program);
}

void TfrmBreakpoints::SetValues(const std::string& file, int type, const std::string& id, const std::string& condition,
                                int32_t passCount) {
    cbFilename->SetValue(ToWx(TrimText(file)));
    SetBPType(type);
    if (type != 3) edtBreakpoint->ChangeValue(ToWx(TrimText(id)));
    cbCondition->SetValue(ToWx(TrimText(condition)));
    cbPassCount->SetValue(passCount > 0 ? ToWx(std::to_string(passCount)) : wxString());
}

std::string TfrmBreakpoints::FileName() const { return trimmed(cbFilename->GetValue()); }
int TfrmBreakpoints::BPType() const { return std::max(0, cbBPType->GetSelection()); }
std::string TfrmBreakpoints::Id() const { return trimmed(edtBreakpoint->GetValue()); }
std::string TfrmBreakpoints::Condition() const { return trimmed(cbCondition->GetValue()); }
int32_t TfrmBreakpoints::PassCount() const { return PassCountOf(FromWx(cbPassCount->GetValue())); }
bool TfrmBreakpoints::OkEnabled() const { return BreakpointIdFits(BPType(), Id()); }

bool TfrmBreakpoints::Confirm() {
    const std::string problem = CheckBreakpointEntry(FileName(), Id());
    if (!problem.empty()) {
        MessageDlg(problem, mtInformation, mbOK);
        return false;
    }
    AddToHistory(Histories[0], FileName());
    AddToHistory(Histories[1], Condition());
    AddToHistory(Histories[2], trimmed(cbPassCount->GetValue()));
    for (int i = 0; i < 3; ++i) WriteHistory(m_historyFile, BPINFO_SECTIONS[i], Histories[i]);
    return true;
}

// ---- TfrmEvaluate -------------------------------------------------------------------------

TfrmEvaluate::TfrmEvaluate(wxWindow* parent, TdmLMDebugger& engine)
    : wxDialog(parent, wxID_ANY, "Evaluate Expression", wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_engine(engine) {
    cbExpression = new wxComboBox(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, -1));
    memResult = new wxTextCtrl(this, wxID_ANY, "", wxDefaultPosition, wxSize(360, 90), wxTE_MULTILINE | wxTE_READONLY);
    edtNewValue = new wxTextCtrl(this, wxID_ANY);
    btnModify = new wxButton(this, wxID_ANY, "&Modify");
    btnEvaluate = new wxButton(this, wxID_ANY, "&Evaluate");
    btnClose = new wxButton(this, wxID_CANCEL, "&Close");
    btnEvaluate->SetDefault();
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(new wxStaticText(this, wxID_ANY, "Expression To Evaluate"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
    column->Add(cbExpression, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(new wxStaticText(this, wxID_ANY, "Result Value"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
    column->Add(memResult, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(new wxStaticText(this, wxID_ANY, "New Value"), 0, wxLEFT | wxRIGHT | wxTOP, 8);
    column->Add(edtNewValue, 0, wxEXPAND | wxLEFT | wxRIGHT, 8);
    auto* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->Add(btnModify, 0, wxRIGHT, 6);
    buttons->Add(btnEvaluate, 0, wxRIGHT, 6);
    buttons->Add(btnClose);
    column->Add(buttons, 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(column);
    m_engine.OnEvaluated = [this](TdmLMDebugger&, const std::string& text) { memResult->ChangeValue(ToWx(text)); };
    btnEvaluate->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { EvaluateNow(); });
    btnModify->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { ModifyNow(); });
    btnClose->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
        if (IsModal()) {
            EndModal(wxID_CANCEL);
        } else {
            Destroy();
        }
    });
    btnEvaluate->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(!trimmed(cbExpression->GetValue()).empty() && FindFocus() != memResult);
    });
    btnModify->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
        event.Enable(!trimmed(edtNewValue->GetValue()).empty() && FindFocus() != memResult);
    });
    cbExpression->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        btnEvaluate->SetDefault();
        event.Skip();
    });
    edtNewValue->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        btnModify->SetDefault();
        event.Skip();
    });
    Bind(wxEVT_SHOW, [this](wxShowEvent& event) {
        if (event.IsShown() && m_evaluateOnShow) {
            m_evaluateOnShow = false;
            CallAfter([this] { EvaluateNow(); });
        }
        event.Skip();
    });
}

TfrmEvaluate::~TfrmEvaluate() { m_engine.OnEvaluated = nullptr; }

void TfrmEvaluate::SetExpression(const std::string& text) {
    cbExpression->SetValue(ToWx(TrimText(text)));
    m_evaluateOnShow = !TrimText(text).empty();
}

void TfrmEvaluate::EvaluateNow() {
    const std::string expression = trimmed(cbExpression->GetValue());
    if (expression.empty()) return;
    m_engine.Evaluate(expression, uint8_t(dsEvalModData), std::string());
}

void TfrmEvaluate::ModifyNow() {
    const std::string expression = trimmed(cbExpression->GetValue());
    const std::string value = trimmed(edtNewValue->GetValue());
    if (expression.empty() || value.empty()) return;
    m_engine.Evaluate(expression, uint8_t(dsEvalModValue), value);
}

// ---- TfrmFileKey ----------------------------------------------------------------------------

TfrmFileKey::TfrmFileKey(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Key File Information") {
    lblKeyFile = new wxStaticText(this, wxID_ANY, "", wxDefaultPosition, wxSize(320, -1), wxST_ELLIPSIZE_MIDDLE);
    KeyLayouts = newGrid(this, {"Position", "Length"});
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(lblKeyFile, 0, wxEXPAND | wxALL, 8);
    column->Add(new wxStaticText(this, wxID_ANY, "Key Layouts"), 0, wxLEFT | wxRIGHT, 8);
    column->Add(KeyLayouts, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    column->Add(new wxButton(this, wxID_CANCEL, "Close"), 0, wxALIGN_RIGHT | wxALL, 8);
    SetSizerAndFit(column);
    // The grid's column widths as the user left them last time.
    std::vector<int> widths;
    for (int c = 0; c < KeyLayouts->GetColumnCount(); ++c) widths.push_back(KeyLayouts->GetColumnWidth(c));
    LoadGridColumnWidths(DataFilePath(DataFile::VisParm), "frmFileKey", "grdKeyLayouts", widths);
    for (int c = 0; c < int(widths.size()); ++c) KeyLayouts->SetColumnWidth(c, widths[size_t(c)]);
}

TfrmFileKey::~TfrmFileKey() {
    std::vector<int> widths;
    for (int c = 0; c < KeyLayouts->GetColumnCount(); ++c) widths.push_back(KeyLayouts->GetColumnWidth(c));
    SaveGridColumnWidths(DataFilePath(DataFile::VisParm), "frmFileKey", "grdKeyLayouts", widths);
}

void TfrmFileKey::SetKeyFile(const std::string& name) { lblKeyFile->SetLabel(ToWx(name)); }

void TfrmFileKey::SetKeyFields(const std::vector<std::string>& fields) {
    fillGrid(KeyLayouts, nameValueRows(fields, ','));
}

}  // namespace inkora
