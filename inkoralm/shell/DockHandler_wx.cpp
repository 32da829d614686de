#include "DockHandler_wx.h"

#include "kw/kwExceptions.h"
#include "shell/InkoraGeneral.h"
#include "kw/kwLibrary.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/dcclient.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace inkora {

namespace {

struct TSide {
    const char* Panel;
    const char* Strip;
    int Direction;
};
const TSide SIDES[] = {
    {"pnlLeftDock", "dtsLeft", wxAUI_DOCK_LEFT},
    {"pnlRightDock", "dtsRight", wxAUI_DOCK_RIGHT},
    {"pnlBottomDock", "dtsBottom", wxAUI_DOCK_BOTTOM},
};
const int STRIP_LAYER = 9;
const int SLIDE_LAYER = 5;

int directionOfPanel(const std::string& panel) {
    for (const TSide& side : SIDES)
        if (panel == side.Panel) return side.Direction;
    return -1;
}

const char* panelOfDirection(int direction) {
    for (const TSide& side : SIDES)
        if (side.Direction == direction) return side.Panel;
    return nullptr;
}

std::string std_(const wxString& text) { return text.utf8_string(); }

// Pane captions and notebook tabs are drawn as they stand, so an ampersand
// shows as itself.
wxString captionText(const std::string& caption) { return wxString::FromUTF8(caption.data(), caption.size()); }

// Button labels treat "&" as a mnemonic marker: doubled, it shows as itself.
wxString buttonLabel(const std::string& caption) {
    wxString text = captionText(caption);
    text.Replace("&", "&&");
    return text;
}

// --- caption art ----------------------------------------------------------------------------

struct TCaptionColors {
    wxColour FocusedStart = wxSystemSettings::GetColour(wxSYS_COLOUR_GRADIENTACTIVECAPTION);
    wxColour FocusedEnd = wxSystemSettings::GetColour(wxSYS_COLOUR_ACTIVECAPTION);
    wxColour FocusedFont = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
    wxColour UnfocusedStart = wxSystemSettings::GetColour(wxSYS_COLOUR_GRADIENTINACTIVECAPTION);
    wxColour UnfocusedEnd = wxSystemSettings::GetColour(wxSYS_COLOUR_INACTIVECAPTION);
    wxColour UnfocusedFont = wxSystemSettings::GetColour(wxSYS_COLOUR_BTNTEXT);
};

TCaptionColors& captionColors() {
    static TCaptionColors colors;
    return colors;
}

// The dock captions: a top-to-bottom gradient in the focused or unfocused
// colours, bold text when focused, an ellipsis when the text does not fit,
// and the close and pin buttons as gradient squares with white glyphs.
class TMyDockArt : public wxAuiDefaultDockArt {
public:
    void DrawCaption(wxDC& dc, wxWindow*, const wxString& text, const wxRect& rect, wxAuiPaneInfo& pane) override {
        const TCaptionColors& c = captionColors();
        bool focused = (pane.state & wxAuiPaneInfo::optionActive) != 0;
        dc.SetPen(wxPen(wxSystemSettings::GetColour(wxSYS_COLOUR_BTNSHADOW)));
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        wxRect frame(rect.x + 2, rect.y, rect.width - 2, rect.height);
        dc.DrawRoundedRectangle(frame, 2);
        frame.Deflate(1);
        dc.GradientFillLinear(frame, focused ? c.FocusedStart : c.UnfocusedStart,
                              focused ? c.FocusedEnd : c.UnfocusedEnd, wxSOUTH);
        int b = std::max(0, rect.height - 6);
        int buttons = 0;
        if (pane.HasCloseButton()) ++buttons;
        if (pane.HasPinButton()) ++buttons;
        wxRect textArea(rect.x + 8, rect.y, rect.width - 8 - buttons * (b + 4) - 2, rect.height);
        if (textArea.width <= 0 || text.empty()) return;
        wxFont font = m_captionFont;
        font.SetWeight(focused ? wxFONTWEIGHT_BOLD : wxFONTWEIGHT_NORMAL);
        dc.SetFont(font);
        dc.SetTextForeground(focused ? c.FocusedFont : c.UnfocusedFont);
        wxString shown = wxControl::Ellipsize(text, dc, wxELLIPSIZE_END, textArea.width, wxELLIPSIZE_FLAGS_NONE);
        wxCoord w = 0, h = 0;
        dc.GetTextExtent(shown, &w, &h);
        dc.SetClippingRegion(textArea);
        dc.DrawText(shown, textArea.x, textArea.y + (textArea.height - h) / 2);
        dc.DestroyClippingRegion();
    }

    void DrawPaneButton(wxDC& dc, wxWindow*, int button, int, const wxRect& rect, wxAuiPaneInfo&) override {
        int side = std::min(rect.width, rect.height) - 4;
        if (side < 4) return;
        wxRect square(rect.x + (rect.width - side) / 2, rect.y + (rect.height - side) / 2, side, side);
        dc.SetPen(*wxBLACK_PEN);
        dc.SetBrush(*wxTRANSPARENT_BRUSH);
        dc.DrawRoundedRectangle(wxRect(square).Inflate(1), 2);
        bool pin = button == wxAUI_BUTTON_PIN;
        dc.GradientFillLinear(square, pin ? wxColour(100, 149, 237) : wxColour(160, 160, 164),
                              pin ? wxColour(0, 0, 139) : *wxBLACK, wxSOUTH);
        wxRect inner = wxRect(square).Deflate(1);
        if (pin) {
            dc.SetPen(*wxWHITE_PEN);
            int cx = inner.x + inner.width / 2, cy = inner.y + inner.height / 2, x = cx - 1;
            dc.DrawLine(x, cy - 3, x + 5, cy - 3);
            dc.DrawLine(x + 5, cy - 3, x + 5, cy + 1);
            dc.DrawLine(x + 5, cy + 1, x - 1, cy + 1);
            dc.DrawLine(x - 1, cy - 4, x - 1, cy + 4);
            dc.DrawLine(x, cy, x + 6, cy);
            dc.DrawLine(x - 4, cy - 1, x, cy - 1);
        } else {
            dc.SetPen(wxPen(*wxWHITE, 2));
            dc.DrawLine(inner.GetLeft() + 1, inner.GetTop() + 1, inner.GetRight() - 1, inner.GetBottom() - 1);
            dc.DrawLine(inner.GetLeft() + 1, inner.GetBottom() - 1, inner.GetRight() - 1, inner.GetTop() + 1);
        }
    }
};

}  // namespace

// --- the toolkit's manager with the drop onto a docked window -------------------------------------

class TDockHandler::TManager : public wxAuiManager {
public:
    explicit TManager(TDockHandler& handler) : m_handler(handler) {}

protected:
    bool ProcessDockResult(wxAuiPaneInfo& target, const wxAuiPaneInfo& newPos) override {
        std::string onto;
        if (m_handler.TabDropTarget(target.name, onto)) {
            // While the button is held this only refuses the hint; the
            // release tabs the two together.
            if (!wxGetMouseState().LeftIsDown()) {
                std::string dragged = std_(target.name);
                m_handler.CallAfter([this, dragged, onto] { m_handler.DropOnto(dragged, onto); });
            }
            return false;
        }
        return wxAuiManager::ProcessDockResult(target, newPos);
    }

private:
    TDockHandler& m_handler;
};

// --- tool window ------------------------------------------------------------------------------

