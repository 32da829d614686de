// libFuzzer target over data files read from disk: the header with its
// byte-order probe, the key-part table, key entries built from the records
// with every key flag, and sequential, backward and chained (LINKED) reads
// over the records, with deleted records and links taken from the file.
//
// Input: byte 0 selects LINKED reading (bit 0), alternate collation (bit 1)
// and the read-ahead buffer (bit 2); the rest is the file.
#include "common.h"
#include "file.h"
#include "file_os.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

int scratchSlot() {
    static int slot = -1;
    if (slot > 0) return slot;
    char pattern[] = "/tmp/lmfuzzdataXXXXXX";
    int fd = ::mkstemp(pattern);
    if (fd < 0) std::abort();
    ::close(fd);
    slot = openFile(OFW_EXISTING, pattern, 2);
    ::unlink(pattern);
    if (slot <= 0) std::abort();
    return slot;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 65536) return 0;
    static bool collation = (initAlternateCollation(), true);
    (void)collation;
    uint8_t mode = data[0];
    ++data;
    --size;
    int slot = scratchSlot();
    if (truncateFile(slot) != 0) std::abort();
    if (size && writeFile(slot, data, static_cast<int>(size)) != static_cast<int>(size)) std::abort();
    rewindFile(slot);

    DataFile f;
    f.handle = slot;
    if (readDataFileHeader(&f, slot) != 0) return 0;
    KeyPart parts[MAX_KEY_PARTS + 1] = {};
    size_t table = DATA_HEADER_SIZE + 4 * size_t{f.keyPartCount};
    if (size < table) return 0;
    packKeyParts(f.keyPartCount, parts, const_cast<uint8_t*>(data) + DATA_HEADER_SIZE, KEYPARTS_READ, f.byteOrder);
    parts[f.keyPartCount].position = KEY_PART_END;
    f.keyParts = parts;
    if (mode & 2) f.alternateCollation = 4;
    if (!keyPartsFitRecord(&f, f.recordLength)) f.keyPartCount = 0;

    int slotSize = f.recordLength + 1;
    int64_t records = size > size_t(f.headerLength) ? int64_t(size - size_t(f.headerLength)) / slotSize : 0;
    f.recordCount = static_cast<int32_t>(records < f.recordCount ? records : f.recordCount);
    f.endOfData = f.headerLength + int64_t{f.recordCount} * slotSize;
    f.position = -1;

    // Key entries of the first records.
    for (int64_t n = 1; n <= f.recordCount && n <= 16; ++n) {
        uint8_t entry[MAX_KEY_WIDTH + 4];
        const uint8_t* record = data + f.headerLength + (n - 1) * slotSize + 1;
        int length = buildIndexEntry(record, &f, static_cast<int32_t>(n), entry);
        if (length > MAX_KEY_WIDTH + 4) std::abort();
    }

    UFCB u;
    u.dataFile = &f;
    u.ufreclen = f.recordLength;
    u.slotSize = slotSize;
    u.ufbufferSize = 4 + f.recordLength;
    u.ufbuffer = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(u.ufbufferSize), 1));
    u.linked = mode & 1;
    uint8_t ahead[4096];
    if ((mode & 4) && slotSize <= 1024) {
        u.readAhead = ahead;
        u.readAheadSize = sizeof ahead;
        u.recordsPerBuffer = static_cast<int32_t>(sizeof ahead / static_cast<size_t>(slotSize));
    }
    if (u.linked) u.keyPosition = 1;
    fileOperation(&u, FOP_REWIND);
    for (int i = 0; i < 64 && fileOperation(&u, FOP_READ_NEXT) == 0; ++i) {
    }
    fileOperation(&u, FOP_READ_LAST);
    for (int i = 0; i < 8 && fileOperation(&u, FOP_READ_PRIOR) == 0; ++i) {
    }
    std::free(u.ufbuffer);
    std::free(u.savedRecord);
    return 0;
}
