#include "help.h"

#include "attrlist.h"
#include "bytes.h"
#include "channels.h"
#include "command.h"
#include "common.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "printio.h"
#include "qdfile.h"
#include "share.h"
#include "settings.h"
#include "startup.h"
#include "statline.h"
#include "stubs.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int READ_BLOCK = 512;
constexpr int PROMPT_ROW = 23;
constexpr int PROMPT_COLUMN = 40;
constexpr int PROMPT_WIDTH = 38;
constexpr int INPUT_WIDTH = 40;
constexpr uint8_t SECTION_MARK = 0xFF;
constexpr int SHARE_INPUT = 3;  // shared reading

// Exit codes of the viewer's input.
enum HelpKey {
    HK_ENTER = 0, HK_F1 = 1, HK_F2 = 2, HK_LEFT = 3, HK_RIGHT = 4, HK_UP = 5, HK_DOWN = 6, HK_PAGE_UP = 7,
    HK_PAGE_DOWN = 8, HK_TOGGLE_NAMES = 9, HK_LEFT2 = 13, HK_RIGHT2 = 14, HK_PAGE_UP2 = 90, HK_PAGE_DOWN2 = 91,
    HK_QUIT = 99, HK_F1_ALT = 100, HK_UP2 = 102, HK_DOWN2 = 104, HK_HOME = 122, HK_END = 123, HK_UP3 = 124,
    HK_DOWN3 = 125,
};

bool isUp(int k) { return k == HK_UP || k == HK_UP2 || k == HK_UP3; }
bool isDown(int k) { return k == HK_DOWN || k == HK_DOWN2 || k == HK_DOWN3; }
bool isPageUp(int k) { return k == HK_PAGE_UP || k == HK_PAGE_UP2; }
bool isPageDown(int k) { return k == HK_PAGE_DOWN || k == HK_PAGE_DOWN2; }
bool isHelpKey(int k) { return k == HK_F1 || k == HK_F1_ALT; }

std::string trimmed(const std::string& s) {
    size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    size_t b = s.find_last_not_of(' ');
    return s.substr(a, b - a + 1);
}

// Reads count bytes at an offset of a help file; the bytes read or -1.
int readAt(int handle, int32_t offset, void* buffer, int count) {
    if (qdSeekFile(handle, offset, LM_SEEK_SET) < 0) return -1;
    return qdReadFile(handle, buffer, count);
}

const char* const PROMPT_RELATED = " Press F1 for related topics";
const char* const PROMPT_PREVIOUS = " Press F2 for previous screen";
const char* const PROMPT_EXIT = " Press F2 to exit";
const char* const PROMPT_NOT_FOUND = " Topic not found";
const char* const PROMPT_NO_MENU = " Additional topics not available";
const char* const PROMPT_FILE_ERROR = " Error processing help file";
const char* const MENU_TITLE = "---------- Additional Information ----------";

}  // namespace

int32_t HelpHeader::word(int k) const {
    return int32_t(readLittleEndian32(bytes + 4 * k));
}

int openHelpFile(const char* path, int* handle, HelpHeader& header) {
    *handle = 0;
    int h = openSharedFile(0, path, nullptr, 0, SHARE_INPUT);
    if (h <= 0) return getLmError();
    HelpHeader read;
    if (readAt(h, 0, read.bytes, HELP_HEADER_SIZE) != HELP_HEADER_SIZE || !read.hasFormatMark()) {
        closeSharedFile(h);
        return HELP_NOT_A_HELP_FILE;
    }
    header = read;
    *handle = h;
    return 0;
}

