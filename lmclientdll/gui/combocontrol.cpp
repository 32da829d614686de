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
    Bind(wxEVT_KEY_DOWN, &ComboControl::onKeyDown, this);
    Bind(wxEVT_COMBOBOX_DROPDOWN, [this](wxCommandEvent& event) {
        listShown_ = true;
        userActed_ = true;
        event.Skip();
    });
    Bind(wxEVT_COMBOBOX_CLOSEUP, [this](wxCommandEvent& event) {
        listShown_ = false;
        event.Skip();
    });
    // The mouse is the user's: a choice made with it counts.
    Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& event) {
        userActed_ = true;
        event.Skip();
    });
}

ComboControl::KeyRoute ComboControl::routeKey(int code, bool alt) {
    switch (code) {
    case WXK_RETURN:
    case WXK_NUMPAD_ENTER:
        userActed_ = listShown_;
        return listShown_ ? TO_TOOLKIT : TO_KEYBOARD;
    case WXK_ESCAPE:
        if (!listShown_) {
            userActed_ = false;
            return TO_KEYBOARD;
        }
        userActed_ = true;
        if (queueKey) queueKey(26);
        Dismiss();
        return TO_TOOLKIT;
    case WXK_UP:
    case WXK_DOWN:
    case WXK_NUMPAD_UP:
    case WXK_NUMPAD_DOWN:
        if (!listShown_ && !alt) return TO_KEYBOARD;
        userActed_ = false;
        if (!listShown_) Popup();
        return TO_TOOLKIT;
    case WXK_TAB:
    case WXK_PAGEUP:
    case WXK_PAGEDOWN:
        return TO_KEYBOARD;
    default:
        return code >= WXK_F1 && code <= WXK_F24 ? TO_KEYBOARD : TO_TOOLKIT;
    }
}

void ComboControl::onKeyDown(wxKeyEvent& event) {
    // Outside input every key goes to the keyboard's usual road.
    if (active && !active()) {
        if (!passKey || !passKey(event)) event.Skip();
        return;
    }
    int code = event.GetKeyCode();
    if (routeKey(code, event.AltDown()) == TO_KEYBOARD && passKey && passKey(event)) return;
    // Alt+arrows opened the list above; the toolkit would toggle it again.
    if ((code == WXK_UP || code == WXK_DOWN) && event.AltDown()) return;
    event.Skip();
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
    if (userActed_ && queueKey) queueKey(0xD000);
    if (onChoice) onChoice();
    event.Skip();
}

}  // namespace lmclient::wx
