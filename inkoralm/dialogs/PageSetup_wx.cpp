#include "dialogs/PageSetup_wx.h"

#include "kw/kwCp1252.h"
#include "kw/kwExceptions.h"
#include "shell/InkoraText_wx.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/colordlg.h>
#include <wx/fontdlg.h>
#include <wx/notebook.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/toolbar.h>

#include <algorithm>

namespace inkora {

namespace {

TPageSetupDlg* s_open = nullptr;

enum { ID_PAGENUM = wxID_HIGHEST + 800, ID_PAGECOUNT, ID_TIME, ID_DATE, ID_TITLE, ID_FONT, ID_BOLD, ID_ITALIC,
       ID_UNDERLINE };

const char* const MARGIN_LABELS[TSynEditPrintMargins::COUNT] = {
    "Left:", "Right:", "Top:", "Bottom:", "Gutter:", "Header:", "Footer:", "Left Text Indent:", "Right Text Indent:",
    "Internal Margin:"};

wxColour ToColour(uint32_t bgr) { return wxColour(bgr & 0xFF, (bgr >> 8) & 0xFF, (bgr >> 16) & 0xFF); }
uint32_t FromColour(const wxColour& colour) {
    return uint32_t(colour.Red()) | (uint32_t(colour.Green()) << 8) | (uint32_t(colour.Blue()) << 16);
}

wxFont ToWxFont(const TPrintFont& font) {
    wxFont result(wxFontInfo(font.Size).FaceName(ToWx(font.Name)));
    if (font.Style & fsBold) result.MakeBold();
    if (font.Style & fsItalic) result.MakeItalic();
    if (font.Style & fsUnderline) result.MakeUnderlined();
    return result;
}

TPrintFont FromWxFont(const wxFont& font, const TPrintFont& fallback) {
    if (!font.IsOk()) return fallback;
    TPrintFont result;
    result.Name = FromWx(font.GetFaceName());
    if (result.Name.empty()) result.Name = fallback.Name;
    result.Size = std::clamp(font.GetPointSize(), 1, 200);
    result.Style = (font.GetWeight() >= wxFONTWEIGHT_BOLD ? fsBold : 0) |
                   (font.GetStyle() == wxFONTSTYLE_ITALIC ? fsItalic : 0) | (font.GetUnderlined() ? fsUnderline : 0);
    return result;
}

// The range of a line of a multi-line edit.
void LineRange(wxTextCtrl* edit, long line, long& from, long& to) {
    from = edit->XYToPosition(0, line);
    to = from + edit->GetLineLength(line);
}

}  // namespace

TPageSetupDlg* OpenPageSetup() { return s_open; }

TPageSetupDlg::TPageSetupDlg(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Page Setup") {
    PageControl1 = new wxNotebook(this, wxID_ANY);

    // Tab "Margins && Options".
    auto* margins = new wxPanel(PageControl1);
    auto* grid = new wxFlexGridSizer(4, wxSize(6, 4));
    for (int i = 0; i < TSynEditPrintMargins::COUNT; ++i) {
        grid->Add(new wxStaticText(margins, wxID_ANY, MARGIN_LABELS[i]), 0, wxALIGN_CENTER_VERTICAL);
        Edits[i] = new wxTextCtrl(margins, wxID_ANY, "", wxDefaultPosition, wxSize(90, -1));
        grid->Add(Edits[i]);
    }
    grid->Add(new wxStaticText(margins, wxID_ANY, "Units:"), 0, wxALIGN_CENTER_VERTICAL);
    wxArrayString units;
    for (const char* unit : {"mm", "cm", "Inches", "Thousandths Of Inches"}) units.Add(unit);
    CBUnits = new wxChoice(margins, wxID_ANY, wxDefaultPosition, wxDefaultSize, units);
    grid->Add(CBUnits);
    auto* marginColumn = new wxBoxSizer(wxVERTICAL);
    marginColumn->Add(grid, 0, wxALL, 8);
    CBMirrorMargins = new wxCheckBox(margins, wxID_ANY, "Mirror margins");
    CBLineNumbers = new wxCheckBox(margins, wxID_ANY, "Line numbers");
    CBLineNumbersInMargin = new wxCheckBox(margins, wxID_ANY, "Print line numbers in margin");
    CBHighlight = new wxCheckBox(margins, wxID_ANY, "Syntax print");
    CBColors = new wxCheckBox(margins, wxID_ANY, "Use colors");
    CBWrap = new wxCheckBox(margins, wxID_ANY, "Wrap lines");
    for (wxCheckBox* box : {CBMirrorMargins, CBLineNumbers, CBLineNumbersInMargin, CBHighlight, CBColors, CBWrap})
        marginColumn->Add(box, 0, wxLEFT | wxBOTTOM, 8);
    margins->SetSizer(marginColumn);
    PageControl1->AddPage(margins, "Margins && Options");

    // Tab "Header && Footer".
    auto* hfPanel = new wxPanel(PageControl1);
    auto* hfColumn = new wxBoxSizer(wxVERTICAL);
    ToolBar1 = new wxToolBar(hfPanel, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT |
                                                                                       wxTB_NOICONS);
    const std::pair<int, const char*> tools[] = {{ID_PAGENUM, "Page number"}, {ID_PAGECOUNT, "Num. pages"},
                                                 {ID_TIME, "Time"},           {ID_DATE, "Date"},
                                                 {ID_TITLE, "Title"},         {ID_FONT, "Font"},
                                                 {ID_BOLD, "Bold"},           {ID_ITALIC, "Italic"},
                                                 {ID_UNDERLINE, "Underline"}};
    for (const auto& [id, hint] : tools) ToolBar1->AddTool(id, hint, wxNullBitmap, hint);
    ToolBar1->Realize();
    hfColumn->Add(ToolBar1, 0, wxEXPAND);
    const char* groups[2] = {"Header", "Footer"};
    for (int which = 0; which < 2; ++which) {
        auto* group = new wxStaticBoxSizer(wxVERTICAL, hfPanel, groups[which]);
        wxWindow* box = group->GetStaticBox();
        auto* edits = new wxFlexGridSizer(3, wxSize(4, 2));
        for (const char* label : {"Left", "Center", "Right"}) edits->Add(new wxStaticText(box, wxID_ANY, label));
        long aligns[3] = {wxTE_LEFT, wxTE_CENTER, wxTE_RIGHT};
        for (int part = 0; part < 3; ++part) {
            HFEdits[which][part] = new wxTextCtrl(box, wxID_ANY, "", wxDefaultPosition, wxSize(170, 70),
                                                  wxTE_MULTILINE | wxTE_RICH2 | wxTE_DONTWRAP | aligns[part]);
            edits->Add(HFEdits[which][part], 1, wxEXPAND);
            HFEdits[which][part]->Bind(wxEVT_SET_FOCUS, [this, which, part](wxFocusEvent& event) {
                m_currentEdit = HFEdits[which][part];
                UpdateToolbar();
                event.Skip();
            });
        }
        group->Add(edits, 1, wxEXPAND);
        auto* appearance = new wxBoxSizer(wxHORIZONTAL);
        CBMirrorPosition[which] = new wxCheckBox(box, wxID_ANY, "Mirror position");
        CBLine[which] = new wxCheckBox(box, wxID_ANY, which == 0 ? "Line under" : "Line above");
        CBBox[which] = new wxCheckBox(box, wxID_ANY, "Box");
        CBShadow[which] = new wxCheckBox(box, wxID_ANY, "Shadow");
        BtnLineColor[which] = new wxButton(box, wxID_ANY, "Line color");
        BtnShadowColor[which] = new wxButton(box, wxID_ANY, "Shadow color");
        for (wxWindow* control : std::initializer_list<wxWindow*>{CBMirrorPosition[which], CBLine[which], CBBox[which],
                                                                  CBShadow[which], BtnLineColor[which],
                                                                  BtnShadowColor[which]})
            appearance->Add(control, 0, wxALL | wxALIGN_CENTER_VERTICAL, 3);
        group->Add(appearance);
        hfColumn->Add(group, 1, wxEXPAND | wxALL, 4);
        auto pickColour = [this](uint32_t& colour, wxButton* button) {
            wxColourData data;
            data.SetColour(ToColour(colour));
            data.SetChooseFull(true);
            wxColourDialog dialog(this, &data);
            if (dialog.ShowModal() != wxID_OK) return;
            colour = FromColour(dialog.GetColourData().GetColour());
            button->SetBackgroundColour(ToColour(colour));
        };
        BtnLineColor[which]->Bind(wxEVT_BUTTON, [this, which, pickColour](wxCommandEvent&) {
            pickColour(m_lineColors[which], BtnLineColor[which]);
        });
        BtnShadowColor[which]->Bind(wxEVT_BUTTON, [this, which, pickColour](wxCommandEvent&) {
            pickColour(m_shadowColors[which], BtnShadowColor[which]);
        });
    }
    hfPanel->SetSizer(hfColumn);
    PageControl1->AddPage(hfPanel, "Header && Footer");

    auto* column = new wxBoxSizer(wxVERTICAL);
    column->Add(PageControl1, 1, wxEXPAND | wxALL, 6);
    column->Add(CreateStdDialogButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 6);
    SetSizerAndFit(column);
    CentreOnParent();

    CBUnits->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { UnitsChanged(); });
    ToolBar1->Bind(wxEVT_TOOL, [this](wxCommandEvent& event) {
        switch (event.GetId()) {
        case ID_PAGENUM: InsertMacro("$PAGENUM$"); break;
        case ID_PAGECOUNT: InsertMacro("$PAGECOUNT$"); break;
        case ID_TIME: InsertMacro("$TIME$"); break;
        case ID_DATE: InsertMacro("$DATE$"); break;
        case ID_TITLE: InsertMacro("$TITLE$"); break;
        case ID_BOLD: ToggleLineStyle(fsBold); break;
        case ID_ITALIC: ToggleLineStyle(fsItalic); break;
        case ID_UNDERLINE: ToggleLineStyle(fsUnderline); break;
        case ID_FONT: {
            wxTextCtrl* edit = m_currentEdit;
            if (edit == nullptr) break;
            long column = 0, line = 0;
            edit->PositionToXY(edit->GetInsertionPoint(), &column, &line);
            long from = 0, to = 0;
            LineRange(edit, line, from, to);
            wxTextAttr attr;
            edit->GetStyle(from, attr);
            wxFontData data;
            data.SetInitialFont(attr.HasFont() ? attr.GetFont() : edit->GetFont());
            wxFontDialog dialog(this, data);
            if (dialog.ShowModal() == wxID_OK) {
                wxTextAttr style;
                style.SetFont(dialog.GetFontData().GetChosenFont());
                edit->SetStyle(from, to, style);
            }
            edit->SetInsertionPoint(edit->XYToPosition(column, line));
            break;
        }
        }
    });
    PageControl1->Bind(wxEVT_NOTEBOOK_PAGE_CHANGED, [this](wxBookCtrlEvent& event) {
        UpdateToolbar();
        event.Skip();
    });
    // Leaving the edits for another control of the tab disables the commands.
    for (int which = 0; which < 2; ++which)
        for (wxWindow* control : std::initializer_list<wxWindow*>{CBMirrorPosition[which], CBLine[which], CBBox[which],
                                                                  CBShadow[which], BtnLineColor[which],
                                                                  BtnShadowColor[which]})
            control->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& event) {
                m_currentEdit = nullptr;
                UpdateToolbar();
                event.Skip();
            });
    s_open = this;
    UpdateToolbar();
}

