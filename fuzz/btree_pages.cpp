// Key-file pages from outside: any header record and nodes must give 0 or an
// error number for every read, insert, delete and verification, never a
// crash, an overrun or a hang.
//
// Input: byte 0 bit 0 version 2 (else 1), bit 1 big-endian; byte 1 the key
// length (1-124); bytes 2-3 the version-1 node size (big-endian); the rest is
// the file from offset 256 (header record, then nodes).
#include "btree.h"
#include "file.h"
#include "qdfile.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

std::string scratchName() {
    static std::string name;
    if (name.empty()) name = ":/tmp/lmfuzz_btree_" + std::to_string(::getpid()) + ".key";
    return name;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 64 * 1024) return 0;
    int version = (data[0] & 1) ? 2 : 1;
    int keyLength = 1 + data[1] % 124;
    int nodeSize = 38 + (data[2] << 8 | data[3]) % 2000;
    std::string name = scratchName();
    int handle = qdOpenFile(name.c_str(), nullptr, 2, 2);
    if (handle <= 0) return 0;
    std::vector<uint8_t> image(256, 0);
    image.insert(image.end(), data + 4, data + size);
    qdWriteFile(handle, image.data(), int(image.size()));

    KeyPart parts[2] = {};
    parts[0] = {1, uint8_t(keyLength), 0};
    parts[1].position = KEY_PART_END;
    DataFile file;
    file.keyParts = parts;
    file.keyPartCount = 1;
    file.kind = FILETYPE_KEY;
    file.recordLength = int16_t(version == 2 ? 1024 : nodeSize);
    file.byteOrder = (data[0] & 2) ? 1 : 2;
    file.handle = handle;
    UFCB channel;
    channel.keyFile = &file;
    channel.keyOnly = 1;
    channel.ufbufferSize = 256;
    channel.ufbuffer = static_cast<uint8_t*>(std::calloc(1, 256));

    if (openBtree(&file, handle) == 0) {
        for (int step = 0; step < 200 && btreeReadKey(&channel, FOP_KEY_NEXT, nullptr, 0) == 0; ++step) {
        }
        for (int step = 0; step < 50 && btreeReadKey(&channel, FOP_KEY_PRIOR, nullptr, 0) == 0; ++step) {
        }
        uint8_t entry[MAX_KEY_WIDTH + 4] = {};
        for (int i = 0; i < 4; ++i) {
            std::memset(entry, '0' + 3 * i, sizeof entry);
            btreeReadKey(&channel, FOP_KEY_GE, entry, keyLength);
            btreeInsert(&channel, entry, 7 + i);
            btreeDelete(&channel, entry, 5 + i, true);
        }
        btreeVerifyFile(&file);
    }
    std::free(channel.ufkw);
    std::free(channel.uflastkey);
    std::free(channel.ufbuffer);
    if (file.freeIndexWork != nullptr) file.freeIndexWork(&file);
    qdCloseFile(handle);
    return 0;
}
