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
    auto* image = dynamic_cast<const WxImageType*>(picture_.picture.get());
    wxSize area = GetClientSize();
    if (!image || !image->image.IsOk() || area.x <= 0 || area.y <= 0) return;
    PixelSize available{area.x, area.y};
    if (picture_.tile) {
        wxBitmap tile(image->image);
        for (const PixelRect& piece : tilePieces(available, {image->width, image->height})) {
            wxMemoryDC source(tile);
            dc.Blit(piece.x, piece.y, piece.width, piece.height, &source, 0, 0);
        }
        return;
    }
    PixelRect place = picture_.placement(available);
    if (place.width <= 0 || place.height <= 0) return;
    if (scaledFor_ != wxSize(place.width, place.height)) {
        scaled_ = picture_.noResize ? wxBitmap(image->image)
                                    : wxBitmap(image->image.Scale(place.width, place.height, wxIMAGE_QUALITY_HIGH));
        scaledFor_ = wxSize(place.width, place.height);
    }
    dc.DrawBitmap(scaled_, place.x, place.y, true);
}

}  // namespace lmclient::wx