int readTopicEntry(int handle, int32_t offset, HelpTopicEntry& entry, int* size) {
    uint8_t bytes[HELP_ENTRY_FIXED + HELP_MAX_NAME + HELP_MAX_TITLE + 1];
    int n = readAt(handle, offset, bytes, int(sizeof bytes));
    if (n < 0) return getLmError();
    if (n < HELP_ENTRY_FIXED) return HELP_TOPIC_NOT_FOUND;
    entry = HelpTopicEntry{};
    entry.textStart = int32_t(readLittleEndian32(bytes));
    entry.textLength = int32_t(readLittleEndian32(bytes + 4));
    entry.menuOffset = int32_t(readLittleEndian32(bytes + 8));
    entry.flags = int16_t(readLittleEndian16(bytes + 12));
    entry.nameLength = bytes[14];
    entry.titleLength = bytes[15];
    if (entry.nameLength > HELP_MAX_NAME || entry.titleLength > HELP_MAX_TITLE || entry.textStart < 0 ||
        entry.textLength < 0 || entry.menuOffset < 0 || n < HELP_ENTRY_FIXED + entry.nameLength + entry.titleLength)
        return HELP_TOPIC_NOT_FOUND;
    std::memcpy(entry.name, bytes + HELP_ENTRY_FIXED, entry.nameLength);
    std::memcpy(entry.title, bytes + HELP_ENTRY_FIXED + entry.nameLength, entry.titleLength);
    *size = HELP_ENTRY_FIXED + entry.nameLength + entry.titleLength;
    return 0;
}

HelpViewer::HelpViewer(HelpScreen& screen) : m_screen(screen) {}

HelpViewer::~HelpViewer() { closeFiles(); }

void HelpViewer::closeFiles() {
    for (int& h : m_openHandles) {
        if (h > 0) closeSharedFile(h);
        h = 0;
    }
    m_handle = 0;
    m_stackDepth = 0;
}

void HelpViewer::pushHelpTopic(const StackEntry& entry) {
    if (m_stackDepth == HELP_STACK_SIZE) {
        std::move(m_stack + 1, m_stack + HELP_STACK_SIZE, m_stack);
        --m_stackDepth;
    }
    m_stack[m_stackDepth++] = entry;
}

int HelpViewer::readText(int32_t position, char* buffer, int count) {
    count = std::min(count, m_textEnd - position);
    if (count <= 0) return 0;
    return readAt(m_handle, position, buffer, count);
}

int HelpViewer::useTopic(int handle, int32_t entryOffset, int32_t textPosition) {
    HelpTopicEntry entry;
    int size = 0;
    if (int e = readTopicEntry(handle, entryOffset, entry, &size)) return e;
    if (handle != m_handle) {
        HelpHeader header;
        if (readAt(handle, 0, header.bytes, HELP_HEADER_SIZE) != HELP_HEADER_SIZE) return getLmError();
        m_header = header;
    }
    m_handle = handle;
    m_entry = entry;
    m_entryOffset = entryOffset;
    m_textStart = entry.textStart;
    m_textEnd = entry.textStart + entry.textLength;
    if (m_textEnd < m_textStart) m_textEnd = m_textStart;  // an overflowing length
    m_menuPageSize = (entry.flags & HELP_FLAG_WIDE_MENU) ? 42 : 21;
    m_lineStarts[0] = std::clamp(textPosition, m_textStart, m_textEnd);
    m_pageLines = 0;
    return 0;
}

