// TDockHandler: the one registry of the main window's docking over
// wxAuiManager. Tool windows register a component name, a caption and a
// creator; the handler makes each a TfrmBaseDoc pane that floats, docks into
// the three edge dock panels (pnlLeftDock, pnlRightDock, pnlBottomDock),
// sits as a page of a page-control host (a wxAuiNotebook pane, made when a
// window is dropped onto the middle three-fifths of a docked one), or waits
// in an auto-hide strip (dtsLeft, dtsRight, dtsBottom: pressing a caption's
// pin button sends the window there; clicking its tab slides it out). The
// layout goes to and from TDockLayout (DockLayout.h); each panel's
// DockingData is the toolkit's perspective of the panes docked in it.
//
// Invariants:
// 1. Every tool window is either an AUI pane of its own or a page of exactly
//    one host; a host pane exists only while it holds a page.
// 2. A window in a strip is a hidden pane docked on the strip's side.
// 3. Names are unique among tool windows and hosts; layouts refer to them.
#pragma once

#include "shell/DockLayout.h"

#include <wx/aui/aui.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class wxSlider;
class wxStatusBar;

namespace inkora {

class TDockHandler;

// The base of every tool window: the content, and below it a status bar with
// the opacity track bar that shows only while the window floats.
class TfrmBaseDoc : public wxPanel {
public:
    TfrmBaseDoc(wxWindow* parent, const std::string& name, const std::string& caption);
    const std::string& Caption() const { return m_caption; }
    // The window that the tool window's creator made.
    wxWindow* Content() const { return m_content; }
    void SetContent(wxWindow* content);
    // The parent for the creator's controls.
    wxWindow* Body() { return this; }
    // 32..255; applied to the floating frame.
    int Opacity() const;
    void SetOpacity(int alpha);
    void UpdateBaseDocStatusBar(bool floating);
    virtual void SetEditorColors(const wxColour& panel, const wxColour& gradientStop, const wxColour& content);

private:
    std::string m_caption;
    wxWindow* m_content = nullptr;
    wxPanel* m_statusBar = nullptr;
    wxSlider* m_opacity = nullptr;
};

// A page-control host: tool windows as pages of one notebook pane.
class TPageControlHost : public wxAuiNotebook {
public:
    TPageControlHost(wxWindow* parent, const std::string& name);
    std::string ActivePageCaption() const;
    // 0 top, 2 bottom (the toolkit's notebook has no side tabs).
    void SetTabPos(int position);
    int TabPos() const { return m_tabPos; }
    int TabType = 1;
    bool Dissolving = false;

private:
    void ShowTabMenu();
    int m_tabPos = 0;
};

// The auto-hide tab strip of one side. A click on a tab slides its window
// out; a tab dragged off the strip takes its window with it to where it is
// let go: a dock panel, or floating.
class TDockTabSet : public wxPanel {
public:
    TDockTabSet(wxWindow* parent, const std::string& name, int direction, const std::string& destination,
                TDockHandler& handler);
    int Direction() const { return m_direction; }
    // The dock panel whose pinned windows wait here.
    const std::string& DestinationPanel() const { return m_destination; }
    const std::vector<std::string>& Tabs() const { return m_tabs; }
    void AddTab(const std::string& windowName, const std::string& caption);
    void RemoveTab(const std::string& windowName);
    // Fired after a tab was added or removed.
    std::function<void(TDockTabSet&)> OnTabsChanged;
    // Fired after a window dragged off the strip was let go: the target is
    // the dock panel it was dropped onto, or "float".
    std::function<void(TDockTabSet&, const std::string& window, const std::string& target)> OnUnDock;

private:
    void Rebuild();
    void BindDrag(wxWindow* tab, const std::string& windowName);
    int m_direction;
    std::string m_destination;
    TDockHandler& m_handler;
    std::vector<std::string> m_tabs;
    std::map<std::string, std::string> m_captions;
    // The tab pressed and where; a drag starts once the mouse has moved off that point.
    std::string m_pressed;
    wxPoint m_pressedAt;
    bool m_dragging = false;
};

using TToolWindowCreator = std::function<wxWindow*(TfrmBaseDoc& window)>;

class TDockHandler : public wxEvtHandler {
public:
    // Manages the frame; `centre` is the editor area.
    TDockHandler(wxFrame* frame, wxWindow* centre);
    ~TDockHandler() override;
    TDockHandler(const TDockHandler&) = delete;
    TDockHandler& operator=(const TDockHandler&) = delete;

    // Makes a tool window (hidden, floating) and registers it. The creator
    // builds the window's content with the tool window as its parent.
    TfrmBaseDoc* RegisterToolWindow(const std::string& name, const std::string& caption,
                                    const TToolWindowCreator& creator);
    TfrmBaseDoc* FindToolWindow(const std::string& name) const;
    std::vector<std::string> ToolWindowNames() const;
    TPageControlHost* FindHost(const std::string& name) const;
    std::vector<std::string> HostNames() const;
    wxAuiManager& Manager() { return *m_aui; }

