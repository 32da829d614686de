#include "uAssoc.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwLibrary.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace inkora {

TAssoc* Assoc = nullptr;

namespace {

constexpr const char* OWN_TYPE_PREFIX = "text/x-inkoralm-";
constexpr const char* DEFAULTS_SECTION = "Default Applications";

std::string homeFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr && home[0] == '/' ? std::string(home) : std::string();
}

std::string envFolder(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] == '/' ? std::string(value) : fallback;
}

std::vector<std::string> envList(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    std::string text = value != nullptr && value[0] != '\0' ? std::string(value) : fallback;
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= text.size()) {
        size_t colon = text.find(':', start);
        if (colon == std::string::npos) colon = text.size();
        std::string item = text.substr(start, colon - start);
        if (!item.empty()) list.push_back(kw::excludeTrailingPathDelimiter(item));
        start = colon + 1;
    }
    return list;
}

[[noreturn]] void cannotOpen(const std::string& what) {
    throw kw::Exception(kw::formatMessage("Unable to open Registry Key %s", what));
}

[[noreturn]] void cannotDelete(const std::string& what) {
    throw kw::Exception(kw::formatMessage("Unable to delete Registry Key %s", what));
}

// Runs a program with arguments (no shell) and the given variables added
// to the environment; its exit status, or -1 when it could not run.
int runProgram(const std::vector<std::string>& arguments, const std::vector<std::string>& variables) {
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::string name = text.substr(0, text.find('='));
        bool replaced = std::any_of(variables.begin(), variables.end(),
                                    [&name](const std::string& v) { return v.compare(0, name.size() + 1, name + "=") == 0; });
        if (!replaced) environment.push_back(text);
    }
    environment.insert(environment.end(), variables.begin(), variables.end());
    std::vector<char*> argv, envp;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The extension without its dot, lower case, when it is fit for a type name.
bool typeSuffix(const TAssocItem& item, std::string& suffix) {
    suffix = kw::lowerCase(item.Extension().empty() ? std::string() : item.Extension().substr(1));
    if (suffix.empty()) return false;
    for (char c : suffix)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == '_'))
            return false;
    return true;
}

// The highest-weighted type of a glob in one globs2 file; weight -1 when none.
void lookUpGlobs(const std::string& globsFile, const std::string& glob, int& bestWeight, std::string& type) {
    std::string text;
    if (kw::readWholeFile(globsFile, text, size_t(16) << 20) != 0) return;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (line.empty() || line[0] == '#') continue;
        // weight:type:glob[:flags]
        size_t first = line.find(':');
        size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        if (second == std::string::npos) continue;
        size_t third = line.find(':', second + 1);
        std::string pattern = line.substr(second + 1, third == std::string::npos ? std::string::npos : third - second - 1);
        bool caseSensitive = third != std::string::npos && line.find("cs", third) != std::string::npos;
        bool same = caseSensitive ? pattern == glob : kw::lowerCase(pattern) == glob;
        int weight = std::atoi(line.substr(0, first).c_str());
        if (same && weight > bestWeight) {
            bestWeight = weight;
            type = line.substr(first + 1, second - first - 1);
        }
    }
}

std::vector<std::string> splitList(const std::string& value) {
    std::vector<std::string> items;
    size_t start = 0;
    while (start < value.size()) {
        size_t semicolon = value.find(';', start);
        if (semicolon == std::string::npos) semicolon = value.size();
        std::string item = value.substr(start, semicolon - start);
        if (!item.empty()) items.push_back(item);
        start = semicolon + 1;
    }
    return items;
}

std::string joinList(const std::vector<std::string>& items) {
    std::string value;
    for (const std::string& item : items) value += item + ";";
    return value;
}

std::string ownProgramPath() {
    char buffer[PATH_MAX + 1];
    ssize_t n = ::readlink("/proc/self/exe", buffer, PATH_MAX);
    return n > 0 ? std::string(buffer, size_t(n)) : kw::GetAppPath() + "inkoralm";
}

}  // namespace

void TAssocItem::SetExtension(const std::string& extension) {
    if (extension.empty()) {
        m_extension.clear();
    } else {
        m_extension = extension[0] == '.' ? extension : "." + extension;
    }
}