TfrmBaseDoc::TfrmBaseDoc(wxWindow* parent, const std::string& name, const std::string& caption)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 200), wxTAB_TRAVERSAL, name), m_caption(caption) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_statusBar = new wxPanel(this, wxID_ANY, wxDefaultPosition, wxSize(-1, 30));
    m_opacity = new wxSlider(m_statusBar, wxID_ANY, 255, 32, 255, wxDefaultPosition, wxSize(100, -1));
    m_opacity->SetPageSize(16);
    m_opacity->SetToolTip("Adjusts the transparancy level of the window");
    m_opacity->Bind(wxEVT_SLIDER, [this](wxCommandEvent&) { SetOpacity(m_opacity->GetValue()); });
    auto* bar = new wxBoxSizer(wxHORIZONTAL);
    bar->AddStretchSpacer();
    bar->Add(m_opacity, 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 25);
    m_statusBar->SetSizer(bar);
    column->Add(m_statusBar, 0, wxEXPAND);
    SetSizer(column);
    m_statusBar->Hide();
}

void TfrmBaseDoc::SetContent(wxWindow* content) {
    m_content = content;
    if (content != nullptr) GetSizer()->Insert(0, content, 1, wxEXPAND);
    Layout();
}

int TfrmBaseDoc::Opacity() const { return m_opacity->GetValue(); }

void TfrmBaseDoc::SetOpacity(int alpha) {
    alpha = kw::EnsureInRange(alpha, 32, 255);
    if (m_opacity->GetValue() != alpha) m_opacity->SetValue(alpha);
    // Only a floating window's own frame, never the main window.
    auto* frame = dynamic_cast<wxAuiFloatingFrame*>(wxGetTopLevelParent(this));
    if (frame != nullptr && frame->CanSetTransparent()) frame->SetTransparent(wxByte(alpha));
}

void TfrmBaseDoc::UpdateBaseDocStatusBar(bool floating) {
    if (m_statusBar->IsShown() == floating) return;
    m_statusBar->Show(floating);
    Layout();
    if (floating) SetOpacity(Opacity());
}

void TfrmBaseDoc::SetEditorColors(const wxColour& panel, const wxColour&, const wxColour& content) {
    SetBackgroundColour(panel);
    m_statusBar->SetBackgroundColour(panel);
    if (m_content != nullptr) m_content->SetBackgroundColour(content);
    Refresh();
}

// --- page-control host ----------------------------------------------------------------------

TPageControlHost::TPageControlHost(wxWindow* parent, const std::string& name)
    : wxAuiNotebook(parent, wxID_ANY, wxDefaultPosition, wxSize(250, 200),
                    wxAUI_NB_TOP | wxAUI_NB_TAB_MOVE | wxAUI_NB_SCROLL_BUTTONS) {
    SetName(name);
    Bind(wxEVT_AUINOTEBOOK_TAB_RIGHT_UP, [this](wxAuiNotebookEvent&) { ShowTabMenu(); });
}

void TPageControlHost::SetTabPos(int position) {
    if (position != 0 && position != 2) return;
    m_tabPos = position;
    long style = GetWindowStyleFlag() & ~(wxAUI_NB_TOP | wxAUI_NB_BOTTOM);
    SetWindowStyleFlag(style | (position == 2 ? wxAUI_NB_BOTTOM : wxAUI_NB_TOP));
    Refresh();
}

void TPageControlHost::ShowTabMenu() {
    // The tab position menu: top or bottom.
    wxMenu menu;
    menu.AppendRadioItem(1, "Top")->Check(m_tabPos == 0);
    menu.AppendRadioItem(2, "Bottom")->Check(m_tabPos == 2);
    switch (GetPopupMenuSelectionFromUser(menu)) {
        case 1: SetTabPos(0); break;
        case 2: SetTabPos(2); break;
        default: break;
    }
}

std::string TPageControlHost::ActivePageCaption() const {
    int page = GetSelection();
    return page < 0 ? std::string() : std_(GetPageText(size_t(page)));
}

// --- auto-hide strip ------------------------------------------------------------------------

TDockTabSet::TDockTabSet(wxWindow* parent, const std::string& name, int direction, const std::string& destination,
                         TDockHandler& handler)
    : wxPanel(parent, wxID_ANY, wxDefaultPosition, wxSize(24, 24), wxTAB_TRAVERSAL, name),
      m_direction(direction),
      m_destination(destination),
      m_handler(handler) {
    SetSizer(new wxBoxSizer(direction == wxAUI_DOCK_BOTTOM ? wxHORIZONTAL : wxVERTICAL));
}

void TDockTabSet::AddTab(const std::string& windowName, const std::string& caption) {
    if (std::find(m_tabs.begin(), m_tabs.end(), windowName) != m_tabs.end()) return;
    m_tabs.push_back(windowName);
    m_captions[windowName] = caption;
    Rebuild();
    if (OnTabsChanged) OnTabsChanged(*this);
}

void TDockTabSet::RemoveTab(const std::string& windowName) {
    auto it = std::find(m_tabs.begin(), m_tabs.end(), windowName);
    if (it == m_tabs.end()) return;
    m_tabs.erase(it);
    m_captions.erase(windowName);
    Rebuild();
    if (OnTabsChanged) OnTabsChanged(*this);
}

