#include "kwFormState.h"

#include "kwExceptions.h"
#include "kwIniFile.h"

#include <climits>
#include <exception>

namespace kw {

namespace {

std::string formSection(const TFormStateHost& form) { return "FormState:" + form.FormName(); }

long long distanceSquared(const TRect& a, const TRect& b) {
    long long dx = a.Right <= b.Left ? b.Left - a.Right : b.Right <= a.Left ? a.Left - b.Right : 0;
    long long dy = a.Bottom <= b.Top ? b.Top - a.Bottom : b.Bottom <= a.Top ? a.Top - b.Bottom : 0;
    return dx * dx + dy * dy;
}

bool overlaps(const TRect& a, const TRect& b) {
    return a.Left < b.Right && b.Left < a.Right && a.Top < b.Bottom && b.Top < a.Bottom;
}

// Shifts [low, high) into [min, max), the low edge winning when it does not fit.
void fitSpan(int& low, int& high, int min, int max) {
    int size = high - low;
    if (high > max) {
        high = max;
        low = high - size;
    }
    if (low < min) {
        low = min;
        high = low + size;
    }
}

}  // namespace

void SaveFormState(TFormStateHost& form, const std::string& iniFileName, bool restoreAfterSave) {
    try {
        TWindowState state = form.GetWindowState();
        if (state != wsNormal) form.SetWindowState(wsNormal);
        std::string section = formSection(form);
        IniWriteInteger(iniFileName, section, "Left", form.GetLeft());
        IniWriteInteger(iniFileName, section, "Top", form.GetTop());
        IniWriteInteger(iniFileName, section, "Width", form.GetWidth());
        IniWriteInteger(iniFileName, section, "Height", form.GetHeight());
        IniWriteInteger(iniFileName, section, "WinState", int(state));
        if (restoreAfterSave && state != wsNormal) form.SetWindowState(state);
    } catch (const std::exception&) {
        throw EAbort("Error occured while saving window state.");
    }
}

void RestoreFormState(TFormStateHost& form, const std::string& iniFileName, bool defaultMaximized,
                      bool restoreWindowState) {
    try {
        std::string section = formSection(form);
        if (!IniSectionExists(iniFileName, section)) {
            form.SetWindowState(defaultMaximized ? wsMaximized : wsNormal);
            return;
        }
        form.SetLeft(IniReadInteger(iniFileName, section, "Left", form.GetLeft()));
        form.SetTop(IniReadInteger(iniFileName, section, "Top", form.GetTop()));
        form.SetWidth(IniReadInteger(iniFileName, section, "Width", form.GetWidth()));
        form.SetHeight(IniReadInteger(iniFileName, section, "Height", form.GetHeight()));
        if (restoreWindowState && IniValueExists(iniFileName, section, "WinState")) {
            int state = IniReadInteger(iniFileName, section, "WinState", int(form.GetWindowState()));
            // A stored number that is no window state leaves the state alone.
            if (state >= wsNormal && state <= wsMaximized) form.SetWindowState(TWindowState(state));
        }
    } catch (const std::exception&) {
        throw EAbort("Error occured while restoring window state.");
    }
}

TRect EnsureRectOnScreen(const TRect& window, const std::vector<TRect>& monitors) {
    if (monitors.empty()) return window;
    const TRect* nearest = &monitors.front();
    long long best = LLONG_MAX;
    for (const TRect& monitor : monitors) {
        if (overlaps(window, monitor)) return window;
        long long d = distanceSquared(window, monitor);
        if (d < best) {
            best = d;
            nearest = &monitor;
        }
    }
    TRect moved = window;
    fitSpan(moved.Left, moved.Right, nearest->Left, nearest->Right);
    fitSpan(moved.Top, moved.Bottom, nearest->Top, nearest->Bottom);
    return moved;
}

}  // namespace kw
