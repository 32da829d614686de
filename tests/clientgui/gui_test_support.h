// What the controls' GUI tests share: waiting on the toolkit with a
// deadline, and reading a pixel of the screen.
#pragma once

#include <wx/app.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>
#include <wx/utils.h>

#include <chrono>
#include <functional>

namespace guitest {

// Runs the toolkit's events (idle time too: windows destroyed are deleted
// then) until the condition holds or 10 s have passed.
inline bool waitFor(const std::function<bool()>& condition) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        if (condition()) return true;
        wxMilliSleep(10);
    }
    return condition();
}

// A few rounds of events: a simulated pointer move reaches its window.
inline void settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
        wxMilliSleep(5);
    }
}

// The colour of a screen pixel, read from the X server each time (the
// toolkit's screen context keeps what it read first).
wxColour screenPixel(const wxPoint& at);

}  // namespace guitest
