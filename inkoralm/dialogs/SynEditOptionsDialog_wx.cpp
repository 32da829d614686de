#include "dialogs/SynEditOptionsDialog_wx.h"

#include "dialogs/SmallDialogs_wx.h"
#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwColors_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwStreams.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "kw/kwSpin_wx.h"
#include "shell/InkoraGeneral.h"
#include "shell/InkoraText_wx.h"
#include "shell/MessageDlg_wx.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/checklst.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/combobox.h>
#include <wx/filedlg.h>
#include <wx/fontdlg.h>
#include <wx/textdlg.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/scrolwin.h>
#include <wx/simplebook.h>
#include <wx/sizer.h>
#include <wx/slider.h>
#include <wx/stc/stc.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/treectrl.h>

#include <algorithm>

namespace inkora {

namespace {

TfmEditorOptionsDialog* s_open = nullptr;
TCustomHighlighterPicker s_customHighlighterPicker;

// The shared colour menu's entries: tag and caption.
const std::pair<int, const char*> COLOR_MENU[] = {
    {-1, "None"}, {0, "Scrollbar"}, {1, "Background"}, {2, "Active Caption"}, {3, "Inactive Caption"}, {4, "Menu"},
    {5, "Window"}, {6, "Window Frame"}, {7, "Menu Text"}, {8, "Window Text"}, {9, "Caption Text"},
    {10, "Active Border"}, {11, "Inactive Border"}, {12, "Application Workspace"}, {13, "Highlight"},
    {14, "Highlight Text"}, {15, "Button Face"}, {16, "Button Shadow"}, {17, "Gray Text"}, {18, "Button Text"},
    {19, "Inactive Caption Text"}, {20, "Highlight"}, {21, "3D Dark Shadow"}, {22, "3D Light"},
    {23, "Info Tip Text"}, {24, "Info Tip Background"}};

// A colour menu entry's colour. The system colours are stored the way every
// other colour of the options is (0xFF000000 plus the index), so they resolve
// to the screen's colours when they are used.
kw::TColor MenuEntryColor(int tag) { return tag < 0 || tag > 24 ? kw::clNone : kw::systemColor(tag); }

// The colour dialog's custom colours, kept in "InkoraLM.customcolors" as ColorA=RRGGBB ... ColorP.
void LoadCustomColours(wxColourData& data) {
    std::string file = DataFilePath(DataFile::CustomColors);
    if (!kw::fileExists(file)) return;
    for (int i = 0; i < 16; ++i) {
        std::string value = kw::IniReadString(file, "CustomColors", std::string("Color") + char('A' + i), "");
        wxColour colour;
        if (!value.empty() && colour.Set(ToWx("#" + value))) data.SetCustomColour(i, colour);
    }
}

void SaveCustomColours(const wxColourData& data) {
    std::string file = DataFilePath(DataFile::CustomColors);
    for (int i = 0; i < 16; ++i) {
        wxColour colour = data.GetCustomColour(i);
        if (!colour.IsOk()) continue;
        std::string hex = FromWx(colour.GetAsString(wxC2S_HTML_SYNTAX)).substr(1);
        kw::IniWriteString(file, "CustomColors", std::string("Color") + char('A' + i), hex);
    }
}

std::string FontText(const TSynFont& font) { return font.Name + " " + std::to_string(font.Size) + "pt"; }

wxFont ToWxFont(const TSynFont& font) {
    wxFont result(wxFontInfo(std::clamp(int(font.Size), 1, 200)).FaceName(ToWx(font.Name)));
    if (font.Style & 1) result.MakeBold();
    if (font.Style & 2) result.MakeItalic();
    return result;
}

}  // namespace

TfmEditorOptionsDialog* OpenOptionsDialog() { return s_open; }

void SetCustomHighlighterPicker(TCustomHighlighterPicker picker) { s_customHighlighterPicker = std::move(picker); }

// --- the hot-key field --------------------------------------------------------------------------

THotKeyField::THotKeyField(wxWindow* parent) : wxTextCtrl(parent, wxID_ANY, "", wxDefaultPosition, wxSize(150, -1)) {
    Bind(wxEVT_KEY_DOWN, &THotKeyField::OnKey, this);
    Bind(wxEVT_CHAR, [](wxKeyEvent&) {});
}

void THotKeyField::SetShortCut(kw::TShortCut value) {
    m_value = value;
    ChangeValue(ToWx(kw::ShortCutToText(value)));
}

void THotKeyField::OnKey(wxKeyEvent& event) {
    int code = event.GetKeyCode();
    if (code == WXK_TAB && !event.HasAnyModifiers()) {
        event.Skip();  // Tab still moves on
        return;
    }
    if (code == WXK_SHIFT || code == WXK_CONTROL || code == WXK_ALT || code == WXK_RAW_CONTROL) return;
    kw::TShortCut key = 0;
    if (code >= 'A' && code <= 'Z') key = kw::TShortCut(code);
    else if (code >= '0' && code <= '9') key = kw::TShortCut(code);
    else if (code >= WXK_F1 && code <= WXK_F12) key = kw::TShortCut(kw::VK_F1 + (code - WXK_F1));
    else {
        const std::pair<int, uint8_t> named[] = {
            {WXK_BACK, kw::VK_BACK},     {WXK_RETURN, kw::VK_RETURN}, {WXK_ESCAPE, kw::VK_ESCAPE},
            {WXK_SPACE, kw::VK_SPACE},   {WXK_PAGEUP, kw::VK_PRIOR},  {WXK_PAGEDOWN, kw::VK_NEXT},
            {WXK_END, kw::VK_END},       {WXK_HOME, kw::VK_HOME},     {WXK_LEFT, kw::VK_LEFT},
            {WXK_UP, kw::VK_UP},         {WXK_RIGHT, kw::VK_RIGHT},   {WXK_DOWN, kw::VK_DOWN},
            {WXK_INSERT, kw::VK_INSERT}, {WXK_DELETE, kw::VK_DELETE}, {WXK_TAB, kw::VK_TAB},
        };
        for (const auto& [wxKey, vk] : named)
            if (wxKey == code) key = vk;
    }
    if (key == 0) return;
    if (event.ShiftDown()) key |= kw::scShift;
    if (event.ControlDown()) key |= kw::scCtrl;
    if (event.AltDown()) key |= kw::scAlt;
    SetShortCut(key);
}



// Builds one page's controls, each bound to a field of the pages: the
// control shows the field now and writes it back when OK is pressed.
class TfmEditorOptionsDialog::PageBuilder {
public:
    PageBuilder(TfmEditorOptionsDialog& form, wxWindow* page) : m_form(form), m_page(page) {
        m_sizer = new wxBoxSizer(wxVERTICAL);
        m_parent = page;
        page->SetSizer(m_sizer);
    }
    void Group(const char* caption) {
        auto* group = new wxStaticBoxSizer(wxVERTICAL, m_page, caption);
        m_sizer->Add(group, 0, wxEXPAND | wxALL, 4);
        m_target = group;
        m_parent = group->GetStaticBox();
    }
    void EndGroup() {
        m_target = nullptr;
        m_parent = m_page;
    }
    wxSizer* Target() { return m_target != nullptr ? m_target : m_sizer; }
    wxWindow* Parent() { return m_parent; }