void TDockTabSet::Rebuild() {
    GetSizer()->Clear(true);
    for (const std::string& name : m_tabs) {
        wxString label = buttonLabel(m_captions[name]);
        wxButton* tab = nullptr;
        if (m_direction == wxAUI_DOCK_BOTTOM) {
            tab = new wxButton(this, wxID_ANY, label, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        } else {
            // Side strips: the caption runs down the tab, one letter a line.
            wxString down;
            for (wxUniChar ch : captionText(m_captions[name])) down << (ch == '&' ? wxString("&&") : wxString(ch)) << '\n';
            down.RemoveLast();
            tab = new wxButton(this, wxID_ANY, down, wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
        }
        tab->SetName(name);
        tab->SetToolTip(captionText(m_captions[name]));
        tab->Bind(wxEVT_BUTTON, [this, name](wxCommandEvent&) {
            // The end of a drag is no click.
            if (!m_dragging) m_handler.SlideOut(name);
            m_dragging = false;
        });
        BindDrag(tab, name);
        GetSizer()->Add(tab, 0, wxALL, 1);
    }
    Layout();
}

void TDockTabSet::BindDrag(wxWindow* tab, const std::string& windowName) {
    tab->Bind(wxEVT_LEFT_DOWN, [this, tab, windowName](wxMouseEvent& event) {
        m_pressed = windowName;
        m_pressedAt = tab->ClientToScreen(event.GetPosition());
        m_dragging = false;
        event.Skip();
    });
    tab->Bind(wxEVT_MOTION, [this, tab, windowName](wxMouseEvent& event) {
        event.Skip();
        if (m_pressed != windowName || !event.LeftIsDown()) return;
        const wxPoint at = tab->ClientToScreen(event.GetPosition());
        if (!m_dragging) {
            const int dx = wxSystemSettings::GetMetric(wxSYS_DRAG_X), dy = wxSystemSettings::GetMetric(wxSYS_DRAG_Y);
            if (std::abs(at.x - m_pressedAt.x) <= std::max(dx, 3) && std::abs(at.y - m_pressedAt.y) <= std::max(dy, 3))
                return;
            m_dragging = true;
        }
        m_handler.ShowStripDropHint(windowName, at);
    });
    tab->Bind(wxEVT_LEFT_UP, [this, tab, windowName](wxMouseEvent& event) {
        const bool dropped = m_pressed == windowName && m_dragging;
        m_pressed.clear();
        event.Skip();
        if (!dropped) return;
        m_handler.HideStripDropHint();
        // The tab goes away with its window: the drop runs after this event.
        const wxPoint at = tab->ClientToScreen(event.GetPosition());
        CallAfter([this, windowName, at] {
            m_dragging = false;
            m_handler.DropFromStrip(windowName, at);
        });
    });
    tab->Bind(wxEVT_MOUSE_CAPTURE_LOST, [this](wxMouseCaptureLostEvent&) {
        m_pressed.clear();
        m_dragging = false;
        m_handler.HideStripDropHint();
    });
}

// --- the handler ----------------------------------------------------------------------------

TDockHandler::TDockHandler(wxFrame* frame, wxWindow* centre)
    : m_frame(frame), m_aui(std::make_unique<TManager>(*this)), m_slideTimer(this) {
    m_aui->SetManagedWindow(frame);
    m_aui->SetArtProvider(new TMyDockArt);
    m_aui->SetFlags(wxAUI_MGR_DEFAULT | wxAUI_MGR_ALLOW_ACTIVE_PANE | wxAUI_MGR_LIVE_RESIZE);
    m_aui->AddPane(centre, wxAuiPaneInfo().Name("pnlEditor").CenterPane().PaneBorder(false));
    for (const TSide& side : SIDES) {
        auto* strip = new TDockTabSet(frame, side.Strip, side.Direction, side.Panel, *this);
        strip->OnTabsChanged = [this](TDockTabSet& changed) {
            m_aui->GetPane(&changed).Show(!changed.Tabs().empty());
            Update();
        };
        m_strips[side.Strip] = strip;
        wxSize size = side.Direction == wxAUI_DOCK_BOTTOM ? wxSize(-1, 28) : wxSize(28, -1);
        m_aui->AddPane(strip, wxAuiPaneInfo()
                                  .Name(side.Strip)
                                  .Direction(side.Direction)
                                  .Layer(STRIP_LAYER)
                                  .CaptionVisible(false)
                                  .PaneBorder(false)
                                  .Resizable(false)
                                  .Floatable(false)
                                  .Movable(false)
                                  .DockFixed()
                                  .BestSize(size)
                                  .MinSize(size)
                                  .Hide());
    }
    frame->Bind(wxEVT_AUI_PANE_BUTTON, &TDockHandler::OnPaneButton, this);
    frame->Bind(wxEVT_AUI_PANE_CLOSE, &TDockHandler::OnPaneClose, this);
    Bind(wxEVT_TIMER, &TDockHandler::OnSlideTimer, this, m_slideTimer.GetId());
    m_aui->Update();
}

TDockHandler::~TDockHandler() {
    m_slideTimer.Stop();
    m_frame->Unbind(wxEVT_AUI_PANE_BUTTON, &TDockHandler::OnPaneButton, this);
    m_frame->Unbind(wxEVT_AUI_PANE_CLOSE, &TDockHandler::OnPaneClose, this);
    m_aui->UnInit();
}

void TDockHandler::SetDockCaptionColors(const wxColour& fs, const wxColour& fe, const wxColour& ff,
                                        const wxColour& us, const wxColour& ue, const wxColour& uf) {
    captionColors() = TCaptionColors{fs, fe, ff, us, ue, uf};
}

wxAuiPaneInfo TDockHandler::PaneInfoFor(TfrmBaseDoc* window) const {
    return wxAuiPaneInfo()
        .Name(window->GetName())
        .Caption(captionText(window->Caption()))
        .CloseButton(true)
        .PinButton(true)
        .DestroyOnClose(false)
        .BestSize(340, 220)
        .MinSize(80, 60)
        .FloatingSize(340, 260)
        .Float()
        .Hide();
}

void TDockHandler::AddPane(TfrmBaseDoc* window) { m_aui->AddPane(window, PaneInfoFor(window)); }

TfrmBaseDoc* TDockHandler::RegisterToolWindow(const std::string& name, const std::string& caption,
                                              const TToolWindowCreator& creator) {
    if (name.empty() || FindToolWindow(name) != nullptr || FindHost(name) != nullptr)
        throw EInkoraUnknownException("Tool window name in use: " + name);
    auto* window = new TfrmBaseDoc(m_frame, name, caption);
    if (creator) window->SetContent(creator(*window));
    m_windows.push_back(window);
    AddPane(window);
    m_aui->Update();
    return window;
}

TfrmBaseDoc* TDockHandler::FindToolWindow(const std::string& name) const {
    for (TfrmBaseDoc* window : m_windows)
        if (window->GetName() == name) return window;
    return nullptr;
}

std::vector<std::string> TDockHandler::ToolWindowNames() const {
    std::vector<std::string> names;
    for (TfrmBaseDoc* window : m_windows) names.push_back(std_(window->GetName()));
    return names;
}

TPageControlHost* TDockHandler::FindHost(const std::string& name) const {
    for (TPageControlHost* host : m_hosts)
        if (host->GetName() == name) return host;
    return nullptr;
}

std::vector<std::string> TDockHandler::HostNames() const {
    std::vector<std::string> names;
    for (TPageControlHost* host : m_hosts) names.push_back(std_(host->GetName()));
    return names;
}

TPageControlHost* TDockHandler::HostOf(const wxWindow* window) const {
    for (TPageControlHost* host : m_hosts)
        if (host->GetPageIndex(const_cast<wxWindow*>(window)) != wxNOT_FOUND) return host;
    return nullptr;
}

std::string TDockHandler::UniqueHostName() const {
    auto taken = [this](const std::string& name) { return FindHost(name) != nullptr || FindToolWindow(name) != nullptr; };
    if (!taken("PageControlHost")) return "PageControlHost";
    for (int n = 1;; ++n)
        if (!taken("PageControlHost_" + std::to_string(n))) return "PageControlHost_" + std::to_string(n);
}

TPageControlHost* TDockHandler::NewHost(const std::string& name) {
    auto* host = new TPageControlHost(m_frame, name);
    m_hosts.push_back(host);
    // A tab dragged out of the host and let go elsewhere takes its window out
    // to float where it was dropped.
    host->Bind(wxEVT_AUINOTEBOOK_END_DRAG, [this, host](wxAuiNotebookEvent& event) {
        auto* tabs = dynamic_cast<wxAuiTabCtrl*>(event.GetEventObject());
        wxWindow* page = tabs != nullptr ? tabs->GetWindowFromIdx(size_t(event.GetSelection())) : nullptr;
        wxPoint at = wxGetMousePosition();
        if (page != nullptr && !host->GetScreenRect().Contains(at)) {
            std::string name = std_(page->GetName());
            wxSize size = page->GetSize();
            CallAfter([this, name, at, size] {
                if (FindToolWindow(name) == nullptr || HostOf(FindToolWindow(name)) == nullptr) return;
                Undock(name);
                FloatAt(name, wxRect(at, size));
            });
        }
        event.Skip();
    });
    host->Bind(wxEVT_AUINOTEBOOK_PAGE_CHANGED, [this, host](wxAuiNotebookEvent& event) {
        m_aui->GetPane(host).Caption(captionText(host->ActivePageCaption()));
        m_aui->Update();
        event.Skip();
    });
    return host;
}

void TDockHandler::MoveIntoHost(TfrmBaseDoc* window, TPageControlHost* host) {
    if (m_aui->GetPane(window).IsOk()) m_aui->DetachPane(window);
    window->UpdateBaseDocStatusBar(false);
    window->Show();
    host->AddPage(window, captionText(window->Caption()), true);
}

void TDockHandler::TakeOutOfHost(TfrmBaseDoc* window) {
    TPageControlHost* host = HostOf(window);
    if (host == nullptr) return;
    host->RemovePage(size_t(host->GetPageIndex(window)));
    window->Reparent(m_frame);
    AddPane(window);
}

void TDockHandler::DissolveIfNeeded(TPageControlHost* host) {
    if (host->GetPageCount() > 1) return;
    host->Dissolving = true;
    wxAuiPaneInfo place = m_aui->GetPane(host);
    if (host->GetPageCount() == 1) {
        // The last window takes the host's place.
        auto* last = static_cast<TfrmBaseDoc*>(host->GetPage(0));
        host->RemovePage(0);
        last->Reparent(m_frame);
        wxAuiPaneInfo info = PaneInfoFor(last);
        info.dock_direction = place.dock_direction;
        info.dock_layer = place.dock_layer;
        info.dock_row = place.dock_row;
        info.dock_pos = place.dock_pos;
        info.best_size = place.best_size;
        info.floating_pos = place.floating_pos;
        info.floating_size = place.floating_size;
        if (place.IsFloating()) {
            info.Float();
        } else {
            info.Dock();
        }
        info.Show(place.IsShown());
        m_aui->AddPane(last, info);
    }
    m_aui->DetachPane(host);
    m_hosts.erase(std::find(m_hosts.begin(), m_hosts.end(), host));
    host->Destroy();
}

std::string TDockHandler::StripNameOf(const std::string& name) const {
    for (const auto& [stripName, strip] : m_strips)
        if (std::find(strip->Tabs().begin(), strip->Tabs().end(), name) != strip->Tabs().end()) return stripName;
    return std::string();
}

TDockTabSet* TDockHandler::Strip(const std::string& stripName) const {
    auto it = m_strips.find(stripName);
    return it == m_strips.end() ? nullptr : it->second;
}

std::string TDockHandler::PlaceOf(const std::string& name) const {
    if (std::string strip = StripNameOf(name); !strip.empty()) return strip;
    wxWindow* window = FindToolWindow(name);
    if (window == nullptr) window = FindHost(name);
    if (window == nullptr) return std::string();
    if (TPageControlHost* host = HostOf(window)) return std_(host->GetName());
    wxAuiPaneInfo& pane = m_aui->GetPane(window);
    if (!pane.IsOk()) return std::string();
    if (pane.IsFloating()) return "float";
    const char* panel = panelOfDirection(pane.dock_direction);
    return panel != nullptr ? panel : std::string();
}

bool TDockHandler::IsShown(const std::string& name) const {
    TfrmBaseDoc* window = FindToolWindow(name);
    if (window == nullptr) return false;
    if (TPageControlHost* host = HostOf(window)) return m_aui->GetPane(host).IsShown();
    return m_aui->GetPane(window).IsShown();
}

void TDockHandler::ClosePanel(const std::string& panel) {
    const int direction = directionOfPanel(panel);
    if (direction < 0 || m_closedPanels.count(panel) != 0) return;
    TClosedPanel closed;
    int size = 0;
    wxAuiPaneInfoArray& panes = m_aui->GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        wxAuiPaneInfo& pane = panes[i];
        const std::string name = std_(pane.name);
        const bool ours = FindToolWindow(name) != nullptr || FindHost(name) != nullptr;
        if (!ours || !pane.IsDocked() || !pane.IsShown() || pane.dock_direction != direction ||
            pane.dock_layer >= STRIP_LAYER || !StripNameOf(name).empty())
            continue;
        const wxSize shown = pane.window->GetSize();
        size = std::max(size, direction == wxAUI_DOCK_BOTTOM ? shown.y : shown.x);
        closed.Hidden.push_back(name);
        pane.Hide();
    }
    closed.OpenSize = size > 0 ? size : 100;
    m_closedPanels[panel] = closed;
    Update();
}

void TDockHandler::OpenPanel(const std::string& panel) {
    auto found = m_closedPanels.find(panel);
    if (found == m_closedPanels.end()) return;
    const TClosedPanel closed = found->second;
    m_closedPanels.erase(found);
    const int direction = directionOfPanel(panel);
    for (const std::string& name : closed.Hidden) {
        wxAuiPaneInfo& pane = m_aui->GetPane(wxString::FromUTF8(name));
        // Only what is still docked on this side comes back here.
        if (!pane.IsOk() || !pane.IsDocked() || pane.dock_direction != direction) continue;
        if (direction == wxAUI_DOCK_BOTTOM)
            pane.BestSize(pane.best_size.x, closed.OpenSize);
        else
            pane.BestSize(closed.OpenSize, pane.best_size.y);
        pane.Show();
    }
    Update();
}

bool TDockHandler::IsPanelClosed(const std::string& panel) const { return m_closedPanels.count(panel) != 0; }

bool TDockHandler::PanelHasWindows(const std::string& panel) const {
    if (auto closed = m_closedPanels.find(panel); closed != m_closedPanels.end()) return !closed->second.Hidden.empty();
    const int direction = directionOfPanel(panel);
    if (direction < 0) return false;
    const wxAuiPaneInfoArray& panes = m_aui->GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        const wxAuiPaneInfo& pane = panes[i];
        const std::string name = std_(pane.name);
        const bool ours = FindToolWindow(name) != nullptr || FindHost(name) != nullptr;
        if (ours && pane.IsDocked() && pane.IsShown() && pane.dock_direction == direction &&
            pane.dock_layer < STRIP_LAYER && StripNameOf(name).empty())
            return true;
    }
    return false;
}

