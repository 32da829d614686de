// STATUS sections on files, users and databases: FILES (logging, paths,
// drive table, open channels, reservations, I/O retries), the channel report
// of one file, the users of one file (LOCKS), USERS, DATABASE and
// BTREE_VERIFY.
#include "status.h"

#include "channels.h"
#include "config.h"
#include "file_os.h"
#include "logger.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"
#include "settings.h"
#include "share.h"
#include "sqlaccess.h"
#include "startup.h"
#include "stubs.h"
#include "text.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

constexpr int MAX_NAME = 512;
constexpr int WSID_COUNT = 1000;
constexpr int SHARE_TYPES = 6;
constexpr int SESSIONS = 9;
constexpr int64_t WSID_SLOT_SIZE = 36;
constexpr int64_t SESSION_SLOT_SIZE = 4;
const char* const kShareTypeNames[SHARE_TYPES] = {"NOSHR", "INSHRI", "OUTSHRI", "INSHR", "OUTSHR", "ODBC"};

// A connect string as STATUS shows it: the values of PWD= and PASSWORD= are
// masked, so that a password never reaches the screen or a report file.
std::string maskedConnectString(const std::string& text) {
    std::string out = text;
    for (const char* word : {"PWD=", "PASSWORD="}) {
        size_t n = std::strlen(word);
        for (size_t p = 0; p + n <= out.size(); ++p) {
            if (!equalsNoCase(std::string_view(out).substr(p, n), word) ||
                (p > 0 && out[p - 1] != ';' && out[p - 1] != ' '))
                continue;
            size_t end = out.find(';', p + n);
            if (end == std::string::npos)
                end = out.size();
            out.replace(p + n, end - p - n, "*****");
            p += n + 5;
        }
    }
    return out;
}

// The logging text of FILES and CONFIG: ", DEBUG_LOG_LEVEL=n" and the console
// or unattended mark.
std::string loggingTail() {
    std::string tail;
    if (g_logSettings.debugLogLevel != -1)
        tail += ", DEBUG_LOG_LEVEL=" + std::to_string(g_logSettings.debugLogLevel);
    if (g_logSettings.logToConsole)
        tail += ", +CONSOLE";
    else if (configFieldsConfig().switches[FCS_UNATTENDED])
        tail += ", UNATTENDED";
    return tail;
}

// A QD name as an operating-system path with ":" in front; the name itself
// when it does not convert.
std::string osPathText(const std::string& name) {
    char path[MAX_NAME];
    if (!name.empty() && qdNameToOsPath(name.c_str(), path, sizeof path) >= 0)
        return std::string(":") + path;
    return name;
}

// One path line of FILES with its item.
int writePathItem(const char* item, const std::string& value, const char* format) {
    int stop = 0;
    if (beginStatusValue(value, item))
        stop = writeStatusFormat(format, value.c_str());
    endStatusSection();
    return stop;
}

// ---------------------------------------------------------------------------
// Drive table

int writeDriveTable() {
    int logical = 8, physical = 16, client = 13, current = 40;
    char directory[MAX_NAME];
    for (int d = 0; d < 26; ++d) {
        const char* root = getDriveRoot(d);
        if (!root || getDriveCurrentDir(d, directory, sizeof directory) < 0)
            continue;
        physical = std::max(physical, int(std::strlen(root)) + 1);
        current = std::max(current, int(std::strlen(directory)) + 1);
    }
    if (logical + physical + client + current >= 79) {
        current = std::max(78 - logical - physical - client, 15);
        if (logical + physical + client + current >= 79) {
            client = std::max(78 - current - logical - physical, 15);
            if (logical + physical + client + current > 78)
                physical = std::max(78 - current - logical - client, 15);
        }
    }
    int stop = 0;
    if (!beginStatusSection("DRIVES")) {
        endStatusSection();
        return 0;
    }
    char rowFormat[128], dataFormat[128];
    formatString(rowFormat, sizeof rowFormat, "%%-%d.%ds %%-%d.%ds %%-%d.%ds %%-%d.%ds\n", logical - 1, logical - 1,
                 physical - 1, physical - 1, client - 1, client - 1, current, current);
    formatString(dataFormat, sizeof dataFormat, "  %%c:%*s %%-%d.%ds %%-%d.%ds %%-%d.%ds\n", std::max(logical - 5, 0),
                 "", physical - 1, physical - 1, client - 1, client - 1, current, current);
    static const char dashes[] = "---------------------------------------------------------------";
    char line[400];
    stop = writeStatusLine("\nLMCONFIG Drive Assignments:\n");
    const char* headings[3][4] = {{"Logical", "Physical", "Client Sync", "Current"},
                                  {"Drive", "Path", "Path", "Directory"},
                                  {dashes, dashes, dashes, dashes}};
    for (int h = 0; !stop && h < 3; ++h) {
        snprintf(line, sizeof line, rowFormat, headings[h][0], headings[h][1], headings[h][2], headings[h][3]);
        stop = writeStatusLine(line);
    }
    for (int d = 0; !stop && d < 26; ++d) {
        const char* root = getDriveRoot(d);
        if (!root)
            continue;
        if (getDriveCurrentDir(d, directory, sizeof directory) < 0) {
            stop = 1;
            break;
        }
        const char* clientPath = getDriveClientPath(d);
        char item[8];
        formatString(item, sizeof item, "[%c]", 'A' + d);
        if (beginStatusValue(root, item)) {
            snprintf(line, sizeof line, dataFormat, 'A' + d, fitText(root, physical).c_str(),
                     fitText(clientPath ? clientPath : "", client).c_str(), fitText(directory, current).c_str());
            stop = writeStatusLine(line);
        }
        endStatusSection();
    }
    endStatusSection();
    return stop;
}