    wxCheckBox* Check(const char* name, const char* caption, bool& field, const char* hint = nullptr) {
        auto* box = new wxCheckBox(m_parent, wxID_ANY, caption);
        box->SetValue(field);
        if (hint != nullptr) box->SetToolTip(hint);
        Target()->Add(box, 0, wxALL, 2);
        m_form.m_controls[name] = box;
        m_form.m_writers.push_back([box, &field] { field = box->GetValue(); });
        return box;
    }
    wxTextCtrl* Edit(const char* name, const char* caption, std::string& field, int maxLength = 0) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(m_parent, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        auto* edit = new wxTextCtrl(m_parent, wxID_ANY, ToWx(field), wxDefaultPosition, wxSize(90, -1));
        if (maxLength > 0) edit->SetMaxLength(maxLength);
        row->Add(edit);
        Target()->Add(row, 0, wxALL, 2);
        m_form.m_controls[name] = edit;
        m_form.m_writers.push_back([edit, &field] { field = FromWx(edit->GetValue()); });
        return edit;
    }
    wxChoice* Choice(const char* name, const char* caption, const std::vector<std::string>& items, int& field) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(m_parent, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        wxArrayString texts;
        for (const auto& item : items) texts.Add(ToWx(item));
        auto* choice = new wxChoice(m_parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, texts);
        if (field >= 0 && field < int(items.size())) choice->SetSelection(field);
        row->Add(choice);
        Target()->Add(row, 0, wxALL, 2);
        m_form.m_controls[name] = choice;
        m_form.m_writers.push_back([choice, &field] { field = choice->GetSelection(); });
        return choice;
    }
    // Two radio buttons for one Boolean: the second one means True (the
    // first one when inverted).
    void Radios(const char* firstName, const char* first, const char* secondName, const char* second, bool& field,
                bool inverted = false) {
        auto* a = new wxRadioButton(m_parent, wxID_ANY, first, wxDefaultPosition, wxDefaultSize, wxRB_GROUP);
        auto* b = new wxRadioButton(m_parent, wxID_ANY, second);
        (field != inverted ? b : a)->SetValue(true);
        Target()->Add(a, 0, wxALL, 2);
        Target()->Add(b, 0, wxALL, 2);
        m_form.m_controls[firstName] = a;
        m_form.m_controls[secondName] = b;
        m_form.m_writers.push_back([b, &field, inverted] { field = b->GetValue() != inverted; });
    }
    // A colour button: its face shows the colour; a click opens the colour
    // dialog, the arrow beside it the menu of system colours.
    void Colour(const char* name, const char* caption, uint32_t& field) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(m_parent, wxID_ANY, caption), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        auto* button = new wxButton(m_parent, wxID_ANY, "", wxDefaultPosition, wxSize(48, -1));
        auto* arrow = new wxButton(m_parent, wxID_ANY, wxString::FromUTF8("\xE2\x96\xBE"), wxDefaultPosition,
                                   wxSize(24, -1), wxBU_EXACTFIT);
        auto colour = std::make_shared<uint32_t>(field);
        auto paint = [button, colour] {
            bool none = *colour == kw::clNone;
            button->SetBackgroundColour(none ? wxNullColour : kw::ToWxColour(kw::ColorToRGB(*colour)));
            button->SetLabel(none ? "None" : "");
        };
        paint();
        button->Bind(wxEVT_BUTTON, [this, colour, paint](wxCommandEvent&) {
            wxColourData data;
            LoadCustomColours(data);
            data.SetChooseFull(true);
            if (*colour != kw::clNone) data.SetColour(kw::ToWxColour(kw::ColorToRGB(*colour)));
            wxColourDialog dialog(m_page, &data);
            if (dialog.ShowModal() != wxID_OK) return;
            wxColour chosen = dialog.GetColourData().GetColour();
            *colour = kw::RGB(chosen.Red(), chosen.Green(), chosen.Blue());
            SaveCustomColours(dialog.GetColourData());
            paint();
        });
        arrow->Bind(wxEVT_BUTTON, [this, arrow, colour, paint](wxCommandEvent&) {
            wxMenu menu;
            for (size_t i = 0; i < std::size(COLOR_MENU); ++i) menu.Append(int(wxID_HIGHEST + 900 + i), COLOR_MENU[i].second);
            int chosen = m_page->GetPopupMenuSelectionFromUser(menu, arrow->GetPosition());
            if (chosen == wxID_NONE) return;
            *colour = MenuEntryColor(COLOR_MENU[size_t(chosen - wxID_HIGHEST - 900)].first);
            paint();
        });
        row->Add(button);
        row->Add(arrow);
        Target()->Add(row, 0, wxALL, 2);
        m_form.m_controls[name] = button;
        m_form.m_writers.push_back([colour, &field] { field = *colour; });
    }
    // "Select Font" with a panel that shows the font's name and size in that font.
    void Font(const char* name, TSynFont& field) {
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        auto* button = new wxButton(m_parent, wxID_ANY, "Select Font");
        auto* shown = new wxStaticText(m_parent, wxID_ANY, ToWx(FontText(field)), wxDefaultPosition, wxSize(220, -1),
                                       wxBORDER_SUNKEN);
        shown->SetFont(ToWxFont(field));
        auto font = std::make_shared<TSynFont>(field);
        button->Bind(wxEVT_BUTTON, [this, font, shown](wxCommandEvent&) {
            wxFontData data;
            data.SetInitialFont(ToWxFont(*font));
            wxFontDialog dialog(m_page, data);
            if (dialog.ShowModal() != wxID_OK) return;
            wxFont chosen = dialog.GetFontData().GetChosenFont();
            font->Name = FromWx(chosen.GetFaceName());
            font->Size = chosen.GetPointSize();
            font->Style = (chosen.GetWeight() >= wxFONTWEIGHT_BOLD ? 1 : 0) | (chosen.GetStyle() == wxFONTSTYLE_ITALIC ? 2 : 0);
            shown->SetLabel(ToWx(FontText(*font)));
            shown->SetFont(ToWxFont(*font));
        });
        row->Add(button, 0, wxRIGHT, 6);
        row->Add(shown, 1);
        Target()->Add(row, 0, wxEXPAND | wxALL, 2);
        m_form.m_controls[name] = button;
        m_form.m_writers.push_back([font, &field] { field = *font; });
    }
    wxSlider* Track(const char* name, int& field) {
        auto* slider = new wxSlider(m_parent, wxID_ANY, field, 0, 20, wxDefaultPosition, wxSize(260, -1),
                                    wxSL_HORIZONTAL | wxSL_AUTOTICKS);
        Target()->Add(new wxStaticText(m_parent, wxID_ANY, "0.5                                          2.5"));
        Target()->Add(slider, 0, wxALL, 2);
        m_form.m_controls[name] = slider;
        m_form.m_writers.push_back([slider, &field] { field = slider->GetValue(); });
        return slider;
    }
    void Text(const char* text) { Target()->Add(new wxStaticText(m_parent, wxID_ANY, text), 0, wxALL, 4); }

private:
    TfmEditorOptionsDialog& m_form;
    wxWindow* m_page;
    wxWindow* m_parent;
    wxBoxSizer* m_sizer;
    wxStaticBoxSizer* m_target = nullptr;
};

TfmEditorOptionsDialog::TfmEditorOptionsDialog(wxWindow* parent, TOptionsPages& pages)
    : wxDialog(parent, wxID_ANY, "Inkora (LM Edition) Program Options", wxDefaultPosition, wxSize(820, 640),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_pages(pages),
      m_keystrokes(pages.Keystrokes) {
    auto* body = new wxBoxSizer(wxHORIZONTAL);
    auto* left = new wxBoxSizer(wxVERTICAL);
    left->Add(new wxStaticText(this, wxID_ANY, "Option Areas"));
    TreeView1 = new wxTreeCtrl(this, wxID_ANY, wxDefaultPosition, wxSize(230, -1),
                               wxTR_HAS_BUTTONS | wxTR_HIDE_ROOT | wxTR_SINGLE | wxTR_NO_LINES);
    left->Add(TreeView1, 1, wxEXPAND);
    body->Add(left, 0, wxEXPAND | wxALL, 6);
    auto* right = new wxBoxSizer(wxVERTICAL);
    kwLabel3 = new wxStaticText(this, wxID_ANY, "");
    wxFont heading = kwLabel3->GetFont();
    heading.MakeBold().MakeLarger();
    kwLabel3->SetFont(heading);
    right->Add(kwLabel3, 0, wxEXPAND | wxBOTTOM, 6);
    Notebook1 = new wxSimplebook(this, wxID_ANY);
    m_rightColumn = right;
    right->Add(Notebook1, 1, wxEXPAND);
    body->Add(right, 1, wxEXPAND | wxALL, 6);
    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(body, 1, wxEXPAND);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizer(column);
    BuildPages();
    right->Insert(1, pnlLanguageHighlighter, 0, wxEXPAND | wxBOTTOM, 6);
    SelectLanguage("Lumora!");
    Layout();
    CentreOnParent();

    TreeView1->Bind(wxEVT_TREE_SEL_CHANGED, [this](wxTreeEvent& event) {
        if (!event.GetItem().IsOk()) return;
        std::string title;
        for (wxTreeItemId item = event.GetItem(); item.IsOk() && item != TreeView1->GetRootItem();
             item = TreeView1->GetItemParent(item))
            title = title.empty() ? FromWx(TreeView1->GetItemText(item)) : FromWx(TreeView1->GetItemText(item)) + " - " + title;
        SelectPage(title);
    });
    TreeView1->Bind(wxEVT_TREE_ITEM_COLLAPSING, [](wxTreeEvent& event) { event.Veto(); });
    Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnOk(); }, wxID_OK);
    s_open = this;
    TreeView1->ExpandAll();
    wxTreeItemIdValue cookie;
    TreeView1->SelectItem(TreeView1->GetFirstChild(TreeView1->GetRootItem(), cookie));
}

TfmEditorOptionsDialog::~TfmEditorOptionsDialog() {
    if (s_open == this) s_open = nullptr;
    if (m_sampleStyler) m_sampleStyler->SetHighlighter(nullptr);
}

bool TfmEditorOptionsDialog::SelectPage(const std::string& title) {
    auto found = m_pageIndex.find(title);
    if (found == m_pageIndex.end()) return false;
    Notebook1->ChangeSelection(size_t(found->second));
    kwLabel3->SetLabel(ToWx(title));
    auto item = m_treeItems.find(title);
    if (item != m_treeItems.end() && TreeView1->GetSelection() != item->second) TreeView1->SelectItem(item->second);
    // The language combo shows over the language pages, but the custom highlighters' list.
    bool languagePage = title.find("Languages/Highlighters -") != std::string::npos &&
                        title.find("Custom") == std::string::npos;
    pnlLanguageHighlighter->Show(languagePage);
    Layout();
    return true;
}

std::string TfmEditorOptionsDialog::CurrentTitle() const { return FromWx(kwLabel3->GetLabel()); }

wxWindow* TfmEditorOptionsDialog::Control(const std::string& name) const {
    auto found = m_controls.find(name);
    return found == m_controls.end() ? nullptr : found->second;
}

