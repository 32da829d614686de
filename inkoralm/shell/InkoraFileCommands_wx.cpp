// The File menu of the main window: new, open, save, close, sessions, the
// read-only switch, revert, export and exit, with their action table.
#include "dialogs/LMDlg_wx.h"
#include "dialogs/ProgramAssoc_wx.h"
#include "dialogs/SmallDialogs_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraDDEModule.h"
#include "shell/InkoraFileCommands.h"
#include "shell/InkoraFileTabs_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraText_wx.h"
#include "shell/InkoraUI.h"
#include "shell/LoggerUnit.h"
#include "shell/MessageDlg_wx.h"
#include "shell/SaveAll2_wx.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/filedlg.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace inkora {

namespace {

using M = TfrmInkoraMain;
constexpr TActionPlace MENU = TActionPlace::Menu;

// The File menu, in menu order.
const TActionDef FILE_ACTIONS[] = {
    {"FileNew", "File", "&New", "Ctrl+N", "&File", MENU, wxART_NEW, &M::FileNewExecute, nullptr},
    {"FileNewFileType", "File", "New File &Type...", "", "&File", MENU, nullptr, &M::FileNewFileTypeExecute, nullptr},
    {"FileNewSecureFile", "File", "New Secure File", "", "&File", MENU, nullptr, &M::FileNewSecureFileExecute, nullptr},
    {"-", "", "", "", "&File", MENU, nullptr, nullptr, nullptr},
    {"FileOpen", "File", "&Open...", "Ctrl+O", "&File", MENU, wxART_FILE_OPEN, &M::FileOpenExecute, nullptr},
    {"FileOpenSecureFile", "File", "Open Secure File...", "", "&File", MENU, nullptr, &M::FileOpenSecureFileExecute,
     nullptr},
    {"actReopenFile", "File", "&Reopen File", "", "&File", TActionPlace::MenuSubmenu, wxART_GO_BACK, nullptr,
     &M::actReopenFileUpdate},
    {"actReopenSession", "File", "Reopen Sess&ion", "", "&File", TActionPlace::MenuSubmenu, nullptr, nullptr,
     &M::actReopenSessionUpdate},
    {"-", "", "", "", "&File", MENU, nullptr, nullptr, nullptr},
    {"FileSave", "File", "&Save", "Ctrl+S", "&File", MENU, wxART_FILE_SAVE, &M::FileSaveExecute, &M::FileSaveUpdate},
    {"FileSaveAs", "File", "Save &As...", "", "&File", MENU, nullptr, &M::FileSaveAsExecute, nullptr},
    {"FileSaveCopyAs", "File", "Save Copy As...", "", "&File", MENU, nullptr, &M::FileSaveCopyAsExecute,
     &M::FileSaveCopyAsUpdate},
    {"FileSaveAsLMProgram", "File", "Save As &LM Program", "Ctrl+F9", "&File", MENU, nullptr,
     &M::FileSaveAsLMProgramExecute, &M::FileSaveAsLMProgramUpdate},
    {"FileSaveAll", "File", "Sa&ve All", "Ctrl+Shift+S", "&File", MENU, wxART_FILE_SAVE_AS, &M::FileSaveAllExecute,
     &M::FileSaveAllUpdate},
    {"-", "", "", "", "&File", MENU, nullptr, nullptr, nullptr},
    {"FileSaveSession", "File", "Save Session", "", "&File", MENU, nullptr, &M::FileSaveSessionExecute, nullptr},
    {"FileLoadSession", "File", "Load Session", "", "&File", MENU, nullptr, &M::FileLoadSessionExecute, nullptr},
    {"-", "", "", "", "&File", MENU, nullptr, nullptr, nullptr},
    {"FileToggleReadOnly", "File", "Rea&d Only", "", "&File", TActionPlace::MenuCheck, nullptr,
     &M::FileToggleReadOnlyExecute, &M::FileToggleReadOnlyUpdate},
    {"FileRevertToDisk", "File", "Revert To Dis&k Copy", "", "&File", MENU, nullptr, &M::FileRevertToDiskExecute,
     &M::FileRevertToDiskUpdate},
    {"FileExport", "File", "&Export...", "", "&File", MENU, nullptr, &M::FileExportExecute, &M::FileExportUpdate},
    {"-", "", "", "", "&File", MENU, nullptr, nullptr, nullptr},
    {"FileClose", "File", "&Close", "", "&File", MENU, wxART_CLOSE, &M::FileCloseExecute, &M::FileCloseUpdate},
    {"FileCloseAll", "File", "C&lose All", "", "&File", MENU, nullptr, &M::FileCloseAllExecute,
     &M::FileCloseAllUpdate},
    {"FileCloseAllOthers", "File", "Close All Ot&hers", "", "&File", MENU, nullptr, &M::FileCloseAllOthersExecute,
     &M::FileCloseAllOthersUpdate},
    {"-", "", "", "", "&File", MENU, nullptr, nullptr, nullptr},
    {"FilePageSetup", "File", "Pa&ge Setup...", "", "&File", MENU, nullptr, &M::FilePageSetupExecute, nullptr},
    {"FilePrinterSetup", "File", "Pr&inter Setup...", "", "&File", MENU, nullptr, &M::FilePrinterSetupExecute, nullptr},
    {"FilePrintPreview", "File", "Pri&nt Preview...", "", "&File", MENU, nullptr, &M::FilePrintPreviewExecute,
     &M::FilePrintUpdate},
    {"FilePrint", "File", "&Print...", "Ctrl+P", "&File", MENU, wxART_PRINT, &M::FilePrintExecute, &M::FilePrintUpdate},
    {"-", "", "", "", "&File", MENU, nullptr, nullptr, nullptr},
    {"FileExit", "File", "E&xit", "", "&File", MENU, nullptr, &M::FileExitExecute, nullptr},
    {"FileExitNoSave", "File", "Exit (No Saving)", "Ctrl+Alt+F4", "&File", MENU, nullptr, &M::FileExitNoSaveExecute,
     &M::FileExitNoSaveUpdate},
    // The associations dialog belongs to the Tools menu's editor settings.
    {"EditProgramAssociations", "Tools", "File &Associations", "", "&Tools", MENU, nullptr,
     &M::EditProgramAssociationsExecute, nullptr},
};

constexpr const char* SECURE_FILTER = "InkoraLM Secure Text File (*.stxt)|*.stxt";
constexpr const char* SESSION_FILTER = "InkoraLM Session File (*.msf)|*.msf";

std::string trimBlanks(const std::string& text) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

void TfrmInkoraMain::CreateActions() {
    // Later modules add their tables here, each in its menu's order.
    ActionList1->Add(FILE_ACTIONS);
    AddPaneActions();
    AddSearchActions();
    AddDebuggerActions();
    AddToolsActions();
    AddOptionsActions();
    ActionList1->Build(*this);
    CreateToolbars();
}

// --- new and open --------------------------------------------------------------------------

int TfrmInkoraMain::FindDocument(const std::string& fileName) const {
    return FDocuments->IndexOfFile(kw::ExpandFileName(fileName));
}

void TfrmInkoraMain::NewDocument(int highlighterIndex, int kind) {
    TInkoraEditorCollectionItem* document = FDocuments->Add();
    try {
        document->InitNew(kind == 1);
    } catch (...) {
        FDocuments->Delete(IndexOfDocument(document));
        throw;
    }
    int index = highlighterIndex < 0 ? IndexOfLanguage(m_dataModule.GenOptions.AutoNewFileTypeName) : highlighterIndex;
    document->Highlighter = HighlighterByIndex(index);
    // A new document is recoverable too: its copy is listed until it is closed.
    RegisterRecoveryEntry(document);
    StoreEditorState();
    DetachPane();
    RebuildFileTabs();
    ShowDocument(true, IndexOfDocument(document), true);
}

void TfrmInkoraMain::OpenFiles(const std::string& fileName, bool secure) {
    if (!trimBlanks(fileName).empty()) {
        if (!kw::fileExists(fileName)) {
            ShowInformation(fileName + " does not exist.");
            throw kw::EAbort();
        }
        FileOpen(fileName, secure);
        return;
    }
    RequestAttention();
    std::string folder = FLastOpenFolder.empty() ? m_dataModule.GenOptions.GetDefaultOpenFolder() : FLastOpenFolder;
    std::string filter = (secure ? std::string(SECURE_FILTER) : FileFilter()) + "|All Files (*.*)|*";
    wxFileDialog dialog(this, secure ? "Open Secure File(s)" : "Open File(s)", ToWx(folder), wxEmptyString,
                        ToWx(filter), wxFD_OPEN | wxFD_MULTIPLE | wxFD_FILE_MUST_EXIST);
    dialog.SetFilterIndex(secure ? 0 : HighlighterCount());
    TModalDialogScope scope(FromWx(dialog.GetTitle()), "");
    if (dialog.ShowModal() != wxID_OK) return;
    wxArrayString paths;
    dialog.GetPaths(paths);
    if (paths.empty()) return;
    FLastOpenFolder = kw::extractFilePath(FromWx(paths[0]));
    for (const wxString& path : paths) FileOpen(FromWx(path), secure);
}

void TfrmInkoraMain::FileOpen(const std::string& fileName, bool secure) {
    StoreEditorState();
    std::string name = kw::ExpandFileName(fileName);
    if (!kw::MatchesMaskList(name, "*.qd;*.lm", ';')) {
        int open = FindDocument(name);
        if (open >= 0) {
            // A file changed on disk meanwhile is left to the file monitor.
            if (FDocuments->GetItem(open)->FileAge == GetFileAge(name)) ShowDocument(true, open, true);
            return;
        }
        TInkoraEditorCollectionItem* document = FDocuments->Add();
        auto discard = [&] {
            if (FActiveEditor->Document == document) DetachPane();
            FDocuments->Delete(IndexOfDocument(document));
        };
        try {
            bool secureFile = secure || kw::lowerCase(ExtractFileExt(name)) == ".stxt";
            document->LoadFromFile(name, secureFile);
            document->Highlighter = HighlighterForFile(name);
            RegisterRecoveryEntry(document);
            DetachPane();
            RebuildFileTabs();
            ShowDocument(true, IndexOfDocument(document), true);
            UpdateMRUList(FilesMRU, document->FileName, true);
            RequestAttention();
        } catch (const kw::EFileError& failure) {
            discard();
            RebuildFileTabs();
            ShowInformation(failure.what());
        } catch (const kw::EStreamError& failure) {
            discard();
            RebuildFileTabs();
            ShowInformation(failure.what());
        } catch (const EInkoraKnownException& failure) {
            // The reason was shown while loading (a wrong password) or the user cancelled.
            discard();
            RebuildFileTabs();
            LogMessage(LOG_MAIN_FORM, "FileOpen: " + name + "\r\n  Exception: " + failure.what());
        } catch (const std::exception& failure) {
            discard();
            RebuildFileTabs();
            LogMessage(LOG_MAIN_FORM, "FileOpen: " + name + "\r\n  Exception: " + failure.what());
            throw;
        }
        if (FActiveEditor->Document == nullptr && FDocuments->Count() > 0) ShowDocument(false, FDocuments->Count() - 1, true);
        return;
    }
    // A compiled program opens as the listing the support runtime makes of it.
    int pending = FPendingPrograms.IndexOfName(name);
    int attempts = pending >= 0 ? std::atoi(FPendingPrograms.ValueFromIndex(pending).c_str()) : 0;
    if (SyntaxEngineIsReady && SyntaxEngineIsReady()) {
        if (pending >= 0) FPendingPrograms.Delete(pending);
        if (ListProgram) ListProgram(name);
        return;
    }
    if (attempts < 10000) {
        if (m_dataModule.LMOptions.LMSupport) {
            FPendingPrograms.SetValue(name, std::to_string(attempts + 1));
            for (int i = 0; i < 50; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                wxTheApp->ProcessPendingEvents();
            }
            if (InkoraDDEManager != nullptr) QueueOpenRequest(*InkoraDDEManager, name);
        } else {
            ShowInformation("The LM Support engine is not currently active.  You can not open the file: " +
                            kw::extractFileName(name));
            if (pending >= 0) FPendingPrograms.Delete(pending);
        }
        return;
    }
    ShowInformation("There appears to be a problem with the LM Support engine.  You can not open the file: " +
                    kw::extractFileName(name));
    FPendingPrograms.Delete(FPendingPrograms.IndexOfName(name));
}

// --- saving -----------------------------------------------------------------------------------------

std::string TfrmInkoraMain::PromptSaveFileName(TInkoraEditorCollectionItem* document, bool copy,
                                               int& highlighterIndex) {
    std::string filter =
        document->Secure ? std::string(SECURE_FILTER) : FileFilter() + "|User Defined Extension|*";
    std::string folder = document->ExtractFolder();
    if (document->Untitled)
        folder = FLastSaveFolder.empty() ? m_dataModule.GenOptions.GetDefaultOpenFolder() : FLastSaveFolder;
    wxFileDialog dialog(this, copy ? "Save Copy As..." : "Save File As...", ToWx(folder), ToWx(document->ExtractName()),
                        ToWx(filter), wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    dialog.SetFilterIndex(document->Secure ? 0 : std::max(0, highlighterIndex));
    TModalDialogScope scope(FromWx(dialog.GetTitle()), "");
    if (dialog.ShowModal() != wxID_OK) throw kw::EAbort();
    std::string path = FromWx(dialog.GetPath());
    FLastSaveFolder = kw::extractFilePath(path);
    if (!document->Secure) highlighterIndex = dialog.GetFilterIndex();
    return path;
}

std::string TfrmInkoraMain::PromptProgramFileName(TInkoraEditorCollectionItem* document, int& highlighterIndex) {
    int lumora = HighlighterIndexForFile("x.qds");
    std::string filter = lumora >= 0 ? FileFilterOf(lumora) : std::string("All Files (*.*)|*");
    TSaveLMFileDialog dialog(this, "Save as LM Program...", document->FileName, filter);
    TModalDialogScope scope("Save as LM Program...", "");
    if (!dialog.Execute()) throw kw::EAbort();
    highlighterIndex = lumora;
    FProgramVersionIndex = dialog.VersionIndex;
    return dialog.FileName;
}

bool TfrmInkoraMain::SaveDocument(bool saveAs, int index, bool asProgram, bool copy, const std::string& fileName) {
    StoreEditorState();
    if (index < 0 || index >= FDocuments->Count()) return false;
    TInkoraEditorCollectionItem* document = FDocuments->GetItem(index);
    bool rebuildTabs = saveAs || document->Untitled;
    int highlighter = HighlighterIndex(document->Highlighter);
    if (highlighter < 0) highlighter = HighlighterIndexForFile(document->FileName);
    if (highlighter < 0) highlighter = HighlighterIndexForFile("x.txt");
    std::string name;
    if (document->Untitled || saveAs || asProgram) {
        name = !fileName.empty() ? kw::ExpandFileName(fileName)
               : asProgram       ? PromptProgramFileName(document, highlighter)
                                 : PromptSaveFileName(document, copy, highlighter);
        if (document->Untitled || saveAs)
            name = AddDefaultExtension(name, document->Secure, HighlighterKey(highlighter),
                                       HighlighterFilterName(highlighter));
    } else {
        name = document->ExtractFolder() + document->ExtractName();
    }
#ifdef LM_TEST_HOOKS
    if (SaveFaultForTesting != 0) {
        kw::setWriteFault(1, SaveFaultForTesting);
        SaveFaultForTesting = 0;
    }
#endif
    bool ok = document->SaveToFile(name, m_dataModule.GenOptions.CreateBackups, copy);
#ifdef LM_TEST_HOOKS
    kw::setWriteFault(0, 0);
#endif
    if (ok) {
        document->Highlighter = HighlighterForFile(name);
        if (!copy) RegisterRecoveryEntry(document);  // under its new name
    }
    if (document == FActiveEditor->Document) {
        if (!document->Modified) {
            FActiveEditor->Editor->SetSavePoint();
            MarkDocumentSaved(document);
        }
        AttachHighlighter(document);
    }
    if (rebuildTabs) RebuildFileTabs();
    UpdateStatusBar();
    return ok;
}

void TfrmInkoraMain::SaveModifiedDocuments(bool ask) {
    StoreEditorState();
    if (FExitWithoutSaving) return;
    std::vector<std::string> lines;
    for (int i = 0; i < FDocuments->Count(); ++i) {
        TInkoraEditorCollectionItem* document = FDocuments->GetItem(i);
        if (DocumentModified(document)) lines.push_back(document->ExtractFolder() + document->ExtractName());
    }
    if (lines.empty()) return;
    std::vector<bool> checked(lines.size(), true);
    int answer = mrOk;
    if (ask) {
        TfrmSaveAll2 dialog(this, lines);
        TModalDialogScope scope("Save Confirmation", "");
        answer = dialog.ShowModal();
        checked = dialog.Checked();
    }
    if (answer == mrAll) return;
    if (answer != mrOk) throw kw::EAbort();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!checked[i]) continue;
        for (int d = 0; d < FDocuments->Count(); ++d) {
            TInkoraEditorCollectionItem* document = FDocuments->GetItem(d);
            if (document->ExtractFolder() + document->ExtractName() != lines[i]) continue;
            if (!SaveDocument(false, d, false, false)) throw kw::EAbort();
            break;
        }
    }
}

