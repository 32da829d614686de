// Printing through the toolkit.

#include "printframework.h"

#include "clientsettings.h"
#include "gtkcalls.h"
#include "msgids.h"
#include "session.h"
#include "testevents.h"

#include <wx/app.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/dcmemory.h>
#include <wx/printdlg.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <sys/time.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace lmclient {

namespace {

// Logical units per inch of every page: the printout maps the whole paper to
// this grid, so preview and printer pages draw alike and the printer's
// unprintable margins are the toolkit's concern.
constexpr float UNITS_PER_INCH = 1000;

constexpr int ID_ZOOM = 6010, ID_PRINT_PAGE = 6011, ID_SELECT_PRINTER = 6012, ID_FIND = 6013, ID_SEARCH = 6014;
constexpr int ID_CLOSE_A = 6005, ID_CLOSE_B = 6006, ID_FIND_NEXT = 6007, ID_FIND_PREVIOUS = 6008;
constexpr int ZOOM_MIN = 10, ZOOM_MAX = 600, ZOOM_DEFAULT = 150;

double now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return static_cast<double>(tv.tv_sec) + tv.tv_usec / 1e6;
}

// Lumora texts are single-byte Windows-1252.
wxString printText(const char* text, int length) {
    static wxCSConv codePage(wxFONTENCODING_CP1252);
    return wxString(text, codePage, size_t(length));
}

wxColour colourOf(int32_t rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

wxFontFamily familyOf(int family) {
    switch (family) {
        case FAMILY_DECORATIVE: return wxFONTFAMILY_DECORATIVE;
        case FAMILY_ROMAN: return wxFONTFAMILY_ROMAN;
        case FAMILY_SCRIPT: return wxFONTFAMILY_SCRIPT;
        case FAMILY_SWISS: return wxFONTFAMILY_SWISS;
        case FAMILY_MODERN: return wxFONTFAMILY_MODERN;
        default: return wxFONTFAMILY_DEFAULT;
    }
}

class FontContextWX : public FontContext {
public:
    std::unique_ptr<FontContext> clone() const override { return std::make_unique<FontContextWX>(*this); }
    wxFont font;
};

}  // namespace

int WxImageType::encodeForPdf(std::string* bytes, bool* jpeg) {
    *jpeg = !image.HasMask() && !image.HasAlpha();
    wxMemoryOutputStream out;
    if (!image.SaveFile(out, *jpeg ? wxBITMAP_TYPE_JPEG : wxBITMAP_TYPE_PNG)) return 760;
    bytes->resize(out.GetSize());
    out.CopyTo(bytes->data(), bytes->size());
    return 0;
}

namespace {

// ---- the printout --------------------------------------------------------------------

class NWPrintingPrintout : public wxPrintout {
public:
    NWPrintingPrintout(NWPrinting& job, int singlePage)
        : wxPrintout(wxString::FromUTF8(job.printoutName())), job_(job), singlePage_(singlePage) {}

    bool HasPage(int page) override { return page >= 1 && page <= job_.stream.pageCount(); }

    // A single page is the whole document of its printout: the toolkit's
    // GTK printing counts a page range from the document's first page.
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override {
        *minPage = singlePage_ ? singlePage_ : 1;
        *maxPage = singlePage_ ? singlePage_ : job_.stream.pageCount();
        *from = singlePage_ ? singlePage_ : 1;
        *to = singlePage_ ? singlePage_ : job_.stream.pageCount();
    }

    bool OnPrintPage(int page) override {
        wxDC* dc = GetDC();
        if (!dc) return false;
        const PrinterState& s = job_.stream.state();
        FitThisSizeToPaper(wxSize(static_cast<int>(s.pageWidth * UNITS_PER_INCH),
                                  static_cast<int>(s.pageHeight * UNITS_PER_INCH)));
        int ppiX = 0, ppiY = 0;
        GetPPIPrinter(&ppiX, &ppiY);
        PrinterContextWX context(job_, *dc, UNITS_PER_INCH, UNITS_PER_INCH, static_cast<float>(ppiX),
                                 static_cast<float>(ppiY), 0, 0);
        int e = job_.stream.drawPageOn(context, IsPreview(), page);
        if (e) clientLog(2, "Error %i occurred while printing", e);
        if (IsPreview()) hitPage_ = page;
        return e == 0;
    }

    int hitPage_ = 0;

private:
    NWPrinting& job_;
    int singlePage_;
};

// ---- the preview window ---------------------------------------------------------------

class NWPrintingPreviewFrame;
std::vector<NWPrintingPreviewFrame*> s_previewFrames;
bool s_previewOpened = false;
int s_zoom = ZOOM_DEFAULT;

int clampZoom(int zoom) { return std::clamp(zoom, ZOOM_MIN, ZOOM_MAX); }

class NWPrintingCanvas : public wxPreviewCanvas {
public:
    NWPrintingCanvas(wxPrintPreviewBase* preview, wxWindow* parent, NWPrinting& job)
        : wxPreviewCanvas(preview, parent, wxDefaultPosition, wxDefaultSize, 0, "canvas"), preview_(preview), job_(job) {
        Bind(wxEVT_KEY_DOWN, &NWPrintingCanvas::onKey, this);
    }