void TfmEditorOptionsDialog::BuildPages() {
    TOptionsPages& p = m_pages;
    wxTreeItemId root = TreeView1->AddRoot("Option Areas");
    wxTreeItemId branch;
    auto addPage = [this](const std::string& title) {
        auto* page = new wxScrolledWindow(Notebook1, wxID_ANY);
        page->SetScrollRate(0, 10);
        m_pageIndex[title] = int(Notebook1->GetPageCount());
        Notebook1->AddPage(page, ToWx(title));
        return page;
    };
    auto node = [&](const char* text, bool top) {
        wxTreeItemId item = TreeView1->AppendItem(top ? root : branch, text);
        std::string title = top ? std::string(text) : FromWx(TreeView1->GetItemText(branch)) + " - " + text;
        m_treeItems[title] = item;
        if (top) branch = item;
        return item;
    };

    // Editor
    node("Editor", true);
    PageBuilder(*this, addPage("Editor")).Text("Editor configuation options");
    node("Options", false);
    {
        PageBuilder b(*this, addPage("Editor - Options"));
        wxTextCtrl* undo = b.Edit("edtUndo", "Max. Undo levels", p.edtUndo);
        undo->Bind(wxEVT_KILL_FOCUS, [undo](wxFocusEvent& event) {
            undo->ChangeValue(wxString::Format("%d", WholeNumberOr(FromWx(undo->GetValue()), 2048)));
            event.Skip();
        });
        b.Check("ckGroupUndo", "Group undo", p.Flags[eoGroupUndo],
                "When undoing/redoing actions, handle all continous changes of the same kind in one call instead "
                "undoing/redoing each command separately");
        const std::vector<std::string> carets = {"Vertical Line", "Horizontal Line", "Half Block", "Block"};
        b.Choice("cInsertCaret", "Insert", carets, p.cInsertCaret);
        b.Choice("cOverwriteCaret", "Overwrite", carets, p.cOverwriteCaret);
        b.Check("ckKeepCaretX", "Maintain caret column", p.Flags[eoKeepCaretX]);
        b.Check("cbxTrimEOF", "Trim EOF blank lines", p.cbxTrimEOF);
        b.Check("ckAutoIndent", "Auto indent", p.Flags[eoAutoIndent]);
        b.Check("ckTrimTrailingSpaces", "Trim EOL spaces", p.Flags[eoTrimTrailingSpaces]);
        b.Check("ckShowSpecialChars", "Show special chars", p.Flags[eoShowSpecialChars]);
        b.Check("ckWantTabs", "Want tabs", p.ckWantTabs);
        b.Check("ckSmartTabs", "Smart tabs", p.Flags[eoSmartTabs]);
        b.Check("ckSmartTabDelete", "Smart tab delete", p.Flags[eoSmartTabDelete]);
        b.Check("ckTabsToSpaces", "Tabs to spaces", p.Flags[eoTabsToSpaces]);
        b.Group(" Movement ");
        b.Check("ckDisableScrollArrows", "Disable scroll arrows", p.Flags[eoDisableScrollArrows]);
        b.Check("ckHalfPageScroll", "Half page scroll", p.Flags[eoHalfPageScroll]);
        b.Check("ckScrollByOneLess", "Scroll by one less", p.Flags[eoScrollByOneLess]);
        b.Check("ckScrollPastEOF", "Scroll past end of file", p.Flags[eoScrollPastEof]);
        b.Check("ckScrollPastEOL", "Scroll past end of line", p.Flags[eoScrollPastEol]);
        b.Check("ckEnhanceHomeKey", "Enhance Home Key", p.Flags[eoEnhanceHomeKey]);
        b.Check("ckEnhanceEndKey", "Enhance End Key", p.Flags[eoEnhanceEndKey]);
        b.Check("ckRightMouseMoves", "Right mouse moves cursor", p.Flags[eoRightMouseMovesCursor]);
        b.EndGroup();
        b.Group(" Scrollbars ");
        b.Check("ckHideShowScrollbars", "Hide as necessary", p.Flags[eoHideShowScrollbars],
                "if enabled, then the scrollbars will only show when necessary.  If you have ScrollPastEOL, then it "
                "the horizontal bar will always be there (it uses MaxLength instead)");
        b.Check("ckShowScrollHint", "Show scroll hint", p.Flags[eoShowScrollHint]);
        b.Check("ckAutoSizeMaxWidth", "Auto size scroll width", p.Flags[eoAutoSizeMaxScrollWidth]);
        b.EndGroup();
        b.Group(" Mouse ");
        b.Check("ckDragAndDropEditing", "Drag and drop editing", p.Flags[eoDragDropEditing]);
        b.Check("ckAltSetsColumnMode", "Alt sets column mode", p.Flags[eoAltSetsColumnMode]);
        b.Check("ckDragAndDropFiles", "Drag and drop files", p.Flags[eoDropFiles]);
        b.Check("ckMiddleBtnPaste", "Middle mouse paste", p.ckMiddleBtnPaste);
        b.Check("cbxNoGutterSelect", "No gutter selection", p.Flags[eoNoGutterSelect]);
        b.EndGroup();
    }
    node("Display", false);
    {
        PageBuilder b(*this, addPage("Editor - Display"));
        b.Group(" Gutter ");
        b.Check("ckGutterVisible", "Visible", p.ckGutterVisible);
        b.Check("ckGutterAutosize", "Autosize", p.ckGutterAutosize);
        b.Edit("edtGutterWidth", "Width", p.edtGutterWidth);
        wxCheckBox* useFont = b.Check("cbGutterFont", "Use Gutter Font", p.cbGutterFont);
        b.Font("btnGutterFont", p.GutterFont);
        wxWindow* gutterFont = Control("btnGutterFont");
        gutterFont->Enable(p.cbGutterFont);
        useFont->Bind(wxEVT_CHECKBOX, [useFont, gutterFont](wxCommandEvent&) { gutterFont->Enable(useFont->GetValue()); });
        b.EndGroup();
        b.Group(" Line Numbers ");
        b.Check("ckGutterShowLineNumbers", "Visible", p.ckGutterShowLineNumbers);
        b.Check("ckGutterStartAtZero", "Start at zero", p.ckGutterStartAtZero);
        b.Check("ckGutterShowLeaderZeros", "Leading zeros", p.ckGutterShowLeaderZeros);
        b.Check("cbxShowAllNumbers", "Sequential numbers", p.cbxShowAllNumbers);
        b.EndGroup();
        b.Group(" Changed Lines ");
        b.Check("cbxGutterChangedLines", "Visible", p.cbxGutterChangedLines);
        b.Colour("sbUnsavedChangesColor", "Unsaved Changes", p.sbUnsavedChangesColor);
        b.Colour("sbSavedChangesColor", "Saved Changes", p.sbSavedChangesColor);
        b.EndGroup();
        b.Group(" Right Edge ");
        b.Colour("sbRightEdgeColor", "Color", p.sbRightEdgeColor);
        wxTextCtrl* edge = b.Edit("eRightEdge", "Column", p.eRightEdge);
        edge->Bind(wxEVT_KILL_FOCUS, [this, edge](wxFocusEvent& event) {
            event.Skip();
            if (ValidRightEdge(FromWx(edge->GetValue()))) return;
            // The focus goes back into the field with the message.
            CallAfter([this, edge] {
                edge->SetFocus();
                ShowMessageDlg(this, RIGHT_EDGE_MESSAGE, mtInformation, mbOK);
            });
        });
        b.Check("cbxRightEdgeVisible", "Visible", p.cbxRightEdgeVisible);
        b.Check("cbxWordWrapRightEdge", "Word Wrap", p.cbxWordWrapRightEdge);
        b.EndGroup();
        b.Edit("eLineSpacing", "Extra Lines", p.eLineSpacing);
        wxTextCtrl* tabs = b.Edit("eTabWidth", "Tab/Indent", p.eTabWidth);
        tabs->SetToolTip("Tab size as well as block movement");
        b.Check("ckBookmarkKeys", "Bookmark keys", p.ckBookmarkKeys);
        b.Check("ckBookmarkVisible", "Bookmarks visible", p.ckBookmarkVisible);
        b.Group(" Font ");
        b.Font("btnFont", p.EditorFont);
        b.EndGroup();
        b.Group(" Status Bars ");
        b.Check("cbxIndividualEditorStatusBars", "On Each Editor", p.cbxIndividualEditorStatusBars);
        b.EndGroup();
    }
    node("Keystrokes", false);
    {
        wxWindow* page = addPage("Editor - Keystrokes");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        KeyList = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 280), wxLC_REPORT | wxLC_SINGLE_SEL);
        KeyList->AppendColumn("Command", wxLIST_FORMAT_LEFT, 240);
        KeyList->AppendColumn("Keystroke", wxLIST_FORMAT_LEFT, 220);
        sizer->Add(KeyList, 1, wxEXPAND | wxALL, 4);
        auto* group = new wxStaticBoxSizer(wxVERTICAL, page, "Keystroke Options");
        wxWindow* box = group->GetStaticBox();
        auto* grid = new wxFlexGridSizer(2, wxSize(6, 4));
        grid->Add(new wxStaticText(box, wxID_ANY, "Command"), 0, wxALIGN_CENTER_VERTICAL);
        wxArrayString commands;
        for (const auto& info : SynEditorCommands()) commands.Add(info.Ident);
        cKeyCommand = new wxComboBox(box, wxID_ANY, "", wxDefaultPosition, wxSize(220, -1), commands, wxCB_DROPDOWN);
        grid->Add(cKeyCommand);
        grid->Add(new wxStaticText(box, wxID_ANY, "Keystroke"), 0, wxALIGN_CENTER_VERTICAL);
        HotKey1 = new THotKeyField(box);
        grid->Add(HotKey1);
        grid->Add(new wxStaticText(box, wxID_ANY, "Keystroke"), 0, wxALIGN_CENTER_VERTICAL);
        HotKey2 = new THotKeyField(box);
        grid->Add(HotKey2);
        group->Add(grid, 0, wxALL, 4);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(box, wxID_ANY, "&Add");
        auto* remove = new wxButton(box, wxID_ANY, "&Remove");
        auto* update = new wxButton(box, wxID_ANY, "&Update");
        for (wxButton* button : {add, remove, update}) buttons->Add(button, 0, wxALL, 2);
        group->Add(buttons);
        sizer->Add(group, 0, wxEXPAND | wxALL, 4);
        page->SetSizer(sizer);
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { KeystrokeAdd(); });
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { KeystrokeRemove(); });
        update->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { KeystrokeUpdate(); });
        KeyList->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) { KeyListSelected(event.GetIndex()); });
        // Typing completes the command: the typed start, in any case, to the
        // first command that starts with it, the rest selected.
        cKeyCommand->Bind(wxEVT_CHAR, [this](wxKeyEvent& event) {
            int code = event.GetUnicodeKey();
            if (code == WXK_NONE || code < 0x20 || event.HasAnyModifiers()) {
                event.Skip();
                return;
            }
            long from = 0, to = 0;
            cKeyCommand->GetSelection(&from, &to);
            std::string typed = kw::upperCase(FromWx(cKeyCommand->GetValue().Left(size_t(from))) + char(code));
            for (unsigned i = 0; i < cKeyCommand->GetCount(); ++i) {
                std::string entry = FromWx(cKeyCommand->GetString(i));
                if (kw::upperCase(entry).rfind(typed, 0) == 0) {
                    cKeyCommand->SetValue(ToWx(entry));
                    cKeyCommand->SetSelection(long(typed.size()), long(entry.size()));
                    return;
                }
            }
            event.Skip();
        });
        cKeyCommand->Bind(wxEVT_KEY_UP, [this](wxKeyEvent& event) {
            event.Skip();
            if (event.GetKeyCode() == WXK_RETURN || event.GetKeyCode() == WXK_NUMPAD_ENTER) KeystrokeUpdate();
        });
        cKeyCommand->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& event) {
            event.Skip();
            // Leaving the combo selects the command named, or else ecNone.
            TSynEditorCommand command = ecNone;
            if (!IdentToEditorCommand(FromWx(cKeyCommand->GetValue()), command)) command = ecNone;
            cKeyCommand->SetValue(ToWx(EditorCommandToIdent(command)));
        });
        FillKeyList();
    }
    node("Miscellaneous", false);
    {
        PageBuilder b(*this, addPage("Editor - Miscellaneous"));
        b.Group(" Editor Flavour ");
        b.Colour("sbEditorFlavourColor", "Editor Color", p.sbEditorFlavourColor);
        b.EndGroup();
        b.Group(" Persistent Editing Options ");
        b.Check("cbxShowRuler", "Show Ruler", p.cbxShowRuler);
        b.Check("cbxWordWrap", "Word Wrap", p.cbxWordWrap);
        b.Check("cbxTokenMatch", "Match Tokens", p.cbxTokenMatch);
        b.Check("cbxSplitViewEditorEnabled", "Split View Editing", p.cbxSplitViewEditorEnabled);
        b.EndGroup();
        b.Group(" Selection Length Notification ");
        b.Radios("rbToolTipSelLength", "Tooltip", "rbStatusbarSelLength", "Statusbar", p.rbToolTipSelLength, true);
        b.EndGroup();
        b.Check("cbxFloatingToolbars", "Allow Floating Toolbars ", p.cbxFloatingToolbars);
        b.Radios("rbSMLImages", "Small Toolbar Images", "rbLRGImages", "Large Toolbar Images", p.rbLRGImages);
        b.Group(" File Related ");
        b.Check("cbxCreateBackups", "Create Backup Files", p.cbxCreateBackups);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(b.Parent(), wxID_ANY, "Default New File Type"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        wxArrayString types;
        for (const auto& type : p.AutoNewFileTypes) types.Add(ToWx(type));
        auto* newType = new wxChoice(b.Parent(), wxID_ANY, wxDefaultPosition, wxDefaultSize, types);
        newType->SetStringSelection(ToWx(p.cbAutoNewFileType));
        row->Add(newType);
        b.Target()->Add(row, 0, wxALL, 2);
        m_controls["cbAutoNewFileType"] = newType;
        m_writers.push_back([this, newType] {
            if (newType->GetSelection() != wxNOT_FOUND) m_pages.cbAutoNewFileType = FromWx(newType->GetStringSelection());
        });
        b.EndGroup();
        b.Group(" Auto Recovery ");
        b.Check("cbxAutoSave", "Enabled", p.cbxAutoSave);
        b.Choice("cbAutoSaveInterval", "Update every", {"Minute", "2 Minutes", "5 Minutes", "10 Minutes"},
                 p.cbAutoSaveInterval);
        b.EndGroup();
        b.Group(" Alternative Program Actions ");
        b.Check("cbxNoSaveClose", "Close Application With No Prompts", p.cbxNoSaveClose);
        b.Radios("rbRestoreOnAction", "Restore Window When Action Required", "rbFlashOnAction",
                 "Flash Window When Action Required", p.rbFlashOnAction);
        b.EndGroup();
        b.Group(" Default Open File Location ");
        b.Radios("rbOpenFolderMyDocuments", "\"My Documents\" Folder", "rbOpenFolderProgramStartup",
                 "Program Startup Folder", p.rbOpenFolderProgramStartup);
        b.EndGroup();
    }

    node("Languages/Highlighters", true);
    PageBuilder(*this, addPage("Languages/Highlighters")).Text("Supported languages/highlighters configuration options");
    BuildLanguagePages(addPage, [&](const char* text) { node(text, false); });

    node("Spell Checker", true);
    {
        PageBuilder b(*this, addPage("Spell Checker"));
        b.Check("cbxSpellcheckerEnabled", "Enable Spellchecker", p.cbxSpellcheckerEnabled);
        wxArrayString languages;
        for (const auto& language : p.lbSPCLanguages) languages.Add(ToWx(language));
        auto* list = new wxListBox(b.Parent(), wxID_ANY, wxDefaultPosition, wxSize(260, 160), languages);
        list->SetStringSelection(ToWx(p.lblDefaultSPCLanguage));
        b.Target()->Add(list, 0, wxALL, 4);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(b.Parent(), wxID_ANY, "Default Language:"), 0, wxRIGHT, 6);
        auto* label = new wxStaticText(b.Parent(), wxID_ANY, ToWx(p.lblDefaultSPCLanguage));
        row->Add(label);
        b.Target()->Add(row, 0, wxALL, 4);
        auto* setDefault = new wxButton(b.Parent(), wxID_ANY, "Set As Default");
        b.Target()->Add(setDefault, 0, wxALL, 4);
        setDefault->Bind(wxEVT_BUTTON, [list, label](wxCommandEvent&) {
            if (list->GetSelection() == wxNOT_FOUND) {
                wxBell();
                return;
            }
            label->SetLabel(list->GetStringSelection());
        });
        m_controls["lbSPCLanguages"] = list;
        m_controls["lblDefaultSPCLanguage"] = label;
        m_writers.push_back([this, label] { m_pages.lblDefaultSPCLanguage = FromWx(label->GetLabel()); });
    }
    node("Code Wizard", true);
    {
        PageBuilder b(*this, addPage("Code Wizard"));
        b.Group(" Code Completion Time Delay (in Seconds) ");
        wxSlider* completion = b.Track("tbCodeCompletion", p.tbCodeCompletion);
        wxCheckBox* ccKeys = b.Check("cbxCCKeyonly", "Keyboard Activation Only", p.cbxCCKeyonly);
        b.EndGroup();
        b.Group(" Function Parameter Tooltip Time Delay (in Seconds) ");
        wxSlider* tooltip = b.Track("tbTooltipParams", p.tbTooltipParams);
        wxCheckBox* ttKeys = b.Check("cbxTTPKeyonly", "Keyboard Activation Only", p.cbxTTPKeyonly);
        b.EndGroup();
        completion->Enable(!p.cbxCCKeyonly);
        tooltip->Enable(!p.cbxTTPKeyonly);
        ccKeys->Bind(wxEVT_CHECKBOX, [ccKeys, completion](wxCommandEvent&) { completion->Enable(!ccKeys->GetValue()); });
        ttKeys->Bind(wxEVT_CHECKBOX, [ttKeys, tooltip](wxCommandEvent&) { tooltip->Enable(!ttKeys->GetValue()); });
        b.Group(" Token Matching ");
        b.Colour("sbMatchedColor", "Matched Color:", p.sbMatchedColor);
        b.Colour("sbUnMatchedColor", "Unmatched Color:", p.sbUnMatchedColor);
        b.EndGroup();
    }
    node("Automatic Updates", true);
    {
        PageBuilder b(*this, addPage("Automatic Updates"));
        b.Group(" Automatic Updates ");
        b.Check("cbxAutoUpdateCheckEnabled", "Check for Updates", p.cbxAutoUpdateCheckEnabled);
        b.Check("cbxAutoInstallUpdate", "Automaticly Download && Install Updates", p.cbxAutoInstallUpdate);
        b.Choice("cbAutoUpdateCheckPeriod", "", {"Every Time", "Once a Day", "Once a Week", "Once a Month"},
                 p.cbAutoUpdateCheckPeriod);
        auto* row = new wxBoxSizer(wxHORIZONTAL);
        row->Add(new wxStaticText(b.Parent(), wxID_ANY, "Last Checked On:"), 0, wxRIGHT, 6);
        auto* label = new wxStaticText(b.Parent(), wxID_ANY, ToWx(p.lblLastCheckedDate));
        row->Add(label);
        b.Target()->Add(row, 0, wxALL, 4);
        auto* clear = new wxButton(b.Parent(), wxID_ANY, "Clear Last Checked Date");
        clear->Enable(p.CanClearLastChecked());
        b.Target()->Add(clear, 0, wxALL, 4);
        clear->Bind(wxEVT_BUTTON, [label, clear](wxCommandEvent&) {
            label->SetLabel("");
            clear->Disable();
        });
        m_controls["lblLastCheckedDate"] = label;
        m_controls["btnClearLastChecked"] = clear;
        m_writers.push_back([this, label] { m_pages.lblLastCheckedDate = FromWx(label->GetLabel()); });
        b.EndGroup();
    }

    node("Lumora!", true);
    PageBuilder(*this, addPage("Lumora!")).Text("Lumora! functionality configuation options");
    node("Options", false);
    {
        PageBuilder b(*this, addPage("Lumora! - Options"));
        b.Group(" Hint, Warning && Error Control ");
        wxArrayString rows;
        for (const auto& row : p.clbHWE) rows.Add(ToWx(row.first));
        auto* list = new wxCheckListBox(b.Parent(), wxID_ANY, wxDefaultPosition, wxSize(-1, 240), rows);
        for (size_t i = 0; i < p.clbHWE.size(); ++i) list->Check(unsigned(i), p.clbHWE[i].second);
        b.Target()->Add(list, 1, wxEXPAND | wxALL, 2);
        m_controls["clbHWE"] = list;
        m_writers.push_back([this, list] {
            for (size_t i = 0; i < m_pages.clbHWE.size(); ++i) m_pages.clbHWE[i].second = list->IsChecked(unsigned(i));
        });
        b.EndGroup();
        b.Check("cbxSaveErrorWarning", "Prompt when saving a file with errors", p.cbxSaveErrorWarning);
        b.Group(" LM! Code Wizard ");
        b.Check("cbxACLineNum", "Auto Correct Line Numbers", p.cbxACLineNum);
        b.EndGroup();
    }
    node("Hint and Warning Global Exclusions", false);
    {
        PageBuilder b(*this, addPage("Lumora! - Hint and Warning Global Exclusions"));
        b.Check("cxExclusionsEnabled", "Enable Exclusions", p.cxExclusionsEnabled);
        auto* list = new wxListCtrl(b.Parent(), wxID_ANY, wxDefaultPosition, wxSize(-1, 240), wxLC_REPORT | wxLC_SINGLE_SEL);
        list->AppendColumn("HWE Item", wxLIST_FORMAT_LEFT, 260);
        list->AppendColumn("Exclusion Details", wxLIST_FORMAT_LEFT, 260);
        for (const auto& [type, items] : p.lvGlobalExclusions) {
            long row = list->InsertItem(list->GetItemCount(), ToWx(type));
            list->SetItem(row, 1, ToWx(items));
        }
        b.Target()->Add(list, 1, wxEXPAND | wxALL, 2);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(b.Parent(), wxID_ANY, "&Add");
        auto* edit = new wxButton(b.Parent(), wxID_ANY, "&Edit");
        auto* remove = new wxButton(b.Parent(), wxID_ANY, "&Remove");
        for (wxButton* button : {add, edit, remove}) buttons->Add(button, 0, wxALL, 2);
        b.Target()->Add(buttons);
        auto selected = [list](wxUpdateUIEvent& event) {
            event.Enable(list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED) >= 0);
        };
        edit->Bind(wxEVT_UPDATE_UI, selected);
        remove->Bind(wxEVT_UPDATE_UI, selected);
        // "Add" and "Edit" open the exclusion item dialog.
        auto itemDialog = [this, list](long row) {
            TfrmLMExclusion dialog(this);
            dialog.SetTitle((row < 0 ? "Add " : "Edit ") + dialog.GetTitle());
            if (row >= 0) {
                dialog.cbExclusionType->SetStringSelection(list->GetItemText(row, 0));
                dialog.edtExcludedItems->SetValue(list->GetItemText(row, 1));
            }
            if (dialog.ShowModal() != wxID_OK) return;
            if (row < 0) row = list->InsertItem(list->GetItemCount(), "");
            list->SetItem(row, 0, dialog.cbExclusionType->GetStringSelection());
            list->SetItem(row, 1, dialog.edtExcludedItems->GetValue().Trim().Trim(false));
        };
        add->Bind(wxEVT_BUTTON, [itemDialog](wxCommandEvent&) { itemDialog(-1); });
        edit->Bind(wxEVT_BUTTON, [itemDialog, list](wxCommandEvent&) {
            long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            if (row >= 0) itemDialog(row);
        });
        remove->Bind(wxEVT_BUTTON, [this, list](wxCommandEvent&) {
            long row = list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
            if (row < 0) return;
            if (ShowMessageDlg(this, "Remove the selected item?", mtConfirmation, mbYesNo) == mrYes) list->DeleteItem(row);
        });
        m_controls["lvGlobalExclusions"] = list;
        m_writers.push_back([this, list] {
            m_pages.lvGlobalExclusions.clear();
            for (long row = 0; row < list->GetItemCount(); ++row)
                m_pages.lvGlobalExclusions.emplace_back(FromWx(list->GetItemText(row, 0)), FromWx(list->GetItemText(row, 1)));
        });
    }
    node("Debugger", false);
    {
        PageBuilder b(*this, addPage("Lumora! - Debugger"));
        b.Group(" Communication && General Options ");
        b.Check("cbxAutoStartDebug", "Auto Start Debugger", p.cbxAutoStartDebug);
        wxTextCtrl* port = b.Edit("edtDebugPort", "Debugger TCP Communication Port", p.edtDebugPort, 5);
        port->Bind(wxEVT_KILL_FOCUS, [port](wxFocusEvent& event) {
            port->ChangeValue(wxString::Format("%d", WholeNumberOr(FromWx(port->GetValue()), 8556)));
            event.Skip();
        });
        b.Text("(Requires Restart of Inkora)");
        b.EndGroup();
        b.Group(" Code Lookup  ");
        b.Check("cbxLMToolTipEval", "Hover Over Evaluation", p.cbxLMToolTipEval);
        b.EndGroup();
        b.Group(" Debugger Logging Information ");
        b.Check("cbxLogLMDebugger", "Enabled LM Debugger Logging", p.cbxLogLMDebugger);
        std::vector<std::string> levels;
        for (int i = 0; i <= 10; ++i) levels.push_back("Level " + std::to_string(i));
        b.Choice("cbDebuggerLogLevels", "Log Messages Up To", levels, p.cbDebuggerLogLevels);
        b.EndGroup();
    }
    node("LM Support", false);
    {
        PageBuilder b(*this, addPage("Lumora! - LM Support"));
        b.Group(" Communication && General Options ");
        b.Check("cbxLMSupport", "Enable LM Support", p.cbxLMSupport);
        b.Edit("edtLMSupportPort", "LM Support TCP Communication Port", p.edtLMSupportPort, 5);
        b.Text("(Requires Restart of Inkora)");
        b.EndGroup();
        b.Group(" Support Logging Information ");
        b.Check("cbxLogLMSupport", "Enabled LM Support Logging", p.cbxLogLMSupport);
        std::vector<std::string> levels;
        for (int i = 0; i <= 10; ++i) levels.push_back("Level " + std::to_string(i));
        b.Choice("cbSupportLogLevels", "Log Messages Up To", levels, p.cbSupportLogLevels);
        b.EndGroup();
    }
    for (size_t i = 0; i < Notebook1->GetPageCount(); ++i) Notebook1->GetPage(i)->FitInside();
}

