// Data files are untrusted: a record-changing copy, DROP's emptying and
// TYPE must take any header and any length without a crash or an overrun,
// and a copy either succeeds with a consistent header or fails cleanly.
#include "command.h"
#include "filecmd.h"
#include "filecopy.h"
#include "names.h"
#include "qdfile.h"
#include "qdserver.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

std::string s_root;

void setUp() {
    if (!s_root.empty()) return;
    char pattern[] = "/tmp/lmfuzzcopyXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    s_root = pattern;
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive(s_root.c_str(), nullptr, 2);
    setDefaultDrive(2);
    setQdServerPath("C:\\");
    std::string message;
    WsidRequest request;
    request.wsid = 1;
    request.step = 0;
    request.loginName = "fuzz";
    int assigned;
    if (assignWorkstationId(message, request, &assigned) != 0) std::abort();
    // No console: the commands' output goes nowhere.
    g_fileCommandConsole = FileCommandConsole{};
}

void writeInput(const uint8_t* data, size_t size) {
    FILE* file = std::fopen((s_root + "/in.dat").c_str(), "wb");
    if (!file) std::abort();
    if (size) std::fwrite(data, 1, size, file);
    std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    // The first byte chooses the copy's options, the rest is the file.
    uint8_t options = size ? data[0] : 0;
    writeInput(size ? data + 1 : data, size ? size - 1 : 0);
    int newLength = options & 0x3F;
    if (copyFileChangingRecords(COPY_SOURCE_UNSHARED, "C:\\in.dat", "C:\\out.dat", (options & 0x40) != 0,
                                newLength) == 0) {
        int handle = qdOpenFile("C:\\out.dat", nullptr, 0, OFW_EXISTING);
        uint8_t bytes[DATA_HEADER_SIZE];
        CopyHeader in, out;
        // A source whose header extension is cut short is copied as bytes.
        bool source =
            size > DATA_HEADER_SIZE && decodeCopyHeader(data + 1, in) && size - 1 >= size_t(in.headerLength);
        if (handle > 0 && source && in.kind == 4 && (newLength || (options & 0x40)) &&
            qdReadFile(handle, bytes, DATA_HEADER_SIZE) == DATA_HEADER_SIZE) {
            // A record copy leaves a header of the new record length.
            if (!decodeCopyHeader(bytes, out)) std::abort();
            if (newLength && out.recordLength != newLength) std::abort();
        }
        if (handle > 0) qdCloseFile(handle);
    }
    fileCommand(CMD_TYPE, "in.dat -N");
    int handle = qdOpenFile("C:\\in.dat", nullptr, 2, OFW_EXISTING);
    if (handle > 0) {
        emptyDataFile(handle);
        qdCloseFile(handle);
    }
    return 0;
}
