// Client print jobs: the client's side of the runtime's printing. The
// runtime spools what a program prints and hands the printing to the client:
// a job is made when the runtime opens a printer channel (openPrinter), its
// printer is chosen from the device name, and the spool file is printed when
// the channel closes (closePrinter). A job prints in one of four ways, by the
// printer kind the runtime sends:
//   2 Passthrough         raw bytes to a queue or a device path (PRN:, DIRECT:)
//   3 NWPrinting          laid out and printed through the toolkit (WIN:)
//   4 NWPrintingPreview   laid out and shown in a preview window (PREVIEW:)
//   5 NWPrintingPDF       laid out into a PDF file (PDF:)
//
// Invariants:
//  1. A job lives from openPrinter to closePrinter; a preview job then
//     belongs to its preview window (release does nothing).
//  2. A job whose printer dialog was cancelled prints nothing.
//  3. The toolkit's part (printing, the preview window, the print dialog) is
//     reached only through PrintFrontEnd; everything else is headless.
#pragma once

#include "printspooler.h"
#include "printstream.h"

#include <memory>
#include <string>
#include <vector>

namespace lmclient {

class NWPrinting;
class NWPrintingPreview;
class Passthrough;

enum PrinterKind : int { KIND_PASSTHROUGH = 2, KIND_FRAMEWORK = 3, KIND_PREVIEW = 4, KIND_PDF = 5 };

// What the print jobs need of the client and its toolkit.
class PrintFrontEnd {
public:
    virtual ~PrintFrontEnd() = default;
    // Prints the laid-out pages of a framework job: 0, 6274 (cancelled by the
    // user) or 6270.
    virtual int printPages(NWPrinting& job) = 0;
    // Opens the preview window, which takes the job (and destroys it when it
    // cannot open): 0 or 6270.
    virtual int openPreview(std::unique_ptr<NWPrintingPreview> job) = 0;
    // The toolkit's print dialog over the job's print data: 0 with the data
    // updated, or 0 with the job's cancelled flag set.
    virtual int showPrintDialog(NWPrinting& job) = 0;
    // The printer dialog of a raw job: 0 with the printer chosen (or the
    // cancelled flag set), or an LM error.
    virtual int choosePrinter(Passthrough& job) = 0;
    // Unattended mode: reports that a dialog would be needed (and ends the
    // client); false when the client is attended.
    virtual void reportUnattendedError(const char* what) = 0;
    // The client's OPTION flags.
    virtual bool optionOn(int option) = 0;
    // A PDF file of the runtime's (GET_PDF_DATA).
    virtual int fetchPdf(const std::string& name, std::string* bytes) = 0;
    // Starts the PDF viewer without a shell and without waiting: the
    // program, its arguments and the file last. 0 or an LM error.
    virtual int startViewer(const std::vector<std::string>& arguments) = 0;
    // Session end: closes every preview window as if the user did.
    virtual void closePreviews() {}
};

// The front end in use (a fake in tests; the toolkit's in the library).
PrintFrontEnd* printFrontEnd();
void setPrintFrontEnd(PrintFrontEnd* frontEnd);

class PrintJob {
public:
    PrintJob(int copies, const char* documentName);
    virtual ~PrintJob() = default;
    // Output to a path instead of a printer: 0 or an LM error.
    virtual int openOutputPath(const std::string& path);
    // The printer that the device name asks for.
    virtual int selectPrinter(const std::string& deviceName);
    virtual int applyPrinterSettings() = 0;
    virtual int choosePrinter() = 0;
    // Prints the open spool file (a descriptor); outputName, when given, is
    // the file to print into.
    virtual int printSpoolFile(int spool, const char* outputName, bool abort) = 0;
    virtual int paperBin() { return 0; }
    virtual int paperMedia() { return 0; }

    int selectDefaultPrinter();
    // exact: the printer name, case significant; else a substring of the
    // display text, case ignored. 0, 4152, or an LM error.
    int findPrinter(const std::string& text, bool exact);
    // The document name, else the application name and " Document".
    std::string printoutName() const;

    int copies;
    std::string displayName;  // what the runtime is told it printed on
    std::string printerName;
    bool cancelled = false;
    std::string documentName;
};

class Passthrough : public PrintJob {
public:
    using PrintJob::PrintJob;
    ~Passthrough() override;
    int openOutputPath(const std::string& path) override;
    int applyPrinterSettings() override { return 0; }
    int choosePrinter() override;
    int printSpoolFile(int spool, const char* outputName, bool abort) override;

