// The main window's docking: the handler over the frame, the tool windows it
// registers, and the desktop file.
#include "shell/DockHandler_wx.h"
#include "shell/InkoraClips_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraMain_wx.h"
#include "shell/InkoraToolForms_wx.h"
#include "shell/InkoraSearch_wx.h"
#include "shell/LoggerUnit.h"
#include "shell/SearchResultsForm_wx.h"

#include <wx/stc/stc.h>

#include <sstream>

namespace inkora {

void TfrmInkoraMain::CreateDocking(wxWindow* editorArea) {
    m_dockHandler = std::make_unique<TDockHandler>(this, editorArea);
    for (const char* name : {"dtsLeft", "dtsRight", "dtsBottom"})
        if (TDockTabSet* strip = m_dockHandler->Strip(name))
            strip->OnUnDock = [this](TDockTabSet& from, const std::string&, const std::string& target) {
                DockTabSetUnDock(from, target);
            };
    CreateToolWindows();
}

void TfrmInkoraMain::DockTabSetUnDock(TDockTabSet& strip, const std::string& target) {
    // A window dragged from the strip onto the strip's own panel opens that panel.
    if (target == strip.DestinationPanel() && m_dockHandler->IsPanelClosed(target)) m_dockHandler->OpenPanel(target);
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
    m_dockHandler->RegisterToolWindow("frmInkoraMessages", "Program Messages", [this](TfrmBaseDoc& window) {
        frmInkoraMessages = new TfrmInkoraMessages(window.Body());
        return frmInkoraMessages;
    });
    m_dockHandler->RegisterToolWindow(TfrmSearchResults::NAME, TfrmSearchResults::CAPTION,
                                      [this](TfrmBaseDoc& window) { return FSearch->CreateResultsWindow(window.Body()); });
}

#ifdef LM_TEST_HOOKS
std::string TfrmInkoraMain::DockAutomation(const std::string& request) {
    std::istringstream words(request);
    std::string verb, name, target;
    words >> verb >> name;
    TDockHandler& dock = *m_dockHandler;
    if (verb == "into") {
        words >> target;
        dock.DockInto(name, target);
    } else if (verb == "tab") {
        words >> target;
        dock.DropOnto(name, target);
    } else if (verb == "float") {
        int x = 0, y = 0, w = 0, h = 0;
        words >> x >> y >> w >> h;
        dock.FloatAt(name, wxRect(x, y, w, h));
    } else if (verb == "pin") {
        dock.SendToStrip(name);
    } else if (verb == "geometry") {
        // Screen rectangles of the editing area, the frame, the strips' tabs
        // and the windows shown; and the closed dock panels.
        auto rect = [](const wxRect& r) {
            return "[" + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                   std::to_string(r.height) + "]";
        };
        std::string answer = "{\"editor\":" + rect(dock.Manager().GetPane("pnlEditor").window->GetScreenRect()) +
                             ",\"frame\":" + rect(GetScreenRect()) + ",\"tabs\":{";
        bool first = true;
        for (const char* stripName : {"dtsLeft", "dtsRight", "dtsBottom"}) {
            TDockTabSet* strip = dock.Strip(stripName);
            for (wxWindow* tab : strip->GetChildren()) {
                if (!tab->IsShownOnScreen()) continue;
                answer += std::string(first ? "" : ",") + "\"" + tab->GetName().utf8_string() + "\":" + rect(tab->GetScreenRect());
                first = false;
            }
        }
        answer += "},\"windows\":{";
        first = true;
        for (const std::string& window : dock.ToolWindowNames()) {
            TfrmBaseDoc* shown = dock.FindToolWindow(window);
            if (!dock.IsShown(window) || !shown->IsShownOnScreen()) continue;
            answer += std::string(first ? "" : ",") + "\"" + window + "\":" + rect(shown->GetScreenRect());
            first = false;
        }
        answer += "},\"closed\":[";
        first = true;
        for (const char* panel : {"pnlLeftDock", "pnlRightDock", "pnlBottomDock"}) {
            if (!dock.IsPanelClosed(panel)) continue;
            answer += std::string(first ? "" : ",") + "\"" + panel + "\"";
            first = false;
        }
        return answer + "]}";
    } else if (!verb.empty()) {
        return "{\"error\":\"unknown dock request\"}";
    }
    // Names are component names (letters and digits) and the places too.
    std::string answer = "{";
    for (const std::string& window : dock.ToolWindowNames()) {
        if (answer.size() > 1) answer += ",";
        answer += "\"" + window + "\":{\"place\":\"" + dock.PlaceOf(window) + "\",\"shown\":" +
                  (dock.IsShown(window) ? "true" : "false") + "}";
    }
    return answer + "}";
}
#endif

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