int HelpViewer::findHelpTopic(const char* defaultFile, const char* reference) {
    if (std::strlen(reference) > size_t(HELP_MAX_REFERENCE)) return 4129;
    std::string text = reference[0] == '*' ? reference + 1 : reference;
    size_t comma = text.find(',');
    std::string topic = upperText(trimmed(text.substr(0, comma)));
    std::string file = comma == std::string::npos ? std::string() : trimmed(text.substr(comma + 1));
    if (file.empty() && !m_handle && defaultFile && *defaultFile) file = trimmed(defaultFile);
    if (!file.empty()) {
        const char* last = fileNamePart(file.c_str());
        if (!std::strchr(last, '.'))
            file += ".qdh";
        else if (file.back() == '.')
            file.pop_back();
    }

    int handle = m_handle;
    bool opened = false;
    HelpHeader header = m_header;
    if (!file.empty()) {
        // The candidates in turn: the name under the default drive and
        // directory, the default drive's root, the executable's folder, and
        // the start-up directory.
        std::vector<std::string> candidates{file};
        if (file[0] != ':' && !(file.size() > 1 && file[1] == ':')) {
            int drive = getDefaultDrive();
            if (drive >= 0) candidates.push_back(std::string(1, char('A' + drive)) + ":\\" + file);
            candidates.push_back(":" + g_process.executableFolder + file);
        }
        std::string startup = ":" + g_startupPath + file;
        if (startup.size() >= size_t(LM_MAX_PATH)) return 4129;
        candidates.push_back(startup);

        handle = 0;
        for (const std::string& name : candidates) {
            char expanded[LM_MAX_PATH];
            if (expandFileName(name.c_str(), expanded, sizeof expanded) < 0) continue;
            int h = 0;
            int e = openHelpFile(expanded, &h, header);
            if (e == HELP_NOT_A_HELP_FILE) return e;
            if (e == 0) {
                handle = h;
                opened = true;
                break;
            }
        }
        if (!handle) return HELP_NOT_A_HELP_FILE;
    } else if (!handle) {
        return HELP_NOT_A_HELP_FILE;
    }

    auto notFound = [&](int error) {
        if (opened) closeSharedFile(handle);
        return error;
    };
    unsigned char first = topic.empty() ? 0 : (unsigned char)topic[0];
    if (first < 32 || first > 127) return notFound(HELP_TOPIC_NOT_FOUND);
    int32_t offset = header.word(first - 29);
    int32_t end = header.word(0);
    while (offset > 0 && offset < end - 4) {
        HelpTopicEntry entry;
        int size = 0;
        if (int e = readTopicEntry(handle, offset, entry, &size)) return notFound(e);
        if (entry.nameLength == topic.size() && std::memcmp(entry.name, topic.data(), topic.size()) == 0) {
            if (opened) {
                for (int& slot : m_openHandles)
                    if (slot == 0) {
                        slot = handle;
                        opened = false;
                        break;
                    }
                if (opened) return notFound(HELP_TOPIC_NOT_FOUND);  // more files than the stack can hold
            }
            // The page being left keeps its position for F2.
            if (m_stackDepth > 0) m_stack[m_stackDepth - 1].textPosition = m_lineStarts[0];
            m_header = header;
            m_handle = handle;
            if (int e = useTopic(handle, offset, entry.textStart)) return e;
            pushHelpTopic(StackEntry{handle, -1, 0, entry.textStart, offset});
            return 0;
        }
        offset += size;
    }
    return notFound(HELP_TOPIC_NOT_FOUND);
}

int HelpViewer::skipSections(int count) {
    int32_t position = m_textStart;
    char buffer[READ_BLOCK];
    while (count > 0 && position < m_textEnd) {
        int n = readText(position, buffer, READ_BLOCK);
        if (n < 0) return getLmError();
        if (n == 0) break;
        for (int i = 0; i < n && count > 0; ++i)
            if ((uint8_t)buffer[i] == SECTION_MARK) {
                --count;
                if (count == 0) {
                    m_lineStarts[0] = position + i + 1;
                    return 0;
                }
            }
        position += n;
    }
    return 0;
}

int HelpViewer::showHelpPage(int column) {
    int32_t position = m_lineStarts[0];
    char buffer[READ_BLOCK];
    int width = std::max(1, int(80) - column);
    int row = 0;
    while (row < HELP_PAGE_LINES && position < m_textEnd) {
        int n = readText(position, buffer, READ_BLOCK);
        if (n < 0) return getLmError();
        if (n == 0) break;
        // A line longer than a block (damaged file) is shown in block pieces.
        int end = 0;
        while (end < n && buffer[end] != '\n') ++end;
        int next = end < n ? end + 1 : n;
        std::string line;
        for (int i = 0; i < end; ++i)
            if ((uint8_t)buffer[i] != SECTION_MARK && buffer[i] != '\r') line += buffer[i];
        m_lineStarts[row] = position;
        if (int e = m_screen.print(row, column, line.data(), int(line.size()), width, m_text)) return e;
        position += next;
        ++row;
    }
    m_pageLines = row;
    m_lineStarts[row] = position;
    for (int r = row; r < HELP_PAGE_LINES; ++r)
        if (int e = m_screen.print(r, 0, "", 0, 80, m_text)) return e;
    m_screen.setStatus(STATUS_PART_NAME, position < m_textEnd ? "Page Down for more" : "");
    return 0;
}

