// The client's small services to the runtime (see clientservices.h).
#include "clientutils.h"

#include "term.h"
#include "session.h"
#include "handlers.h"
#include "uiport.h"
#include "version.h"

#include <cstdio>
#include <cstring>

namespace lmclient {

FontFlags g_defaultFontFlags;

namespace {

std::string s_applicationName;
bool s_hasApplicationName = false;
std::string s_firstFontName = "SystemPC";
std::string s_secondFontName;

// Palette entries of environment values 4 to 12.
constexpr int ENV_COLOUR_ENTRIES[] = {20, 21, 18, 19, 24, 25, 26, 27, 28};

struct FontKeyword {
    uint16_t flag;
    const char* keyword;
};
constexpr FontKeyword FONT_KEYWORDS[] = {
    {0x1, "MAX"},       {0x2, "LARGE"},  {0x4, "MEDIUM"},   {0x8, "SMALL"},       {0x10, "WIDTH+"},
    {0x20, "WIDTH"},    {0x40, "WIDTH-"}, {0x80, "NOWIDTH"}, {0x100, "ITAL"},      {0x200, "SLANT"},
    {0x400, "BOLD"},    {0x800, "LIGHT"}, {0x2000, "UNDER"}, {0x1000, "SIZEGLYPH"}, {0x4000, "PRINT_SIZING"},
};

}  // namespace

std::string formatFontFlags(const FontFlags& flags, const char* faceName) {
    std::string text;
    if (flags.fontId != 0 && faceName != nullptr) text = faceName;
    for (const FontKeyword& entry : FONT_KEYWORDS) {
        if ((flags.flags & entry.flag) == 0) continue;
        if (!text.empty()) text += ':';
        text += entry.keyword;
    }
    return text;
}

WindowFontLookup g_windowFontLookup = nullptr;

int32_t getEnvOpen(int32_t window, int32_t group, std::string& text) {
    text.clear();
    FontFlags flags;
    std::string face;
    if (group < 1 || group > 3 || g_windowFontLookup == nullptr || !g_windowFontLookup(window, group, flags, face))
        return 10005;
    text = formatFontFlags(flags, face.c_str());
    return 0;
}

void getEnvOpenCall(const RemoteArgs& args) {
    std::string text;
    int32_t result = getEnvOpen(args.intValue(0), args.intValue(1), text);
    bool withText = result == 0 && !text.empty();
    sendClientMessage(GET_ENV_OPEN_RET,
                      {remoteInt(result), withText ? remoteBlock(text.c_str(), int32_t(text.size()) + 1) : remoteNull()});
}

int32_t getEnvValue(int32_t type, std::string& text, int32_t capacity) {
    text.clear();
    std::string value;
    if (type == 3) {
        if (g_client.ui) g_client.ui->clipboardText(value);
    } else if (type >= 4 && type <= 12) {
        uint32_t rgb = g_client.ui ? g_client.ui->systemColour(ENV_COLOUR_ENTRIES[type - 4]) : 0;
        char colour[8];
        std::snprintf(colour, sizeof colour, "#%06X", rgb & 0xFFFFFFu);
        value = colour;
    } else if (type == 13 || type == 14) {
        // The default font has id 0, so no face name precedes its keywords.
        value = formatFontFlags(g_defaultFontFlags, nullptr);
    } else if (type == 15) {
        value = s_firstFontName;
    } else if (type == 16) {
        value = s_secondFontName;
    } else {
        return 10005;
    }
    // The caller's buffer holds the text and its terminator.
    if (capacity < 0 || int64_t(value.size()) >= int64_t(capacity)) return 10006;
    text = std::move(value);
    return 0;
}

void setEnvValue(int32_t type, const std::string& text) {
    if (type == 3 && g_client.ui) g_client.ui->setClipboardText(text);
}

const char* getApplicationName() { return s_hasApplicationName ? s_applicationName.c_str() : "Lumora!"; }

int setApplicationName(const char* name) {
    if (name == nullptr) {
        s_hasApplicationName = false;
        return 0;
    }
    if (std::strlen(name) > 100) return 4129;
    s_applicationName = name;
    s_hasApplicationName = true;
    return 0;
}

int getVersionNumber() {
    int number = 0;
    for (const char* p = LM_VERSION_TEXT; *p; ++p)
        if (*p >= '0' && *p <= '9') number = number * 10 + (*p - '0');
    return number;
}

}  // namespace lmclient
