#include "dialogs/SynEditOptionsContainer.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"

#include <algorithm>
#include <cstring>

namespace inkora {

using kw::scAlt;
using kw::scCtrl;
using kw::scShift;

const char* const SYN_OPTION_NAMES[SYN_OPTION_COUNT] = {
    "eoAltSetsColumnMode", "eoAutoIndent", "eoAutoSizeMaxScrollWidth", "eoDisableScrollArrows",
    "eoDragDropEditing", "eoDropFiles", "eoEnhanceHomeKey", "eoEnhanceEndKey", "eoGroupUndo",
    "eoHalfPageScroll", "eoHideShowScrollbars", "eoKeepCaretX", "eoNoCaret", "eoNoSelection",
    "eoRightMouseMovesCursor", "eoScrollByOneLess", "eoScrollHintFollows", "eoScrollPastEof",
    "eoScrollPastEol", "eoShowScrollHint", "eoShowSpecialChars", "eoSmartTabDelete", "eoSmartTabs",
    "eoSpecialLineDefaultFg", "eoTabIndent", "eoTabsToSpaces", "eoTrimTrailingSpaces", "eoNoGutterSelect"};

namespace {

constexpr size_t MAX_KEYSTROKES = 1000;

}  // namespace

// --- commands -----------------------------------------------------------------------------------

const std::vector<TSynCommandInfo>& SynEditorCommands() {
    static const std::vector<TSynCommandInfo> table = {
        {0, "ecNone", "None"},
        {1, "ecLeft", "Left"},
        {2, "ecRight", "Right"},
        {3, "ecUp", "Up"},
        {4, "ecDown", "Down"},
        {5, "ecWordLeft", "Word Left"},
        {6, "ecWordRight", "Word Right"},
        {7, "ecLineStart", "Line Start"},
        {8, "ecLineEnd", "Line End"},
        {9, "ecPageUp", "Page Up"},
        {10, "ecPageDown", "Page Down"},
        {15, "ecEditorTop", "Editor Top"},
        {16, "ecEditorBottom", "Editor Bottom"},
        {101, "ecSelLeft", "Select Left"},
        {102, "ecSelRight", "Select Right"},
        {103, "ecSelUp", "Select Up"},
        {104, "ecSelDown", "Select Down"},
        {105, "ecSelWordLeft", "Select Word Left"},
        {106, "ecSelWordRight", "Select Word Right"},
        {107, "ecSelLineStart", "Select Line Start"},
        {108, "ecSelLineEnd", "Select Line End"},
        {109, "ecSelPageUp", "Select Page Up"},
        {110, "ecSelPageDown", "Select Page Down"},
        {115, "ecSelEditorTop", "Select Editor Top"},
        {116, "ecSelEditorBottom", "Select Editor Bottom"},
        {199, "ecSelectAll", "Select All"},
        {211, "ecScrollUp", "Scroll Up"},
        {212, "ecScrollDown", "Scroll Down"},
        {501, "ecDeleteLastChar", "Delete Last Char"},
        {502, "ecDeleteChar", "Delete Char"},
        {503, "ecDeleteWord", "Delete Word"},
        {504, "ecDeleteLastWord", "Delete Last Word"},
        {505, "ecDeleteBOL", "Delete Beginning Of Line"},
        {506, "ecDeleteEOL", "Delete End Of Line"},
        {507, "ecDeleteLine", "Delete Line"},
        {509, "ecLineBreak", "Line Break"},
        {601, "ecUndo", "Undo"},
        {602, "ecRedo", "Redo"},
        {603, "ecCut", "Cut"},
        {604, "ecCopy", "Copy"},
        {605, "ecPaste", "Paste"},
        {610, "ecBlockIndent", "Block Indent"},
        {611, "ecBlockUnindent", "Block Unindent"},
        {612, "ecToggleMode", "Toggle Mode"},
        {613, "ecTab", "Tab"},
        {614, "ecShiftTab", "Shift Tab"},
        {620, "ecUpperCase", "Upper Case"},
        {621, "ecLowerCase", "Lower Case"},
        {630, "ecLineDuplicate", "Duplicate Line"},
        {631, "ecLineTranspose", "Transpose Lines"},
        {640, "ecZoomIn", "Zoom In"},
        {641, "ecZoomOut", "Zoom Out"},
    };
    return table;
}

std::string EditorCommandToIdent(TSynEditorCommand command, bool extended) {
    for (const auto& info : SynEditorCommands())
        if (info.Command == command) return extended ? info.Extended : info.Ident;
    return {};
}

bool IdentToEditorCommand(const std::string& ident, TSynEditorCommand& command) {
    for (const auto& info : SynEditorCommands()) {
        if (kw::sameTextIgnoreCase(ident, info.Ident) || kw::sameTextIgnoreCase(ident, info.Extended)) {
            command = info.Command;
            return true;
        }
    }
    return false;
}

std::string EditorCommandText(TSynEditorCommand command, bool extended) {
    if (command >= ecUserFirst) return "User Command";
    std::string ident = EditorCommandToIdent(command, extended);
    return ident.empty() ? std::to_string(command) : ident;
}

// --- keystrokes ---------------------------------------------------------------------------------

std::string TSynEditKeyStroke::Text() const {
    std::string text = kw::ShortCutToText(ShortCut);
    std::string second = kw::ShortCutToText(ShortCut2);
    if (!text.empty() && !second.empty()) text += " " + second;
    return text;
}

void TSynEditKeyStrokes::ResetDefaults() {
    struct Default {
        TSynEditorCommand command;
        kw::TShortCut key;
    };
    static const Default DEFAULTS[] = {
        {3, kw::VK_UP}, {103, scShift | kw::VK_UP}, {211, scCtrl | kw::VK_UP},
        {4, kw::VK_DOWN}, {104, scShift | kw::VK_DOWN}, {212, scCtrl | kw::VK_DOWN},
        {1, kw::VK_LEFT}, {101, scShift | kw::VK_LEFT}, {5, scCtrl | kw::VK_LEFT},
        {105, scShift | scCtrl | kw::VK_LEFT}, {2, kw::VK_RIGHT}, {102, scShift | kw::VK_RIGHT},
        {6, scCtrl | kw::VK_RIGHT}, {106, scShift | scCtrl | kw::VK_RIGHT}, {10, kw::VK_NEXT},
        {110, scShift | kw::VK_NEXT}, {9, kw::VK_PRIOR}, {109, scShift | kw::VK_PRIOR},
        {7, kw::VK_HOME}, {107, scShift | kw::VK_HOME}, {15, scCtrl | kw::VK_HOME},
        {115, scShift | scCtrl | kw::VK_HOME}, {8, kw::VK_END}, {108, scShift | kw::VK_END},
        {16, scCtrl | kw::VK_END}, {116, scShift | scCtrl | kw::VK_END}, {612, kw::VK_INSERT},
        {604, scCtrl | kw::VK_INSERT}, {605, scShift | kw::VK_INSERT}, {502, kw::VK_DELETE},
        {603, scShift | kw::VK_DELETE}, {503, scCtrl | kw::VK_DELETE}, {506, scShift | scCtrl | kw::VK_DELETE},
        {501, kw::VK_BACK}, {504, scCtrl | kw::VK_BACK}, {505, scShift | scCtrl | kw::VK_BACK},
        {601, scAlt | kw::VK_BACK}, {199, scCtrl | 'A'}, {604, scCtrl | 'C'}, {605, scCtrl | 'V'},
        {603, scCtrl | 'X'}, {601, scCtrl | 'Z'}, {602, scCtrl | 'Y'}, {507, scShift | scCtrl | 'L'},
        {630, scCtrl | 'D'}, {631, scCtrl | 'T'}, {621, scCtrl | 'U'}, {620, scShift | scCtrl | 'U'},
        {509, kw::VK_RETURN}, {509, scShift | kw::VK_RETURN}, {613, kw::VK_TAB}, {614, scShift | kw::VK_TAB},
    };
    Items.clear();
    for (const Default& row : DEFAULTS) Items.push_back(TSynEditKeyStroke{row.command, row.key, 0});
}

int TSynEditKeyStrokes::FindKeys(kw::TShortCut first, kw::TShortCut second) const {
    for (size_t i = 0; i < Items.size(); ++i)
        if (Items[i].ShortCut == first && Items[i].ShortCut2 == second) return int(i);
    return -1;
}

void TSynEditKeyStrokes::SetKeys(size_t index, kw::TShortCut first, kw::TShortCut second) {
    if (index >= Items.size()) throw kw::EListError("List index out of bounds (" + std::to_string(index) + ")");
    if (first == 0) second = 0;  // a chord needs its first key
    if (first != 0) {
        for (size_t i = 0; i < Items.size(); ++i) {
            if (i == index) continue;
            const TSynEditKeyStroke& other = Items[i];
            // A chord's first key taken by a one-key stroke (or the other way
            // round) could never be typed either.
            bool clash = other.ShortCut == first &&
                         (other.ShortCut2 == second || other.ShortCut2 == 0 || second == 0);
            if (clash) throw ESynKeyError("Shortcut already exists");
        }
        if (OnValidateKeystroke) OnValidateKeystroke(first, second);
    }
    Items[index].ShortCut = first;
    Items[index].ShortCut2 = second;
}

// --- the container --------------------------------------------------------------------------------

void TSynEditorOptionsContainer::SetOption(TSynEditorOption option, bool on) {
    if (on) Options |= 1u << option;
    else Options &= ~(1u << option);
}

void TSynEditorOptionsContainer::Assign(const TSynEditorOptionsContainer& from) {
    auto hook = Keystrokes.OnValidateKeystroke;
    std::string name = Name;
    *this = from;
    Name = name;
    Keystrokes.OnValidateKeystroke = hook;
}

bool TSynEditorOptionsContainer::operator==(const TSynEditorOptionsContainer& o) const {
    return Options == o.Options && BookmarkEnableKeys == o.BookmarkEnableKeys &&
           BookmarkGlyphsVisible == o.BookmarkGlyphsVisible && Color == o.Color && Font == o.Font &&
           ExtraLineSpacing == o.ExtraLineSpacing && Gutter == o.Gutter && RightEdge == o.RightEdge &&
           RightEdgeColor == o.RightEdgeColor && WantTabs == o.WantTabs && InsertCaret == o.InsertCaret &&
           OverwriteCaret == o.OverwriteCaret && HideSelection == o.HideSelection &&
           MaxScrollWidth == o.MaxScrollWidth && MaxUndo == o.MaxUndo && SelectedForeground == o.SelectedForeground &&
           SelectedBackground == o.SelectedBackground && TabWidth == o.TabWidth && WordBreakChars == o.WordBreakChars &&
           Keystrokes == o.Keystrokes;
}

namespace {

// One property of the stream: its name and how it is written and read.
struct ContainerProperty {
    const char* name;
    std::function<bool(const TSynEditorOptionsContainer&)> isDefault;
    std::function<void(kw::TWriter&, const TSynEditorOptionsContainer&)> write;
    std::function<void(kw::TReader&, TSynEditorOptionsContainer&)> read;
};

int32_t readRanged(kw::TReader& reader, int64_t low, int64_t high) {
    int64_t value = reader.ReadInteger();
    if (value < low || value > high) throw kw::EStreamError("Invalid property value");
    return int32_t(value);
}

template <class V>
ContainerProperty simple(const char* name, V TSynEditorOptionsContainer::*member) {
    return ContainerProperty{
        name,
        [member](const TSynEditorOptionsContainer& c) { return c.*member == TSynEditorOptionsContainer().*member; },
        [member](kw::TWriter& w, const TSynEditorOptionsContainer& c) { kw::detail::writeValue(w, c.*member); },
        [member](kw::TReader& r, TSynEditorOptionsContainer& c) { kw::detail::readValue(r, c.*member); },
    };
}

ContainerProperty ranged(const char* name, int32_t TSynEditorOptionsContainer::*member, int64_t low, int64_t high) {
    ContainerProperty property = simple(name, member);
    property.read = [member, low, high](kw::TReader& r, TSynEditorOptionsContainer& c) {
        c.*member = readRanged(r, low, high);
    };
    return property;
}

// Properties of the nested objects, reached through an accessor.
template <class V, class Get>
ContainerProperty nested(const char* name, Get get) {
    return ContainerProperty{
        name,
        [get](const TSynEditorOptionsContainer& c) {
            TSynEditorOptionsContainer fresh;
            return get(const_cast<TSynEditorOptionsContainer&>(c)) == get(fresh);
        },
        [get](kw::TWriter& w, const TSynEditorOptionsContainer& c) {
            kw::detail::writeValue<V>(w, get(const_cast<TSynEditorOptionsContainer&>(c)));
        },
        [get](kw::TReader& r, TSynEditorOptionsContainer& c) { kw::detail::readValue<V>(r, get(c)); },
    };
}

const std::vector<ContainerProperty>& containerProperties() {
    using C = TSynEditorOptionsContainer;
    static const std::vector<ContainerProperty> table = [] {
        std::vector<ContainerProperty> t;
        t.push_back(ContainerProperty{
            "Options", [](const C& c) { return c.Options == SYN_DEFAULT_OPTIONS; },
            [](kw::TWriter& w, const C& c) {
                std::vector<std::string> names;
                for (int bit = 0; bit < SYN_OPTION_COUNT; ++bit)
                    if ((c.Options >> bit) & 1) names.emplace_back(SYN_OPTION_NAMES[bit]);
                w.WriteSet(names);
            },
            [](kw::TReader& r, C& c) {
                uint32_t options = 0;
                for (const std::string& name : r.ReadSet()) {
                    int bit = 0;
                    while (bit < SYN_OPTION_COUNT && !kw::sameTextIgnoreCase(name, SYN_OPTION_NAMES[bit])) ++bit;
                    if (bit == SYN_OPTION_COUNT) throw kw::EStreamError("Invalid property value");
                    options |= 1u << bit;
                }
                c.Options = options;
            }});
        t.push_back(nested<bool>("BookMarkOptions.EnableKeys", [](C& c) -> bool& { return c.BookmarkEnableKeys; }));
        t.push_back(nested<bool>("BookMarkOptions.GlyphsVisible", [](C& c) -> bool& { return c.BookmarkGlyphsVisible; }));
        t.push_back(simple("Color", &C::Color));
        t.push_back(nested<std::string>("Font.Name", [](C& c) -> std::string& { return c.Font.Name; }));
        t.push_back(nested<int32_t>("Font.Size", [](C& c) -> int32_t& { return c.Font.Size; }));
        t.push_back(nested<int32_t>("Font.Style", [](C& c) -> int32_t& { return c.Font.Style; }));
        t.push_back(ranged("ExtraLineSpacing", &C::ExtraLineSpacing, -100, 100));
        t.push_back(nested<bool>("Gutter.Visible", [](C& c) -> bool& { return c.Gutter.Visible; }));
        t.push_back(nested<bool>("Gutter.AutoSize", [](C& c) -> bool& { return c.Gutter.AutoSize; }));
        t.push_back(nested<bool>("Gutter.ShowLineNumbers", [](C& c) -> bool& { return c.Gutter.ShowLineNumbers; }));
        t.push_back(nested<bool>("Gutter.LeadingZeros", [](C& c) -> bool& { return c.Gutter.LeadingZeros; }));
        t.push_back(nested<bool>("Gutter.ZeroStart", [](C& c) -> bool& { return c.Gutter.ZeroStart; }));
        t.push_back(nested<bool>("Gutter.UseFontStyle", [](C& c) -> bool& { return c.Gutter.UseFontStyle; }));
        t.push_back(nested<uint32_t>("Gutter.Color", [](C& c) -> uint32_t& { return c.Gutter.Color; }));
        t.push_back(nested<std::string>("Gutter.Font.Name", [](C& c) -> std::string& { return c.Gutter.Font.Name; }));
        t.push_back(nested<int32_t>("Gutter.Font.Size", [](C& c) -> int32_t& { return c.Gutter.Font.Size; }));
        t.push_back(nested<int32_t>("Gutter.Width", [](C& c) -> int32_t& { return c.Gutter.Width; }));
        t.push_back(ranged("RightEdge", &C::RightEdge, 0, 10000));
        t.push_back(simple("RightEdgeColor", &C::RightEdgeColor));
        t.push_back(simple("WantTabs", &C::WantTabs));
        t.push_back(simple("InsertCaret", &C::InsertCaret));
        t.push_back(simple("OverwriteCaret", &C::OverwriteCaret));
        t.push_back(simple("HideSelection", &C::HideSelection));
        t.push_back(ranged("MaxScrollWidth", &C::MaxScrollWidth, 1, 65535));
        t.push_back(ranged("MaxUndo", &C::MaxUndo, 0, 1000000));
        t.push_back(nested<uint32_t>("SelectedColor.Foreground", [](C& c) -> uint32_t& { return c.SelectedForeground; }));
        t.push_back(nested<uint32_t>("SelectedColor.Background", [](C& c) -> uint32_t& { return c.SelectedBackground; }));
        t.push_back(ranged("TabWidth", &C::TabWidth, 1, 256));
        t.push_back(simple("WordBreakChars", &C::WordBreakChars));
        t.push_back(ContainerProperty{
            "Keystrokes", [](const C& c) { return c.Keystrokes == TSynEditorOptionsContainer().Keystrokes; },
            [](kw::TWriter& w, const C& c) {
                w.WriteValue(kw::vaCollection);
                for (const auto& stroke : c.Keystrokes.Items) {
                    w.WriteListBegin();
                    w.WritePropName("Command");
                    std::string ident = EditorCommandToIdent(stroke.Command);
                    if (ident.empty()) w.WriteInteger(stroke.Command);
                    else w.WriteIdent(ident);
                    w.WritePropName("ShortCut");
                    w.WriteInteger(stroke.ShortCut);
                    if (stroke.ShortCut2 != 0) {
                        w.WritePropName("ShortCut2");
                        w.WriteInteger(stroke.ShortCut2);
                    }
                    w.WriteListEnd();
                }
                w.WriteListEnd();
            },
            [](kw::TReader& r, C& c) {
                r.CheckValue(kw::vaCollection);
                std::vector<TSynEditKeyStroke> items;
                while (!r.EndOfList()) {
                    if (items.size() >= MAX_KEYSTROKES) throw kw::EStreamError("Invalid property value");
                    kw::TValueType next = r.NextValue();
                    if (next == kw::vaInt8 || next == kw::vaInt16 || next == kw::vaInt32) r.ReadInteger();
                    r.ReadListBegin();
                    TSynEditKeyStroke stroke;
                    while (!r.EndOfList()) {
                        std::string property = r.ReadStr();
                        if (property == "Command") {
                            if (r.NextValue() == kw::vaIdent) {
                                if (!IdentToEditorCommand(r.ReadIdent(), stroke.Command))
                                    throw kw::EStreamError("Invalid property value");
                            } else {
                                stroke.Command = readRanged(r, 0, 65535);
                            }
                        } else if (property == "ShortCut") {
                            stroke.ShortCut = kw::TShortCut(readRanged(r, 0, 0xFFFF));
                        } else if (property == "ShortCut2") {
                            stroke.ShortCut2 = kw::TShortCut(readRanged(r, 0, 0xFFFF));
                        } else {
                            throw kw::EStreamError("Error reading item." + property + ": Property " + property +
                                                   " does not exist");
                        }
                    }
                    r.ReadListEnd();
                    items.push_back(stroke);
                }
                r.ReadListEnd();
                c.Keystrokes.Items = std::move(items);
            }});
        return t;
    }();
    return table;
}

}  // namespace

void TSynEditorOptionsContainer::WriteProperties(kw::TWriter& writer) const {
    for (const auto& property : containerProperties()) {
        if (property.isDefault(*this)) continue;
        writer.WritePropName(property.name);
        property.write(writer, *this);
    }
}

bool TSynEditorOptionsContainer::ReadProperty(kw::TReader& reader, const std::string& name) {
    for (const auto& property : containerProperties()) {
        if (kw::sameTextIgnoreCase(property.name, name)) {
            property.read(reader, *this);
            return true;
        }
    }
    return false;
}

void TSynEditorOptionsContainer::SaveToFile(const std::string& fileName) const {
    std::string bytes = kw::WriteComponentToBinary(*this);
    if (int error = kw::writeFileReplacing(fileName, bytes))
        throw kw::EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
}

void TSynEditorOptionsContainer::LoadFromFile(const std::string& fileName) {
    kw::LoadComponentFromFile(fileName, *this);
}

}  // namespace inkora
