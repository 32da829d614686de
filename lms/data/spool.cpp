// Print jobs, spool files and the spool command.

#include "spool.h"

#include "bopen.h"
#include "channels.h"
#include "dates.h"
#include "common.h"
#include "file_os.h"
#include "filecopy.h"
#include "logger.h"
#include "msgids.h"
#include "names.h"
#include "oscmd.h"
#include "printer.h"
#include "qdfile.h"
#include "remote.h"
#include "settings.h"
#include "strsub.h"
#include "stubs.h"
#include "utils.h"
#include "process.h"
#include "text.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

constexpr int SPOOLING_ERROR = 6270;
constexpr int DOCUMENT_NAME_LIMIT = 511;
constexpr int CLIENT_NAME_SIZE = 512;
constexpr int UNIQUE_SUFFIX_LIMIT = 100;  // suffixes 0 to 99

int s_redirectedOutput = 0;

// The text of a substitution key after the configuration's substitutions.
int substitutedText(const char* key, std::string* out) {
    char text[LM_MAX_PATH];
    std::strcpy(text, key);
    if (applySubstitutions(text, LM_MAX_PATH) != 0) return 4129;
    *out = text;
    return 0;
}

// The position just after the name's colon (and after an "@" that follows it).
size_t afterPrefix(const std::string& name) {
    size_t colon = name.find(':');
    if (colon == std::string::npos) return name.size();
    return colon + 1 < name.size() && name[colon + 1] == '@' ? colon + 2 : colon + 1;
}

// Opens "<folder>\<stem><id>" (or "/" in an operating-system folder) with the first free suffix: ".%d" or ".%02d.pdf"
// for 0 to 99. Returns the handle (0 when only the name is wanted and
// open is false) and the QD name; -1 with the error set.
int makeUniqueFile(const std::string& folder, const char* stem, bool pdf, bool open, std::string* qdName,
                   std::string* osPath) {
    char id[128];
    if (formatWorkFileId(id, sizeof id) == 0) {
        setLmError(4129);
        return -1;
    }
    // An operating-system folder (":" and a path) is taken as it is and
    // speaks "/"; a QD folder "\".
    std::string separator = folder.empty() || folder[0] != ':' ? "\\" : "/";
    if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) separator.clear();
    for (int n = 0; n < UNIQUE_SUFFIX_LIMIT; ++n) {
        char suffix[16];
        formatString(suffix, sizeof suffix, pdf ? ".%02d.pdf" : ".%d", n);
        std::string name = folder + separator + stem + id + suffix;
        char expanded[LM_MAX_PATH];
        if (expandFileName(name.c_str(), expanded, sizeof expanded) < 0) return -1;
        char resolved[LM_MAX_PATH] = {};
        if (open) {
            // A new file is created only when the name is free, so two
            // sessions never share a spool file.
            int handle = qdOpenFile(expanded, resolved, 2, OFW_NEW);
            if (handle > 0) {
                *qdName = expanded;
                *osPath = resolved;
                return handle;
            }
            if (getLmError() != 4150) return -1;  // file already exists: try the next suffix
            continue;
        }
        if (qdNameToOsPath(expanded, resolved, sizeof resolved) != 0) return -1;
        if (qdIsDirectory(expanded) < 0) {  // no such file
            *qdName = expanded;
            *osPath = resolved;
            return 0;
        }
    }
    setLmError(4150);
    return -1;
}

int openSpoolFile(PrintJob& job) {
    if (s_redirectedOutput > 0) {
        job.handle = s_redirectedOutput;
        job.redirected = true;
        return 0;
    }
    std::string folder;
    if (int e = substitutedText("[SPOOLPATH]", &folder)) return e;
    if (qdIsDirectory(folder.c_str()) != 1 && qdMakeDirectory(folder.c_str()) != 0) {
        int e = getLmError();
        logMessage(2, "Creating spool directory failed %i", e);
        return e;
    }
    int handle = makeUniqueFile(folder, "qdspl", false, true, &job.spoolFile, &job.spoolPath);
    if (handle <= 0) return getLmError();
    job.handle = handle;
    return 0;
}

