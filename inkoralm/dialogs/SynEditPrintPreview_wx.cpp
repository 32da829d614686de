#include "dialogs/SynEditPrintPreview_wx.h"

#include "kw/kwColors_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwDateTime.h"
#include "shell/InkoraText_wx.h"
#include "shell/MessageDlg_wx.h"

#include <wx/artprov.h>
#include <wx/choice.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/sizer.h>
#include <wx/statusbr.h>
#include <wx/toolbar.h>

#include <cairo-pdf.h>
#include <cairo.h>

#include <algorithm>
#include <cmath>

namespace inkora {

namespace {

constexpr double UNITS_PER_MM = 10;  // logical units: 0.1 mm
constexpr double CHAR_ADVANCE = 0.6;  // as the layout counts a character's width
constexpr double MM_PER_POINT = 25.4 / 72.0;

TfrmSynPrintPreview* s_openPreview = nullptr;

// A font whose character advance on this DC is 0.6 times its size, the
// width the layout counted with, whatever face the system substitutes.
wxFont PrintFont(wxDC& dc, const TPrintFont& font) {
    wxFont probe(wxFontInfo(100).Family(wxFONTFAMILY_TELETYPE).FaceName(ToWx(font.Name)));
    dc.SetFont(probe);
    wxCoord width = 0, height = 0;
    dc.GetTextExtent("0000000000", &width, &height);
    double wanted = font.Size * CHAR_ADVANCE * MM_PER_POINT * UNITS_PER_MM * 10;
    wxFont sized = probe;
    if (width > 0) sized.SetFractionalPointSize(std::max(0.5, 100.0 * wanted / double(width)));
    if (font.Style & fsBold) sized.MakeBold();
    if (font.Style & fsItalic) sized.MakeItalic();
    if (font.Style & fsUnderline) sized.MakeUnderlined();
    return sized;
}

wxCoord U(double mm) { return wxCoord(std::lround(mm * UNITS_PER_MM)); }

wxString Shown(const std::string& cp1252) { return ToWx(kw::cp1252ToUtf8(cp1252)); }

void DrawHeaderFooter(wxDC& dc, const THeaderFooter& hf, const TPageRect& rect, bool even, int page, int pageCount,
                      const TSynEditPrint& print, const std::string& date, const std::string& time) {
    if (hf.LineCount() == 0) return;
    if (hf.FrameTypes & ftShaded) {
        dc.SetPen(*wxTRANSPARENT_PEN);
        dc.SetBrush(wxBrush(wxColour(hf.ShadedColor & 0xFF, (hf.ShadedColor >> 8) & 0xFF, (hf.ShadedColor >> 16) & 0xFF)));
        dc.DrawRectangle(U(rect.Left), U(rect.Top), U(rect.Right - rect.Left), U(rect.Bottom - rect.Top));
    }
    wxColour lineColour(hf.LineColor & 0xFF, (hf.LineColor >> 8) & 0xFF, (hf.LineColor >> 16) & 0xFF);
    dc.SetPen(wxPen(lineColour, 2));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    if (hf.FrameTypes & ftBox)
        dc.DrawRectangle(U(rect.Left), U(rect.Top), U(rect.Right - rect.Left), U(rect.Bottom - rect.Top));
    dc.SetTextForeground(*wxBLACK);
    double y = rect.Top;
    for (int line = 1; line <= hf.LineCount(); ++line) {
        for (const THeaderFooterItem& item : hf.Items) {
            if (item.LineNumber != line) continue;
            dc.SetFont(PrintFont(dc, item.Font));
            wxString text = Shown(ExpandHeaderFooterMacros(item.Text, page, pageCount, print.Title, date, time));
            wxCoord width = 0, height = 0;
            dc.GetTextExtent(text, &width, &height);
            int alignment = item.Alignment;
            if (hf.MirrorPosition && even && alignment != hfaCenter) alignment = alignment == hfaLeft ? hfaRight : hfaLeft;
            wxCoord x = U(rect.Left);
            if (alignment == hfaRight) x = U(rect.Right) - width;
            if (alignment == hfaCenter) x = (U(rect.Left) + U(rect.Right) - width) / 2;
            dc.DrawText(text, x, U(y));
        }
        y += hf.LineHeightMM(line);
    }
    return;
}

}  // namespace

void DrawPrintPage(wxDC& dc, const TSynEditPrint& print, int pageNumber, const std::string& date,
                   const std::string& time) {
    if (pageNumber < 1 || pageNumber > print.PageCount()) return;
    bool even = pageNumber % 2 == 0;
    int pageCount = print.PageCount();
    TPageRect header = print.HeaderRect(pageNumber);
    TPageRect footer = print.FooterRect(pageNumber);
    DrawHeaderFooter(dc, print.Header, header, even, pageNumber, pageCount, print, date, time);
    DrawHeaderFooter(dc, print.Footer, footer, even, pageNumber, pageCount, print, date, time);
    // Frame lines between the header or footer and the text.
    TPageRect text = print.TextRect(pageNumber);
    if (print.Header.LineCount() > 0 && (print.Header.FrameTypes & ftLine)) {
        const auto& c = print.Header.LineColor;
        dc.SetPen(wxPen(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), 2));
        dc.DrawLine(U(header.Left), U(header.Bottom), U(header.Right), U(header.Bottom));
    }
    if (print.Footer.LineCount() > 0 && (print.Footer.FrameTypes & ftLine)) {
        const auto& c = print.Footer.LineColor;
        dc.SetPen(wxPen(wxColour(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF), 2));
        dc.DrawLine(U(footer.Left), U(footer.Top), U(footer.Right), U(footer.Top));
    }