    // Told the page these keys showed (the control bar's page box).
    std::function<void(int)> pageShown;

private:
    void onKey(wxKeyEvent& event) {
        wxPrintPreviewBase* preview = preview_;
        int page = preview->GetCurrentPage();
        int code = event.GetKeyCode();
        bool up = code == WXK_PAGEUP || code == WXK_NUMPAD_PAGEUP;
        bool down = code == WXK_PAGEDOWN || code == WXK_NUMPAD_PAGEDOWN;
        if (!up && !down) return event.Skip();
        int x = 0, y = 0, viewW = 0, viewH = 0, virtualW = 0, virtualH = 0;
        GetViewStart(&x, &y);
        GetClientSize(&viewW, &viewH);
        GetVirtualSize(&virtualW, &virtualH);
        int unitX = 1, unitY = 1;
        GetScrollPixelsPerUnit(&unitX, &unitY);
        int target = 0;
        if (up && (event.ControlDown() || y == 0)) target = page - 1;
        if (down && (event.ControlDown() || y * std::max(unitY, 1) + viewH >= virtualH - 40)) target = page + 1;
        if (target < 1 || target > job_.stream.pageCount()) return event.Skip();
        preview->SetCurrentPage(target);
        if (pageShown) pageShown(target);
        if (up && !event.ControlDown()) Scroll(-1, 100);
        if (down && !event.ControlDown()) Scroll(-1, 0);
    }

    wxPrintPreviewBase* preview_;
    NWPrinting& job_;
};

class NWPrintingControlBar : public wxPreviewControlBar {
public:
    NWPrintingControlBar(wxPrintPreviewBase* preview, wxWindow* parent, NWPrinting& job, WxPrintFrontEnd& ui)
        : wxPreviewControlBar(preview,
                              wxPREVIEW_PRINT | wxPREVIEW_PREVIOUS | wxPREVIEW_NEXT | wxPREVIEW_FIRST | wxPREVIEW_LAST |
                                  wxPREVIEW_GOTO,
                              parent),
          job_(job),
          ui_(ui) {}

