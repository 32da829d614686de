// Client print jobs: printer selection, the printer list and raw jobs through
// a private CUPS server (tests/print/private_cupsd.py), PDF jobs with their
// viewer.

#include "file_text.h"
#include "printers.h"

#include <gtest/gtest.h>

#include <cups/cups.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace lmclient;
namespace fs = std::filesystem;

namespace {

const char* const CUPSD_SCRIPT = LM_TEST_SOURCE_DIR "/print/private_cupsd.py";

class FakeFrontEnd : public PrintFrontEnd {
public:
    int printPages(NWPrinting&) override { return ++printed, 0; }
    int openPreview(std::unique_ptr<NWPrintingPreview> job) override {
        previews.push_back(std::move(job));
        return 0;
    }
    int showPrintDialog(NWPrinting& job) override {
        job.cancelled = cancelDialogs;
        if (!cancelDialogs) job.settings.printerName = chosen;
        return 0;
    }
    int choosePrinter(Passthrough& job) override {
        job.cancelled = cancelDialogs;
        return 0;
    }
    void reportUnattendedError(const char* what) override { unattended.push_back(what); }
    bool optionOn(int) override { return false; }
    int fetchPdf(const std::string&, std::string*) override { return 4152; }
    int startViewer(const std::vector<std::string>& arguments) override {
        viewer = arguments;
        return 0;
    }

    int printed = 0;
    bool cancelDialogs = false;
    std::string chosen;
    std::vector<std::unique_ptr<NWPrintingPreview>> previews;
    std::vector<std::string> unattended;
    std::vector<std::string> viewer;
};

// One private cupsd for the suite: queues lmalpha and lmtest (the default).
class PrintQueues : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char folder[] = "/tmp/lmcupsXXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        s_folder = folder;
        std::string command = std::string("python3 ") + CUPSD_SCRIPT + " start " + s_folder + " lmalpha,lmtest lmtest >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }
    static void TearDownTestSuite() {
        std::system((std::string("python3 ") + CUPSD_SCRIPT + " stop " + s_folder).c_str());
        fs::remove_all(s_folder);
    }
    void SetUp() override {
        const char* old = std::getenv("CUPS_SERVER");
        hadServer_ = old != nullptr;
        if (old) oldServer_ = old;
        useServer(s_folder + "/cups.sock");
        setPrintFrontEnd(&ui_);
        for (const auto& entry : fs::directory_iterator(s_folder + "/jobs")) fs::remove(entry.path());
    }
    void TearDown() override {
        setPrintFrontEnd(nullptr);
        if (hadServer_)
            setenv("CUPS_SERVER", oldServer_.c_str(), 1);
        else
            unsetenv("CUPS_SERVER");
        cupsSetServer(nullptr);
    }
    static void useServer(const std::string& socket) {
        setenv("CUPS_SERVER", socket.c_str(), 1);
        cupsSetServer(nullptr);  // read CUPS_SERVER again
    }
    // The jobs the test backend received, after waiting for count of them.
    static std::vector<std::string> jobs(size_t count) {
        std::vector<std::string> found;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        do {
            found.clear();
            for (const auto& entry : fs::directory_iterator(s_folder + "/jobs")) {
                std::string name = entry.path().filename();
                if (name.rfind("job-", 0) == 0 && name.find('.') == std::string::npos)
                    found.push_back(readFileText(entry.path()));
            }
            if (found.size() >= count) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        } while (std::chrono::steady_clock::now() < deadline);
        return found;
    }
    // A spool file holding the bytes, open for reading.
    int spool(const std::string& bytes) {
        std::string path = s_folder + "/spool-" + std::to_string(++spools_);
        FILE* f = fopen(path.c_str(), "wb");
        fwrite(bytes.data(), 1, bytes.size(), f);
        fclose(f);
        return open(path.c_str(), O_RDONLY | O_CLOEXEC);
    }

    static std::string s_folder;
    FakeFrontEnd ui_;
    bool hadServer_ = false;
    std::string oldServer_;
    int spools_ = 0;
};
std::string PrintQueues::s_folder;

