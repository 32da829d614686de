// Printing through the toolkit: the device-context drawing back end, the
// printout that hands each page's device context to the layout, framework
// printing (WIN:), the print dialog, and the preview window (PREVIEW:) with
// its zoom box, page keys and find.
#pragma once

#include "printers.h"

#include <wx/image.h>
#include <wx/print.h>

#include <functional>
#include <string>

namespace lmclient {

// A picture of the print stream as the toolkit holds it (the picture
// cache makes them).
struct WxImageType : ImageType {
    wxImage image;
    std::shared_ptr<ImageType> clone() const override { return std::make_shared<WxImageType>(*this); }
    int encodeForPdf(std::string* bytes, bool* jpeg) override;
};

// Draws on a toolkit device context (a printer's page or a preview page).
class PrinterContextWX : public PrinterContext {
public:
    PrinterContextWX(NWPrinting& job, wxDC& dc, float scaleX, float scaleY, float resolutionX, float resolutionY,
                     int offsetX, int offsetY);
    ~PrinterContextWX() override;

    void setTextColour(int32_t rgb) override;
    void drawText(const char* text, int length, FontContext* font, float x, float y) override;
    float measureText(const char* text, int length, FontContext* font) override;
    void setFillMode(int mode) override;
    void fillRect(float x, float y, float width, float height) override;
    void setFill(int type, int hatchKind, int32_t rgb) override;
    std::unique_ptr<FontContext> makeFontContext(float width, float height, int family, const std::string& face,
                                                 bool italic, bool bold) override;
    void drawImage(float x, float y, float width, float height, const PictureRef& picture) override;
    void selectFont() override;

    int pixelX(float inches) const { return roundToPixel(scaleX_ * inches) - offsetX_; }
    int pixelY(float inches) const { return roundToPixel(scaleY_ * inches) - offsetY_; }

private:
    void makeCurrent(FontContext* font);

    NWPrinting& job_;
    wxDC& dc_;
    // The selected font, held by value: the stream may free its font context
    // while it is still selected.
    wxFont currentFont_;
    int currentId_ = 0;
    int fillType_ = -1, hatchKind_ = -1;
    int32_t fillColour_ = -1, textColour_ = -1;
    float scaleX_, scaleY_, resolutionX_, resolutionY_;
    int offsetX_, offsetY_;
};

// What the toolkit side needs of the rest of the client.
struct WxPrintServices {
    std::function<wxWindow*()> mainWindow;  // parent of dialogs (may give null)
    std::function<bool(int)> optionOn;
    std::function<void(const char*)> reportUnattendedError;
    std::function<int(const std::string&, std::string*)> fetchPdf;
    // The preview settings: zoom percent and window placement.
    std::function<int()> loadZoom;
    std::function<void(int)> saveZoom;
    std::function<bool(wxRect*, bool* maximised)> loadPlacement;
    std::function<void(const wxRect&, bool maximised)> savePlacement;
};

class WxPrintFrontEnd : public PrintFrontEnd {
public:
    explicit WxPrintFrontEnd(WxPrintServices services) : services_(std::move(services)) {}
    int printPages(NWPrinting& job) override;
    int openPreview(std::unique_ptr<NWPrintingPreview> job) override;
    int showPrintDialog(NWPrinting& job) override;
    int choosePrinter(Passthrough& job) override;
    void reportUnattendedError(const char* what) override;
    bool optionOn(int option) override;
    int fetchPdf(const std::string& name, std::string* bytes) override;
    int startViewer(const std::vector<std::string>& arguments) override;
    void closePreviews() override;

    const WxPrintServices& services() const { return services_; }

private:
    WxPrintServices services_;
};

// The print data of a job as the toolkit's, and back.
void toPrintData(const PrintSettings& settings, wxPrintData* data);
void fromPrintData(const wxPrintData& data, PrintSettings* settings);

// Session end: closes every preview window (as if the user did), then
// serves pending events once.
void closePrintPreviews();
// The number of open preview windows.
int openPrintPreviews();
// Set when a preview window opens; the terminal's window activation reads
// and clears it.
bool takePreviewOpened();

}  // namespace lmclient
