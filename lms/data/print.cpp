// Printer devices of the file layer: a DataFile opened on a printer name
// holds a print job from its open to its close; the command-output print
// channel holds one of its own.

#include "spool.h"
#include "print.h"

#include "bopen.h"
#include "channels.h"
#include "common.h"
#include "file.h"
#include "printer.h"
#include "msgids.h"
#include "qdfile.h"
#include "remote.h"
#include "stubs.h"
#include "settings.h"
#include "attrparse.h"
#include "text.h"

#include <string>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

std::map<const DataFile*, PrintJob> s_jobs;
PrintJob s_commandJob;  // the command-output print channel
bool s_commandJobOpen = false;

}  // namespace

const PrintJob* printJobOf(const DataFile* file) {
    auto it = s_jobs.find(file);
    return it == s_jobs.end() ? nullptr : &it->second;
}

namespace {

int openPrinterDevice(DataFile* file) {
    PrintJob job;
    if (int e = openPrinterChannel(job, file->name, file->printCopies > 0 ? file->printCopies : 1)) return e;
    char* shown = copyToNewText(int(job.spoolName.size()), job.spoolName.c_str());
    if (!shown) {
        PrintJob dropped = job;
        closePrinter(dropped, true);
        return 9000;
    }
    std::free(file->displayName);
    file->displayName = shown;
    file->handle = job.handle;
    file->position = 0;
    s_jobs[file] = job;
    return 0;
}

// The channel of the current screen chain that prints into the file (a
// closing channel is still in its chain's list).
UFCB* printerChannelOf(const DataFile* file) {
    if (!g_currentScreenChain) return nullptr;
    for (UFCB* c = g_currentScreenChain->console; c; c = c->next)
        if (c->dataFile == file) return c;
    return nullptr;
}

// One piece of text through the channel's printer substitution.
int writeSubstituted(UFCB* channel, const std::string& text) {
    int32_t length = int32_t(text.size());
    std::memcpy(channel->ufbuffer + 4, text.data(), text.size());
    std::memcpy(channel->ufbuffer, &length, 4);
    return writeWithPrinterSubstitution(channel);
}

// PRINTDIR RAW: the raw spool file was stored as the print copy; the spool
// file is emptied and the copy typed back into it through printer
// substitution, line by line, followed by the reset sequence.
int typeBackThroughSubstitution(UFCB* channel, const PrintJob& job, const std::string& copy) {
    int capacity = channel->ufbufferSize ? channel->ufbufferSize - 4 : channel->ufreclen;
    if (!channel->ufbuffer || capacity <= 0) return 0;
    if (qdRewindFile(job.handle) != 0 || qdTruncateFile(job.handle) != 0) return getLmError();
    channel->currentRecord = 0;
    channel->dataFile->position = 0;
    int source = qdOpenFile(copy.c_str(), nullptr, 0, OFW_EXISTING);
    if (source <= 0) return getLmError();
    int rc = 0;
    std::string line;
    char chunk[4096];
    for (int got; rc == 0 && (got = qdReadFile(source, chunk, int(sizeof chunk))) != 0;) {
        if (got < 0) {
            rc = getLmError();
            break;
        }
        for (int i = 0; i < got && rc == 0; ++i) {
            line.push_back(chunk[i]);
            if (chunk[i] == '\n' || int(line.size()) == capacity) {
                rc = writeSubstituted(channel, line);
                line.clear();
            }
        }
    }
    if (rc == 0 && !line.empty()) rc = writeSubstituted(channel, line);
    qdCloseFile(source);
    const PrinterSettings& s = g_printerSettings;
    int table = channel->ufprn_table;
    bool reset = s.resetDefined[0] || (table > 0 && table <= PRINTER_NAME_LIMIT && s.resetDefined[table]);
    if (rc == 0 && reset && capacity >= 8) rc = writeSubstituted(channel, "[RESET+]");
    return rc;
}

int closePrinterDevice(DataFile* file) {
    auto it = s_jobs.find(file);
    if (it == s_jobs.end()) return 0;
    PrintJob job = it->second;
    UFCB* channel = printerChannelOf(file);
    std::string copy;
    int rc = storePrintCopy(job, channel ? channel->ufnbr : 0, &copy);
    if (rc == 0 && !copy.empty() && channel && (g_printerSettings.printDirFlags & PRINTDIR_RAW))
        rc = typeBackThroughSubstitution(channel, job, copy);
    s_jobs.erase(it);
    file->handle = 0;
    int closed = closePrinter(job, false);
    return rc ? rc : closed;
}

int openCommandPrintChannel(const char* name) {
    if (s_commandJobOpen) {
        closePrinter(s_commandJob, false);
        s_commandJobOpen = false;
    }
    if (int e = openPrinterChannel(s_commandJob, name, 1)) return e;
    s_commandJobOpen = true;
    return 0;
}

int writeCommandPrintChannel(const char* text, int size) {
    if (!s_commandJobOpen) return 0;
    int written = qdWriteFile(s_commandJob.handle, text, size);
    return written < 0 ? 0 : written;
}

int closeCommandPrintChannel() {
    if (!s_commandJobOpen) return 0;
    s_commandJobOpen = false;
    return closePrinter(s_commandJob, false);
}

}  // namespace

