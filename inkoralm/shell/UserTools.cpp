#include "shell/UserTools.h"

#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "shell/InkoraGeneral.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace inkora {

const std::vector<kw::TPublished<TToolsCollectionItem>>& TToolsCollectionItem::PublishedProperties() {
    static const std::vector<kw::TPublished<TToolsCollectionItem>> table = {
        kw::Published<&TToolsCollectionItem::ToolTitle>("ToolTitle"),
        kw::Published<&TToolsCollectionItem::ToolAppPath>("ToolAppPath"),
        kw::Published<&TToolsCollectionItem::ToolWorkingPath>("ToolWorkingPath"),
        kw::Published<&TToolsCollectionItem::ToolParameters>("ToolParameters"),
    };
    return table;
}

const std::vector<kw::TPublished<TToolsComponent>>& TToolsComponent::PublishedProperties() {
    static const std::vector<kw::TPublished<TToolsComponent>> table = {
        kw::Published<&TToolsComponent::Tools>("Tools"),
    };
    return table;
}

// --- the collection -------------------------------------------------------------------------

TToolsCollectionItem& TToolsCollection::Add() { return m_items.emplace_back(); }

TToolsCollectionItem& TToolsCollection::GetItem(int index) {
    if (index < 0 || index >= Count()) throw kw::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
    return m_items[size_t(index)];
}

const TToolsCollectionItem& TToolsCollection::GetItem(int index) const {
    return const_cast<TToolsCollection*>(this)->GetItem(index);
}

TToolsCollectionItem& TToolsCollection::InsertItem(int index) {
    if (index < 0 || index > Count()) throw kw::ERangeError("List index out of bounds (" + std::to_string(index) + ")");
    return *m_items.emplace(m_items.begin() + index);
}

void TToolsCollection::Delete(int index) {
    GetItem(index);
    m_items.erase(m_items.begin() + index);
}

void TToolsCollection::MoveItem(int from, int to) {
    if (from == to) return;
    // Both places are checked first, so a bad one loses no tool.
    if (to < 0 || to >= Count()) throw kw::ERangeError("List index out of bounds (" + std::to_string(to) + ")");
    TToolsCollectionItem copy = GetItem(from);
    Delete(from);
    InsertItem(to).Assign(copy);
}

TToolsCollection& UserTools() {
    static TToolsCollection tools;
    return tools;
}

// --- the text form --------------------------------------------------------------------------

namespace {

constexpr size_t PIECE_LENGTH = 64;

void appendPiece(std::string& out, std::string_view piece) {
    bool quoted = false;
    for (char c : piece) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte < 32 || c == '\'') {
            if (quoted) out += '\'';
            quoted = false;
            out += '#';
            out += std::to_string(unsigned(byte));
        } else {
            if (!quoted) out += '\'';
            quoted = true;
            out += c;
        }
    }
    if (quoted) out += '\'';
}

void appendValue(std::string& out, std::string_view value, const std::string& indent) {
    if (value.size() <= PIECE_LENGTH) {
        appendPiece(out, value);
        return;
    }
    for (size_t start = 0; start < value.size(); start += PIECE_LENGTH) {
        out += (start == 0 ? "\r\n" : " +\r\n") + indent;
        appendPiece(out, value.substr(start, PIECE_LENGTH));
    }
}

}  // namespace

std::string UserToolsText(const std::vector<TToolsCollectionItem>& tools) {
    std::string out = "object TToolsComponent\r\n  Tools = <";
    for (const TToolsCollectionItem& tool : tools) {
        out += "\r\n    item\r\n";
        const std::pair<const char*, const std::string*> properties[] = {
            {"ToolTitle", &tool.ToolTitle},
            {"ToolAppPath", &tool.ToolAppPath},
            {"ToolWorkingPath", &tool.ToolWorkingPath},
            {"ToolParameters", &tool.ToolParameters},
        };
        for (const auto& [name, value] : properties) {
            if (value->empty()) continue;
            out += std::string("      ") + name + " = ";
            appendValue(out, *value, "        ");
            out += "\r\n";
        }
        out += "    end";
    }
    out += ">\r\nend\r\n";
    return out;
}

bool ParseUserToolsText(std::string_view text, std::vector<TToolsCollectionItem>& tools) {
    tools.clear();
    try {
        kw::TClassRegistration registration("TToolsComponent",
                                            [] { return std::unique_ptr<kw::TComponent>(new TToolsComponent); });
        TToolsComponent component;
        std::string binary = kw::ObjectTextToBinary(text);
        kw::ReadComponentFromBinary(binary, component);
        tools = std::move(component.Tools);
        return true;
    } catch (const std::exception&) {
        tools.clear();
        return false;
    }
}

void SaveUserTools(const TToolsCollection& tools, const std::string& fileName) {
    std::string path = fileName.empty() ? DataFilePath(DataFile::UserTools) : fileName;
    int error = kw::writeFileReplacing(path, UserToolsText(tools.Items()));
    if (error != 0) throw kw::EFileError("Cannot create file \"" + path + "\". " + std::strerror(error), error);
}

