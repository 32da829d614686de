// Printing on the toolkit: the print component's pages drawn on a device
// context (printer, preview or PDF file), and the "Print Preview" window.
//
// Pages are drawn in logical units of 0.1 mm mapped onto the whole paper, so
// every device shows the layout of TSynEditPrint (dialogs/SynEditPrint.h)
// at its own resolution.
#pragma once

#include "dialogs/SynEditPrint.h"

#include <wx/dialog.h>
#include <wx/print.h>

#include <functional>
#include <string>

class wxChoice;
class wxPreviewCanvas;
class wxStatusBar;
class wxToolBar;

namespace inkora {

// Draws one page (from 1) of a laid-out print component; the DC's scale
// must map 0.1 mm to one logical unit.
void DrawPrintPage(wxDC& dc, const TSynEditPrint& print, int pageNumber, const std::string& date,
                   const std::string& time);

class TSynEditPrintout : public wxPrintout {
public:
    TSynEditPrintout(TSynEditPrint& print, int firstPage = 1, int lastPage = -1);
    // Runs before the pages are counted (the print dialog has been answered).
    std::function<void()> OnPrepare;
    void OnPreparePrinting() override {
        if (OnPrepare) OnPrepare();
    }
    bool OnPrintPage(int page) override;
    bool HasPage(int page) override;
    void GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) override;

private:
    TSynEditPrint& m_print;
    int m_first, m_last;
    std::string m_date, m_time;
};

// Writes every page to a PDF file of the print component's paper size;
// false with the reason when the file cannot be written.
bool PrintToPdfFile(TSynEditPrint& print, const std::string& fileName, std::string& failure);

// The print preview: page navigation, zoom, print and close.
class TfrmSynPrintPreview : public wxDialog {
public:
    explicit TfrmSynPrintPreview(wxWindow* parent);
    ~TfrmSynPrintPreview() override;
    // Attaches the print component, lays the pages out and shows the first page.
    void SetPrint(TSynEditPrint* print, const std::string& title);

    int CurrentPage() const;
    int PageCount() const;
    void ShowPage(int page);
    // Applies the zoom combo's item; "Zoom" selects the next item (wrapping).
    void ApplyZoom();
    void NextZoom();
    std::string StatusText() const;

    wxChoice* cbZoom;
    wxStatusBar* StatusBar1;
    // Set by the print command; a test may replace it.
    std::function<void()> OnPrint;

private:
    void UpdateNavigation();
    TSynEditPrint* m_print = nullptr;
    wxPrintPreview* m_preview = nullptr;
    wxPreviewCanvas* m_canvas = nullptr;
    wxToolBar* m_toolbar = nullptr;
};

TfrmSynPrintPreview* OpenPrintPreview();

}  // namespace inkora