TEST_F(PrintQueues, ThePrinterListHasTheDefaultFirst) {
    std::vector<PrinterListEntry> printers;
    ASSERT_EQ(listPrinters(&printers), 2);
    EXPECT_EQ(printers[0].printerName, "lmtest");
    EXPECT_EQ(printers[1].printerName, "lmalpha");
    EXPECT_EQ(printers[0].displayText, "lmtest @lmtest:" + s_folder + "/jobs");
}

TEST_F(PrintQueues, WithoutAServerTheListIsAnError) {
    useServer(s_folder + "/no-such.sock");
    std::vector<PrinterListEntry> printers;
    EXPECT_EQ(listPrinters(&printers), -4320);
    auto job = createPrintJob(KIND_PASSTHROUGH, 1, nullptr);
    EXPECT_EQ(job->selectPrinter("PRN:/10"), 4320);
}

TEST_F(PrintQueues, TheDeviceNameSelectsThePrinter) {
    struct {
        int kind;
        std::string device;
        int result;
        const char* printer;
    } cases[] = {
        {KIND_PASSTHROUGH, "DIRECT:", 0, "lmtest"},
        {KIND_PASSTHROUGH, "PRN:/10", 0, "lmtest"},
        {KIND_PASSTHROUGH, "prn:/Default", 0, "lmtest"},
        {KIND_PASSTHROUGH, "DIRECT:/ALPHA,copies", 0, "lmalpha"},
        {KIND_PASSTHROUGH, "DIRECT://alpha", 0, "lmalpha"},
        {KIND_FRAMEWORK, "WIN:/lmalpha", 0, "lmalpha"},
        {KIND_PASSTHROUGH, "DIRECT:/nosuch", 4152, ""},
        {KIND_FRAMEWORK, "WIN:/\\\\dev\\null", 4152, ""},
        {KIND_PASSTHROUGH, "DIRECT:/\\\\dev\\null", 0, "\\\\dev\\null"},
        {KIND_PASSTHROUGH, "LPT1:", 600, ""},
        {KIND_PASSTHROUGH, "PRN:/" + std::string(506, 'x'), 4129, ""},
        {KIND_PDF, "PDF:/" + std::string(506, 'x'), 4129, ""},
    };
    for (const auto& c : cases) {
        auto job = createPrintJob(c.kind, 1, nullptr);
        EXPECT_EQ(job->selectPrinter(c.device), c.result) << c.device;
        if (c.result == 0) {
            EXPECT_EQ(job->printerName, c.printer) << c.device;
        }
    }
}

TEST_F(PrintQueues, ACancelledSelectionTakesTheDefaultAndPrintsNothing) {
    ui_.cancelDialogs = true;
    auto job = createPrintJob(KIND_PASSTHROUGH, 1, nullptr);
    EXPECT_EQ(job->selectPrinter("DIRECT:/select"), 0);
    EXPECT_EQ(job->displayName, "CANCELED");
    EXPECT_EQ(job->printerName, "lmtest");
    int fd = spool("data");
    EXPECT_EQ(job->printSpoolFile(fd, nullptr, false), 0);
    close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_TRUE(jobs(0).empty());
}

TEST_F(PrintQueues, TheFrameworkDialogChoosesByExactName) {
    ui_.chosen = "lmalpha";
    auto job = createPrintJob(KIND_FRAMEWORK, 2, nullptr);
    EXPECT_EQ(job->selectPrinter("WIN:/select"), 0);
    EXPECT_EQ(job->printerName, "lmalpha");
    EXPECT_EQ(static_cast<NWPrinting&>(*job).settings.copies, 2);
    EXPECT_EQ(ui_.unattended.front(), "printer selection");
}

