// TfrmAbout ("Inkora About"): the program's picture, its notices and its
// version. A click on the picture, a notice or a version closes the box;
// on a local display the box fades out first.
#pragma once

#include <wx/dialog.h>

#include <vector>

class wxStaticBitmap;
class wxStaticText;

namespace kw {
class TVersionView;
}

namespace inkora {

class TfrmAbout : public wxDialog {
public:
    explicit TfrmAbout(wxWindow* parent);
    wxStaticBitmap* Image1;
    wxStaticText* lblRights;
    wxStaticText* lblDistribution;
    kw::TVersionView* VersionView1;
    kw::TVersionView* VersionView2;
    // Whether closing fades the box out (not in a remote session).
    static bool FadesOut();

private:
    void CloseWithFade();
};

}  // namespace inkora
