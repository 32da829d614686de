#include "dialogs/SynEditOptionsPages.h"

#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwCp1252.h"
#include "kw/kwLibrary.h"
#include "shell/GeneralDataFiles.h"
#include "shell/GeneralDataModule.h"
#include "shell/InkoraGeneral.h"
#include "shell/uAssoc.h"
#include "dialogs/SynHighlighterAny.h"
#include "dialogs/SynHighlighterStock.h"
#include "lumora/SynHighlighterLM.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace inkora {

namespace {

constexpr int32_t DEFAULT_MAX_UNDO = 2048;  // what a text that is no number gives
constexpr int32_t DEFAULT_GUTTER_WIDTH = 30;
constexpr int32_t DEFAULT_LINE_SPACING = 0;
constexpr int32_t DEFAULT_TAB_WIDTH = 8;
constexpr int32_t DEFAULT_RIGHT_EDGE = 80;
constexpr int32_t DEFAULT_DEBUGGER_PORT = 8556;
constexpr int32_t DEFAULT_SUPPORT_PORT = 8665;

const char* const HINT_PREFIX = "[Hint] ";
const char* const WARNING_PREFIX = "[Warning] ";
const char* const ERROR_PREFIX = "[Error] ";

std::vector<std::string> splitLines(const std::string& text) {
    kw::TStringList list;
    list.SetText(text);
    return list.Items();
}

void raiseIfFailed(int error, const std::string& fileName) {
    if (error != 0)
        throw kw::EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
}

}  // namespace

bool OptionHasCheckBox(TSynEditorOption option) {
    return option != eoScrollHintFollows && option != eoSpecialLineDefaultFg && option != eoTabIndent;
}

int32_t WholeNumberOr(const std::string& text, int32_t fallback) {
    size_t first = text.find_first_not_of(' ');
    size_t last = text.find_last_not_of(' ');
    if (first == std::string::npos) return fallback;
    const char* begin = text.data() + first;
    const char* end = text.data() + last + 1;
    if (*begin == '+') ++begin;
    int32_t value = 0;
    auto result = std::from_chars(begin, end, value);
    return result.ec == std::errc() && result.ptr == end ? value : fallback;
}

bool ValidRightEdge(const std::string& text) { return WholeNumberOr(text, 0) > 0; }

int DelayToPosition(int32_t milliseconds) { return std::clamp((milliseconds - 500) / 100, 0, 20); }
int32_t PositionToDelay(int position) { return std::clamp(position, 0, 20) * 100 + 500; }

std::string LastCheckedText(kw::TDateTime lastChecked) {
    if (lastChecked == 1) return "Never";
    return kw::DateTimeToStr(lastChecked).substr(0, 10);
}

kw::TDateTime ReadLastChecked() {
    return kw::IniReadDateTime(DataFilePath(DataFile::WebUpdate), "config", "lastchecked", 1);
}

void WriteLastChecked(kw::TDateTime value) {
    kw::IniWriteDateTime(DataFilePath(DataFile::WebUpdate), "config", "lastchecked", value);
}