    void CreateButtons() override {
        wxPreviewControlBar::CreateButtons();
        wxSizer* sizer = GetSizer();
        wxArrayString zooms;
        for (int z = 10; z <= 95; z += 5) zooms.Add(wxString::Format("%i%%", z));
        for (int z : {100, 110, 120, 150, 200}) zooms.Add(wxString::Format("%i%%", z));
        zoom_ = new wxComboBox(this, ID_ZOOM, wxString::Format("%i%%", s_zoom), wxDefaultPosition, wxSize(90, -1), zooms,
                               wxTE_PROCESS_ENTER);
        zoom_->SetToolTip("Preview zoom scale");
        auto* printPage = new wxButton(this, ID_PRINT_PAGE, "Print Current Page");
        printPage->SetToolTip("Print the current page on the current printer");
        auto* select = new wxButton(this, ID_SELECT_PRINTER, "Select Printer");
        select->SetToolTip("Select the current printer");
        search_ = new wxTextCtrl(this, ID_SEARCH, wxEmptyString, wxDefaultPosition, wxSize(150, -1), wxTE_PROCESS_ENTER);
        search_->SetToolTip("Search string for Find");
        auto* findButton = new wxButton(this, ID_FIND, "Find");
        findButton->SetToolTip("Find the search string in the print job");
        wxWindow* controls[] = {zoom_, printPage, select, search_, findButton};
        for (wxWindow* w : controls) sizer->Add(w, 0, wxLEFT | wxALIGN_CENTER_VERTICAL, 5);
        Bind(wxEVT_COMBOBOX, [this](wxCommandEvent&) { applyZoom(false); }, ID_ZOOM);
        Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { applyZoom(true); }, ID_ZOOM);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { printCurrentPage(); }, ID_PRINT_PAGE);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { selectPrinter(); }, ID_SELECT_PRINTER);
        Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { find(true); }, ID_FIND);
        Bind(wxEVT_TEXT_ENTER, [this](wxCommandEvent&) { find(true); }, ID_SEARCH);
        Layout();
    }

    // The text up to the first "%" as a number: 0 keeps the zoom; else
    // 10 to 600.
    void applyZoom(bool rewrite) {
        long value = std::atol(zoom_->GetValue().BeforeFirst('%').ToStdString().c_str());
        if (value != 0) s_zoom = clampZoom(static_cast<int>(value));
        GetPrintPreview()->SetZoom(s_zoom);
        if (rewrite) zoom_->SetValue(wxString::Format("%i%%", s_zoom));
        signalTestEvent("preview zoom %d", s_zoom);
    }

    void printCurrentPage() {
        int page = GetPrintPreview()->GetCurrentPage();
        PrintSettings& s = job_.settings;
        s.allPages = false;
        s.fromPage = s.toPage = page;
        wxPrintDialogData data;
        toPrintData(s, &data.GetPrintData());
        data.SetFromPage(page);
        data.SetToPage(page);
        data.SetAllPages(true);  // all of the single-page printout
        wxPrinter printer(&data);
        NWPrintingPrintout printout(job_, page);
        clientLog(8, "Printing page %d of the preview on %s", page, s.printerName.c_str());
        bool ok = printer.Print(GetParent(), &printout, false);
        s.allPages = true;
        if (!ok) clientLog(3, "Printing page %d of the preview failed (%d)", page, static_cast<int>(wxPrinter::GetLastError()));
        signalTestEvent("preview printed page %d %s", page, ok ? "succeeded" : "failed");
    }

    void selectPrinter() {
        PrintSettings saved = job_.settings;
        job_.resetPrintSettings();
        ui_.showPrintDialog(job_);
        if (job_.cancelled) {
            job_.settings = saved;
            job_.cancelled = false;
            return;
        }
        toPrintData(job_.settings, &GetPrintPreview()->GetPrintDialogData().GetPrintData());
        job_.stream.layOutPages();
        GetPrintPreview()->SetCurrentPage(std::min(GetPrintPreview()->GetCurrentPage(), std::max(job_.stream.pageCount(), 1)));
    }

    void find(bool forward) {
        std::string text = search_->GetValue().ToStdString();
        if (text.empty()) return;
        PrintStream& stream = job_.stream;
        if (text != lastSearch_) {
            lastSearch_ = text;
            stream.setFindText(text, forward);
        } else if (!stream.hits().empty()) {
            int count = static_cast<int>(stream.hits().size());
            stream.setCurrentHit((stream.currentHit() + (forward ? 1 : count - 1)) % count);
        }
        if (stream.hits().empty()) {
            signalTestEvent("preview find %s none", text.c_str());
            return;
        }
        const FindHit& hit = stream.hits()[size_t(stream.currentHit())];
        signalTestEvent("preview find %s hit %d of %d on page %d", text.c_str(), stream.currentHit() + 1,
                        static_cast<int>(stream.hits().size()), hit.page);
        wxPrintPreviewBase* preview = GetPrintPreview();
        if (preview->GetCurrentPage() == hit.page) {
            preview->RenderPage(hit.page);
        } else {
            preview->SetCurrentPage(hit.page);
            showPageNumber(hit.page);
        }
        // Bring the hit into view, 50 pixels from the top and left: its place
        // on the page as a share of the canvas's virtual size.
        wxScrolledWindow* canvas = preview->GetCanvas();
        const PrinterState& s = stream.state();
        if (!canvas || s.pageWidth <= 0 || s.pageHeight <= 0) return;
        int virtualW = 0, virtualH = 0, unitX = 1, unitY = 1;
        canvas->GetVirtualSize(&virtualW, &virtualH);
        canvas->GetScrollPixelsPerUnit(&unitX, &unitY);
        int x = 0, y = 0;
        stream.hitPosition(virtualW / s.pageWidth, virtualH / s.pageHeight, &x, &y);
        canvas->Scroll(std::max(0, (x - 50) / std::max(unitX, 1)), std::max(0, (y - 50) / std::max(unitY, 1)));
        canvas->Refresh();
    }

    // The page box shows the page that the preview went to by itself (the
    // toolkit updates it only for its own buttons). It is the bar's text
    // control other than the search text.
    void showPageNumber(int page) {
        for (wxWindow* child : GetChildren()) {
            auto* text = dynamic_cast<wxTextCtrl*>(child);
            if (text && text != search_) text->ChangeValue(wxString::Format("%d", page));
        }
    }

private:
    NWPrinting& job_;
    WxPrintFrontEnd& ui_;
    wxComboBox* zoom_ = nullptr;
    wxTextCtrl* search_ = nullptr;
    std::string lastSearch_;
};