void TfrmInkoraMain::AskSaveDocument(int index) {
    TInkoraEditorCollectionItem* document = FDocuments->GetItem(index);
    if (!DocumentModified(document)) return;
    int answer = MessageDlg(kw::formatMessage("%s has not been saved.  Do you wish to save it now?", document->ExtractName()),
                            mtConfirmation, mbYesNoCancel);
    if (answer == mrCancel) throw kw::EAbort();
    if (answer == mrYes && !SaveDocument(false, index, false, false)) throw kw::EAbort();
}

// --- closing ----------------------------------------------------------------------------------------

void TfrmInkoraMain::CloseDocument(int index, bool ask) {
    if (FClosingDocument || index < 0 || index >= FDocuments->Count()) return;
    FClosingDocument = true;
    struct Done {
        bool& flag;
        ~Done() { flag = false; }
    } done{FClosingDocument};
    StoreEditorState();
    if (ask) AskSaveDocument(index);
    TInkoraEditorCollectionItem* document = FDocuments->GetItem(index);
    std::string fileName = document->FileName;
    bool untitled = document->Untitled;
    bool listing = document->IsListing;
    RemoveRecoveryEntry(document);
    DetachPane();
    FDocuments->Delete(index);
    RebuildFileTabs();
    if (FDocuments->Count() > 0) ShowDocument(false, std::min(index, FDocuments->Count() - 1), true);
    if (!untitled && !listing) UpdateMRUList(FilesMRU, fileName, false);
    UpdateStatusBar();
}

