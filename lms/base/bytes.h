// Byte order of the values in files and on the wire: loads and stores of
// 2, 4 and 8 bytes in big-endian order (network order, and the files written
// with byte order 1) and in little-endian order (the native order of this
// platform's files), and of 2 and 4 bytes in an order chosen at run time
// (the byte order a data or key file records in its header).
//
// The pointers need no alignment. Unsigned values go in and come out; a
// signed field is the cast of its unsigned value.
#pragma once

#include <cstdint>

// ---------------------------------------------------------------------------
// Big-endian

inline uint16_t readBigEndian16(const uint8_t* p) { return uint16_t((p[0] << 8) | p[1]); }
inline uint32_t readBigEndian32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
inline uint64_t readBigEndian64(const uint8_t* p) {
    return (uint64_t(readBigEndian32(p)) << 32) | readBigEndian32(p + 4);
}
inline void writeBigEndian16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v >> 8);
    p[1] = uint8_t(v);
}
inline void writeBigEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v >> 24);
    p[1] = uint8_t(v >> 16);
    p[2] = uint8_t(v >> 8);
    p[3] = uint8_t(v);
}
inline void writeBigEndian64(uint8_t* p, uint64_t v) {
    writeBigEndian32(p, uint32_t(v >> 32));
    writeBigEndian32(p + 4, uint32_t(v));
}

// ---------------------------------------------------------------------------
// Little-endian

inline uint16_t readLittleEndian16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t readLittleEndian32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline uint64_t readLittleEndian64(const uint8_t* p) {
    return readLittleEndian32(p) | (uint64_t(readLittleEndian32(p + 4)) << 32);
}
inline void writeLittleEndian16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void writeLittleEndian32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}
inline void writeLittleEndian64(uint8_t* p, uint64_t v) {
    writeLittleEndian32(p, uint32_t(v));
    writeLittleEndian32(p + 4, uint32_t(v >> 32));
}

// ---------------------------------------------------------------------------
// The order chosen at run time: big-endian when bigEndian, else little-endian

inline uint16_t readOrdered16(const uint8_t* p, bool bigEndian) {
    return bigEndian ? readBigEndian16(p) : readLittleEndian16(p);
}
inline uint32_t readOrdered32(const uint8_t* p, bool bigEndian) {
    return bigEndian ? readBigEndian32(p) : readLittleEndian32(p);
}
inline void writeOrdered16(uint8_t* p, uint16_t v, bool bigEndian) {
    bigEndian ? writeBigEndian16(p, v) : writeLittleEndian16(p, v);
}
inline void writeOrdered32(uint8_t* p, uint32_t v, bool bigEndian) {
    bigEndian ? writeBigEndian32(p, v) : writeLittleEndian32(p, v);
}