// --- the keystroke page ------------------------------------------------------------------------------

void TfmEditorOptionsDialog::FillKeyList() {
    KeyList->DeleteAllItems();
    for (size_t i = 0; i < m_keystrokes.Items.size(); ++i) {
        KeyList->InsertItem(long(i), "");
        ShowKeystroke(long(i));
    }
    m_oldSelected = -1;
    if (!m_keystrokes.Items.empty()) KeyList->SetItemState(0, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void TfmEditorOptionsDialog::ShowKeystroke(long row) {
    const TSynEditKeyStroke& stroke = m_keystrokes.Items[size_t(row)];
    KeyList->SetItem(row, 0, ToWx(EditorCommandText(stroke.Command, false)));
    KeyList->SetItem(row, 1, ToWx(stroke.Text()));
}

void TfmEditorOptionsDialog::KeyListSelected(long row) {
    // Leaving a row whose fields were changed stores them first.
    if (!m_inChanging && m_oldSelected >= 0 && m_oldSelected != row && m_oldSelected < long(m_keystrokes.Items.size()) &&
        IsShown()) {
        const TSynEditKeyStroke& old = m_keystrokes.Items[size_t(m_oldSelected)];
        if (FromWx(cKeyCommand->GetValue()) != EditorCommandText(old.Command, false) ||
            HotKey1->Value() != old.ShortCut || HotKey2->Value() != old.ShortCut2) {
            m_inChanging = true;
            long keep = m_oldSelected;
            m_oldSelected = keep;
            KeystrokeUpdate();
            m_inChanging = false;
        }
    }
    if (row < 0 || row >= long(m_keystrokes.Items.size())) return;
    const TSynEditKeyStroke& stroke = m_keystrokes.Items[size_t(row)];
    cKeyCommand->SetValue(ToWx(EditorCommandText(stroke.Command, false)));
    HotKey1->SetShortCut(stroke.ShortCut);
    HotKey2->SetShortCut(stroke.ShortCut2);
    m_oldSelected = row;
}

void TfmEditorOptionsDialog::KeystrokeAdd() {
    m_keystrokes.Items.push_back(TSynEditKeyStroke{});
    long row = long(m_keystrokes.Items.size()) - 1;
    KeyList->InsertItem(row, "");
    ShowKeystroke(row);
    m_oldSelected = row;
    KeyList->SetItemState(row, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    KeystrokeUpdate(true);
}

void TfmEditorOptionsDialog::KeystrokeRemove() {
    long row = KeyList->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    if (row < 0) return;
    m_oldSelected = -1;
    m_keystrokes.Items.erase(m_keystrokes.Items.begin() + row);
    KeyList->DeleteItem(row);
    long count = KeyList->GetItemCount();
    if (count > 0) KeyList->SetItemState(std::min(row, count - 1), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void TfmEditorOptionsDialog::KeystrokeUpdate(bool fromAdd) {
    long row = m_oldSelected;
    if (row < 0) {
        if (!fromAdd) KeystrokeAdd();
        return;
    }
    TSynEditorCommand command = ecNone;
    if (!IdentToEditorCommand(FromWx(cKeyCommand->GetValue()), command)) return;
    TSynEditKeyStroke& stroke = m_keystrokes.Items[size_t(row)];
    stroke.Command = command;
    try {
        m_keystrokes.SetKeys(size_t(row), HotKey1->Value(), HotKey2->Value());
    } catch (const kw::Exception& failure) {
        ShowMessageDlg(this, failure.what(), mtWarning, mbOK);
    }
    ShowKeystroke(row);
}

void TfmEditorOptionsDialog::PutData() {
    for (const auto& write : m_writers) write();
    m_pages.Keystrokes.Items = m_keystrokes.Items;
}

void TfmEditorOptionsDialog::OnOk() {
    KeystrokeUpdate();
    PutData();
    EndModal(wxID_OK);
}

}  // namespace inkora

// --- the language pages ------------------------------------------------------------------------------

namespace inkora {

namespace {

long SelectedRow(wxListCtrl* list) { return list->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); }

void ShowInfo(wxWindow* parent, const std::string& text) { ShowMessageDlg(parent, text, mtInformation, mbOK); }

}  // namespace

const TLanguageFiles* TfmEditorOptionsDialog::CurrentLanguage() const {
    return m_language >= 0 && m_language < int(m_pages.Languages.size()) ? &m_pages.Languages[size_t(m_language)]
                                                                         : nullptr;
}

void TfmEditorOptionsDialog::SelectLanguage(const std::string& name) {
    cbHighlighters->SetStringSelection(ToWx(name));
    m_language = -1;
    for (size_t i = 0; i < m_pages.Languages.size(); ++i)
        if (m_pages.Languages[i].Name == name) m_language = int(i);
    if (m_language < 0) cbHighlighters->SetSelection(wxNOT_FOUND);
    LoadLanguagePages();
}

void TfmEditorOptionsDialog::BuildLanguagePages(std::function<wxWindow*(const std::string&)> addPage,
                                                std::function<void(const char*)> node) {
    // The language combo above the pages; every language page follows it.
    pnlLanguageHighlighter = new wxPanel(this);
    auto* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(pnlLanguageHighlighter, wxID_ANY, "Language"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
    wxArrayString names;
    for (const auto& language : m_pages.Languages) names.Add(ToWx(language.Name));
    cbHighlighters = new wxChoice(pnlLanguageHighlighter, wxID_ANY, wxDefaultPosition, wxSize(220, -1), names);
    row->Add(cbHighlighters);
    pnlLanguageHighlighter->SetSizer(row);
    pnlLanguageHighlighter->Hide();
    cbHighlighters->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { SelectLanguage(FromWx(cbHighlighters->GetStringSelection())); });

    node("Colors");
    {
        wxWindow* page = addPage("Languages/Highlighters - Colors");
        auto* sizer = new wxBoxSizer(wxHORIZONTAL);
        auto* left = new wxStaticBoxSizer(wxVERTICAL, page, " Language Elements ");
        lbElements = new wxListBox(left->GetStaticBox(), wxID_ANY, wxDefaultPosition, wxSize(180, 220));
        left->Add(lbElements, 1, wxEXPAND);
        sizer->Add(left, 0, wxEXPAND | wxALL, 4);
        auto* right = new wxBoxSizer(wxVERTICAL);
        auto* colours = new wxBoxSizer(wxHORIZONTAL);
        btnForeground = new wxButton(page, wxID_ANY, "&Foreground:");
        btnBackground = new wxButton(page, wxID_ANY, "B&ackground:");
        auto* none = new wxButton(page, wxID_ANY, "No Background");
        colours->Add(btnForeground, 0, wxALL, 2);
        colours->Add(btnBackground, 0, wxALL, 2);
        colours->Add(none, 0, wxALL, 2);
        right->Add(colours);
        auto* styles = new wxBoxSizer(wxHORIZONTAL);
        const char* captions[4] = {"&Bold", "&Underline", "&Italic", "&Strike Out"};
        for (int i = 0; i < 4; ++i) {
            cbStyles[i] = new wxCheckBox(page, wxID_ANY, captions[i]);
            styles->Add(cbStyles[i], 0, wxALL, 2);
        }
        right->Add(styles);
        auto* defaults = new wxButton(page, wxID_ANY, "Set As Default");
        sbActiveLineColor = new wxButton(page, wxID_ANY, "Active Line Color");
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        buttons->Add(defaults, 0, wxALL, 2);
        buttons->Add(sbActiveLineColor, 0, wxALL, 2);
        right->Add(buttons);
        right->Add(new wxStaticText(page, wxID_ANY, "Code Sample"), 0, wxTOP | wxLEFT, 4);
        Sample = new wxStyledTextCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(380, 220));
        Sample->SetMarginWidth(0, 0);
        Sample->SetMarginWidth(1, 0);
        Sample->SetEdgeMode(wxSTC_EDGE_NONE);
        Sample->SetReadOnly(true);
        right->Add(Sample, 1, wxEXPAND | wxALL, 2);
        auto* customize = new wxCheckBox(page, wxID_ANY, "Customize Code Sample");
        right->Add(customize, 0, wxALL, 2);
        sizer->Add(right, 1, wxEXPAND | wxALL, 4);
        page->SetSizer(sizer);
        m_sampleStyler = std::make_unique<TSynEditStyler>(Sample);

        lbElements->Bind(wxEVT_LISTBOX, [this](wxCommandEvent&) { ShowElement(); });
        auto pick = [this](bool foreground) {
            TSynHighlighterAttributes* attribute = CurrentElement();
            if (attribute == nullptr) return;
            wxColourData data;
            LoadCustomColours(data);
            data.SetChooseFull(true);
            kw::TColor current = foreground ? attribute->Foreground() : attribute->Background();
            if (current != kw::clNone) data.SetColour(kw::ToWxColour(kw::ColorToRGB(current)));
            wxColourDialog dialog(this, &data);
            if (dialog.ShowModal() != wxID_OK) return;
            wxColour chosen = dialog.GetColourData().GetColour();
            SaveCustomColours(dialog.GetColourData());
            kw::TColor colour = kw::RGB(chosen.Red(), chosen.Green(), chosen.Blue());
            if (foreground) attribute->SetForeground(colour);
            else attribute->SetBackground(colour);
            m_sampleStyler->ApplyStyles();
            ShowElement();
        };
        btnForeground->Bind(wxEVT_BUTTON, [pick](wxCommandEvent&) { pick(true); });
        btnBackground->Bind(wxEVT_BUTTON, [pick](wxCommandEvent&) { pick(false); });
        none->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (TSynHighlighterAttributes* attribute = CurrentElement()) {
                attribute->SetBackground(kw::clNone);
                m_sampleStyler->ApplyStyles();
                ShowElement();
            }
        });
        for (wxCheckBox* box : cbStyles) {
            box->Bind(wxEVT_CHECKBOX, [this](wxCommandEvent&) {
                TSynHighlighterAttributes* attribute = CurrentElement();
                if (m_updatingElement || attribute == nullptr) return;
                TFontStyles style = (cbStyles[0]->GetValue() ? fsBold : 0) | (cbStyles[1]->GetValue() ? fsUnderline : 0) |
                                    (cbStyles[2]->GetValue() ? fsItalic : 0) | (cbStyles[3]->GetValue() ? fsStrikeOut : 0);
                attribute->SetStyle(style);
                m_sampleStyler->ApplyStyles();
            });
        }
        defaults->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            // Every element takes the selected one's background.
            const TLanguageFiles* language = CurrentLanguage();
            TSynHighlighterAttributes* attribute = CurrentElement();
            if (language == nullptr || attribute == nullptr) return;
            kw::TColor background = attribute->Background();
            for (unsigned i = 0; i < lbElements->GetCount(); ++i)
                for (int a = 0; a < language->Copy->GetAttribCount(); ++a)
                    if (ToWx(language->Copy->GetAttribute(a)->Name()) == lbElements->GetString(i))
                        language->Copy->GetAttribute(a)->SetBackground(background);
            m_sampleStyler->ApplyStyles();
        });
        sbActiveLineColor->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            const TLanguageFiles* language = CurrentLanguage();
            if (language == nullptr || !language->Copy) return;
            wxColourData data;
            LoadCustomColours(data);
            data.SetChooseFull(true);
            wxColourDialog dialog(this, &data);
            if (dialog.ShowModal() != wxID_OK) return;
            wxColour chosen = dialog.GetColourData().GetColour();
            SaveCustomColours(dialog.GetColourData());
            language->Copy->SetActiveLineColor(kw::RGB(chosen.Red(), chosen.Green(), chosen.Blue()));
            sbActiveLineColor->SetBackgroundColour(chosen);
        });
        Sample->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& event) {
            event.Skip();
            // The element of the token under the click ("Space" off every token).
            CallAfter([this] {
                const TLanguageFiles* language = CurrentLanguage();
                if (language == nullptr || !language->Copy) return;
                int line = Sample->GetCurrentLine();
                int column = Sample->GetCurrentPos() - Sample->PositionFromLine(line);
                TSynCustomHighlighter& copy = *language->Copy;
                copy.SetRange(m_sampleStyler->GetLineRange(line));
                wxCharBuffer raw = Sample->GetLineRaw(line);
                std::string text = kw::utf8ToCp1252(std::string_view(raw.data(), raw.length()));
                copy.SetLine(text, line + 1);
                std::string name = "Space";
                while (!copy.GetEol()) {
                    if (column >= copy.GetTokenPos() && column < copy.GetTokenPos() + copy.GetTokenLength() &&
                        copy.GetTokenAttribute() != nullptr)
                        name = copy.GetTokenAttribute()->Name();
                    copy.Next();
                }
                SelectElement(name);
            });
        });
        customize->Bind(wxEVT_CHECKBOX, [this, customize](wxCommandEvent&) {
            Sample->SetReadOnly(!customize->GetValue());
            if (!customize->GetValue()) LoadColors();
        });
    }
    node("Code Templates");
    {
        wxWindow* page = addPage("Languages/Highlighters - Code Templates");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        lstTemplates = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 200), wxLC_REPORT | wxLC_SINGLE_SEL);
        lstTemplates->AppendColumn("Shortcut", wxLIST_FORMAT_LEFT, 150);
        lstTemplates->AppendColumn("Description", wxLIST_FORMAT_LEFT, 300);
        sizer->Add(lstTemplates, 1, wxEXPAND | wxALL, 4);
        sizer->Add(new wxStaticText(page, wxID_ANY, "Code Sample"), 0, wxLEFT, 4);
        mCode = new wxTextCtrl(page, wxID_ANY, "", wxDefaultPosition, wxSize(-1, 120), wxTE_MULTILINE | wxTE_READONLY);
        sizer->Add(mCode, 0, wxEXPAND | wxALL, 4);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(page, wxID_ANY, "&Add");
        auto* edit = new wxButton(page, wxID_ANY, "&Edit");
        auto* remove = new wxButton(page, wxID_ANY, "&Remove");
        buttons->Add(add, 0, wxALL, 2);
        buttons->Add(edit, 0, wxALL, 2);
        buttons->Add(remove, 0, wxALL, 2);
        sizer->Add(buttons);
        page->SetSizer(sizer);
        edit->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(SelectedRow(lstTemplates) >= 0); });
        edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            long row = SelectedRow(lstTemplates);
            int index = row < 0 ? -1 : FindTemplate(m_templates, FromWx(lstTemplates->GetItemText(row)));
            if (index < 0) return;
            TCodeTemplate entry = m_templates[size_t(index)];
            for (;;) {
                TfrmCodeTemplate dialog(this);
                dialog.SetTitle("Edit " + dialog.GetTitle());
                dialog.edtKeyword->SetValue(ToWx(entry.Keyword));
                dialog.edtDescription->SetValue(ToWx(entry.Description));
                dialog.mCode->SetValue(ToWx(entry.Code));
                if (dialog.ShowModal() != wxID_OK) return;
                entry = TCodeTemplate{FromWx(dialog.edtKeyword->GetValue().Trim().Trim(false)),
                                      FromWx(dialog.edtDescription->GetValue().Trim().Trim(false)),
                                      FromWx(dialog.mCode->GetValue())};
                int other = FindTemplate(m_templates, entry.Keyword);
                if (other < 0 || other == index) break;
                ShowInfo(this, "That completion keyword already exists.  Please choose another one.");
            }
            m_templates[size_t(index)] = entry;
            SaveCodeTemplates();
            LoadCodeTemplates();
        });
        lstTemplates->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& event) {
            int index = FindTemplate(m_templates, FromWx(lstTemplates->GetItemText(event.GetIndex())));
            mCode->ChangeValue(index >= 0 ? ToWx(m_templates[size_t(index)].Code) : wxString());
        });
        add->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CurrentLanguage() != nullptr); });
        remove->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(SelectedRow(lstTemplates) >= 0); });
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            TCodeTemplate entry;
            for (;;) {
                TfrmCodeTemplate dialog(this);
                dialog.SetTitle("Add " + dialog.GetTitle());
                dialog.edtKeyword->SetValue(ToWx(entry.Keyword));
                dialog.edtDescription->SetValue(ToWx(entry.Description));
                dialog.mCode->SetValue(ToWx(entry.Code));
                if (dialog.ShowModal() != wxID_OK) return;
                entry = TCodeTemplate{FromWx(dialog.edtKeyword->GetValue()), FromWx(dialog.edtDescription->GetValue()),
                                      FromWx(dialog.mCode->GetValue())};
                entry.Keyword = FromWx(wxString(ToWx(entry.Keyword)).Trim().Trim(false));
                entry.Description = FromWx(wxString(ToWx(entry.Description)).Trim().Trim(false));
                if (FindTemplate(m_templates, entry.Keyword) < 0) break;
                ShowInfo(this, "That template keyword already exists.  Please choose another one.");
            }
            AddCodeTemplate(entry);
        });
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            long row = SelectedRow(lstTemplates);
            if (row < 0) return;
            if (ShowMessageDlg(this, "Are you sure you wish to remvoe the selected code template?", mtInformation,
                               mbYesNo) == mrYes)
                RemoveCodeTemplate(row);
        });
    }
    node("Code Completion");
    {
        wxWindow* page = addPage("Languages/Highlighters - Code Completion");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        auto* typeRow = new wxBoxSizer(wxHORIZONTAL);
        typeRow->Add(new wxStaticText(page, wxID_ANY, "Element Types"), 0, wxALIGN_CENTER_VERTICAL | wxRIGHT, 6);
        wxArrayString types;
        for (const char* type : {"Token Matches", "Built In Functions", "Library Function Lookups"}) types.Add(type);
        cbCCTypes = new wxChoice(page, wxID_ANY, wxDefaultPosition, wxDefaultSize, types);
        cbCCTypes->SetSelection(0);
        typeRow->Add(cbCCTypes);
        sizer->Add(typeRow, 0, wxALL, 4);
        lstCCItems = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 260), wxLC_REPORT | wxLC_SINGLE_SEL);
        lstCCItems->AppendColumn("Item", wxLIST_FORMAT_LEFT, 180);
        lstCCItems->AppendColumn("Details", wxLIST_FORMAT_LEFT, 300);
        sizer->Add(lstCCItems, 1, wxEXPAND | wxALL, 4);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(page, wxID_ANY, "&Add");
        auto* remove = new wxButton(page, wxID_ANY, "&Remove");
        buttons->Add(add, 0, wxALL, 2);
        buttons->Add(remove, 0, wxALL, 2);
        sizer->Add(buttons);
        page->SetSizer(sizer);
        cbCCTypes->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { FillCompletionItems(); });
        auto* edit = new wxButton(page, wxID_ANY, "&Edit");
        buttons->Insert(1, edit, 0, wxALL, 2);
        edit->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) {
            event.Enable(cbCCTypes->GetSelection() != wxNOT_FOUND && SelectedRow(lstCCItems) >= 0);
        });
        edit->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            long row = SelectedRow(lstCCItems);
            if (row < 0) return;
            const char* section = CompletionSection(cbCCTypes->GetSelection());
            std::string oldName = FromWx(lstCCItems->GetItemText(row, 0));
            std::string oldValue = FromWx(lstCCItems->GetItemText(row, 1));
            std::string name, value;
            bool tokenMatch = std::string(section) == "TokenMatches";
            for (;;) {
                // Filled from the row each time, also after a refused name.
                if (tokenMatch) {
                    TfrmTokenMatch dialog(this);
                    dialog.SetTitle("Edit " + dialog.GetTitle());
                    std::vector<std::string> parts(3);
                    size_t start = 0;
                    for (size_t part = 0; part < 3; ++part) {
                        size_t comma = part < 2 ? oldValue.find(',', start) : std::string::npos;
                        parts[part] = oldValue.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                        if (comma == std::string::npos) break;
                        start = comma + 1;
                    }
                    dialog.edtTokenName->SetValue(ToWx(oldName));
                    dialog.edtOpen->SetValue(ToWx(parts[0]));
                    dialog.edtClose->SetValue(ToWx(parts[1]));
                    dialog.cbType->SetSelection(kw::sameTextIgnoreCase(parts[2], "key") ? 0 : 1);
                    if (dialog.ShowModal() != wxID_OK) return;
                    name = FromWx(dialog.edtTokenName->GetValue().Trim().Trim(false));
                    value = FromWx(dialog.edtOpen->GetValue().Trim().Trim(false)) + "," +
                            FromWx(dialog.edtClose->GetValue().Trim().Trim(false)) + "," +
                            (dialog.cbType->GetSelection() == 0 ? "key" : "symbol");
                } else {
                    TfrmCodeComp dialog(this);
                    dialog.SetTitle("Edit " + dialog.GetTitle());
                    dialog.edtMethodName->SetValue(ToWx(oldName));
                    dialog.edtMethodParams->SetValue(ToWx(oldValue));
                    if (dialog.ShowModal() != wxID_OK) return;
                    name = FromWx(dialog.edtMethodName->GetValue().Trim().Trim(false));
                    value = FromWx(dialog.edtMethodParams->GetValue().Trim().Trim(false));
                }
                bool renamed = !kw::sameTextIgnoreCase(name, oldName);
                if (renamed && m_completion.ValueExists(section, name)) {
                    ShowInfo(this, tokenMatch ? "That token id already exists.  Please choose another one."
                                              : "That method definition already exists.  Please choose another one.");
                    continue;
                }
                if (renamed) m_completion.DeleteKey(section, oldName);
                break;
            }
            m_completion.WriteString(section, name, value);
            SaveCompletionFile();
        });
        add->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CurrentLanguage() != nullptr); });
        remove->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(SelectedRow(lstCCItems) >= 0); });
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            const char* section = CompletionSection(cbCCTypes->GetSelection());
            if (std::string(section) == "TokenMatches") {
                for (;;) {
                    TfrmTokenMatch dialog(this);
                    dialog.SetTitle("Add " + dialog.GetTitle());
                    if (dialog.ShowModal() != wxID_OK) return;
                    std::string id = FromWx(dialog.edtTokenName->GetValue().Trim().Trim(false));
                    if (m_completion.ValueExists(section, id)) {
                        ShowInfo(this, "That token id already exists.  Please choose another one.");
                        continue;
                    }
                    AddCompletionItem(id, FromWx(dialog.edtOpen->GetValue().Trim().Trim(false)) + "," +
                                              FromWx(dialog.edtClose->GetValue().Trim().Trim(false)) + "," +
                                              (dialog.cbType->GetSelection() == 0 ? "key" : "symbol"));
                    return;
                }
            }
            for (;;) {
                TfrmCodeComp dialog(this);
                dialog.SetTitle("Add " + dialog.GetTitle());
                if (dialog.ShowModal() != wxID_OK) return;
                std::string name = FromWx(dialog.edtMethodName->GetValue().Trim().Trim(false));
                if (m_completion.ValueExists(section, name)) {
                    ShowInfo(this, "That method definition already exists.  Please choose another one.");
                    continue;
                }
                AddCompletionItem(name, FromWx(dialog.edtMethodParams->GetValue().Trim().Trim(false)));
                return;
            }
        });
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            long row = SelectedRow(lstCCItems);
            if (row < 0) return;
            if (ShowMessageDlg(this, "Are you sure want to remove the selected item?", mtConfirmation, mbYesNo) != mrYes)
                return;
            m_completion.DeleteKey(CompletionSection(cbCCTypes->GetSelection()), FromWx(lstCCItems->GetItemText(row)));
            SaveCompletionFile();
        });
    }
    node("Associated File Extensions");
    {
        wxWindow* page = addPage("Languages/Highlighters - Associated File Extensions");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(page, wxID_ANY, "Standard File Extensions"), 0, wxALL, 4);
        lblStandardExtensions = new wxStaticText(page, wxID_ANY, "");
        sizer->Add(lblStandardExtensions, 0, wxLEFT | wxBOTTOM, 8);
        sizer->Add(new wxStaticText(page, wxID_ANY, "Additional File Types"), 0, wxALL, 4);
        lbLanguageFileExt = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 200), wxLC_LIST | wxLC_SINGLE_SEL);
        sizer->Add(lbLanguageFileExt, 1, wxEXPAND | wxALL, 4);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(page, wxID_ANY, "&Add");
        auto* remove = new wxButton(page, wxID_ANY, "&Remove");
        buttons->Add(add, 0, wxALL, 2);
        buttons->Add(remove, 0, wxALL, 2);
        sizer->Add(buttons);
        page->SetSizer(sizer);
        add->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(CurrentLanguage() != nullptr); });
        remove->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(SelectedRow(lbLanguageFileExt) >= 0); });
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            for (;;) {
                wxString typed = wxGetTextFromUser("Please add the new file extension", "Add Language File Type Extension",
                                                   "", this);
                if (typed.empty()) return;  // cancelled (or nothing typed)
                if (AddFileExtension(FromWx(typed))) return;
            }
        });
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            long row = SelectedRow(lbLanguageFileExt);
            const TLanguageFiles* language = CurrentLanguage();
            if (row < 0 || language == nullptr) return;
            std::vector<std::string> masks = ExtensionMasks(m_pages.FileExtensions, language->Name);
            if (row < long(masks.size())) masks.erase(masks.begin() + row);
            SetExtensionMasks(m_pages.FileExtensions, language->Name, masks);
            FillExtensions();
        });
    }
    node("Custom Highlighters");
    {
        wxWindow* page = addPage("Languages/Highlighters - Custom Highlighters");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        lvCustomHighlighters = new wxListCtrl(page, wxID_ANY, wxDefaultPosition, wxSize(-1, 260), wxLC_REPORT);
        lvCustomHighlighters->AppendColumn("Custom Highlighters", wxLIST_FORMAT_LEFT, 400);
        for (const auto& [name, file] : m_pages.CustomHighlighters)
            lvCustomHighlighters->InsertItem(lvCustomHighlighters->GetItemCount(), ToWx(name));
        sizer->Add(lvCustomHighlighters, 1, wxEXPAND | wxALL, 4);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* add = new wxButton(page, wxID_ANY, "&Add");
        auto* remove = new wxButton(page, wxID_ANY, "&Remove");
        buttons->Add(add, 0, wxALL, 2);
        buttons->Add(remove, 0, wxALL, 2);
        sizer->Add(buttons);
        page->SetSizer(sizer);
        add->Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent& event) { event.Enable(bool(s_customHighlighterPicker)); });
        add->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            std::vector<std::string> used;
            for (const auto& row : m_pages.CustomHighlighters) used.push_back(row.second);
            std::string name, file;
            if (s_customHighlighterPicker && s_customHighlighterPicker(this, used, name, file))
                AddCustomHighlighter(name, file);
        });
        remove->Bind(wxEVT_UPDATE_UI, [this](wxUpdateUIEvent& event) { event.Enable(SelectedRow(lvCustomHighlighters) >= 0); });
        remove->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) {
            if (ShowMessageDlg(this, "Removed the selected Custom Highlighter?", mtConfirmation, mbYesNo) != mrYes) return;
            for (long row = lvCustomHighlighters->GetItemCount() - 1; row >= 0; --row) {
                if (lvCustomHighlighters->GetItemState(row, wxLIST_STATE_SELECTED) == 0) continue;
                lvCustomHighlighters->DeleteItem(row);
                m_pages.CustomHighlighters.erase(m_pages.CustomHighlighters.begin() + row);
            }
        });
    }
    node("Contextual Help");
    {
        wxWindow* page = addPage("Languages/Highlighters - Contextual Help");
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxStaticText(page, wxID_ANY, "Help Application"), 0, wxALL, 4);
        auto* appRow = new wxBoxSizer(wxHORIZONTAL);
        edtHelpApp = new kw::TkwBtnEdit(page, wxID_ANY, "", wxSize(380, -1));
        appRow->Add(edtHelpApp, 1);
        sizer->Add(appRow, 0, wxEXPAND | wxALL, 4);
        sizer->Add(new wxStaticText(page, wxID_ANY, "Help Application Parameters"), 0, wxALL, 4);
        edtHelpAppParam = new wxTextCtrl(page, wxID_ANY, "", wxDefaultPosition, wxSize(380, -1));
        sizer->Add(edtHelpAppParam, 0, wxEXPAND | wxALL, 4);
        sizer->Add(new wxStaticText(page, wxID_ANY,
                                    "The parameters must hold %%keyword for the word under the cursor to be passed."),
                   0, wxALL, 4);
        auto* buttons = new wxBoxSizer(wxHORIZONTAL);
        auto* update = new wxButton(page, wxID_ANY, "Update");
        auto* reset = new wxButton(page, wxID_ANY, "Reset");
        buttons->Add(update, 0, wxALL, 2);
        buttons->Add(reset, 0, wxALL, 2);
        sizer->Add(buttons);
        page->SetSizer(sizer);
        auto modified = [this](wxUpdateUIEvent& event) { event.Enable(edtHelpApp->IsModified() || edtHelpAppParam->IsModified()); };
        update->Bind(wxEVT_UPDATE_UI, modified);
        reset->Bind(wxEVT_UPDATE_UI, modified);
        update->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { SaveHelpContext(); });
        reset->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { LoadHelpContext(); });
        edtHelpApp->OnBtn1Click = [this] {
            kw::TkwBrowseForFolder picker;
            picker.BrowseForType = kw::bftFileorFolders;
            picker.Title = "Select Help Application...";
            picker.SelectedPath = edtHelpApp->GetValue();
            if (!picker.Execute(this)) return;
            edtHelpApp->SetValue(picker.SelectedPath);
            edtHelpApp->MarkDirty();
        };
    }
}