void TfrmInkoraMain::CloseAllDocuments(bool ask) {
    SaveModifiedDocuments(ask);
    FActiveEditor->FileTabs->BeginUpdate();
    struct End {
        TFileTabs* tabs;
        ~End() { tabs->EndUpdate(); }
    } end{FActiveEditor->FileTabs};
    while (FDocuments->Count() > 0) CloseDocument(FDocuments->Count() - 1, false);
}

void TfrmInkoraMain::CloseOtherDocuments(int keep, bool ask) {
    if (keep < 0 || keep >= FDocuments->Count()) return;
    TInkoraEditorCollectionItem* kept = FDocuments->GetItem(keep);
    for (int i = FDocuments->Count() - 1; i >= 0; --i)
        if (FDocuments->GetItem(i) != kept) CloseDocument(i, ask);
}

// --- sessions and recent lists -------------------------------------------------------------------

void TfrmInkoraMain::SaveSession(const std::string& fileName) {
    StoreEditorState();
    std::vector<std::string> names;
    for (int i = 0; i < FDocuments->Count(); ++i) names.push_back(FDocuments->GetItem(i)->FileName);
    if (int error = SaveSessionFile(fileName, names))
        throw kw::EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
    UpdateMRUList(SessionMRU, fileName, false);
}

void TfrmInkoraMain::LoadSession(const std::string& fileName) {
    SessionMRU.Remove(fileName);
    SessionMRU.Add(fileName);
    TInkoraEditorCollectionItem* last = nullptr;
    for (const std::string& name : ReadSessionFile(fileName)) {
        if (!kw::fileExists(name)) continue;
        try {
            OpenFiles(name, false);
        } catch (const kw::EAbort&) {
            continue;
        }
        last = FActiveEditor->Document;
    }
    if (last != nullptr) ShowDocument(false, IndexOfDocument(last), true);
}