bool TDockHandler::IsDockSiteOpen(const std::string& name) const {
    TfrmBaseDoc* window = FindToolWindow(name);
    if (window == nullptr) return false;
    if (!StripNameOf(name).empty()) return true;
    wxWindow* placed = window;
    if (TPageControlHost* host = HostOf(window)) placed = host;
    const wxAuiPaneInfo& pane = m_aui->GetPane(placed);
    if (!pane.IsOk() || !pane.IsDocked()) return true;
    const char* panel = panelOfDirection(pane.dock_direction);
    return panel == nullptr || !IsPanelClosed(panel);
}

void TDockHandler::SetShown(const std::string& name, bool show) {
    TfrmBaseDoc* window = FindToolWindow(name);
    if (window == nullptr) return;
    // Showing a window of a closed panel opens the panel.
    if (show && !IsDockSiteOpen(name)) OpenPanel(PlaceOf(HostOf(window) ? std_(HostOf(window)->GetName()) : name));
    if (!StripNameOf(name).empty()) {
        if (show) SlideOut(name);
        return;
    }
    TPageControlHost* host = HostOf(window);
    if (!show && host != nullptr) {
        // A hidden page leaves its host, which closes when nothing is left in it.
        m_lastHost[name] = std_(host->GetName());
        TakeOutOfHost(window);
        if (host->GetPageCount() == 0) {
            DissolveIfNeeded(host);
        } else {
            m_aui->GetPane(host).Caption(captionText(host->ActivePageCaption()));
        }
    } else if (show && host == nullptr && m_lastHost.count(name) != 0) {
        // Shown again: back into its host while that is still there.
        TPageControlHost* last = FindHost(m_lastHost[name]);
        m_lastHost.erase(name);
        if (last != nullptr) {
            MoveIntoHost(window, last);
            m_aui->GetPane(last).Caption(captionText(last->ActivePageCaption())).Show();
            Update();
            return;
        }
    }
    if ((host = HostOf(window)) != nullptr) {
        if (show) host->SetSelection(size_t(host->GetPageIndex(window)));
        m_aui->GetPane(host).Show(show);
    } else {
        m_aui->GetPane(window).Show(show);
    }
    Update();
}

