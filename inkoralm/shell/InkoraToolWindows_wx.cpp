// The main window's docking: the handler over the frame, the tool windows it
// registers, and the desktop file.
#include "shell/DockHandler_wx.h"
#include "shell/InkoraClips_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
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
