#include "shell/InkoraApplyOptions.h"

#include "dialogs/SynSpellCheck.h"

#include "shell/GenOptions.h"

#include <algorithm>

namespace inkora {

int AutoSaveIntervalMs(int32_t choice) {
    switch (choice) {
        case 1: return 120000;
        case 2: return 300000;
        case 3: return 600000;
        default: return 60000;
    }
}

TAppliedOptions AppliedOptions(const TGenOptions& options) {
    TAppliedOptions applied;
    // A timer of 0 ms would fire on every pass of the loop.
    applied.CodeProposalInterval = std::max(1, int(options.CodeCompleteDelay));
    applied.CodeProposalTimer = !options.CodeCompleteKeyboardOnly;
    applied.ParamLookupInterval = std::max(1, int(options.ParamToolTipDelay));
    applied.ParamLookupTimer = !options.ParamToolTipKeyboardOnly;
    applied.IndividualStatusBars = options.IndividualEditorStatusBars;
    applied.RightEdge = options.RightEdgeVisible ? std::max(0, int(options.RightEdge)) : 0;
    applied.WrapAtRightEdge = options.WordWrapRightEdge;
    applied.ChangeMarks = options.GutterModifiedLine;
    applied.UnsavedChangesColor = kw::ColorToRGB(options.UnsavedChangesColor);
    applied.SavedChangesColor = kw::ColorToRGB(options.SavedChangesColor);
    applied.AutoSave = options.TimedSave;
    applied.AutoSaveInterval = AutoSaveIntervalMs(options.TimedSaveInterval);
    applied.SelectionLengthPane = !options.SelLengthTooltip;
    applied.EditorColor = kw::ColorToRGB(options.EditorColor == kw::clNone ? kw::clBtnFace : options.EditorColor);
    // Darkening a channel past 0 cannot happen (it divides); lightening is capped at 255.
    applied.DarkTabColor = kw::DarkenColor(applied.EditorColor, 20);
    applied.LightTabColor = kw::LightenColor(applied.EditorColor, 20);
    return applied;
}

bool ApplySpellCheckerOptions(TSynSpellCheck& checker, TGenOptions& options, const std::string& dataFolder) {
    checker.UnloadDictionary();
    if (!options.SpellCheckerEnabled) return false;
    checker.CheckedAttributes = {"Text"};
    checker.SetDictionaryPath(dataFolder + "Dictionary");
    checker.SetUserDirectory(dataFolder + "UserDictionary");
    bool changed = false;
    if (!checker.DictionaryExists(options.SpellCheckerLanguage)) {
        changed = options.SpellCheckerLanguage != "English";
        options.SpellCheckerLanguage = "English";
    }
    checker.LoadDictionary(options.SpellCheckerLanguage);
    return changed;
}

}  // namespace inkora