// ---------------------------------------------------------------------------
// Channel report

const char* typeLabel(int type) {
    switch (type) {
    case FILETYPE_EXTERNAL: return "External,";
    case FILETYPE_INTERNAL: return "Internal,";
    case FILETYPE_DISPLAY: return "Display,";
    case FILETYPE_SQL: return "SQL,";
    case FILETYPE_ASYNC: return "Async,";
    case FILETYPE_WINDOW_DISPLAY: return "Window,";
    default: return nullptr;
    }
}

std::string fileNameOf(const DataFile* file) {
    if (!file)
        return std::string();
    if (file->displayName && *file->displayName)
        return file->displayName;
    return std::string(file->name, strnlen(file->name, sizeof file->name));
}

int writeKeyParts(const DataFile* file, const char* name) {
    for (int i = 0; file && file->keyParts && i < file->keyPartCount && i < MAX_KEY_PARTS; ++i) {
        const KeyPart& part = file->keyParts[i];
        if (part.position == KEY_PART_END)
            break;
        if (writeStatusFormat("     %s Field   Pos=%5d    Length=%3d%c%c%c%c\n", name, part.position, part.length,
                              (part.flags & KEYFLAG_UPPER) ? 'u' : ' ', (part.flags & KEYFLAG_Y2K) ? 'y' : ' ',
                              (part.flags & KEYFLAG_BINARY) ? 'b' : ' ', (part.flags & KEYFLAG_PACKED) ? 'p' : ' '))
            return 1;
    }
    return 0;
}

int writeOneChannel(const UFCB* c) {
    const char* type = typeLabel(c->uftype);
    if (writeStatusFormat("\nOpen File #%3d  %s\n", c->ufnbr, fileNameOf(c->dataFile).c_str()))
        return 1;
    std::string label = type;
    switch (c->ioMode) {
    case IOMODE_INPUT: label += " Input, "; break;
    case IOMODE_OUTPUT: label += " Output, "; break;
    case IOMODE_OUTIN: label += " Outin, "; break;
    default: break;
    }
    if (c->uftype == FILETYPE_WINDOW_DISPLAY) {
        int row = int(c->startRow) + 1, column = int(c->startColumn) + 1;
        return writeStatusFormat("     %s  SROW=%2d, SCOL=%2d, EROW=%2d, ECOL=%2d, PARENT=#%3d:\n", label.c_str(), row,
                                 column, row + int(c->rows) - 1, column + int(c->columns) - 1,
                                 c->parent ? c->parent->ufnbr : c->ufnbr);
    }
    static const char* const accessNames[] = {"Sequential,", "Relative,", "Keyed,"};
    if (c->access <= ACCESS_KEYED)
        label += accessNames[c->access];
    label += c->shareMode == 0 ? "Noshr" : c->shareMode <= 2 ? "Shri" : "Shr";
    if (c->dataFile && c->dataFile->version != 0)
        label += ",Version=" + std::to_string(c->dataFile->version);
    if (c->keyFile && c->keyFile->kind == FILETYPE_KEY && c->keyFile->btreeVersion == 2 && c->verify)
        label += ",Verify";
    if (label.size() < 43)
        label.resize(43, ' ');
    bool position = c->uftype == FILETYPE_DISPLAY || c->reclChanged;
    if (writeStatusFormat("     %s Recl=%4d  Current%s=%4ld\n", label.c_str(), c->ufreclen, position ? "Pos" : "Rec",
                          long(int32_t(c->currentRecord & 0xFFFFFFFF))))
        return 1;
    if (c->linked) {
        if (writeStatusLine("  Linked File\n") || writeKeyParts(c->dataFile, "Linked"))
            return 1;
    } else if (c->access == ACCESS_KEYED) {
        const DataFile* k = c->keyFile && !c->keyInMainFile ? c->keyFile : c->dataFile;
        const char* kind = k && k->kind == FILETYPE_KEY ? (k->btreeVersion == 2 ? "Btree2 Key" : "Btree Key") : "Key";
        if (writeStatusFormat("  %s File  %s\n", kind, k ? std::string(k->name, strnlen(k->name, sizeof k->name)).c_str() : "") ||
            writeKeyParts(k, "Key"))
            return 1;
    }
    if (c->uflocked) {
        bool any = false;
        for (int i = 0; i < c->lockCount; ++i) {
            int64_t record = c->uflocked[i];
            if (record == -2)
                assertionFailed("ufp->uflocked[x] != -2");
            if (record < 0)
                continue;
            any = true;
            if (writeStatusFormat("     Record Locked   Rec=%6ld\n", long(record)))
                return 1;
        }
        if (!any && writeStatusLine("     No Records Locked\n"))
            return 1;
    }
    return 0;
}