TSynHighlighterAttributes* TfmEditorOptionsDialog::CurrentElement() const {
    const TLanguageFiles* language = CurrentLanguage();
    if (language == nullptr || !language->Copy || lbElements->GetSelection() == wxNOT_FOUND) return nullptr;
    std::string name = FromWx(lbElements->GetStringSelection());
    for (int i = 0; i < language->Copy->GetAttribCount(); ++i)
        if (language->Copy->GetAttribute(i)->Name() == name) return language->Copy->GetAttribute(i);
    return nullptr;
}

void TfmEditorOptionsDialog::SelectElement(const std::string& name) {
    if (lbElements->SetStringSelection(ToWx(name))) ShowElement();
}

void TfmEditorOptionsDialog::ShowElement() {
    TSynHighlighterAttributes* attribute = CurrentElement();
    for (wxCheckBox* box : cbStyles) box->Enable(attribute != nullptr);
    btnForeground->Enable(attribute != nullptr);
    btnBackground->Enable(attribute != nullptr);
    if (attribute == nullptr) return;
    m_updatingElement = true;
    TFontStyles style = attribute->Style();
    cbStyles[0]->SetValue(style & fsBold);
    cbStyles[1]->SetValue(style & fsUnderline);
    cbStyles[2]->SetValue(style & fsItalic);
    cbStyles[3]->SetValue(style & fsStrikeOut);
    m_updatingElement = false;
    auto face = [](wxButton* button, kw::TColor colour) {
        button->SetBackgroundColour(colour == kw::clNone ? wxNullColour : kw::ToWxColour(kw::ColorToRGB(colour)));
    };
    face(btnForeground, attribute->Foreground());
    face(btnBackground, attribute->Background());
}