    wxFont plain = PrintFont(dc, print.Font);
    dc.SetTextForeground(*wxBLACK);
    double numberWidth = print.LineNumberWidthMM();
    double left = text.Left + (print.LineNumbersInMargin ? 0 : numberWidth);
    double y = text.Top;
    for (const TPrintRow& row : print.Page(pageNumber).Rows) {
        dc.SetFont(plain);
        if (print.LineNumbers && row.FirstPiece) {
            wxString number = wxString::Format("%d", row.Line + 1);
            wxCoord width = 0, height = 0;
            dc.GetTextExtent(number, &width, &height);
            double numberRight = left - print.CharWidthMM();
            dc.DrawText(number, U(numberRight) - width, U(y));
        }
        const std::string& line = print.Lines()[size_t(row.Line)];
        std::vector<TPrintToken> tokens = print.LineTokens(row.Line);
        if (tokens.empty()) {
            dc.DrawText(Shown(line.substr(row.Start, row.Length)), U(left), U(y));
        } else {
            // Syntax print: each run in its attribute's style, and colour with "Use colors".
            size_t end = row.Start + row.Length;
            for (const TPrintToken& token : tokens) {
                size_t from = std::max(token.Start, row.Start);
                size_t to = std::min(token.Start + token.Length, end);
                if (from >= to) continue;
                TPrintFont font = print.Font;
                TSynHighlighterAttributes* attribute = token.Attribute;
                if (attribute != nullptr) font.Style = attribute->Style() & (fsBold | fsItalic | fsUnderline);
                dc.SetFont(PrintFont(dc, font));
                kw::TColor colour = attribute != nullptr ? attribute->Foreground() : kw::clNone;
                dc.SetTextForeground(print.Colors && colour != kw::clNone ? kw::ToWxColour(kw::ColorToRGB(colour)) : *wxBLACK);
                // Fixed pitch: a run starts at its column.
                dc.DrawText(Shown(line.substr(from, to - from)), U(left + (from - row.Start) * print.CharWidthMM()), U(y));
            }
            dc.SetTextForeground(*wxBLACK);
        }
        y += print.LineHeightMM();
    }
}

// --- the printout ----------------------------------------------------------------------------

TSynEditPrintout::TSynEditPrintout(TSynEditPrint& print, int firstPage, int lastPage)
    : wxPrintout(ToWx(print.DocTitle)), m_print(print), m_first(firstPage), m_last(lastPage) {
    std::string now = kw::DateTimeToStr(kw::Now());
    m_date = now.substr(0, 10);
    m_time = now.substr(11, 5);
}

bool TSynEditPrintout::OnPrintPage(int page) {
    wxDC* dc = GetDC();
    if (dc == nullptr) return false;
    FitThisSizeToPaper(wxSize(U(m_print.PageWidthMM), U(m_print.PageHeightMM)));
    DrawPrintPage(*dc, m_print, page, m_date, m_time);
    return true;
}

bool TSynEditPrintout::HasPage(int page) {
    int last = m_last < 0 ? m_print.PageCount() : std::min(m_last, m_print.PageCount());
    return page >= m_first && page <= last;
}

void TSynEditPrintout::GetPageInfo(int* minPage, int* maxPage, int* selPageFrom, int* selPageTo) {
    *minPage = 1;
    *maxPage = m_print.PageCount();
    *selPageFrom = m_first;
    *selPageTo = m_last < 0 ? m_print.PageCount() : std::min(m_last, m_print.PageCount());
}

