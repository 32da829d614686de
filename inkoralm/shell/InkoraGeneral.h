// The editor's data folder, the files it holds, and the small shared routines
// of the general unit (grid column widths, system error texts, sorted lists).
//
// Where the data folder is:
// - installed: the user's application-data folder ($XDG_CONFIG_HOME, default
//   ~/.config) + "Tarvell Works/InkoraLM/";
// - portable: the program folder.
// The editor is installed when the command line has no "forceportable"
// switch and the registry value ShellInstalled under
// "Software\Tarvell Works\InkoraLM" reads True. On this system the registry
// is the per-user settings file (kwLibrary.h); a program folder the user
// cannot write also counts as installed when ShellInstalled is not set at all,
// so a system-wide installation keeps its settings per user.
#pragma once

#include "kw/kwExceptions.h"
#include "kw/kwStrings.h"

#include <optional>
#include <string>
#include <vector>

namespace inkora {

// An expected failure whose message the caller shows or logs ("Invalid Password").
class EInkoraKnownException : public kw::Exception {
public:
    using kw::Exception::Exception;
};

// A case that cannot occur in normal use.
class EInkoraUnknownException : public kw::Exception {
public:
    using kw::Exception::Exception;
};

// The AutoFCReload switch: a document changed on disk is reloaded without asking.
extern bool AutoReloadOnChange;

constexpr const char* INKORA_REGISTRY_KEY = "Software\\Tarvell Works\\InkoraLM";
constexpr const char* SHELL_INSTALLED_VALUE = "ShellInstalled";

// The data folder's files, declared once: file name and what it holds.
enum class DataFile {
    Options, GenOps, LMOptions, VisParm, Desktop, ActBindings, UserTools, SearchHistory, StoredClips,
    Highlighters, FileExtensions, Exclusions, PageSetup, CustomColors, CamelCaps, LMKeywords, FilesMRU,
    SessionMRU, ARDetails, NoDebugRedirect, BPInfo, TipOfTheDay, ErrCodes, WebUpdate, WebUpdate2,
};

struct DataFileInfo {
    DataFile id;
    const char* name;
    const char* contents;
};

constexpr DataFileInfo DATA_FILES[] = {
    {DataFile::Options, "InkoraLM.options", "editing-control options (component stream)"},
    {DataFile::GenOps, "InkoraLM.genops", "general options (component stream)"},
    {DataFile::LMOptions, "InkoraLM.lmoptions", "Lumora options and lint checks (component stream)"},
    {DataFile::VisParm, "InkoraLM.visparm", "window states, grid column widths, window settings (ini)"},
    {DataFile::Desktop, "InkoraLM.desktop", "docking layout"},
    {DataFile::ActBindings, "InkoraLM.actbindings", "key bindings of the main window's actions"},
    {DataFile::UserTools, "InkoraLM.usertools", "user tools"},
    {DataFile::SearchHistory, "InkoraLM.searchhistory", "search, replace and find-in-files histories"},
    {DataFile::StoredClips, "InkoraLM.storedclips", "stored clips"},
    {DataFile::Highlighters, "InkoraLM.highlighters", "custom highlighter definition files"},
    {DataFile::FileExtensions, "InkoraLM.fileextensions", "extra file extensions per language"},
    {DataFile::Exclusions, "InkoraLM.exclusions", "lint exclusions"},
    {DataFile::PageSetup, "InkoraLM.pagesetup", "page set-up of printing"},
    {DataFile::CustomColors, "InkoraLM.customcolors", "custom colours of the colour picker"},
    {DataFile::CamelCaps, "InkoraLM.camelcaps", "word list of the camel-caps checker"},
    {DataFile::LMKeywords, "InkoraLM.lmkeywords", "user keywords of the Lumora highlighter"},
    {DataFile::FilesMRU, "InkoraLM.filesmru", "recent files"},
    {DataFile::SessionMRU, "InkoraLM.sessionmru", "recent sessions"},
    {DataFile::ARDetails, "InkoraLM.ardetails", "auto-recovery details"},
    {DataFile::NoDebugRedirect, "InkoraLM.nodebugredirect", "user commands whose output is not redirected"},
    {DataFile::BPInfo, "InkoraLM.BPInfo", "breakpoint dialog histories"},
    {DataFile::TipOfTheDay, "InkoraLM.tipoftheday", "tips"},
    {DataFile::ErrCodes, "ErrCodes.dat", "texts of the runtime's error codes (read only)"},
    {DataFile::WebUpdate, "Inkora.WebUpdate", "date of the last update check"},
    {DataFile::WebUpdate2, "Inkora.webupdate2", "the web updater's configuration"},
};

// The sub-folders the main window creates in the data folder, in this order.
constexpr const char* DATA_SUB_FOLDERS[] = {
    "Colors", "CodeTemplates", "CompletionCode", "Macros", "Dictionary", "UserDictionary",
    "Sessions", "Plugins", "Highlighters", "HelpContext", "Vault",
};

// Decides InstalledMode from its inputs: the forceportable switch, the
// registry value (absent, True or False) and whether the user can write the
// program folder.
bool DecideInstalledMode(bool forcePortable, std::optional<bool> shellInstalled, bool programFolderWritable);
// Fixes InstalledMode once at start-up from the program arguments
// (kw::SetProgramArguments must have run), the registry and the program folder.
void InitInstalledMode();
bool InstalledMode();
#ifdef LM_TEST_HOOKS
void SetInstalledModeForTesting(bool installed);
#endif

// Special folders: the application-data folder ($XDG_CONFIG_HOME or
// ~/.config, created when missing) and the user's documents folder
// (XDG_DOCUMENTS_DIR of user-dirs.dirs, else the home folder); each with a
// trailing slash, or empty when there is none.
enum class SpecialFolder { AppData, Personal };
std::string GetSpecialFolderPath(SpecialFolder folder);

// The data folder for a mode (pure: the caller supplies the folders).
std::string DataFolderFor(bool installed, const std::string& appDataFolder, const std::string& programFolder);
// The data folder, computed on every call; never created here.
std::string GetDataFolder();
std::string DataFilePath(DataFile file);
const char* DataFileName(DataFile file);
// Creates the data folder's sub-folders with their parents; failures pass in silence.
void CreateDataSubFolders(const std::string& dataFolder);

// Grid column widths in the visual-parameters file: section
// "<form>_<grid>", keys "Column<n>" from 0.
void SaveGridColumnWidths(const std::string& iniFile, const std::string& formName, const std::string& gridName,
                          const std::vector<int>& widths);
// Sets each width to its stored value; missing keys keep the current width.
void LoadGridColumnWidths(const std::string& iniFile, const std::string& formName, const std::string& gridName,
                          std::vector<int>& widths);

// The system's text for an error number (errno). True, with the text
// "Call to FormatMessage failed in:\r\nfunction GetErrorString", when the
// system has no text for it.
bool GetErrorString(int errorCode, std::string& text);
// The text of the thread's last error (errno) unless it is 0 or equals
// ignore; whether there was such an error.
bool GetLastErrorText(int ignore, std::string& text);
std::string LastErrorText();
// File names in the editor's ini and list files (recent lists, recovery
// list, sessions). A name those files cannot hold as it is (line breaks,
// blanks or a quote at either end, or a name that begins with the marker
// "?hex:") is stored as the marker and its bytes in hexadecimal; every other
// name is stored as it is.
std::string EncodeStoredFileName(const std::string& fileName);
std::string DecodeStoredFileName(const std::string& stored);
// A sorted string list that ignores duplicates.
kw::TStringList CreateSortedStringList();

}  // namespace inkora
