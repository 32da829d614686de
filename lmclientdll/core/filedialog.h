// The file dialog a program opens with an "OPEN:" or "SAVE:" file name: the
// client shows the toolkit's modal open or save dialog and answers the chosen
// path (in the client's "@:" notation when the program named a client file),
// or 622 when the user cancels. The toolkit-free part decides the dialog's
// folder, default name and wildcard; the front end registers the dialog.
#pragma once

#include <string>

struct RemoteArgs;

namespace lmclient {

constexpr int FILE_DIALOG_CANCELLED = 622;

struct FileDialogPlan {
    bool open = false;             // "OPEN:" (any case); otherwise a save dialog
    bool overwritePrompt = false;  // "SAVE:"
    std::string title;             // "Open" or "Save"
    std::string directory;
    std::string defaultName;
    std::string wildcard = "*";
    bool clientNotation = false;   // the answer goes back as a client name
};

// The dialog for a mode text and a path specification: 0, or the error of
// mapping a client name (4129).
int planFileDialog(const std::string& mode, const std::string& specification, FileDialogPlan* plan);

// Shows the dialog: true with the chosen path, false when cancelled.
using FileDialogShower = bool (*)(const FileDialogPlan& plan, std::string* chosen);
void setFileDialogShower(FileDialogShower shower);

// 0 with the chosen path (at most 512 bytes), 622 when cancelled (result
// empty), or a path conversion's error.
int showFileDialog(const std::string& mode, const std::string& specification, std::string* result);

// FILEDIALOG_CALL: mode text and path specification in, result and path out.
void fileDialogCall(const RemoteArgs& args);

}  // namespace lmclient