void TDockHandler::DockInto(const std::string& name, const std::string& panel) {
    int direction = directionOfPanel(panel);
    TfrmBaseDoc* window = FindToolWindow(name);
    if (window == nullptr || direction < 0) return;
    if (TPageControlHost* host = HostOf(window)) {
        TakeOutOfHost(window);
        DissolveIfNeeded(host);
    }
    if (std::string strip = StripNameOf(name); !strip.empty()) m_strips[strip]->RemoveTab(name);
    // A closed panel keeps what is docked into it hidden until it opens.
    auto closed = m_closedPanels.find(panel);
    const bool open = closed == m_closedPanels.end();
    if (!open && std::find(closed->second.Hidden.begin(), closed->second.Hidden.end(), name) == closed->second.Hidden.end())
        closed->second.Hidden.push_back(name);
    m_aui->GetPane(window).Dock().Direction(direction).Layer(0).Row(0).Position(99).Show(open);
    Update();
}

void TDockHandler::FloatAt(const std::string& name, const wxRect& rect) {
    TfrmBaseDoc* window = FindToolWindow(name);
    if (window == nullptr) return;
    if (TPageControlHost* host = HostOf(window)) {
        TakeOutOfHost(window);
        DissolveIfNeeded(host);
    }
    if (std::string strip = StripNameOf(name); !strip.empty()) m_strips[strip]->RemoveTab(name);
    wxAuiPaneInfo& pane = m_aui->GetPane(window);
    pane.Float().FloatingPosition(rect.GetPosition()).FloatingSize(rect.GetSize()).Show();
    if (pane.frame != nullptr) pane.frame->SetSize(rect);
    Update();
}

void TDockHandler::DropOnto(const std::string& dragged, const std::string& target) {
    TfrmBaseDoc* window = FindToolWindow(dragged);
    if (window == nullptr || dragged == target) return;
    TPageControlHost* host = FindHost(target);
    if (host == nullptr) {
        TfrmBaseDoc* onto = FindToolWindow(target);
        if (onto == nullptr) return;
        host = HostOf(onto);
        if (host == nullptr) {
            // A new host takes the target's place and the target becomes its first page.
            wxAuiPaneInfo place = m_aui->GetPane(onto);
            host = NewHost(UniqueHostName());
            MoveIntoHost(onto, host);
            wxAuiPaneInfo info = place;
            info.window = host;
            info.frame = nullptr;
            info.Name(host->GetName()).Caption(captionText(onto->Caption())).PinButton(true).Show();
            m_aui->AddPane(host, info);
        }
    }
    if (HostOf(window) == host) return;
    if (TPageControlHost* old = HostOf(window)) {
        TakeOutOfHost(window);
        DissolveIfNeeded(old);
    }
    if (std::string strip = StripNameOf(dragged); !strip.empty()) m_strips[strip]->RemoveTab(dragged);
    MoveIntoHost(window, host);
    m_aui->GetPane(host).Caption(captionText(host->ActivePageCaption())).Show();
    Update();
}

void TDockHandler::Undock(const std::string& name) {
    TfrmBaseDoc* window = FindToolWindow(name);
    TPageControlHost* host = window == nullptr ? nullptr : HostOf(window);
    if (host == nullptr) return;
    wxRect rect = window->GetScreenRect();
    TakeOutOfHost(window);
    m_aui->GetPane(window).Float().FloatingPosition(rect.GetPosition()).FloatingSize(rect.GetSize()).Show();
    DissolveIfNeeded(host);
    Update();
}

bool TDockHandler::TabDropTarget(const wxString& draggedName, std::string& target) const {
    if (FindToolWindow(std_(draggedName)) == nullptr) return false;  // hosts are not tabbed into others
    wxPoint mouse = wxGetMousePosition();
    auto middleHit = [&](wxWindow* window) {
        if (window == nullptr || !window->IsShownOnScreen()) return false;
        wxRect rect = window->GetScreenRect();
        rect.Deflate(rect.width / 5, rect.height / 5);
        return rect.Contains(mouse);
    };
    for (TfrmBaseDoc* window : m_windows) {
        if (window->GetName() == draggedName || HostOf(window) != nullptr) continue;
        const wxAuiPaneInfo& pane = m_aui->GetPane(window);
        if (pane.IsOk() && pane.IsDocked() && pane.IsShown() && middleHit(window)) {
            target = std_(window->GetName());
            return true;
        }
    }
    for (TPageControlHost* host : m_hosts) {
        const wxAuiPaneInfo& pane = m_aui->GetPane(host);
        if (pane.IsOk() && pane.IsDocked() && pane.IsShown() && middleHit(host)) {
            target = std_(host->GetName());
            return true;
        }
    }
    return false;
}

// --- strips -------------------------------------------------------------------------------------

void TDockHandler::SendToStrip(const std::string& name) {
    TfrmBaseDoc* window = FindToolWindow(name);
    if (window == nullptr) return;
    wxWindow* paneWindow = window;
    if (TPageControlHost* host = HostOf(window)) {
        // The pin of a host sends every page to the strip, one tab each.
        for (size_t i = host->GetPageCount(); i-- > 0;) {
            auto* page = static_cast<TfrmBaseDoc*>(host->GetPage(i));
            if (page != window) SendToStrip(std_(page->GetName()));
        }
        paneWindow = HostOf(window) != nullptr ? static_cast<wxWindow*>(HostOf(window)) : window;
        if (paneWindow != window) {
            TakeOutOfHost(window);
            DissolveIfNeeded(static_cast<TPageControlHost*>(paneWindow));
        }
    }
    wxAuiPaneInfo& pane = m_aui->GetPane(window);
    int direction = pane.IsDocked() && panelOfDirection(pane.dock_direction) != nullptr ? pane.dock_direction
                                                                                         : int(wxAUI_DOCK_RIGHT);
    for (const TSide& side : SIDES) {
        if (side.Direction != direction) continue;
        pane.Dock().Direction(direction).Layer(0).Hide();
        m_strips[side.Strip]->AddTab(name, window->Caption());
    }
    Update();
}

void TDockHandler::BackFromStrip(const std::string& name) {
    std::string strip = StripNameOf(name);
    TfrmBaseDoc* window = FindToolWindow(name);
    if (strip.empty() || window == nullptr) return;
    if (m_slidOut == name) {
        m_slidOut.clear();
        m_slideTimer.Stop();
    }
    m_strips[strip]->RemoveTab(name);
    m_aui->GetPane(window).Dock().Direction(m_strips[strip]->Direction()).Layer(0).Show();
    Update();
    window->SetFocus();
}

