/* A small outside library for the client's outside-library calls. Every
 * entry takes (argument count, argument descriptors, call record). The
 * hooks append a line to the file named by LM_OUTSIDELIB_LOG, so a test
 * sees which copy of the library was started and ended. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

typedef struct {
    int32_t kind, size, count, flag;
    void* data;
} Arg;

static double number(const Arg* a) { return a->kind == 1 && a->count > 0 ? *(const double*)a->data : 0; }

static void logHook(const char* what) {
    const char* path = getenv("LM_OUTSIDELIB_LOG");
    Dl_info info;
    if (!path || !dladdr((void*)logHook, &info)) return;
    FILE* f = fopen(path, "a");
    if (!f) return;
    fprintf(f, "%s %s\n", what, info.dli_fname);
    fclose(f);
}

void start_liblmoutside(void) { logHook("start"); }
void end_liblmoutside(void) { logHook("end"); }

/* add(a, b, sum): the sum of two numbers into the third argument and as the result. */
int32_t add(int32_t n, Arg* a, int32_t* record) {
    (void)record;
    if (n < 2) return 1;
    int32_t sum = (int32_t)number(&a[0]) + (int32_t)number(&a[1]);
    if (n >= 3 && a[2].kind == 1 && a[2].count > 0) *(double*)a[2].data = sum;
    return n >= 3 ? 0 : sum;
}

/* upper(s$ ...): every element of every string argument upper-cased in place. */
int32_t upper(int32_t n, Arg* a, int32_t* record) {
    (void)record;
    for (int32_t i = 0; i < n; ++i) {
        if (a[i].kind != 2) continue;
        char* slot = a[i].data;
        for (int32_t e = 0; e < a[i].count; ++e, slot += a[i].size) {
            uint16_t length;
            memcpy(&length, slot, 2);
            for (uint16_t c = 0; c < length && c + 2 < a[i].size; ++c)
                if (slot[2 + c] >= 'a' && slot[2 + c] <= 'z') slot[2 + c] -= 32;
        }
    }
    return 0;
}

/* setlength(s$, n): writes n as the 16-bit length of the first element (any value). */
int32_t setlength(int32_t n, Arg* a, int32_t* record) {
    (void)record;
    if (n < 2 || a[0].kind != 2) return 1;
    int16_t length = (int16_t)number(&a[1]);
    memcpy(a[0].data, &length, 2);
    return 0;
}

/* describe(x ..., out): kind, size, count and flag of argument 0 into the numbers of the last. */
int32_t describe(int32_t n, Arg* a, int32_t* record) {
    (void)record;
    if (n < 2 || a[n - 1].kind != 1 || a[n - 1].count < 5) return 1;
    double* out = a[n - 1].data;
    out[0] = a[0].kind, out[1] = a[0].size, out[2] = a[0].count, out[3] = a[0].flag, out[4] = n;
    return 0;
}

/* fail(): marks the call record as failed (fourth integer -2) and returns 7. */
int32_t fail(int32_t n, Arg* a, int32_t* record) {
    (void)n, (void)a;
    record[3] = -2;
    return 7;
}

/* pause(ms): sleeps that long, then returns 0. */
int32_t pause(int32_t n, Arg* a, int32_t* record) {
    (void)record;
    double ms = n > 0 ? number(&a[0]) : 0;
    struct timespec t = {(time_t)(ms / 1000), (long)((long long)ms % 1000) * 1000000L};
    nanosleep(&t, NULL);
    return 0;
}

/* nothing(): returns 0 at once (the round-trip benchmark). */
int32_t nothing(int32_t n, Arg* a, int32_t* record) {
    (void)n, (void)a, (void)record;
    return 0;
}
