#include "dialogs/AboutForm_wx.h"

#include "kw/VerView_wx.h"

#include <wx/artprov.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include <cstdlib>

namespace inkora {

TfrmAbout::TfrmAbout(wxWindow* parent) : wxDialog(parent, wxID_ANY, "Inkora About") {
    auto* column = new wxBoxSizer(wxVERTICAL);
    Image1 = new wxStaticBitmap(this, wxID_ANY, wxArtProvider::GetBitmap(wxART_INFORMATION, wxART_MESSAGE_BOX));
    lblRights = new wxStaticText(
        this, wxID_ANY,
        "Inkora LM Edition, the programmer's editor of the Lumora platform.\n"
        "All rights reserved. Built with wxWidgets and its Scintilla editing control, PCRE2, zlib, OpenSSL and "
        "libcurl, each under its own licence.");
    lblDistribution = new wxStaticText(
        this, wxID_ANY,
        "This program is distributed with the Lumora platform. It is provided as it is, without warranty of any "
        "kind; the authors are not liable for any damage arising from its use.");
    lblRights->Wrap(380);
    lblDistribution->Wrap(380);
    VersionView1 = new kw::TVersionView(this, "Version", kw::icVersion);
    VersionView2 = new kw::TVersionView(this, "", kw::icShortVersion);
    column->Add(Image1, 0, wxALIGN_CENTER | wxALL, 10);
    column->Add(lblRights, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    column->Add(lblDistribution, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    column->Add(VersionView1, 0, wxLEFT | wxRIGHT, 10);
    column->Add(VersionView2, 0, wxLEFT | wxRIGHT | wxBOTTOM, 10);
    SetSizerAndFit(column);
    CentreOnParent();
    for (wxWindow* w : std::vector<wxWindow*>{Image1, lblRights, lblDistribution, VersionView1, VersionView2})
        w->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent&) { CloseWithFade(); });
}

bool TfrmAbout::FadesOut() {
    // A remote session (ssh with X forwarding, or a display on another host)
    // paints every step over the wire: it closes at once.
    if (std::getenv("SSH_CONNECTION") != nullptr) return false;
    const char* display = std::getenv("DISPLAY");
    return display == nullptr || display[0] == ':';
}

void TfrmAbout::CloseWithFade() {
    if (FadesOut() && CanSetTransparent()) {
        for (int alpha = 255; alpha > 0; alpha -= 8) {
            SetTransparent(wxByte(alpha));
            Update();
            wxMilliSleep(10);
        }
    }
    if (IsModal()) {
        EndModal(wxID_OK);
    } else {
        Hide();
    }
}

}  // namespace inkora