void TfrmInkoraMain::FilesMRUClick(TTBMRUList& sender, const std::string& fileName) {
    RunCommand([&] {
        if (kw::fileExists(fileName)) {
            OpenFiles(fileName, false);
        } else if (MessageDlg(fileName + " does not exist.\r\n\r\nDo you want to remove that item from the MRU List?",
                              mtInformation, mbYesNo) == mrYes) {
            sender.Unpin(fileName);
            sender.Remove(fileName);
        }
    });
}

void TfrmInkoraMain::SessionMRUClick(TTBMRUList& sender, const std::string& fileName) {
    RunCommand([&] {
        if (kw::fileExists(fileName)) {
            LoadSession(fileName);
        } else if (MessageDlg(fileName + " does not exist.\r\n\r\nDo you want to remove that item from the MRU List?",
                              mtInformation, mbYesNo) == mrYes) {
            sender.Unpin(fileName);
            sender.Remove(fileName);
        }
    });
}

// --- action handlers ----------------------------------------------------------------------------

void TfrmInkoraMain::FileNewExecute() { NewDocument(-1, 0); }

void TfrmInkoraMain::FileNewFileTypeExecute() {
    TfrmNewFileTypeDlg dialog(this);
    dialog.SetFileTypes(SortedLanguageList());
    TModalDialogScope scope("New File...", "");
    if (dialog.ShowModal() != wxID_OK) return;
    NewDocument(IndexOfLanguage(dialog.GetSelectedFileType()), 0);
}