TEST_F(PrintQueues, RawJobsReachTheQueueUnchangedOncePerCopy) {
    const std::string bytes = std::string("\x1b&l1O\x1b(s16.67HReport line\r\n\f", 25) + std::string(3000, 'x');
    struct {
        int copies;
        size_t jobs;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}};
    for (const auto& c : cases) {
        for (const auto& entry : fs::directory_iterator(s_folder + "/jobs")) fs::remove(entry.path());
        auto job = createPrintJob(KIND_PASSTHROUGH, c.copies, "Month end");
        ASSERT_EQ(job->selectPrinter("DIRECT:"), 0);
        int fd = spool(bytes);
        EXPECT_EQ(job->printSpoolFile(fd, nullptr, false), 0);
        close(fd);
        std::vector<std::string> received = jobs(c.jobs);
        ASSERT_EQ(received.size(), c.jobs) << "copies " << c.copies;
        for (const std::string& r : received) EXPECT_EQ(r, bytes);
    }
}

TEST_F(PrintQueues, RawJobsToADevicePathWriteTheBytesThere) {
    std::string device = s_folder + "/device";
    { std::ofstream(device) << ""; }
    std::string selection = "\\\\" + device.substr(1);
    for (char& c : selection)
        if (c == '/') c = '\\';
    auto job = createPrintJob(KIND_PASSTHROUGH, 1, nullptr);
    ASSERT_EQ(job->selectPrinter("DIRECT:/" + selection), 0);
    int fd = spool("to the device");
    EXPECT_EQ(job->printSpoolFile(fd, nullptr, false), 0);
    close(fd);
    EXPECT_EQ(readFileText(device), "to the device");
    // A path that does not exist is not made.
    auto missing = createPrintJob(KIND_PASSTHROUGH, 1, nullptr);
    EXPECT_EQ(missing->selectPrinter("DIRECT:/\\\\nowhere\\at\\all"), 4152);
}

TEST_F(PrintQueues, PdfJobsWriteTheFileAndStartTheViewerWithoutAShell) {
    struct {
        const char* device;
        const char* reader;
        std::vector<std::string> viewer;  // before the file
    } cases[] = {
        {"PDF:", nullptr, {}},
        {"PDF:/okular --page 1", nullptr, {"okular", "--page", "1"}},
        {"PDF:/\"my viewer\";rm", nullptr, {"my viewer;rm"}},
        {"PDF:/reader", nullptr, {"xdg-open"}},
        {"PDF:/READER", "evince -s", {"evince", "-s"}},
    };
    int n = 0;
    for (const auto& c : cases) {
        ui_.viewer.clear();
        setDefaultPdfReader(c.reader);
        auto job = createPrintJob(KIND_PDF, 4, nullptr);
        ASSERT_EQ(job->selectPrinter(c.device), 0);
        std::string pdf = s_folder + "/out" + std::to_string(n++) + ".pdf";
        int fd = spool("Total 12.50\r\n");
        ASSERT_EQ(job->printSpoolFile(fd, pdf.c_str(), false), 0) << c.device;
        close(fd);
        EXPECT_EQ(readFileText(pdf).substr(0, 5), "%PDF-");
        std::vector<std::string> expected = c.viewer;
        if (!expected.empty()) expected.push_back(pdf);
        EXPECT_EQ(ui_.viewer, expected) << c.device;
    }
    clearDefaultPdf();
    EXPECT_EQ(defaultPdfReader(), "");
}

TEST_F(PrintQueues, EmptySpoolFilesPrintNothingAndPreviewsGoToTheirWindow) {
    auto job = createPrintJob(KIND_FRAMEWORK, 1, "Doc");
    ASSERT_EQ(job->selectPrinter("WIN:"), 0);
    int fd = spool("");
    EXPECT_EQ(job->printSpoolFile(fd, nullptr, false), 0);
    close(fd);
    EXPECT_EQ(ui_.printed, 0);
    EXPECT_EQ(job->printoutName(), "Doc");

    std::unique_ptr<PrintJob> preview = createPrintJob(KIND_PREVIEW, 1, nullptr);
    EXPECT_EQ(ui_.unattended.back(), "print preview");
    ASSERT_EQ(preview->selectPrinter("PREVIEW:"), 0);
    static_cast<NWPrintingPreview&>(*preview).owner = &preview;
    fd = spool("page one\fpage two");
    EXPECT_EQ(preview->printSpoolFile(fd, nullptr, false), 0);
    close(fd);
    EXPECT_EQ(preview, nullptr);  // the window has it
    ASSERT_EQ(ui_.previews.size(), 1u);
    EXPECT_EQ(ui_.previews[0]->stream.pageCount(), 2);
}

}  // namespace

