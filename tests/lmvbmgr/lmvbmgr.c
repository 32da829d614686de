/* A small outside screen manager for the tests of library screens: the
 * entry LM_VB logs every command with its operands, one line each, to the
 * file named by LM_VB_LOG, and answers through the call record:
 *   "--READ"  every string operand after the command becomes "typed<N>"
 *             (N its position), numbers become N; the record reports a field
 *             count of the operands, current field 2 and key 13;
 *   "--WAIT"  the key 27 and current field 0 (CURFLD stays as it was);
 *   other     the key -1 (no key), current field 0;
 *   a window number of 99 fails every command with 7100.
 * setQdIdleProc logs whether it got its idle routine. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define EXPORT __attribute__((visibility("default")))

struct Argument {
    int32_t kind, size, count, flag;
    void* data;
};

static FILE* openLog(void) {
    const char* path = getenv("LM_VB_LOG");
    return path ? fopen(path, "a") : NULL;
}

static void logOperand(FILE* file, const struct Argument* a) {
    if (a->kind == 1) {
        const double* numbers = (const double*)a->data;
        for (int i = 0; i < a->count; ++i) fprintf(file, "%s%g", i ? "," : " ", numbers[i]);
        if (a->count == 0) fprintf(file, " ()");
        return;
    }
    const char* slot = (const char*)a->data;
    for (int i = 0; i < a->count; ++i, slot += a->size) {
        int16_t length;
        memcpy(&length, slot, 2);
        fprintf(file, "%s\"%.*s\"", i ? "," : " ", length, slot + 2);
    }
}

static void setText(struct Argument* a, int element, const char* text) {
    char* slot = (char*)a->data + (size_t)element * (size_t)a->size;
    int16_t length = (int16_t)strlen(text);
    if (length > a->size - 2) length = (int16_t)(a->size - 2);
    memcpy(slot, &length, 2);
    memcpy(slot + 2, text, (size_t)length);
}

EXPORT int32_t LM_VB(int32_t count, struct Argument* args, int32_t* record) {
    FILE* file = openLog();
    if (file) {
        for (int i = 0; i < count; ++i) logOperand(file, &args[i]);
        fputc('\n', file);
        fclose(file);
    }
    if (count < 2 || args[0].kind != 1 || args[1].kind != 2) return 7101;
    double window = args[0].count > 0 ? ((const double*)args[0].data)[0] : -1;
    char command[64];
    int16_t length;
    memcpy(&length, args[1].data, 2);
    if (length > 63) length = 63;
    memcpy(command, (const char*)args[1].data + 2, (size_t)length);
    command[length] = '\0';
    record[0] = window == 99 ? 7100 : 0;
    record[2] = 0;
    record[3] = -1;
    if (strcmp(command, "--READ") == 0) {
        for (int i = 2; i < count; ++i) {
            for (int e = 0; e < args[i].count; ++e) {
                if (args[i].kind == 2) {
                    char text[32];
                    snprintf(text, sizeof text, "typed%d", i);
                    setText(&args[i], e, text);
                } else {
                    ((double*)args[i].data)[e] = i;
                }
            }
        }
        record[1] = count - 2;
        record[2] = 2;
        record[3] = 13;
    } else if (strcmp(command, "--WAIT") == 0) {
        record[3] = 27;
    }
    return 0;
}

EXPORT int32_t setQdIdleProc(int32_t count, struct Argument* args, int32_t* record) {
    (void)record;
    FILE* file = openLog();
    if (file) {
        fprintf(file, "idle routine %s\n", count == 0 && args && args[0].data ? "given" : "missing");
        fclose(file);
    }
    return 0;
}