// Asks the client for a printer; gives the job number and the printer name.
int clientPrinterOpen(PrintJob& job, const std::string& documentName, std::string* printerName) {
    int32_t result = 0;
    int state = stubExchange(PRINTER_OPEN_CALL,
                             {remoteText(job.name.c_str()), remoteInt(job.mode), remoteInt(job.copies),
                              remoteText(documentName.c_str())},
                             [&](const RemoteArgs& r) {
                                 result = r.intValue(0);
                                 job.clientHandle = r.intValue(1);
                                 if (result == 0) *printerName = r.text(2).substr(0, CLIENT_NAME_SIZE - 1);
                                 return 0;
                             });
    if (int e = stubFailureCode(state, false)) return e;
    return result;
}

int clientPrinterClose(const char* clientFile, const char* pdfName, int32_t handle, int cancel) {
    int32_t result = 0;
    int state = stubExchange(PRINTER_CLOSE_CALL,
                             {clientFile ? remoteText(clientFile) : remoteNull(),
                              pdfName ? remoteText(pdfName) : remoteNull(), remoteInt(handle), remoteInt(cancel)},
                             [&](const RemoteArgs& r) {
                                 result = r.intValue(0);
                                 return 0;
                             });
    if (int e = stubFailureCode(state, false)) return e;
    return result;
}

int clientSpoolName(const std::string& clientFolder, std::string* name) {
    int32_t result = 0;
    int state = stubExchange(PRINTER_SPOOL_CALL, {remoteText(clientFolder.c_str())}, [&](const RemoteArgs& r) {
        result = r.intValue(0);
        if (result == 0) *name = r.text(1).substr(0, CLIENT_NAME_SIZE - 1);
        return 0;
    });
    if (int e = stubFailureCode(state, false)) return e;
    return result;
}

// A value that a placeholder puts into a shell command: letters, digits,
// blanks and the punctuation of names and paths only.
bool safeCommandValue(const std::string& value) {
    for (unsigned char c : value) {
        bool plain = (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
        if (!plain && !std::strchr(" ._,:/@=+-", c)) return false;
    }
    return true;
}

std::string programFileName() {
    return g_services.mainProgramName ? g_services.mainProgramName() : std::string();
}

}  // namespace

PrinterKind printerKindOf(const char* name) {
    static const struct {
        const char* prefix;
        PrinterKind kind;
    } kinds[] = {{"PRN:", PrinterKind::Prn},
                 {"WIN:", PrinterKind::Win},
                 {"PREVIEW:", PrinterKind::Preview},
                 {"DIRECT:", PrinterKind::Direct},
                 {"PDF:", PrinterKind::Pdf}};
    for (const auto& k : kinds)
        if (startsWithNoCase(name, k.prefix)) return k.kind;
    return PrinterKind::None;
}

std::string spoolCommand() {
    const std::string& configured = g_printerSettings.spoolCommand;
    return configured.empty() ? std::string(DEFAULT_SPOOL_COMMAND) : configured;
}

