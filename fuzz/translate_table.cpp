// TRANSLATE= tables are the program's files: a table file of any size and
// content must be taken (256 bytes for input, 256 or 512 for output) or
// refused with 604, and text written and read back through it must stay
// within the channel's buffers, never a crash or an overrun. The channels
// are opened by the real OPEN.
#include "bopen.h"
#include "channels.h"
#include "file.h"
#include "fuzz_support.h"
#include "startup.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

const std::string& setUp() {
    static bool done = false;
    const std::string& folder = fuzz_support::setUpDriveAndClient("lmfuzztranslate");
    if (done) return folder;
    done = true;
    fuzz_support::registerWorkstation();
    static ScreenChain chain;
    g_terminalDefaults = newConsoleDataFile();
    UFCB* console = newChannel();
    console->uftype = FILETYPE_WINDOW_DISPLAY;
    console->ioMode = IOMODE_OUTIN;
    console->ufreclen = 80;
    console->dataFile = g_terminalDefaults;
    chain.console = console;
    g_currentScreenChain = g_firstScreenChain = &chain;
    return folder;
}

UFCB* open(int ioMode) {
    static const char text[] = "NAME=T.TXT,TRANSLATE=TABLE.BIN,RECL=40,EOL=LF";
    OpenRequest r;
    r.channelNumber = 1;
    r.fileType = 20;  // display
    r.ioMode = ioMode;
    r.access = ACCESS_SEQUENTIAL;
    r.createMode = ioMode == IOMODE_INPUT ? CREATE_EXISTING : CREATE_REPLACE;
    r.silent = 1;
    if (openChannel(text, int(sizeof text) - 1, nullptr, r) != 0) return nullptr;
    for (UFCB* c = g_currentScreenChain->console->next; c; c = c->next)
        if (c->ufnbr == 1) return c;
    std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 2000) return 0;
    const std::string& folder = setUp();
    FILE* f = std::fopen((folder + "/TABLE.BIN").c_str(), "wb");
    if (!f) std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);
    if (UFCB* out = open(IOMODE_OUTPUT)) {
        static const char line[] = "Lumora \x01\x7f\x80\xff text";
        int32_t length = int32_t(sizeof line) - 1;
        std::memcpy(out->ufbuffer, &length, 4);
        std::memcpy(out->ufbuffer + 4, line, size_t(length));
        fileOperation(out, FOP_WRITE_TEXT);
        closeChannel(out, nullptr, nullptr);
    }
    if (UFCB* in = open(IOMODE_INPUT)) {
        for (int reads = 0; fileOperation(in, FOP_READ_LINE) == 0; ++reads) {
            int32_t length = 0;
            std::memcpy(&length, in->ufbuffer, 4);
            if (length < 0 || length > in->ufreclen || reads > 100) std::abort();
        }
        closeChannel(in, nullptr, nullptr);
    }
    return 0;
}