TPageSetupDlg::~TPageSetupDlg() {
    if (s_open == this) s_open = nullptr;
}

wxTextCtrl* TPageSetupDlg::FocusedEdit() const {
    wxWindow* focus = wxWindow::FindFocus();
    for (auto& row : HFEdits)
        for (wxTextCtrl* edit : row)
            if (edit == focus) return edit;
    return nullptr;
}

void TPageSetupDlg::UpdateToolbar() {
    bool enabled = m_currentEdit != nullptr && PageControl1->GetSelection() == 1;
    for (int id = ID_PAGENUM; id <= ID_UNDERLINE; ++id) ToolBar1->EnableTool(id, enabled);
}

bool TPageSetupDlg::InsertMacro(const std::string& macro) {
    if (m_currentEdit == nullptr) return false;
    long from = 0, to = 0;
    m_currentEdit->GetSelection(&from, &to);
    m_currentEdit->Replace(from, to, ToWx(macro));
    return true;
}

bool TPageSetupDlg::ToggleLineStyle(int style) {
    wxTextCtrl* edit = m_currentEdit;
    if (edit == nullptr) return false;
    long column = 0, line = 0;
    long caret = edit->GetInsertionPoint();
    edit->PositionToXY(caret, &column, &line);
    long from = 0, to = 0;
    LineRange(edit, line, from, to);
    wxTextAttr attr;
    edit->GetStyle(from, attr);
    TPrintFont font = FromWxFont(attr.HasFont() ? attr.GetFont() : edit->GetFont(), m_defaultFonts[0]);
    font.Style ^= style;
    wxTextAttr changed;
    changed.SetFont(ToWxFont(font));
    edit->SetStyle(from, to, changed);
    edit->SetInsertionPoint(caret);
    return true;
}