class NWPrintingPreviewFrame : public wxPreviewFrame {
public:
    NWPrintingPreviewFrame(wxPrintPreviewBase* preview, std::unique_ptr<NWPrintingPreview> job, WxPrintFrontEnd& ui,
                           const wxString& title, const wxRect& placement)
        : wxPreviewFrame(preview, nullptr, title, placement.GetPosition(), placement.GetSize(), wxDEFAULT_FRAME_STYLE,
                         "frame"),
          job_(std::move(job)),
          ui_(ui) {
        wxAcceleratorEntry keys[4];
        keys[0].Set(wxACCEL_CTRL, 'A', ID_CLOSE_A);
        keys[1].Set(wxACCEL_NORMAL, WXK_ESCAPE, ID_CLOSE_B);
        keys[2].Set(wxACCEL_NORMAL, WXK_F3, ID_FIND_NEXT);
        keys[3].Set(wxACCEL_SHIFT, WXK_F3, ID_FIND_PREVIOUS);
        SetAcceleratorTable(wxAcceleratorTable(4, keys));
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ID_CLOSE_A);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { Close(); }, ID_CLOSE_B);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { bar()->find(true); }, ID_FIND_NEXT);
        Bind(wxEVT_MENU, [this](wxCommandEvent&) { bar()->find(false); }, ID_FIND_PREVIOUS);
        Bind(wxEVT_CLOSE_WINDOW, &NWPrintingPreviewFrame::onClose, this);
        s_previewFrames.push_back(this);
        s_previewOpened = true;
    }

    ~NWPrintingPreviewFrame() override {
        bool newest = !s_previewFrames.empty() && s_previewFrames.back() == this;
        s_previewFrames.erase(std::remove(s_previewFrames.begin(), s_previewFrames.end(), this), s_previewFrames.end());
        if (newest) s_previewOpened = false;
        signalTestEvent("preview closed");
    }

    void CreateCanvas() override {
        auto* canvas = new NWPrintingCanvas(m_printPreview, this, *job_);
        canvas->pageShown = [this](int page) {
            if (m_controlBar) bar()->showPageNumber(page);
        };
        m_previewCanvas = canvas;
    }

    void CreateControlBar() override {
        m_controlBar = new NWPrintingControlBar(m_printPreview, this, *job_, ui_);
        m_controlBar->CreateButtons();
    }

    NWPrintingControlBar* bar() { return static_cast<NWPrintingControlBar*>(m_controlBar); }

private:
    void onClose(wxCloseEvent& event) {
        const WxPrintServices& services = ui_.services();
        if (services.saveZoom) services.saveZoom(s_zoom);
        if (!IsIconized() && services.savePlacement) services.savePlacement(GetRect(), IsMaximized());
        // The toolkit closes the frame: the base class's handler.
        OnCloseWindow(event);
    }

    std::unique_ptr<NWPrintingPreview> job_;
    WxPrintFrontEnd& ui_;
};

}  // namespace

// ---- the drawing back end ------------------------------------------------------------------

PrinterContextWX::PrinterContextWX(NWPrinting& job, wxDC& dc, float scaleX, float scaleY, float resolutionX,
                                   float resolutionY, int offsetX, int offsetY)
    : job_(job),
      dc_(dc),
      scaleX_(scaleX),
      scaleY_(scaleY),
      resolutionX_(resolutionX),
      resolutionY_(resolutionY),
      offsetX_(offsetX),
      offsetY_(offsetY) {
    dc_.SetBackgroundMode(wxBRUSHSTYLE_TRANSPARENT);
}

PrinterContextWX::~PrinterContextWX() {
    dc_.SetBrush(wxNullBrush);
    dc_.SetFont(wxNullFont);
}

void PrinterContextWX::setTextColour(int32_t rgb) {
    if (rgb == textColour_) return;
    textColour_ = rgb;
    dc_.SetTextForeground(colourOf(rgb));
}

void PrinterContextWX::selectFont() {
    if (currentId_ != 0) dc_.SetFont(currentFont_);
}

void PrinterContextWX::makeCurrent(FontContext* font) {
    if (font->id == currentId_) return;
    currentFont_ = static_cast<FontContextWX*>(font)->font;
    currentId_ = font->id;
    selectFont();
}

void PrinterContextWX::drawText(const char* text, int length, FontContext* font, float x, float y) {
    makeCurrent(font);
    dc_.DrawText(printText(text, length), pixelX(x), pixelY(y - font->ascent));
}

float PrinterContextWX::measureText(const char* text, int length, FontContext* font) {
    makeCurrent(font);
    wxCoord w = 0, h = 0;
    dc_.GetTextExtent(printText(text, length), &w, &h);
    return static_cast<float>(w) / scaleX_;
}

void PrinterContextWX::setFillMode(int mode) {
    if (mode == FILL_OPAQUE) dc_.SetLogicalFunction(wxCOPY);
    if (mode == FILL_TRANSPARENT) dc_.SetLogicalFunction(wxAND);
}