    int outputFile = -1;  // a descriptor while printing to a path
};

class NWPrinting : public PrintJob, public PrintStreamHost {
public:
    NWPrinting(int copies, const char* documentName);
    int applyPrinterSettings() override;
    int choosePrinter() override;
    int printSpoolFile(int spool, const char* outputName, bool abort) override;
    int paperBin() override { return settings.bin; }
    int paperMedia() override { return settings.media; }
    // Produces the output once the data is laid out.
    virtual int runPrint();
    // Lays the data out and, on success, prints it.
    int printData(std::string data);
    // The print data preset for a job (pages 1 to 9999, all pages, the
    // job's copies, Letter) and the pending settings of the stream.
    void resetPrintSettings();
    int showPrintDialog();

    // PrintStreamHost, through the front end.
    bool optionOn(int option) override;
    int loadPicture(const std::string& specification, PictureRef* picture) override;
    int fetchPdf(const std::string& name, std::string* bytes) override;

    PrintSettings settings;
    PendingSettings pending;
    PrintStream stream{*this, settings, pending};
    // Every picture the job used, kept for its whole life.
    JobPictureMap jobPictures;
};

class NWPrintingPreview : public NWPrinting {
public:
    NWPrintingPreview(int copies, const char* documentName);
    int selectPrinter(const std::string& deviceName) override;
    int runPrint() override;
    // Who holds the job while it prints: the window takes it from there, so
    // the job outlives the close of its channel.
    std::unique_ptr<PrintJob>* owner = nullptr;
};

class NWPrintingPDF : public NWPrinting {
public:
    explicit NWPrintingPDF(const char* documentName);
    int selectPrinter(const std::string& deviceName) override;
    int printSpoolFile(int spool, const char* outputName, bool abort) override;
    int runPrint() override;

    std::string outputFile;
};

// A job of the kind with the copies and the document name.
std::unique_ptr<PrintJob> createPrintJob(int kind, int copies, const char* documentName);

// The installed printers, the default first: the count, or a negative error
// (-9000 without memory, else the negated LM error).
int listPrinters(std::vector<PrinterListEntry>* printers);

// ---- the runtime's calls (the dispatcher turns client names into local
// paths first) ----------------------------------------------------------------

// The client's folders of a spool request: the client name (as the runtime
// sent it) and its local path.
struct SpoolFolder {
    std::string clientName, localPath;
};

// PRINTER_SPOOL: a new spool file name in the folder, "lmspool" and the
// work-file id with the first free suffix ".0" to ".99": the client name of
// the file (0), 4261 when every suffix is taken, 4129 when a path would
// exceed 511 characters. The folder is kept for the PDF files of later jobs
// and the name is remembered as issued.
int spoolPrintFile(const SpoolFolder& folder, std::string* clientName);

// PRINTER_CLOSE: prints the spool file (a local path) and destroys the job
// (a preview job goes to its window). With issuedOnly (a client of a remote
// runtime) the spool file must be one that spoolPrintFile issued (else 4152,
// and it is left alone) and is deleted after a successful print. A PDF job
// without an output name writes "lmpdf" and the work-file id with the first
// free ".00.pdf" to ".99.pdf" into the last spool folder.
int closePrinter(std::unique_ptr<PrintJob> job, const char* spoolPath, const char* outputName, bool abort,
                 bool issuedOnly);

// ---- the client's side of the jobs (printcalls.cpp) -------------------------

// The toolkit's front end is made on the first print (the client library's
// front end registers its maker when it is loaded).
void setPrintFrontEndFactory(PrintFrontEnd* (*factory)());
PrintFrontEnd* ensurePrintFrontEnd();
// The client's OPTION switches that printing reads (32, 55, 68).
bool clientOptionOn(int option);
// A file of the runtime's by name (GET_PDF_DATA, GETPICTUREDATA): 0 with
// the bytes, or the runtime's LM error.
int fetchRuntimeFile(int32_t callId, const std::string& name, std::string* bytes);
// GET_PDF_DATA: a PDF file of the runtime's by the name a print stream
// gave: 0 with the bytes, or the runtime's LM error.
int fetchRuntimePdf(const std::string& name, std::string* bytes);
// In unattended mode: reports the dialog that would be needed (the client
// then ends).
void reportUnattendedPrint(const char* what);
// Session end: the viewer command, the jobs still open, the preview windows
// and the PDF library.
void endPrintSession();

// The PDF viewer command of DEFAULT_PDF ("" when none).
void setDefaultPdfReader(const char* command);
const std::string& defaultPdfReader();
void clearDefaultPdf();

}  // namespace lmclient
