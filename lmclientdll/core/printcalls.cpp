// The runtime's print calls on the client (handlers.h): print jobs opened
// and closed by handle, spool file names, the printer list and the default
// PDF viewer; and what the print jobs need of the client (the OPTION
// switches, PDF files of the runtime's, the unattended mode).
#include "clientfile_os.h"
#include "clientserialize.h"
#include "handlers.h"
#include "pdflibrary.h"
#include "printers.h"
#include "session.h"
#include "term.h"
#include "termport.h"
#include "testevents.h"

#include <algorithm>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

namespace lmclient {

namespace {

constexpr int32_t ERROR_INVALID_HANDLE = 4206;
constexpr int32_t ERROR_NOT_FOUND = 4152;
constexpr int32_t ERROR_TEXT_TOO_LONG = -256;
constexpr int32_t ERROR_NO_PICTURE = 760;

PrintFrontEnd* (*s_frontEndFactory)() = nullptr;

// The job of a handle from the runtime; null when the handle names none.
// Every registered client object that is a print job was registered here,
// so the table's other objects are never taken for one.
std::vector<int32_t> s_jobHandles;

PrintJob* takeJob(int32_t handle, bool remove) {
    auto it = std::find(s_jobHandles.begin(), s_jobHandles.end(), handle);
    if (it == s_jobHandles.end()) return nullptr;
    if (remove) s_jobHandles.erase(it);
    return static_cast<PrintJob*>(takeClientObject(handle, remove));
}

// A client path of the runtime's as a local path: 0 or an LM error.
int localPathOf(const std::string& clientName, std::string* local) {
    if (!isRemotePath(clientName.c_str())) return ERROR_NOT_FOUND;
    return mapClientPath(clientName.c_str(), *local);
}

}  // namespace

void setPrintFrontEndFactory(PrintFrontEnd* (*factory)()) { s_frontEndFactory = factory; }

PrintFrontEnd* ensurePrintFrontEnd() {
    if (!printFrontEnd() && s_frontEndFactory) setPrintFrontEnd(s_frontEndFactory());
    return printFrontEnd();
}

bool clientOptionOn(int option) {
    int sw = -1;
    switch (option) {
        case 32: sw = FCS_OPTION_32; break;
        case 55: sw = FCS_OPTION_55; break;
        case 68: sw = FCS_OPTION_68; break;
        default: return false;
    }
    return g_client.fieldsConfig.switches[sw] != 0;
}

int fetchRuntimeFile(int32_t callId, const std::string& name, std::string* bytes) {
    int32_t result = ERROR_NOT_FOUND;
    int state = exchange(callId, {remoteText(name.c_str())}, 1, [&](const RemoteArgs& r) {
        result = r.isInt(1) ? r.intValue(1) : ERROR_NOT_FOUND;
        if (result == 0 && r.hasData(0))
            bytes->assign(reinterpret_cast<const char*>(r.data(0)), size_t(r.dataLength(0)));
        else if (result == 0)
            result = ERROR_NOT_FOUND;
    });
    return state != 0 ? ERROR_NOT_FOUND : result;
}

int fetchRuntimePdf(const std::string& name, std::string* bytes) { return fetchRuntimeFile(GET_PDF_DATA_CALL, name, bytes); }

void reportUnattendedPrint(const char* what) {
    if (isUnattended()) reportUnattendedError(what);
}

// PRINTER_OPEN_CALL: device name, printer kind, copies, document name.
void openPrinter(const RemoteArgs& args) {
    ensurePrintFrontEnd();
    std::string device = args.text(0);
    std::string document = args.hasData(3) ? args.text(3) : std::string();
    std::unique_ptr<PrintJob> job = createPrintJob(args.intValue(1), args.intValue(2), document.c_str());
    int32_t e = job->selectPrinter(device);
    int32_t handle = 0;
    if (e == 0) {
        handle = registerClientObject(job.get());
        if (handle == 0) e = 9000;
    }
    clientLog(8, "Opening printer %s of kind %d: result %d, printer %s", device.c_str(), args.intValue(1), e,
              job->displayName.c_str());
    if (e != 0) {
        sendClientMessage(PRINTER_OPEN_RET, {remoteInt(e), remoteInt(0), remoteText(""), remoteInt(0), remoteInt(0)});
        return;
    }
    PrintJob* kept = job.release();
    s_jobHandles.push_back(handle);
    sendClientMessage(PRINTER_OPEN_RET, {remoteInt(0), remoteInt(handle), remoteText(kept->displayName.c_str()),
                                         remoteInt(kept->paperBin()), remoteInt(kept->paperMedia())});
}

// PRINTER_CLOSE_CALL: spool path, output name, job handle, abort flag.
void closePrinter(const RemoteArgs& args) {
    std::unique_ptr<PrintJob> job(takeJob(args.intValue(2), true));
    int32_t e = 0;
    bool abort = args.intValue(3) != 0;
    bool remote = g_client.mode == CLIENT_MODE_SOCKET;
    std::string spool, output;
    if (!job) {
        e = ERROR_INVALID_HANDLE;
    } else if (abort) {
        // A preview job that reached its window belongs to it; one that has
        // not printed yet goes now.
        e = closePrinter(std::move(job), nullptr, nullptr, true, remote);
    } else if (!args.hasData(0)) {
        e = ERROR_NOT_FOUND;
    } else if (remote) {
        // A client of a remote runtime reads only its own folders' files.
        e = localPathOf(args.text(0), &spool);
        if (e == 0 && args.hasData(1)) e = localPathOf(args.text(1), &output);
    } else {
        spool = args.text(0);
        if (args.hasData(1)) output = args.text(1);
    }
    if (e == 0 && job)
        e = closePrinter(std::move(job), spool.c_str(), output.empty() ? nullptr : output.c_str(), false, remote);
    sendClientMessage(PRINTER_CLOSE_RET, {remoteInt(e)});
}

// PRINTER_SPOOL_CALL: the client spool folder as a client path.
void spoolPrintFileCall(const RemoteArgs& args) {
    SpoolFolder folder;
    folder.clientName = args.text(0);
    std::string name;
    int32_t e = args.hasData(0) ? localPathOf(folder.clientName, &folder.localPath) : ERROR_NOT_FOUND;
    if (e == 0) e = spoolPrintFile(folder, &name);
    if (e != 0) {
        sendClientMessage(PRINTER_SPOOL_RET, {remoteInt(e), remoteNull()});
        return;
    }
    sendClientMessage(PRINTER_SPOOL_RET, {remoteInt(0), remoteText(name.c_str())});
}

// GET_PRINTER_LIST_CALL: the caller's string array, filled with the
// printers' display texts.
void getPrinterList(const RemoteArgs& args) {
    ProgramValue names;
    if (!args.hasData(0) || deserializeValue(args.data(0), args.dataLength(0), names) != 0 || !names.isString()) {
        sendClientMessage(GET_PRINTER_LIST_RET, {remoteInt(-4513), remoteNull()});
        return;
    }
    std::vector<PrinterListEntry> printers;
    int32_t count = listPrinters(&printers);
    if (count >= 0 && int64_t(names.strings.size()) < count) count = -count;
    for (int32_t i = 0; count > 0 && i < count; ++i) {
        const std::string& text = printers[size_t(i)].displayText;
        if (int32_t(text.size()) > names.maxLength) count = ERROR_TEXT_TOO_LONG;
        else names.strings[size_t(i)] = text;
    }
    if (count < 0) {
        sendClientMessage(GET_PRINTER_LIST_RET, {remoteInt(count), remoteNull()});
        return;
    }
    std::unique_ptr<SerializeBuffer> reply = serializeValue(names);
    sendClientMessage(GET_PRINTER_LIST_RET, {remoteInt(count), remoteBuffer(reply.get())});
}

// GUIPRINTSCREEN_ASYNC: the terminal as it shows now, printed as a picture
// through a print job of its own: a device name beginning with "WIN" prints
// on a printer, any other shows a preview.
void printScreenImage(const RemoteArgs& args) {
    ensurePrintFrontEnd();
    std::string device = args.hasData(0) ? args.text(0) : std::string();
    int kind = strncasecmp(device.c_str(), "WIN", 3) == 0 ? KIND_FRAMEWORK : KIND_PREVIEW;
    std::unique_ptr<PrintJob> job = createPrintJob(kind, 1, nullptr);
    int e = job->selectPrinter(device);
    std::shared_ptr<ImageType> picture = g_terminalPort ? g_terminalPort->terminalPicture() : nullptr;
    if (e == 0 && !picture) e = ERROR_NO_PICTURE;
    if (e == 0) {
        auto& framework = static_cast<NWPrinting&>(*job);
        framework.stream.setScreenPicture(makePictureRef(std::move(picture)));
        // A preview window takes the job from here.
        if (auto* preview = dynamic_cast<NWPrintingPreview*>(job.get())) preview->owner = &job;
        e = framework.printData(std::string());
    }
    clientLog(8, "Screen print to %s: result %d", device.c_str(), e);
    signalTestEvent("screen printed %d", e);
    if (e != 0) clientLog(2, "Error %i occurred while printing", e);
}

// DEFAULT_PDF_ASYNC: the PDF viewer command.
void setDefaultPdf(const RemoteArgs& args) { setDefaultPdfReader(args.hasData(0) ? args.text(0).c_str() : nullptr); }

// CONFIGPICTCACHE_ASYNC: the caching switch came with the fields configuration.
void configPictureCacheHandler(const RemoteArgs&) { configPictureCache(); }

void endPrintSession() {
    clearDefaultPdf();
    for (int32_t handle : std::vector<int32_t>(s_jobHandles)) delete takeJob(handle, true);
    if (PrintFrontEnd* ui = printFrontEnd()) ui->closePreviews();
    releasePdfLibrary();
}

}  // namespace lmclient
