// The combo box control (see combocontrol.h).
#include "combocontrol.h"

#include "textcodec.h"

namespace lmclient::wx {

ComboControl::ComboControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int fieldLength,
                           bool readOnly)
    : wxComboBox(parent, wxID_ANY, wxString(), position, size, 0, nullptr,
                 wxTE_PROCESS_ENTER | wxWANTS_CHARS | (readOnly ? wxCB_READONLY : 0)),
      fieldLength_(fieldLength) {
    Bind(wxEVT_TEXT, &ComboControl::onText, this);
    Bind(wxEVT_TEXT_ENTER, &ComboControl::onEnter, this);
    Bind(wxEVT_COMBOBOX, &ComboControl::onSelected, this);
}

ComboControl* makeComboControl(wxWindow* parent, const wxPoint& position, const wxSize& size, int fieldLength,
                               bool readOnly) {
    return new ComboControl(parent, position, size, fieldLength, readOnly);
}

void ComboControl::setValue(const std::string& text) {
    ownChange_ = true;
    ChangeValue(toWx(text));
    ownChange_ = false;
    typedLength_ = text.size();
    changed_ = false;
}

std::string ComboControl::value() const {
    std::string text = fromWx(GetValue());
    if (fieldLength_ > 0 && text.size() > size_t(fieldLength_)) text.resize(size_t(fieldLength_));
    return text;
}

void ComboControl::itemsCleared() {
    // The typed text stays when the items are replaced.
    wxString text = GetValue();
    ownChange_ = true;
    Clear();
    ChangeValue(text);
    ownChange_ = false;
}

void ComboControl::itemInserted(size_t at, const std::string& text) { Insert(toWx(text), unsigned(at)); }

void ComboControl::onText(wxCommandEvent& event) {
    event.Skip();
    if (ownChange_) return;
    changed_ = true;
    std::string typed = fromWx(GetValue());
    long from = 0, to = 0;
    GetSelection(&from, &to);
    // Complete only what grew by typing at the end (not a deletion).
    bool grew = typed.size() > typedLength_ && GetInsertionPoint() == long(GetLastPosition());
    typedLength_ = typed.size();
    if (!grew || typed.empty()) return;
    std::string item;
    if (findItemByPrefix(typed, &item) != 0 || item.size() == typed.size()) return;
    ownChange_ = true;
    // The item is shown; the part not typed is selected.
    ChangeValue(toWx(item));
    SetSelection(long(typed.size()), long(item.size()));
    ownChange_ = false;
}

void ComboControl::onEnter(wxCommandEvent& event) {
    SetInsertionPointEnd();
    if (onChoice) onChoice();
    event.Skip();
}

void ComboControl::onSelected(wxCommandEvent& event) {
    changed_ = true;
    typedLength_ = fromWx(GetValue()).size();
    if (onChoice) onChoice();
    event.Skip();
}

}  // namespace lmclient::wx