void TfmEditorOptionsDialog::LoadColors() {
    lbElements->Clear();
    m_sampleStyler->SetHighlighter(nullptr);
    Sample->SetReadOnly(false);
    Sample->ClearAll();
    sbActiveLineColor->Disable();
    const TLanguageFiles* language = CurrentLanguage();
    if (language != nullptr && language->Copy) {
        TSynCustomHighlighter& copy = *language->Copy;
        for (int i = 0; i < copy.GetAttribCount(); ++i) {
            std::string name = copy.GetAttribute(i)->Name();
            if (name == "SameIdentifier" && !copy.SupportsSameIdentifier()) continue;
            lbElements->Append(ToWx(name));
        }
        sbActiveLineColor->Enable();
        if (copy.ActiveLineColor() != kw::clNone)
            sbActiveLineColor->SetBackgroundColour(kw::ToWxColour(kw::ColorToRGB(copy.ActiveLineColor())));
        m_sampleStyler->SetHighlighter(&copy);
        Sample->SetText(ToWx(kw::cp1252ToUtf8(copy.GetSampleSource())));
        m_sampleStyler->ApplyStyles();
    }
    Sample->SetReadOnly(true);
    ShowElement();
}

void TfmEditorOptionsDialog::AddCustomHighlighter(const std::string& name, const std::string& file) {
    std::string unique = UniqueHighlighterName(name, m_pages.CustomHighlighters);
    m_pages.CustomHighlighters.emplace_back(unique, file);
    lvCustomHighlighters->InsertItem(lvCustomHighlighters->GetItemCount(), ToWx(unique));
}