TAssocPlaces TAssocPlaces::FromEnvironment() {
    TAssocPlaces places;
    std::string home = homeFolder();
    places.DataHome = envFolder("XDG_DATA_HOME", home.empty() ? std::string() : home + "/.local/share");
    places.DataDirs = envList("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
    places.ConfigHome = envFolder("XDG_CONFIG_HOME", home.empty() ? std::string() : home + "/.config");
    places.ConfigDirs = envList("XDG_CONFIG_DIRS", "/etc/xdg");
    for (const std::string& desktop : envList("XDG_CURRENT_DESKTOP", ""))
        places.Desktops.push_back(kw::lowerCase(desktop));
    places.ProgramPath = ownProgramPath();
    return places;
}

TAssoc::TAssoc(TAssocPlaces places) : m_places(std::move(places)) {}

std::string TAssoc::DesktopFilePath() const {
    return m_places.DataHome.empty() ? std::string() : m_places.DataHome + "/applications/" + ASSOC_DESKTOP_ID;
}

std::string TAssoc::PackagePath(const TAssocItem& item) const {
    std::string suffix;
    if (m_places.DataHome.empty() || !typeSuffix(item, suffix)) return std::string();
    return m_places.DataHome + "/mime/packages/inkoralm-" + suffix + ".xml";
}

std::string TAssoc::OwnMimeType(const TAssocItem& item) const {
    std::string suffix;
    return typeSuffix(item, suffix) ? OWN_TYPE_PREFIX + suffix : std::string();
}

std::string TAssoc::MimeTypeOf(const TAssocItem& item) const {
    if (item.Extension().empty()) return std::string();
    std::string glob = "*" + kw::lowerCase(item.Extension());
    int weight = -1;
    std::string type;
    if (!m_places.DataHome.empty()) lookUpGlobs(m_places.DataHome + "/mime/globs2", glob, weight, type);
    for (const std::string& dir : m_places.DataDirs) lookUpGlobs(dir + "/mime/globs2", glob, weight, type);
    if (!type.empty()) return type;
    // Declared by the editor but the database not rebuilt (no update-mime-database).
    std::string package = PackagePath(item);
    return !package.empty() && kw::fileExists(package) ? OwnMimeType(item) : std::string();
}

std::vector<std::string> TAssoc::DesktopMimeTypes() const {
    std::string path = DesktopFilePath();
    if (path.empty() || !kw::fileExists(path)) return {};
    return splitList(kw::IniReadString(path, "Desktop Entry", "MimeType", ""));
}

std::string TAssoc::DefaultApplication(const std::string& mimeType) const {
    std::vector<std::string> folders;
    if (!m_places.ConfigHome.empty()) folders.push_back(m_places.ConfigHome);
    folders.insert(folders.end(), m_places.ConfigDirs.begin(), m_places.ConfigDirs.end());
    if (!m_places.DataHome.empty()) folders.push_back(m_places.DataHome + "/applications");
    for (const std::string& dir : m_places.DataDirs) folders.push_back(dir + "/applications");
    for (const std::string& folder : folders) {
        std::vector<std::string> files;
        for (const std::string& desktop : m_places.Desktops) files.push_back(folder + "/" + desktop + "-mimeapps.list");
        files.push_back(folder + "/mimeapps.list");
        for (const std::string& file : files) {
            if (!kw::fileExists(file)) continue;
            kw::TIniFile ini(file);
            std::vector<std::string> apps = splitList(ini.ReadString(DEFAULTS_SECTION, mimeType, ""));
            if (!apps.empty()) return apps.front();
        }
    }
    return std::string();
}

int TAssoc::GetAssociation(const TAssocItem& item) const {
    std::string type = MimeTypeOf(item);
    if (type.empty()) return 0;
    int state = 0;
    std::vector<std::string> types = DesktopMimeTypes();
    if (std::find(types.begin(), types.end(), type) != types.end()) state |= ASSOC_EDIT_VERB;
    if (kw::sameTextIgnoreCase(DefaultApplication(type), ASSOC_DESKTOP_ID)) state |= ASSOC_DEFAULT_VERB;
    return state;
}

bool TAssoc::IsVerbRegistered(const TAssocItem& item, TAssocVerb verb) const {
    return (GetAssociation(item) & (verb == avEdit ? ASSOC_EDIT_VERB : ASSOC_PRINT_VERB)) != 0;
}

bool TAssoc::HasAnyVerb(const TAssocItem& item) const {
    return (GetAssociation(item) & (ASSOC_EDIT_VERB | ASSOC_PRINT_VERB)) != 0;
}

bool TAssoc::IsAssociated(const std::string& extension) const {
    return IsVerbRegistered(TAssocItem(extension), avEdit);
}

void TAssoc::UpdateMimeDatabase() const { runProgram({"update-mime-database", m_places.DataHome + "/mime"}, {}); }

void TAssoc::WriteDesktopFile(const std::vector<std::string>& mimeTypes) const {
    std::string path = DesktopFilePath();
    if (path.empty() || kw::forceFolders(kw::extractFilePath(path)) != 0) cannotOpen(path);
    std::string comment = EditCaption;
    comment.erase(std::remove(comment.begin(), comment.end(), '&'), comment.end());
    std::string text = "[Desktop Entry]\n"
                       "Type=Application\n"
                       "Name=Inkora (LM Edition)\n"
                       "GenericName=Syntax Highlighting Editor\n"
                       "Comment=" + comment + "\n"
                       "Exec=" + DesktopExecLine(m_places.ProgramPath) + "\n"
                       "Terminal=false\n"
                       "Categories=Development;TextEditor;\n"
                       "MimeType=" + joinList(mimeTypes) + "\n";
    if (kw::writeFileReplacing(path, text) != 0) cannotOpen(path);
}

void TAssoc::SetVerb(const TAssocItem& item) {
    std::string type = MimeTypeOf(item);
    if (type.empty()) {
        // An extension the desktop does not know gets a type of its own.
        std::string package = PackagePath(item);
        std::string suffix;
        if (package.empty() || !typeSuffix(item, suffix) || kw::forceFolders(kw::extractFilePath(package)) != 0)
            cannotOpen(item.Extension());
        type = OwnMimeType(item);
        std::string xml =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
            "  <mime-type type=\"" + type + "\">\n"
            "    <sub-class-of type=\"text/plain\"/>\n"
            "    <comment>" + suffix + "file</comment>\n"
            "    <glob pattern=\"*." + suffix + "\"/>\n"
            "  </mime-type>\n"
            "</mime-info>\n";
        if (kw::writeFileReplacing(package, xml) != 0) cannotOpen(package);
        UpdateMimeDatabase();
    }
    std::vector<std::string> types = DesktopMimeTypes();
    if (std::find(types.begin(), types.end(), type) == types.end()) types.push_back(type);
    WriteDesktopFile(types);
}

void TAssoc::RemoveVerb(const TAssocItem& item, TAssocVerb verb) {
    if (verb == avPrint || !IsVerbRegistered(item, avEdit)) return;
    std::string type = MimeTypeOf(item);
    std::vector<std::string> types = DesktopMimeTypes();
    types.erase(std::remove(types.begin(), types.end(), type), types.end());
    if (types.empty()) {
        if (kw::deleteFile(DesktopFilePath()) != 0) cannotDelete(DesktopFilePath());
    } else {
        WriteDesktopFile(types);
    }
    std::string package = PackagePath(item);
    if (type == OwnMimeType(item) && !package.empty() && kw::fileExists(package)) {
        if (kw::deleteFile(package) != 0) cannotDelete(package);
        UpdateMimeDatabase();
    }
}

void TAssoc::SetDefaultVerb(const TAssocItem& item, bool set) {
    std::string type = MimeTypeOf(item);
    if (set) {
        if (type.empty() || !IsVerbRegistered(item, avEdit)) return;
        std::vector<std::string> variables;
        if (!m_places.ConfigHome.empty()) variables.push_back("XDG_CONFIG_HOME=" + m_places.ConfigHome);
        if (runProgram({"xdg-mime", "default", ASSOC_DESKTOP_ID, type}, variables) == 0 &&
            kw::sameTextIgnoreCase(DefaultApplication(type), ASSOC_DESKTOP_ID))
            return;
        // Without xdg-mime the user's list is written directly.
        std::string list = m_places.ConfigHome + "/mimeapps.list";
        if (m_places.ConfigHome.empty() || kw::forceFolders(m_places.ConfigHome) != 0) cannotOpen(list);
        try {
            kw::TIniFile ini(list);
            std::vector<std::string> apps = splitList(ini.ReadString(DEFAULTS_SECTION, type, ""));
            apps.erase(std::remove(apps.begin(), apps.end(), ASSOC_DESKTOP_ID), apps.end());
            apps.insert(apps.begin(), ASSOC_DESKTOP_ID);
            ini.WriteString(DEFAULTS_SECTION, type, joinList(apps));
        } catch (const kw::Exception&) {
            cannotOpen(list);
        }
        return;
    }
    if (type.empty() || !kw::sameTextIgnoreCase(DefaultApplication(type), ASSOC_DESKTOP_ID)) return;
    std::string list = m_places.ConfigHome + "/mimeapps.list";
    if (m_places.ConfigHome.empty() || !kw::fileExists(list)) return;
    try {
        kw::TIniFile ini(list);
        std::vector<std::string> apps = splitList(ini.ReadString(DEFAULTS_SECTION, type, ""));
        apps.erase(std::remove(apps.begin(), apps.end(), ASSOC_DESKTOP_ID), apps.end());
        if (apps.empty()) {
            ini.DeleteKey(DEFAULTS_SECTION, type);
        } else {
            ini.WriteString(DEFAULTS_SECTION, type, joinList(apps));
        }
    } catch (const kw::Exception&) {
        cannotOpen(list);
    }
}

void TAssoc::SetAssociation(const TAssocItem& item, int state) {
    if (state & ASSOC_EDIT_VERB) {
        SetVerb(item);
    } else {
        // The default goes before the verb, while the type is still known.
        SetDefaultVerb(item, false);
        RemoveVerb(item, avEdit);
    }
    if (!(state & ASSOC_PRINT_VERB)) RemoveVerb(item, avPrint);
    SetDefaultVerb(item, (state & ASSOC_DEFAULT_VERB) != 0);
}

void TAssoc::NotifyShell() const {
    if (!m_places.DataHome.empty()) runProgram({"update-desktop-database", "-q", m_places.DataHome + "/applications"}, {});
}

void SetExtensionAssociated(const std::string& extension, bool associated) {
    if (Assoc != nullptr) Assoc->SetAssociation(TAssocItem(extension), associated ? ASSOC_EDIT_VERB | ASSOC_DEFAULT_VERB : 0);
}

bool IsExtensionAssociated(const std::string& extension) { return Assoc != nullptr && Assoc->IsAssociated(extension); }

void NotifyAssociationsChanged() {
    if (Assoc != nullptr) Assoc->NotifyShell();
}

std::vector<TAssociationRow> AssociationRows(const std::string& filter) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        fields.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<TAssociationRow> rows;
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        std::string language = fields[i].substr(0, fields[i].find('('));
        std::string masks = fields[i + 1];
        if (masks.empty() || masks.back() != ';') masks += ';';
        size_t from = 0;
        while (from < masks.size()) {
            size_t semicolon = masks.find(';', from);
            std::string mask = masks.substr(from, semicolon - from);
            from = semicolon + 1;
            if (mask.size() < 2) continue;
            rows.push_back(TAssociationRow{mask.substr(1), language});
        }
    }
    return rows;
}

std::string DesktopExecLine(const std::string& programPath) {
    static const std::string reserved = " \t\n\"'\\><~|&;$*?#()`";
    bool quote = programPath.find_first_of(reserved) != std::string::npos;
    std::string argument;
    if (quote) {
        argument = "\"";
        for (char c : programPath) {
            if (c == '"' || c == '`' || c == '$' || c == '\\') argument += '\\';
            argument += c;
        }
        argument += "\"";
    } else {
        argument = programPath;
    }
    // The value itself escapes backslashes, and a field code's percent sign doubles.
    std::string value;
    for (char c : argument) {
        if (c == '\\') {
            value += "\\\\";
        } else if (c == '%') {
            value += "%%";
        } else if (c == '\n') {
            value += "\\n";
        } else {
            value += c;
        }
    }
    return value + " %F";
}

}  // namespace inkora
