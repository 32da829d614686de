// The combo box control: the toolkit's combo box showing the items of a
// ComboItems table, completing what the user types with the first item that
// begins with it (the completed part selected, so typing on replaces it).
//
// Its keys: while the control takes part in an input, Enter and Escape
// work in the open list (Escape there closes it and queues 26, which puts
// the entry's text back; where the toolkit's open list keeps the keyboard
// to itself, as GTK's does, Escape just closes it and the text stays as it
// was); with the list closed they, Tab, the paging and
// function keys and the plain Up and Down arrows go to the keyboard (the
// field moves on or ends); Alt+Up and Alt+Down open the list. A choice the
// user made in the list queues 0xD000.
#pragma once

#include "combo.h"

#include <wx/combobox.h>

#include <functional>

namespace lmclient::wx {

class ComboControl : public wxComboBox, public ComboItems {
  public:
    // readOnly: a selection field without auto-complete.
    ComboControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int fieldLength, bool readOnly);

    // The program sets the edit line; not a change of the user's.
    void setValue(const std::string& text);
    std::string value() const;
    // The user changed the text since the program last set it.
    bool changed() const { return changed_; }
    // Called when the user ends the field with Enter or picks an item.
    std::function<void()> onChoice;
    // Hands a key to the keyboard (true when it took it).
    std::function<bool(const wxKeyEvent&)> passKey;
    // Queues a key code with the control as its origin.
    std::function<void(int32_t code)> queueKey;
    // Whether the control's field is in input (the key filter works only then).
    std::function<bool()> active;
    bool listShown() const { return listShown_; }
    // What the key filter does with a key: the toolkit keeps it, or it goes
    // to the keyboard.
    enum KeyRoute { TO_TOOLKIT, TO_KEYBOARD };
    KeyRoute routeKey(int keyCode, bool alt);

    void itemsCleared() override;
    void itemInserted(size_t at, const std::string& text) override;

  private:
    void onText(wxCommandEvent& event);
    void onEnter(wxCommandEvent& event);
    void onSelected(wxCommandEvent& event);
    void onKeyDown(wxKeyEvent& event);

    int fieldLength_;
    bool ownChange_ = false;
    bool changed_ = false;
    bool listShown_ = false;
    bool userActed_ = true;  // the last choice came from the user's keys or mouse
    size_t typedLength_ = 0;  // the length of the text before the last change
};

// The factory's entry point.
ComboControl* makeComboControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int fieldLength,
                               bool readOnly);

}  // namespace lmclient::wx
