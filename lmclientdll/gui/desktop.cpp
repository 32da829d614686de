// The desktop on the X display (see desktop.h).
#include "desktop.h"

#include "session.h"

#include <wx/app.h>
#include <wx/toplevel.h>
#include <wx/utils.h>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <dlfcn.h>

#include <string>
#include <vector>

namespace lmclient::wx {

namespace {

// XTestFakeKeyEvent of libXtst, bound by name: the library's development
// files are not needed to build the client.
using FakeKeyEvent = int (*)(Display*, unsigned int keycode, Bool press, unsigned long delay);

// Windows virtual-key codes of the key texts -> X key symbols.
KeySym keySymOf(int virtualKey, bool extended) {
    switch (virtualKey) {
    case 0x08: return XK_BackSpace;
    case 0x09: return XK_Tab;
    case 0x0C: return XK_Clear;
    case 0x0D: return XK_Return;
    case 0x10: return extended ? XK_Shift_R : XK_Shift_L;
    case 0x11: return extended ? XK_Control_R : XK_Control_L;
    case 0x12: return extended ? XK_Alt_R : XK_Alt_L;
    case 0x1B: return XK_Escape;
    case 0x20: return XK_space;
    case 0x21: return XK_Prior;
    case 0x22: return XK_Next;
    case 0x23: return XK_End;
    case 0x24: return XK_Home;
    case 0x25: return XK_Left;
    case 0x26: return XK_Up;
    case 0x27: return XK_Right;
    case 0x28: return XK_Down;
    case 0x29: return XK_Select;
    case 0x2A: return XK_Print;
    case 0x2B: return XK_Execute;
    case 0x2C: return XK_Print;
    case 0x2D: return XK_Insert;
    case 0x2E: return XK_Delete;
    case 0x2F: return XK_Help;
    case 0x5B: return XK_Super_L;
    case 0x5C: return XK_Super_R;
    case 0x5D: return XK_Menu;
    case 0x6A: return XK_KP_Multiply;
    case 0x6B: return XK_KP_Add;
    case 0x6C: return XK_KP_Separator;
    case 0x6D: return XK_KP_Subtract;
    case 0x6E: return XK_KP_Decimal;
    case 0x6F: return XK_KP_Divide;
    default: break;
    }
    if (virtualKey >= 0x60 && virtualKey <= 0x69) return XK_KP_0 + KeySym(virtualKey - 0x60);
    if (virtualKey >= 0x70 && virtualKey <= 0x7B) return XK_F1 + KeySym(virtualKey - 0x70);
    return NoSymbol;
}

bool s_xError = false;
int ignoreXError(Display*, XErrorEvent*) {
    s_xError = true;
    return 0;
}

class X11Desktop final : public DesktopPort {
public:
    bool foregroundWindow(DesktopWindow& window) override {
        Display* d = display();
        Window focus = 0;
        int revert = 0;
        if (!activeWindow(focus)) XGetInputFocus(d, &focus, &revert);
        if (focus == None || focus == PointerRoot) return false;
        window.id = topLevelOf(focus);
        window.title = titleOf(Window(window.id));
        return window.id != 0;
    }

    std::vector<DesktopWindow> windows() override {
        Display* d = display();
        std::vector<DesktopWindow> found;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return found;
        // XQueryTree lists bottom first; the list goes from the top down.
        for (unsigned int i = count; i-- > 0;) {
            XWindowAttributes attributes;
            if (!XGetWindowAttributes(d, children[i], &attributes) || attributes.map_state != IsViewable) continue;
            std::string title = titleOf(children[i]);
            if (!title.empty()) found.push_back({uint64_t(children[i]), title});
        }
        if (children) XFree(children);
        return found;
    }

    void keyEvent(int virtualKey, bool press, bool extended) override {
        KeySym symbol = keySymOf(virtualKey, extended);
        if (symbol != NoSymbol) fakeKey(XKeysymToKeycode(display(), symbol), press);
        XFlush(display());
    }

    void typeCharacter(unsigned char c) override {
        Display* d = display();
        KeySym symbol = c == '\t' ? XK_Tab : c == '\r' || c == '\n' ? XK_Return : c == 8 ? XK_BackSpace : KeySym(c);
        KeyCode code = XKeysymToKeycode(d, symbol);
        if (code == 0) return;
        // The shift state: the symbol on the key's second level needs Shift.
        bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != symbol && XkbKeycodeToKeysym(d, code, 0, 1) == symbol;
        KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L);
        if (shift) fakeKey(shiftCode, true);
        fakeKey(code, true);
        fakeKey(code, false);
        if (shift) fakeKey(shiftCode, false);
        XFlush(d);
    }

    WindowShow windowShow(uint64_t id) override {
        std::vector<Atom> states = atomList(clientOf(Window(id)), "_NET_WM_STATE");
        Atom hidden = atom("_NET_WM_STATE_HIDDEN"), vertical = atom("_NET_WM_STATE_MAXIMIZED_VERT");
        for (Atom a : states)
            if (a == hidden) return WindowShow::Minimized;
        XWindowAttributes attributes;
        if (XGetWindowAttributes(display(), Window(id), &attributes) && attributes.map_state != IsViewable)
            return WindowShow::Minimized;
        for (Atom a : states)
            if (a == vertical) return WindowShow::Maximized;
        return WindowShow::Normal;
    }