void TPageSetupDlg::UnitsChanged() {
    for (int i = 0; i < TSynEditPrintMargins::COUNT; ++i) {
        double value = 0;
        if (ParseMargin(FromWx(Edits[i]->GetValue()), value)) m_margins.Set(i, value);
    }
    m_margins.UnitSystem = TUnitSystem(std::max(0, CBUnits->GetSelection()));
    for (int i = 0; i < TSynEditPrintMargins::COUNT; ++i) Edits[i]->ChangeValue(ToWx(FormatMargin(m_margins.Get(i))));
}

void TPageSetupDlg::FillHeaderFooter(const THeaderFooter& source, int which) {
    THeaderFooter hf = source;
    hf.FixLines();
    m_defaultFonts[which] = hf.DefaultFont;
    for (wxTextCtrl* edit : HFEdits[which]) {
        edit->Clear();
        edit->SetFont(ToWxFont(hf.DefaultFont));
    }
    CBLine[which]->SetValue(hf.FrameTypes & ftLine);
    CBBox[which]->SetValue(hf.FrameTypes & ftBox);
    CBShadow[which]->SetValue(hf.FrameTypes & ftShaded);
    m_lineColors[which] = hf.LineColor;
    m_shadowColors[which] = hf.ShadedColor;
    BtnLineColor[which]->SetBackgroundColour(ToColour(hf.LineColor));
    BtnShadowColor[which]->SetBackgroundColour(ToColour(hf.ShadedColor));
    CBMirrorPosition[which]->SetValue(hf.MirrorPosition);
    for (const THeaderFooterItem& item : hf.Items) {
        int part = item.Alignment == hfaRight ? 2 : item.Alignment == hfaCenter ? 1 : 0;
        wxTextCtrl* edit = HFEdits[which][part];
        if (edit->GetLastPosition() > 0 || edit->GetNumberOfLines() > 1) edit->AppendText("\n");
        long from = edit->GetLastPosition();
        edit->AppendText(ToWx(kw::cp1252ToUtf8(item.Text)));
        wxTextAttr style;
        style.SetFont(ToWxFont(item.Font));
        edit->SetStyle(from, edit->GetLastPosition(), style);
    }
}

