// The toolkit's modal open and save dialog for the file dialog of the core
// (filedialog.h).
#include "filedialog.h"

#include "testevents.h"
#include "textcodec.h"

#include <wx/app.h>
#include <wx/filedlg.h>

namespace lmclient::wx {

namespace {

bool showToolkitFileDialog(const FileDialogPlan& plan, std::string* chosen) {
    long style = (plan.open ? wxFD_OPEN : wxFD_SAVE) | (plan.overwritePrompt ? wxFD_OVERWRITE_PROMPT : 0);
    wxWindow* parent = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
    wxFileDialog dialog(parent, toWx(plan.title), toWx(plan.directory), toWx(plan.defaultName),
                        toWx(plan.wildcard), style);
    // Announced from the modal loop, once the dialog is up.
    std::string title = plan.title;
    if (wxTheApp) wxTheApp->CallAfter([title] { signalTestEvent("dialog shown %s", title.c_str()); });
    int answer = dialog.ShowModal();
    signalTestEvent("dialog closed %s %d", plan.title.c_str(), answer == wxID_OK ? 0 : FILE_DIALOG_CANCELLED);
    if (answer != wxID_OK) return false;
    *chosen = fromWx(dialog.GetPath());
    return true;
}

const bool s_registered = (setFileDialogShower(showToolkitFileDialog), true);

}  // namespace

}  // namespace lmclient::wx