void TfrmInkoraMain::FileNewSecureFileExecute() { NewDocument(HighlighterIndexForFile("x.stxt"), 1); }

void TfrmInkoraMain::FileOpenExecute() { OpenFiles(std::string(), false); }
void TfrmInkoraMain::FileOpenSecureFileExecute() { OpenFiles(std::string(), true); }

void TfrmInkoraMain::FileSaveExecute() { SaveDocument(false, IndexOfDocument(GetActiveDocument()), false, false); }
void TfrmInkoraMain::FileSaveUpdate(TAction& action) { action.Enabled = GetActiveDocument() != nullptr; }

void TfrmInkoraMain::FileSaveAsExecute() {
    if (GetActiveDocument() != nullptr) SaveDocument(true, IndexOfDocument(GetActiveDocument()), false, false);
}

void TfrmInkoraMain::FileSaveCopyAsExecute() {
    SaveDocument(true, IndexOfDocument(GetActiveDocument()), false, true);
}

void TfrmInkoraMain::FileSaveCopyAsUpdate(TAction& action) {
    action.Enabled = GetActiveDocument() != nullptr && !GetActiveDocument()->Untitled;
}

void TfrmInkoraMain::FileSaveAsLMProgramExecute() { SaveAsLumoraProgram(); }
void TfrmInkoraMain::FileSaveAsLMProgramUpdate(TAction& action) { action.Enabled = IsLumoraDocument(GetActiveDocument()); }