int printWindowTitle(UFCB* channel, const char* clause, int clauseLength, const char* printed, int printedLength) {
    if (!channel) return 721;
    auto cut = [](const char* text, int length) {
        if (!text || length <= 0) return std::string();
        return std::string(text, size_t(length < PRINT_TITLE_LIMIT ? length : PRINT_TITLE_LIMIT));
    };
    std::string border = cut(clause, clauseLength);
    std::string caption = cut(printed, printedLength);
    if (channel->ufnbr == 0 || channel->ufnbr == MAIN_WINDOW_CHANNEL) {
        const std::string& title = caption.empty() ? border : caption;
        int state = sendRemoteMessage(SCREENTITLE_ASYNC, {remoteText(title.c_str())});
        return stubFailureCode(state, true);
    }
    if (channel->uftype != FILETYPE_WINDOW_DISPLAY || !channel->parent) return 721;  // I/O conflict with OPEN
    const ConfigServices& services = g_configServices;
    if (!services.parseWindowBorder || !services.parseAttributeFlags) return MISSING_FILE_SERVICE;
    for (char& c : border) c = upperChar(c);
    char characters[9] = {};
    bool shadow = false;
    int consumed = 0;
    if (int e = services.parseWindowBorder(border.c_str(), characters, &shadow, &consumed)) return e;
    if (consumed < 0 || size_t(consumed) > border.size()) return 605;
    ScreenAttribute attribute = channel->attribute;
    if (int e = services.parseAttributeFlags(border.c_str() + consumed, &attribute)) return e;
    // The border record: the eight border characters, the title, a zero byte.
    std::string record(characters, 8);
    record += caption;
    record.push_back('\0');
    WindowChannel window = windowChannelOf(*channel);
    int32_t value1 = (shadow || (attribute.flags & 0x80)) ? 0x80 : 0;
    int result = screenCall(&window, SCR_REDRAW_BORDER, ScreenPosition{0, 0}, value1, 0, record.data(),
                            int32_t(record.size()), 0, &attribute);
    updateFromWindowChannel(*channel, window);
    if (int e = stubFailureCode(g_connectionState, true)) return e;
    return result;
}

namespace {

// A printer name chose its table when the print job opened; a channel that
// named none with PRINTER= takes it (or the default printer's sequences).
void printerChannelOpened(UFCB* channel) {
    const PrintJob* job = channel && channel->dataFile ? printJobOf(channel->dataFile) : nullptr;
    if (!job || channel->ufprn_table != 0) return;
    setChannelPrinterTable(channel, job->table);
}

}  // namespace

void bindPrinting() {
    g_fileDeviceServices.openPrinter = openPrinterDevice;
    g_fileDeviceServices.closePrinter = closePrinterDevice;
    g_qdDeviceHooks.openPrintChannel = openCommandPrintChannel;
    g_qdDeviceHooks.writePrintChannel = writeCommandPrintChannel;
    g_qdDeviceHooks.closePrintChannel = closeCommandPrintChannel;
    g_openHooks.setupPrinterSubstitution = setupPrinterSubstitution;
    g_openHooks.printerChannelOpened = printerChannelOpened;
}
