// User tools: outside programs the user hangs into the Tools menu and starts
// with the active document as argument.
//
// The tools file (InkoraLM.usertools in the data folder) and the export files
// (.mut) share one text form of a component stream:
//
//     object TToolsComponent
//       Tools = <
//         item
//           ToolTitle = 'Build'
//           ToolAppPath = 'make'
//         end>
//     end
//
// lines ended by CR LF, only the texts that are not empty written, control
// characters and the quote as #<code> outside the quotes, values longer than
// 64 characters on their own lines in pieces of 64 joined by " +".
//
// Starting a tool never goes through a shell: the parameters are split into
// arguments first (blanks separate, double quotes group, as a command line is
// read), then the macros are replaced inside each argument, so a file name
// with blanks or ";" stays one argument. The program is started with
// posix_spawnp in its own session and reaped by a small thread.
#pragma once

#include "kw/kwComponent.h"

#include <functional>
#include <string>
#include <vector>

namespace inkora {

// The most tools the Tools menu offers and the list dialog adds or imports.
constexpr int MAX_USER_TOOLS = 10;

class TToolsCollectionItem {
public:
    static const std::vector<kw::TPublished<TToolsCollectionItem>>& PublishedProperties();

    std::string ToolTitle;        // menu caption, may hold "&" accelerator marks
    std::string ToolAppPath;      // the program to start
    std::string ToolWorkingPath;  // start folder; may hold %%folder
    std::string ToolParameters;   // arguments with macros

    void Assign(const TToolsCollectionItem& from) { *this = from; }
    bool operator==(const TToolsCollectionItem&) const = default;
};

class TToolsCollection {
public:
    int Count() const { return int(m_items.size()); }
    TToolsCollectionItem& Add();
    TToolsCollectionItem& GetItem(int index);
    const TToolsCollectionItem& GetItem(int index) const;
    TToolsCollectionItem& InsertItem(int index);
    void Delete(int index);
    void Clear() { m_items.clear(); }
    // The tool at from moves to to (counted after taking it out); nothing when equal.
    void MoveItem(int from, int to);

    std::vector<TToolsCollectionItem>& Items() { return m_items; }
    const std::vector<TToolsCollectionItem>& Items() const { return m_items; }

private:
    std::vector<TToolsCollectionItem> m_items;
};

// What is streamed: a component whose only published property is Tools.
class TToolsComponent : public kw::TPublishedComponent<TToolsComponent> {
public:
    const char* ClassName() const override { return "TToolsComponent"; }
    static const std::vector<kw::TPublished<TToolsComponent>>& PublishedProperties();

    std::vector<TToolsCollectionItem> Tools;
};

// The global tool list of the main window.
TToolsCollection& UserTools();

// The text form of a tool list (the file and export format above).
std::string UserToolsText(const std::vector<TToolsCollectionItem>& tools);
// Reads that form; false (and an empty list) for text that is not one.
bool ParseUserToolsText(std::string_view text, std::vector<TToolsCollectionItem>& tools);

// Writes the tools to fileName (the data folder's InkoraLM.usertools when
// empty), replacing the old file through a temporary one; a failure raises
// kw::EFileError.
void SaveUserTools(const TToolsCollection& tools, const std::string& fileName = std::string());
// Empties the collection and reads the file (default as above) into it; a
// missing, unreadable or damaged file leaves it empty. Never raises.
void LoadUserTools(TToolsCollection& tools, const std::string& fileName = std::string());

// Export and import of the list dialog. ExportUserTools writes the given
// tools to the file (errors raise kw::EFileError). ImportUserTools appends the
// tools of a file while fewer than MAX_USER_TOOLS exist, a title that the
// list already had before the import getting " (1)", " (2)", ... (the first
// free one); fileCount is the number of tools in the file (0 for a file that
// cannot be read), the result the number added.
void ExportUserTools(const std::vector<TToolsCollectionItem>& tools, const std::string& fileName);
int ImportUserTools(TToolsCollection& tools, const std::string& fileName, int& fileCount);
int AppendImportedTools(TToolsCollection& tools, const std::vector<TToolsCollectionItem>& imported);
// "<added> of <in file> user tools were imported."
std::string ImportMessage(int added, int fileCount);

// The menu caption without accelerator marks: "&&" gives "&", a single "&" goes.
std::string StripAccelerators(const std::string& caption);

// What starting a tool needs from the editor.
struct TUserToolHost {
    // Two files chosen from the open documents; false when not confirmed.
    std::function<bool(const std::string& caption, const std::vector<std::string>& documents,
                       const std::string& preselected, std::string& first, std::string& second)>
        SelectFiles;
    // Saves the open document of that file name (force-save macro).
    std::function<void(const std::string& fileName)> SaveDocument;
    // Shows the message of a tool that could not be started.
    std::function<void(const std::string& message)> ShowError;
};

// The program and its arguments as they will be started (no shell).
struct TUserToolCommand {
    std::string Program;
    std::vector<std::string> Arguments;  // after the program
    std::string WorkingFolder;           // empty: the editor's current folder
    bool ForceSave = false;
    bool SelectFiles = false;
};

// Splits a command line into arguments: blanks and tabs separate; a double
// quote starts or ends a quoted part (blanks inside it do not separate); two
// double quotes inside a quoted part give one; a backslash before a double
// quote gives the quote.
std::vector<std::string> SplitCommandLine(std::string_view line);

// Builds the command of a tool for a document, without the file selection
// (selected holds the two chosen files when the parameters ask for them).
TUserToolCommand BuildUserToolCommand(const TToolsCollectionItem& tool, const std::string& documentFileName,
                                      const std::string* selectedFirst = nullptr,
                                      const std::string* selectedSecond = nullptr);

// Starts the tool for the document; the open documents are those the file
// selection offers. Returns the child's process id, or 0 when nothing was
// started (selection cancelled, or the start failed and the host was told).
int ExecuteUserTool(const TToolsCollectionItem& tool, const std::string& documentFileName,
                    const std::vector<std::string>& openDocuments, const TUserToolHost& host);

// The context help of a highlighter: its file (section "Settings", keys
// "HelpApp" and "HelpAppParam") and the word. The parameters are split into
// arguments and every "%%keyword" (any case) replaced inside them, so the
// word is one argument whatever it holds. False when the file or the program
// is missing.
bool ContextHelpCommand(const std::string& helpFile, const std::string& word, std::string& program,
                        std::vector<std::string>& arguments);

// Starts a program with arguments in a folder (empty: the current one), in a
// session of its own, without a shell, and reaps it when it ends. 0 or errno;
// the child's id in pid.
int SpawnDetached(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder, int& pid);

}  // namespace inkora