void LoadUserTools(TToolsCollection& tools, const std::string& fileName) {
    tools.Clear();
    std::string path = fileName.empty() ? DataFilePath(DataFile::UserTools) : fileName;
    std::string text;
    if (!kw::fileExists(path) || kw::readWholeFile(path, text) != 0) return;
    ParseUserToolsText(text, tools.Items());
}

void ExportUserTools(const std::vector<TToolsCollectionItem>& tools, const std::string& fileName) {
    int error = kw::writeFileReplacing(fileName, UserToolsText(tools));
    if (error != 0) throw kw::EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
}

int AppendImportedTools(TToolsCollection& tools, const std::vector<TToolsCollectionItem>& imported) {
    // Titles are compared with the list as it stood before the import.
    std::vector<std::string> before;
    for (const TToolsCollectionItem& tool : tools.Items()) before.push_back(tool.ToolTitle);
    auto listed = [&](const std::string& title) {
        for (const std::string& existing : before)
            if (existing == title) return true;
        return false;
    };
    int added = 0;
    for (const TToolsCollectionItem& tool : imported) {
        if (tools.Count() >= MAX_USER_TOOLS) break;
        TToolsCollectionItem copy = tool;
        if (listed(copy.ToolTitle)) {
            for (int n = 1;; ++n) {
                std::string candidate = tool.ToolTitle + " (" + std::to_string(n) + ")";
                bool taken = listed(candidate);
                // A copy added earlier in this import holds its number too.
                for (const TToolsCollectionItem& existing : tools.Items()) taken = taken || existing.ToolTitle == candidate;
                if (!taken) {
                    copy.ToolTitle = candidate;
                    break;
                }
            }
        }
        tools.Add().Assign(copy);
        ++added;
    }
    return added;
}

int ImportUserTools(TToolsCollection& tools, const std::string& fileName, int& fileCount) {
    std::vector<TToolsCollectionItem> imported;
    std::string text;
    fileCount = 0;
    if (kw::readWholeFile(fileName, text) != 0 || !ParseUserToolsText(text, imported)) return 0;
    fileCount = int(imported.size());
    return AppendImportedTools(tools, imported);
}

std::string ImportMessage(int added, int fileCount) {
    return std::to_string(added) + " of " + std::to_string(fileCount) + " user tools were imported.";
}

std::string StripAccelerators(const std::string& caption) {
    std::string out;
    for (size_t i = 0; i < caption.size(); ++i) {
        if (caption[i] != '&') {
            out += caption[i];
        } else if (i + 1 < caption.size() && caption[i + 1] == '&') {
            out += '&';
            ++i;
        }
    }
    return out;
}

// --- starting a tool ------------------------------------------------------------------------

namespace {

bool asciiEqualIgnoreCase(std::string_view text, size_t at, std::string_view macro) {
    if (at + macro.size() > text.size()) return false;
    for (size_t i = 0; i < macro.size(); ++i) {
        char a = text[at + i], b = macro[i];
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

size_t findIgnoreCase(std::string_view text, std::string_view macro, size_t from = 0) {
    for (size_t i = from; i + macro.size() <= text.size(); ++i)
        if (asciiEqualIgnoreCase(text, i, macro)) return i;
    return std::string_view::npos;
}

std::string replaceAllIgnoreCase(std::string_view text, std::string_view macro, std::string_view value) {
    std::string out;
    size_t start = 0;
    for (size_t at; (at = findIgnoreCase(text, macro, start)) != std::string_view::npos; start = at + macro.size()) {
        out.append(text.substr(start, at - start));
        out.append(value);
    }
    out.append(text.substr(start));
    return out;
}


std::string fileFolder(const std::string& fileName) { return kw::extractFilePath(fileName); }

std::string withoutExtension(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

// The document macros in one argument, in their order.
std::string replaceDocumentMacros(const std::string& text, const std::string& fileName) {
    std::string name = kw::extractFileName(fileName);
    std::string out = replaceAllIgnoreCase(text, "%%name", fileName);
    out = replaceAllIgnoreCase(out, "%%np_name", name);
    out = replaceAllIgnoreCase(out, "%%npne_name", withoutExtension(name));
    return replaceAllIgnoreCase(out, "%%folder", fileFolder(fileName));
}

}  // namespace

std::vector<std::string> SplitCommandLine(std::string_view line) {
    std::vector<std::string> arguments;
    size_t i = 0;
    while (true) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
        if (i >= line.size()) break;
        std::string argument;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (!quoted && (c == ' ' || c == '\t')) break;
            if (c == '\\' && i + 1 < line.size() && line[i + 1] == '"') {
                argument += '"';
                ++i;
            } else if (c == '"') {
                if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
                    argument += '"';
                    ++i;
                } else {
                    quoted = !quoted;
                }
            } else {
                argument += c;
            }
        }
        arguments.push_back(std::move(argument));
    }
    return arguments;
}

