// Field help (fieldhelp.h).
#include "fieldhelp.h"

#include "screen.h"
#include "term.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace lmclient {

namespace {

constexpr int ERR_LEVEL = 880, ERR_PLACEMENT = 881, ERR_DELIMITER = 882, ERR_FITS = 883, ERR_REFERENCE = 884;

// One help from the position: 0 and the help (none for "X"), or an error.
int parseOne(const std::string& text, size_t& at, const std::vector<std::optional<FieldHelp>>& earlier,
             std::optional<FieldHelp>& out) {
    out.reset();
    char first = text[at];
    if (first == 'X' || first == 'x') {
        ++at;
        return 0;
    }
    if (first == '&') {
        ++at;
        size_t digits = at;
        long field = 0;
        while (at < text.size() && std::isdigit(uint8_t(text[at])) && field < 100000) field = field * 10 + (text[at++] - '0');
        if (at == digits || field == 0 || size_t(field) > earlier.size() + 1 || at >= text.size() || text[at] != ';')
            return ERR_REFERENCE;
        ++at;
        if (size_t(field) <= earlier.size()) out = earlier[size_t(field - 1)];
        return 0;
    }
    FieldHelp help;
    if (first < '1' || first > '4') return ERR_LEVEL;
    help.level = first;
    ++at;
    char p = at < text.size() ? char(std::toupper(uint8_t(text[at]))) : 0;
    if (p == 'A' || p == 'B') {
        help.placement = p;
        ++at;
        if (at < text.size() && (text[at] == '<' || text[at] == '>')) help.align = text[at++];
    } else if (p == 'L' || p == 'R') {
        help.placement = p;
        ++at;
    } else if (std::isdigit(uint8_t(p))) {
        help.placement = 0;
        long window = 0;
        while (at < text.size() && std::isdigit(uint8_t(text[at])) && window < 100000) window = window * 10 + (text[at++] - '0');
        help.window = int(window);
    } else {
        return ERR_PLACEMENT;
    }
    if (at >= text.size() || std::isalpha(uint8_t(text[at]))) return ERR_DELIMITER;
    char delimiter = text[at++];
    size_t end = text.find(delimiter, at);
    if (end == std::string::npos) return ERR_DELIMITER;
    // A line feed or the two characters "\n" break lines.
    for (size_t i = at; i < end; ++i) {
        if (text[i] == '\\' && i + 1 < end && text[i + 1] == 'n') {
            help.text += '\n';
            ++i;
        } else {
            help.text += text[i];
        }
    }
    at = end + 1;
    out = help;
    return 0;
}

// The rectangle for one placement; false when it leaves the screen.
bool tryPlacement(char placement, char align, int lines, int widest, int fieldRow, int fieldColumn, int fieldWidth,
                  int screenRows, int screenColumns, int border, HelpRectangle& r) {
    r.rows = lines + 2 * border;
    r.columns = widest + 2 * border;
    switch (placement) {
    case 'A':
    case 'B':
        r.top = placement == 'A' ? fieldRow - r.rows : fieldRow + 1;
        if (align == '<') r.left = fieldColumn;
        else if (align == '>') r.left = fieldColumn + fieldWidth - r.columns;
        else r.left = fieldColumn + fieldWidth / 2 - r.columns / 2;
        r.left = std::clamp(r.left, 0, std::max(screenColumns - r.columns, 0));
        break;
    case 'L':
    case 'R':
        r.left = placement == 'L' ? fieldColumn - r.columns : fieldColumn + fieldWidth;
        r.top = std::clamp(fieldRow - r.rows / 2, 0, std::max(screenRows - r.rows, 0));
        break;
    default: return false;
    }
    return r.top >= 0 && r.left >= 0 && r.top + r.rows <= screenRows && r.left + r.columns <= screenColumns;
}

bool s_open = false;

}  // namespace

std::vector<std::string> FieldHelp::lines() const {
    std::vector<std::string> out;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(line);
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return out;
}

std::string FieldHelp::tooltipText() const {
    std::string tip;
    tip.reserve(text.size());
    for (char c : text) {
        tip += c;
        if (c == '&') tip += '&';  // a single "&" would mark a mnemonic
    }
    return tip;
}

int parseFieldHelp(const std::vector<std::string>& texts, std::vector<std::optional<FieldHelp>>& helps) {
    helps.clear();
    for (const std::string& text : texts) {
        size_t at = 0;
        bool any = false;
        while (at < text.size()) {
            std::optional<FieldHelp> help;
            if (int rc = parseOne(text, at, helps, help)) return rc;
            helps.push_back(help);
            any = true;
        }
        if (!any) helps.emplace_back();
    }
    return 0;
}