    void showWindow(uint64_t id, WindowShow show) override {
        Display* d = display();
        Window client = clientOf(Window(id));
        if (show == WindowShow::Minimized) {
            XIconifyWindow(d, client, DefaultScreen(d));
        } else {
            XMapRaised(d, client);
            // _NET_WM_STATE: 1 adds, 0 removes both maximised states.
            XEvent event{};
            event.xclient.type = ClientMessage;
            event.xclient.window = client;
            event.xclient.message_type = atom("_NET_WM_STATE");
            event.xclient.format = 32;
            event.xclient.data.l[0] = show == WindowShow::Maximized ? 1 : 0;
            event.xclient.data.l[1] = long(atom("_NET_WM_STATE_MAXIMIZED_VERT"));
            event.xclient.data.l[2] = long(atom("_NET_WM_STATE_MAXIMIZED_HORZ"));
            event.xclient.data.l[3] = 1;
            XSendEvent(d, DefaultRootWindow(d), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        }
        XFlush(d);
    }

    void restack(uint64_t id, bool top) override {
        if (top)
            XRaiseWindow(display(), Window(id));
        else
            XLowerWindow(display(), Window(id));
        XFlush(display());
    }

    std::string terminalTitle() override {
        wxWindow* top = wxTheApp ? wxTheApp->GetTopWindow() : nullptr;
        auto* frame = dynamic_cast<wxTopLevelWindow*>(top);
        return frame ? std::string(frame->GetTitle().ToUTF8()) : std::string();
    }

private:
    Display* display() { return wxGetX11Display(); }

    Atom atom(const char* name) { return XInternAtom(display(), name, False); }

    std::vector<Atom> atomList(Window window, const char* property) {
        std::vector<Atom> list;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(display(), window, atom(property), 0, 64, False, XA_ATOM, &type, &format, &count,
                               &after, &data) == Success &&
            data && format == 32)
            list.assign(reinterpret_cast<Atom*>(data), reinterpret_cast<Atom*>(data) + count);
        if (data) XFree(data);
        return list;
    }

    bool activeWindow(Window& window) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        bool found = XGetWindowProperty(display(), DefaultRootWindow(display()), atom("_NET_ACTIVE_WINDOW"), 0, 1,
                                        False, XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
                     data && count == 1 && format == 32;
        if (found) window = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return found && window != None;
    }

    // The child of the root window that holds window.
    uint64_t topLevelOf(Window window) {
        Display* d = display();
        Window rootWindow = DefaultRootWindow(d);
        s_xError = false;
        auto previous = XSetErrorHandler(ignoreXError);
        while (window != 0 && window != rootWindow) {
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(d, window, &root, &parent, &children, &count) || s_xError) {
                window = 0;
                break;
            }
            if (children) XFree(children);
            if (parent == rootWindow) break;
            window = parent;
        }
        XSetErrorHandler(previous);
        return window == rootWindow ? 0 : uint64_t(window);
    }

    // A top-level window's own title, or that of the client window a
    // window manager's frame holds.
    Window clientOf(Window window) {
        if (!ownTitle(window).empty()) return window;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window client = window;
        if (XQueryTree(display(), window, &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count; ++i) {
                if (!ownTitle(children[i]).empty()) {
                    client = children[i];
                    break;
                }
            }
        }
        if (children) XFree(children);
        return client;
    }
    std::string titleOf(Window window) { return ownTitle(clientOf(window)); }

    std::string ownTitle(Window window) {
        Display* d = display();
        std::string title;
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        s_xError = false;
        auto previous = XSetErrorHandler(ignoreXError);
        if (XGetWindowProperty(d, window, atom("_NET_WM_NAME"), 0, 1024, False, atom("UTF8_STRING"), &type, &format,
                               &count, &after, &data) == Success &&
            data && format == 8) {
            title.assign(reinterpret_cast<char*>(data), count);
        } else {
            char* name = nullptr;
            if (XFetchName(d, window, &name) && name) title = name;
            if (name) XFree(name);
        }
        if (data) XFree(data);
        XSync(d, False);
        XSetErrorHandler(previous);
        return s_xError ? std::string() : title;
    }

    void fakeKey(KeyCode code, bool press) {
        if (code == 0) return;
        if (!m_boundXtest) {
            m_boundXtest = true;
            if (void* library = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL))
                m_fakeKey = reinterpret_cast<FakeKeyEvent>(dlsym(library, "XTestFakeKeyEvent"));
            if (!m_fakeKey) clientLog(1, "Keys cannot be typed: the XTEST library libXtst.so.6 is missing.");
        }
        if (m_fakeKey) m_fakeKey(display(), code, press ? True : False, CurrentTime);
    }

    bool m_boundXtest = false;
    FakeKeyEvent m_fakeKey = nullptr;
};

}  // namespace

DesktopPort* x11Desktop() {
    static X11Desktop desktop;
    return &desktop;
}

}  // namespace lmclient::wx
