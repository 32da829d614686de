// The main window's docking: the handler over the frame, the tool windows it
// registers, and the desktop file.
#include "shell/DockHandler_wx.h"
#include "shell/InkoraClips_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraToolForms_wx.h"
#include "shell/LoggerUnit.h"

#include <wx/stc/stc.h>

namespace inkora {

void TfrmInkoraMain::CreateDocking(wxWindow* editorArea) {
    m_dockHandler = std::make_unique<TDockHandler>(this, editorArea);
    CreateToolWindows();
}

void TfrmInkoraMain::CreateToolWindows() {
    TfrmBaseDoc* clips = m_dockHandler->RegisterToolWindow("frmClips", "Clips Collection ", [this](TfrmBaseDoc& window) {
        frmClips = new TfrmClips(window.Body(), DataFilePath(DataFile::StoredClips));
        return frmClips;
    });
    (void)clips;
    frmClips->OnClipUsed = [this] { FActiveEditor->Editor->SetFocus(); };
    m_dockHandler->RegisterToolWindow("frmGlobalBookmarks", "Global Bookmarks", [this](TfrmBaseDoc& window) {
        frmGlobalBookmarks = new TfrmGlobalBookmarks(window.Body());
        frmGlobalBookmarks->OnGotoBookmark = [this](const std::string& fileName, int number) {
            FActiveEditor->Editor->SetFocus();
            int index = FindDocument(fileName);
            if (index < 0) return;
            if (Documents().GetItem(index) != GetActiveDocument()) ShowDocument(true, index, true);
            GotoBookmark(number);
        };
        return frmGlobalBookmarks;
    });
    m_dockHandler->RegisterToolWindow("frmHWE", "Hints, Warnings & Errors", [this](TfrmBaseDoc& window) {
        frmHWE = new TfrmHWE(window.Body(), DataFilePath(DataFile::VisParm));
        return frmHWE;
    });
    m_dockHandler->RegisterToolWindow("frmToDoItems", "To Do Items", [this](TfrmBaseDoc& window) {
        frmToDoItems = new TfrmToDoItems(window.Body());
        return frmToDoItems;
    });
    m_dockHandler->RegisterToolWindow("frmQuickJumps", "Quick Jumps", [this](TfrmBaseDoc& window) {
        frmQuickJumps = new TfrmQuickJumps(window.Body());
        return frmQuickJumps;
    });
    m_dockHandler->RegisterToolWindow("frmInkoraMessages", "Program Messages", [this](TfrmBaseDoc& window) {
        frmInkoraMessages = new TfrmInkoraMessages(window.Body());
        return frmInkoraMessages;
    });
    m_dockHandler->RegisterToolWindow("frmLibraryImports", "Library Imports", [this](TfrmBaseDoc& window) {
        frmLibraryImports = new TfrmLibraryImports(window.Body());
        return frmLibraryImports;
    });
}

void TfrmInkoraMain::SaveDesktop() {
    try {
        m_dockHandler->SaveDesktop(DataFilePath(DataFile::Desktop));
    } catch (const std::exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("SaveDesktop\r\n   Exception: ") + failure.what());
    }
}

void TfrmInkoraMain::LoadDesktop() {
    try {
        m_dockHandler->LoadDesktop(DataFilePath(DataFile::Desktop));
    } catch (const std::exception& failure) {
        LogMessage(LOG_MAIN_FORM, std::string("LoadDesktop\r\n   Exception: ") + failure.what());
        m_dockHandler->ApplyDefaultLayout();
    }
}

}  // namespace inkora
