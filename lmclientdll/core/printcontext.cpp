// Print drawing contexts: the parts every back end shares.

#include "printcontext.h"

#include <atomic>

namespace lmclient {

namespace {
std::atomic<int32_t> s_fontContextIds{0};
}

int32_t nextFontContextId() { return ++s_fontContextIds; }

int PrinterContext::drawImportedPage(PrintPdf&, int) { return 6250; }

int roundToPixel(float value) {
    int whole = static_cast<int>(value);  // toward zero
    float fraction = value - static_cast<float>(whole);
    if (fraction > 0.5f) return whole + 1;
    if (fraction < -0.5f) return whole - 1;
    return whole;
}

}  // namespace lmclient