bool PrintToPdfFile(TSynEditPrint& print, const std::string& fileName, std::string& failure) {
    print.UpdatePages();
    double widthPt = print.PageWidthMM / MM_PER_POINT, heightPt = print.PageHeightMM / MM_PER_POINT;
    cairo_surface_t* surface = cairo_pdf_surface_create(fileName.c_str(), widthPt, heightPt);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        failure = cairo_status_to_string(cairo_surface_status(surface));
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    std::string now = kw::DateTimeToStr(kw::Now());
    for (int page = 1; page <= print.PageCount(); ++page) {
        cairo_save(cr);
        {
            wxGraphicsContext* gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
            wxGCDC dc(gc);
            double scale = 1.0 / (UNITS_PER_MM * MM_PER_POINT);
            dc.SetUserScale(scale, scale);
            DrawPrintPage(dc, print, page, now.substr(0, 10), now.substr(11, 5));
        }
        cairo_restore(cr);
        cairo_show_page(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_status_t status = cairo_surface_status(surface);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        failure = cairo_status_to_string(status);
        return false;
    }
    return true;
}

// --- the preview window --------------------------------------------------------------------------

namespace {
enum { ID_FIRST = wxID_HIGHEST + 700, ID_PREVIOUS, ID_NEXT, ID_LAST, ID_ZOOM, ID_PRINT, ID_CLOSE };
const char* const ZOOM_ITEMS[] = {"Whole page", "Page width", "25%", "50%", "75%", "100%", "150%", "200%", "300%"};
}  // namespace

TfrmSynPrintPreview* OpenPrintPreview() { return s_openPreview; }

TfrmSynPrintPreview::TfrmSynPrintPreview(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Print Preview", wxDefaultPosition, wxSize(760, 820),
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER | wxMAXIMIZE_BOX) {
    auto* column = new wxBoxSizer(wxVERTICAL);
    m_toolbar = new wxToolBar(this, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxTB_HORIZONTAL | wxTB_FLAT | wxTB_TEXT);
    m_toolbar->AddTool(ID_FIRST, "First", wxArtProvider::GetBitmap(wxART_GOTO_FIRST, wxART_TOOLBAR), "First page (Alt+F)");
    m_toolbar->AddTool(ID_PREVIOUS, "Previous", wxArtProvider::GetBitmap(wxART_GO_BACK, wxART_TOOLBAR),
                       "Previous page (Alt+P)");
    m_toolbar->AddTool(ID_NEXT, "Next", wxArtProvider::GetBitmap(wxART_GO_FORWARD, wxART_TOOLBAR), "Next page (Alt+N)");
    m_toolbar->AddTool(ID_LAST, "Last", wxArtProvider::GetBitmap(wxART_GOTO_LAST, wxART_TOOLBAR), "Last page (Alt+L)");
    m_toolbar->AddSeparator();
    m_toolbar->AddTool(ID_ZOOM, "Zoom", wxArtProvider::GetBitmap(wxART_FIND, wxART_TOOLBAR), "Zoom (Alt+Z)");
    wxArrayString zooms;
    for (const char* item : ZOOM_ITEMS) zooms.Add(item);
    cbZoom = new wxChoice(m_toolbar, wxID_ANY, wxDefaultPosition, wxDefaultSize, zooms);
    cbZoom->SetSelection(0);
    m_toolbar->AddControl(cbZoom);
    m_toolbar->AddSeparator();
    m_toolbar->AddTool(ID_PRINT, "Print", wxArtProvider::GetBitmap(wxART_PRINT, wxART_TOOLBAR), "Print (Ctrl+P)");
    m_toolbar->AddTool(ID_CLOSE, "Close", wxArtProvider::GetBitmap(wxART_CLOSE, wxART_TOOLBAR), "Close (Alt+C)");
    m_toolbar->Realize();
    column->Add(m_toolbar, 0, wxEXPAND);
    StatusBar1 = new wxStatusBar(this, wxID_ANY, 0);
    column->AddStretchSpacer();  // the canvas takes this place once a print component is attached
    column->Add(StatusBar1, 0, wxEXPAND);
    SetSizer(column);

    wxAcceleratorEntry keys[] = {
        {wxACCEL_ALT, 'F', ID_FIRST}, {wxACCEL_ALT, 'P', ID_PREVIOUS}, {wxACCEL_ALT, 'N', ID_NEXT},
        {wxACCEL_ALT, 'L', ID_LAST},  {wxACCEL_ALT, 'Z', ID_ZOOM},     {wxACCEL_CTRL, 'P', ID_PRINT},
        {wxACCEL_ALT, 'C', ID_CLOSE},
    };
    SetAcceleratorTable(wxAcceleratorTable(int(std::size(keys)), keys));
    auto onCommand = [this](wxCommandEvent& event) {
        switch (event.GetId()) {
        case ID_FIRST: ShowPage(1); break;
        case ID_PREVIOUS: ShowPage(CurrentPage() - 1); break;
        case ID_NEXT: ShowPage(CurrentPage() + 1); break;
        case ID_LAST: ShowPage(PageCount()); break;
        case ID_ZOOM: NextZoom(); break;
        case ID_PRINT:
            if (OnPrint) OnPrint();
            break;
        case ID_CLOSE: EndModal(wxID_CLOSE); break;
        }
    };
    Bind(wxEVT_TOOL, onCommand);
    Bind(wxEVT_MENU, onCommand);
    cbZoom->Bind(wxEVT_CHOICE, [this](wxCommandEvent&) { ApplyZoom(); });
    Bind(wxEVT_SIZE, [this](wxSizeEvent& event) {
        event.Skip();
        if (cbZoom->GetSelection() <= 1) CallAfter([this] { ApplyZoom(); });
    });
    s_openPreview = this;
}

TfrmSynPrintPreview::~TfrmSynPrintPreview() {
    if (s_openPreview == this) s_openPreview = nullptr;
    delete m_preview;
}

void TfrmSynPrintPreview::SetPrint(TSynEditPrint* print, const std::string&) {
    m_print = print;
    m_print->UpdatePages();
    delete m_preview;
    m_preview = nullptr;
    if (m_canvas != nullptr) {
        GetSizer()->Detach(m_canvas);
        m_canvas->Destroy();
    }
    wxPrintDialogData data;
    m_preview = new wxPrintPreview(new TSynEditPrintout(*print), new TSynEditPrintout(*print), &data);
    m_canvas = new wxPreviewCanvas(m_preview, this);
    m_preview->SetCanvas(m_canvas);
    // The stretch spacer's place.
    GetSizer()->Remove(1);
    GetSizer()->Insert(1, m_canvas, 1, wxEXPAND);
    Layout();
    ShowPage(1);
    ApplyZoom();
}

int TfrmSynPrintPreview::CurrentPage() const { return m_preview != nullptr ? m_preview->GetCurrentPage() : 0; }
int TfrmSynPrintPreview::PageCount() const { return m_print != nullptr ? m_print->PageCount() : 0; }

void TfrmSynPrintPreview::ShowPage(int page) {
    if (m_preview == nullptr || page < 1 || page > PageCount()) return;
    m_preview->SetCurrentPage(page);
    StatusBar1->SetStatusText(ToWx(StatusText()));
    UpdateNavigation();
}

std::string TfrmSynPrintPreview::StatusText() const {
    return " Page: " + std::to_string(CurrentPage()) + " of " + std::to_string(PageCount());
}

void TfrmSynPrintPreview::UpdateNavigation() {
    int page = CurrentPage();
    m_toolbar->EnableTool(ID_FIRST, page > 1);
    m_toolbar->EnableTool(ID_PREVIOUS, page > 1);
    m_toolbar->EnableTool(ID_NEXT, page < PageCount());
    m_toolbar->EnableTool(ID_LAST, page < PageCount());
}

void TfrmSynPrintPreview::ApplyZoom() {
    if (m_preview == nullptr || m_canvas == nullptr || m_print == nullptr) return;
    int item = cbZoom->GetSelection();
    int zoom = 100;
    if (item >= 2) {
        wxString text = cbZoom->GetString(item);
        text.RemoveLast();
        long percent = 100;
        text.ToLong(&percent);
        zoom = int(percent);
    } else {
        // Fit the page: its size on the screen at 100 % is its size in millimetres at the screen's resolution.
        wxSize ppi = m_canvas->FromDIP(wxSize(96, 96));
        double pageWidth = m_print->PageWidthMM / 25.4 * ppi.x;
        double pageHeight = m_print->PageHeightMM / 25.4 * ppi.y;
        wxSize client = m_canvas->GetClientSize();
        double fitWidth = (client.x - 40) / pageWidth;
        double fitHeight = (client.y - 40) / pageHeight;
        double fit = item == 0 ? std::min(fitWidth, fitHeight) : fitWidth;
        zoom = std::clamp(int(fit * 100), 10, 400);
    }
    m_preview->SetZoom(zoom);
}

void TfrmSynPrintPreview::NextZoom() {
    int item = cbZoom->GetSelection() + 1;
    if (item >= int(cbZoom->GetCount())) item = 0;
    cbZoom->SetSelection(item);
    ApplyZoom();
}

}  // namespace inkora
