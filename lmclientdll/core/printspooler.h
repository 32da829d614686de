// The system's print spooler as the client uses it: the installed printers
// (CUPS queues, the default first) and raw documents sent to a queue
// unchanged. A thin layer that tests can swap.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace lmclient {

// One installed printer.
struct PrinterListEntry {
    std::string displayText;  // "%s @%s" of the name and the location, cut to 511 characters
    std::string printerName;
    std::string location;     // the queue's device, else its address
    std::string driverName;
};

class PrintSpooler {
public:
    virtual ~PrintSpooler() = default;
    // The printers, the default first, then the others in the spooler's
    // order: 0, or an LM error when the spooler cannot be asked.
    virtual int enumerate(std::vector<PrinterListEntry>* printers) = 0;
    // One raw document: the bytes that read gives (it returns the count, 0
    // at the end, -1 with the LM error in *error) go to the queue unchanged.
    // 0 or an LM error.
    virtual int printRaw(const std::string& printer, const std::string& documentName,
                         const std::function<int(char* buffer, int size, int* error)>& read) = 0;
};

// The spooler in use: CUPS (the server that CUPS_SERVER or the client's
// configuration names) unless a test set another.
PrintSpooler& printSpooler();
void setPrintSpooler(PrintSpooler* spooler);  // nullptr restores CUPS

}  // namespace lmclient
