// Printer devices of the file layer: a DataFile opened on a printer name
// holds a print job from its open to its close; the command-output print
// channel holds one of its own.

#include "spool.h"

#include "bopen.h"
#include "channels.h"
#include "common.h"
#include "file.h"
#include "printer.h"
#include "qdfile.h"

#include <cstdlib>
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

int closePrinterDevice(DataFile* file) {
    auto it = s_jobs.find(file);
    if (it == s_jobs.end()) return 0;
    PrintJob job = it->second;
    s_jobs.erase(it);
    file->handle = 0;
    return closePrinter(job, false);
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

void bindPrinting() {
    g_fileDeviceServices.openPrinter = openPrinterDevice;
    g_fileDeviceServices.closePrinter = closePrinterDevice;
    g_qdDeviceHooks.openPrintChannel = openCommandPrintChannel;
    g_qdDeviceHooks.writePrintChannel = writeCommandPrintChannel;
    g_qdDeviceHooks.closePrintChannel = closeCommandPrintChannel;
    g_openHooks.setupPrinterSubstitution = setupPrinterSubstitution;
}
