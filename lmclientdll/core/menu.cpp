// Program menus (menu.h).
#include "menu.h"

#include "keyboard.h"
#include "screen.h"
#include "msgids.h"
#include "serialize.h"
#include "session.h"
#include "utils.h"

#include <algorithm>
#include <cctype>

namespace lmclient {

MenuPort* g_menuPort = nullptr;

// The keyboard asks the menus whether Alt and a letter opens one of them.
const bool s_acceleratorBound = [] {
    g_menuHasAccelerator = menuHasAccelerator;
    return true;
}();

namespace {

// The menus while no chain exists yet.
MenuFrame s_noChainFrame;
int s_lastChosen = -1;
// The frame of the last choice (none before a choice and after a reset).
const MenuFrame* s_chosenFrame = nullptr;
// The frame whose window takes the keys (and its window for a frame of its own).
int s_keyFrame = MENU_FRAME_MAIN;
int32_t s_keyWindow = -1;

void show(const MenuFrame& frame) {
    if (g_menuPort) g_menuPort->showMenus(frame);
}

void resetFrame(MenuFrame& frame, bool showDefault) {
    frame.entries.clear();
    frame.state = showDefault ? 1 : 2;
    s_lastChosen = -1;
    s_chosenFrame = nullptr;
    show(frame);
}

std::string cut(const std::string& text) {
    std::string value = text.substr(0, text.find('\0'));
    if (value.size() > size_t(MENU_TEXT_LIMIT)) value.resize(size_t(MENU_TEXT_LIMIT));
    return value;
}

// A received string array; false when the value is not one.
bool readStringArray(const RemoteArgs& args, int index, std::vector<std::string>& out) {
    ProgramValue value;
    if (!args.hasData(index) || deserializeValue(args.data(index), args.dataLength(index), value) != 0) return false;
    if (!value.isString()) return false;
    out = value.strings;
    return true;
}

}  // namespace

void MenuStatusBase::setOptions(const std::string& options) {
    std::string flags = options;
    std::string keyText;
    size_t k = flags.find('K');
    if (k != std::string::npos) {
        keyText = flags.substr(k + 1);
        flags.resize(k);
    }
    auto has = [&](char letter) { return flags.find(letter) != std::string::npos; };
    grouped = has('G');
    checkable = has('C') || grouped;
    isProtected = has('P');
    retained = has('R');
    event = has('E');
    checked = has('X');
    keyCode = 0;
    int used = 0, value = 0;
    if (!keyText.empty() && parseHotKey(int(keyText.size()), &used, &value, keyText.c_str()) == 0) {
        keyCode = value;
        event = true;
    }
}

std::string MenuStatusBase::optionText() const {
    std::string text;
    if (checkable) {
        if (checked) text += 'X';
        text += grouped ? 'G' : 'C';
    }
    if (isProtected) text += 'P';
    if (event) text += 'E';
    if (retained) text += 'R';
    if (keyCode != 0) text += "K" + formatKeyCode(keyCode, 8);
    return text;
}

void MenuMaintainer::setText(const std::string& value) {
    text = value;
    separator = text == "-";
    size_t amp = text.find('&');
    accelerator = amp != std::string::npos && amp + 1 < text.size() ? std::toupper(uint8_t(text[amp + 1])) : 0;
}

MenuFrame::~MenuFrame() {
    if (s_chosenFrame == this) s_chosenFrame = nullptr;
}

MenuFrame& mainMenuFrame() {
    ScreenChain* chain = currentScreenChain();
    return chain ? chain->mainMenus() : s_noChainFrame;
}

MenuFrame& windowMenuFrame(int32_t window) {
    ScreenChain* chain = currentScreenChain();
    if (!chain) return s_noChainFrame;
    if (!chain->graphical()) return chain->menus[0];
    // The console's own record prints into the console's text window; a
    // window with a frame of its own has that frame's menus; every other
    // window is a screen window on the main frame's grid.
    if (window == CONSOLE_WINDOW_NUMBER) return chain->menus[0];
    auto own = chain->alternates.find(window);
    return own != chain->alternates.end() ? own->second->menus : chain->menus[1];
}

void attachProgramMenus() {
    ScreenChain* chain = currentScreenChain();
    if (!chain) return;
    show(chain->menus[0]);
    if (chain->graphical()) show(chain->menus[1]);
    for (auto& [number, frame] : chain->alternates) show(frame->menus);
}

void resetMenus(bool showDefault) { resetFrame(mainMenuFrame(), showDefault); }

int displayMenu(const std::vector<std::string>& texts, const std::vector<std::string>& data,
                const std::vector<std::string>& options) {
    return displayMenu(mainMenuFrame(), texts, data, options);
}

int displayMenu(MenuFrame& frame, const std::vector<std::string>& texts, const std::vector<std::string>& data,
                const std::vector<std::string>& options) {
    resetFrame(frame, false);
    if (texts.size() != data.size() || texts.size() != options.size()) {
        resetFrame(frame, true);
        return MENU_BAD_LIST;
    }
    int unit = 0;
    int previousLevel = -1;
    std::vector<int> lastAtLevel(10, -1);
    for (size_t i = 0; i < texts.size(); ++i) {
        std::string text = cut(texts[i]);
        if (text.empty()) break;
        size_t blanks = text.find_first_not_of(' ');
        if (blanks == std::string::npos) blanks = text.size();
        int level = 0;
        if (blanks > 0) {
            if (unit == 0) unit = int(blanks);
            if (int(blanks) % unit != 0) {
                resetFrame(frame, true);
                return MENU_BAD_LIST;
            }
            level = int(blanks) / unit;
        }
        if (level > previousLevel + 1 || level > 9) {
            resetFrame(frame, true);
            return MENU_BAD_LIST;
        }
        auto entry = std::make_unique<MenuMaintainer>();
        entry->setText(text.substr(blanks));
        entry->data = cut(data[i]);
        entry->setOptions(cut(options[i]));
        entry->level = level;
        entry->id = MENU_FIRST_ID + int(i);
        entry->parent = level == 0 ? -1 : lastAtLevel[size_t(level - 1)];
        lastAtLevel[size_t(level)] = int(i);
        previousLevel = level;
        frame.entries.push_back(std::move(entry));
    }
    frame.state = frame.entries.empty() ? 2 : 3;
    show(frame);
    return 0;
}

void menuChosen(int id) { menuChosen(mainMenuFrame(), id); }

void menuChosenOnFrame(int frameKind, int id) {
    ScreenChain* chain = currentScreenChain();
    if (frameKind == MENU_FRAME_CONSOLE && chain && chain->graphical())
        menuChosen(chain->menus[0], id);
    else
        menuChosen(mainMenuFrame(), id);
}

void menuChosen(MenuFrame& frame, int id) {
    int index = id - MENU_FIRST_ID;
    if (index < 0 || index >= int(frame.entries.size()) || !frame.entries[size_t(index)]) return;
    const MenuMaintainer& entry = *frame.entries[size_t(index)];
    s_lastChosen = index;
    s_chosenFrame = &frame;
    if (entry.event) addKeyboardEvent(entry.keyCode != 0 ? entry.keyCode : KEY_MENU_EVENT, nullptr);
}

void setKeyboardMenuFrame(int frameKind, int32_t window) {
    s_keyFrame = frameKind;
    s_keyWindow = window;
}

bool menuHasAccelerator(int letter) {
    int wanted = std::toupper(letter);
    ScreenChain* chain = currentScreenChain();
    const AlternateFrame* own = s_keyFrame == MENU_FRAME_ALTERNATE ? findAlternateFrame(s_keyWindow) : nullptr;
    const MenuFrame& frame = own ? own->menus
                             : s_keyFrame == MENU_FRAME_CONSOLE && chain && chain->graphical() ? chain->menus[0]
                                                                                             : mainMenuFrame();
    for (const auto& entry : frame.entries)
        if (entry && !entry->removed && entry->accelerator == wanted) return true;
    return false;
}

int changeMenu(int kind, const std::vector<std::string>& values) { return changeMenu(mainMenuFrame(), kind, values); }

int changeMenu(MenuFrame& frame, int kind, const std::vector<std::string>& values) {
    if (frame.entries.empty()) return MENU_NONE_SHOWN;
    for (size_t i = 0; i < frame.entries.size() && i < values.size(); ++i) {
        MenuMaintainer* entry = frame.entries[i].get();
        if (!entry) continue;
        std::string value = cut(values[i]);
        if (kind == '"') entry->setText(value);
        else if (kind == '#') entry->data = value;
        else if (kind == '$') entry->setOptions(value);
    }
    show(frame);
    return 0;
}

std::vector<std::string> menuInputInfo(int kind) { return menuInputInfo(mainMenuFrame(), kind); }

std::vector<std::string> menuInputInfo(const MenuFrame& frame, int kind) {
    std::vector<std::string> result;
    for (const auto& entry : frame.entries) {
        if (!entry || entry->removed) {
            result.emplace_back();
            continue;
        }
        if (kind == '"') result.push_back(entry->text);
        else if (kind == '#') result.push_back(entry->data);
        else if (kind == '$') result.push_back(entry->optionText());
        else result.emplace_back();
    }
    return result;
}

bool menuData(int index, std::string& data) {
    const MenuFrame* frame = &mainMenuFrame();
    if (index == -2) {
        if (!s_chosenFrame) return false;
        frame = s_chosenFrame;
        index = s_lastChosen;
    }
    if (index < 0 || index >= int(frame->entries.size())) return false;
    const MenuMaintainer* entry = frame->entries[size_t(index)].get();
    if (!entry || entry->removed) return false;
    data = entry->data;
    return true;
}

int lastChosenMenu() { return s_lastChosen; }

void setMenuOption(int value) {
    s_lastChosen = value;
    s_chosenFrame = nullptr;
}

void removeNonRetainedMenus() {
    MenuFrame& frame = mainMenuFrame();
    auto& entries = frame.entries;
    for (int i = int(entries.size()) - 1; i >= 0; --i) {
        MenuMaintainer* entry = entries[size_t(i)].get();
        if (!entry || entry->retained) continue;
        bool keptChild = false;
        for (size_t j = size_t(i) + 1; j < entries.size(); ++j)
            if (entries[j] && !entries[j]->removed && entries[j]->parent == i) keptChild = true;
        if (!keptChild) entry->removed = true;
    }
    bool remains = std::any_of(entries.begin(), entries.end(), [](const auto& e) { return e && !e->removed; });
    if (!remains) {
        resetFrame(frame, true);
        return;
    }
    for (auto& entry : entries)
        if (entry && entry->removed) entry.reset();
    show(frame);
}

// ---- handlers ----------------------------------------------------------------------

void menuDisplayHandler(const RemoteArgs& args) {
    sendClientMessage(MENUDISPLAY_RET, {remoteInt(0)});
    std::vector<std::string> texts, data, options;
    if (!readStringArray(args, 1, texts) || !readStringArray(args, 2, data) || !readStringArray(args, 3, options)) {
        clientLog(0, "lmassertion (rpn_stkbase[0] -> isString()) failed in menu.");
        return;
    }
    displayMenu(windowMenuFrame(args.intValue(0)), texts, data, options);
}

void menuChangeHandler(const RemoteArgs& args) {
    std::vector<std::string> values;
    int result = MENU_NONE_SHOWN;
    MenuFrame& frame = windowMenuFrame(args.intValue(0));
    if (frame.entries.empty()) {
        result = MENU_NONE_SHOWN;
    } else if (!readStringArray(args, 1, values)) {
        clientLog(0, "lmassertion (rpn_stkbase[0] -> isString()) failed in menu.");
        result = 0;
    } else {
        result = changeMenu(frame, args.intValue(2), values);
    }
    sendClientMessage(MENUCHANGE_RET, {remoteInt(result)});
}

void menuInputInfoHandler(const RemoteArgs& args) {
    std::vector<std::string> info = menuInputInfo(windowMenuFrame(args.intValue(0)), args.intValue(1));
    ProgramValue value;
    value.flags = ProgramValue::STRING | 1;
    value.dimensions = {int32_t(info.size())};
    size_t longest = 1;
    for (const std::string& text : info) longest = std::max(longest, text.size());
    value.maxLength = int32_t(longest);
    value.strings = info;
    auto block = serializeValue(value);
    sendClientMessage(MENUINPUTINFO_RET, {remoteBuffer(block.get())});
}

void menuGetDataHandler(const RemoteArgs& args) {
    std::string data;
    if (menuData(args.intValue(0), data))
        sendClientMessage(MENUGETDATA_RET, {remoteText(data.c_str())});
    else
        sendClientMessage(MENUGETDATA_RET, {remoteNull()});
}

void menuGetOptionHandler(const RemoteArgs&) { sendClientMessage(MENUGETOPTION_RET, {remoteInt(s_lastChosen)}); }

void menuSetOptionHandler(const RemoteArgs& args) { setMenuOption(args.intValue(0)); }

void menuNonRetainedHandler(const RemoteArgs&) { removeNonRetainedMenus(); }

}  // namespace lmclient
