// The client's fonts without the toolkit: the font table (font ids and their
// faces), the font specification language, the cache of fitted fonts, the
// search that fits a font to a character cell, and the terminal's font names.
//
// Invariants:
//  1. Font ids run from 1 to 32767; id 0 names no face and is never
//     registered.
//  2. Texts and ids from the runtime are untrusted: a malformed specification
//     gives id 0 and flags 0; an id without a registration has the empty name.
//  3. The cache holds at most 40 fitted fonts, most recently used first; a
//     miss replaces the least recently used one.
#pragma once

#include "utils.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace lmclient {

// Family codes of the toolkit.
constexpr int FONT_FAMILY_DEFAULT = 70, FONT_FAMILY_DECORATIVE = 71, FONT_FAMILY_ROMAN = 72,
              FONT_FAMILY_SCRIPT = 73, FONT_FAMILY_SWISS = 74, FONT_FAMILY_MODERN = 75;

// ---- the font table ----------------------------------------------------------------

// A new id for every call (also for a face already registered).
uint16_t registerFontFace(const char* faceName, int family);
bool fontFaceOf(uint16_t id, std::string* faceName, bool* hasFace, int* family);
// Nothing for id 0; at a count of 0 the registration is removed.
void addFontReference(uint16_t id, int delta);
// The face (empty when none), then ":" and the family keyword unless the
// family is the default; "" for an unregistered id.
std::string getFontName(uint16_t id);
void clearFontTable();

// "ARIAL:SWISS:BOLD:MEDIUM" and the like: family, style, weight, size,
// width, UNDER and a face name; registers the face.
FontFlags parseFontSpec(const std::string& text);
// The flags of a toolkit font described by its parts (weight 91 light, 92/93
// bold; style 93 italic, 94 slanted), registering its face.
FontFlags makeFontFlags(const std::string& faceName, int family, int weight, int style, bool underlined);

// ---- fitting ------------------------------------------------------------------------

// What a fitted font is asked for: cell width, target height, size flags.
struct SizeRecord {
    int width = 0, height = 0;
    uint16_t flags = 0;
    bool operator==(const SizeRecord&) const = default;
};

// The pixel size a fitting settles on (width 0: the face's own width).
struct FontTrial {
    int width = 0, height = 0;
};
// The search of a font's pixel size for a cell: fits(width, height) sets the
// font to that size and says whether it passes the width test. A
// fixed-pitch font (without printer sizing) also searches the width.
FontTrial fitFontToCell(const SizeRecord& size, bool fixedPitch, const std::function<bool(int, int)>& fits);

// The height a control's font asks for (control type, size policy of the flags).
// -1 for a control type without a sizing policy or an unknown policy.
int controlFontHeight(int controlType, uint16_t flags, int cellHeight);

// ---- the cache --------------------------------------------------------------------------

// A toolkit font owned by the cache (the front end derives from it).
class FittedFont {
public:
    virtual ~FittedFont() = default;
};

class FontCache {
public:
    static constexpr int SIZE = 40;
    // Makes a new font: from the template (a font of the same face and style
    // in another size) when there is one.
    using Factory = std::function<std::unique_ptr<FittedFont>(const FittedFont* templateFont)>;
    // The font of the id, style flags and size; owned by the cache and valid
    // until the next 40 lookups.
    FittedFont* get(const FontFlags& font, const SizeRecord& size, const Factory& make);
    void clear();
    int fontsMade() const { return m_made; }

private:
    struct Entry {
        uint16_t fontId = 0, flags = 0;
        SizeRecord size;
        std::unique_ptr<FittedFont> font;
    };
    std::unique_ptr<Entry> m_slots[SIZE];
    int m_made = 0;
};
FontCache& fontCache();

// ---- the terminal's fonts --------------------------------------------------------------

// The built-in fixed-pitch face, which stands in for the logical faces
// "SystemPC" (the terminal's default) and "Letter Gothic".
extern const char* const BUILT_IN_FACE;
// The face the toolkit is asked for: the built-in face for the logical ones.
std::string toolkitFaceName(const std::string& name);
// The terminal's main (or three-dimensional) font name as configured.
std::string terminalFontName(bool threeD);
// The flags of the terminal font (MAX, NOWIDTH, its registered face).
FontFlags terminalFontFlags();
// Screen action 144: ASPECT=, 3DFONT=, STATUSLINE= or the main font. 0, or
// -1 for a malformed aspect, a name of 32 characters or more, or a font that
// is not installed.
int screenFontCommand(const std::string& text, bool hasTextWindow);
// The character aspect (default 1 and 2).
void characterAspect(int& first, int& second);
// Forgets the terminal's names, the table and the cache (session end, tests).
void resetFonts();

}  // namespace lmclient
