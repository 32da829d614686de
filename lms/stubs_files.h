// File access of the call stubs (client-library transfer and the files the
// client asks for), kept apart from the wire records of serialize.h.
#pragma once

#include <cstdint>
#include <memory>

// Reads a whole file through the OS file layer: 0 and its bytes (none for an
// empty file), 4129 when it is too large for one message, 9000 without
// memory, or the file layer's error.
int readWholeFileForClient(const char* path, int64_t maxLength, std::unique_ptr<uint8_t[]>* bytes, int32_t* length);

// A file read in blocks; closed when the reader goes away.
class BlockFileReader {
public:
    BlockFileReader() = default;
    BlockFileReader(const BlockFileReader&) = delete;
    BlockFileReader& operator=(const BlockFileReader&) = delete;
    ~BlockFileReader();
    // 0, or the error of opening the file.
    int open(const char* path);
    // The file's size, or -1 with the error in *error.
    int64_t size(int* error);
    // Reads exactly n bytes: 0, or the error (4270 for a short read).
    int read(void* buffer, int n);

private:
    int m_slot = -1;
};
