/* A plug-in for the tests: one command of each kind. "Sort Lines!" sorts
 * the selected lines; "Upper Case" returns the selection in capitals;
 * "Word Count" reports the document's words as a message; "Compare" tells
 * whether two documents are equal; "Tool Window" and "Plain" count their
 * calls; notify records the messages it got into a file named by the
 * environment variable INKORA_SAMPLE_PLUGIN_LOG. */
#include "plugins/InkoraPlugin.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int calls;

static const InkoraPluginCommand commands[] = {
    {"sort", "Sort Lines!", "Sorts the selected lines", "Single Transform Text", "Ctrl+Alt+S"},
    {"upper", "Upper Case", "The selection in capitals", "single result", ""},
    {"count", "Word Count", "Counts words", "single", ""},
    {"compare", "Compare", "Compares two documents", "multiple", ""},
    {"window", "Tool Window", "A tool window", "toolwindow dialog", ""},
    {"plain", "Plain", "Plain", NULL, NULL},
};

static char* copy_text(const char* text, size_t length) {
    char* out = malloc(length + 1);
    memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

static int compare_lines(const void* a, const void* b) { return strcmp(*(char* const*)a, *(char* const*)b); }

static int32_t execute(int32_t command, int32_t argc, const char* const* argv, const int64_t* argl, char** out_value,
                       char** out_messages) {
    ++calls;
    if (command == 0 && argc == 3) { /* sort the lines of the selection */
        char* text = copy_text(argv[2], (size_t)argl[2]);
        char* lines[256];
        int count = 0;
        for (char* line = strtok(text, "\n"); line != NULL && count < 256; line = strtok(NULL, "\n")) lines[count++] = line;
        qsort(lines, (size_t)count, sizeof lines[0], compare_lines);
        char* out = malloc((size_t)argl[2] + 2);
        out[0] = '\0';
        for (int i = 0; i < count; ++i) {
            strcat(out, lines[i]);
            if (i + 1 < count) strcat(out, "\n");
        }
        free(text);
        *out_value = out;
        return 1;
    }
    if (command == 1 && argc == 2) {
        *out_value = copy_text("RESULT", 6);
        return 1;
    }
    if (command == 2 && argc == 4) {
        int words = 0, in_word = 0;
        for (int64_t i = 0; i < argl[3]; ++i) {
            int blank = argv[3][i] == ' ' || argv[3][i] == '\n' || argv[3][i] == '\r' || argv[3][i] == '\0';
            if (!blank && !in_word) ++words;
            in_word = !blank;
        }
        char message[512];
        snprintf(message, sizeof message, "%s has %d words", argv[2], words);
        *out_messages = copy_text(message, strlen(message));
        return 1;
    }
    if (command == 3 && argc == 6) {
        int same = argl[3] == argl[5] && memcmp(argv[3], argv[5], (size_t)argl[3]) == 0;
        *out_messages = copy_text(same ? "same" : "different", same ? 4 : 9);
        return 1;
    }
    return command >= 4 ? 1 : 0;
}

static void free_text(char* text) { free(text); }

static void notify(int32_t message, const char* text) {
    const char* log = getenv("INKORA_SAMPLE_PLUGIN_LOG");
    if (log == NULL) return;
    FILE* file = fopen(log, "a");
    if (file == NULL) return;
    fprintf(file, "%d %s\n", message, text);
    fclose(file);
}

static const InkoraPluginV1 plugin = {
    INKORA_PLUGIN_API_VERSION, sizeof(InkoraPluginV1), "sample.plugin", "Lumora tests", "1.0", "Sample plug-in of the tests",
    (int32_t)(sizeof commands / sizeof commands[0]), commands, execute, free_text, notify,
};

#ifdef SAMPLE_PLUGIN_BROKEN
/* Variants of the tests: a wrong version, or no execute function. */
static InkoraPluginV1 broken;
const InkoraPluginV1* inkora_plugin_query(uint32_t host) {
    (void)host;
    broken = plugin;
#if SAMPLE_PLUGIN_BROKEN == 1
    broken.api_version = 99;
#else
    broken.execute = NULL;
#endif
    return &broken;
}
#elif !defined(SAMPLE_PLUGIN_NO_QUERY)
const InkoraPluginV1* inkora_plugin_query(uint32_t host) { return host == INKORA_PLUGIN_API_VERSION ? &plugin : NULL; }
#else
const void* some_other_function(void) { return &plugin; }
#endif
