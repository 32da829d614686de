// libFuzzer target over attribute texts and window border texts: arbitrary
// bytes are parsed (not NUL-terminated: the parser gets the end) in the colour
// and the no-colour mode, with a named attribute and a named colour defined.
// No input may crash, read outside its buffer, or move the cursor backwards
// or past the end.
//
// Input: byte 0 holds switches (bit 0 no-colour mode, bit 1 underline switch,
// bit 2 OPTION 38, bit 3 OPTION 62), the rest is the text.
#include "attrlist.h"
#include "attrparse.h"
#include "config.h"
#include "settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

void check(bool ok) {
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool ready = false;
    if (!ready) {
        AttributeList* list = findOrAddAttributeList("Title");
        list->colour.flags = 0x14;
        list->noColour.flags = 0x8;
        findOrAddColorList("sky")->value = 0x87CEEB;
        ready = true;
    }
    FieldsConfig& fc = configFieldsConfig();
    fc.values[FCV_ATTRIBUTE_PARSER_FLAG] = (data[0] & 1) ? ATTRIBUTE_MODE_NO_COLOUR : 89;
    fc.values[FCV_3D_UNDERLINE] = (data[0] & 2) ? 1 : 0;
    g_optionSettings.values[38] = (data[0] & 4) ? 1 : 0;
    g_optionSettings.values[62] = (data[0] & 8) ? 1 : 0;

    // An exact-size copy so that any read past the end is caught.
    std::vector<char> text(data + 1, data + size);
    const char* begin = text.data();
    const char* end = begin + text.size();
    const char* cursor = begin;
    while (cursor < end) {
        int number = 0;
        uint32_t field1 = 0, field2 = 0;
        bool cursorFlag = false;
        ScreenAttribute attribute;
        const char* before = cursor;
        int e = parseAttributeSpec(&number, &field2, &cursor, end, ScreenAttribute{}, &attribute, &field1,
                                   &cursorFlag);
        check(cursor >= before && cursor <= end);
        if (e != 0 || cursor == end) break;
        check(*cursor == ',' || *cursor == ';');
        ++cursor;  // the next text after the separator
    }

    std::string terminated(begin, end);
    char border[8];
    int used = -1;
    if (parseWindowBorder(border, terminated.c_str(), &used) == 0)
        check(used >= 1 && size_t(used) <= terminated.size());
    return 0;
}