void TPageSetupDlg::ReadHeaderFooter(THeaderFooter& hf, int which) const {
    hf.FrameTypes = (CBLine[which]->GetValue() ? ftLine : 0) | (CBBox[which]->GetValue() ? ftBox : 0) |
                    (CBShadow[which]->GetValue() ? ftShaded : 0);
    hf.LineColor = m_lineColors[which];
    hf.ShadedColor = m_shadowColors[which];
    hf.MirrorPosition = CBMirrorPosition[which]->GetValue();
    hf.Items.clear();
    const int alignments[3] = {hfaLeft, hfaCenter, hfaRight};
    for (int part = 0; part < 3; ++part) {
        wxTextCtrl* edit = HFEdits[which][part];
        if (edit->GetLastPosition() == 0) continue;
        for (int line = 0; line < edit->GetNumberOfLines(); ++line) {
            long from = 0, to = 0;
            LineRange(edit, line, from, to);
            wxTextAttr attr;
            edit->GetStyle(from, attr);
            TPrintFont font = FromWxFont(attr.HasFont() ? attr.GetFont() : edit->GetFont(), m_defaultFonts[which]);
            hf.Items.push_back(
                THeaderFooterItem{kw::utf8ToCp1252(FromWx(edit->GetLineText(line))), font, line + 1, alignments[part]});
        }
    }
}

void TPageSetupDlg::SetValues(const TSynEditPrint& print) {
    m_margins = print.Margins;
    CBUnits->SetSelection(print.Margins.UnitSystem);
    for (int i = 0; i < TSynEditPrintMargins::COUNT; ++i) Edits[i]->ChangeValue(ToWx(FormatMargin(m_margins.Get(i))));
    CBMirrorMargins->SetValue(print.Margins.MirrorMargins);
    CBLineNumbers->SetValue(print.LineNumbers);
    CBLineNumbersInMargin->SetValue(print.LineNumbersInMargin);
    CBHighlight->SetValue(print.Highlight);
    CBColors->SetValue(print.Colors);
    CBWrap->SetValue(print.Wrap);
    FillHeaderFooter(print.Header, 0);
    FillHeaderFooter(print.Footer, 1);
    m_currentEdit = HFEdits[0][0];
    UpdateToolbar();
}

void TPageSetupDlg::GetValues(TSynEditPrint& print) {
    print.Margins.UnitSystem = TUnitSystem(std::max(0, CBUnits->GetSelection()));
    for (int i = 0; i < TSynEditPrintMargins::COUNT; ++i) {
        double value = 0;
        if (!ParseMargin(FromWx(Edits[i]->GetValue()), value) || value < 0) throw kw::EConvertError("Invalid number!");
        print.Margins.Set(i, value);
    }
    print.Margins.MirrorMargins = CBMirrorMargins->GetValue();
    print.LineNumbers = CBLineNumbers->GetValue();
    print.LineNumbersInMargin = CBLineNumbersInMargin->GetValue();
    print.Highlight = CBHighlight->GetValue();
    print.Colors = CBColors->GetValue();
    print.Wrap = CBWrap->GetValue();
    ReadHeaderFooter(print.Header, 0);
    ReadHeaderFooter(print.Footer, 1);
}

}  // namespace inkora