void TfrmInkoraMain::SaveAsLumoraProgram() {
    StoreEditorState();
    if (!(SyntaxEngineIsReady && SyntaxEngineIsReady())) {
        ShowInformation("The LM Support engine is not currently available.");
        return;
    }
    SaveDocument(false, IndexOfDocument(GetActiveDocument()), true, false);
    if (LoadSource) LoadSource(GetActiveDocument()->FileName);
}

void TfrmInkoraMain::FileSaveAllExecute() {
    try {
        SaveModifiedDocuments(false);
    } catch (const std::exception&) {
        MessageDlg("An unknown error occured while trying to save one of the files", mtWarning, mbOK);
    }
}

void TfrmInkoraMain::FileSaveAllUpdate(TAction& action) {
    action.Enabled = false;
    for (int i = 0; i < FDocuments->Count() && !action.Enabled; ++i)
        action.Enabled = DocumentModified(FDocuments->GetItem(i));
}

void TfrmInkoraMain::FileCloseExecute() { CloseDocument(IndexOfDocument(GetActiveDocument()), true); }
void TfrmInkoraMain::FileCloseUpdate(TAction& action) { action.Enabled = FDocuments->Count() >= 1; }

void TfrmInkoraMain::FileCloseAllExecute() {
    TAction* saveAll = ActionList1->Find("FileSaveAll");
    if (saveAll != nullptr) FileSaveAllUpdate(*saveAll);
    CloseAllDocuments(saveAll != nullptr && saveAll->Enabled);
}