namespace {

class PrintCalls : public PrintQueues {};

TEST_F(PrintCalls, SpoolNamesTakeTheFirstFreeSuffix) {
    std::string folder = s_folder + "/spoolnames";
    fs::create_directories(folder);
    std::string first;
    ASSERT_EQ(spoolPrintFile({"@:spool", folder}, &first), 0);
    std::string stem = first.substr(std::string("@:spool\\").size());
    ASSERT_EQ(stem.substr(0, 7), "lmspool");
    ASSERT_EQ(stem.substr(stem.size() - 2), ".0");
    stem.resize(stem.size() - 2);
    for (int i = 0; i <= 3; ++i) std::ofstream(folder + "/" + stem + "." + std::to_string(i)) << "x";
    std::string name;
    ASSERT_EQ(spoolPrintFile({"@:spool\\", folder + "/"}, &name), 0);
    EXPECT_EQ(name, "@:spool\\" + stem + ".4");
    for (int i = 4; i < 100; ++i) std::ofstream(folder + "/" + stem + "." + std::to_string(i)) << "x";
    EXPECT_EQ(spoolPrintFile({"@:spool", folder}, &name), 4261);
    EXPECT_EQ(spoolPrintFile({"@:" + std::string(520, 'd'), folder}, &name), 4129);
}

TEST_F(PrintCalls, OnlyIssuedSpoolFilesArePrintedAndDeleted) {
    std::string folder = s_folder + "/issued";
    fs::create_directories(folder);
    // A path this client never named is refused and left alone.
    std::string foreign = folder + "/precious.txt";
    std::ofstream(foreign) << "keep me";
    auto job = createPrintJob(KIND_PDF, 1, nullptr);
    ASSERT_EQ(job->selectPrinter("PDF:"), 0);
    EXPECT_EQ(closePrinter(std::move(job), foreign.c_str(), nullptr, false, true), 4152);
    EXPECT_EQ(readFileText(foreign), "keep me");

    // An issued one prints into the spool folder's next PDF name and goes.
    std::string clientName;
    ASSERT_EQ(spoolPrintFile({"@:out", folder}, &clientName), 0);
    std::string local = folder + "/" + clientName.substr(std::string("@:out\\").size());
    std::ofstream(local) << "Invoice 42\r\n";
    job = createPrintJob(KIND_PDF, 1, nullptr);
    ASSERT_EQ(job->selectPrinter("PDF:"), 0);
    ASSERT_EQ(closePrinter(std::move(job), local.c_str(), nullptr, false, true), 0);
    EXPECT_FALSE(fs::exists(local));
    std::string pdf = local;
    pdf.replace(pdf.find("lmspool"), 7, "lmpdf");
    pdf.replace(pdf.rfind(".0"), 2, ".00.pdf");
    EXPECT_EQ(readFileText(pdf).substr(0, 5), "%PDF-");
    // The same name again is no longer issued.
    std::ofstream(local) << "again";
    EXPECT_EQ(closePrinter(createPrintJob(KIND_PDF, 1, nullptr), local.c_str(), nullptr, false, true), 4152);
    EXPECT_TRUE(fs::exists(local));

    // Inside the runtime's process the runtime's own spool file stays.
    std::string runtimeSpool = folder + "/qdspl0011.0";
    std::ofstream(runtimeSpool) << "raw";
    job = createPrintJob(KIND_PASSTHROUGH, 1, nullptr);
    ASSERT_EQ(job->selectPrinter("DIRECT:"), 0);
    EXPECT_EQ(closePrinter(std::move(job), runtimeSpool.c_str(), nullptr, false, false), 0);
    EXPECT_TRUE(fs::exists(runtimeSpool));
    EXPECT_EQ(jobs(1).at(0), "raw");
}

}  // namespace