int openPrinterChannel(PrintJob& job, const char* name, int copies) {
    job = PrintJob();
    job.name = name;
    job.copies = copies;
    job.kind = printerKindOf(name);
    if (job.kind == PrinterKind::None) return 600;  // bad qd file name
    size_t start = afterPrefix(job.name);
    if (start >= job.name.size()) job.name += "/10";

    std::string documentName;
    if (!g_services.programEnvironment || !g_services.programEnvironment("PRINT_DOCUMENT_NAME", 19, documentName))
        documentName.clear();
    if (documentName.size() > size_t(DOCUMENT_NAME_LIMIT)) return 4129;

    size_t colon = job.name.find(':');
    bool atSign = colon + 1 < job.name.size() && job.name[colon + 1] == '@';
    std::string command = spoolCommand();
    bool serverCommand = job.kind == PrinterKind::Prn && !command.empty() && command[0] != '@';
    job.onClient = atSign || !serverCommand;
    std::string clientPrinter;
    if ((job.kind == PrinterKind::Prn && !command.empty()) || !job.onClient) {
        job.mode = PRINT_MODE_SPOOLCMD;
        job.spoolName = job.name;
    } else {
        bool suppressWindows = optionOn(31);
        switch (job.kind) {
            case PrinterKind::Preview:
                if (suppressWindows) {
                    logMessage(2, "Print preview is not avaialable when the suppress windows printing option is being used.");
                    return SPOOLING_ERROR;
                }
                job.mode = PRINT_MODE_PREVIEW;
                break;
            case PrinterKind::Win: job.mode = suppressWindows ? PRINT_MODE_PRINTER : PRINT_MODE_WINDOW; break;
            case PrinterKind::Pdf: job.mode = PRINT_MODE_PDF; break;
            default: job.mode = PRINT_MODE_PRINTER; break;
        }
        std::string printerName;
        if (int e = clientPrinterOpen(job, documentName, &printerName)) return e;
        size_t slash = job.name.find('/');
        std::string head = slash == std::string::npos ? job.name : job.name.substr(0, slash);
        if (printerName == "CANCELED")
            job.spoolName = head;  // the user cancelled the printer dialog
        else
            job.spoolName = head + "/" + printerName;
        clientPrinter = printerName;
    }
    // The printer table: from the OPEN name, else from the client's printer.
    int rc = 0;
    int table = findPrinterTable(job.name.c_str());
    if (table == 0 && !clientPrinter.empty()) table = findPrinterTable(clientPrinter.c_str());
    if (table < 0) rc = 609;  // printer statement not found
    job.table = table > 0 ? table : 0;
    if (rc == 0) rc = openSpoolFile(job);
    // A failed open does not leave the client's print job behind.
    if (rc != 0 && job.mode != PRINT_MODE_SPOOLCMD) clientPrinterClose(nullptr, nullptr, job.clientHandle, 1);
    return rc;
}

int buildSpoolCommand(const std::string& command, const SpoolCommandValues& values, std::string* text,
                      uint32_t* flags) {
    logMessage(9, "Initial spoolcmd string %s", command.c_str());
    std::string result;
    if (!command.empty() && command[0] == '~') {
        result = command.substr(1);
    } else {
        const std::pair<const char*, std::string> placeholders[] = {
            {"[NAME=]", values.spoolName},
            {"[QUEUE]", values.queue.empty() ? std::string(" ") : values.queue},
            {"[PRINTER]", values.printer},
            {"[COPIES]", std::to_string(values.copies)},
            {"[SPOOLFILE]", values.spoolFile},
            {"[PROGRAM]", values.program.empty() ? std::string(" ") : values.program},
            {"[WSID]", values.wsid}};
        result = command;
        for (const auto& [key, value] : placeholders) {
            size_t keyLength = std::strlen(key);
            if (result.find(key) == std::string::npos) continue;
            if (!safeCommandValue(value)) {
                logMessage(2, "Spool command value for %s refused: it contains shell syntax.", key);
                return SPOOLING_ERROR;
            }
            std::string next;
            size_t from = 0;
            for (size_t at; (at = result.find(key, from)) != std::string::npos; from = at + keyLength) {
                next.append(result, from, at - from);
                size_t grown = next.size() + value.size() + (result.size() - at - keyLength);
                next.append(grown <= size_t(SPOOL_COMMAND_WORK_LIMIT) ? value : std::string(key));
            }
            next.append(result, from, std::string::npos);
            result = next;
        }
        logMessage(9, "Final spoolcmd string %s", result.c_str());
    }
    if (result.size() > size_t(SPOOL_COMMAND_LIMIT)) return 9006;
    size_t p = 0;
    if (p < result.size() && result[p] == '@') {
        ++p;
        while (p < result.size() && result[p] == ' ') ++p;
    }
    uint32_t startFlags = SHELL_NO_WAIT;
    if (result.compare(p, 3, "-W ") == 0) {
        startFlags &= ~SHELL_NO_WAIT;
        p += 3;
    }
    if (result.compare(p, 3, "-C ") == 0) {
        startFlags |= SHELL_MINIMIZED;
        p += 3;
    }
    *text = result.substr(p);
    *flags = startFlags;
    return 0;
}

