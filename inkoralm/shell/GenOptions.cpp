#include "GenOptions.h"

#include "InkoraGeneral.h"
#include "kw/kwFiles.h"

#include <climits>
#include <unistd.h>

namespace inkora {

using kw::Published;

const std::vector<kw::TPublished<TGenOptions>>& TGenOptions::PublishedProperties() {
    static const std::vector<kw::TPublished<TGenOptions>> table = {
        Published<&TGenOptions::AutoNewFileType>("AutoNewFileType"),
        Published<&TGenOptions::MatchTokens>("MatchTokens"),
        Published<&TGenOptions::MatchedTokenColor>("MatchedTokenColor"),
        Published<&TGenOptions::UnMatchedTokenColor>("UnMatchedTokenColor"),
        Published<&TGenOptions::CodeCompleteDelay>("CodeCompleteDelay"),
        Published<&TGenOptions::ParamToolTipDelay>("ParamToolTipDelay"),
        Published<&TGenOptions::EditorColor>("EditorColor"),
        Published<&TGenOptions::SpellCheckerEnabled>("SpellCheckerEnabled"),
        Published<&TGenOptions::SpellCheckerLanguage>("SpellCheckerLanguage"),
        Published<&TGenOptions::LargeToolbarIcons>("LargeToolbarIcons"),
        Published<&TGenOptions::AllowFloatingToolbars>("AllowFloatingToolbars"),
        Published<&TGenOptions::CreateBackups>("CreateBackups"),
        Published<&TGenOptions::ShowRuler>("ShowRuler"),
        Published<&TGenOptions::WordWrap>("WordWrap"),
        Published<&TGenOptions::CodeCompleteKeyboardOnly>("CodeCompleteKeyboardOnly"),
        Published<&TGenOptions::ParamToolTipKeyboardOnly>("ParamToolTipKeyboardOnly"),
        Published<&TGenOptions::TimedSave>("TimedSave"),
        Published<&TGenOptions::TimedSaveInterval>("TimedSaveInterval"),
        Published<&TGenOptions::MiddleMousePaste>("MiddleMousePaste"),
        Published<&TGenOptions::RightEdge>("RightEdge"),
        Published<&TGenOptions::RightEdgeVisible>("RightEdgeVisible"),
        Published<&TGenOptions::WordWrapRightEdge>("WordWrapRightEdge"),
        Published<&TGenOptions::SplitViewEditable>("SplitViewEditable"),
        Published<&TGenOptions::ActiveLineVisible>("ActiveLineVisible"),
        Published<&TGenOptions::NoSaveCloseEnabled>("NoSaveCloseEnabled"),
        Published<&TGenOptions::GutterModifiedLine>("GutterModifiedLine"),
        Published<&TGenOptions::SavedChangesColor>("SavedChangesColor"),
        Published<&TGenOptions::UnsavedChangesColor>("UnsavedChangesColor"),
        Published<&TGenOptions::AutoNewFileTypeName>("AutoNewFileTypeName"),
        Published<&TGenOptions::IndividualEditorStatusBars>("IndividualEditorStatusBars"),
        Published<&TGenOptions::ShowAllLineNumbers>("ShowAllLineNumbers"),
        Published<&TGenOptions::SelLengthTooltip>("SelLengthTooltip"),
        Published<&TGenOptions::TrimEOF>("TrimEOF"),
        Published<&TGenOptions::AutoUpdateNotify>("AutoUpdateNotify"),
        Published<&TGenOptions::AutoUpdateDownload>("AutoUpdateDownload"),
        Published<&TGenOptions::AutoUpdateCheckPeriod>("AutoUpdateCheckPeriod"),
        Published<&TGenOptions::NoGutterSelect>("NoGutterSelect"),
        Published<&TGenOptions::FlashOnAction>("FlashOnAction"),
        Published<&TGenOptions::OpenFileLocation>("OpenFileLocation"),
    };
    return table;
}

void TGenOptions::Assign(const TGenOptions& source) {
    AssignPublished(source);
    FixAutoNewFileType();
}

void TGenOptions::FixAutoNewFileType() {
    if (AutoNewFileType != -1) AutoNewFileTypeName = LanguageNameOf ? LanguageNameOf(AutoNewFileType) : std::string();
    AutoNewFileType = -1;
}

void TGenOptions::LoadFromFile(const std::string& fileName) {
    std::string path = fileName.empty() ? DataFilePath(DataFile::GenOps) : fileName;
    TGenOptions fresh;
    fresh.LanguageNameOf = LanguageNameOf;
    kw::LoadComponentFromFile(path, fresh);
    Assign(fresh);
    FixAutoNewFileType();
}

void TGenOptions::SaveToFile(const std::string& fileName) {
    std::string path = fileName.empty() ? DataFilePath(DataFile::GenOps) : fileName;
    ClearAutoNewFileType();
    kw::SaveComponentToFile(*this, path);
}

std::string TGenOptions::GetDefaultOpenFolder() const {
    if (OpenFileLocation == 1) {
        char buffer[4096];
        return ::getcwd(buffer, sizeof buffer) != nullptr ? kw::includeTrailingPathDelimiter(buffer) : std::string();
    }
    return GetSpecialFolderPath(SpecialFolder::Personal);
}

}  // namespace inkora