TUserToolCommand BuildUserToolCommand(const TToolsCollectionItem& tool, const std::string& documentFileName,
                                      const std::string* selectedFirst, const std::string* selectedSecond) {
    TUserToolCommand command;
    command.WorkingFolder = replaceAllIgnoreCase(tool.ToolWorkingPath, "%%folder", fileFolder(documentFileName));
    if (kw::Trim(command.WorkingFolder).empty()) command.WorkingFolder.clear();

    std::string parameters = tool.ToolParameters;
    // The presence tests are exact (lower case), the removal ignores case.
    command.ForceSave = parameters.find("%%force_save") != std::string::npos;
    if (command.ForceSave) parameters = replaceAllIgnoreCase(parameters, "%%force_save", "");
    command.SelectFiles = parameters.find("%%select_files") != std::string::npos;

    // The program: the whole path when it names a file (it may hold blanks),
    // else the first word of it with the rest put before the parameters.
    std::string appPath = kw::Trim(tool.ToolAppPath);
    std::vector<std::string> words;
    if (appPath.size() >= 2 && appPath.front() == '"' && appPath.back() == '"' &&
        appPath.find('"', 1) == appPath.size() - 1) {
        words.push_back(appPath.substr(1, appPath.size() - 2));
    } else if (kw::fileExists(appPath) || appPath.find_first_of(" \t\"") == std::string::npos) {
        if (!appPath.empty()) words.push_back(appPath);
    } else {
        words = SplitCommandLine(appPath);
    }
    if (!words.empty()) {
        command.Program = words.front();
        command.Arguments.assign(words.begin() + 1, words.end());
    }

    bool selectionDone = false;
    for (std::string& argument : SplitCommandLine(parameters)) {
        if (command.SelectFiles) {
            size_t at = selectionDone ? std::string::npos : findIgnoreCase(argument, "%%select_files");
            if (at == std::string::npos) {
                command.Arguments.push_back(std::move(argument));
                continue;
            }
            // The first occurrence becomes the two chosen files, each one argument.
            selectionDone = true;
            std::string before = argument.substr(0, at);
            std::string after = argument.substr(at + std::strlen("%%select_files"));
            command.Arguments.push_back(before + (selectedFirst ? *selectedFirst : std::string()));
            command.Arguments.push_back((selectedSecond ? *selectedSecond : std::string()) + after);
        } else {
            command.Arguments.push_back(replaceDocumentMacros(argument, documentFileName));
        }
    }
    return command;
}

bool ContextHelpCommand(const std::string& helpFile, const std::string& word, std::string& program,
                        std::vector<std::string>& arguments) {
    arguments.clear();
    if (!kw::fileExists(helpFile)) return false;
    program = kw::Trim(kw::IniReadString(helpFile, "Settings", "HelpApp", ""));
    if (program.empty()) return false;
    std::string parameters = kw::Trim(kw::IniReadString(helpFile, "Settings", "HelpAppParam", ""));
    for (const std::string& argument : SplitCommandLine(parameters))
        arguments.push_back(replaceAllIgnoreCase(argument, "%%keyword", word));
    return true;
}

int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, int& pid) {
    pid = 0;
    if (program.empty()) return ENOENT;
    if (!workingFolder.empty() && !kw::folderExists(workingFolder)) return ENOENT;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The tool gets no descriptor of the editor beyond the standard three,
    // and a session of its own, so it outlives the editor and its terminal.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!workingFolder.empty()) posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    pid_t child = 0;
    int error = posix_spawnp(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) return error;
    pid = int(child);
    // The editor does not wait for the tool; this thread only collects its end.
    std::thread([child] {
        int status = 0;
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

int ExecuteUserTool(const TToolsCollectionItem& tool, const std::string& documentFileName,
                    const std::vector<std::string>& openDocuments, const TUserToolHost& host) {
    std::string first, second;
    bool selectFiles = tool.ToolParameters.find("%%select_files") != std::string::npos;
    if (selectFiles) {
        if (!host.SelectFiles) return 0;
        std::string caption = "User Tool File Selection: " + StripAccelerators(tool.ToolTitle);
        if (!host.SelectFiles(caption, openDocuments, documentFileName, first, second)) return 0;
    }
    TUserToolCommand command = BuildUserToolCommand(tool, documentFileName, &first, &second);
    if (command.ForceSave && host.SaveDocument) {
        if (command.SelectFiles) {
            if (!first.empty()) host.SaveDocument(first);
            if (!second.empty()) host.SaveDocument(second);
        } else {
            for (const std::string& open : openDocuments)
                if (!documentFileName.empty() && open == documentFileName) {
                    host.SaveDocument(open);
                    break;
                }
        }
    }
    int pid = 0;
    int error = SpawnDetached(command.Program, command.Arguments, command.WorkingFolder, pid);
    if (error != 0) {
        std::string text;
        GetErrorString(error, text);
        if (host.ShowError) host.ShowError("An error occured while trying to execute that user tool.\r\n\r\n" + text);
        return 0;
    }
    return pid;
}

}  // namespace inkora
