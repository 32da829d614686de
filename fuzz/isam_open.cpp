// An ISAM key file of arbitrary bytes: opening it and walking, searching,
// appending and deleting on it must end in an answer or a Lumora error,
// never a crash, an overrun or a loop.
//
// The input is the whole key file. Its first 15 bytes are read as the header
// (byte order found from the header-length field as the header reader does);
// the DataFile takes the values the header gives, as OPEN would.
#include "isam.h"

#include "file.h"
#include "names.h"
#include "qdfile.h"
#include "testhooks.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string s_folder;

void setUp() {
    static bool done = false;
    if (done) return;
    done = true;
    char pattern[] = "/tmp/lmfuzzisamXXXXXX";
    if (!::mkdtemp(pattern)) std::abort();
    s_folder = pattern;
    g_fileNameCase = FILENAMES_MIXED_CASE;
    assignDrive(s_folder.c_str(), nullptr, 2);
    setDefaultDrive(2);
}

// Every third record's data record is gone, so reads skip entries.
int readDataRecord(UFCB* channel) {
    return channel->currentRecord % 3 == 0 ? 57 : 0;
}

int keepKey(const DataFile*, uint8_t*, int) {
    return 0;
}

int32_t get32(const uint8_t* p, bool big) {
    return big ? int32_t(uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3])
               : int32_t(uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
}

int16_t get16(const uint8_t* p, bool big) {
    return big ? int16_t(p[0] << 8 | p[1]) : int16_t(p[1] << 8 | p[0]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    setUp();
    if (size < 15) return 0;
    std::string path = s_folder + "/key.idx";
    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);

    int16_t headerBig = get16(data + 11, true);
    bool big = headerBig >= 15 && headerBig <= 256;
    DataFile keyFile;
    keyFile.kind = data[8];
    keyFile.recordCount = get32(data, big);
    keyFile.version = get32(data + 4, big);
    keyFile.recordLength = get16(data + 9, big);
    keyFile.headerLength = get16(data + 11, big);
    keyFile.keyWidth = keyFile.recordLength - 4;
    keyFile.byteOrder = big ? 1 : 2;
    keyFile.wait = 0;

    int handle = qdOpenFile("C:\\key.idx", nullptr, 2, 0);
    if (handle <= 0) return 0;
    int opened = isamOpen(&keyFile, handle);
    keyFile.handle = handle;
    keyFile.position = -1;

    IsamServices services{readDataRecord, keepKey};
    setIsamServicesForTest(&services);
    UFCB channel;
    channel.keyFile = &keyFile;
    channel.ufbufferSize = 4 + MAX_KEY_WIDTH + 4;
    channel.ufbuffer = static_cast<uint8_t*>(std::calloc(1, size_t(channel.ufbufferSize)));

    // Walks both ways, bounded: every step must move on or end.
    for (int i = 0; i < 64 && isamRead(&channel, 110) == 0; ++i) {
    }
    for (int i = 0, rc = isamRead(&channel, 109); i < 64 && rc == 0; ++i) rc = isamRead(&channel, 105);
    // Searches with keys taken from the image, then changes.
    for (size_t at = 15; at + 8 <= size && at < 15 + 8 * 6; at += 8) {
        std::memcpy(channel.keyValue, data + at, 8);
        channel.keyValueLength = data[at] % 9;
        isamRead(&channel, data[at + 1] & 1 ? FOP_KEY_EQUAL : FOP_KEY_GE);
        isamRead(&channel, FOP_KEY_REREAD);
        uint8_t record[MAX_KEY_WIDTH + 4] = {};
        std::memcpy(record, data + at, 8);
        int keyLength = keyFile.recordLength - 4;
        if (keyLength > 0 && keyLength <= MAX_KEY_WIDTH) {
            if (data[at + 2] & 1)
                isamAddKey(&channel, record, 0);
            else
                isamDeleteKey(int32_t(data[at + 3]), keyLength, &channel, record);
        }
    }
    (void)opened;
    setIsamServicesForTest(nullptr);
    if (keyFile.freeIndexWork) keyFile.freeIndexWork(&keyFile);
    std::free(channel.ufbuffer);
    std::free(channel.uflastkey);
    qdCloseFile(handle);
    ::unlink(path.c_str());
    return 0;
}
