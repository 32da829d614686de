// Client print jobs.

#include "printers.h"

#include "common.h"
#include "session.h"
#include "printpdf.h"
#include "text.h"
#include "utils.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lmclient {

namespace {

constexpr int ERR_NOT_FOUND = 4152;
constexpr int ERR_NAME_TOO_LONG = 4129;
constexpr int ERR_BAD_DEVICE = 600;
constexpr int ERR_SPOOL_READ = 6270;
constexpr int ERR_NO_MEMORY = 9000;
constexpr int ERR_UNREACHABLE = 4320;  // the spooler cannot be reached
constexpr size_t DEVICE_NAME_LIMIT = 510;
constexpr size_t TEXT_LIMIT = 511;

PrintFrontEnd* s_frontEnd = nullptr;
std::string s_defaultPdfReader;
SpoolFolder s_remoteSpoolFolder;
std::vector<std::string> s_issuedSpoolFiles;  // local paths, in their normal form

bool equalIgnoringCase(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (upperChar(a[i]) != upperChar(b[i])) return false;
    return true;
}

bool containsIgnoringCase(const std::string& text, const std::string& part) {
    if (part.empty()) return true;
    for (size_t i = 0; i + part.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < part.size() && upperChar(text[i + k]) == upperChar(part[k])) ++k;
        if (k == part.size()) return true;
    }
    return false;
}

// A printer device name: "PRN:", "WIN:", "PREVIEW:", "DIRECT:" or "PDF:"
// (case ignored), or a name beginning with two backslashes.
bool isPrinterName(const std::string& name) {
    static const char* const PREFIXES[] = {"PRN:", "WIN:", "PREVIEW:", "DIRECT:", "PDF:"};
    for (const char* prefix : PREFIXES) {
        size_t n = std::strlen(prefix);
        if (name.size() >= n && equalIgnoringCase(name.substr(0, n), prefix)) return true;
    }
    return name.size() >= 2 && name[0] == '\\' && name[1] == '\\';
}

// The text after the first slash up to the next comma (empty pieces
// skipped); false when the name has none.
bool printerSelection(const std::string& name, std::string* selection) {
    std::vector<std::string> pieces;
    size_t from = 0;
    while (from <= name.size()) {
        size_t slash = name.find('/', from);
        std::string piece = name.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
        if (!piece.empty()) pieces.push_back(piece);
        if (slash == std::string::npos) break;
        from = slash + 1;
    }
    if (pieces.size() < 2) return false;
    const std::string& rest = pieces[1];
    size_t start = rest.find_first_not_of(',');
    if (start == std::string::npos) return false;
    *selection = rest.substr(start, rest.find(',', start) - start);
    return true;
}

// Reads a descriptor's whole content, looping over short reads.
int readSome(int fd, char* buffer, int size, int* error) {
    for (;;) {
        ssize_t n = ::read(fd, buffer, size_t(size));
        if (n >= 0) return static_cast<int>(n);
        if (errno == EINTR) continue;
        *error = 4320;
        return -1;
    }
}

bool writeAll(int fd, const char* data, size_t length) {
    while (length > 0) {
        ssize_t n = ::write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        length -= size_t(n);
    }
    return true;
}

// Copies the spool file from its start to an output descriptor.
int copySpool(int spool, int output) {
    if (lseek(spool, 0, SEEK_SET) < 0) return 4320;
    char buffer[1000];
    int error = 0;
    for (;;) {
        int n = readSome(spool, buffer, sizeof buffer, &error);
        if (n < 0) return error;
        if (n == 0) return 0;
        if (!writeAll(output, buffer, size_t(n))) return errno == ENOSPC ? 4239 : 4320;
    }
}

// The viewer text split into words (double quotes keep blanks in a word).
std::vector<std::string> commandWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            any = true;
        } else if (c == ' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}

}  // namespace

PrintFrontEnd* printFrontEnd() { return s_frontEnd; }
void setPrintFrontEnd(PrintFrontEnd* frontEnd) { s_frontEnd = frontEnd; }