void TfrmInkoraMain::FileCloseAllUpdate(TAction& action) { action.Enabled = FDocuments->Count() > 1; }

void TfrmInkoraMain::FileCloseAllOthersExecute() { CloseOtherDocuments(IndexOfDocument(GetActiveDocument()), true); }
void TfrmInkoraMain::FileCloseAllOthersUpdate(TAction& action) {
    action.Enabled = FDocuments->Count() > 1 && GetActiveDocument() != nullptr;
}

void TfrmInkoraMain::FileSaveSessionExecute() {
    wxFileDialog dialog(this, "Save Session File", ToWx(GetDataFolder() + "Sessions"), wxEmptyString, SESSION_FILTER,
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    TModalDialogScope scope("Save Session File", "");
    if (dialog.ShowModal() != wxID_OK) return;
    std::string name = FromWx(dialog.GetPath());
    if (kw::lowerCase(ExtractFileExt(name)) != ".msf") name += ".msf";
    SaveSession(name);
}

void TfrmInkoraMain::FileLoadSessionExecute() {
    wxFileDialog dialog(this, "Open Session File", ToWx(GetDataFolder() + "Sessions"), wxEmptyString, SESSION_FILTER,
                        wxFD_OPEN | wxFD_FILE_MUST_EXIST);
    TModalDialogScope scope("Open Session File", "");
    if (dialog.ShowModal() != wxID_OK) return;
    LoadSession(FromWx(dialog.GetPath()));
}

void TfrmInkoraMain::actReopenSessionUpdate(TAction& action) { action.Enabled = SessionMRU.Count() > 0; }
void TfrmInkoraMain::actReopenFileUpdate(TAction& action) { action.Enabled = FilesMRU.Count() > 0; }

void TfrmInkoraMain::FileToggleReadOnlyExecute() {
    StoreEditorState();
    TInkoraEditorCollectionItem* document = GetActiveDocument();
    if (document == nullptr) return;
    document->SetReadOnly(!document->ReadOnly, m_dataModule.GenOptions.CreateBackups);
    if (!document->Modified) {
        FActiveEditor->Editor->SetSavePoint();
        MarkDocumentSaved(document);
    }
    ReloadPanes();
}

void TfrmInkoraMain::FileToggleReadOnlyUpdate(TAction& action) {
    TInkoraEditorCollectionItem* document = GetActiveDocument();
    action.Enabled = document != nullptr && !document->Untitled && !document->IsListing;
    action.Checked = document != nullptr && document->ReadOnly;
}

void TfrmInkoraMain::FileRevertToDiskExecute() {
    StoreEditorState();
    TInkoraEditorCollectionItem* document = GetActiveDocument();
    if (document == nullptr) return;
    if (MessageDlg("You will lose all changes, since the last save, by reverting to the disk copy of the "
                   "file.\r\n\r\nDo you wish to continue?",
                   mtConfirmation, mbYesNo) != mrYes)
        return;
    document->Reload();
    ReloadPanes();
}

void TfrmInkoraMain::FileRevertToDiskUpdate(TAction& action) {
    action.Enabled = GetActiveDocument() != nullptr && !GetActiveDocument()->Untitled;
}

void TfrmInkoraMain::FileExportExecute() {
    TInkoraEditorCollectionItem* document = GetActiveDocument();
    if (document == nullptr) return;
    wxFileDialog dialog(this, "Export As...", ToWx(GetSpecialFolderPath(SpecialFolder::Personal)),
                        ToWx(ExportSuggestedName(document->FileName)),
                        "HTML File (*.htm, *.html)|*.HTML;*.HTM;*.html;*.htm|Rich Text File (*.rtf)|*.RTF;*.rtf",
                        wxFD_SAVE | wxFD_OVERWRITE_PROMPT);
    TModalDialogScope scope("Export As...", "");
    if (dialog.ShowModal() != wxID_OK) return;
    bool html = dialog.GetFilterIndex() == 0;
    std::string name = AddExportExtension(FromWx(dialog.GetPath()), html);
    ExportDocument(document, name, html);
}

void TfrmInkoraMain::ExportDocument(TInkoraEditorCollectionItem* document, const std::string& fileName, bool html) {
    std::unique_ptr<TSynCustomExporter> exporter;
    if (html) {
        exporter = std::make_unique<TSynExporterHTML>();
    } else {
        exporter = std::make_unique<TSynExporterRTF>();
    }
    exporter->Title = "Source file exported to file";
    exporter->ExportAsText = true;
    exporter->UseBackground = true;
    exporter->SaveToFile(fileName, ExportLines(document));
}

void TfrmInkoraMain::FileExportUpdate(TAction& action) { action.Enabled = GetActiveDocument() != nullptr; }

void TfrmInkoraMain::FileExitExecute() { CloseTheWindow(false); }
void TfrmInkoraMain::FileExitNoSaveExecute() { CloseTheWindow(true); }

void TfrmInkoraMain::FileExitNoSaveUpdate(TAction& action) {
    action.Visible = action.Enabled = m_dataModule.GenOptions.NoSaveCloseEnabled;
}

void TfrmInkoraMain::EditProgramAssociationsExecute() {
    TfrmProgramAssoc dialog(this, FileFilter());
    TModalDialogScope scope("Inkora File Associations", "");
    dialog.ShowModal();
}

}  // namespace inkora
