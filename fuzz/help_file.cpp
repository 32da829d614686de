// Help files are read by the help viewer: a file of any content must find
// its topic or give a help error, and its pages, menus and links must be
// shown and followed within the file, never a crash, an overrun or a loop.
//
// Input: byte 0 the keys the user presses (bits: Enter, page down, page up,
// a menu choice); the rest is the help file h.qdh.
#include "help.h"
#include "names.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

std::string s_folder;

void setUp() {
    if (!s_folder.empty()) return;
    char pattern[] = "/tmp/lmfuzzhelpXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    s_folder = pattern;
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive(pattern, nullptr, 2);
    setDefaultDrive(2);
}

// A screen that answers the viewer's inputs from the key bits, then leaves.
class ScriptedScreen : public HelpScreen {
  public:
    explicit ScriptedScreen(uint8_t keys) : m_keys(keys) {}
    int print(int, int, const char*, int, int, const ScreenAttribute&) override { return 0; }
    int input(int, int, int, std::string& text, int* exitCode) override {
        static const int KEYS[] = {0, 24 * 256, 23 * 256, 0};
        if (m_step >= 8) {
            *exitCode = 99;  // leave
            return 0;
        }
        int bit = m_step++ % 4;
        *exitCode = (m_keys >> bit) & 1 ? KEYS[bit] : 99;
        text = bit == 3 ? "1" : "";
        return 0;
    }
    int waitKey() override { return m_step++ < 8 ? 13 : -1; }
    void saveWindow() override {}
    void restoreWindow() override {}
    const ScreenAttribute& windowAttribute() override { return m_attribute; }
    void setStatus(int, const char*) override {}
    std::string statusText(int) override { return std::string(); }

  private:
    uint8_t m_keys;
    int m_step = 0;
    ScreenAttribute m_attribute;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    setUp();
    FILE* f = std::fopen((s_folder + "/h.qdh").c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data + 1, 1, size - 1, f);
    std::fclose(f);
    for (const char* topic : {"T,h", "INDEX,h", ",h"}) {
        ScriptedScreen screen(data[0]);
        HelpViewer viewer(screen);
        std::string last;
        viewer.showHelp(nullptr, topic, data[0] & 0x10 ? 1 : 0, last);
    }
    return 0;
}