void PrinterContextWX::setFill(int type, int hatchKind, int32_t rgb) {
    if (type == fillType_ && hatchKind == hatchKind_ && rgb == fillColour_) return;
    fillType_ = type;
    hatchKind_ = hatchKind;
    fillColour_ = rgb;
    switch (type) {
        case FILL_SOLID: dc_.SetBrush(rgb == 0 ? *wxBLACK_BRUSH : wxBrush(colourOf(rgb))); break;
        case FILL_WHITE: dc_.SetBrush(*wxWHITE_BRUSH); break;
        case FILL_HATCH: {
            static const wxBrushStyle STYLES[] = {wxBRUSHSTYLE_HORIZONTAL_HATCH, wxBRUSHSTYLE_VERTICAL_HATCH,
                                                  wxBRUSHSTYLE_FDIAGONAL_HATCH,   wxBRUSHSTYLE_BDIAGONAL_HATCH,
                                                  wxBRUSHSTYLE_CROSS_HATCH,       wxBRUSHSTYLE_CROSSDIAG_HATCH};
            wxBrushStyle style = hatchKind >= 1 && hatchKind <= 6 ? STYLES[hatchKind - 1] : wxBRUSHSTYLE_SOLID;
            dc_.SetBrush(wxBrush(colourOf(rgb), style));
            break;
        }
        case FILL_SHADE:
            // The layout resolves shading into a solid colour first.
            clientLog(0, "lmassertion (%s) failed in %s line %i.", "fill shade is not handled at the context level.",
                       "printcontext", __LINE__);
            break;
        default: break;
    }
}

void PrinterContextWX::fillRect(float x, float y, float width, float height) {
    dc_.SetPen(*wxTRANSPARENT_PEN);
    dc_.DrawRectangle(pixelX(x) - 1, pixelY(y) - 1, roundToPixel(scaleX_ * width) + 1,
                      roundToPixel(scaleY_ * height) + 1);
}

std::unique_ptr<FontContext> PrinterContextWX::makeFontContext(float width, float height, int family,
                                                               const std::string& face, bool italic, bool bold) {
    int heightPx = static_cast<int>(scaleY_ * height);
    wxFontInfo info(wxSize(0, std::max(heightPx, 1)));
    info.Family(familyOf(family)).Italic(italic).Bold(bold);
    if (!face.empty()) info.FaceName(wxString::FromUTF8(face));
    auto font = std::make_unique<FontContextWX>();
    font->font = wxFont(info);
    dc_.SetFont(font->font);
    font->fixedPitch = font->font.IsFixedWidth();
    static const wxString SAMPLE = "abcdefghijklmnopqrstuvwxyzabcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ01234567890";
    wxCoord w = 0, h = 0, descent = 0, leading = 0;
    dc_.GetTextExtent(SAMPLE, &w, &h, &descent, &leading);
    font->ascent = static_cast<float>(h - descent + leading) / scaleY_;
    font->descent = static_cast<float>(descent) / scaleY_;
    wxCoord space = 0;
    dc_.GetTextExtent(" ", &space, &h);
    font->spaceWidth = static_cast<float>(space) / scaleX_;
    font->size = height;
    if (job_.optionOn(68)) font->size = static_cast<float>(h + leading) / scaleY_;
    font->id = nextFontContextId();
    (void)width;  // the toolkit's fonts cannot be stretched to a cell width
    currentFont_ = font->font;
    currentId_ = font->id;
    return font;
}

void PrinterContextWX::drawImage(float x, float y, float width, float height, const PictureRef& picture) {
    auto* p = dynamic_cast<WxImageType*>(picture.picture.get());
    if (!p || !p->image.IsOk()) return;
    // The picture is prepared at the printer's resolution and drawn into
    // the area in device units.
    PixelSize available{static_cast<int>(resolutionX_ * width), static_cast<int>(resolutionY_ * height)};
    float rX = resolutionX_ / scaleX_, rY = resolutionY_ / scaleY_;
    PixelSize size;
    if (!picture.scaledSize(available, rX, rY, &size)) return;  // an area smaller than a pixel
    // No finer than twice the device's own pixels (a preview page is a
    // screen bitmap far coarser than the printer), and never huge: the
    // bitmap is then stretched into the area.
    double userX = 1, userY = 1;
    dc_.GetUserScale(&userX, &userY);
    double limitW = std::max(1.0, 2 * scaleX_ * width * userX), limitH = std::max(1.0, 2 * scaleY_ * height * userY);
    double shrink = std::min({1.0, limitW / size.width, limitH / size.height});
    constexpr double MAX_PIXELS = 16e6;
    shrink = std::min(shrink, std::sqrt(MAX_PIXELS / (double(size.width) * size.height)));
    if (shrink < 1)
        size = {std::max(1, static_cast<int>(size.width * shrink)), std::max(1, static_cast<int>(size.height * shrink))};
    wxImage image = size.width == p->image.GetWidth() && size.height == p->image.GetHeight()
                        ? p->image
                        : p->image.Scale(size.width, size.height);
    wxBitmap bitmap(image);
    wxMemoryDC source(bitmap);
    PixelRect place = picture.placement(available);
    int sx = static_cast<int>(place.x / rX), sy = static_cast<int>(place.y / rY);
    int sw = std::max(1, static_cast<int>(place.width / rX)), sh = std::max(1, static_cast<int>(place.height / rY));
    int originX = pixelX(x), originY = pixelY(y);
    PixelSize area{roundToPixel(scaleX_ * width), roundToPixel(scaleY_ * height)};
    bool mask = bitmap.GetMask() != nullptr;
    if (picture.tile) {
        for (const PixelRect& piece : tilePieces(area, {bitmap.GetWidth(), bitmap.GetHeight()}))
            dc_.Blit(originX + piece.x, originY + piece.y, piece.width, piece.height, &source, 0, 0, wxCOPY, mask);
        return;
    }
    // A bitmap of the area's size is drawn as it is (the device scales it);
    // one made smaller is stretched.
    if (sw == bitmap.GetWidth() && sh == bitmap.GetHeight())
        dc_.DrawBitmap(bitmap, originX + sx, originY + sy, mask);
    else
        dc_.StretchBlit(originX + sx, originY + sy, sw, sh, &source, 0, 0, bitmap.GetWidth(), bitmap.GetHeight(),
                        wxCOPY, mask);
}