namespace {

bool SameColours(const TSynCustomHighlighter& a, const TSynCustomHighlighter& b) {
    if (a.GetAttribCount() != b.GetAttribCount() || a.ActiveLineColor() != b.ActiveLineColor()) return false;
    for (int i = 0; i < a.GetAttribCount(); ++i) {
        const TSynHighlighterAttributes* x = a.GetAttribute(i);
        const TSynHighlighterAttributes* y = b.GetAttribute(i);
        if (x->Foreground() != y->Foreground() || x->Background() != y->Background() || x->Style() != y->Style())
            return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<TSynCustomHighlighter> CopyHighlighter(TdmIKG& dm, int index) {
    TSynCustomHighlighter* source = dm.GetHighlighter(index);
    std::unique_ptr<TSynCustomHighlighter> copy;
    if (dynamic_cast<TSynLumoraSyn*>(source) != nullptr) {
        copy = std::make_unique<TSynLumoraSyn>();
    } else if (auto* stock = dynamic_cast<TSynStockSyn*>(source)) {
        copy = std::make_unique<TSynStockSyn>(stock->Row());
    } else if (dynamic_cast<TSynAnySyn*>(source) != nullptr && index >= TdmIKG::BUILTIN_HIGHLIGHTER_COUNT &&
               index - TdmIKG::BUILTIN_HIGHLIGHTER_COUNT < dm.FCustomHighlighters.Count()) {
        auto any = std::make_unique<TSynAnySyn>();
        try {
            any->LoadLanguageFile(GetDataFolder() + "Highlighters/" +
                                  dm.FCustomHighlighters.ValueFromIndex(index - TdmIKG::BUILTIN_HIGHLIGHTER_COUNT));
        } catch (const kw::Exception&) {
            return nullptr;
        }
        copy = std::move(any);
    } else {
        return nullptr;
    }
    copy->Assign(*source);
    return copy;
}

// --- filling ------------------------------------------------------------------------------------

void FillOptionsPages(TOptionsPages& p, const TSynEditorOptionsContainer& c, TdmIKG& dm) {
    const TGenOptions& g = dm.GenOptions;
    const TLMOptions& lm = dm.LMOptions;
    // Editor - Options
    p.edtUndo = std::to_string(c.MaxUndo);
    for (int bit = 0; bit < SYN_OPTION_COUNT; ++bit) p.Flags[bit] = c.HasOption(TSynEditorOption(bit));
    p.cInsertCaret = c.InsertCaret;
    p.cOverwriteCaret = c.OverwriteCaret;
    p.cbxTrimEOF = g.TrimEOF;
    p.ckWantTabs = c.WantTabs;
    p.ckMiddleBtnPaste = g.MiddleMousePaste;
    // Editor - Display
    p.ckGutterVisible = c.Gutter.Visible;
    p.ckGutterAutosize = c.Gutter.AutoSize;
    p.sbGutterColor = c.Gutter.Color;
    p.edtGutterWidth = std::to_string(c.Gutter.Width);
    p.cbGutterFont = c.Gutter.UseFontStyle;
    p.GutterFont = c.Gutter.Font;
    p.ckGutterShowLineNumbers = c.Gutter.ShowLineNumbers;
    p.ckGutterStartAtZero = c.Gutter.ZeroStart;
    p.ckGutterShowLeaderZeros = c.Gutter.LeadingZeros;
    p.cbxShowAllNumbers = g.ShowAllLineNumbers;
    p.cbxGutterChangedLines = g.GutterModifiedLine;
    p.sbUnsavedChangesColor = g.UnsavedChangesColor;
    p.sbSavedChangesColor = g.SavedChangesColor;
    p.sbRightEdgeColor = c.RightEdgeColor;
    p.eRightEdge = std::to_string(g.RightEdge);
    p.cbxRightEdgeVisible = g.RightEdgeVisible;
    p.cbxWordWrapRightEdge = g.WordWrapRightEdge;
    p.eLineSpacing = std::to_string(c.ExtraLineSpacing);
    p.eTabWidth = std::to_string(c.TabWidth);
    p.ckBookmarkKeys = c.BookmarkEnableKeys;
    p.ckBookmarkVisible = c.BookmarkGlyphsVisible;
    p.EditorFont = c.Font;
    p.cbxIndividualEditorStatusBars = g.IndividualEditorStatusBars;
    // Editor - Keystrokes
    p.Keystrokes = c.Keystrokes;
    // Editor - Miscellaneous
    p.sbEditorFlavourColor = g.EditorColor;
    p.cbxShowRuler = g.ShowRuler;
    p.cbxWordWrap = g.WordWrap;
    p.cbxTokenMatch = g.MatchTokens;
    p.cbxSplitViewEditorEnabled = g.SplitViewEditable;
    p.rbToolTipSelLength = g.SelLengthTooltip;
    p.cbxFloatingToolbars = g.AllowFloatingToolbars;
    p.rbLRGImages = g.LargeToolbarIcons;
    p.cbxCreateBackups = g.CreateBackups;
    p.AutoNewFileTypes = splitLines(dm.GetSortedLanguageList(false));
    p.cbAutoNewFileType = g.AutoNewFileTypeName;
    p.cbxAutoSave = g.TimedSave;
    p.cbAutoSaveInterval = std::clamp(int(g.TimedSaveInterval), 0, 3);
    p.cbxNoSaveClose = g.NoSaveCloseEnabled;
    p.rbFlashOnAction = g.FlashOnAction;
    p.rbOpenFolderProgramStartup = g.OpenFileLocation == 1;
    // Spell Checker
    p.cbxSpellcheckerEnabled = g.SpellCheckerEnabled;
    p.lbSPCLanguages = splitLines(GetDictionaryList());
    p.lblDefaultSPCLanguage = g.SpellCheckerLanguage;
    // Code Wizard
    p.tbCodeCompletion = DelayToPosition(g.CodeCompleteDelay);
    p.tbTooltipParams = DelayToPosition(g.ParamToolTipDelay);
    p.cbxCCKeyonly = g.CodeCompleteKeyboardOnly;
    p.cbxTTPKeyonly = g.ParamToolTipKeyboardOnly;
    p.sbMatchedColor = g.MatchedTokenColor;
    p.sbUnMatchedColor = g.UnMatchedTokenColor;
    // Automatic Updates
    p.cbxAutoUpdateCheckEnabled = g.AutoUpdateNotify;
    p.cbxAutoInstallUpdate = g.AutoUpdateDownload;
    p.cbAutoUpdateCheckPeriod = std::clamp(int(g.AutoUpdateCheckPeriod), 0, 3);
    p.LastChecked = ReadLastChecked();
    p.lblLastCheckedDate = LastCheckedText(p.LastChecked);
    // Lumora! pages
    p.clbHWE.clear();
    for (int i = 0; i < lm.HintCount(); ++i) p.clbHWE.emplace_back(HINT_PREFIX + lm.GetHint(i).Name, lm.GetHint(i).Enabled);
    for (int i = 0; i < lm.WarningCount(); ++i)
        p.clbHWE.emplace_back(WARNING_PREFIX + lm.GetWarning(i).Name, lm.GetWarning(i).Enabled);
    for (int i = 0; i < lm.ErrorCount(); ++i)
        p.clbHWE.emplace_back(ERROR_PREFIX + lm.GetError(i).Name, lm.GetError(i).Enabled);
    p.cbxSaveErrorWarning = lm.SaveErrorWarning;
    p.cbxACLineNum = lm.ACLineNum;
    p.cxExclusionsEnabled = lm.ExclusionsEnabled;
    p.lvGlobalExclusions.clear();
    for (const std::string& line : dm.FExclusions.Items()) {
        if (line.rfind("#exclude", 0) != 0) continue;
        auto equals = line.find('=');
        std::string type = line.substr(8, equals == std::string::npos ? std::string::npos : equals - 8);
        size_t first = type.find_first_not_of(' '), last = type.find_last_not_of(' ');
        type = first == std::string::npos ? std::string() : type.substr(first, last - first + 1);
        p.lvGlobalExclusions.emplace_back(type, equals == std::string::npos ? std::string() : line.substr(equals + 1));
    }
    p.cbxAutoStartDebug = lm.AutoStartDebugger;
    p.edtDebugPort = std::to_string(lm.DebuggerPort);
    p.cbxLMToolTipEval = lm.LMToolTipEval;
    p.cbxLogLMDebugger = lm.LogLMDebugger;
    p.cbDebuggerLogLevels = std::clamp(int(lm.LogDebuggerLevel), 0, 10);
    p.cbxLMSupport = lm.LMSupport;
    p.edtLMSupportPort = std::to_string(lm.LMSupportPort);
    p.cbxLogLMSupport = lm.LogLMSupport;
    p.cbSupportLogLevels = std::clamp(int(lm.LogSupportLevel), 0, 10);
    // Languages/Highlighters
    p.FileExtensions = dm.FFileExtensions;
    p.CustomHighlighters.clear();
    for (int i = 0; i < dm.FCustomHighlighters.Count(); ++i)
        p.CustomHighlighters.emplace_back(dm.FCustomHighlighters.Names(i), dm.FCustomHighlighters.ValueFromIndex(i));
    p.Languages.clear();
    for (int i = 0; i < dm.GetHighlighterCount(); ++i) {
        std::string name = dm.GetLanguageName(i);
        bool known = std::any_of(p.Languages.begin(), p.Languages.end(),
                                 [&](const TLanguageFiles& language) { return language.Name == name; });
        if (name.empty() || known) continue;
        std::string filter = dm.GetHighlighter(i)->GetDefaultFilter();
        auto bar = filter.find('|');
        p.Languages.push_back(TLanguageFiles{name, dm.GetCodeTemplatesFile(i), dm.GetCompletionCodeFile(i),
                                             dm.GetHelpContextFile(i),
                                             bar == std::string::npos ? std::string() : filter.substr(bar + 1), i,
                                             std::shared_ptr<TSynCustomHighlighter>(CopyHighlighter(dm, i))});
    }
    std::sort(p.Languages.begin(), p.Languages.end(), [](const TLanguageFiles& a, const TLanguageFiles& b) {
        return kw::compareText(a.Name, b.Name) < 0;
    });
    p.OtherLanguageHas = [&dm](const std::string& mask) {
        for (int i = 0; i < dm.GetHighlighterCount(); ++i) {
            std::string masks = dm.GetHighlighterMasks(i);
            std::replace(masks.begin(), masks.end(), '"', ' ');
            if (kw::MatchesMaskList(mask, masks, ';')) return true;
        }
        return false;
    };
}

// --- storing --------------------------------------------------------------------------------------

void PutEditorPages(const TOptionsPages& p, TSynEditorOptionsContainer& c) {
    c.MaxUndo = WholeNumberOr(p.edtUndo, DEFAULT_MAX_UNDO);
    for (int bit = 0; bit < SYN_OPTION_COUNT; ++bit)
        if (OptionHasCheckBox(TSynEditorOption(bit))) c.SetOption(TSynEditorOption(bit), p.Flags[bit]);
    c.InsertCaret = TSynEditCaretType(std::clamp(p.cInsertCaret, 0, 3));
    c.OverwriteCaret = TSynEditCaretType(std::clamp(p.cOverwriteCaret, 0, 3));
    c.WantTabs = p.ckWantTabs;
    c.Gutter.Visible = p.ckGutterVisible;
    c.Gutter.AutoSize = p.ckGutterAutosize;
    c.Gutter.Color = p.sbGutterColor;
    c.Gutter.Width = WholeNumberOr(p.edtGutterWidth, DEFAULT_GUTTER_WIDTH);
    c.Gutter.UseFontStyle = p.cbGutterFont;
    c.Gutter.Font = p.GutterFont;
    c.Gutter.ShowLineNumbers = p.ckGutterShowLineNumbers;
    c.Gutter.ZeroStart = p.ckGutterStartAtZero;
    c.Gutter.LeadingZeros = p.ckGutterShowLeaderZeros;
    c.RightEdgeColor = p.sbRightEdgeColor;
    c.ExtraLineSpacing = WholeNumberOr(p.eLineSpacing, DEFAULT_LINE_SPACING);
    c.TabWidth = WholeNumberOr(p.eTabWidth, DEFAULT_TAB_WIDTH);
    c.BookmarkEnableKeys = p.ckBookmarkKeys;
    c.BookmarkGlyphsVisible = p.ckBookmarkVisible;
    c.Font = p.EditorFont;
    c.Keystrokes.Items = p.Keystrokes.Items;
}

bool StoreOptionsPages(const TOptionsPages& p, TSynEditorOptionsContainer& c, TdmIKG& dm) {
    PutEditorPages(p, c);
    TGenOptions& g = dm.GenOptions;
    TLMOptions& lm = dm.LMOptions;
    // 1. A restart is needed when the support runtime or a port changed.
    int32_t debuggerPort = WholeNumberOr(p.edtDebugPort, DEFAULT_DEBUGGER_PORT);
    int32_t supportPort = WholeNumberOr(p.edtLMSupportPort, DEFAULT_SUPPORT_PORT);
    bool restart = p.cbxLMSupport != lm.LMSupport || debuggerPort != lm.DebuggerPort || supportPort != lm.LMSupportPort;
    // 2. The container's edge: the column when shown, else 0.
    int32_t rightEdge = WholeNumberOr(p.eRightEdge, DEFAULT_RIGHT_EDGE);
    c.RightEdge = p.cbxRightEdgeVisible ? rightEdge : 0;
    // 3. (the caller copies the container into the editing controls)
    // 4. The typed column is kept also while the edge is hidden.
    g.RightEdge = rightEdge;
    // 5. Lint checks, by the prefix of each row.
    int hints = lm.HintCount(), warnings = lm.WarningCount();
    for (size_t row = 0; row < p.clbHWE.size(); ++row) {
        const auto& [text, enabled] = p.clbHWE[row];
        int index = int(row);
        if (text.rfind("[Hint]", 0) == 0 && index < hints) {
            HWERec rec = lm.GetHint(index);
            rec.Enabled = enabled;
            lm.SetHint(index, rec);
        } else if (text.rfind("[Warni", 0) == 0 && index - hints >= 0 && index - hints < warnings) {
            HWERec rec = lm.GetWarning(index - hints);
            rec.Enabled = enabled;
            lm.SetWarning(index - hints, rec);
        } else if (text.rfind("[Error", 0) == 0 && index - hints - warnings >= 0 &&
                   index - hints - warnings < lm.ErrorCount()) {
            HWERec rec = lm.GetError(index - hints - warnings);
            rec.Enabled = enabled;
            lm.SetError(index - hints - warnings, rec);
        }
    }
    // 6. Custom highlighters, saved and loaded again.
    dm.FCustomHighlighters.Clear();
    for (const auto& [name, file] : p.CustomHighlighters) dm.FCustomHighlighters.Add(name + "=" + file);
    raiseIfFailed(dm.FCustomHighlighters.SaveToFile(DataFilePath(DataFile::Highlighters)),
                  DataFilePath(DataFile::Highlighters));
    dm.LoadCustomHighlighters();
    // 7. Extra file extensions.
    dm.FFileExtensions = p.FileExtensions;
    raiseIfFailed(dm.FFileExtensions.SaveToFile(DataFilePath(DataFile::FileExtensions)),
                  DataFilePath(DataFile::FileExtensions));
    // 8. Exclusions.
    dm.FExclusions.Clear();
    for (const auto& [type, items] : p.lvGlobalExclusions) dm.FExclusions.Add("#exclude " + type + "=" + items);
    raiseIfFailed(dm.FExclusions.SaveToFile(DataFilePath(DataFile::Exclusions)), DataFilePath(DataFile::Exclusions));
    // 9. Lumora options; the program files follow the support runtime's switch.
    lm.SaveErrorWarning = p.cbxSaveErrorWarning;
    lm.ACLineNum = p.cbxACLineNum;
    lm.ExclusionsEnabled = p.cxExclusionsEnabled;
    lm.AutoStartDebugger = p.cbxAutoStartDebug;
    lm.DebuggerPort = debuggerPort;
    lm.LMToolTipEval = p.cbxLMToolTipEval;
    lm.LogLMDebugger = p.cbxLogLMDebugger;
    lm.LogDebuggerLevel = std::clamp(p.cbDebuggerLogLevels, 0, 10);
    lm.LMSupport = p.cbxLMSupport;
    lm.LMSupportPort = supportPort;
    lm.LogLMSupport = p.cbxLogLMSupport;
    lm.LogSupportLevel = std::clamp(p.cbSupportLogLevels, 0, 10);
    lm.SaveToFile();
    if (InstalledMode() && Assoc != nullptr) {
        try {
            SetExtensionAssociated(".qd", lm.LMSupport);
            SetExtensionAssociated(".lm", lm.LMSupport);
            NotifyAssociationsChanged();
        } catch (...) {
            // Associations are a convenience; failing them changes no option.
        }
    }
    // 10. General options of every page, and the cleared last-checked date.
    g.TrimEOF = p.cbxTrimEOF;
    g.MiddleMousePaste = p.ckMiddleBtnPaste;
    g.NoGutterSelect = p.Flags[eoNoGutterSelect];
    g.ShowAllLineNumbers = p.cbxShowAllNumbers;
    g.GutterModifiedLine = p.cbxGutterChangedLines;
    g.UnsavedChangesColor = p.sbUnsavedChangesColor;
    g.SavedChangesColor = p.sbSavedChangesColor;
    g.RightEdgeVisible = p.cbxRightEdgeVisible;
    g.WordWrapRightEdge = p.cbxWordWrapRightEdge;
    g.IndividualEditorStatusBars = p.cbxIndividualEditorStatusBars;
    g.EditorColor = p.sbEditorFlavourColor;
    g.ShowRuler = p.cbxShowRuler;
    g.WordWrap = p.cbxWordWrap;
    g.MatchTokens = p.cbxTokenMatch;
    g.SplitViewEditable = p.cbxSplitViewEditorEnabled;
    g.SelLengthTooltip = p.rbToolTipSelLength;
    g.AllowFloatingToolbars = p.cbxFloatingToolbars;
    g.LargeToolbarIcons = p.rbLRGImages;
    g.CreateBackups = p.cbxCreateBackups;
    g.AutoNewFileTypeName = p.cbAutoNewFileType;
    g.TimedSave = p.cbxAutoSave;
    g.TimedSaveInterval = std::clamp(p.cbAutoSaveInterval, 0, 3);
    g.NoSaveCloseEnabled = p.cbxNoSaveClose;
    g.FlashOnAction = p.rbFlashOnAction;
    g.OpenFileLocation = p.rbOpenFolderProgramStartup ? 1 : 0;
    g.SpellCheckerEnabled = p.cbxSpellcheckerEnabled;
    g.SpellCheckerLanguage = p.lblDefaultSPCLanguage;
    g.CodeCompleteDelay = PositionToDelay(p.tbCodeCompletion);
    g.ParamToolTipDelay = PositionToDelay(p.tbTooltipParams);
    g.CodeCompleteKeyboardOnly = p.cbxCCKeyonly;
    g.ParamToolTipKeyboardOnly = p.cbxTTPKeyonly;
    g.MatchedTokenColor = p.sbMatchedColor;
    g.UnMatchedTokenColor = p.sbUnMatchedColor;
    g.AutoUpdateNotify = p.cbxAutoUpdateCheckEnabled;
    g.AutoUpdateDownload = p.cbxAutoInstallUpdate;
    g.AutoUpdateCheckPeriod = TUpdateCheckPeriod(std::clamp(p.cbAutoUpdateCheckPeriod, 0, 3));
    if (p.lblLastCheckedDate.empty() && p.LastChecked > 1) WriteLastChecked(1);
    g.SaveToFile();
    // 11. The container.
    c.SaveToFile(DataFilePath(DataFile::Options));
    // 12. The highlighter copies: each real highlighter takes its copy's
    // colours and keeps them in its colours file. A copy of a custom
    // highlighter goes back only where the rebuilt table still holds a
    // highlighter of its language at its index.
    for (const TLanguageFiles& language : p.Languages) {
        if (!language.Copy || language.HighlighterIndex < 0 || language.HighlighterIndex >= dm.GetHighlighterCount())
            continue;
        if (dm.GetLanguageName(language.HighlighterIndex) != language.Name) continue;
        TSynCustomHighlighter* real = dm.GetHighlighter(language.HighlighterIndex);
        if (SameColours(*real, *language.Copy)) continue;  // unchanged: no file is written
        real->Assign(*language.Copy);
        kw::forceFolders(kw::extractFilePath(dm.GetColorsFile(language.HighlighterIndex)));
        real->SaveToFile(dm.GetColorsFile(language.HighlighterIndex));
    }
    // 13. The staged language files replace the real ones.
    CommitStagedFiles();
    return restart;
}

void CancelOptionsPages() { DiscardStagedFiles(); }

}  // namespace inkora
