/* The plug-in interface of the editor inkoralm (C, versioned).
 *
 * A plug-in is a shared library ("*.so") in the "Plugins" folder beside the
 * editor's program file. It exports one function:
 *
 *     const InkoraPluginV1* inkora_plugin_query(uint32_t host_api_version);
 *
 * The editor calls it with INKORA_PLUGIN_API_VERSION; the plug-in returns its
 * description (static storage, valid while the library is loaded), or NULL
 * when it cannot serve that host. The description starts with the version
 * and the size of the structure the plug-in was built with; the editor
 * refuses a plug-in whose version it does not know, whose structure is
 * shorter than that version's, or that lacks a required function.
 *
 * Commands. Each command has a caption (its menu text and its identity), a
 * hint, a shortcut text ("Ctrl+Alt+U", or empty) and a data text whose words
 * choose what the editor hands it and where its menu item goes:
 *   "single result"    monitor, window; the result is put in place of the selection
 *   "single transform" monitor, window, the selected text; the result replaces
 *                      the selection ("text" also: in Format > Text Transform)
 *   "single"           monitor, window, file name, document text
 *   "multiple"         monitor, window, then name and text of two chosen documents
 *   "toolwindow"       monitor, window; nothing comes back
 *   none of these      execute is called with argc 0
 * The monitor number and the window handle come first, in decimal.
 *
 * execute gets argc texts: argv[i] holds argl[i] bytes and a NUL after them
 * (document texts are the file's bytes and may hold NULs), and may set *out_value and *out_messages to texts it allocated; the editor
 * hands each back to free_text. It returns 1 when successful, 0 otherwise.
 * Messages go to the editor's Program Messages window.
 *
 * notify (optional) gets message 1 after the editor loaded its plug-ins and
 * message 2 while it closes, each with the folder for plug-in data.
 */
#ifndef INKORA_PLUGIN_H
#define INKORA_PLUGIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define INKORA_PLUGIN_API_VERSION 1u
#define INKORA_PLUGIN_QUERY "inkora_plugin_query"

#define INKORA_PLUGIN_MESSAGE_LOADED 1
#define INKORA_PLUGIN_MESSAGE_CLOSING 2

typedef struct InkoraPluginCommand {
    const char* name;
    const char* caption;
    const char* hint;
    const char* data;
    const char* shortcut;
} InkoraPluginCommand;

typedef struct InkoraPluginV1 {
    uint32_t api_version; /* INKORA_PLUGIN_API_VERSION */
    uint32_t struct_size; /* sizeof(InkoraPluginV1) */
    const char* plugin_id;
    const char* author;
    const char* version;
    const char* description;
    int32_t command_count;
    const InkoraPluginCommand* commands;
    int32_t (*execute)(int32_t command, int32_t argc, const char* const* argv, const int64_t* argl,
                       char** out_value, char** out_messages);
    void (*free_text)(char* text);
    void (*notify)(int32_t message, const char* text); /* may be NULL */
} InkoraPluginV1;

typedef const InkoraPluginV1* (*InkoraPluginQuery)(uint32_t host_api_version);

#ifdef __cplusplus
}
#endif

#endif
