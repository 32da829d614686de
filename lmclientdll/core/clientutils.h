// The client's small services to the runtime: environment values, the
// application name, font keywords and the client's day numbers.
#pragma once

#include "utils.h"

#include <cstdint>
#include <string>

namespace lmclient {

// The text of an environment value: 3 the clipboard, 4-12 system colours as
// "#RRGGBB", 13 and 14 the keywords of the default font, 15 and 16 the two
// font names. 0, 10005 for another type, 10006 when the text does not fit
// the caller's capacity (text then empty).
int32_t getEnvValue(int32_t type, std::string& text, int32_t capacity);
// The font of a window's font group (1 to 3) and its face name; false when
// the client has no screen window of that number. Bound by the client's
// screen windows; unbound, no window is known.
using WindowFontLookup = bool (*)(int32_t window, int group, FontFlags& flags, std::string& faceName);
extern WindowFontLookup g_windowFontLookup;
// GET_ENV_OPEN: the attribute keywords of a window's font group: 0, or 10005
// for a group outside 1-3 or a window the client does not have.
int32_t getEnvOpen(int32_t window, int32_t group, std::string& text);
// Type 3 puts the text on the clipboard; other types are ignored.
void setEnvValue(int32_t type, const std::string& text);

// The face name of the font id (when it has one), then ":" and the keyword of
// each set flag.
std::string formatFontFlags(const FontFlags& flags, const char* faceName);
// The default font of environment values 13 and 14 and of new windows.
extern FontFlags g_defaultFontFlags;

// The application name of captions: the runtime's, else "Lumora!".
const char* getApplicationName();
// At most 100 characters: 0, or 4129 (nothing changed).
int setApplicationName(const char* name);

// The decimal digits of the library's version text read as one number.
int getVersionNumber();

}  // namespace lmclient
