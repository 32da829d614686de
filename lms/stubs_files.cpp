// File access of the call stubs (see stubs_files.h).
#include "stubs_files.h"

#include "file_os.h"

#include <new>

int readWholeFileForClient(const char* path, int64_t maxLength, std::unique_ptr<uint8_t[]>* bytes, int32_t* length) {
    *length = 0;
    BlockFileReader file;
    int rc = file.open(path);
    if (rc != 0) return rc;
    int64_t size = file.size(&rc);
    if (size < 0) return rc;
    if (size > maxLength) return 4129;  // cannot travel in one message
    if (size == 0) return 0;
    bytes->reset(new (std::nothrow) uint8_t[size_t(size)]);
    if (!*bytes) return 9000;
    rc = file.read(bytes->get(), int(size));
    if (rc == 0) *length = int32_t(size);
    return rc;
}

BlockFileReader::~BlockFileReader() {
    if (m_slot >= 0) closeFile(m_slot);
}

int BlockFileReader::open(const char* path) {
    m_slot = openFile(0, path, 0);
    return m_slot < 0 ? getLmError() : 0;
}

int64_t BlockFileReader::size(int* error) {
    int64_t size = getFileSize(m_slot);
    if (size < 0) *error = getLmError();
    return size;
}

int BlockFileReader::read(void* buffer, int n) {
    if (readFile(n, m_slot, buffer) == n) return 0;
    int rc = getLmError();
    return rc != 0 ? rc : 4270;
}
