// The picture of a picture field or a window's background: the picture the
// core loaded (loadPicture: the runtime's bytes, the cache) drawn into the
// control's area scaled, at its natural size (NORESIZE), keeping its aspect
// ratio (ISOTROPIC) or repeated (TILE). A size of 0 x 0 or no picture draws
// nothing but the background.
#pragma once

#include "image.h"

#include <wx/bitmap.h>
#include <wx/dc.h>
#include <wx/window.h>

#include <string>

namespace lmclient::wx {

class PictureControl : public wxWindow {
  public:
    PictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size);
    // From a picture specification ("name:ISOTROPIC" ...): 0, or the
    // picture errors (760 no such picture, 762 a bad specification); the
    // control then shows no picture.
    int loadSpecification(const std::string& specification);
    void setPicture(const PictureRef& picture);
    const PictureRef& picture() const { return picture_; }

  private:
    void onPaint(wxPaintEvent& event);
    PictureRef picture_;
    wxBitmap scaled_;  // the picture at its drawn size, made when the size changes
    wxSize scaledFor_;
};

PictureControl* makePictureControl(wxWindow* parent, const wxPoint& position, const wxSize& size);

// Draws a picture into an area of a DC, over what the area shows: scaled
// and scaledFor keep the picture at its drawn size from one paint to the next.
void drawPicture(wxDC& dc, const PictureRef& picture, const wxRect& area, wxBitmap& scaled, wxSize& scaledFor);

}  // namespace lmclient::wx
