// The help viewer: topics of indexed help files (".qdh") shown page by page
// in a window, with menus of related topics and a short history.
//
// Help file layout (integers little-endian):
//   header       396 bytes: word 0 the end of the topic index, byte 8 the
//                format mark 1, word k (3..98) the offset of the first index
//                entry of the topics beginning with character k + 29 (0: none)
//   index entry  int32 text start, int32 text length, int32 menu offset
//                (0: none), int16 flags, byte name length (<= 40), byte title
//                length (< 60), then the name and the title
//   topic text   lines ended by a line feed (<= 85 bytes); a byte 0xFF starts
//                a further section of the same topic
//   menu         items: int32 offset of the target's index entry (0 ends the
//                menu), a length byte, the item text
//
// The viewer runs on the interpreter thread and returns when the user
// leaves it. It draws through a HelpScreen, which the runtime binds to a
// window channel and the tests to a recording fake.
#pragma once

#include "serialize.h"

#include <cstdint>
#include <string>

struct UFCB;

constexpr int HELP_HEADER_SIZE = 396;
constexpr int HELP_ENTRY_FIXED = 16;
constexpr int HELP_MAX_NAME = 40;
constexpr int HELP_MAX_TITLE = 59;
constexpr int HELP_STACK_SIZE = 6;
constexpr int HELP_PAGE_LINES = 23;
constexpr int HELP_MAX_REFERENCE = 551;
constexpr int HELP_TOPIC_NOT_FOUND = 4273;
constexpr int HELP_NOT_A_HELP_FILE = 4122;

// Index-entry flags.
constexpr int HELP_FLAG_WIDE_MENU = 1;   // menu pages of 42 items
constexpr int HELP_FLAG_ONE_KEY = 2;     // as the first topic: wait for one key and return it

struct HelpHeader {
    uint8_t bytes[HELP_HEADER_SIZE] = {};
    int32_t word(int k) const;
    bool hasFormatMark() const { return bytes[8] == 1; }
};

struct HelpTopicEntry {
    int32_t textStart = 0;
    int32_t textLength = 0;
    int32_t menuOffset = 0;
    int16_t flags = 0;
    uint8_t nameLength = 0;
    uint8_t titleLength = 0;
    char name[HELP_MAX_NAME + 1] = {};
    char title[HELP_MAX_TITLE + 1] = {};
};

// What the viewer needs of its window. Rows and columns are zero-based
// within the window. Each returns 0 or a Lumora error.
class HelpScreen {
public:
    virtual ~HelpScreen() = default;
    // Writes text at a position, padded with blanks to width cells.
    virtual int print(int row, int column, const char* text, int length, int width,
                      const ScreenAttribute& attribute) = 0;
    // Line input of up to width characters at a position; text holds the
    // initial text and receives the typed one; *exitCode the key that ended it.
    virtual int input(int row, int column, int width, std::string& text, int* exitCode) = 0;
    // Waits for one key; the key, or -1 when the call failed.
    virtual int waitKey() = 0;
    virtual void saveWindow() = 0;
    virtual void restoreWindow() = 0;
    virtual const ScreenAttribute& windowAttribute() = 0;
    // Status-line part text (part 0 the mode, part 1 the message).
    virtual void setStatus(int part, const char* text) = 0;
    virtual std::string statusText(int part) = 0;
};

// Opens a help file (an expanded QD name or ":" path) for shared reading and
// reads its header; 0, 4122 (not a help file) or the file layer's error.
int openHelpFile(const char* path, int* handle, HelpHeader& header);
// Reads the index entry at offset: 0, 4273 (bad lengths) or a file error.
// *size receives the entry's size in the file.
int readTopicEntry(int handle, int32_t offset, HelpTopicEntry& entry, int* size);

// A viewer of one help session. Its state lives only while showHelp runs.
class HelpViewer {
public:
    explicit HelpViewer(HelpScreen& screen);
    ~HelpViewer();

    // Shows the topic named by reference ("topic[,file]"), skipping section
    // 0xFF marks, and runs the viewer until the user leaves. defaultReference
    // is the HELPDFLT text ("file,topic") or null. On return lastInput holds
    // the user's last input (or the key of a one-key topic). 0 or an error.
    int showHelp(const char* defaultReference, const char* reference, int section, std::string& lastInput);

    // Searches a topic: 0, 4129, 4273 or 4122. Exposed for the tests.
    int findHelpTopic(const char* defaultFile, const char* reference);
    // Shows up to 23 lines from the current position.
    int showHelpPage(int column);
    // Moves the page by lines (negative: back): 1 moved, 0 not moved, -1 error.
    int scrollHelpText(int lines);
    // The text position of the first line on the page.
    int32_t pagePosition() const { return m_lineStarts[0]; }
    int stackDepth() const { return m_stackDepth; }
    const HelpTopicEntry& currentEntry() const { return m_entry; }

private:
    struct StackEntry {
        int handle = 0;
        int menuPage = -1;
        int menuLine = 0;
        int32_t textPosition = 0;
        int32_t entryOffset = 0;
    };
    struct MenuItem {
        int32_t target = 0;
        std::string text;
    };

    void pushHelpTopic(const StackEntry& entry);
    int readText(int32_t position, char* buffer, int count);
    int useTopic(int handle, int32_t entryOffset, int32_t textPosition);
    int skipSections(int count);
    int openReference(const std::string& text, bool showNotFound);
    int runTopic(std::string& lastInput);
    int runMenu(std::string& lastInput, bool& leave);
    int readMenu(std::vector<MenuItem>& items);
    int showMenuPage(const std::vector<MenuItem>& items, int page, int selected, bool names);
    void prompt(const char* text);
    int goBack();
    void closeFiles();

    HelpScreen& m_screen;
    int m_handle = 0;          // the current help file
    HelpHeader m_header;
    HelpTopicEntry m_entry;
    int32_t m_entryOffset = 0;
    int32_t m_textStart = 0, m_textEnd = 0;
    int32_t m_lineStarts[HELP_PAGE_LINES + 1] = {};
    int m_pageLines = 0;
    int m_menuPageSize = 21;
    StackEntry m_stack[HELP_STACK_SIZE];
    int m_stackDepth = 0;
    int m_openHandles[HELP_STACK_SIZE + 2] = {};
    std::string m_defaultFile;
    const char* m_message = nullptr;  // prompt text after a failed request
    ScreenAttribute m_text, m_prompt, m_menu, m_lightBar;
};

// The viewer on a window channel (the console for HELP$ and the help key).
int showHelpInWindow(UFCB* window, const char* reference, int section, std::string& lastInput);
// The help of the current help context (the help key or Ctrl+Y with no
// handler in the program): the topic of the default help text (HELPDFLT
// "file,topic") in its file, on the window. 0 without a default help text,
// else the viewer's result (an error is logged).
int showContextHelp(UFCB* window);
