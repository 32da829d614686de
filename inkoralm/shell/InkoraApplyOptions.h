// What the general options make of the main window's controls: timers, the
// right edge, change marks, status bars, the auto-save interval and the
// editor colour with its two tab colours. The window applies the result at
// set-up and after the options change (InkoraApplyOptions_wx.cpp).
#pragma once

#include "kw/kwColors.h"

#include <cstdint>
#include <string>

namespace inkora {

class TGenOptions;
class TSynSpellCheck;

struct TAppliedOptions {
    int CodeProposalInterval = 0;  // milliseconds
    bool CodeProposalTimer = true;  // off: the list opens by key only
    int ParamLookupInterval = 0;
    bool ParamLookupTimer = true;
    bool IndividualStatusBars = false;
    int RightEdge = 0;  // 0: no edge line
    bool WrapAtRightEdge = false;
    bool ChangeMarks = false;
    kw::TColor UnsavedChangesColor = 0;
    kw::TColor SavedChangesColor = 0;
    bool AutoSave = false;
    int AutoSaveInterval = 60000;  // milliseconds
    bool SelectionLengthPane = true;
    // The editor colour (button face for "none") and the tab colours made
    // from it: darkened and lightened by 20.
    kw::TColor EditorColor = 0;
    kw::TColor DarkTabColor = 0;
    kw::TColor LightTabColor = 0;
};

TAppliedOptions AppliedOptions(const TGenOptions& options);

// The auto-save timer's interval for the options' choice: 1 two minutes,
// 2 five, 3 ten, anything else one minute.
int AutoSaveIntervalMs(int32_t choice);

// The spell checker after the options: its dictionary unloaded, and when
// spell checking is on, the attribute "Text" checked, the data folder's
// Dictionary and UserDictionary folders and the language's dictionary loaded.
// A language without dictionary there becomes "English"; the result is true
// when the options changed that way (the caller saves them at once).
bool ApplySpellCheckerOptions(TSynSpellCheck& checker, TGenOptions& options, const std::string& dataFolder);

}  // namespace inkora