int HelpViewer::scrollHelpText(int lines) {
    char buffer[READ_BLOCK];
    auto nextLine = [&](int32_t from) -> int32_t {
        int n = readText(from, buffer, READ_BLOCK);
        if (n < 0) return -1;
        for (int i = 0; i < n; ++i)
            if (buffer[i] == '\n') return from + i + 1;
        return from + n;
    };
    bool moved = false;
    int32_t top = m_lineStarts[0];
    if (lines < 0) {
        for (int step = 0; step < -lines && top > m_textStart; ++step) {
            // The line before top ends with the byte before top.
            int32_t from = std::max(m_textStart, top - READ_BLOCK);
            int n = readAt(m_handle, from, buffer, int(top - from));
            if (n < 0) return -1;
            int32_t start = from;
            for (int i = n - 2; i >= 0; --i)
                if (buffer[i] == '\n') {
                    start = from + i + 1;
                    break;
                }
            top = start;
            moved = true;
        }
    } else {
        int32_t pageEnd = m_pageLines > 0 ? m_lineStarts[m_pageLines] : top;
        if (m_pageLines == 0) {
            // No page laid out yet: measure one.
            pageEnd = top;
            for (int i = 0; i < HELP_PAGE_LINES && pageEnd < m_textEnd; ++i)
                if ((pageEnd = nextLine(pageEnd)) < 0) return -1;
        }
        for (int step = 0; step < lines && pageEnd < m_textEnd; ++step) {
            if ((top = nextLine(top)) < 0 || (pageEnd = nextLine(pageEnd)) < 0) return -1;
            moved = true;
        }
    }
    m_lineStarts[0] = top;
    return moved ? 1 : 0;
}

void HelpViewer::prompt(const char* text) {
    m_screen.print(PROMPT_ROW, PROMPT_COLUMN, text, int(std::strlen(text)), PROMPT_WIDTH, m_prompt);
}

int HelpViewer::openReference(const std::string& text, bool showNotFound) {
    int e = findHelpTopic(m_defaultFile.c_str(), text.c_str());
    if (e == 0) {
        m_message = nullptr;
        return 0;
    }
    if (showNotFound) m_message = e == HELP_TOPIC_NOT_FOUND ? PROMPT_NOT_FOUND : PROMPT_FILE_ERROR;
    return e;
}

// Back one topic: 1 when there is none to go back to (the viewer ends).
int HelpViewer::goBack() {
    if (m_stackDepth <= 1) return 1;
    --m_stackDepth;
    const StackEntry& previous = m_stack[m_stackDepth - 1];
    if (useTopic(previous.handle, previous.entryOffset, previous.textPosition) != 0) {
        m_message = PROMPT_FILE_ERROR;
        return 0;
    }
    return 0;
}

int HelpViewer::readMenu(std::vector<MenuItem>& items) {
    items.clear();
    int32_t offset = m_entry.menuOffset;
    while (offset > 0 && items.size() < 10000) {
        uint8_t head[5];
        if (readAt(m_handle, offset, head, 5) != 5) return items.empty() ? HELP_TOPIC_NOT_FOUND : 0;
        MenuItem item;
        item.target = int32_t(readLittleEndian32(head));
        if (item.target == 0) break;
        item.text.resize(head[4]);
        if (head[4] && readAt(m_handle, offset + 5, item.text.data(), head[4]) != head[4]) return getLmError();
        items.push_back(std::move(item));
        offset += 5 + head[4];
    }
    return 0;
}

int HelpViewer::showMenuPage(const std::vector<MenuItem>& items, int page, int selected, bool names) {
    const char* title = m_entry.titleLength ? m_entry.title : MENU_TITLE;
    int titleLength = int(std::strlen(title));
    int titleColumn = m_menuPageSize == 21 ? 10 : std::max(0, (80 - titleLength) / 2);
    for (int r = 0; r < HELP_PAGE_LINES; ++r) m_screen.print(r, 0, "", 0, 80, m_menu);
    m_screen.print(0, titleColumn, title, titleLength, titleLength, m_menu);
    int first = page * m_menuPageSize;
    for (int i = first; i < std::min(int(items.size()), first + m_menuPageSize); ++i) {
        int slot = i - first;
        int row = 2 + slot % 21;
        int column = slot < 21 ? 0 : 40;
        std::string text = items[size_t(i)].text;
        if (names) {
            HelpTopicEntry target;
            int size = 0;
            if (readTopicEntry(m_handle, items[size_t(i)].target, target, &size) == 0)
                text.assign(target.name, target.nameLength);
        }
        char line[160];
        int n = std::snprintf(line, sizeof line, "%3d. %.*s", i + 1, int(std::min<size_t>(text.size(), 70)), text.data());
        if (int e = m_screen.print(row, column, line, n, m_menuPageSize == 21 ? 78 : 38,
                                   i == selected ? m_lightBar : m_menu))
            return e;
    }
    return 0;
}