void TDockHandler::SlideOut(const std::string& name) {
    std::string strip = StripNameOf(name);
    TfrmBaseDoc* window = FindToolWindow(name);
    if (strip.empty() || window == nullptr) return;
    if (!m_slidOut.empty() && m_slidOut != name)
        if (TfrmBaseDoc* other = FindToolWindow(m_slidOut)) m_aui->GetPane(other).Hide();
    m_slidOut = name;
    // Beside the strip, above the docked panes.
    m_aui->GetPane(window).Dock().Direction(m_strips[strip]->Direction()).Layer(SLIDE_LAYER).Show();
    Update();
    m_slideTimer.Start(700);
}

std::string TDockHandler::StripDropTarget(const std::string& name, const wxPoint& at, wxRect& zone) const {
    const std::string strip = StripNameOf(name);
    zone = wxRect(at, wxSize(340, 260));
    if (strip.empty() || !m_frame->GetScreenRect().Contains(at)) return "float";
    // Let go on a strip: the window stays where it was.
    for (const auto& [stripName, tabs] : m_strips) {
        if (tabs->IsShownOnScreen() && tabs->GetScreenRect().Contains(at)) {
            zone = m_strips.at(strip)->GetScreenRect();
            return strip;
        }
    }
    // Onto a docked window: its panel.
    const wxAuiPaneInfoArray& panes = m_aui->GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        const wxAuiPaneInfo& pane = panes[i];
        const std::string paneName = std_(pane.name);
        const bool ours = FindToolWindow(paneName) != nullptr || FindHost(paneName) != nullptr;
        const char* panel = panelOfDirection(pane.dock_direction);
        if (!ours || panel == nullptr || !pane.IsDocked() || !pane.IsShown() || pane.dock_layer != 0 ||
            !StripNameOf(paneName).empty() || !pane.window->GetScreenRect().Contains(at))
            continue;
        zone = pane.window->GetScreenRect();
        return panel;
    }
    // Near an edge of the editing area: the panel of that edge, open or
    // closed, in the fifth of the area beside the edge.
    const wxAuiPaneInfo& centre = m_aui->GetPane("pnlEditor");
    if (!centre.IsOk() || !centre.window->GetScreenRect().Contains(at)) return "float";
    const wxRect area = centre.window->GetScreenRect();
    const int bandX = std::max(1, area.width / 5), bandY = std::max(1, area.height / 5);
    struct TEdge {
        int Distance, Band;
        const char* Panel;
        wxRect Zone;
    } edges[] = {
        {at.x - area.x, bandX, "pnlLeftDock", wxRect(area.x, area.y, bandX, area.height)},
        {area.GetRight() - at.x, bandX, "pnlRightDock", wxRect(area.GetRight() - bandX + 1, area.y, bandX, area.height)},
        {area.GetBottom() - at.y, bandY, "pnlBottomDock", wxRect(area.x, area.GetBottom() - bandY + 1, area.width, bandY)},
    };
    const TEdge* nearest = nullptr;
    for (const TEdge& edge : edges)
        if (edge.Distance < edge.Band && (nearest == nullptr || edge.Distance < nearest->Distance)) nearest = &edge;
    if (nearest == nullptr) return "float";
    zone = nearest->Zone;
    return nearest->Panel;
}

void TDockHandler::ShowStripDropHint(const std::string& name, const wxPoint& at) {
    wxRect zone;
    StripDropTarget(name, at, zone);
    m_aui->ShowHint(zone);
}

void TDockHandler::HideStripDropHint() { m_aui->HideHint(); }

void TDockHandler::DropFromStrip(const std::string& name, const wxPoint& at) {
    const std::string strip = StripNameOf(name);
    if (strip.empty()) return;
    wxRect zone;
    const std::string target = StripDropTarget(name, at, zone);
    if (target == strip) return;
    if (m_slidOut == name) {
        m_slidOut.clear();
        m_slideTimer.Stop();
    }
    // A window slid out of the strip sits on a layer of its own.
    m_aui->GetPane(FindToolWindow(name)).Layer(0);
    if (target == "float") {
        FloatAt(name, zone);
    } else {
        DockInto(name, target);
    }
    TDockTabSet* tabs = m_strips[strip];
    if (tabs->OnUnDock) tabs->OnUnDock(*tabs, name, target);
}

void TDockHandler::OnSlideTimer(wxTimerEvent&) {
    TfrmBaseDoc* window = FindToolWindow(m_slidOut);
    if (window == nullptr || StripNameOf(m_slidOut).empty()) {
        m_slidOut.clear();
        m_slideTimer.Stop();
        return;
    }
    // Closes a moment after the mouse and the focus have left it.
    wxWindow* focus = wxWindow::FindFocus();
    bool focused = focus != nullptr && (focus == window || window->IsDescendant(focus));
    bool hovered = window->GetScreenRect().Inflate(24).Contains(wxGetMousePosition());
    if (focused || hovered) return;
    m_aui->GetPane(window).Layer(0).Hide();
    m_slidOut.clear();
    m_slideTimer.Stop();
    Update();
}

void TDockHandler::OnPaneButton(wxAuiManagerEvent& event) {
    wxAuiPaneInfo* pane = event.GetPane();
    if (event.GetButton() != wxAUI_BUTTON_PIN || pane == nullptr) {
        event.Skip();
        return;
    }
    std::string name = std_(pane->name);
    if (TPageControlHost* host = FindHost(name)) {
        if (host->GetPageCount() > 0) name = std_(host->GetPage(0)->GetName());
    }
    if (!StripNameOf(name).empty()) {
        CallAfter([this, name] { BackFromStrip(name); });
    } else {
        CallAfter([this, name] { SendToStrip(name); });
    }
}

void TDockHandler::OnPaneClose(wxAuiManagerEvent& event) {
    wxAuiPaneInfo* pane = event.GetPane();
    if (pane != nullptr) {
        std::string name = std_(pane->name);
        if (std::string strip = StripNameOf(name); !strip.empty()) {
            CallAfter([this, name, strip] {
                if (m_slidOut == name) m_slidOut.clear();
                if (TfrmBaseDoc* window = FindToolWindow(name)) m_aui->GetPane(window).Layer(0);
                m_strips[strip]->RemoveTab(name);
            });
        }
    }
    event.Skip();
}

void TDockHandler::Update() {
    if (m_updateCount > 0) return;
    m_aui->Update();
    for (TfrmBaseDoc* window : m_windows) {
        const wxAuiPaneInfo& pane = m_aui->GetPane(window);
        window->UpdateBaseDocStatusBar(pane.IsOk() && pane.IsFloating());
    }
    if (OnLayoutChanged) OnLayoutChanged();
}

// --- layout -------------------------------------------------------------------------------------

