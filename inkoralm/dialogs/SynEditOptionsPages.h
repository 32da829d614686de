// The program options dialog's pages as data: every control's value, filled
// from the option objects before the dialog shows and stored back, in a fixed
// order, after OK. The dialog window only shows these values; everything a
// test can check about what the dialog reads and writes is here.
//
// After OK (StoreOptionsPages), in this order: the restart check; the
// container's right edge; the right-edge column into the general options;
// the lint-check rows; the custom highlighters (saved, then reloaded); the
// extra file extensions; the exclusion list; the Lumora options (saved);
// the general options and the last-checked date (saved); the container
// (saved to "InkoraLM.options"); the staged language files committed.
// After Cancel (CancelOptionsPages) only the staged language files are
// deleted: every option file stays as it was, byte for byte.
#pragma once

#include "dialogs/SynEditOptionsContainer.h"
#include "kw/kwDateTime.h"
#include "kw/kwStrings.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace inkora {

class TdmIKG;
class TSynCustomHighlighter;

// A new highlighter of the same class with the same settings; null for a
// class that cannot be copied.
std::unique_ptr<TSynCustomHighlighter> CopyHighlighter(TdmIKG& dataModule, int index);

constexpr const char* RESTART_MESSAGE =
    "You have modified an option that requires InkoraLM to be restarted before it can take affect.";
constexpr const char* RIGHT_EDGE_MESSAGE = "Right Edge value must be greater than 1";

// The option flags that have a check box on "Editor - Options" (the others
// keep the value they had).
bool OptionHasCheckBox(TSynEditorOption option);

// A text as a whole number, or the fallback when it is not one.
int32_t WholeNumberOr(const std::string& text, int32_t fallback);
// The right-edge column's rule: a whole number above 0.
bool ValidRightEdge(const std::string& text);
// Track-bar position of a delay in milliseconds (0..20), and back.
int DelayToPosition(int32_t milliseconds);
int32_t PositionToDelay(int position);

// "Never" for the value 1, else the date (yyyy-mm-dd).
std::string LastCheckedText(kw::TDateTime lastChecked);
// The updater's last check ("lastchecked" of section "config" in the data
// folder's "Inkora.WebUpdate"), 1 when never.
kw::TDateTime ReadLastChecked();
void WriteLastChecked(kw::TDateTime value);

// One language of the language pages: its name and its files.
struct TLanguageFiles {
    std::string Name;
    std::string Templates, Completion, Help;
    std::string StandardMasks;  // the masks of the highlighter's own filter
    int HighlighterIndex = -1;  // its index in the data module's table
    // The copy the Colors page edits (owned by the pages); the real
    // highlighter takes its colours only after OK.
    std::shared_ptr<TSynCustomHighlighter> Copy;
};