// The related-topics menu of the current topic. leave is set when the user
// leaves the viewer from the menu.
int HelpViewer::runMenu(std::string& lastInput, bool& leave) {
    std::vector<MenuItem> items;
    if (int e = readMenu(items)) return e;
    if (items.empty()) return 0;
    int count = int(items.size());
    const StackEntry& top = m_stack[m_stackDepth - 1];
    int page = top.menuPage >= 0 ? top.menuPage : 0;
    int selected = std::clamp(page * m_menuPageSize + top.menuLine, 0, count - 1);
    bool names = false;
    for (;;) {
        page = selected / m_menuPageSize;
        if (int e = showMenuPage(items, page, selected, names)) return e;
        prompt(m_message ? m_message : (m_stackDepth > 1 ? PROMPT_PREVIOUS : PROMPT_EXIT));
        m_message = nullptr;
        std::string text;
        int key = HK_ENTER;
        if (int e = m_screen.input(PROMPT_ROW, 0, INPUT_WIDTH, text, &key)) return e;
        text = trimmed(text);
        if (!text.empty()) lastInput = text;
        int slot = selected - page * m_menuPageSize;
        auto openItem = [&](int index) {
            m_stack[m_stackDepth - 1].menuPage = page;
            m_stack[m_stackDepth - 1].menuLine = index - page * m_menuPageSize;
            HelpTopicEntry target;
            int size = 0;
            if (readTopicEntry(m_handle, items[size_t(index)].target, target, &size) != 0) {
                m_message = PROMPT_FILE_ERROR;
                return false;
            }
            return openReference(std::string(target.name, target.nameLength), true) == 0;
        };
        if (key == HK_ENTER && text.empty()) {
            if (openItem(selected)) return 0;
        } else if (key == HK_ENTER && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            int number = text.size() <= 5 ? std::stoi(text) - 1 : -1;
            if (number >= page * m_menuPageSize && number < std::min(count, (page + 1) * m_menuPageSize)) {
                if (openItem(number)) return 0;
            } else {
                m_message = PROMPT_NOT_FOUND;
            }
        } else if (key == HK_ENTER) {
            m_stack[m_stackDepth - 1].menuPage = page;
            m_stack[m_stackDepth - 1].menuLine = slot;
            if (openReference(text, true) == 0) return 0;
        } else if (isHelpKey(key)) {
            if (openReference("HELP", true) == 0) return 0;
        } else if ((key == HK_LEFT || key == HK_LEFT2) && slot >= 21) {
            selected -= 21;
        } else if ((key == HK_RIGHT || key == HK_RIGHT2) && m_menuPageSize == 42 && slot < 21 && selected + 21 < count) {
            selected += 21;
        } else if (isUp(key)) {
            if (selected > 0) --selected;
        } else if (isDown(key)) {
            if (selected + 1 < count) ++selected;
        } else if (isPageUp(key)) {
            if (page > 0) selected = (page - 1) * m_menuPageSize;
        } else if (isPageDown(key)) {
            if ((page + 1) * m_menuPageSize < count) selected = (page + 1) * m_menuPageSize;
        } else if (key == HK_HOME) {
            selected = 0;
        } else if (key == HK_END) {
            selected = count - 1;
        } else if (key == HK_TOGGLE_NAMES) {
            names = !names;
        } else if (key == HK_F2) {
            m_stack[m_stackDepth - 1].menuPage = -1;
            if (m_entry.textLength > 0) return 0;
            if (goBack()) leave = true;
            return 0;
        } else if (key == HK_QUIT) {
            leave = true;
            return 0;
        }
    }
}

