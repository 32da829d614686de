// Texts between the editor's byte strings and the toolkit's strings.
//
// File names and messages are the system's bytes (UTF-8); a name that is
// not valid UTF-8 is shown byte for byte as Latin-1 rather than as nothing.
#pragma once

#include <wx/string.h>

#include <string>

namespace inkora {

inline wxString ToWx(const std::string& text) {
    wxString converted = wxString::FromUTF8(text.data(), text.size());
    if (converted.empty() && !text.empty()) converted = wxString(text.data(), wxConvISO8859_1, text.size());
    return converted;
}

// A file name for one line of the screen (a tab, the title, a status pane):
// line breaks and other control characters show as the return symbol.
inline wxString ToWxOneLine(const std::string& text) {
    wxString shown = ToWx(text);
    for (auto it = shown.begin(); it != shown.end(); ++it)
        if (*it < 0x20 || *it == 0x7F) *it = wxUniChar(0x21B5);
    return shown;
}

inline std::string FromWx(const wxString& text) {
    wxScopedCharBuffer utf8 = text.utf8_str();
    return std::string(utf8.data(), utf8.length());
}

}  // namespace inkora
