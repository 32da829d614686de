// Saving and restoring a window's bounds and state in an ini file (section
// "FormState:" + the window's name; keys Left, Top, Width, Height, WinState),
// and keeping a window on a monitor.
//
// The routines work on TFormStateHost, which each top-level window of the
// editor implements over its toolkit window, so the rules here are tested
// without a display.
#pragma once

#include "kwLibrary.h"

#include <string>
#include <vector>

namespace kw {

// Window states as stored: 0 normal, 1 minimised, 2 maximised.
enum TWindowState { wsNormal = 0, wsMinimized = 1, wsMaximized = 2 };

class TFormStateHost {
public:
    virtual ~TFormStateHost() = default;
    virtual std::string FormName() const = 0;
    virtual TWindowState GetWindowState() const = 0;
    virtual void SetWindowState(TWindowState state) = 0;
    virtual int GetLeft() const = 0;
    virtual int GetTop() const = 0;
    virtual int GetWidth() const = 0;
    virtual int GetHeight() const = 0;
    virtual void SetLeft(int value) = 0;
    virtual void SetTop(int value) = 0;
    virtual void SetWidth(int value) = 0;
    virtual void SetHeight(int value) = 0;
};

// Writes the normal bounds and the state; a window that is not normal is made
// normal first and, when restoreAfterSave, put back afterwards. Any failure
// becomes kw::EAbort "Error occured while saving window state.".
void SaveFormState(TFormStateHost& form, const std::string& iniFileName, bool restoreAfterSave);
// Restores the bounds (each defaulting to the current value) and, when
// restoreWindowState and stored, the state. Without the section the window
// becomes maximised (defaultMaximized) or normal and keeps its bounds. Any
// failure becomes kw::EAbort "Error occured while restoring window state.".
void RestoreFormState(TFormStateHost& form, const std::string& iniFileName, bool defaultMaximized,
                      bool restoreWindowState);

// The window rectangle unchanged when it overlaps one of the monitors' work
// areas; otherwise moved fully onto the nearest one (its top-left corner
// kept on the monitor when the window is the larger).
TRect EnsureRectOnScreen(const TRect& window, const std::vector<TRect>& monitors);

}  // namespace kw
