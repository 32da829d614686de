// Desktop files and docking layouts from outside: the comma form, the ini
// form and the perspective check must never crash or hang, whatever the bytes.
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "shell/DockLayout.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

namespace {

const std::string& desktopFile() {
    static const std::string file = [] {
        std::string pattern = kw::systemTempFolder() + "fuzz-desktop-XXXXXX";
        int fd = ::mkstemp(pattern.data());
        if (fd < 0) std::abort();
        ::close(fd);
        std::atexit([] { std::remove(desktopFile().c_str()); });
        return pattern;
    }();
    return file;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        inkora::TDockLayout layout = inkora::LoadDockLayoutFromString(text);
        (void)inkora::SaveDockLayoutToString(layout);
    } catch (const kw::Exception&) {
    }
    if (inkora::CheckPerspective(text)) (void)inkora::PerspectivePaneNames(text);
    {
        std::ofstream out(desktopFile(), std::ios::binary | std::ios::trunc);
        out.write(text.data(), std::streamsize(text.size()));
    }
    inkora::TDesktop desktop = inkora::LoadDesktop(desktopFile());
    for (const auto& [name, panel] : desktop.Layout.Panels)
        if (inkora::CheckPerspective(panel.DockingData)) (void)inkora::PerspectivePaneNames(panel.DockingData);
    return 0;
}
