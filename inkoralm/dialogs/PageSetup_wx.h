// "Page Setup": the print component's margins, options, header and footer.
#pragma once

#include "dialogs/SynEditPrint.h"

#include <wx/dialog.h>

#include <string>

class wxButton;
class wxCheckBox;
class wxChoice;
class wxNotebook;
class wxTextCtrl;
class wxToolBar;
class wxPanel;

namespace inkora {

class TPageSetupDlg : public wxDialog {
public:
    explicit TPageSetupDlg(wxWindow* parent);
    ~TPageSetupDlg() override;

    // Fills the dialog from a print component.
    void SetValues(const TSynEditPrint& print);
    // Writes the dialog into a print component (after OK). The first margin
    // that is not a decimal number raises kw::EConvertError "Invalid number!"
    // with the margins before it taken and nothing after it.
    void GetValues(TSynEditPrint& print);

    // Replaces the selection of the current header or footer edit with a
    // macro ("$PAGENUM$" ...); nothing while no edit has the focus.
    bool InsertMacro(const std::string& macro);
    // Toggles a style (fsBold, fsItalic, fsUnderline) on the caret's line.
    bool ToggleLineStyle(int style);

    wxNotebook* PageControl1;
    wxTextCtrl* Edits[TSynEditPrintMargins::COUNT];  // Left, Right, Top, Bottom, Gutter, Header, Footer, ...
    wxChoice* CBUnits;
    wxCheckBox* CBMirrorMargins;
    wxCheckBox *CBLineNumbers, *CBLineNumbersInMargin, *CBHighlight, *CBColors, *CBWrap;
    // Header then footer: left, centre and right edits.
    wxTextCtrl* HFEdits[2][3];
    wxCheckBox* CBMirrorPosition[2];
    wxCheckBox* CBLine[2];
    wxCheckBox* CBBox[2];
    wxCheckBox* CBShadow[2];
    wxButton* BtnLineColor[2];
    wxButton* BtnShadowColor[2];
    wxToolBar* ToolBar1;

private:
    void UnitsChanged();
    void FillHeaderFooter(const THeaderFooter& hf, int which);
    void ReadHeaderFooter(THeaderFooter& hf, int which) const;
    void UpdateToolbar();
    wxTextCtrl* FocusedEdit() const;

    TSynEditPrintMargins m_margins;  // converts the shown numbers when the units change
    TPrintFont m_defaultFonts[2];
    uint32_t m_lineColors[2] = {0, 0};
    uint32_t m_shadowColors[2] = {0xC0C0C0, 0xC0C0C0};
    wxTextCtrl* m_currentEdit = nullptr;
};

TPageSetupDlg* OpenPageSetup();

}  // namespace inkora
