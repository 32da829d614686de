// Lumora texts are single-byte; every crossing into the toolkit converts
// explicitly through the one configured code page of controls, titles and
// the clipboard (Windows-1252).
#pragma once

#include <wx/string.h>

#include <string>

namespace lmclient::wx {

wxString toWx(const std::string& text);
// Characters without a place in the code page become "?".
std::string fromWx(const wxString& text);

}  // namespace lmclient::wx
