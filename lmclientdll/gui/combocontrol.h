// The combo box control: the toolkit's combo box showing the items of a
// ComboItems table, completing what the user types with the first item that
// begins with it (the completed part selected, so typing on replaces it).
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

    void itemsCleared() override;
    void itemInserted(size_t at, const std::string& text) override;

  private:
    void onText(wxCommandEvent& event);
    void onEnter(wxCommandEvent& event);
    void onSelected(wxCommandEvent& event);

    int fieldLength_;
    bool ownChange_ = false;
    bool changed_ = false;
    size_t typedLength_ = 0;  // the length of the text before the last change
};

// The factory's entry point.
ComboControl* makeComboControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int fieldLength,
                               bool readOnly);

}  // namespace lmclient::wx
