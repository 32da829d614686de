#include "kw/kwSpin_wx.h"

#include <wx/button.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filename.h>
#include <wx/toplevel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

namespace kw {

// --- spin edit ---------------------------------------------------------------------------

TkwSpinEdit::TkwSpinEdit(wxWindow* parent, wxWindowID id, const wxString& text)
    : wxPanel(parent, id, wxDefaultPosition, wxDefaultSize, wxTAB_TRAVERSAL | wxBORDER_NONE) {
    // Enter is left to the dialog's default button.
    m_edit = new wxTextCtrl(this, wxID_ANY, text);
    m_button = new TkwSpinButton(this);
    m_button->SetFocusControl(m_edit);
    m_button->SetMinSize(wxSize(17, -1));
    m_model.SetText(text.utf8_string());
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(m_edit, 1, wxEXPAND);
    row->Add(m_button, 0, wxEXPAND | wxLEFT, 1);
    SetSizer(row);
    Fit();
    m_button->OnUpClick = [this] { Up(); };
    m_button->OnDownClick = [this] { Down(); };
    m_model.OnSpinUp = [this] {
        if (OnSpinUp) OnSpinUp();
    };
    m_model.OnSpinDown = [this] {
        if (OnSpinDown) OnSpinDown();
    };
    m_model.OnSelectAll = [this] { m_edit->SelectAll(); };
    m_edit->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
        m_model.SetText(m_edit->GetValue().utf8_string());
        event.Skip();
    });
    m_edit->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_UP && !event.HasAnyModifiers())
            Up();
        else if (event.GetKeyCode() == WXK_DOWN && !event.HasAnyModifiers())
            Down();
        else
            event.Skip();
    });
    m_edit->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
        const int key = event.GetKeyCode();
        // Navigation and editing keys outside the character range pass, and
        // Enter goes on to the dialog's default button (it is never typed).
        if (key >= WXK_START || event.ControlDown() || event.AltDown() || key == WXK_DELETE || key == WXK_RETURN ||
            key == WXK_NUMPAD_ENTER) {
            event.Skip();
            return;
        }
        if (key > 255 || !m_model.IsValidChar(static_cast<char>(key))) {
            wxBell();
            return;
        }
        event.Skip();
    });
    m_edit->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
        m_model.CheckValue();
        Sync();
        m_edit->DiscardEdits();
        event.Skip();
    });
    m_edit->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
        // The selection is made once the toolkit has finished its own focus
        // handling, and only while nothing has been typed since the field
        // last had the focus: keys that arrived before the focus event came
        // through are kept, not selected and overtyped.
        if (!wxGetMouseState().LeftIsDown())
            m_edit->CallAfter([edit = m_edit] {
                if (!edit->IsModified()) edit->SelectAll();
            });
        event.Skip();
    });
}

void TkwSpinEdit::Sync() {
    const wxString text = wxString::FromUTF8(m_model.Text());
    if (m_edit->GetValue() != text) m_edit->ChangeValue(text);
    if (m_model.Modified) m_edit->MarkDirty();
    m_button->SetUpEnabled(m_model.UpEnabled());
    m_button->SetDownEnabled(m_model.DownEnabled());
}

void TkwSpinEdit::SetValue(const wxString& text) {
    m_edit->ChangeValue(text);
    m_model.SetText(text.utf8_string());
}

long long TkwSpinEdit::Value() const { return m_model.Value(); }

void TkwSpinEdit::SetValue(long long value) {
    m_model.SetValue(value);
    Sync();
}

void TkwSpinEdit::SetMinValue(long long value) {
    m_model.SetMinValue(value);
    Sync();
}

void TkwSpinEdit::SetMaxValue(long long value) {
    m_model.SetMaxValue(value);
    Sync();
}

void TkwSpinEdit::SetUseRanges(bool value) {
    m_model.SetUseRanges(value);
    Sync();
}

void TkwSpinEdit::SetButtonsVisible(bool value) {
    m_button->Show(value);
    Layout();
}

