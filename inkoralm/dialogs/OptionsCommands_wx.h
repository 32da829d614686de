// What the main window's options, key-binding and printing commands keep:
// the key-binding component over the window's actions, the print component
// with its page set-up, and the editing control's options as applied.
#pragma once

#include "dialogs/SynEditOptionsContainer.h"
#include "dialogs/SynEditPrint.h"
#include "kw/kwKeyBindings.h"

#include <memory>
#include <vector>

class wxKeyEvent;
class wxStyledTextCtrl;

namespace inkora {

class TAction;
class TActionList;

class TOptionsCommands {
public:
    TOptionsCommands() = default;
    TOptionsCommands(const TOptionsCommands&) = delete;
    TOptionsCommands& operator=(const TOptionsCommands&) = delete;

    kw::TkwActionKeyBindings kwActionKeyBindings1;
    TSynEditPrint SynEditPrint1;
    // The editing control's settings as last applied (the file's, or the control's own).
    TSynEditorOptionsContainer EditorOptions;
    std::vector<std::unique_ptr<kw::TBindableAction>> Bindables;

    // The control's settings into a container, and a container onto a control.
    static void CaptureEditor(wxStyledTextCtrl* editor, TSynEditorOptionsContainer& container);
    void ApplyToEditor(wxStyledTextCtrl* editor, const TSynEditorOptionsContainer& container);
    // Two-key keystrokes: the first key waits for the second.
    void OnEditorKeyDown(wxKeyEvent& event);
    // The caret of the insert or the overwrite mode, whichever the control is in
    // (the window calls it when the control's state changes).
    void ApplyCaretShape(wxStyledTextCtrl* editor) const;

private:
    TSynEditCaretType m_insertCaret = ctVerticalLine;
    TSynEditCaretType m_overwriteCaret = ctBlock;
    std::vector<TSynEditKeyStroke> m_chords;
    bool m_enhancedHome = false;
    wxStyledTextCtrl* m_chordEditor = nullptr;
    kw::TShortCut m_pendingChord = 0;
};

}  // namespace inkora