// A pending key between channels ends the list: attention (unless ignored),
// a debugger break or the client shutting down.
bool keyEndsList() {
    if (!clientLinkUp())
        return false;
    int32_t key = keyboardCall(10, -1);
    if (key == 1)
        return !(t.curpcb && t.curpcb->onConditions[ON_ATTN].target == ON_TARGET_IGNORE);
    return key == 4097 || key == -2;
}

// ---------------------------------------------------------------------------
// I/O retries

int writeRetryStatistics() {
    static const char* const names[FILE_OP_COUNT] = {"Open  ", "Close ", "Read  ", "Write ",
                                                     "Seek  ", "Lock  ", "Unlock"};
    unsigned long total = 0;
    for (int op = 0; op < FILE_OP_COUNT; ++op) {
        const RetryCounters& c = getRetryStatistics(FileOperation(op));
        for (int i = 0; i < 6; ++i)
            total += c[size_t(i)];
    }
    if (writeStatusFormat("Number of I/O retries: %lu\n", total))
        return 1;
    if (total == 0)
        return 0;
    std::string heading = "Retry Detail:";
    char cell[16];
    for (int i = 1; i <= 5; ++i) {
        formatString(cell, sizeof cell, "%6dx", i);
        heading += cell;
    }
    heading += "  Failed Errno\n";
    if (writeStatusLine(heading.c_str()))
        return 1;
    for (int op = 0; op < FILE_OP_COUNT; ++op) {
        const RetryCounters& c = getRetryStatistics(FileOperation(op));
        std::string line = std::string("    ") + names[op] + "   ";
        for (uint32_t value : c) {
            formatString(cell, sizeof cell, "%7ld", long(value));
            line += cell;
        }
        line += '\n';
        if (writeStatusLine(line.c_str()))
            return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Users of one file

struct FileUserInfo {
    int wsid = 0;
    QdServerUserRecord record{};
    int shareType = 0;
    bool sessions[SESSIONS] = {};
    int reservingSession = 0;  // 1..9 for an entry that reserves the file
};

// Collects the holders of the file's share-lock slots: 0 or an error.
int collectFileUsers(const char* name, std::vector<FileUserInfo>& users) {
    char expanded[MAX_NAME];
    if (expandFileName(name, expanded, sizeof expanded) < 0)
        return 1;
    int handle = qdOpenFile(expanded, nullptr, 2, 0);
    if (handle <= 0)
        return 1;
    int result = 0;
    std::vector<uint8_t> marks(WSID_COUNT);
    for (int type = 0; type < SHARE_TYPES && result == 0; ++type) {
        int64_t start = shareLockOffset(type, 0, 1);
        int held = countLockedSlots(marks.data(), WSID_COUNT, handle, start, WSID_SLOT_SIZE);
        if (held <= 0)
            continue;
        for (int wsid = 0; wsid < WSID_COUNT; ++wsid) {
            if (!marks[size_t(wsid)])
                continue;
            if (users.size() == users.capacity() && users.capacity() > size_t(INT32_MAX) / 2) {
                result = 9000;
                break;
            }
            if (users.size() == users.capacity())
                users.reserve(users.size() + 16);
            FileUserInfo info;
            info.wsid = wsid;
            info.shareType = type;
            if (readWsidUserRecord(wsid, &info.record) != 0)
                info.record = QdServerUserRecord{};
            uint8_t sessionMarks[SESSIONS] = {};
            int64_t sessionStart = shareLockOffset(type, wsid, 1);
            if (countLockedSlots(sessionMarks, SESSIONS, handle, sessionStart, SESSION_SLOT_SIZE) > 0)
                for (int s = 0; s < SESSIONS; ++s)
                    info.sessions[s] = sessionMarks[s] != 0;
            users.push_back(info);
        }
    }
    qdCloseFile(handle);
    return result;
}

}  // namespace

int writeFileUsers(const char* name) {
    if (writeStatusFormat("\n\nCurrent Users of %s\n\n", name ? name : ""))
        return 1;
    if (!name || !*name || !isRegularName(name))
        return 0;
    std::vector<FileUserInfo> users;
    if (collectFileUsers(name, users) != 0)
        return writeStatusFormat("\nQD was unable to generate a list of %s users\n", name);
    if (users.empty())
        return writeStatusLine("  No file users detected\n");
    if (writeStatusFormat("%-10s%-5s%-9s %-53s\n", "Share/Res", "WSID", "Open Ses.", "Login Name") ||
        writeStatusLine("--------- ---- --------- ----------\n"))
        return 1;
    for (const FileUserInfo& u : users) {
        std::string login(u.record.text, strnlen(u.record.text, sizeof u.record.text));
        if (login.empty())
            break;
        if (u.shareType < 0 || u.shareType >= SHARE_TYPES)
            assertionFailed("shareType < SHARE_TYPES");
        char line[160];
        int n = u.reservingSession >= 1 && u.reservingSession <= SESSIONS
                    ? formatString(line, sizeof line, "RES(s. %d) ", u.reservingSession)
                    : formatString(line, sizeof line, "%-9s ", kShareTypeNames[u.shareType]);
        n += formatString(line + n, sizeof line - size_t(n), "%4d ", u.wsid);
        for (int s = 0; s < SESSIONS; ++s)
            line[n++] = u.sessions[s] ? char('1' + s) : '.';
        line[n++] = ' ';
        n += formatString(line + n, sizeof line - size_t(n), "%s\n", fitText(login, 51).c_str());
        if (std::strlen(line) >= 79)
            assertionFailed("strlen(zp) < 79");
        if (writeStatusLine(line))
            return 1;
    }
    return 0;
}

int writeChannelReport(const char* name) {
    UFCB* console = g_currentScreenChain ? g_currentScreenChain->console : nullptr;
    bool any = false;
    for (UFCB* c = console ? console->next : nullptr; c; c = c->next) {
        if (!typeLabel(c->uftype))
            continue;
        if (name && !(c->dataFile && equalsNoCase(c->dataFile->name, name)))
            continue;
        any = true;
        if (writeOneChannel(c))
            return 1;
        if (c->next && keyEndsList())
            break;
    }
    if (!any && (!console || !console->next) && writeStatusLine("\nNo Files Are Open\n"))
        return 1;
    if (writeStatusLine("\n"))
        return 1;
    for (int i = 0; i < RESERVE_TABLE_SIZE; ++i) {
        const ReservationEntry& entry = reservationEntry(i);
        if (!entry.fileName || (name && !equalsNoCase(entry.fileName, name)))
            continue;
        if (writeStatusFormat("Filename Reserved  %s\n", entry.fileName))
            return 1;
    }
    return 0;
}

int statusFiles() {
    if (getLogLevel() >= 0 && getLogFilePath() && *getLogFilePath()) {
        writeStatusValue("ON", "LOGGING");
        std::string tail = loggingTail();
        if (writeStatusFormat("Logging %i, :%s%s", getLogLevel(), getLogFilePath(), tail.c_str()))
            return 1;
    }
    if (writePathItem("SERVER", osPathText(getQdServerName()), "\nServer File: %s") ||
        writePathItem("CONFIG", getConfigPath(), "\nLM Config File: %s") ||
        writePathItem("EXECUTABLE", g_process.executablePath, "\nExecutable File: :%s") ||
        writePathItem("WORK", osPathText(g_workPath), "\nWorkfile path: %s") ||
        writePathItem("HELP", ":" + g_process.executableFolder, "\nHelp path: %s"))
        return 1;
    if (writeDriveTable())
        return 1;
    if (writeChannelReport(nullptr))
        return 1;
    return writeRetryStatistics();
}

int statusUsers() {
    if (writeStatusLine("current users on network:\n"))
        return 1;
    std::vector<NetworkUser> users;
    if (listNetworkUsers(users) != 0)
        return 1;
    for (const NetworkUser& u : users) {
        char item[16];
        formatString(item, sizeof item, "[%02i]", u.wsid);
        std::string login(u.record.text, strnlen(u.record.text, sizeof u.record.text));
        int stop = 0;
        if (beginStatusValue(login, item))
            stop = writeStatusFormat("%02i %s\n", u.wsid, login.c_str());
        endStatusSection();
        if (stop)
            return 1;
    }
    return 0;
}

namespace {

// The columns of one table: 0, or 1 when the output was stopped.
int listTableColumns(const char* databaseName, const DatabaseTable& table) {
    std::vector<DatabaseColumn> rows;
    if (readTableColumns(databaseName, table, rows) != 0) return 0;
    for (const DatabaseColumn& c : rows) {
        std::string item = "[" + c.name + "]";
        int stop = 0;
        if (beginStatusValue(c.typeName, item.c_str())) {
            stop = writeStatusFormat("Column info for %s type=%s length=%i, decimals=%i\n", c.name.c_str(),
                                     c.typeName.c_str(), int(c.size), int(c.decimals));
            if (!stop) {
                writeStatusValue(c.typeName, "TYPE");
                writeStatusValue(std::to_string(c.size), "LENGTH");
                writeStatusValue(std::to_string(c.decimals), "DECIMALS");
            }
        }
        endStatusSection();
        if (stop) return 1;
    }
    return 0;
}

// One table's lines and items: 0, or 1 when the output was stopped (the
// open items are then left as they are).
int listTable(const char* databaseName, const DatabaseTable& t) {
    std::string qualified = t.schema.empty() ? t.table : t.schema + "." + t.table;
    if (writeStatusFormat("\nTable info for %s\n", qualified.c_str())) return 1;
    std::string item = "[" + qualified + "]";
    if (beginStatusSection(item.c_str())) {
        if (beginStatusValue(t.remarks, "REMARKS") &&
            writeStatusFormat("Table remarks: \"%s\"\n", t.remarks.c_str()))
            return 1;
        endStatusSection();
        if (beginStatusValue(t.type, "TYPE") && writeStatusFormat("Table Type: \"%s\"\n", t.type.c_str()))
            return 1;
        endStatusSection();
        if (beginStatusSection("COLUMNS") && listTableColumns(databaseName, t)) return 1;
        endStatusSection();
    }
    endStatusSection();
    return 0;
}

// The table catalogue of a connected database under its item (nothing for
// a database that is not connected).
void listDatabaseTables(const char* databaseName) {
    std::vector<DatabaseTable> tables;
    if (readDatabaseTables(databaseName, tables) != 0) return;
    if (beginStatusSection("TABLES")) {
        for (const DatabaseTable& t : tables)
            if (listTable(databaseName, t)) return;  // output stopped: items stay open
    }
    endStatusSection();
}

}  // namespace

int statusDatabase() {
    std::vector<const DatabaseConfig*> list;
    for (const DatabaseConfig& d : g_databaseSettings.connections)
        list.push_back(&d);
    if (list.empty())
        return writeStatusLine("DATABASE - none configured\n");
    std::sort(list.begin(), list.end(), [](auto* a, auto* b) { return a->name < b->name; });
    for (const DatabaseConfig* d : list) {
        std::string item = "[" + d->name + "]";
        int stop = 0;
        if (beginStatusSection(item.c_str())) {
            writeStatusValue(d->hasDsn ? d->dsn : std::string(), "DSN");
            std::string connect = d->hasConnectString ? maskedConnectString(d->connectString) : std::string();
            writeStatusValue(connect, "CONNECTSTRING");
            if (d->hasDsn)
                stop = writeStatusFormat("DATABASE %s DSN=%s\n", d->name.c_str(), d->dsn.c_str());
            else if (d->hasConnectString)
                stop = writeStatusFormat("DATABASE %s CONNECTSTRING=%s\n", d->name.c_str(), connect.c_str());
            else
                stop = writeStatusFormat("DATABASE %s\n", d->name.c_str());
            if (!stop)
                listDatabaseTables(d->name.c_str());
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    return 0;
}

int statusBtreeVerify() {
    for (const std::string& name : g_fileSettings.btreeVerifyNames)
        if (writeStatusFormat("BTREE_VERIFY %s\n", name.c_str()))
            return 1;
    return 0;
}