// ---- the print data ---------------------------------------------------------------------

void toPrintData(const PrintSettings& s, wxPrintData* data) {
    if (!s.printerName.empty()) data->SetPrinterName(wxString::FromUTF8(s.printerName));
    data->SetPaperId(static_cast<wxPaperSize>(s.paper));
    data->SetOrientation(s.orientation == ORIENT_LANDSCAPE ? wxLANDSCAPE : wxPORTRAIT);
    data->SetNoCopies(s.copies > 0 ? s.copies : 1);
    if (s.quality) data->SetQuality(s.quality);
    data->SetBin(static_cast<wxPrintBin>(s.bin));
    data->SetDuplex(s.duplex == DUPLEX_VERTICAL     ? wxDUPLEX_VERTICAL
                    : s.duplex == DUPLEX_HORIZONTAL ? wxDUPLEX_HORIZONTAL
                                                    : wxDUPLEX_SIMPLEX);
    if (!s.fileName.empty()) {
        data->SetFilename(wxString::FromUTF8(s.fileName));
        data->SetPrintMode(wxPRINT_MODE_FILE);
    }
}

void fromPrintData(const wxPrintData& data, PrintSettings* s) {
    s->printerName = data.GetPrinterName().ToStdString();
    s->paper = data.GetPaperId() == wxPAPER_NONE ? PAPER_LETTER : static_cast<int>(data.GetPaperId());
    s->orientation = data.GetOrientation() == wxLANDSCAPE ? ORIENT_LANDSCAPE : ORIENT_PORTRAIT;
    s->copies = data.GetNoCopies();
    s->quality = data.GetQuality();
    s->bin = data.GetBin();
    s->duplex = data.GetDuplex() == wxDUPLEX_VERTICAL     ? DUPLEX_VERTICAL
                : data.GetDuplex() == wxDUPLEX_HORIZONTAL ? DUPLEX_HORIZONTAL
                                                          : DUPLEX_SIMPLEX;
}

// ---- the print dialog ------------------------------------------------------------------

namespace {

// The toolkit's print dialog answers Cancel when it is shown on its own
// under GTK (it only serves its own printing), so the system's print dialog
// runs directly: GTK is in the process already (the toolkit's), its calls
// are looked up there.
struct GtkPrintDialogCalls {
    void* (*dialogNew)(const char* title, void* parent) = nullptr;
    int (*run)(void* dialog) = nullptr;
    void* (*selectedPrinter)(void* dialog) = nullptr;
    const char* (*printerName)(void* printer) = nullptr;
    void* (*settings)(void* dialog) = nullptr;
    void (*setSettings)(void* dialog, void* settings) = nullptr;
    void* (*settingsNew)() = nullptr;
    int (*copies)(void* settings) = nullptr;
    void (*setCopies)(void* settings, int copies) = nullptr;
    void (*destroy)(void* widget) = nullptr;
    void (*unref)(void* object) = nullptr;
    unsigned long (*connect)(void* instance, const char* signal, void (*handler)(), void* data, void* destroy,
                             int flags) = nullptr;