void TfmEditorOptionsDialog::LoadLanguagePages() {
    LoadColors();
    LoadCodeTemplates();
    LoadCompletionFile();
    LoadHelpContext();
    FillExtensions();
    const TLanguageFiles* language = CurrentLanguage();
    lblStandardExtensions->SetLabel(language ? ToWx(language->StandardMasks) : wxString());
}

void TfmEditorOptionsDialog::LoadCodeTemplates() {
    lstTemplates->DeleteAllItems();
    mCode->Clear();
    m_templates.clear();
    const TLanguageFiles* language = CurrentLanguage();
    if (language == nullptr) return;
    if (!ParseCodeTemplates(ReadLanguageFile(language->Templates), m_templates)) {
        m_templates.clear();
        ShowInfo(this, CorruptTemplatesMessage(language->Name));
    }
    std::vector<TCodeTemplate> sorted = m_templates;
    std::sort(sorted.begin(), sorted.end(),
              [](const TCodeTemplate& a, const TCodeTemplate& b) { return kw::compareText(a.Keyword, b.Keyword) < 0; });
    for (const TCodeTemplate& entry : sorted) {
        long row = lstTemplates->InsertItem(lstTemplates->GetItemCount(), ToWx(entry.Keyword));
        lstTemplates->SetItem(row, 1, ToWx(entry.Description));
    }
}

