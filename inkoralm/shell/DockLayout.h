// The docking layout as data: the records that the docking handler writes
// for its tool windows, page-control hosts and dock panels, in the ini form
// (sections of a store, empty prefix in the desktop file) and the older comma
// form, and the desktop file InkoraLM.desktop that holds the layout and the
// contents of the three auto-hide strips. The toolkit side (DockHandler_wx)
// fills a TDockLayout from the live panes and applies one back.
//
// A panel's DockingData is the part of the toolkit's perspective that
// concerns the panes docked in it ("layout2|name=...;dir=...|dock_size(...)=n|"),
// stored as hexadecimal text. It is checked before the toolkit sees it
// (CheckPerspective): only known keys with well-formed values pass.
#pragma once

#include "kw/kwIniFile.h"

#include <map>
#include <string>
#include <vector>

namespace inkora {

struct TToolWindowRecord {
    int Left = 0, Top = 0, Width = 200, Height = 200;
    bool Visible = false;
    bool Floating = false;
};

struct THostRecord {
    std::vector<std::string> DockedControls;
    std::string ActivePage;
    int Left = 0, Top = 0, Width = 200, Height = 200;
    int TabPos = 0;
    bool MultiLine = false;
    bool Visible = false;
    bool Floating = false;
    int TabType = 0;
};

struct TDockPanelRecord {
    std::vector<std::string> DockClients;
    int Width = 200, Height = 200;
    int iWidth = 200;
    bool IsClosed = false;
    int LastOpenSize = 100;
    std::string DockingData;  // the raw bytes (hex only in the file)
};

struct TDockLayout {
    // Every window's record, by component name (a window docked in a panel or
    // a host is written in its own section too).
    std::map<std::string, TToolWindowRecord> Windows;
    std::vector<std::string> FloatingDockForms;
    std::vector<std::pair<std::string, THostRecord>> Hosts;
    std::vector<std::pair<std::string, TDockPanelRecord>> Panels;
    std::string OtherHosts;
};

// "A;B;" <-> {A, B}; a trailing ";" gives no empty last name.
std::vector<std::string> SplitNameList(const std::string& text);
std::string JoinNameList(const std::vector<std::string>& names);

// The ini form with a section prefix. Reading keeps unknown names as they
// are (the toolkit side skips those it does not know).
void SaveDockLayoutToIni(kw::TCustomIniFile& ini, const std::string& prefix, const TDockLayout& layout);
TDockLayout LoadDockLayoutFromIni(kw::TCustomIniFile& ini, const std::string& prefix);

// The comma form: "FloatingDockForms", "PageControlHosts", "DockPanels",
// "OtherHosts", "Version"=1. LoadDockLayoutFromString reads both that and
// the older form ("Floating", "pcLeft", ...). A boolean that is neither
// True/False nor a number raises kw::Exception.
std::string SaveDockLayoutToString(const TDockLayout& layout);
TDockLayout LoadDockLayoutFromString(const std::string& text);

// A perspective fragment of panes: true when every pane part has a name and
// only known keys with well-formed values, and every dock_size part is
// dock_size(d,l,r)=n with numbers.
bool CheckPerspective(const std::string& perspective);
// The pane names of a perspective fragment, in order.
std::vector<std::string> PerspectivePaneNames(const std::string& perspective);

// The desktop file.
inline constexpr int DESKTOP_VERSION = 2;
inline constexpr const char* DESKTOP_SECTION = "inkoralm desktop";
inline const char* const STRIP_NAMES[3] = {"dtsRight", "dtsLeft", "dtsBottom"};

struct TDesktop {
    int Version = DESKTOP_VERSION;
    // A layout to apply, or none: the default layout is wanted.
    bool HasLayout = false;
    TDockLayout Layout;
    // Strip name -> window names, in strip order.
    std::map<std::string, std::vector<std::string>> Strips;
};

// Writes the whole desktop file: version, strips, the handler's sections;
// the older "Docking" section is erased.
void SaveDesktop(const std::string& fileName, const TDesktop& desktop);
// Reads it. Below version 2 the older "Docking" section's comma text is the
// layout; when it is missing, or any layout cannot be read, HasLayout is
// false (the caller applies its default layout).
TDesktop LoadDesktop(const std::string& fileName);

}  // namespace inkora
