// QD file names, drives and current directories.
#include "names.h"

#include "common.h"
#include "file_os.h"
#include "qdfile.h"
#include "stubs.h"
#include "text.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

int g_fileNameCase = FILENAMES_LOWER_CASE;
bool g_noAutoMapDrives = false;
bool g_showSystemErrorStatus = false;
NameServiceHooks g_nameHooks = {};

namespace {

struct DriveEntry {
    bool assigned = false;
    bool excluded = false;
    std::string root;  // "\" separators, trailing "\"
    bool hasClientPath = false;
    std::string clientPath;  // the client's answer to MAKE_SYNC_PATH_CALL
    std::string currentDir;  // empty means "\"
};

std::array<DriveEntry, QD_DRIVE_COUNT> s_drives;
int s_defaultDrive = 0;
bool s_defaultDriveAssigned = false;
// Drive letters of the numbered drives 1-9 of the older name form.
std::array<int, 9> s_numberedDrives = {0, 1, 2, 2, 2, 2, 2, 2, 2};

int fail(int error) {
    setLmError(error);
    return -1;
}

bool isSeparator(char c) {
    return c == '\\' || c == '/';
}

// Copies a result into a caller's buffer; tooLongError when it does not fit.
int copyOut(const std::string& text, char* buffer, size_t size, int tooLongError = 4129) {
    if (size == 0 || text.size() >= size || text.size() >= static_cast<size_t>(LM_MAX_PATH))
        return fail(tooLongError);
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return 0;
}

bool validDrive(int drive) {
    return drive >= 0 && drive < QD_DRIVE_COUNT;
}

const std::string& storedDir(int drive) {
    static const std::string rootDir = "\\";
    const std::string& dir = s_drives[drive].currentDir;
    return dir.empty() ? rootDir : dir;
}

void upperPrefixBeforeColon(std::string& name) {
    for (char& c : name) {
        if (c == ':') break;
        c = upperChar(c);
    }
}

// The root of an assigned drive as an absolute operating-system folder
// ending in "/", or empty when it cannot be made absolute.
std::string driveRootOsFolder(int drive) {
    std::string root = s_drives[drive].root;
    for (char& c : root)
        if (c == '\\') c = '/';
    char full[LM_MAX_PATH];
    if (findFullPath(full, sizeof full, root.c_str()) != 0) return std::string();
    std::string folder = full;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

// The older form name/dir[/n] (also name//10 and name//11).
int expandOldForm(const std::string& name, std::string& result, int drive, const std::string& directory) {
    size_t slash1 = name.find('/');
    size_t slash2 = name.find('/', slash1 + 1);
    std::string base = name.substr(0, slash1);
    std::string dir =
        name.substr(slash1 + 1, slash2 == std::string::npos ? std::string::npos : slash2 - slash1 - 1);
    std::string number = slash2 == std::string::npos ? std::string() : name.substr(slash2 + 1);
    if (dir.empty() && number == "10") {
        result = "PRN:" + base.substr(0, 8);
        return 0;
    }
    if (dir.empty() && number == "11") {
        result = ":AUX:";
        return 0;
    }
    std::string curDir = directory;
    if (!number.empty()) {
        if (number.size() != 1 || number[0] < '1' || number[0] > '9') return fail(4215);
        drive = s_numberedDrives[number[0] - '1'];
        curDir = storedDir(drive);
    }
    if (!dir.empty()) dir += '\\';
    if (!base.empty() && base[0] == '\\') base.erase(0, 1);
    result = std::string(1, static_cast<char>('A' + drive)) + ":";
    if (!dir.empty() && dir[0] == '\\')
        result += dir;
    else
        result += curDir + dir;
    result += base;
    return 0;
}

}  // namespace

// --- Drive table ------------------------------------------------------------

int assignDrive(const char* osRoot, const char* clientPath, int drive) {
    if (!validDrive(drive) || !osRoot) return fail(4215);
    DriveEntry& entry = s_drives[drive];
    if (entry.assigned) return fail(4184);  // drive is already mapped
    std::string root = osRoot;
    for (char& c : root)
        if (c == '/') c = '\\';
    if (root.empty() || root.back() != '\\') root += '\\';
    if (root.size() >= static_cast<size_t>(LM_MAX_PATH)) return fail(4129);

    std::string syncPath;
    bool hasSyncPath = clientPath != nullptr;
    if (clientPath) syncPath = clientPath;
    if (g_qdClientLink.makeSyncPath) {
        char answer[LM_MAX_PATH];
        if (g_qdClientLink.makeSyncPath(clientPath, answer, sizeof answer) != 0) return -1;
        answer[LM_MAX_PATH - 1] = '\0';
        syncPath = answer;
        hasSyncPath = answer[0] != '\0';  // an empty answer: no client path
    }
    entry.assigned = true;
    entry.excluded = false;
    entry.root = root;
    entry.hasClientPath = hasSyncPath;
    entry.clientPath = syncPath;
    return 0;
}

void excludeUnassignedDrive(int drive) {
    if (validDrive(drive) && !s_drives[drive].assigned) s_drives[drive].excluded = true;
}

int isDriveUsable(int drive, bool probe) {
    if (!validDrive(drive)) return fail(4215);
    const DriveEntry& entry = s_drives[drive];
    if (entry.assigned) return 0;
    if (entry.excluded || g_noAutoMapDrives) return fail(4215);
    (void)probe;  // no operating-system drive letters: "X:\" is never a directory
    return 0;
}

void clearDrive(int drive) {
    if (validDrive(drive)) s_drives[drive] = DriveEntry();
}

void freeDriveTable() {
    for (DriveEntry& entry : s_drives) entry = DriveEntry();
    s_defaultDrive = 0;
    s_defaultDriveAssigned = false;
}

const char* getDriveRoot(int drive) {
    if (!validDrive(drive) || !s_drives[drive].assigned) return nullptr;
    return s_drives[drive].root.c_str();
}

const char* getDriveClientPath(int drive) {
    if (!validDrive(drive) || !s_drives[drive].assigned || !s_drives[drive].hasClientPath) return nullptr;
    return s_drives[drive].clientPath.c_str();
}

int setNumberedDrive(int number, int drive) {
    if (number < 1 || number > 9 || !validDrive(drive)) return fail(4215);
    s_numberedDrives[number - 1] = drive;
    return 0;
}

int setDefaultDrive(int drive) {
    if (!validDrive(drive)) return fail(4215);
    s_defaultDrive = drive;
    s_defaultDriveAssigned = true;
    return 0;
}

int getDefaultDrive() {
    return s_defaultDriveAssigned ? s_defaultDrive : -1;
}

int setDriveCurrentDir(int drive, const char* path) {
    if (!validDrive(drive) || !path) return fail(4215);
    if (isLetter(path[0]) && path[1] == ':') {
        if (upperChar(path[0]) - 'A' != drive) return fail(4215);
        path += 2;
    }
    if (std::strlen(path) >= static_cast<size_t>(LM_MAX_PATH - 2)) return fail(4129);
    std::string dir = path;
    if (dir.empty() || dir[0] != '\\') dir.insert(0, 1, '\\');
    std::string qdName = std::string(1, static_cast<char>('A' + drive)) + ":" + dir;
    int isDir = qdIsDirectory(qdName.c_str());
    if (isDir < 0) return -1;
    if (isDir == 0) return fail(4203);  // path does not exist or is not a directory
    char separated[LM_MAX_PATH];
    int rc = qduserDirSeparate(dir.c_str(), separated, sizeof separated);
    lmassert(rc == 0);
    if (rc != 0) return -1;
    s_drives[drive].currentDir = separated;
    return 0;
}

int getDriveCurrentDir(int drive, char* buffer, size_t size) {
    if (!validDrive(drive)) return fail(4215);
    std::string dir = storedDir(drive);
    applyFileNameCase(dir.data());
    return copyOut(dir, buffer, size);
}

int getDefaultDriveAndDir(char* buffer, size_t size) {
    lmassert(s_defaultDriveAssigned);
    std::string text(1, static_cast<char>('A' + s_defaultDrive));
    applyFileNameCase(text.data());
    text += ":" + storedDir(s_defaultDrive);
    applyFileNameCase(text.data() + 2);
    return copyOut(text, buffer, size);
}

// --- Case rule and small helpers -----------------------------------------------

void applyFileNameCase(char* name) {
    if (g_fileNameCase == FILENAMES_MIXED_CASE) return;
    for (char* p = name; *p; ++p)
        *p = g_fileNameCase == FILENAMES_UPPER_CASE ? upperChar(*p) : lowerChar(*p);
}

int trimNameCopy(const char* name, char* result, size_t size) {
    size_t length = std::strlen(name);
    while (length > 0 && static_cast<unsigned char>(name[length - 1]) <= ' ') --length;
    return copyOut(std::string(name, length), result, size);
}

bool isPrinterName(const char* name) {
    static const char* const prefixes[] = {"PRN:", "WIN:", "PREVIEW:", "DIRECT:", "PDF:"};
    for (const char* prefix : prefixes)
        if (startsWithNoCase(name, prefix)) return true;
    return false;
}

bool isFileDialogName(const char* name) {
    return startsWithNoCase(name, "OPEN:") || startsWithNoCase(name, "SAVE:") ||
           startsWithNoCase(name, "REPLACE:");
}

bool isRemotePath(const char* name) {
    return name[0] == '@' && name[1] == ':';
}
int isDebugName(const char* name) {
    return startsWithNoCase(name, "DEBUG:") ? 6 : 0;
}
bool isConsoleName(const char* name) {
    return equalsNoCase(name, "CON:") || equalsNoCase(name, ":CON:");
}
bool isStdOutQdName(const char* name) {
    return startsWithNoCase(name, "STD_OUT:");
}

const char* fileNamePart(const char* name) {
    const char* part = name;
    for (const char* p = name; *p; ++p)
        if (isSeparator(*p)) part = p + 1;
    return part;
}

bool hasExtension(const char* name) {
    return std::strchr(fileNamePart(name), '.') != nullptr;
}

int qduserDirSeparate(const char* path, char* result, size_t size) {
    std::string dir = path;
    bool raw = !dir.empty() && dir[0] == ':';
    char separator = raw ? '/' : '\\';
    if (dir.empty() || !(dir.back() == '\\' || (raw && dir.back() == '/'))) dir += separator;
    return copyOut(dir, result, size);
}

// --- Expansion -----------------------------------------------------------------------

void normalizeDots(char* name) {
    // The prefix (the drive, "X:") ends at the first backslash.
    char* firstSeparator = std::strchr(name, '\\');
    if (!firstSeparator) return;
    std::string prefix(name, firstSeparator);
    std::vector<std::string> parts;
    const char* p = firstSeparator + 1;
    while (true) {
        const char* end = std::strchr(p, '\\');
        std::string part = end ? std::string(p, end) : std::string(p);
        if (part == "..") {
            if (!parts.empty()) parts.pop_back();  // the root is the boundary
        } else if (!part.empty() && part != ".") {
            parts.push_back(part);
        }
        if (!end) break;
        p = end + 1;
    }
    std::string result = prefix + "\\";
    for (size_t i = 0; i < parts.size(); ++i) result += (i ? "\\" : "") + parts[i];
    // Never longer than the input.
    std::memcpy(name, result.c_str(), result.size() + 1);
}

void normalizePath(char* name) {
    normalizeDots(name);
    size_t length = std::strlen(name);
    if (length < 4) {
        if (length == 0 || name[length - 1] != '\\') {
            name[length] = '\\';  // buffers hold LM_MAX_PATH bytes
            name[length + 1] = '\0';
        }
    } else if (name[length - 1] == '\\') {
        name[length - 1] = '\0';
    }
}

int expandQdName(const char* nameIn, char* result, size_t size, int drive, const char* directory) {
    std::string name = nameIn;
    // Raw operating-system and client names pass unchanged.
    if (name[0] == ':' || isRemotePath(name.c_str())) return copyOut(name, result, size);

    bool deviceColon = name.size() > 2 && name.find(':', 2) != std::string::npos;
    if (deviceColon) {
        if (isPrinterName(name.c_str())) {
            if (name.find('/') == std::string::npos) {
                // A printer name with nothing after its colon is the default
                // printer, as printing opens it ("PRN:/10"); "PDF:" alone asks
                // for a file name.
                if (equalsNoCase(name.c_str(), "PDF:")) name = "PDF:/";
                else if (name.back() == ':' && name.find(':') == name.size() - 1) name += "/10";
                else return fail(609);  // printer statement not found
            }
            upperPrefixBeforeColon(name);
            return copyOut(name, result, size);
        }
        if (isFileDialogName(name.c_str()) || isDebugName(name.c_str()) || isStdOutQdName(name.c_str())) {
            upperPrefixBeforeColon(name);
            return copyOut(name, result, size);
        }
    }

    applyFileNameCase(name.data());
    if (deviceColon || name.compare(0, 2, "\\\\") == 0) return copyOut(":" + name, result, size);

    std::string dir = directory ? directory : "\\";
    if (dir.empty() || dir[0] != '\\') dir.insert(0, 1, '\\');
    if (dir.back() != '\\') dir += '\\';

    std::string full;
    if (name.find('/') != std::string::npos) {
        if (expandOldForm(name, full, drive, dir) != 0) return -1;
        if (full[0] == ':' || full.compare(0, 4, "PRN:") == 0) return copyOut(full, result, size);
    } else {
        std::string rest = name;
        if (name.size() >= 2 && name[1] == ':') {
            if (!isLetter(name[0])) return fail(4215);  // invalid drive reference
            drive = upperChar(name[0]) - 'A';
            if (isDriveUsable(drive, false) != 0) return -1;
            dir = storedDir(drive);
            rest = name.substr(2);
        }
        full = std::string(1, static_cast<char>('A' + drive)) + ":";
        full += (!rest.empty() && rest[0] == '\\') ? rest : dir + rest;
    }
    if (full.size() + 2 >= static_cast<size_t>(LM_MAX_PATH)) return fail(4129);
    char buffer[LM_MAX_PATH];
    std::memcpy(buffer, full.c_str(), full.size() + 1);
    normalizePath(buffer);
    return copyOut(buffer, result, size);
}

int expandFileNameFrom(const char* name, char* result, size_t size, int drive, const char* directory) {
    char work[LM_MAX_PATH];
    if (trimNameCopy(name, work, sizeof work) != 0) return -1;
    bool raw = work[0] == ':' || std::strncmp(work, "@::", 3) == 0;
    if (!raw && g_nameHooks.applySubstitutions) {
        if (g_nameHooks.applySubstitutions(work, LM_MAX_PATH) != 0) return fail(600);
        char trimmed[LM_MAX_PATH];
        if (trimNameCopy(work, trimmed, sizeof trimmed) != 0) return -1;
        std::memcpy(work, trimmed, sizeof work);
    }
    return expandQdName(work, result, size, drive, directory);
}

int expandFileName(const char* name, char* result, size_t size) {
    lmassert(s_defaultDriveAssigned);  // dfltdriveassigned
    return expandFileNameFrom(name, result, size, s_defaultDrive, storedDir(s_defaultDrive).c_str());
}

int expandFileNameRaw(const char* name, char* result, size_t size) {
    lmassert(s_defaultDriveAssigned);  // dfltdriveassigned
    char work[LM_MAX_PATH];
    if (trimNameCopy(name, work, sizeof work) != 0) return -1;
    return expandQdName(work, result, size, s_defaultDrive, storedDir(s_defaultDrive).c_str());
}

// --- Conversion ------------------------------------------------------------------------

int qdNameToOsPath(const char* qdName, char* buffer, size_t size) {
    if (qdName[0] == '\0') return copyOut("", buffer, size);
    if (qdName[0] == ':') return copyOut(qdName + 1, buffer, size);
    if (isStdOutQdName(qdName)) return copyOut(qdName, buffer, size);
    if (isPrinterName(qdName)) return fail(4152);
    if (isRemotePath(qdName) || isDebugName(qdName) || isFileDialogName(qdName)) return fail(626);
    // A QD name proper: a drive letter, ":" and "\". Anything else is refused
    // here rather than trusted.
    if (!isLetter(qdName[0]) || qdName[1] != ':' || qdName[2] != '\\') return fail(4215);
    int drive = upperChar(qdName[0]) - 'A';
    // Without operating-system drive letters an unassigned drive has no
    // folder behind it.
    if (!s_drives[drive].assigned) return fail(4215);
    // Rebuild the rest from its components so that no ".." (nor a "/" inside
    // a component) can climb above the drive root.
    std::vector<std::string> parts;
    std::string part;
    for (const char* p = qdName + 3;; ++p) {
        if (*p == '\0' || isSeparator(*p)) {
            if (part == "..") {
                if (!parts.empty()) parts.pop_back();
            } else if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
            if (*p == '\0') break;
        } else {
            part += *p;
        }
    }
    std::string path = s_drives[drive].root;
    for (char& c : path)
        if (c == '\\') c = '/';
    if (parts.empty()) {
        if (path.size() > 3 && path.back() == '/') path.pop_back();
    } else {
        for (size_t i = 0; i < parts.size(); ++i) path += (i ? "/" : "") + parts[i];
    }
    return copyOut(path, buffer, size);
}

int checkOsPath(char* osPath, const char* qdName) {
    if (qdName && qdName[0] == ':') return 0;
    if (std::strpbrk(osPath, "?*")) return fail(600);
    size_t length = std::strlen(osPath);
    if (length >= 2 && osPath[length - 1] == '.') {
        char before = osPath[length - 2];
        if (before != '.' && !isSeparator(before)) osPath[length - 1] = '\0';
    }
    return 0;
}

int osPathToQdName(const char* osPath, char* buffer, size_t size) {
    char fullPath[LM_MAX_PATH];
    if (findFullPath(fullPath, sizeof fullPath, osPath) != 0) return -1;
    std::string full = fullPath;
    for (int drive = 0; drive < QD_DRIVE_COUNT; ++drive) {
        if (!s_drives[drive].assigned) continue;
        std::string root = driveRootOsFolder(drive);
        if (root.empty()) continue;
        // Linux names are case-sensitive: a root matches only exactly.
        if (full + "/" == root || full.compare(0, root.size(), root) == 0) {
            std::string rest = full.size() > root.size() ? full.substr(root.size()) : std::string();
            for (char& c : rest)
                if (c == '/') c = '\\';
            std::string qdName = std::string(1, static_cast<char>('A' + drive)) + ":\\" + rest;
            return copyOut(qdName, buffer, size, 4215);
        }
    }
    return copyOut(std::string(":") + osPath, buffer, size, 4215);
}

char* resolveDirectoryPath(const char* name) {
    char qdName[LM_MAX_PATH];
    char osPath[LM_MAX_PATH];
    if (expandFileName(name, qdName, sizeof qdName) != 0) return nullptr;
    int isDir = qdIsDirectory(qdName);
    if (isDir < 0) return nullptr;
    if (isDir == 0) {
        fail(4203);
        return nullptr;
    }
    if (qdNameToOsPath(qdName, osPath, sizeof osPath) != 0 || checkOsPath(osPath, qdName) != 0)
        return nullptr;
    std::string dir = osPath;
    if (dir.empty() || dir.back() != '/') dir += '/';
    if (dir.size() >= static_cast<size_t>(LM_MAX_PATH)) {
        fail(4129);
        return nullptr;
    }
    char* copy = static_cast<char*>(std::malloc(dir.size() + 1));
    if (!copy) {
        fail(9000);
        return nullptr;
    }
    std::memcpy(copy, dir.c_str(), dir.size() + 1);
    return copy;
}

// --- Tokens and patterns ------------------------------------------------------------------

int parseQuotedName(const char* text, int* consumed, char* buffer, size_t size) {
    const char* p = text;
    while (*p == ' ' || *p == '\t') ++p;
    std::string name;
    while (*p && static_cast<unsigned char>(*p) > ' ' && *p != ',') {
        if (*p == '"' || *p == '\'') {
            char quote = *p++;
            const char* end = std::strchr(p, quote);
            if (!end) return fail(1003);  // missing end quote
            name.append(p, end);
            p = end + 1;
        } else {
            name += *p++;
        }
        if (name.size() >= static_cast<size_t>(LM_MAX_PATH)) return fail(4129);
    }
    if (copyOut(name, buffer, size) != 0) return -1;
    int count = static_cast<int>(p - text);
    if (consumed) *consumed = count;
    return count;
}

int applyWildcardPattern(const char* source, const char* pattern, char* result, size_t size) {
    const char* patternName = fileNamePart(pattern);
    const char* src = fileNamePart(source);
    std::string out(pattern, patternName);
    for (const char* p = patternName; *p; ++p) {
        switch (*p) {
            case '*':
                while (*src && *src != '.') out += *src++;
                break;
            case '?':
                if (*src && *src != '.') out += *src++;
                break;
            case '.': {
                const char* dot = std::strchr(src, '.');
                src = dot ? dot + 1 : src + std::strlen(src);
                out += '.';
                break;
            }
            default:
                out += *p;
                if (*src && *src != '.') ++src;
                break;
        }
    }
    if (!out.empty() && out.back() == '.') out.pop_back();
    if (out.size() >= static_cast<size_t>(LM_MAX_PATH - 1)) return fail(4129);
    return copyOut(out, result, size);
}

int reportSystemError(int error) {
    if (g_showSystemErrorStatus && g_nameHooks.showStatusMessage) {
        char text[32];
        std::snprintf(text, sizeof text, "System Error %5d", error);
        g_nameHooks.showStatusMessage(text);
    }
    return error;
}

void syncClientDirectory() {
    int drive = getDefaultDrive();
    if (drive < 0) return;
    char directory[LM_MAX_PATH];
    if (getDriveCurrentDir(drive, directory, sizeof directory) != 0 || directory[0] != '\\') return;
    std::string name(1, char('A' + drive));
    name += ':';
    name += directory;
    setDirectoryCall(name.c_str(), getDriveClientPath(drive));
}
