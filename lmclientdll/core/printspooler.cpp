// The print spooler over CUPS.

#include "printspooler.h"

#include "session.h"

#include <cups/cups.h>

namespace lmclient {

namespace {

constexpr int ERR_SPOOLER = 6270;       // spooling error
constexpr int ERR_UNREACHABLE = 4320;   // the spooler cannot be reached
constexpr size_t DISPLAY_LIMIT = 511;
constexpr int BLOCK = 1000;

const char* option(const cups_dest_t& dest, const char* name) {
    const char* value = cupsGetOption(name, dest.num_options, dest.options);
    return value ? value : "";
}

class CupsSpooler : public PrintSpooler {
public:
    int enumerate(std::vector<PrinterListEntry>* printers) override {
        printers->clear();
        cups_dest_t* dests = nullptr;
        int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
        if (count == 0 && cupsLastError() > IPP_STATUS_OK_EVENTS_COMPLETE &&
            cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            clientLog(2, "Listing the printers failed: %s", cupsLastErrorString());
            return ERR_UNREACHABLE;
        }
        std::vector<PrinterListEntry> others;
        for (int i = 0; i < count; ++i) {
            const cups_dest_t& d = dests[i];
            if (d.instance) continue;  // instances are option sets of a queue, not printers
            PrinterListEntry e;
            e.printerName = d.name;
            e.location = option(d, "device-uri");
            if (e.location.empty()) e.location = option(d, "printer-uri-supported");
            e.driverName = option(d, "printer-make-and-model");
            e.displayText = (e.printerName + " @" + e.location).substr(0, DISPLAY_LIMIT);
            if (d.is_default)
                printers->push_back(std::move(e));
            else
                others.push_back(std::move(e));
        }
        cupsFreeDests(count, dests);
        for (auto& e : others) printers->push_back(std::move(e));
        return 0;
    }

    int printRaw(const std::string& printer, const std::string& documentName,
                 const std::function<int(char*, int, int*)>& read) override {
        http_t* http = CUPS_HTTP_DEFAULT;
        int job = cupsCreateJob(http, printer.c_str(), documentName.c_str(), 0, nullptr);
        if (job <= 0) return failure("creating a print job");
        if (cupsStartDocument(http, printer.c_str(), job, documentName.c_str(), CUPS_FORMAT_RAW, 1) !=
            HTTP_STATUS_CONTINUE) {
            cupsCancelJob2(http, printer.c_str(), job, 0);
            return failure("starting the document");
        }
        char buffer[BLOCK];
        int error = 0;
        for (;;) {
            int n = read(buffer, BLOCK, &error);
            if (n <= 0) break;
            if (cupsWriteRequestData(http, buffer, size_t(n)) != HTTP_STATUS_CONTINUE) {
                error = failure("sending the document");
                break;
            }
        }
        if (error) {
            cupsFinishDocument(http, printer.c_str());
            cupsCancelJob2(http, printer.c_str(), job, 0);
            return error;
        }
        if (cupsFinishDocument(http, printer.c_str()) != IPP_STATUS_OK) return failure("ending the document");
        return 0;
    }

private:
    static int failure(const char* step) {
        clientLog(2, "Printing failed while %s: %s", step, cupsLastErrorString());
        return ERR_SPOOLER;
    }
};

CupsSpooler s_cups;
PrintSpooler* s_spooler = &s_cups;

}  // namespace

PrintSpooler& printSpooler() { return *s_spooler; }

void setPrintSpooler(PrintSpooler* spooler) { s_spooler = spooler ? spooler : &s_cups; }

}  // namespace lmclient