struct TOptionsPages {
    // Editor - Options
    std::string edtUndo;
    bool Flags[SYN_OPTION_COUNT] = {};  // the check boxes of the option flags
    int cInsertCaret = 0, cOverwriteCaret = 3;
    bool cbxTrimEOF = false, ckWantTabs = true, ckMiddleBtnPaste = false;
    // Editor - Display
    bool ckGutterVisible = true, ckGutterAutosize = false;
    uint32_t sbGutterColor = 0;
    std::string edtGutterWidth;
    bool cbGutterFont = true;
    TSynFont GutterFont;
    bool ckGutterShowLineNumbers = false, ckGutterStartAtZero = false, ckGutterShowLeaderZeros = false;
    bool cbxShowAllNumbers = false, cbxGutterChangedLines = false;
    uint32_t sbUnsavedChangesColor = 0, sbSavedChangesColor = 0, sbRightEdgeColor = 0;
    std::string eRightEdge;
    bool cbxRightEdgeVisible = true, cbxWordWrapRightEdge = false;
    std::string eLineSpacing, eTabWidth;
    bool ckBookmarkKeys = true, ckBookmarkVisible = true;
    TSynFont EditorFont;
    bool cbxIndividualEditorStatusBars = false;
    // Editor - Keystrokes
    TSynEditKeyStrokes Keystrokes;
    // Editor - Miscellaneous
    uint32_t sbEditorFlavourColor = 0;
    bool cbxShowRuler = false, cbxWordWrap = false, cbxTokenMatch = false, cbxSplitViewEditorEnabled = false;
    bool rbToolTipSelLength = true, cbxFloatingToolbars = true, rbLRGImages = false, cbxCreateBackups = true;
    std::vector<std::string> AutoNewFileTypes;  // the combo's items
    std::string cbAutoNewFileType;
    bool cbxAutoSave = false;
    int cbAutoSaveInterval = 0;
    bool cbxNoSaveClose = false, rbFlashOnAction = true, rbOpenFolderProgramStartup = false;
    // Spell Checker
    bool cbxSpellcheckerEnabled = true;
    std::vector<std::string> lbSPCLanguages;
    std::string lblDefaultSPCLanguage;
    // Code Wizard
    int tbCodeCompletion = 10, tbTooltipParams = 10;
    bool cbxCCKeyonly = false, cbxTTPKeyonly = false;
    uint32_t sbMatchedColor = 0, sbUnMatchedColor = 0;
    // Automatic Updates
    bool cbxAutoUpdateCheckEnabled = true, cbxAutoInstallUpdate = false;
    int cbAutoUpdateCheckPeriod = 2;
    kw::TDateTime LastChecked = 1;
    std::string lblLastCheckedDate;  // emptied by "Clear Last Checked Date"
    // Lumora! - Options
    std::vector<std::pair<std::string, bool>> clbHWE;  // "[Hint] name", checked
    bool cbxSaveErrorWarning = true, cbxACLineNum = false;
    // Lumora! - Hint and Warning Global Exclusions
    bool cxExclusionsEnabled = true;
    std::vector<std::pair<std::string, std::string>> lvGlobalExclusions;  // type, items
    // Lumora! - Debugger
    bool cbxAutoStartDebug = false;
    std::string edtDebugPort;
    bool cbxLMToolTipEval = false, cbxLogLMDebugger = false;
    int cbDebuggerLogLevels = 10;
    // Lumora! - LM Support
    bool cbxLMSupport = false;
    std::string edtLMSupportPort;
    bool cbxLogLMSupport = false;
    int cbSupportLogLevels = 10;
    // Languages/Highlighters: the extra extensions per language and the custom highlighters (name, file)
    kw::TStringList FileExtensions;
    std::vector<std::pair<std::string, std::string>> CustomHighlighters;
    std::vector<TLanguageFiles> Languages;  // sorted by name, each once
    // True when a highlighter's masks (as the data module holds them) take a file mask.
    std::function<bool(const std::string& mask)> OtherLanguageHas;

    // "Clear Last Checked Date" is enabled only when a check was recorded.
    bool CanClearLastChecked() const { return LastChecked > 1 && !lblLastCheckedDate.empty(); }
    void ClearLastChecked() { lblLastCheckedDate.clear(); }
};

// Fills every page from the container (a copy of the primary editor's
// settings), the general and Lumora options and the data module's lists.
void FillOptionsPages(TOptionsPages& pages, const TSynEditorOptionsContainer& container, TdmIKG& dataModule);

// Writes the container's part of the pages back into it (flags without a
// check box, Color, HideSelection, MaxScrollWidth, SelectedColor and
// WordBreakChars keep their values).
void PutEditorPages(const TOptionsPages& pages, TSynEditorOptionsContainer& container);

// Applies and stores everything after OK (see the header comment); true when
// a setting that needs a restart changed. The caller copies the container
// into the editing controls and shows RESTART_MESSAGE. A file that cannot
// be written raises kw::EFileError after the files before it were written.
bool StoreOptionsPages(const TOptionsPages& pages, TSynEditorOptionsContainer& container, TdmIKG& dataModule);

// After Cancel: deletes the staged language files; nothing else changes.
void CancelOptionsPages();

}  // namespace inkora
