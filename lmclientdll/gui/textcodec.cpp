// Single-byte texts to and from the toolkit (see textcodec.h).
#include "textcodec.h"

#include <wx/strconv.h>

namespace lmclient::wx {

namespace {

wxCSConv& codePage() {
    static wxCSConv conversion(wxFONTENCODING_CP1252);
    return conversion;
}

}  // namespace

wxString toWx(const std::string& text) {
    wxString result(text.data(), codePage(), text.size());
    // Bytes the code page leaves undefined (0x81, 0x8D, ...) fail the whole
    // conversion: take them one by one as Latin-1 then.
    if (result.empty() && !text.empty()) result = wxString(text.data(), wxConvISO8859_1, text.size());
    return result;
}

std::string fromWx(const wxString& text) {
    std::string result;
    result.reserve(text.length());
    for (wxUniChar c : text) {
        char byte = '?';
        wchar_t wide = wchar_t(c.GetValue());
        char buffer[8];
        size_t n = codePage().FromWChar(buffer, sizeof buffer, &wide, 1);
        if (n == 1 || (n != wxCONV_FAILED && n >= 1 && buffer[0] != 0)) byte = buffer[0];
        result += byte;
    }
    return result;
}

}  // namespace lmclient::wx
