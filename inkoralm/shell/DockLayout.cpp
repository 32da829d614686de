#include "DockLayout.h"

#include "kw/kwExceptions.h"
#include "kw/kwCp1252.h"
#include "kw/kwLibrary.h"
#include "kw/kwStrings.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <map>
#include <set>

namespace inkora {

namespace {

const char* const HANDLER_SECTION = "DockHandler";

std::string intText(int value) { return std::to_string(value); }

bool parseInt(const std::string& text, int& value) {
    if (text.empty()) return false;
    size_t i = text[0] == '-' || text[0] == '+' ? 1 : 0;
    if (i == text.size() || text.size() > 11) return false;
    for (size_t k = i; k < text.size(); ++k)
        if (!std::isdigit(static_cast<unsigned char>(text[k]))) return false;
    long long v = std::stoll(text);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int(v);
    return true;
}

int intOr(const std::string& text, int fallback) {
    int value = fallback;
    return parseInt(text, value) ? value : fallback;
}

// Comma-form booleans: True/False in any case or a number (true when not 0).
bool commaBool(const kw::TStringList& list, const char* key) {
    std::string text = list.Values(key);
    std::string upper = kw::upperCase(text);
    if (upper == "TRUE") return true;
    if (upper == "FALSE") return false;
    int value = 0;
    if (parseInt(text, value)) return value != 0;
    throw kw::Exception("'" + text + "' is not a valid boolean value");
}

void setValue(kw::TStringList& list, const char* key, const std::string& value) { list.SetValue(key, value); }
void setBool(kw::TStringList& list, const char* key, bool value) { list.SetValue(key, value ? "-1" : "0"); }

// --- tool windows --------------------------------------------------------------------------

std::string windowToString(const TToolWindowRecord& w) {
    kw::TStringList list;
    setValue(list, "Left", intText(w.Left));
    setValue(list, "Top", intText(w.Top));
    setValue(list, "Width", intText(w.Width));
    setValue(list, "Height", intText(w.Height));
    setBool(list, "Visible", w.Visible);
    setBool(list, "Floating", w.Floating);
    return list.CommaText();
}

TToolWindowRecord windowFromString(const std::string& text) {
    kw::TStringList list;
    list.SetCommaText(text);
    TToolWindowRecord w;
    w.Left = intOr(list.Values("Left"), 0);
    w.Top = intOr(list.Values("Top"), 0);
    w.Width = intOr(list.Values("Width"), 200);
    w.Height = intOr(list.Values("Height"), 200);
    w.Visible = commaBool(list, "Visible");
    w.Floating = commaBool(list, "Floating");
    return w;
}

void windowToIni(kw::TCustomIniFile& ini, const std::string& section, const TToolWindowRecord& w) {
    ini.WriteInteger(section, "Left", w.Left);
    ini.WriteInteger(section, "Top", w.Top);
    ini.WriteInteger(section, "Width", w.Width);
    ini.WriteInteger(section, "Height", w.Height);
    ini.WriteBool(section, "Visible", w.Visible);
    ini.WriteBool(section, "Floating", w.Floating);
}

TToolWindowRecord windowFromIni(kw::TCustomIniFile& ini, const std::string& section) {
    TToolWindowRecord w;
    w.Left = ini.ReadInteger(section, "Left", w.Left);
    w.Top = ini.ReadInteger(section, "Top", w.Top);
    w.Width = ini.ReadInteger(section, "Width", w.Width);
    w.Height = ini.ReadInteger(section, "Height", w.Height);
    w.Visible = ini.ReadBool(section, "Visible", false);
    w.Floating = ini.ReadBool(section, "Floating", false);
    return w;
}

const TToolWindowRecord& recordOf(const TDockLayout& layout, const std::string& name) {
    static const TToolWindowRecord none;
    auto it = layout.Windows.find(name);
    return it == layout.Windows.end() ? none : it->second;
}

// --- perspective check ---------------------------------------------------------------------

const std::set<std::string>& textKeys() {
    static const std::set<std::string> keys = {"name", "caption"};
    return keys;
}

// The numbers a pane part may carry, with the range that keeps the
// toolkit's layout arithmetic sound.
struct TNumberRange {
    int Min, Max;
};
const std::map<std::string, TNumberRange>& numberKeys() {
    static const std::map<std::string, TNumberRange> keys = {
        {"state", {0, INT32_MAX}},     {"dir", {0, 5}},
        {"layer", {0, 8}},             {"row", {0, 1000}},
        {"pos", {-1, 100000}},         {"prop", {0, 10000000}},
        {"bestw", {-1, 100000}},       {"besth", {-1, 100000}},
        {"minw", {-1, 100000}},        {"minh", {-1, 100000}},
        {"maxw", {-1, 100000}},        {"maxh", {-1, 100000}},
        {"floatx", {-100000, 100000}}, {"floaty", {-100000, 100000}},
        {"floatw", {-1, 100000}},      {"floath", {-1, 100000}},
    };
    return keys;
}

bool checkPanePart(const std::string& part, std::string* name) {
    bool named = false;
    size_t start = 0;
    while (start < part.size()) {
        size_t end = part.find(';', start);
        if (end == std::string::npos) end = part.size();
        std::string item = part.substr(start, end - start);
        start = end + 1;
        if (item.empty()) continue;
        size_t eq = item.find('=');
        if (eq == std::string::npos) return false;
        std::string key = item.substr(0, eq), value = item.substr(eq + 1);
        int number = 0;
        if (textKeys().count(key) != 0) {
            if (key == "name") {
                if (value.empty()) return false;
                named = true;
                if (name != nullptr) *name = value;
            }
        } else {
            auto range = numberKeys().find(key);
            if (range == numberKeys().end() || !parseInt(value, number) || number < range->second.Min ||
                number > range->second.Max)
                return false;
        }
    }
    return named;
}

bool checkDockSizePart(const std::string& part) {
    // dock_size(d,l,r)=n
    const std::string head = "dock_size(";
    if (part.compare(0, head.size(), head) != 0) return false;
    size_t close = part.find(")=", head.size());
    if (close == std::string::npos) return false;
    std::string inner = part.substr(head.size(), close - head.size());
    // dock_size(direction, layer, row)=size
    const int maxima[3] = {5, 8, 1000};
    int value = 0;
    for (int field = 1; field <= 3; ++field)
        if (!parseInt(kw::GetField(inner, field, ','), value) || value < 0 || value > maxima[field - 1]) return false;
    if (std::count(inner.begin(), inner.end(), ',') != 2) return false;
    return parseInt(part.substr(close + 2), value) && value >= 0 && value <= 100000;
}

std::vector<std::string> perspectiveParts(const std::string& perspective) {
    std::vector<std::string> parts;
    size_t start = 0;
    while (start <= perspective.size()) {
        size_t end = perspective.find('|', start);
        if (end == std::string::npos) end = perspective.size();
        if (end > start) parts.push_back(perspective.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

}  // namespace

std::vector<std::string> SplitNameList(const std::string& text) {
    std::vector<std::string> names;
    std::string rest = text;
    while (!rest.empty()) {
        size_t semi = rest.find(';');
        if (semi == std::string::npos) {
            names.push_back(rest);
            break;
        }
        names.push_back(rest.substr(0, semi));
        rest.erase(0, semi + 1);
    }
    return names;
}

std::string JoinNameList(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += name + ";";
    return text;
}

bool CheckPerspective(const std::string& perspective) {
    std::vector<std::string> parts = perspectiveParts(perspective);
    if (parts.empty() || parts[0] != "layout2") return false;
    for (size_t i = 1; i < parts.size(); ++i) {
        if (parts[i].compare(0, 10, "dock_size(") == 0) {
            if (!checkDockSizePart(parts[i])) return false;
        } else if (!checkPanePart(parts[i], nullptr)) {
            return false;
        }
    }
    return true;
}

std::vector<std::string> PerspectivePaneNames(const std::string& perspective) {
    std::vector<std::string> names;
    for (const std::string& part : perspectiveParts(perspective)) {
        std::string name;
        if (part != "layout2" && part.compare(0, 10, "dock_size(") != 0 && checkPanePart(part, &name))
            names.push_back(name);
    }
    return names;
}

// --- ini form ----------------------------------------------------------------------------------

void SaveDockLayoutToIni(kw::TCustomIniFile& ini, const std::string& prefix, const TDockLayout& layout) {
    const std::string handler = prefix + HANDLER_SECTION;
    ini.WriteString(handler, "Version", "1");
    std::vector<std::string> names;
    for (const auto& [name, panel] : layout.Panels) {
        const std::string section = prefix + name;
        ini.WriteInteger(section, "Width", panel.Width);
        ini.WriteInteger(section, "Height", panel.Height);
        ini.WriteInteger(section, "iWidth", panel.iWidth);
        ini.WriteString(section, "DockingData", kw::StrToHex(panel.DockingData));
        for (const std::string& client : panel.DockClients) windowToIni(ini, prefix + client, recordOf(layout, client));
        ini.WriteString(section, "DockClients", JoinNameList(panel.DockClients));
        ini.WriteBool(section, "IsClosed", panel.IsClosed);
        ini.WriteInteger(section, "LastOpenSize", panel.LastOpenSize);
        names.push_back(name);
    }
    ini.WriteString(handler, "DockPanels", JoinNameList(names));
    names.clear();
    for (const auto& [name, host] : layout.Hosts) {
        const std::string section = prefix + name;
        for (const std::string& page : host.DockedControls) windowToIni(ini, prefix + page, recordOf(layout, page));
        ini.WriteString(section, "DockedControls", JoinNameList(host.DockedControls));
        ini.WriteString(section, "ActivePage", host.ActivePage);
        ini.WriteInteger(section, "Left", host.Left);
        ini.WriteInteger(section, "Top", host.Top);
        ini.WriteInteger(section, "Width", host.Width);
        ini.WriteInteger(section, "Height", host.Height);
        ini.WriteInteger(section, "TabPos", host.TabPos);
        ini.WriteBool(section, "MultiLine", host.MultiLine);
        ini.WriteBool(section, "Visible", host.Visible);
        ini.WriteBool(section, "Floating", host.Floating);
        ini.WriteInteger(section, "TabType", host.TabType);
        names.push_back(name);
    }
    ini.WriteString(handler, "PageControlHosts", JoinNameList(names));
    for (const std::string& name : layout.FloatingDockForms) windowToIni(ini, prefix + name, recordOf(layout, name));
    ini.WriteString(handler, "FloatingDockForms", JoinNameList(layout.FloatingDockForms));
    ini.WriteString(handler, "OtherHosts", layout.OtherHosts);
}

TDockLayout LoadDockLayoutFromIni(kw::TCustomIniFile& ini, const std::string& prefix) {
    const std::string handler = prefix + HANDLER_SECTION;
    TDockLayout layout;
    auto loadWindow = [&](const std::string& name) {
        if (layout.Windows.count(name) == 0) layout.Windows[name] = windowFromIni(ini, prefix + name);
    };
    layout.FloatingDockForms = SplitNameList(ini.ReadString(handler, "FloatingDockForms", ""));
    for (const std::string& name : layout.FloatingDockForms) loadWindow(name);
    for (const std::string& name : SplitNameList(ini.ReadString(handler, "PageControlHosts", ""))) {
        const std::string section = prefix + name;
        THostRecord host;
        host.DockedControls = SplitNameList(ini.ReadString(section, "DockedControls", ""));
        for (const std::string& page : host.DockedControls) loadWindow(page);
        host.TabPos = ini.ReadInteger(section, "TabPos", 0);
        host.MultiLine = ini.ReadBool(section, "MultiLine", false);
        host.ActivePage = ini.ReadString(section, "ActivePage", "");
        host.Left = ini.ReadInteger(section, "Left", 0);
        host.Top = ini.ReadInteger(section, "Top", 0);
        host.Width = ini.ReadInteger(section, "Width", 200);
        host.Height = ini.ReadInteger(section, "Height", 200);
        host.TabType = ini.ReadInteger(section, "TabType", 0);
        host.Floating = ini.ReadBool(section, "Floating", false);
        host.Visible = ini.ReadBool(section, "Visible", false);
        layout.Hosts.emplace_back(name, host);
    }
    for (const std::string& name : SplitNameList(ini.ReadString(handler, "DockPanels", ""))) {
        const std::string section = prefix + name;
        TDockPanelRecord panel;
        panel.DockClients = SplitNameList(ini.ReadString(section, "DockClients", ""));
        for (const std::string& client : panel.DockClients) loadWindow(client);
        panel.Width = ini.ReadInteger(section, "Width", 200);
        panel.Height = ini.ReadInteger(section, "Height", 200);
        panel.iWidth = ini.ReadInteger(section, "iWidth", 200);
        try {
            panel.DockingData = kw::HexToStr(ini.ReadString(section, "DockingData", ""));
        } catch (const kw::Exception&) {
            panel.DockingData.clear();  // unreadable: the panel keeps its arrangement
        }
        panel.IsClosed = ini.ReadBool(section, "IsClosed", false);
        panel.LastOpenSize = ini.ReadInteger(section, "LastOpenSize", 100);
        layout.Panels.emplace_back(name, panel);
    }
    layout.OtherHosts = ini.ReadString(handler, "OtherHosts", "");
    return layout;
}

// --- comma form ----------------------------------------------------------------------------

std::string SaveDockLayoutToString(const TDockLayout& layout) {
    kw::TStringList floating, hosts, panels, outer;
    for (const std::string& name : layout.FloatingDockForms) floating.SetValue(name, windowToString(recordOf(layout, name)));
    for (const auto& [name, host] : layout.Hosts) {
        kw::TStringList record, docked;
        for (const std::string& page : host.DockedControls) docked.SetValue(page, windowToString(recordOf(layout, page)));
        setValue(record, "DockedControls", docked.CommaText());
        setValue(record, "ActivePage", host.ActivePage);
        setValue(record, "Left", intText(host.Left));
        setValue(record, "Top", intText(host.Top));
        setValue(record, "Width", intText(host.Width));
        setValue(record, "Height", intText(host.Height));
        setValue(record, "TabPos", intText(host.TabPos));
        setBool(record, "MultiLine", host.MultiLine);
        setBool(record, "Visible", host.Visible);
        setBool(record, "Floating", host.Floating);
        setValue(record, "TabType", intText(host.TabType));
        hosts.SetValue(name, record.CommaText());
    }
    for (const auto& [name, panel] : layout.Panels) {
        kw::TStringList record, clients;
        for (const std::string& client : panel.DockClients) clients.SetValue(client, windowToString(recordOf(layout, client)));
        setValue(record, "DockClients", clients.CommaText());
        setValue(record, "Width", intText(panel.Width));
        setValue(record, "Height", intText(panel.Height));
        setValue(record, "iWidth", intText(panel.iWidth));
        setBool(record, "PanelClosed", panel.IsClosed);
        setValue(record, "LastOpenSize", intText(panel.LastOpenSize));
        setValue(record, "DockingData", kw::StrToHex(panel.DockingData));
        panels.SetValue(name, record.CommaText());
    }
    setValue(outer, "FloatingDockForms", floating.CommaText());
    setValue(outer, "PageControlHosts", hosts.CommaText());
    setValue(outer, "DockPanels", panels.CommaText());
    setValue(outer, "OtherHosts", layout.OtherHosts);
    setValue(outer, "Version", "1");
    return outer.CommaText();
}

TDockLayout LoadDockLayoutFromString(const std::string& text) {
    kw::TStringList outer;
    outer.SetCommaText(text);
    TDockLayout layout;
    auto readWindows = [&](const std::string& comma, std::vector<std::string>* names) {
        kw::TStringList list;
        list.SetCommaText(comma);
        for (int i = 0; i < list.Count(); ++i) {
            std::string name = list.Names(i);
            // "MainForm" of the older form is the main window's entry, not a tool window.
            if (name.empty() || (names == &layout.FloatingDockForms && kw::upperCase(name) == "MAINFORM")) continue;
            layout.Windows[name] = windowFromString(list.ValueFromIndex(i));
            if (names != nullptr) names->push_back(name);
        }
    };
    if (kw::upperCase(outer.Values("Version")) != "1") {
        // The older form: only its floating windows carry over; its side
        // hosts named dock panels this editor does not have.
        readWindows(outer.Values("Floating"), &layout.FloatingDockForms);
        return layout;
    }
    readWindows(outer.Values("FloatingDockForms"), &layout.FloatingDockForms);
    kw::TStringList hosts;
    hosts.SetCommaText(outer.Values("PageControlHosts"));
    for (int i = 0; i < hosts.Count(); ++i) {
        kw::TStringList record;
        record.SetCommaText(hosts.ValueFromIndex(i));
        THostRecord host;
        readWindows(record.Values("DockedControls"), &host.DockedControls);
        host.TabPos = intOr(record.Values("TabPos"), 0);
        if (host.TabPos == 0 || host.TabPos == 2) host.MultiLine = commaBool(record, "MultiLine");
        host.ActivePage = record.Values("ActivePage");
        host.Left = intOr(record.Values("Left"), 0);
        host.Top = intOr(record.Values("Top"), 0);
        host.Width = intOr(record.Values("Width"), 200);
        host.Height = intOr(record.Values("Height"), 200);
        host.TabType = intOr(record.Values("TabType"), 0);
        host.Floating = commaBool(record, "Floating");
        host.Visible = commaBool(record, "Visible");
        layout.Hosts.emplace_back(hosts.Names(i), host);
    }
    kw::TStringList panels;
    panels.SetCommaText(outer.Values("DockPanels"));
    for (int i = 0; i < panels.Count(); ++i) {
        kw::TStringList record;
        record.SetCommaText(panels.ValueFromIndex(i));
        TDockPanelRecord panel;
        readWindows(record.Values("DockClients"), &panel.DockClients);
        panel.Width = intOr(record.Values("Width"), 200);
        panel.Height = intOr(record.Values("Height"), 200);
        panel.iWidth = intOr(record.Values("iWidth"), 200);
        try {
            panel.DockingData = kw::HexToStr(record.Values("DockingData"));
        } catch (const kw::Exception&) {
            panel.DockingData.clear();
        }
        if (!record.Values("PanelClosed").empty()) panel.IsClosed = commaBool(record, "PanelClosed");
        panel.LastOpenSize = intOr(record.Values("LastOpenSize"), 100);
        layout.Panels.emplace_back(panels.Names(i), panel);
    }
    layout.OtherHosts = outer.Values("OtherHosts");
    return layout;
}

// --- desktop file ----------------------------------------------------------------------------

void SaveDesktop(const std::string& fileName, const TDesktop& desktop) {
    kw::TIniFile ini(fileName);
    if (ini.SectionExists("Docking")) ini.EraseSection("Docking");
    ini.WriteInteger(DESKTOP_SECTION, "version", DESKTOP_VERSION);
    for (const char* strip : STRIP_NAMES) {
        ini.EraseSection(strip);
        auto it = desktop.Strips.find(strip);
        if (it == desktop.Strips.end()) continue;
        for (size_t n = 0; n < it->second.size(); ++n)
            ini.WriteString(strip, "Client" + std::to_string(n + 1), it->second[n]);
    }
    SaveDockLayoutToIni(ini, "", desktop.Layout);
}

TDesktop LoadDesktop(const std::string& fileName) {
    kw::TIniFile ini(fileName);
    TDesktop desktop;
    desktop.Version = ini.ReadInteger(DESKTOP_SECTION, "version", 1);
    try {
        if (desktop.Version < 2) {
            std::string legacy = ini.ReadString("Docking", "DockingData", "");
            if (!legacy.empty()) {
                desktop.Layout = LoadDockLayoutFromString(legacy);
                desktop.HasLayout = true;
            }
        } else {
            desktop.Layout = LoadDockLayoutFromIni(ini, "");
            desktop.HasLayout = true;
        }
    } catch (const kw::Exception&) {
        desktop.HasLayout = false;
        desktop.Layout = TDockLayout();
    }
    for (const char* strip : STRIP_NAMES) {
        std::vector<std::string> keys;
        ini.ReadSection(strip, keys);
        auto& names = desktop.Strips[strip];
        for (const std::string& key : keys) {
            std::string value = ini.ReadString(strip, key, "");
            if (!value.empty()) names.push_back(value);
        }
    }
    return desktop;
}

}  // namespace inkora