void setDefaultPdfReader(const char* command) { s_defaultPdfReader = command ? command : ""; }
const std::string& defaultPdfReader() { return s_defaultPdfReader; }
void clearDefaultPdf() { std::string().swap(s_defaultPdfReader); }

int listPrinters(std::vector<PrinterListEntry>* printers) {
    try {
        int e = printSpooler().enumerate(printers);
        if (e) return -e;
        return static_cast<int>(printers->size());
    } catch (const std::bad_alloc&) {
        return -ERR_NO_MEMORY;
    }
}

// ---- the base job -------------------------------------------------------------------

PrintJob::PrintJob(int copies, const char* documentName) : copies(copies) {
    if (documentName && *documentName) this->documentName = documentName;
}

int PrintJob::openOutputPath(const std::string&) { return ERR_NOT_FOUND; }

int PrintJob::selectPrinter(const std::string& deviceName) {
    // A name the runtime would never send is refused, not trusted.
    if (deviceName.size() > DEVICE_NAME_LIMIT) return ERR_NAME_TOO_LONG;
    if (!isPrinterName(deviceName)) return ERR_BAD_DEVICE;
    std::string selection;
    if (!printerSelection(deviceName, &selection) || equalIgnoringCase(selection, "default") ||
        equalIgnoringCase(selection, "10"))
        return selectDefaultPrinter();
    if (equalIgnoringCase(selection, "select")) {
        int e = choosePrinter();
        if (cancelled) displayName = "CANCELED";
        return e;
    }
    int e = findPrinter(selection, false);
    if (e == 0) return applyPrinterSettings();
    if (e == ERR_NOT_FOUND && selection.size() >= 2 && selection[0] == '\\' && selection[1] == '\\')
        return openOutputPath(selection);
    return e;
}

int PrintJob::selectDefaultPrinter() {
    std::vector<PrinterListEntry> printers;
    int count = listPrinters(&printers);
    if (count < 0) return -count;
    if (count == 0) return ERR_NOT_FOUND;  // no printer is installed
    printerName = printers[0].printerName;
    displayName = printers[0].displayText;
    return applyPrinterSettings();
}

int PrintJob::findPrinter(const std::string& text, bool exact) {
    std::vector<PrinterListEntry> printers;
    int count = listPrinters(&printers);
    if (count < 0) return -count;
    for (const PrinterListEntry& p : printers)
        if (exact ? p.printerName == text : containsIgnoringCase(p.displayText, text)) {
            printerName = p.printerName;
            displayName = p.displayText;
            return 0;
        }
    return ERR_NOT_FOUND;
}

std::string PrintJob::printoutName() const {
    if (!documentName.empty()) return documentName;
    const char* application = getApplicationName();
    return std::string(application ? application : "") + " Document";
}

// ---- raw jobs ---------------------------------------------------------------------

Passthrough::~Passthrough() {
    if (outputFile >= 0) ::close(outputFile);
}

