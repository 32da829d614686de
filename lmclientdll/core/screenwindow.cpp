// The requests about windows, tabs and displays: CURTAB, MONITOR_INFO and
// CURWINDOW. Windows are shown on the terminal's grid; the tab a user last
// chose and the window holding the focus are answered from there.
#include "handlers.h"

#include "msgids.h"
#include "screen.h"
#include "screencontrol.h"
#include "session.h"
#include "term.h"
#include "uiport.h"

namespace lmclient {

namespace {

constexpr int32_t NO_SUCH_DISPLAY = 10005;
constexpr int32_t NO_SUCH_CONTROL = 416;

}  // namespace

// CURTAB: without a window the page the user chose last. With a tab page's
// window: the selected page of its container, or with the flag its own
// page selected and its own number. Any other window is its own tab.
void currentTabHandler(const RemoteArgs& args) {
    int32_t window = args.intValue(0), select = args.intValue(1);
    int32_t tab = lastTabChange();
    if (window >= 0 && findWindowChannel(window)) {
        tab = window;
        if (TabContainer* container = findTabContainer(window)) {
            if (select != 0)
                selectOwnTab(window);
            else
                tab = container->pages[size_t(container->selected)].window;
        }
    }
    sendClientMessage(CURTAB_RET, {remoteInt(tab)});
}

// MONITOR_INFO n (1-based): the display's x, y, width and height.
void monitorInfoHandler(const RemoteArgs& args) {
    int32_t n = args.intValue(0);
    int count = g_client.ui ? std::max(g_client.ui->displayCount(), 1) : 1;
    int x = 0, y = 0, width = 0, height = 0;
    if (n < 1 || n > count || !g_client.ui || !g_client.ui->displayRect(n - 1, x, y, width, height)) {
        sendClientMessage(MONITOR_INFO_RET, {remoteInt(NO_SUCH_DISPLAY), remoteNull()});
        return;
    }
    double values[4] = {double(x), double(y), double(width), double(height)};
    auto block = newDoubleArrayBuffer(values, 4);
    sendClientMessage(MONITOR_INFO_RET, {remoteInt(0), remoteBuffer(block.get())});
}

// CURWINDOW: the window holding the keyboard focus (0 the main terminal;
// character mode always 0). With the flag, the control of that index among
// the screen's controls takes the focus (416 when there is none).
void currentWindowHandler(const RemoteArgs& args) {
    int32_t flag = args.intValue(0), index = args.intValue(1);
    if (!nativeControlsActive()) {
        sendClientMessage(CURWINDOW_RET, {remoteInt(0), remoteInt(0)});
        return;
    }
    if (flag != 0) {
        const auto& controls = screenControls();
        if (index < 0 || index >= int32_t(controls.size())) {
            sendClientMessage(CURWINDOW_RET, {remoteInt(NO_SUCH_CONTROL), remoteInt(0)});
            return;
        }
        moveFieldFocus(controls[size_t(index)].get());
    }
    sendClientMessage(CURWINDOW_RET, {remoteInt(0), remoteInt(0)});
}

}  // namespace lmclient
