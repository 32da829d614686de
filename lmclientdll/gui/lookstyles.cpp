// The looks of the field controls as shared style sheets (lookstyles.h).
#include "lookstyles.h"

#include "gtkcalls.h"
#include "testevents.h"

#ifdef __WXGTK__
#include <glib-object.h>
#endif

#include <cstdio>
#include <deque>
#include <string>

namespace lmclient::wx {

namespace {

int s_parsed = 0;

#ifdef __WXGTK__
// GTK is in the process already (the toolkit's); its style calls are
// looked up there.
struct GtkStyleCalls {
    void* (*providerNew)() = nullptr;
    int (*loadFromData)(void* provider, const char* data, long length, void** error) = nullptr;
    void* (*defaultScreen)() = nullptr;
    void (*addProviderForScreen)(void* screen, void* provider, unsigned priority) = nullptr;
    void* (*styleContext)(void* widget) = nullptr;
    void (*addClass)(void* context, const char* name) = nullptr;
    void (*removeClass)(void* context, const char* name) = nullptr;

    bool bind() {
        auto look = [](auto& f, const char* name) { return lookUpGtkCall(f, name); };
        return look(providerNew, "gtk_css_provider_new") && look(loadFromData, "gtk_css_provider_load_from_data") &&
               look(defaultScreen, "gdk_screen_get_default") &&
               look(addProviderForScreen, "gtk_style_context_add_provider_for_screen") &&
               look(styleContext, "gtk_widget_get_style_context") &&
               look(addClass, "gtk_style_context_add_class") && look(removeClass, "gtk_style_context_remove_class");
    }
};

GtkStyleCalls s_gtk;

// Above the application's own styles (the toolkit's sheets of a control's
// font) and below the user's.
constexpr unsigned LOOK_PRIORITY = 650;

struct Look {
    uint32_t foreground = 0, background = 0;
    std::string name;  // the style class
};

uint32_t rgbOf(const wxColour& colour) {
    return uint32_t(colour.Red()) << 16 | uint32_t(colour.Green()) << 8 | colour.Blue();
}

// The class of a look: the look's sheet is made, parsed and registered for
// the display the first time it is asked for. Null when that fails.
const char* lookClass(const wxColour& foreground, const wxColour& background) {
    static std::deque<Look> looks;  // the class names stay where they are
    const uint32_t fg = rgbOf(foreground), bg = rgbOf(background);
    for (const Look& look : looks)
        if (look.foreground == fg && look.background == bg) return look.name.c_str();
    void* screen = s_gtk.defaultScreen();
    if (!screen) return nullptr;
    Look look{fg, bg, "lm-look-" + std::to_string(looks.size() + 1)};
    // The caret (a block in overwrite mode) takes the text colour. A new
    // look shows at once: the theme's transitions would repaint the control
    // for a while after every change.
    char sheet[240];
    std::snprintf(sheet, sizeof sheet,
                  ".%s { color: #%06x; caret-color: #%06x; background-color: #%06x; background-image: none; "
                  "transition: none; }",
                  look.name.c_str(), unsigned(fg), unsigned(fg), unsigned(bg));
    void* provider = s_gtk.providerNew();
    void* error = nullptr;
    const bool parsed = s_gtk.loadFromData(provider, sheet, -1, &error) != 0;
    if (error) g_error_free(static_cast<GError*>(error));
    if (!parsed) {
        g_object_unref(provider);
        return nullptr;
    }
    s_gtk.addProviderForScreen(screen, provider, LOOK_PRIORITY);
    g_object_unref(provider);  // the display keeps it
    ++s_parsed;
    signalTestEvent("look sheets %d", s_parsed);
    looks.push_back(std::move(look));
    return looks.back().name.c_str();
}
#endif

}  // namespace

bool showLookStyle(wxWindow& window, const wxColour& foreground, const wxColour& background) {
#ifdef __WXGTK__
    static const bool bound = s_gtk.bind();
    auto* widget = static_cast<void*>(window.GetHandle());
    if (!bound || !widget) return false;
    const char* name = lookClass(foreground, background);
    if (!name) return false;
    // The widget remembers its class (the names live as long as the process).
    static const char* const KEY = "lm-look";
    const char* shown = static_cast<const char*>(g_object_get_data(G_OBJECT(widget), KEY));
    if (shown == name) return true;
    void* context = s_gtk.styleContext(widget);
    if (shown) s_gtk.removeClass(context, shown);
    s_gtk.addClass(context, name);
    g_object_set_data(G_OBJECT(widget), KEY, const_cast<char*>(name));
    return true;
#else
    (void)window, (void)foreground, (void)background;
    return false;
#endif
}

}  // namespace lmclient::wx