// A device path written "\\dev\lp0" on the client: the existing file
// "//dev/lp0", opened for writing (never created).
int Passthrough::openOutputPath(const std::string& path) {
    std::string local = path;
    for (char& c : local)
        if (c == '\\') c = '/';
    int fd = ::open(local.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? ERR_NOT_FOUND : errno == EACCES || errno == EISDIR ? 4205 : 4320;
    outputFile = fd;
    printerName = displayName = path.substr(0, TEXT_LIMIT);
    return 0;
}

int Passthrough::choosePrinter() {
    PrintFrontEnd* ui = printFrontEnd();
    if (!ui) return selectDefaultPrinter();
    int e = ui->choosePrinter(*this);
    if (e == 0 && cancelled) return selectDefaultPrinter();
    return e;
}

int Passthrough::printSpoolFile(int spool, const char* outputName, bool abort) {
    if (outputFile >= 0) {
        int e = abort || cancelled ? 0 : copySpool(spool, outputFile);
        ::close(outputFile);
        outputFile = -1;
        return e;
    }
    if (abort || cancelled) return 0;
    if (outputName && *outputName) {
        // Printing into a file: the raw bytes go there.
        int fd = ::open(outputName, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return errno == EACCES ? 4205 : errno == ENOENT ? ERR_NOT_FOUND : 4320;
        int e = copySpool(spool, fd);
        ::close(fd);
        return e;
    }
    // One spooler document per copy; a copy count of 0 or less prints once.
    int first = 0;
    for (int copy = 0; copy < (copies > 0 ? copies : 1); ++copy) {
        if (first) break;
        if (lseek(spool, 0, SEEK_SET) < 0) return 4320;
        first = printSpooler().printRaw(printerName, printoutName(),
                                        [spool](char* buffer, int size, int* error) { return readSome(spool, buffer, size, error); });
    }
    return first;
}

// ---- framework jobs ---------------------------------------------------------------

NWPrinting::NWPrinting(int copies, const char* documentName) : PrintJob(copies, documentName) {}

void NWPrinting::resetPrintSettings() {
    settings.fromPage = 1;
    settings.toPage = 9999;
    settings.allPages = true;
    settings.copies = copies > 0 ? copies : 1;
    settings.paper = PAPER_LETTER;
    pending.applyTo(settings);
}

int NWPrinting::applyPrinterSettings() {
    settings.printerName = printerName;
    resetPrintSettings();
    return 0;
}

int NWPrinting::choosePrinter() {
    if (PrintFrontEnd* ui = printFrontEnd()) ui->reportUnattendedError("printer selection");
    resetPrintSettings();
    if (int e = showPrintDialog()) return e;
    if (cancelled) return 0;
    return findPrinter(settings.printerName, true);
}

int NWPrinting::showPrintDialog() {
    PrintFrontEnd* ui = printFrontEnd();
    if (!ui) return selectDefaultPrinter();
    ui->reportUnattendedError("printer selection");
    if (int e = ui->showPrintDialog(*this)) return e;
    if (cancelled) return selectDefaultPrinter();
    return 0;
}

int NWPrinting::printSpoolFile(int spool, const char* outputName, bool abort) {
    if (abort || cancelled) return 0;
    struct stat st {};
    if (fstat(spool, &st) != 0) return 4320;
    if (st.st_size == 0) return 0;
    if (st.st_size > 0x7FFFFFFF) return ERR_NO_MEMORY;
    std::string data;
    try {
        data.resize(size_t(st.st_size));
    } catch (const std::bad_alloc&) {
        return ERR_NO_MEMORY;
    }
    if (lseek(spool, 0, SEEK_SET) < 0) return 4320;
    size_t got = 0;
    int error = 0;
    while (got < data.size()) {
        int n = readSome(spool, data.data() + got, static_cast<int>(std::min<size_t>(data.size() - got, 1 << 20)), &error);
        if (n < 0) return error;
        if (n == 0) break;
        got += size_t(n);
    }
    if (got != data.size()) {
        clientLog(2, "Unable to fully read spoolfile read %i, size %i", static_cast<int>(got),
                   static_cast<int>(data.size()));
        return ERR_SPOOL_READ;
    }
    if (outputName && *outputName) settings.fileName = outputName;
    return printData(std::move(data));
}

int NWPrinting::printData(std::string data) {
    if (cancelled) return 0;
    stream.setData(std::move(data));
    if (int e = stream.layOutPages()) return e;
    return runPrint();
}

int NWPrinting::runPrint() {
    if (stream.pageCount() == 0) return 0;
    PrintFrontEnd* ui = printFrontEnd();
    return ui ? ui->printPages(*this) : ERR_SPOOL_READ;
}

bool NWPrinting::optionOn(int option) {
    PrintFrontEnd* ui = printFrontEnd();
    return ui && ui->optionOn(option);
}

int NWPrinting::loadPicture(const std::string& specification, PictureRef* picture) {
    return lmclient::loadPicture(specification, &jobPictures, picture);
}

int NWPrinting::fetchPdf(const std::string& name, std::string* bytes) {
    PrintFrontEnd* ui = printFrontEnd();
    return ui ? ui->fetchPdf(name, bytes) : ERR_NOT_FOUND;
}

// ---- preview jobs ------------------------------------------------------------------

NWPrintingPreview::NWPrintingPreview(int copies, const char* documentName) : NWPrinting(copies, documentName) {}

int NWPrintingPreview::selectPrinter(const std::string& deviceName) {
    int e = NWPrinting::selectPrinter(deviceName);
    // A preview of the default printer needs no printer: without one (or
    // without a spooler) it shows the pages on the default paper.
    std::string selection;
    bool defaultPrinter = !printerSelection(deviceName, &selection) || equalIgnoringCase(selection, "default") ||
                          equalIgnoringCase(selection, "10");
    if ((e == ERR_NOT_FOUND || e == ERR_UNREACHABLE) && defaultPrinter && !cancelled) {
        printerName.clear();
        displayName.clear();
        return applyPrinterSettings();
    }
    return e;
}

int NWPrintingPreview::runPrint() {
    PrintFrontEnd* ui = printFrontEnd();
    if (!ui || !owner || owner->get() != this) return ERR_SPOOL_READ;
    // The window takes the job from whoever held it; nothing of the job may
    // be touched after this call.
    std::unique_ptr<NWPrintingPreview> self(static_cast<NWPrintingPreview*>(owner->release()));
    return ui->openPreview(std::move(self));
}

// ---- PDF jobs ---------------------------------------------------------------------

NWPrintingPDF::NWPrintingPDF(const char* documentName) : NWPrinting(1, documentName) {}

int NWPrintingPDF::selectPrinter(const std::string& deviceName) {
    if (deviceName.size() > DEVICE_NAME_LIMIT) return ERR_NAME_TOO_LONG;
    size_t slash = deviceName.find('/');
    displayName = slash == std::string::npos ? std::string() : deviceName.substr(slash + 1);
    settings.paper = PAPER_LETTER;
    return 0;
}

int NWPrintingPDF::printSpoolFile(int spool, const char* outputName, bool abort) {
    if (!outputName || !*outputName) {
        clientLog(2, "pdf print file is not properly defined");
        return ERR_NOT_FOUND;
    }
    outputFile = outputName;
    clientLog(8, "PDF printing to output file %s", outputFile.c_str());
    int e = NWPrinting::printSpoolFile(spool, nullptr, abort);
    outputFile.clear();
    return e;
}

int NWPrintingPDF::runPrint() {
    if (outputFile.empty()) return ERR_NOT_FOUND;
    if (int e = writePdfDocument(stream, outputFile, optionOn(68))) return e;
    if (displayName.empty()) return 0;
    std::string viewer = displayName;
    if (equalIgnoringCase(viewer, "READER"))
        viewer = s_defaultPdfReader.empty() ? std::string("xdg-open") : s_defaultPdfReader;
    // The viewer runs without a shell: its words and the file are the
    // program's arguments, so no byte of either is a command.
    std::vector<std::string> arguments = commandWords(viewer);
    PrintFrontEnd* ui = printFrontEnd();
    if (ui && !arguments.empty()) {
        arguments.push_back(outputFile);
        if (int e = ui->startViewer(arguments))
            clientLog(2, "Starting the PDF viewer %s failed %i", arguments[0].c_str(), e);
    }
    return 0;
}

// ---- the runtime's calls -------------------------------------------------------------

namespace {

// The work-file id of this session ("lmspool" and "lmpdf" names).
std::string workFileId() {
    char id[128];
    if (formatWorkFileId(id, sizeof id) == 0) std::snprintf(id, sizeof id, "%d", static_cast<int>(getpid()));
    return id;
}

// The first of the 100 suffixes (".%d" or ".%02d.pdf") whose file does not
// exist: 0, or 4261 when all do.
int freeSuffix(const std::string& localBase, const char* format, std::string* suffix) {
    for (int n = 0; n < 100; ++n) {
        char text[16];
        std::snprintf(text, sizeof text, format, n);
        struct stat st {};
        if (lstat((localBase + text).c_str(), &st) != 0 && errno == ENOENT) {
            *suffix = text;
            return 0;
        }
    }
    return 4261;
}

// A path with its doubled separators and "." steps gone, so that two
// spellings of one spool file compare equal.
std::string normalPath(const std::string& path) { return std::filesystem::path(path).lexically_normal().string(); }

std::string withSeparator(const std::string& folder, char separator) {
    if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder;
    return folder + separator;
}

}  // namespace

int spoolPrintFile(const SpoolFolder& folder, std::string* clientName) {
    constexpr size_t PATH_LIMIT = 511;
    s_remoteSpoolFolder = folder;
    std::string stem = "lmspool" + workFileId();
    std::string client = withSeparator(folder.clientName, '\\') + stem;
    std::string local = withSeparator(folder.localPath, '/') + stem;
    std::string suffix;
    if (client.size() + 6 > PATH_LIMIT || local.size() + 6 > PATH_LIMIT) return ERR_NAME_TOO_LONG;
    if (int e = freeSuffix(local, ".%d", &suffix)) return e;
    *clientName = client + suffix;
    s_issuedSpoolFiles.push_back(normalPath(local + suffix));
    return 0;
}

int closePrinter(std::unique_ptr<PrintJob> job, const char* spoolPath, const char* outputName, bool abort,
                 bool issuedOnly) {
    if (abort) return 0;  // the job goes with this call
    if (!job || !spoolPath) return ERR_NOT_FOUND;
    std::string spool = spoolPath;
    auto issued = std::find(s_issuedSpoolFiles.begin(), s_issuedSpoolFiles.end(), normalPath(spool));
    if (issuedOnly) {
        // Only a spool file that this client named may be printed and deleted.
        if (issued == s_issuedSpoolFiles.end()) {
            clientLog(2, "Spool file %s was not issued by this client", spoolPath);
            return ERR_NOT_FOUND;
        }
        s_issuedSpoolFiles.erase(issued);
    }
    std::string pdfName;
    if (!outputName && dynamic_cast<NWPrintingPDF*>(job.get()) && issuedOnly) {
        std::string base = withSeparator(s_remoteSpoolFolder.localPath, '/') + "lmpdf" + workFileId();
        std::string suffix;
        if (int e = freeSuffix(base, ".%02d.pdf", &suffix)) {
            clientLog(2, "Failed making unique pdf file %s", base.c_str());
            return e;
        }
        pdfName = base + suffix;
        outputName = pdfName.c_str();
    }
    int fd = ::open(spoolPath, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT ? ERR_NOT_FOUND : errno == EACCES ? 4205 : 4320;
    if (auto* preview = dynamic_cast<NWPrintingPreview*>(job.get())) preview->owner = &job;
    int e = job->printSpoolFile(fd, outputName, false);
    job.reset();
    ::close(fd);
    if (e) {
        clientLog(2, "Error %i occurred while printing", e);
        return e;
    }
    if (issuedOnly && ::unlink(spoolPath) != 0) return errno == ENOENT ? ERR_NOT_FOUND : 4205;
    return 0;
}

// ---- making jobs -------------------------------------------------------------------

std::unique_ptr<PrintJob> createPrintJob(int kind, int copies, const char* documentName) {
    switch (kind) {
        case KIND_PASSTHROUGH: return std::make_unique<Passthrough>(copies, documentName);
        case KIND_PREVIEW: {
            auto job = std::make_unique<NWPrintingPreview>(copies, documentName);
            if (PrintFrontEnd* ui = printFrontEnd()) ui->reportUnattendedError("print preview");
            return job;
        }
        case KIND_PDF: return std::make_unique<NWPrintingPDF>(documentName);
        default: return std::make_unique<NWPrinting>(copies, documentName);
    }
}

}  // namespace lmclient