    bool bind() {
        auto look = [](auto& f, const char* name) { return lookUpGtkCall(f, name); };
        return look(dialogNew, "gtk_print_unix_dialog_new") && look(run, "gtk_dialog_run") &&
               look(selectedPrinter, "gtk_print_unix_dialog_get_selected_printer") &&
               look(printerName, "gtk_printer_get_name") && look(settings, "gtk_print_unix_dialog_get_settings") &&
               look(setSettings, "gtk_print_unix_dialog_set_settings") && look(settingsNew, "gtk_print_settings_new") &&
               look(copies, "gtk_print_settings_get_n_copies") && look(setCopies, "gtk_print_settings_set_n_copies") &&
               look(destroy, "gtk_widget_destroy") && look(unref, "g_object_unref") &&
               look(connect, "g_signal_connect_data");
    }
};

constexpr int GTK_RESPONSE_OK = -5;

GtkPrintDialogCalls s_gtk;

// The dialog lists its printers as the spooler answers; a test waits for
// the printer that is then selected.
void printerSelected(void* dialog, void*, void*) {
    void* chosen = s_gtk.selectedPrinter(dialog);
    if (chosen) signalTestEvent("dialog printer %s", s_gtk.printerName(chosen));
}

// Shows the print dialog preset with the copies: true with the chosen
// printer and copies, false when the user cancelled it.
bool runPrintDialog(std::string* printer, int* copies) {
    GtkPrintDialogCalls& gtk = s_gtk;
    static bool bound = gtk.bind();
    if (!bound) {
        clientLog(2, "The system's print dialog is not available");
        return false;
    }
    void* dialog = gtk.dialogNew("Print", nullptr);
    void* preset = gtk.settingsNew();
    gtk.setCopies(preset, *copies > 0 ? *copies : 1);
    gtk.setSettings(dialog, preset);
    gtk.unref(preset);
    gtk.connect(dialog, "notify::selected-printer", reinterpret_cast<void (*)()>(printerSelected), nullptr, nullptr, 0);
    signalTestEvent("dialog shown Print");
    int answer = gtk.run(dialog);
    bool accepted = answer == GTK_RESPONSE_OK;
    if (accepted) {
        void* chosen = gtk.selectedPrinter(dialog);
        *printer = chosen ? gtk.printerName(chosen) : "";
        void* settings = gtk.settings(dialog);
        *copies = settings ? gtk.copies(settings) : *copies;
        if (settings) gtk.unref(settings);
    }
    gtk.destroy(dialog);
    clientLog(8, "The print dialog answered %d, printer %s", answer, accepted ? printer->c_str() : "");
    return accepted;
}

}  // namespace

// ---- the front end ---------------------------------------------------------------------

int WxPrintFrontEnd::printPages(NWPrinting& job) {
    if (job.stream.pageCount() == 0) return 0;
    wxPrintDialogData data;
    toPrintData(job.settings, &data.GetPrintData());
    data.SetFromPage(1);
    data.SetToPage(job.stream.pageCount());
    data.SetAllPages(true);
    wxPrinter printer(&data);
    NWPrintingPrintout printout(job, 0);
    clientLog(10, "About to start printing timer value %f", now());
    wxWindow* parent = services_.mainWindow ? services_.mainWindow() : nullptr;
    bool ok = printer.Print(parent, &printout, false);
    clientLog(10, "Printing %s, timer value %f", ok ? "succeeded" : "failed", now());
    if (ok) return 0;
    switch (wxPrinter::GetLastError()) {
        case wxPRINTER_CANCELLED: clientLog(3, "Printing cancelled by user."); return 6274;
        case wxPRINTER_ERROR: clientLog(3, "printing error during framework print processing"); return 6270;
        default: clientLog(3, "Printing framework finished in an unexpected manner."); return 0;
    }
}

int WxPrintFrontEnd::openPreview(std::unique_ptr<NWPrintingPreview> job) {
    wxRect placement(0, 0, 800, 900);
    bool maximised = true;
    if (services_.loadPlacement && services_.loadPlacement(&placement, &maximised)) {
    }
    s_zoom = clampZoom(services_.loadZoom ? services_.loadZoom() : ZOOM_DEFAULT);
    wxPrintDialogData data;
    toPrintData(job->settings, &data.GetPrintData());
    auto* preview = new wxPrintPreview(new NWPrintingPrintout(*job, 0), new NWPrintingPrintout(*job, 0), &data);
    if (!preview->IsOk()) {
        delete preview;
        clientLog(3, "printing error during framework preview display");
        return 6270;
    }
    preview->SetZoom(s_zoom);
    std::string name = job->printoutName();
    wxString title = printText(name.c_str(), static_cast<int>(name.size()));
    int pages = job->stream.pageCount();
    auto* frame = new NWPrintingPreviewFrame(preview, std::move(job), *this, title, placement);
    frame->InitializeWithModality(wxPreviewFrame_NonModal);
    if (maximised) frame->Maximize();
    frame->Show();
    signalTestEvent("preview open %d pages, zoom %d", pages, s_zoom);
    return 0;
}

int WxPrintFrontEnd::showPrintDialog(NWPrinting& job) {
    std::string printer = job.settings.printerName;
    int copies = job.settings.copies;
    if (!runPrintDialog(&printer, &copies)) {
        job.cancelled = true;
        return 0;
    }
    job.settings.printerName = printer;
    job.settings.copies = copies;
    return 0;
}