int HelpViewer::runTopic(std::string& lastInput) {
    for (;;) {
        const StackEntry& top = m_stack[m_stackDepth - 1];
        if (top.menuPage >= 0 && m_entry.menuOffset > 0) {
            bool leave = false;
            if (int e = runMenu(lastInput, leave)) return e;
            if (leave) return 0;
            continue;
        }
        if (int e = showHelpPage(0)) return e;
        const char* text = m_message                  ? m_message
                           : m_entry.menuOffset > 0  ? PROMPT_RELATED
                           : m_stackDepth > 1        ? PROMPT_PREVIOUS
                                                     : PROMPT_EXIT;
        prompt(text);
        m_message = nullptr;
        std::string typed;
        int key = HK_ENTER;
        if (int e = m_screen.input(PROMPT_ROW, 0, INPUT_WIDTH, typed, &key)) return e;
        typed = trimmed(typed);
        if (!typed.empty()) lastInput = typed;
        if (isHelpKey(key)) {
            if (m_entry.menuOffset > 0) {
                m_stack[m_stackDepth - 1].textPosition = m_lineStarts[0];
                m_stack[m_stackDepth - 1].menuPage = 0;
                m_stack[m_stackDepth - 1].menuLine = 0;
            } else {
                openReference("HELP", false);
                m_message = PROMPT_NO_MENU;
            }
        } else if (key == HK_F2) {
            if (goBack()) return 0;
        } else if (isUp(key)) {
            scrollHelpText(-1);
        } else if (isDown(key)) {
            scrollHelpText(1);
        } else if (isPageUp(key)) {
            scrollHelpText(-HELP_PAGE_LINES);
        } else if (isPageDown(key)) {
            scrollHelpText(HELP_PAGE_LINES);
        } else if (key == HK_HOME) {
            m_lineStarts[0] = m_textStart;
        } else if (key == HK_END) {
            while (scrollHelpText(HELP_PAGE_LINES) == 1) {
                if (showHelpPage(0) != 0) break;  // lays out the page the next step measures
            }
        } else if (key == HK_QUIT) {
            return 0;
        } else if (!typed.empty()) {
            openReference(typed, true);
        }
    }
}

int HelpViewer::showHelp(const char* defaultReference, const char* reference, int section, std::string& lastInput) {
    const ScreenAttribute& window = m_screen.windowAttribute();
    auto named = [&](const char* name, const ScreenAttribute& otherwise) {
        ScreenAttribute a;
        return lookupAttributeList(&a, name, g_fieldsConfig.values[FCV_ATTRIBUTE_PARSER_FLAG]) == 0 ? a : otherwise;
    };
    m_text = named("htext", window);
    m_prompt = named("hprompt", window);
    m_menu = named("hmenu", window);
    m_lightBar = named("hlightbar", g_fieldsConfig.attributes[FCA_SCREEN_R]);
    // The default reference is "file,topic": its file part is the default file.
    if (defaultReference && std::strchr(defaultReference, ','))
        m_defaultFile = trimmed(std::string(defaultReference, std::strchr(defaultReference, ',')));

    if (int e = findHelpTopic(m_defaultFile.c_str(), reference)) return e;

    bool keepWindow = reference[0] == '*';
    std::string earlierMode = m_screen.statusText(STATUS_PART_MODE);
    std::string earlierMessage = m_screen.statusText(STATUS_PART_NAME);
    int earlierAction = g_actionCode;
    g_actionCode = 40;
    m_screen.setStatus(STATUS_PART_MODE, "HELP");
    if (!keepWindow) m_screen.saveWindow();

    int e = skipSections(section);
    if (e == 0 && (m_entry.flags & HELP_FLAG_ONE_KEY)) {
        e = showHelpPage(0);
        if (e == 0) {
            int key = m_screen.waitKey();
            lastInput.clear();
            if (key < 0) {
                lastInput.push_back(char(255));
            } else if (key >= 256) {
                lastInput.push_back(char(key >> 8 & 0xFF));
                lastInput.push_back(char(key & 0xFF));
            } else {
                lastInput.push_back(char(key));
            }
        }
    } else if (e == 0) {
        e = runTopic(lastInput);
    }

    if (!keepWindow) m_screen.restoreWindow();
    closeFiles();
    g_actionCode = earlierAction;
    m_screen.setStatus(STATUS_PART_MODE, earlierMode.c_str());
    m_screen.setStatus(STATUS_PART_NAME, earlierMessage.c_str());
    return e;
}