int expandSpoolCommand(const PrintJob& job, const std::string& clientFile, const std::string& serverFile) {
    SpoolCommandValues values;
    values.spoolName = job.spoolName;
    size_t start = afterPrefix(job.name);
    size_t slash = job.name.find('/', start);
    values.queue = job.name.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    values.printer = slash == std::string::npos ? std::string() : job.name.substr(slash + 1);
    values.copies = job.copies;
    values.spoolFile = job.onClient ? clientFile : serverFile;
    if (optionOn(49)) {
        size_t cut = values.spoolFile.find_last_of("/\\");
        if (cut != std::string::npos) values.spoolFile.erase(0, cut + 1);
    }
    values.program = programFileName();
    values.wsid = lookupSubstitution("[WSID]");
    std::string text;
    uint32_t flags = 0;
    if (int e = buildSpoolCommand(spoolCommand(), values, &text, &flags)) return e;
    if (job.onClient) flags |= SHELL_CLIENT;
    return executeOsCommand(flags, text.c_str());
}

int closePrinter(PrintJob& job, bool cancel) {
    if (job.redirected) {
        int rc = 0;
        if (job.mode != PRINT_MODE_SPOOLCMD) rc = clientPrinterClose(nullptr, nullptr, job.clientHandle, 1);
        job.handle = 0;
        return rc;
    }
    logMessage(10, "processing printer close for spoolfile %s", job.spoolFile.c_str());
    int64_t size = job.handle > 0 ? qdFileSize(job.handle) : -1;
    if (job.handle > 0) qdRewindFile(job.handle);
    if (cancel) {
        logMessage(10, "print has been cancelled");
    } else if (size == 0) {
        logMessage(10, "spoolfile is empty, cancelling print");
        cancel = true;
    }
    if (job.handle > 0) {
        qdCloseFile(job.handle);
        job.handle = 0;
    }
    if (size < 0) return 4206;

    std::string clientFile, pdfName;
    if (job.onClient && !g_clientServerMode) {
        // The client runs in this process and reads the spool file itself.
        clientFile = job.spoolPath;
        if (job.mode == PRINT_MODE_PDF) {
            std::string folder, pdfQd;
            if (int e = substitutedText("[SPOOLPATH]", &folder)) return e;
            if (makeUniqueFile(folder, "lmpdf", true, false, &pdfQd, &pdfName) < 0) return getLmError();
        }
        logMessage(8, "The spool file was successfully copied from the server to the client spool file %s.",
                   clientFile.c_str());
    } else if (job.onClient && !cancel) {
        std::string clientFolder;
        if (int e = substitutedText("[REMOTESPOOLPATH]", &clientFolder)) return e;
        if (int e = clientSpoolName(clientFolder, &clientFile)) {
            logMessage(2, "Failed to find a file name to use for a spool file on the client computer.  Error %i", e);
            return e;
        }
        std::string target = clientFile.compare(0, 2, "@:") == 0 ? clientFile : "@:" + clientFile;
        if (copyFileChangingRecords(COPY_SOURCE_UNSHARED, job.spoolFile.c_str(), target.c_str()) != 0) {
            int e = getLmError();
            logMessage(2, "Failed to copy the spool file %s from the to the client spool file %s.",
                       job.spoolFile.c_str(), clientFile.c_str());
            return e;
        }
    }
    if (job.mode >= PRINT_MODE_PRINTER && job.mode <= PRINT_MODE_PDF) {
        if (int e = clientPrinterClose(clientFile.c_str(), pdfName.empty() ? nullptr : pdfName.c_str(),
                                       job.clientHandle, cancel ? 1 : 0))
            return e;
    }
    if (job.mode == PRINT_MODE_SPOOLCMD && !cancel) {
        logMessage(10, "spooling doc");
        if (int e = expandSpoolCommand(job, clientFile, job.spoolPath)) {
            // The job is not lost: its spool file stays for the operator.
            logMessage(2, "Spool command failed with error %i; the spool file %s is kept.", e, job.spoolFile.c_str());
            return e;
        }
        // The spool command owns the spool file now: on the server, and for a
        // client in this process, which was given the spool file itself (a
        // command that does not wait must still find it).
        if (!job.onClient || !g_clientServerMode) return 0;
    }
    logMessage(10, "deleting spoolfile");
    if (qdDeleteFile(job.spoolFile.c_str()) != 0) {
        int e = getLmError();
        logMessage(2, "deleting spoolfile %s failed with error %i.", job.spoolFile.c_str(), e);
        return e;
    }
    logMessage(10, "processing printer close successful");
    return 0;
}