TDockLayout TDockHandler::SaveLayout() {
    TDockLayout layout;
    auto recordOf = [this](wxWindow* window) {
        TToolWindowRecord record;
        const wxAuiPaneInfo& pane = m_aui->GetPane(window);
        bool floating = pane.IsOk() && pane.IsFloating();
        wxRect rect = floating ? (pane.frame != nullptr ? pane.frame->GetScreenRect()
                                                        : wxRect(pane.floating_pos, pane.floating_size))
                               : window->GetScreenRect();
        record.Left = rect.x;
        record.Top = rect.y;
        record.Width = rect.width > 0 ? rect.width : 200;
        record.Height = rect.height > 0 ? rect.height : 200;
        record.Visible = pane.IsOk() ? pane.IsShown() : window->IsShown();
        // A window hidden only because its panel is closed counts as shown.
        for (const auto& [panel, closed] : m_closedPanels)
            if (std::find(closed.Hidden.begin(), closed.Hidden.end(), std_(window->GetName())) != closed.Hidden.end())
                record.Visible = true;
        record.Floating = floating || !pane.IsOk() || !pane.IsDocked();
        return record;
    };
    // The perspective's dock sizes, by side.
    std::vector<std::string> sizes;
    {
        std::string whole = std_(m_aui->SavePerspective());
        size_t start = 0;
        while (start < whole.size()) {
            size_t end = whole.find('|', start);
            if (end == std::string::npos) end = whole.size();
            std::string part = whole.substr(start, end - start);
            if (part.compare(0, 10, "dock_size(") == 0) sizes.push_back(part);
            start = end + 1;
        }
    }
    for (TfrmBaseDoc* window : m_windows) {
        if (TPageControlHost* host = HostOf(window)) {
            TToolWindowRecord record = recordOf(window);
            record.Floating = false;
            record.Visible = m_aui->GetPane(host).IsShown();
            layout.Windows[std_(window->GetName())] = record;
            continue;
        }
        layout.Windows[std_(window->GetName())] = recordOf(window);
        if (layout.Windows[std_(window->GetName())].Floating) layout.FloatingDockForms.push_back(std_(window->GetName()));
    }
    for (TPageControlHost* host : m_hosts) {
        THostRecord record;
        for (size_t i = 0; i < host->GetPageCount(); ++i) record.DockedControls.push_back(std_(host->GetPage(i)->GetName()));
        record.ActivePage = host->ActivePageCaption();
        TToolWindowRecord place = recordOf(host);
        record.Left = place.Left;
        record.Top = place.Top;
        record.Width = place.Width;
        record.Height = place.Height;
        record.Visible = place.Visible;
        record.Floating = place.Floating;
        record.TabType = host->TabType;
        record.TabPos = host->TabPos();
        layout.Hosts.emplace_back(std_(host->GetName()), record);
    }
    for (const TSide& side : SIDES) {
        TDockPanelRecord panel;
        std::vector<const wxAuiPaneInfo*> clients;
        wxAuiPaneInfoArray& panes = m_aui->GetAllPanes();
        for (size_t i = 0; i < panes.GetCount(); ++i) {
            const wxAuiPaneInfo& pane = panes[i];
            bool ours = FindToolWindow(std_(pane.name)) != nullptr || FindHost(std_(pane.name)) != nullptr;
            if (ours && pane.IsDocked() && pane.dock_direction == side.Direction && pane.dock_layer < STRIP_LAYER &&
                StripNameOf(std_(pane.name)).empty())
                clients.push_back(&pane);
        }
        std::stable_sort(clients.begin(), clients.end(), [](const wxAuiPaneInfo* a, const wxAuiPaneInfo* b) {
            return std::tie(a->dock_layer, a->dock_row, a->dock_pos) < std::tie(b->dock_layer, b->dock_row, b->dock_pos);
        });
        std::string data = "layout2|";
        int size = 0;
        for (const wxAuiPaneInfo* pane : clients) {
            panel.DockClients.push_back(std_(pane->name));
            data += std_(m_aui->SavePaneInfo(*pane)) + "|";
            if (pane->IsShown()) {
                wxSize shown = pane->window->GetSize();
                size = std::max(size, side.Direction == wxAUI_DOCK_BOTTOM ? shown.y : shown.x);
            }
        }
        std::string prefix = "dock_size(" + std::to_string(side.Direction) + ",";
        for (const std::string& part : sizes)
            if (part.compare(0, prefix.size(), prefix) == 0) data += part + "|";
        panel.DockingData = data;
        if (auto closed = m_closedPanels.find(side.Panel); closed != m_closedPanels.end()) {
            panel.IsClosed = true;
            panel.LastOpenSize = closed->second.OpenSize;
            size = closed->second.OpenSize;
        }
        panel.iWidth = size > 0 ? size : 200;
        panel.Width = side.Direction == wxAUI_DOCK_BOTTOM ? m_frame->GetClientSize().x : size;
        panel.Height = side.Direction == wxAUI_DOCK_BOTTOM ? size : m_frame->GetClientSize().y;
        layout.Panels.emplace_back(side.Panel, panel);
    }
    return layout;
}

void TDockHandler::LoadLayout(const TDockLayout& layout) {
    // The frame thaws and updates resume however the load ends.
    struct TLoadScope {
        TDockHandler& Handler;
        explicit TLoadScope(TDockHandler& handler) : Handler(handler) {
            ++Handler.m_updateCount;
            Handler.m_frame->Freeze();
        }
        ~TLoadScope() {
            Handler.m_frame->Thaw();
            --Handler.m_updateCount;
        }
    };
    {
        TLoadScope scope(*this);
        ApplyLayout(layout);
    }
    Update();
}

