// The picture control (see picturecontrol.h).
#include "picturecontrol.h"

#include "printframework.h"

#include <wx/dcclient.h>
#include <wx/dcmemory.h>

namespace lmclient::wx {

PictureControl::PictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size)
    : wxWindow(parent, wxID_ANY, position, size, wxFULL_REPAINT_ON_RESIZE, "LM Picture") {
    SetBackgroundStyle(wxBG_STYLE_PAINT);
    Bind(wxEVT_PAINT, &PictureControl::onPaint, this);
}

PictureControl* makePictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size) {
    return new PictureControl(parent, position, size);
}

int PictureControl::loadSpecification(const std::string& specification) {
    PictureRef loaded;
    int rc = loadPicture(specification, nullptr, &loaded);
    setPicture(rc == 0 ? loaded : PictureRef());
    return rc;
}

void PictureControl::setPicture(const PictureRef& picture) {
    picture_ = picture;
    scaled_ = wxNullBitmap;
    scaledFor_ = wxSize();
    Refresh();
}

void PictureControl::onPaint(wxPaintEvent&) {
    wxPaintDC dc(this);
    dc.SetBackground(wxBrush(GetBackgroundColour()));
    dc.Clear();
    drawPicture(dc, picture_, wxRect(GetClientSize()), scaled_, scaledFor_);
}

void drawPicture(wxDC& dc, const PictureRef& picture, const wxRect& area, wxBitmap& scaled, wxSize& scaledFor) {
    auto* image = dynamic_cast<const WxImageType*>(picture.picture.get());
    if (!image || !image->image.IsOk() || area.width <= 0 || area.height <= 0) return;
    PixelSize available{area.width, area.height};
    if (picture.tile) {
        wxBitmap tile(image->image);
        for (const PixelRect& piece : tilePieces(available, {image->width, image->height})) {
            wxMemoryDC source(tile);
            dc.Blit(area.x + piece.x, area.y + piece.y, piece.width, piece.height, &source, 0, 0);
        }
        return;
    }
    PixelRect place = picture.placement(available);
    if (place.width <= 0 || place.height <= 0) return;
    if (scaledFor != wxSize(place.width, place.height)) {
        scaled = picture.noResize ? wxBitmap(image->image)
                                  : wxBitmap(image->image.Scale(place.width, place.height, wxIMAGE_QUALITY_HIGH));
        scaledFor = wxSize(place.width, place.height);
    }
    dc.DrawBitmap(scaled, area.x + place.x, area.y + place.y, true);
}

}  // namespace lmclient::wx