int placeHelpWindow(const FieldHelp& help, int fieldRow, int fieldColumn, int fieldWidth, int screenRows,
                    int screenColumns, bool bordered, HelpRectangle& placed) {
    std::vector<std::string> lines = help.lines();
    int widest = 0;
    for (const std::string& line : lines) widest = std::max(widest, int(line.size()));
    const int border = bordered ? 1 : 0;
    const char order[] = {help.placement, 'R', 'B', 'L', 'A'};
    for (char placement : order)
        if (tryPlacement(placement, placement == help.placement ? help.align : 0, int(lines.size()), widest, fieldRow,
                         fieldColumn, fieldWidth, screenRows, screenColumns, border, placed))
            return 0;
    return ERR_FITS;
}

int showFieldHelp(const FieldHelp& help, int fieldRow, int fieldColumn, int fieldWidth) {
    if (help.text.size() > HELP_TEXT_LIMIT) return ERR_FITS;
    ScreenChain* chain = currentScreenChain();
    if (!chain) return 0;
    const FieldsConfig& config = g_client.fieldsConfig;
    std::vector<std::string> lines = help.lines();
    if (help.placement == 0) {
        // The text goes into the named window, line by line from its top.
        ClientWindow* target = findWindowChannel(help.window);
        if (!target) return ERR_FITS;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string line = lines[i];
            doScreenAction(target, SCR_PRINT, float(i), 0, int32_t(line.size()), 0, nullptr, &line, 0);
        }
        return 0;
    }
    const bool bordered = config.setC[0] != 0;
    HelpRectangle r;
    if (int rc = placeHelpWindow(help, fieldRow, fieldColumn, fieldWidth, chain->rows, chain->columns, bordered, r))
        return rc;
    closeFieldHelp();
    const int border = bordered ? 1 : 0;
    WindowChannel channel;
    channel.ufnbr = HELP_WINDOW_NUMBER;
    channel.topRow = channel.startRow = float(r.top + border);
    channel.leftColumn = channel.startColumn = float(r.left + border);
    channel.height = float(r.rows - 2 * border);
    channel.width = float(r.columns - 2 * border);
    channel.attribute = config.attributes[FCA_FIELDHELP_TEXT];
    ClientWindow* window = storeWindowChannel(channel);
    if (!window) return 0;
    // The eight border characters of the help-border set, no title.
    std::string borderSet(reinterpret_cast<const char*>(config.setC), 8);
    borderSet += '\0';
    const ScreenAttribute& frame = config.attributes[FCA_FIELDHELP_BORDER];
    doScreenAction(window, SCR_OPEN_WINDOW, 0, 0, 0, 0, &frame, &borderSet, 0);
    s_open = true;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        line.resize(size_t(channel.width), ' ');
        doScreenAction(window, SCR_PRINT_ATTR, float(i), 0, int32_t(line.size()), 0, &channel.attribute, &line, 0);
    }
    return 0;
}

namespace {
ControlTipSetter s_tipSetter = nullptr;
HelpPopup s_popup = nullptr;
bool s_popupOpen = false;
}

void setHelpPopup(HelpPopup popup) { s_popup = popup; }

bool popUpFieldHelp(ScreenControl& control, const FieldHelp& help) {
    if (!s_popup || help.text.size() > HELP_TEXT_LIMIT) return false;
    s_popup(&control, help.text);
    s_popupOpen = true;
    return true;
}

void setControlTipSetter(ControlTipSetter setter) { s_tipSetter = setter; }

void setFieldControlText(ScreenControl& control, const std::string& tip) {
    if (s_tipSetter) s_tipSetter(control, tip);
}

void closeFieldHelp() {
    if (s_popupOpen && s_popup) s_popup(nullptr, std::string());
    s_popupOpen = false;
    if (!s_open) return;
    s_open = false;
    if (ClientWindow* window = findWindowChannel(HELP_WINDOW_NUMBER)) {
        doScreenAction(window, SCR_CLOSE_WINDOW, 1, 1, 0, 0, nullptr, nullptr, 0);  // restores what it covered
        removeWindowChannel(HELP_WINDOW_NUMBER);
    }
}

bool fieldHelpOpen() { return s_open && findWindowChannel(HELP_WINDOW_NUMBER) != nullptr; }

}  // namespace lmclient
