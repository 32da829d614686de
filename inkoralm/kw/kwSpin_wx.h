// The edit controls: TkwSpinEdit (an integer edit with a spin button and
// optional limits), TkwBtnEdit (an edit with up to two buttons on its right
// edge) and TkwBrowseForFolder (the folder picker). The toolkit's entry
// cannot hold child windows, so each edit is a panel with the entry and the
// buttons side by side.
#pragma once

#include "kw/kwSpeedBtns_wx.h"
#include "kw/kwSpin.h"

#include <wx/panel.h>
#include <wx/textctrl.h>

#include <functional>

namespace kw {

class TkwSpinEdit : public wxPanel {
public:
    TkwSpinEdit(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& text = "0");

    // The text of the edit.
    wxString GetValue() const { return m_edit->GetValue(); }
    void SetValue(const wxString& text);
    // The number (MinValue when the text is not one); writing range-checks it.
    long long Value() const;
    void SetValue(long long value);
    void SetMinValue(long long value);
    void SetMaxValue(long long value);
    void SetIncrement(long long value) { m_model.Increment = value; }
    void SetUseRanges(bool value);
    void SetEditorEnabled(bool value) { m_model.EditorEnabled = value; }
    void SetButtonsVisible(bool value);
    bool Enable(bool enable = true) override;
    void SelectAll() { m_edit->SelectAll(); }
    void SetFocus() override { m_edit->SetFocus(); }

    TkwSpinEditModel& Model() { return m_model; }
    wxTextCtrl* Edit() const { return m_edit; }
    TkwSpinButton* Button() const { return m_button; }
    std::function<void()> OnSpinUp, OnSpinDown;

private:
    void Sync();  // the model's text and button states to the controls
    void Up();
    void Down();
    wxTextCtrl* m_edit;
    TkwSpinButton* m_button;
    mutable TkwSpinEditModel m_model;
};

class TkwBtnEdit : public wxPanel {
public:
    TkwBtnEdit(wxWindow* parent, wxWindowID id = wxID_ANY, const wxString& text = wxString(),
               const wxSize& size = wxDefaultSize);

    wxString GetValue() const { return m_edit->GetValue(); }
    void SetValue(const wxString& text) { m_edit->SetValue(text); }
    void ChangeValue(const wxString& text) { m_edit->ChangeValue(text); }
    bool IsModified() const { return m_edit->IsModified(); }
    void MarkDirty() { m_edit->MarkDirty(); }
    void DiscardEdits() { m_edit->DiscardEdits(); }
    // Focusing by code keeps the text that Escape restores.
    void SetFocus() override;
    void SetBtn1Visible(bool value);
    void SetBtn2Visible(bool value);
    void SetBtn1Enabled(bool value);
    void SetBtn2Enabled(bool value);
    void SetBtnWidth(int value);
    void SetBtn1Glyph(const wxBitmap& bitmap);  // an invalid bitmap restores the ellipsis
    void SetBtn2Glyph(const wxBitmap& bitmap);
    void SetEditorEnabled(bool value) { m_editorEnabled = value; }
    bool Enable(bool enable = true) override;

    wxTextCtrl* Edit() const { return m_edit; }
    TkwSpeedButtonCtrl* Button1() const { return m_btn1; }
    TkwSpeedButtonCtrl* Button2() const { return m_btn2; }
    // Runs the button's handler; false (after a beep) when it has none or is
    // hidden or disabled.
    bool BtnClick(TkwSpeedButtonCtrl* sender);
    std::function<void()> OnBtn1Click, OnBtn2Click;

private:
    void Arrange();
    void OnKey(wxKeyEvent& event);
    wxTextCtrl* m_edit;
    TkwSpeedButtonCtrl* m_btn1;
    TkwSpeedButtonCtrl* m_btn2;
    int m_btnWidth = 16;
    bool m_btn1Visible = true, m_btn2Visible = false;
    bool m_btn1Wish = true, m_btn2Wish = true;
    bool m_editorEnabled = true;
    wxString m_savedText;
};

// The folder picker: the toolkit's folder dialog, or its file dialog when
// files may be chosen too. Printers and computers have no picker on this
// system: those kinds return false at once.
enum TbfType { bftFolders, bftPrinters, bftComputers, bftFileorFolders };
class TkwBrowseForFolder {
public:
    TbfType BrowseForType = bftFolders;
    wxString Title;
    bool AllowFolderCreate = false;
    wxString SelectedPath;
    // Shows the picker with SelectedPath chosen; true with the choice in
    // SelectedPath, false when cancelled (SelectedPath unchanged).
    bool Execute(wxWindow* parent);
};

}  // namespace kw
