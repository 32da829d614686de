// The launcher's "lm_parms.txt" (HOST= and LABEL= lines) is a file anybody
// beside the program may have written: any content must leave a host and a
// label of at most the line length read, never a crash or an overrun.
#include "term.h"

#include <cstdint>
#include <cstdlib>
#include <string>

using lmclient::g_client;
using lmclient::applyParameterText;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 65536) return 0;
    g_client.host.clear();
    g_client.label.clear();
    g_client.hasHost = g_client.hasLabel = false;
    applyParameterText(std::string(reinterpret_cast<const char*>(data), size));
    // Lines are cut at 199 characters before they are split.
    if (g_client.host.size() > 199 || g_client.label.size() > 199) std::abort();
    if (!g_client.hasHost && !g_client.host.empty()) std::abort();
    if (!g_client.hasLabel && !g_client.label.empty()) std::abort();
    return 0;
}