    // The commands' view of a tool window.
    bool IsShown(const std::string& name) const;
    void SetShown(const std::string& name, bool show);

    // A dock panel closed keeps its windows docked but hidden, with the size
    // it had; opening it shows them again.
    void ClosePanel(const std::string& panel);
    void OpenPanel(const std::string& panel);
    bool IsPanelClosed(const std::string& panel) const;
    // Whether an open panel shows a docked window (a closed one counts the
    // windows it hides).
    bool PanelHasWindows(const std::string& panel) const;
    // Whether a tool window's place can show it: floating, in a host or
    // strip, or docked in a panel that is open.
    bool IsDockSiteOpen(const std::string& name) const;

    // Docking operations (as the user does them by dragging).
    void DockInto(const std::string& name, const std::string& panel);
    void FloatAt(const std::string& name, const wxRect& screenRect);
    // Tabs `dragged` together with `target` in a host in target's place
    // (the target may already be a page of a host or a host itself).
    void DropOnto(const std::string& dragged, const std::string& target);
    // Takes a window out of its host; a host left with one page dissolves.
    void Undock(const std::string& name);
    // The pin: sends the window to the strip of its side; and back.
    void SendToStrip(const std::string& name);
    void BackFromStrip(const std::string& name);
    TDockTabSet* Strip(const std::string& stripName) const;
    void SlideOut(const std::string& name);
    // A window dragged off its strip: where a drop at the screen point puts
    // it ("float", a dock panel, or the strip's name when it stays there),
    // with the area that shows it; and the drop itself.
    std::string StripDropTarget(const std::string& name, const wxPoint& at, wxRect& zone) const;
    void DropFromStrip(const std::string& name, const wxPoint& at);
    void ShowStripDropHint(const std::string& name, const wxPoint& at);
    void HideStripDropHint();

    // The docked window (or host) whose middle three-fifths hold the mouse
    // pointer: dropping `draggedName` there tabs the two together. A host
    // is never dropped into another.
    bool TabDropTarget(const wxString& draggedName, std::string& target) const;

    // Where a window is: "float", a panel name, a host name, a strip name, or "".
    std::string PlaceOf(const std::string& name) const;

    // The layout as data, and back. Loading never fails: names it does not
    // know are skipped, and a perspective that does not check out leaves
    // the panel's clients docked in their default arrangement.
    TDockLayout SaveLayout();
    void LoadLayout(const TDockLayout& layout);
    void ApplyDefaultLayout();
    // The desktop file: the layout and the strips.
    void SaveDesktop(const std::string& fileName);
    void LoadDesktop(const std::string& fileName);

    // Caption colours of the art provider (focused start, end, font; unfocused ...).
    static void SetDockCaptionColors(const wxColour& fs, const wxColour& fe, const wxColour& ff, const wxColour& us,
                                     const wxColour& ue, const wxColour& uf);

    std::function<void()> OnLayoutChanged;
    void Update();

private:
    friend class TDockTabSet;
    class TManager;
    wxAuiPaneInfo PaneInfoFor(TfrmBaseDoc* window) const;
    void ApplyLayout(const TDockLayout& layout);
    void AddPane(TfrmBaseDoc* window);
    TPageControlHost* HostOf(const wxWindow* window) const;
    TPageControlHost* NewHost(const std::string& name);
    void MoveIntoHost(TfrmBaseDoc* window, TPageControlHost* host);
    void TakeOutOfHost(TfrmBaseDoc* window);
    void DissolveIfNeeded(TPageControlHost* host);
    std::string UniqueHostName() const;
    std::string StripNameOf(const std::string& name) const;
    void OnPaneButton(wxAuiManagerEvent& event);
    void OnPaneClose(wxAuiManagerEvent& event);
    void OnSlideTimer(wxTimerEvent& event);
    wxFrame* m_frame;
    std::unique_ptr<wxAuiManager> m_aui;
    std::vector<TfrmBaseDoc*> m_windows;
    // The closed panels: the size to reopen to and the panes they hid.
    struct TClosedPanel {
        int OpenSize = 100;
        std::vector<std::string> Hidden;
    };
    std::map<std::string, TClosedPanel> m_closedPanels;
    std::vector<TPageControlHost*> m_hosts;
    std::map<std::string, TDockTabSet*> m_strips;
    // The host a hidden page left, to go back to when shown again.
    std::map<std::string, std::string> m_lastHost;
    std::string m_slidOut;
    wxTimer m_slideTimer;
    int m_updateCount = 0;
};

}  // namespace inkora
