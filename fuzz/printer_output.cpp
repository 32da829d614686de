// Printer output and spool commands from arbitrary bytes: the text a program
// prints goes through printer substitution (patterns, parametrized patterns,
// "+" control sequences of every printer type), and the same bytes as a
// SPOOLCMD text through the placeholder expansion.
#include "printer.h"
#include "settings.h"
#include "spool.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void defineTables() {
    const struct {
        const char* key;
        const char* value;
        int printer;
        int lpp;
        bool hex;
    } patterns[] = {
        {"[BOLD]", "\x1B" "E", 0, 0, false},
        {"[SETFONT(a,bb)]", "F=a/bb/A", 0, 0, false},
        {"[X(n)]", "nnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnnn", 0, 0, false},
        {"[E()]", "empty", 0, 0, false},
        {"\x2B\x01", "<one>", 0, 0, true},
        {"[BOLD]", "<laser>", 1, 70, false},
    };
    for (const auto& p : patterns)
        addPrinterSubstitution(p.key, int(std::string(p.key).size()), p.value, int(std::string(p.value).size()),
                               p.printer, p.lpp, p.hex);
    g_printerSettings.names[1] = "Laser";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool defined = (defineTables(), true);
    (void)defined;
    if (size == 0) return 0;
    static const char* const types[] = {"", "EPSON", "IBMCOLOR", "OKIDATA84", "OKIDATA"};
    g_printerSettings.codeTable = types[data[0] % 5];
    int printer = (data[0] >> 4) & 1;
    const char* text = reinterpret_cast<const char*>(data + 1);
    int length = int(size - 1);
    size_t total = 0;
    int linesPerPage = 0;
    substitutePrinterText(
        printer, text, length,
        [&](const char*, int n) {
            total += size_t(n);
            return 0;
        },
        &linesPerPage);
    SpoolCommandValues values;
    values.spoolName = "PRN:q/HP";
    values.queue = "q";
    values.printer = "HP";
    values.spoolFile = "/tmp/qdspl011.0";
    values.wsid = "01";
    std::string command;
    uint32_t flags = 0;
    buildSpoolCommand(std::string(text, size_t(length)), values, &command, &flags);
    return 0;
}
