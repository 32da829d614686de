// TGenOptions: the editor's general settings (neither editing-control options
// nor Lumora settings), kept in the data folder's "InkoraLM.genops" as a
// binary component stream of one TGenOptions: the signature, the class name,
// an empty name, each published property that differs from its default (by
// name and typed value, in declaration order), the end markers. With every
// property at its default the object has no properties at all.
#pragma once

#include "kw/kwColors.h"
#include "kw/kwComponent.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace inkora {

enum TUpdateCheckPeriod : uint8_t { cpEveryTime, cpDaily, cpWeekly, cpMonthly, cpNever };

}  // namespace inkora

template <>
struct kw::TEnumIdents<inkora::TUpdateCheckPeriod> {
    static constexpr const char* idents[] = {"cpEveryTime", "cpDaily", "cpWeekly", "cpMonthly", "cpNever"};
};

namespace inkora {

class TGenOptions : public kw::TPublishedComponent<TGenOptions> {
public:
    const char* ClassName() const override { return "TGenOptions"; }
    static const std::vector<kw::TPublished<TGenOptions>>& PublishedProperties();

    // Published properties, in declaration order, with their defaults.
    int32_t AutoNewFileType = -1;  // older index form of the new-file type; never stored
    bool MatchTokens = false;
    kw::TColor MatchedTokenColor = kw::clAqua;
    kw::TColor UnMatchedTokenColor = kw::clYellow;
    int32_t CodeCompleteDelay = 1500;
    int32_t ParamToolTipDelay = 1500;
    kw::TColor EditorColor = kw::clNone;
    bool SpellCheckerEnabled = true;
    std::string SpellCheckerLanguage = "English";
    bool LargeToolbarIcons = false;
    bool AllowFloatingToolbars = true;
    bool CreateBackups = true;
    bool ShowRuler = false;
    bool WordWrap = false;
    bool CodeCompleteKeyboardOnly = false;
    bool ParamToolTipKeyboardOnly = false;
    bool TimedSave = false;
    int32_t TimedSaveInterval = 0;
    bool MiddleMousePaste = false;
    int32_t RightEdge = 80;
    bool RightEdgeVisible = true;
    bool WordWrapRightEdge = false;
    bool SplitViewEditable = false;
    bool ActiveLineVisible = false;
    bool NoSaveCloseEnabled = false;
    bool GutterModifiedLine = false;
    kw::TColor SavedChangesColor = kw::clLime;
    kw::TColor UnsavedChangesColor = kw::clYellow;
    std::string AutoNewFileTypeName = "Text";
    bool IndividualEditorStatusBars = false;
    bool ShowAllLineNumbers = false;
    bool SelLengthTooltip = true;
    bool TrimEOF = false;
    bool AutoUpdateNotify = true;
    bool AutoUpdateDownload = false;
    TUpdateCheckPeriod AutoUpdateCheckPeriod = cpWeekly;
    bool NoGutterSelect = false;
    bool FlashOnAction = true;
    int32_t OpenFileLocation = 0;

    // The language name of a highlighter table index ("" outside the table);
    // the highlighter registry supplies it. Without it every index is outside.
    std::function<std::string(int index)> LanguageNameOf;

    // Copies every published property, then converts an older index.
    void Assign(const TGenOptions& source);
    // An AutoNewFileType other than -1 becomes AutoNewFileTypeName; AutoNewFileType becomes -1.
    void FixAutoNewFileType();
    void ClearAutoNewFileType() { AutoNewFileType = -1; }

    // Loads the file (default: the data folder's InkoraLM.genops) into a fresh
    // instance with the defaults and takes it over; a missing file leaves the
    // defaults, a damaged one the properties read before the damage. Never raises.
    void LoadFromFile(const std::string& fileName = std::string());
    // Writes the file, replacing an old one; a failure raises kw::EFileError.
    void SaveToFile(const std::string& fileName = std::string());
    // The start folder of the open and save dialogs: the current folder when
    // OpenFileLocation is 1, else the user's documents folder.
    std::string GetDefaultOpenFolder() const;
};

}  // namespace inkora
