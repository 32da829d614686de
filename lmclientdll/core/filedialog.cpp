// The file dialog's folder, name and wildcard, and its call (see filedialog.h).
#include "filedialog.h"

#include "clientfile_os.h"
#include "remote.h"
#include "session.h"

#include <sys/stat.h>

#include <cstring>
#include <strings.h>

namespace lmclient {

namespace {

FileDialogShower s_shower = nullptr;

// The last separator of a path: "\" in the runtime's names, "/" in ours.
size_t lastSeparator(const std::string& path) { return path.find_last_of("\\/"); }

// 1 a directory, 0 anything else that exists, -1 when it cannot be examined.
int isDirectory(const std::string& path) {
    struct stat info;
    if (path.empty() || ::stat(path.c_str(), &info) != 0) return -1;
    return S_ISDIR(info.st_mode) ? 1 : 0;
}

}  // namespace

void setFileDialogShower(FileDialogShower shower) { s_shower = shower; }

int planFileDialog(const std::string& mode, const std::string& specification, FileDialogPlan* plan) {
    *plan = FileDialogPlan();
    plan->open = strncasecmp(mode.c_str(), "OPEN:", 5) == 0;
    bool save = strncasecmp(mode.c_str(), "SAVE:", 5) == 0;
    plan->overwritePrompt = save;
    plan->title = plan->open ? "Open" : "Save";
    std::string path = specification;
    plan->clientNotation = isRemotePath(specification.c_str());
    if (plan->clientNotation) {
        if (int rc = mapClientPath(specification.c_str(), path)) return rc;
    }
    if (specification.find('*') != std::string::npos) {
        size_t cut = lastSeparator(path);
        plan->wildcard = cut == std::string::npos ? path : path.substr(cut + 1);
        path = cut == std::string::npos ? std::string() : path.substr(0, cut);
        if (plan->wildcard.empty()) plan->wildcard = "*";
    }
    switch (isDirectory(path)) {
    case 1: plan->directory = path; break;
    case 0: {
        size_t cut = lastSeparator(path);
        plan->defaultName = cut == std::string::npos ? path : path.substr(cut + 1);
        plan->directory = cut == std::string::npos ? std::string() : path.substr(0, cut);
        break;
    }
    default:
        plan->directory.clear();  // cannot be examined: no folder
        break;
    }
    return 0;
}

int showFileDialog(const std::string& mode, const std::string& specification, std::string* result) {
    result->clear();
    FileDialogPlan plan;
    if (int rc = planFileDialog(mode, specification, &plan)) return rc;
    std::string chosen;
    if (!s_shower || !s_shower(plan, &chosen)) return FILE_DIALOG_CANCELLED;
    if (plan.clientNotation) {
        std::string client;
        if (int rc = makeClientPath(chosen.c_str(), client)) return rc;
        chosen = client;
    }
    if (chosen.size() > CLIENT_PATH_SIZE) return 4129;
    *result = chosen;
    return 0;
}

void fileDialogCall(const RemoteArgs& args) {
    std::string mode = args.hasData(0) ? args.text(0) : std::string();
    std::string specification = args.hasData(1) ? args.text(1) : std::string();
    std::string result;
    int rc = showFileDialog(mode, specification, &result);
    sendClientMessage(FILEDIALOG_RET, {remoteInt(rc), remoteText(result.c_str())});
}

}  // namespace lmclient
