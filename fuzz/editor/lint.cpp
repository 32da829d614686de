// Source text from anywhere through the Lumora tools that walk a whole
// document: the lint (both stages) must finish on any bytes; renumbering and
// renaming must either refuse with a message and change nothing, or give
// edits that, replayed in order, produce the text they report.
#include "lumora/LMLintWalk.h"
#include "lumora/LMCrossReference.h"
#include "lumora/LMRefactor.h"
#include "lumora/LMRenumber.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);

    inkora::TLMOptions options;
    inkora::TLMScanResults scan;
    std::string statements;
    inkora::TLMLintWalk::Run(text + "\r\n", options, scan, nullptr,
                             [&](const std::string& line, const std::string& statement) {
                                 if (line.size() != 5 && line.size() != 6) std::abort();
                                 statements += statement;
                             });
    kw::TStringList exclusions;
    exclusions.Add("#exclude unused-label=a,b");
    inkora::TLMStringList builtIns, lookUps;
    inkora::TLMLintReport report;
    inkora::AnalyseCrossReferences(scan, options, exclusions, builtIns, lookUps, false, report);

    // Parameters from the first bytes, the selection somewhere inside.
    int start = size > 0 ? data[0] * 7 : 10;
    int step = size > 1 ? data[1] % 20 : 10;
    int selStart = size > 2 ? int(data[2] % (size + 1)) : 0;
    bool block = size > 3 && (data[3] & 1) != 0;
    inkora::TLMRenumberResult renumbered =
        inkora::RenumberLines(text, selStart, int(size), start, step, block);
    if (inkora::ApplyTextEdits(text, renumbered.Edits) != renumbered.Text) std::abort();
    if (renumbered.Edits.empty() && renumbered.Text != text) std::abort();

    inkora::TLMRefactorResult renamed =
        inkora::RefactorIdentifier(text, selStart, int(size), 1 + int(size % 3), "a", "b_1", int(size % 2));
    if (inkora::ApplyTextEdits(text, renamed.Edits) != renamed.Text) std::abort();
    return 0;
}