int WxPrintFrontEnd::choosePrinter(Passthrough& job) {
    std::string printer;
    int copies = job.copies;
    if (!runPrintDialog(&printer, &copies)) {
        job.cancelled = true;
        return 0;
    }
    if (printer.empty()) return job.selectDefaultPrinter();
    if (int e = job.findPrinter(printer, true)) return e;
    job.copies = copies;
    return 0;
}

void WxPrintFrontEnd::reportUnattendedError(const char* what) {
    if (services_.reportUnattendedError) services_.reportUnattendedError(what);
}

bool WxPrintFrontEnd::optionOn(int option) { return services_.optionOn && services_.optionOn(option); }

int WxPrintFrontEnd::fetchPdf(const std::string& name, std::string* bytes) {
    return services_.fetchPdf ? services_.fetchPdf(name, bytes) : 4152;
}

// The viewer outlives the print and is not waited for: a child starts it as
// a grandchild and ends at once, so no finished viewer stays a zombie of the
// client's process; a pipe that closes on exec tells whether it started.
int WxPrintFrontEnd::startViewer(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return 4320;
    pid_t child = fork();
    if (child < 0) {
        close(report[0]);
        close(report[1]);
        return 4320;
    }
    if (child == 0) {
        setsid();
        if (fork() == 0) {
            int input = open("/dev/null", O_RDONLY);
            if (input > 0) {
                dup2(input, 0);
                close(input);
            }
            execvp(argv[0], argv.data());
            int error = errno;
            ssize_t written = write(report[1], &error, sizeof error);
            (void)written;
        }
        _exit(0);
    }
    close(report[1]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    int error = 0;
    ssize_t got;
    while ((got = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    close(report[0]);
    if (got != sizeof error) return 0;  // the exec closed the pipe: the viewer runs
    return error == ENOENT ? 4152 : 4320;
}

// ---- session end ---------------------------------------------------------------------------

void closePrintPreviews() {
    std::vector<NWPrintingPreviewFrame*> frames = s_previewFrames;
    for (NWPrintingPreviewFrame* f : frames) f->Close(true);
    if (wxTheApp) wxTheApp->ProcessPendingEvents();
}

int openPrintPreviews() { return static_cast<int>(s_previewFrames.size()); }

bool takePreviewOpened() {
    bool opened = s_previewOpened;
    s_previewOpened = false;
    return opened;
}

// ---- the client library's front end -------------------------------------------------------

namespace {

WxPrintServices clientPrintServices() {
    WxPrintServices s;
    s.mainWindow = []() -> wxWindow* { return wxTheApp ? wxTheApp->GetTopWindow() : nullptr; };
    s.optionOn = clientOptionOn;
    s.reportUnattendedError = reportUnattendedPrint;
    s.fetchPdf = fetchRuntimePdf;
    s.loadZoom = []() {
        int zoom = ZOOM_DEFAULT;
        previewZoomSetting(true, zoom);
        return zoom;
    };
    s.saveZoom = [](int zoom) { previewZoomSetting(false, zoom); };
    s.loadPlacement = [](wxRect* rect, bool* maximised) {
        WindowPlacement placement;
        if (windowPlacementSetting(true, "Print Preview", placement, nullptr) != 0) return false;
        *rect = wxRect(placement.x, placement.y, placement.width, placement.height);
        *maximised = placement.maximised;
        return true;
    };
    s.savePlacement = [](const wxRect& rect, bool maximised) {
        WindowPlacement placement{rect.x, rect.y, rect.width, rect.height, maximised};
        windowPlacementSetting(false, "Print Preview", placement, nullptr);
    };
    return s;
}

// Pictures of the runtime's, read by the toolkit's image handlers (the
// format from the content).
std::shared_ptr<ImageType> decodeWithToolkit(const std::string& bytes) {
    wxLogNull quiet;  // a damaged picture is the caller's error, not a toolkit message box
    wxMemoryInputStream in(bytes.data(), bytes.size());
    auto loaded = std::make_shared<WxImageType>();
    if (!loaded->image.LoadFile(in, wxBITMAP_TYPE_ANY) || !loaded->image.IsOk()) return nullptr;
    loaded->width = loaded->image.GetWidth();
    loaded->height = loaded->image.GetHeight();
    return loaded;
}

const bool s_decoderRegistered = (setPictureDecoder(decodeWithToolkit), true);

PrintFrontEnd* makeClientPrintFrontEnd() {
    if (!wxTheApp) return nullptr;  // no toolkit: the jobs print headless where they can
    static WxPrintFrontEnd frontEnd(clientPrintServices());
    return &frontEnd;
}

// Registered when the library is loaded; the front end is made on the first print.
const bool s_frontEndRegistered = (setPrintFrontEndFactory(makeClientPrintFrontEnd), true);

}  // namespace

void WxPrintFrontEnd::closePreviews() { closePrintPreviews(); }

}  // namespace lmclient
