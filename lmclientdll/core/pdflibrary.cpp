// The binding of the PDF library.

#include "pdflibrary.h"

#include "session.h"
#include "version.h"

#include <dlfcn.h>

#include <cstdio>
#include <string>

namespace lmclient {

namespace {

constexpr int ERR_NO_PDF_LIBRARY = 4616;

PdfLibrary s_library;
bool s_bound = false;
void* s_handle = nullptr;
std::string s_folder;

// The folder of the module that holds this code (the client library).
std::string ownFolder() {
    if (!s_folder.empty()) return s_folder;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&bindPdfLibrary), &info) && info.dli_fname) {
        std::string path = info.dli_fname;
        size_t slash = path.rfind('/');
        if (slash != std::string::npos) return path.substr(0, slash + 1);
    }
    return "./";
}

void* openLibrary(const std::string& name, bool report) {
    std::string path = ownFolder() + name;
    // Never unloaded: cairo may still call back into the library (a font
    // face's release) after the library was closed.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle && report) clientLog(2, "Loading %s failed: %s", path.c_str(), dlerror());
    return handle;
}

void libraryMessage(const char* message) { clientLog(2, "PDF library message %s", message); }

template <typename F>
bool bind(void* handle, const char* name, F* entry, bool required) {
    *entry = reinterpret_cast<F>(dlsym(handle, name));
    if (!*entry && required) clientLog(2, "The PDF library has no entry %s", name);
    return *entry != nullptr || !required;
}

}  // namespace

int PdfLibrary::transparencyMode(int mode) {
    if (setTransparencyMode) return setTransparencyMode(mode);
    if (!warnedTransparency) clientLog(2, "Older pdflib dll version does not support setting transparency.");
    warnedTransparency = true;
    return -1;
}

int PdfLibrary::widthScale(float factor) {
    if (setWidthScale) return setWidthScale(factor);
    if (!warnedWidthScale) clientLog(2, "Older pdflib dll version does not support setting scaling text width.");
    warnedWidthScale = true;
    return -1;
}

void PdfLibrary::newDocument() { warnedTransparency = warnedWidthScale = false; }

int bindPdfLibrary() {
    if (s_bound) return 0;
    const std::string current = std::string("pdflib4-") + LM_PLATFORM_WORD + ".so";
    void* handle = openLibrary(current, true);
    if (!handle) {
        const std::string older[] = {std::string("pdflib3-") + LM_PLATFORM_WORD + ".so", "pdflib2.so"};
        for (const std::string& name : older) {
            handle = openLibrary(name, false);
            if (!handle) continue;
            clientLog(2,
                       "Failed to find current pdflib version %i named %s.  Executable directory is %s.  Using older "
                       "version of pdflib found at %s",
                       4, current.c_str(), ownFolder().c_str(), (ownFolder() + name).c_str());
            break;
        }
    }
    if (!handle) handle = openLibrary(current, true);
    if (!handle) {
        clientLog(0, "Failed to find pdf library %s", current.c_str());
        return ERR_NO_PDF_LIBRARY;
    }
    PdfLibrary lib;
    bind(handle, "pdfGetVersion", &lib.getVersion, false);
    lib.version = lib.getVersion ? lib.getVersion() : 2;
    bool ok = bind(handle, "pdfInitLib", &lib.initLib, true) && bind(handle, "pdfClearLib", &lib.clearLib, true) &&
              bind(handle, "pdfCreateDocument", &lib.createDocument, true) &&
              bind(handle, "pdfAddPage", &lib.addPage, true) && bind(handle, "pdfEndDocument", &lib.endDocument, true) &&
              bind(handle, "pdfSetFillColor", &lib.setFillColor, true) &&
              bind(handle, "pdfDrawText", &lib.drawText, true) &&
              bind(handle, "pdfGetTextWidth", &lib.getTextWidth, true) &&
              bind(handle, "pdfDrawBox", &lib.drawBox, true) &&
              bind(handle, "pdfGetInternalFont", &lib.getInternalFont, true) &&
              bind(handle, "pdfEmbedTrueType", &lib.embedTrueType, true) &&
              bind(handle, "pdfGetFontMetrics", &lib.getFontMetrics, true) &&
              bind(handle, "pdfSetCurrentFont", &lib.setCurrentFont, true) &&
              bind(handle, "pdfMakeImage", &lib.makeImage, true) && bind(handle, "pdfDrawImage", &lib.drawImage, true) &&
              bind(handle, "pdfMakeImportPage", &lib.makeImportPage, true) &&
              bind(handle, "pdfDrawImportPage", &lib.drawImportPage, true) &&
              bind(handle, "pdfSetTransparencyMode", &lib.setTransparencyMode, lib.version >= 3) &&
              bind(handle, "pdfSetWidthScale", &lib.setWidthScale, lib.version >= 4);
    if (!ok) {
        dlclose(handle);
        return ERR_NO_PDF_LIBRARY;
    }
    int e = lib.initLib(libraryMessage);
    if (e != 0) {
        dlclose(handle);
        return e;
    }
    s_library = lib;
    s_handle = handle;
    s_bound = true;
    return 0;
}

PdfLibrary* pdfLibrary() { return s_bound ? &s_library : nullptr; }

void releasePdfLibrary() {
    if (!s_bound) return;
    s_library.clearLib();
    s_bound = false;
    // The library stays mapped: cairo and fontconfig keep process-wide
    // state that must not lose its code.
}

void setPdfLibraryFolder(const std::string& folder) {
    s_folder = folder;
    if (!s_folder.empty() && s_folder.back() != '/') s_folder += '/';
}

}  // namespace lmclient