void TfmEditorOptionsDialog::SaveCodeTemplates() {
    if (const TLanguageFiles* language = CurrentLanguage())
        WriteStagedFile(language->Templates, FormatCodeTemplates(m_templates));
}

void TfmEditorOptionsDialog::AddCodeTemplate(const TCodeTemplate& entry) {
    m_templates.push_back(entry);
    SaveCodeTemplates();
    LoadCodeTemplates();
}

void TfmEditorOptionsDialog::RemoveCodeTemplate(long row) {
    int index = FindTemplate(m_templates, FromWx(lstTemplates->GetItemText(row)));
    if (index < 0) return;
    m_templates.erase(m_templates.begin() + index);
    SaveCodeTemplates();
    LoadCodeTemplates();
}

void TfmEditorOptionsDialog::LoadCompletionFile() {
    m_completion.Clear();
    if (const TLanguageFiles* language = CurrentLanguage()) LoadCompletionText(ReadLanguageFile(language->Completion), m_completion);
    FillCompletionItems();
}

void TfmEditorOptionsDialog::FillCompletionItems() {
    lstCCItems->DeleteAllItems();
    std::vector<std::string> lines;
    m_completion.ReadSectionValues(CompletionSection(cbCCTypes->GetSelection()), lines);
    std::sort(lines.begin(), lines.end(), [](const std::string& a, const std::string& b) {
        return kw::compareText(a.substr(0, a.find('=')), b.substr(0, b.find('='))) < 0;
    });
    for (const std::string& line : lines) {
        auto equals = line.find('=');
        long row = lstCCItems->InsertItem(lstCCItems->GetItemCount(), ToWx(line.substr(0, equals)));
        lstCCItems->SetItem(row, 1, ToWx(equals == std::string::npos ? std::string() : line.substr(equals + 1)));
    }
}

void TfmEditorOptionsDialog::SaveCompletionFile() {
    if (const TLanguageFiles* language = CurrentLanguage()) WriteStagedFile(language->Completion, CompletionText(m_completion));
    LoadCompletionFile();
}

void TfmEditorOptionsDialog::AddCompletionItem(const std::string& name, const std::string& value) {
    m_completion.WriteString(CompletionSection(cbCCTypes->GetSelection()), name, value);
    SaveCompletionFile();
}

bool TfmEditorOptionsDialog::AddFileExtension(const std::string& typed) {
    const TLanguageFiles* language = CurrentLanguage();
    if (language == nullptr) return true;
    std::string own;
    for (const std::string& mask : ExtensionMasks(m_pages.FileExtensions, language->Name)) own += mask + ";";
    TExtensionCheck check = CheckNewExtension(typed, own, m_pages.OtherLanguageHas);
    if (!check.Refusal.empty()) {
        ShowInfo(this, check.Refusal);
        return true;
    }
    if (check.Mask.empty()) return false;  // asked again
    AddExtensionMask(m_pages.FileExtensions, language->Name, check.Mask);
    FillExtensions();
    return true;
}

void TfmEditorOptionsDialog::FillExtensions() {
    lbLanguageFileExt->DeleteAllItems();
    if (const TLanguageFiles* language = CurrentLanguage())
        for (const std::string& mask : ExtensionMasks(m_pages.FileExtensions, language->Name))
            lbLanguageFileExt->InsertItem(lbLanguageFileExt->GetItemCount(), ToWx(mask));
}

void TfmEditorOptionsDialog::LoadHelpContext() {
    edtHelpApp->ChangeValue("");
    edtHelpAppParam->ChangeValue("");
    if (const TLanguageFiles* language = CurrentLanguage()) {
        kw::TkwIniStream ini;
        kw::TMemoryStream stream(ReadLanguageFile(language->Help));
        ini.LoadFromStream(&stream);
        edtHelpApp->ChangeValue(ToWx(ini.ReadString("Settings", "HelpApp", "")));
        edtHelpAppParam->ChangeValue(ToWx(ini.ReadString("Settings", "HelpAppParam", "")));
    }
    edtHelpApp->DiscardEdits();
    edtHelpAppParam->DiscardEdits();
}

void TfmEditorOptionsDialog::SaveHelpContext() {
    if (const TLanguageFiles* language = CurrentLanguage()) {
        kw::TkwIniStream ini;
        kw::TMemoryStream stream(ReadLanguageFile(language->Help));
        ini.LoadFromStream(&stream);
        ini.WriteString("Settings", "HelpApp", FromWx(edtHelpApp->GetValue().Trim().Trim(false)));
        ini.WriteString("Settings", "HelpAppParam", FromWx(edtHelpAppParam->GetValue().Trim().Trim(false)));
        WriteStagedFile(language->Help, CompletionText(ini));
    }
    edtHelpApp->DiscardEdits();
    edtHelpAppParam->DiscardEdits();
}

}  // namespace inkora