std::string printCopyName(const std::string& program, const std::string& login, uint32_t flags, int64_t when,
                          int channel) {
    std::string base = program;
    size_t cut = base.find_last_of("\\/:");
    if (cut != std::string::npos) base.erase(0, cut + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos) base.erase(dot);
    if (base.empty()) base = "no_pgm";
    std::string name = base;
    if (flags & PRINTDIR_LOGIN_NAME) name += "-" + login;
    std::time_t seconds = static_cast<std::time_t>(when);
    std::tm t{};
    localtime_r(&seconds, &t);
    char text[32];
    if (flags & PRINTDIR_DATE) {
        formatString(text, sizeof text, "-%04i%02i%02i", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
        name += text;
    }
    if (flags & PRINTDIR_TIME) {
        formatString(text, sizeof text, "-%02i%02i", t.tm_hour, t.tm_min);
        name += text;
    }
    name += ".";
    name += (flags & PRINTDIR_CHANNEL) ? std::to_string(channel) : std::string("prt");
    return name;
}

int storePrintCopy(const PrintJob& job, int channel, std::string* copyName) {
    copyName->clear();
    PrinterSettings& s = g_printerSettings;
    if (s.printDirectory.empty() || job.redirected || job.spoolFile.empty()) return 0;
    if (!s.printDirResolved) {
        char* resolved = resolveDirectoryPath(s.printDirectory.c_str());
        if (!resolved) return 0;  // not a directory: no copies
        s.printDirectory = resolved;
        std::free(resolved);
        s.printDirResolved = true;
    }
    std::string folder = s.printDirectory;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    // The login name becomes part of a path: separators and control bytes
    // in it must not lead elsewhere.
    std::string login = getSessionLoginName();
    for (char& c : login)
        if (static_cast<unsigned char>(c) <= ' ' || c == '/' || c == '\\' || c == 0x7F) c = '_';
    if (login == "." || login == "..") login = "_";
    if (s.printDirFlags & PRINTDIR_LOGIN_FOLDER) {
        folder += login + "/";
        std::string qdFolder = ":" + folder;
        if (qdIsDirectory(qdFolder.c_str()) != 1 && qdMakeDirectory(qdFolder.c_str()) != 0) {
            int e = getLmError();
            logMessage(2, "Creating print directory %s failed %i", folder.c_str(), e);
            return e;
        }
    }
    std::string target = ":" + folder + printCopyName(programFileName(), login, s.printDirFlags, currentTime(), channel);
    if (copyFileChangingRecords(COPY_SOURCE_UNSHARED, job.spoolFile.c_str(), target.c_str()) != 0) {
        int e = getLmError();
        logMessage(2, "Copying the print file %s to %s failed %i", job.spoolFile.c_str(), target.c_str(), e);
        return e;
    }
    *copyName = target;
    return 0;
}

void setOutputRedirection(int handle) { s_redirectedOutput = handle; }

void closeOutputRedirection() {
    if (s_redirectedOutput > 0) qdCloseFile(s_redirectedOutput);
    s_redirectedOutput = 0;
}

