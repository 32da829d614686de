// Bytes from a runtime on the debugger link: the block reader must cut them
// into blocks without reading beyond what arrived, refuse every bad length
// before allocating for it, and give each block back whole; the STATUS page
// readers must take any page text (the blocks' text split into lines)
// without failing.
#include "lumora/LMDebugClasses.h"
#include "lumora/LMStatusPages.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace inkora;
    std::string bytes(reinterpret_cast<const char*>(data), size);
    // The stream in pieces of a size taken from the first byte.
    size_t piece = size > 0 ? size_t(data[0] % 17) + 1 : 1;
    TDebugBlockReader reader;
    std::string text;
    size_t consumed = 0;
    for (size_t at = 0; at < bytes.size(); at += piece) {
        std::string chunk = bytes.substr(at, piece);
        reader.Push(chunk.data(), chunk.size());
        while (std::optional<TDebugBlock> block = reader.Next()) {
            if (block->Payload.size() + DEBUG_BLOCK_HEADER > size_t(MAX_DEBUG_BLOCK)) std::abort();
            consumed += block->Payload.size() + DEBUG_BLOCK_HEADER;
            block->IntAt(0);
            block->IntAt(1);
            text += block->TextFrom(4);
        }
    }
    if (!reader.Failed() && consumed + reader.Buffered() > bytes.size()) std::abort();
    std::vector<std::string> page = SplitLines(text.empty() ? bytes : text);
    ParseGeneralPage(page);
    ParseStackPage(page);
    ParseEnvPage(page);
    ParseAttributesPage(page);
    ParseSubstitutionsPage(page);
    ParseConfigPage(page);
    ParseFilesPage(page);
    ParseBreakPage(page);
    return 0;
}
