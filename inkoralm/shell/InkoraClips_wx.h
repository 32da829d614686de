// TfrmClips, the "Clips Collection " tool window: the clipboard's current
// text, the session clips and the stored clips. X11 has no clipboard-viewer
// chain: the window reads the clipboard every half second while the editor
// is the active application (a change then is a copy made in the editor) and
// once when the editor becomes active again (a change then came from another
// program). Only text is read, and nothing is ever cleared.
#pragma once

#include "shell/InkoraClips.h"

#include <wx/event.h>
#include <wx/panel.h>
#include <wx/timer.h>

#include <functional>
#include <string>

class wxButton;
class wxListBox;
class wxTextCtrl;

namespace kw {
class TkwTreeListViewCtrl;
}

namespace inkora {

class TfrmClips : public wxPanel {
public:
    TfrmClips(wxWindow* parent, const std::string& storedClipsFile);
    ~TfrmClips() override;

    void AddSessionClip(const std::string& text);
    // Puts a text on the clipboard without taking it as a new clip.
    void PutOnClipboard(const std::string& text);
    // Reads the clipboard now; a change counts as the editor's own copy when
    // `mayBeOwn` and IsOwnCopy say so.
    void CheckClipboard(bool mayBeOwn = true);
    // The window's clipboard routine: a text and whether the editor made the copy.
    void ClipboardChanged(const std::string& text, bool ownCopy);

    const TSessionClips& SessionClips() const { return m_session; }
    std::string CurrentClip() const;
    TStoredClips& StoredClips() { return m_stored; }
    // Rebuilds the stored-clips tree from the file.
    void LoadStoredClips();
    // Stores the selected session clip; edits and removes the selected stored clip.
    void StoreSelectedClip();
    void EditSelectedClip();
    void RemoveSelectedClip();
    // Uses the selected stored clip (puts it on the clipboard).
    void UseSelectedStoredClip();
    kw::TkwTreeListViewCtrl* tlvStoredClips = nullptr;
    wxListBox* lbSession = nullptr;
    // The "Stored Clip" dialog (tests script it).
    TStoredClips::TAskClipName AskClipName;
    // Tells whether a clipboard change is the editor's own copy (default:
    // the application is active).
    std::function<bool()> IsOwnCopy;
    // Focuses the primary editor after a clip is used.
    std::function<void()> OnClipUsed;

private:
    void AppActivated(wxActivateEvent& event);
    void RefreshSessionList();
    bool OwnCopy = false;
    TSessionClips m_session;
    TStoredClips m_stored;
    std::string m_lastSeen;
    bool m_seenAny = false;
    bool SelectedStoredClip(std::string& category, std::string& description) const;
    wxTextCtrl* mClipboard = nullptr;
    wxTimer m_poll;
};

}  // namespace inkora
