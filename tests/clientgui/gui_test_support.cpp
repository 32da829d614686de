// Screen pixels for the controls' GUI tests (X11 stays out of the tests'
// own files: its macros clash with the test framework's names).
#include "gui_test_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace guitest {

wxColour screenPixel(const wxPoint& at) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) return wxColour();
    XImage* image = XGetImage(display, DefaultRootWindow(display), at.x, at.y, 1, 1, AllPlanes, ZPixmap);
    wxColour colour;
    if (image) {
        unsigned long pixel = XGetPixel(image, 0, 0);
        colour = wxColour((pixel >> 16) & 0xFF, (pixel >> 8) & 0xFF, pixel & 0xFF);
        XDestroyImage(image);
    }
    XCloseDisplay(display);
    return colour;
}

}  // namespace guitest
