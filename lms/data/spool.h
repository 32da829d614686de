// Print jobs: a channel opened on a printer name ("PRN:", "WIN:", "PREVIEW:",
// "DIRECT:", "PDF:", optionally "/" and a printer or queue text) collects its
// output in a spool file of the spool directory ("[SPOOLPATH]"); at close the
// file is printed by the spool command here or handed to the client (window,
// preview, PDF and client printers; remote clients get a copy in their own
// spool directory "[REMOTESPOOLPATH]").
//
// Invariants:
//  1. A print job owns its spool file handle until the close; a failed close
//     leaves the spool file in the spool directory.
//  2. Values put into the spool command by its placeholders never carry shell
//     syntax (they are refused with 6270); a command beginning with "~" is
//     taken as configured.
//  3. Without a SPOOLCMD statement "PRN:" prints through DEFAULT_SPOOL_COMMAND
//     (lp), which removes the spool file once lp has taken it.
//
// Sources: spool.cpp (print jobs, spool files and the spool command),
// print.cpp (printer devices of the file layer).
#pragma once

#include <cstdint>
#include <string>

struct DataFile;

// Print modes.
constexpr int PRINT_MODE_SPOOLCMD = 1;
constexpr int PRINT_MODE_PRINTER = 2;
constexpr int PRINT_MODE_WINDOW = 3;
constexpr int PRINT_MODE_PREVIEW = 4;
constexpr int PRINT_MODE_PDF = 5;

// Printer name kinds, in the order of their prefixes.
enum class PrinterKind { Prn, Win, Preview, Direct, Pdf, None };

constexpr int SPOOL_COMMAND_WORK_LIMIT = 150;  // placeholders are replaced while the text stays this short
constexpr int SPOOL_COMMAND_LIMIT = 200;       // longer commands are 9006
constexpr const char* DEFAULT_SPOOL_COMMAND = "-W lp -n [COPIES] -- [SPOOLFILE] && rm -f -- [SPOOLFILE]";

struct PrintJob {
    PrinterKind kind = PrinterKind::None;
    int mode = 0;
    bool onClient = false;        // the client prints (or runs the spool command)
    int32_t clientHandle = 0;     // the client's print job number
    std::string name;             // the OPEN name ("/10" added when nothing follows the colon)
    std::string spoolName;        // the name with the client's printer name after "/"
    std::string spoolFile;        // QD name of the spool file
    std::string spoolPath;        // its operating-system path
    int copies = 1;
    int handle = 0;               // spool file handle
    bool redirected = false;      // the handle is a command's redirected output
    int table = 0;                // printer table chosen from the names (0 none)
};

// The kind of a printer name's prefix (any case); PrinterKind::None for others.
PrinterKind printerKindOf(const char* name);
// The effective spool command: SPOOLCMD, or DEFAULT_SPOOL_COMMAND.
std::string spoolCommand();

// Opens a print job on a printer name: decides where it prints, asks the
// client for its printer when the client prints, chooses the printer table
// and opens the spool file. 0 or an error (609, 4129, 4620, 6270, file errors).
int openPrinterChannel(PrintJob& job, const char* name, int copies);
// Ends a print job: prints the spool file (unless cancelled or empty) and
// deletes it unless the spool command took it. 0 or an error.
int closePrinter(PrintJob& job, bool cancel);

// The values of the spool command's placeholders.
struct SpoolCommandValues {
    std::string spoolName, queue, printer, spoolFile, program, wsid;
    int copies = 1;
};
// Builds the command text and its start flags (SHELL_*). 0, 9006 (too long)
// or 6270 (a value that carries shell syntax).
int buildSpoolCommand(const std::string& command, const SpoolCommandValues& values, std::string* text,
                      uint32_t* flags);
// Builds and runs the spool command of a job; clientFile is the spool file
// on the client when the client prints. 0 or an error.
int expandSpoolCommand(const PrintJob& job, const std::string& clientFile, const std::string& serverFile);

// PRINTDIR: stores a copy of the job's spool file in the print directory
// (resolved on first use; no copy when it names no directory). channel is
// the printer channel's number. Gives the copy's QD name (empty when none
// was made); 0, or the error of a failed copy.
int storePrintCopy(const PrintJob& job, int channel, std::string* copyName);
// The file name of a print copy: program name (no folder, no extension;
// "no_pgm" without one), "-login" with +LOGIN_NAME, "-YYYYMMDD" with +DATE,
// "-HHMM" with +TIME, and the channel number (+CHANNEL) or "prt" as the
// extension. when is seconds since 1970 in local time.
std::string printCopyName(const std::string& program, const std::string& login, uint32_t flags, int64_t when,
                          int channel);

// A command's redirected output: printer channels opened while it is set use
// its handle instead of a spool file. closeOutputRedirection closes it.
void setOutputRedirection(int handle);
void closeOutputRedirection();

// The print job of a printer DataFile, or null.
const PrintJob* printJobOf(const DataFile* file);

// Binds the printer device services, the command-output print channel and
// OPEN's printer substitution.
void bindPrinting();