bool TkwSpinEdit::Enable(bool enable) {
    const bool changed = wxPanel::Enable(enable);
    m_edit->Enable(enable);
    m_button->Enable(enable);
    return changed;
}

void TkwSpinEdit::Up() {
    if (!m_model.UpClick()) {
        wxBell();
        return;
    }
    Sync();
    m_edit->SelectAll();
}

void TkwSpinEdit::Down() {
    if (!m_model.DownClick()) {
        wxBell();
        return;
    }
    Sync();
    m_edit->SelectAll();
}

// --- button edit -------------------------------------------------------------------------

TkwBtnEdit::TkwBtnEdit(wxWindow* parent, wxWindowID id, const wxString& text, const wxSize& size)
    : wxPanel(parent, id, wxDefaultPosition, size, wxTAB_TRAVERSAL | wxBORDER_NONE) {
    m_edit = new wxTextCtrl(this, wxID_ANY, text, wxDefaultPosition, wxDefaultSize, wxTE_PROCESS_ENTER);
    auto makeButton = [this] {
        auto model = std::make_unique<TkwCustomSpeedButton>();
        model->SetStyle(sbsComboButton);
        model->SetComboLook(clkPush);
        model->SetLayout(blGlyphTop);
        auto* button = new TkwSpeedButtonCtrl(this, wxID_ANY, wxString(), std::move(model));
        button->SetGlyph(BuiltInEllipsisGlyph());
        button->SetCursor(wxCursor(wxCURSOR_ARROW));
        button->Model().OnClick = [this, button] { BtnClick(button); };
        return button;
    };
    m_btn1 = makeButton();
    m_btn2 = makeButton();
    m_btn2->Hide();
    SetSizer(new wxBoxSizer(wxHORIZONTAL));
    Arrange();
    m_edit->Bind(wxEVT_KEY_DOWN, &TkwBtnEdit::OnKey, this);
    // Escape reaches the dialog before the edit's own key handling.
    m_edit->Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& event) {
        if (event.GetKeyCode() == WXK_ESCAPE)
            OnKey(event);
        else
            event.Skip();
    });
    // Paste and cut only while the editor is enabled and the edit writable.
    for (auto type : {wxEVT_TEXT_PASTE, wxEVT_TEXT_CUT})
        m_edit->Bind(type, [this](wxClipboardTextEvent& event) {
            if (m_editorEnabled && m_edit->IsEditable()) event.Skip();
        });
}

void TkwBtnEdit::Arrange() {
    wxSizer* row = GetSizer();
    row->Clear(false);
    row->Add(m_edit, 1, wxEXPAND);
    // Button 2 shows only beside button 1, and stays outermost.
    m_btn1->Show(m_btn1Visible);
    m_btn2->Show(m_btn1Visible && m_btn2Visible);
    for (TkwSpeedButtonCtrl* b : {m_btn1, m_btn2}) {
        b->SetMinSize(wxSize(m_btnWidth, -1));
        row->Add(b, 0, wxEXPAND | wxLEFT, 1);
    }
    Layout();
    const wxSize best = GetBestSize();
    SetMinSize(wxSize(GetMinSize().x, best.y));
}

void TkwBtnEdit::SetFocus() {
    m_savedText = m_edit->GetValue();
    m_edit->SetFocus();
}

void TkwBtnEdit::SetBtn1Visible(bool value) {
    m_btn1Visible = value;
    Arrange();
}

void TkwBtnEdit::SetBtn2Visible(bool value) {
    m_btn2Visible = value;
    Arrange();
}

void TkwBtnEdit::SetBtn1Enabled(bool value) {
    m_btn1Wish = value;
    m_btn1->Enable(value && IsEnabled());
}

void TkwBtnEdit::SetBtn2Enabled(bool value) {
    m_btn2Wish = value;
    m_btn2->Enable(value && IsEnabled());
}

void TkwBtnEdit::SetBtnWidth(int value) {
    if (value == m_btnWidth) return;
    m_btnWidth = value;
    Arrange();
}

