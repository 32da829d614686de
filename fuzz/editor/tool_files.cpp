// Files and replies from outside for the editor's tools: update-service
// replies (decoded and taken as a check's result with an empty vault), user
// tools files and macro files must never crash or hang, whatever the bytes.
#include "kw/kwBaseUpdater2.h"
#include "kw/kwExceptions.h"
#include "shell/MacroRecorder.h"
#include "shell/UserTools.h"

#include <cstdint>
#include <string>

namespace {

// An updater that never goes to the network; no vault folder, so nothing is listed or deleted.
class OfflineUpdater : public kw::TBaseUpdater2 {
protected:
    void DoCheck(kw::TDateTime) override {}
    void DoGet(const std::vector<std::string>&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> lines;
    if (kw::DecodeUpdateReply(text, lines)) {
        OfflineUpdater updater;
        updater.CheckCompleted(lines);
        (void)updater.GetUpdateDescription();
        for (const std::string& line : updater.NewFiles()) updater.FileDownloaded(kw::ReplyLineName(line));
        updater.GetCompleted();
    }
    std::vector<inkora::TToolsCollectionItem> tools;
    if (inkora::ParseUserToolsText(text, tools)) (void)inkora::UserToolsText(tools);
    for (const inkora::TToolsCollectionItem& tool : tools) (void)inkora::BuildUserToolCommand(tool, "/a b/c;d.lms");
    try {
        (void)inkora::TMacroRecorder::FromText(text);
    } catch (const kw::Exception&) {
    }
    return 0;
}