// ---------------------------------------------------------------------------
// The viewer on a window channel

namespace {

constexpr int SCR_PRINT_ATTR = 321;
constexpr int SCR_SAVE_SCREEN = 768;
constexpr int SCR_RESTORE_SCREEN = 784;
constexpr int KEYBOARD_WAIT = 2;

class WindowHelpScreen : public HelpScreen {
public:
    explicit WindowHelpScreen(UFCB* window) : m_window(window) {}

    int print(int row, int column, const char* text, int length, int width, const ScreenAttribute& attribute) override {
        std::string cells(text, size_t(std::min(length, width)));
        cells.resize(size_t(width), ' ');
        int columns = int(m_window->columns);
        if (columns > 0 && column + width > columns) cells.resize(size_t(std::max(0, columns - column)));
        if (cells.empty()) return 0;
        WindowChannel record = windowChannelOf(*m_window);
        screenCall(&record, SCR_PRINT_ATTR, ScreenPosition{float(row), float(column)}, int32_t(cells.size()), 0,
                   cells.data(), int32_t(cells.size()), 0, &attribute);
        updateFromWindowChannel(*m_window, record);
        return 0;
    }

    int input(int row, int column, int width, std::string& text, int* exitCode) override {
        WindowChannel record = windowChannelOf(*m_window);
        screenCall(&record, 129, ScreenPosition{float(row), float(column)}, 0, 0, nullptr, 0, 0, nullptr);
        updateFromWindowChannel(*m_window, record);
        std::vector<char> field(size_t(width), ' ');
        std::memcpy(field.data(), text.data(), std::min(text.size(), field.size()));
        g_stubSession.inputState.keyValue = 0;
        int e = windowLinputCall(m_window, field.data(), width, 1, width, 0);
        if (e) return e;
        text.assign(field.data(), field.size());
        *exitCode = g_stubSession.inputState.keyValue < 0 ? 0 : g_stubSession.inputState.keyValue;
        return 0;
    }

    int waitKey() override {
        int32_t key = keyboardCallRepeat(KEYBOARD_WAIT, 0);
        return key < 0 ? -1 : key;
    }

    void saveWindow() override { windowAction(SCR_SAVE_SCREEN); }
    void restoreWindow() override { windowAction(SCR_RESTORE_SCREEN); }
    const ScreenAttribute& windowAttribute() override { return m_window->attribute; }

    void setStatus(int part, const char* text) override {
        updateStatusLinePart(part, statusLineAttribute(), text);
    }
    std::string statusText(int part) override { return statusLinePartText(part); }

private:
    void windowAction(int action) {
        WindowChannel record = windowChannelOf(*m_window);
        screenCall(&record, action, ScreenPosition{0, 0}, 0, 0, nullptr, 0, 0, nullptr);
        updateFromWindowChannel(*m_window, record);
    }
    UFCB* m_window;
};

}  // namespace

int showHelpInWindow(UFCB* window, const char* reference, int section, std::string& lastInput) {
    if (!window) return 704;
    WindowHelpScreen screen(window);
    HelpViewer viewer(screen);
    const std::string& helpDefault = g_programSettings.helpDefault;
    return viewer.showHelp(helpDefault.empty() ? nullptr : helpDefault.c_str(), reference, section, lastInput);
}

int showContextHelp(UFCB* window) {
    const std::string& helpDefault = g_programSettings.helpDefault;
    size_t comma = helpDefault.find(',');
    if (comma == std::string::npos || comma + 1 >= helpDefault.size()) return 0;
    // The default text names the file; the topic is searched in it.
    std::string lastInput;
    int error = showHelpInWindow(window, helpDefault.c_str() + comma + 1, 0, lastInput);
    if (error) logMessage(8, "Help Error %d   %s", error, helpDefault.c_str());
    return error;
}