void TDockHandler::ApplyLayout(const TDockLayout& layout) {
    // Every tool window becomes a hidden floating window at its last place,
    // and every host goes.
    m_slidOut.clear();
    m_slideTimer.Stop();
    m_lastHost.clear();
    for (const auto& [stripName, strip] : m_strips)
        for (const std::string& name : std::vector<std::string>(strip->Tabs())) strip->RemoveTab(name);
    for (TfrmBaseDoc* window : m_windows) {
        TakeOutOfHost(window);
        m_aui->GetPane(window).Float().Layer(0).Hide();
    }
    for (TPageControlHost* host : std::vector<TPageControlHost*>(m_hosts)) DissolveIfNeeded(host);
    auto recordOf = [&layout](const std::string& name) {
        auto it = layout.Windows.find(name);
        return it == layout.Windows.end() ? TToolWindowRecord() : it->second;
    };
    for (const std::string& name : layout.FloatingDockForms) {
        TfrmBaseDoc* window = FindToolWindow(name);
        if (window == nullptr) continue;
        TToolWindowRecord record = recordOf(name);
        m_aui->GetPane(window)
            .Float()
            .FloatingPosition(record.Left, record.Top)
            .FloatingSize(std::max(record.Width, 60), std::max(record.Height, 40))
            .Show(record.Visible);
    }
    for (const auto& [name, record] : layout.Hosts) {
        if (name.empty() || FindToolWindow(name) != nullptr || FindHost(name) != nullptr) continue;
        std::vector<TfrmBaseDoc*> pages;
        for (const std::string& page : record.DockedControls)
            if (TfrmBaseDoc* window = FindToolWindow(page); window != nullptr && HostOf(window) == nullptr)
                pages.push_back(window);
        if (pages.empty()) continue;
        TPageControlHost* host = NewHost(name);
        for (TfrmBaseDoc* page : pages) MoveIntoHost(page, host);
        for (size_t i = 0; i < host->GetPageCount(); ++i)
            if (host->GetPageText(i) == captionText(record.ActivePage)) host->SetSelection(i);
        if (record.TabType >= 0 && record.TabType <= 2) host->TabType = record.TabType;
        host->SetTabPos(record.TabPos);
        wxAuiPaneInfo info = wxAuiPaneInfo()
                                 .Name(name)
                                 .Caption(captionText(host->ActivePageCaption()))
                                 .CloseButton(true)
                                 .PinButton(true)
                                 .DestroyOnClose(false)
                                 .BestSize(250, 200)
                                 .MinSize(80, 60)
                                 .FloatingPosition(record.Left, record.Top)
                                 .FloatingSize(std::max(record.Width, 60), std::max(record.Height, 40))
                                 .Show(record.Visible);
        if (record.Floating) {
            info.Float();
        } else {
            info.Dock().Right();
        }
        m_aui->AddPane(host, info);
    }
    // The panels: their clients on their side, then the perspective of each
    // panel's panes and sizes over the current state.
    std::map<std::string, std::string> paneParts;
    std::vector<std::string> sizeParts;
    for (const auto& [panelName, panel] : layout.Panels) {
        int direction = directionOfPanel(panelName);
        if (direction < 0) continue;
        std::vector<std::string> clients;
        for (const std::string& client : panel.DockClients) {
            if (TfrmBaseDoc* window = FindToolWindow(client); window != nullptr && HostOf(window) == nullptr) {
                m_aui->GetPane(window).Dock().Direction(direction).Layer(0).Show(recordOf(client).Visible);
                clients.push_back(client);
            } else if (TPageControlHost* host = FindHost(client)) {
                m_aui->GetPane(host).Dock().Direction(direction).Layer(0);
                clients.push_back(client);
            }
        }
        if (panel.DockingData.empty() || !CheckPerspective(panel.DockingData)) continue;
        size_t start = 0;
        const std::string& data = panel.DockingData;
        std::string sizePrefix = "dock_size(" + std::to_string(direction) + ",";
        while (start < data.size()) {
            size_t end = data.find('|', start);
            if (end == std::string::npos) end = data.size();
            std::string part = data.substr(start, end - start);
            start = end + 1;
            if (part.compare(0, sizePrefix.size(), sizePrefix) == 0) {
                sizeParts.push_back(part);
                continue;
            }
            std::vector<std::string> named = PerspectivePaneNames("layout2|" + part);
            if (named.size() != 1 || std::find(clients.begin(), clients.end(), named[0]) == clients.end()) continue;
            // Only a docked pane on this panel's side is taken.
            wxAuiPaneInfo probe;
            m_aui->LoadPaneInfo(part, probe);
            if (probe.IsDocked() && probe.dock_direction == direction && probe.dock_layer < STRIP_LAYER)
                paneParts[named[0]] = part;
        }
    }
    std::string perspective = "layout2|";
    wxAuiPaneInfoArray& panes = m_aui->GetAllPanes();
    for (size_t i = 0; i < panes.GetCount(); ++i) {
        auto it = paneParts.find(std_(panes[i].name));
        perspective += (it != paneParts.end() ? it->second : std_(m_aui->SavePaneInfo(panes[i]))) + "|";
    }
    for (const std::string& part : sizeParts) perspective += part + "|";
    m_aui->LoadPerspective(perspective, false);
    // The captions are the windows' own, whatever the file said.
    for (TfrmBaseDoc* window : m_windows)
        if (HostOf(window) == nullptr) m_aui->GetPane(window).Caption(captionText(window->Caption()));
    for (TPageControlHost* host : m_hosts) m_aui->GetPane(host).Caption(captionText(host->ActivePageCaption()));
    // Panels closed when the layout was saved close again, to their old size.
    // Their windows were saved as shown: they stay hidden until it opens.
    m_closedPanels.clear();
    for (const auto& [panelName, panel] : layout.Panels) {
        if (!panel.IsClosed || directionOfPanel(panelName) < 0) continue;
        TClosedPanel closed;
        closed.OpenSize = panel.LastOpenSize > 0 ? panel.LastOpenSize : 100;
        for (const std::string& client : panel.DockClients) {
            wxAuiPaneInfo& pane = m_aui->GetPane(wxString::FromUTF8(client));
            if (!pane.IsOk() || !pane.IsDocked() || pane.dock_direction != directionOfPanel(panelName)) continue;
            bool shown = recordOf(client).Visible;
            for (const auto& [hostName, host] : layout.Hosts)
                if (hostName == client) shown = host.Visible;
            if (!shown) continue;
            closed.Hidden.push_back(client);
            pane.Hide();
        }
        m_closedPanels[panelName] = closed;
    }
}

void TDockHandler::ApplyDefaultLayout() {
    m_closedPanels.clear();
    LoadLayout(TDockLayout());
    ++m_updateCount;
    // The hints/warnings/errors window is shown: it carries the lint's pages,
    // and the editor has no command yet that shows a tool window.
    if (TfrmBaseDoc* lint = FindToolWindow("frmHWE")) m_aui->GetPane(lint).Dock().Right().Layer(0).Show();
    if (TfrmBaseDoc* jumps = FindToolWindow("frmQuickJumps")) m_aui->GetPane(jumps).Dock().Right().Layer(0).Hide();
    if (TfrmBaseDoc* results = FindToolWindow("frmSearchResults"))
        m_aui->GetPane(results).Dock().Bottom().Layer(0).Show();
    // The debugger's windows dock below the editor, hidden until their commands show them.
    for (const char* name : {"frmDebugStatus", "frmDebugItems", "frmDebugStatuses"})
        if (TfrmBaseDoc* window = FindToolWindow(name)) m_aui->GetPane(window).Dock().Bottom().Layer(0).Hide();
    --m_updateCount;
    Update();
}

void TDockHandler::SaveDesktop(const std::string& fileName) {
    TDesktop desktop;
    // The strips' windows are listed by strip and saved as hidden floating windows.
    std::map<std::string, std::vector<std::string>> strips;
    for (const char* strip : STRIP_NAMES) strips[strip] = m_strips[strip]->Tabs();
    desktop.Strips = strips;
    ++m_updateCount;
    for (const auto& [strip, names] : strips)
        for (const std::string& name : names) {
            m_strips[strip]->RemoveTab(name);
            m_aui->GetPane(FindToolWindow(name)).Float().Layer(0).Hide();
        }
    --m_updateCount;
    desktop.Layout = SaveLayout();
    ::inkora::SaveDesktop(fileName, desktop);
    // Back as they were.
    for (const auto& [strip, names] : strips)
        for (const std::string& name : names) {
            m_aui->GetPane(FindToolWindow(name)).Dock().Direction(m_strips[strip]->Direction());
            SendToStrip(name);
        }
}

void TDockHandler::LoadDesktop(const std::string& fileName) {
    TDesktop desktop = ::inkora::LoadDesktop(fileName);
    if (desktop.HasLayout) {
        LoadLayout(desktop.Layout);
    } else {
        ApplyDefaultLayout();
    }
    // Every tool window lying on no monitor comes back onto one.
    for (TfrmBaseDoc* window : m_windows) {
        wxAuiPaneInfo& pane = m_aui->GetPane(window);
        if (!pane.IsOk() || !pane.IsFloating()) continue;
        wxRect rect(pane.floating_pos, pane.floating_size);
        if (wxDisplay::GetFromPoint(rect.GetTopLeft()) == wxNOT_FOUND &&
            wxDisplay::GetFromPoint(rect.GetBottomRight()) == wxNOT_FOUND)
            pane.FloatingPosition(wxDisplay(0u).GetClientArea().GetTopLeft() + wxPoint(40, 40));
    }
    for (const char* strip : {"dtsRight", "dtsLeft", "dtsBottom"}) {
        for (const std::string& name : desktop.Strips[strip]) {
            TfrmBaseDoc* window = FindToolWindow(name);
            if (window == nullptr) continue;
            if (TPageControlHost* host = HostOf(window)) {
                TakeOutOfHost(window);
                DissolveIfNeeded(host);
            }
            m_aui->GetPane(window).Dock().Direction(m_strips[strip]->Direction());
            SendToStrip(name);
        }
    }
    Update();
}

}  // namespace inkora