void TkwBtnEdit::SetBtn1Glyph(const wxBitmap& bitmap) { m_btn1->SetGlyph(bitmap.IsOk() ? bitmap : BuiltInEllipsisGlyph()); }
void TkwBtnEdit::SetBtn2Glyph(const wxBitmap& bitmap) { m_btn2->SetGlyph(bitmap.IsOk() ? bitmap : BuiltInEllipsisGlyph()); }

bool TkwBtnEdit::Enable(bool enable) {
    const bool changed = wxPanel::Enable(enable);
    m_edit->Enable(enable);
    m_btn1->Enable(enable && m_btn1Wish);
    m_btn2->Enable(enable && m_btn2Wish);
    return changed;
}

bool TkwBtnEdit::BtnClick(TkwSpeedButtonCtrl* sender) {
    m_edit->SetFocus();
    if (sender == m_btn1 && m_btn1->IsShown() && m_btn1->IsEnabled() && OnBtn1Click) {
        OnBtn1Click();
        return true;
    }
    if (sender == m_btn2 && m_btn2->IsShown() && m_btn2->IsEnabled() && OnBtn2Click) {
        OnBtn2Click();
        return true;
    }
    wxBell();
    return false;
}

void TkwBtnEdit::OnKey(wxKeyEvent& event) {
    const int code = event.GetKeyCode();
    const bool enter = code == WXK_RETURN || code == WXK_NUMPAD_ENTER;
    switch (ClassifyBtnEditKey(enter, code == WXK_ESCAPE, event.ShiftDown(), event.RawControlDown(), event.AltDown())) {
        case TBtnEditKey::Button1:
            BtnClick(m_btn1);
            return;
        case TBtnEditKey::Button2:
            BtnClick(m_btn2);
            return;
        case TBtnEditKey::DialogKey: {
            // The form's default button acts.
            wxWindow* top = wxGetTopLevelParent(this);
            if (auto* dialog = dynamic_cast<wxTopLevelWindow*>(top))
                if (auto* def = dynamic_cast<wxButton*>(dialog->GetDefaultItem())) {
                    wxCommandEvent click(wxEVT_BUTTON, def->GetId());
                    click.SetEventObject(def);
                    def->GetEventHandler()->ProcessEvent(click);
                }
            return;
        }
        case TBtnEditKey::RestoreText:
            if (m_edit->GetValue() != m_savedText) {
                m_edit->ChangeValue(m_savedText);
                m_edit->SelectAll();
            } else {
                event.Skip();  // unchanged: the dialog's Escape closes it
            }
            return;
        case TBtnEditKey::Swallow:
            return;
        case TBtnEditKey::Normal:
            event.Skip();
            return;
    }
}

// --- folder picker -------------------------------------------------------------------------

bool TkwBrowseForFolder::Execute(wxWindow* parent) {
    if (BrowseForType == bftPrinters || BrowseForType == bftComputers) return false;
    if (BrowseForType == bftFileorFolders) {
        wxFileName start(SelectedPath);
        if (wxDirExists(SelectedPath)) start.AssignDir(SelectedPath);
        wxFileDialog dialog(parent, Title, start.GetPath(), start.GetFullName(), wxFileSelectorDefaultWildcardStr,
                            wxFD_OPEN);
        if (dialog.ShowModal() != wxID_OK) return false;
        SelectedPath = dialog.GetPath();
        return !SelectedPath.empty();
    }
    long style = wxDD_DEFAULT_STYLE;
    if (!AllowFolderCreate) style |= wxDD_DIR_MUST_EXIST;
    wxDirDialog dialog(parent, Title.empty() ? wxString("Browse for Folder") : Title,
                       wxDirExists(SelectedPath) ? SelectedPath : wxString(), style);
    if (dialog.ShowModal() != wxID_OK) return false;
    SelectedPath = dialog.GetPath();
    return !SelectedPath.empty();
}

}  // namespace kw
