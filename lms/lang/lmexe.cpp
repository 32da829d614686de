// Program image files: writers of the current and the older format, the
// checked loaders, the deferred source load and the SAVE/LOAD entry points
// over QD names. The formats are tabled in lmexe.h.
#include "lmexe.h"

#include "bytes.h"
#include "compiler.h"
#include "qdfile.h"
#include "testhooks.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

uint8_t g_saveLegacyImage = 0;

namespace {

constexpr int ERR_CORRUPT = 9309;       // corrupt .LM/.QD program file encountered
constexpr int ERR_NO_MEMORY = 9000;
constexpr int ERR_NOT_IMAGE = 4122;     // invalid access for file type
constexpr int ERR_LEVEL = 2240;         // release level error
constexpr int ERR_LIBRARY_NOT_LINKED = 2280;
constexpr int ERR_RETAIN_CONFLICT = 2278;
constexpr int ERR_CHANGED = 2130;       // program changed since LOAD at another workstation
constexpr int ERR_NO_SOURCE = 9987;     // No source exists for the given file
constexpr int ERR_CODE_COUNT = 9111;    // code byte count is incorrect
constexpr int ERR_SOURCE_COUNT = 9112;  // source byte count is incorrect
constexpr int ERR_LEGACY_SIZE = 370;
constexpr int ERR_PATH_TYPE = 626;      // path type not supported for given use

// Largest declared string length and total entry bytes an image may ask
// for: what a linked program can hold, so a damaged count cannot make the
// loader allocate without bound.
constexpr int32_t MAX_IMAGE_STRING = 2097000;
constexpr int64_t MAX_IMAGE_ENTRY_BYTES = 8 * int64_t(MAX_IMAGE_STRING);
constexpr int32_t MAX_IMAGE_DIMENSION = 1 << 24;
constexpr int MAX_SOURCE_RECORD = 0xFFFF;
constexpr uint32_t IMAGE_BLOCK_MAGIC = 0x4C4D4942;  // "LMIB"

// --- byte order ----------------------------------------------------------------

void putDouble(uint8_t* p, double v, bool bigEndian) {
    uint64_t u;
    std::memcpy(&u, &v, 8);
    bigEndian ? writeBigEndian64(p, u) : writeLittleEndian64(p, u);
}
double getDouble(const uint8_t* p, bool bigEndian) {
    uint64_t u = bigEndian ? readBigEndian64(p) : readLittleEndian64(p);
    double v;
    std::memcpy(&v, &u, 8);
    return v;
}

CompiledLine* blockOf(const LineTableEntry& e) { return compiledLineOf(e); }

// --- image input -------------------------------------------------------------------

// Where an image is read from: a QD handle or bytes in memory.
struct ImageInput {
    int handle = -1;
    const uint8_t* data = nullptr;
    int64_t size = 0;

    // Reads exactly count bytes at offset: 0, the file layer's error, or 9309
    // when the image ends first.
    int readAt(int64_t offset, void* buffer, int64_t count) const {
        if (offset < 0 || count < 0 || offset > size || count > size - offset)
            return ERR_CORRUPT;
        if (count == 0)
            return 0;
        if (data) {
            std::memcpy(buffer, data + offset, size_t(count));
            return 0;
        }
        if (qdSeekFile(handle, offset, LM_SEEK_SET) < 0)
            return getLmError();
        auto* out = static_cast<uint8_t*>(buffer);
        while (count > 0) {
            int chunk = int(std::min<int64_t>(count, 1 << 30));
            int n = qdReadFile(handle, out, chunk);
            if (n < 0)
                return getLmError();
            if (n == 0)
                return ERR_CORRUPT;
            out += n;
            count -= n;
        }
        return 0;
    }
};

int openInput(int handle, ImageInput& in) {
    if (handle >= QD_DEBUG_HANDLE_FIRST && handle <= QD_DEBUG_HANDLE_LAST)
        return ERR_PATH_TYPE;
    in.handle = handle;
    in.size = qdFileSize(handle);
    if (in.size < 0)
        return getLmError();
    return 0;
}

// A malloc'd byte buffer freed with its scope.
struct Bytes {
    uint8_t* p = nullptr;
    int64_t n = 0;
    Bytes() = default;
    Bytes(const Bytes&) = delete;
    Bytes& operator=(const Bytes&) = delete;
    ~Bytes() { std::free(p); }
    bool allocate(int64_t count) {
        std::free(p);
        n = count;
        p = static_cast<uint8_t*>(std::malloc(size_t(count > 0 ? count : 1)));
        return p != nullptr;
    }
};

int readSection(const ImageInput& in, int64_t offset, int64_t count, Bytes& out) {
    if (offset < 0 || count < 0 || offset > in.size || count > in.size - offset)
        return ERR_CORRUPT;
    if (!out.allocate(count))
        return ERR_NO_MEMORY;
    return in.readAt(offset, out.p, count);
}

// --- the loaded line block ------------------------------------------------------------
//
// One malloc block: a first CompiledLine record without code whose display
// part is followed by ImageBlockInfo, then one CompiledLine record per line
// (code, display part, int32 offset of the line's source record still in
// the file or -1), each record 8-byte aligned.

struct ImageBlockInfo {
    uint32_t magic;
    int32_t format;
    int32_t codeSize;
    int32_t sourceSize;
    int64_t sourceFileOffset;
    int32_t recordCount;
    int32_t reserved;
};

constexpr size_t align8(size_t n) { return (n + 7) & ~size_t(7); }
constexpr size_t INFO_OFFSET = align8(COMPILED_LINE_HEADER + 3);
constexpr size_t FIRST_RECORD_OFFSET = align8(INFO_OFFSET + sizeof(ImageBlockInfo));

size_t recordSize(int codeLength, int displayLength) {
    return align8(COMPILED_LINE_HEADER + size_t(codeLength) + 3 + size_t(displayLength) + 4);
}

// One line as the block builder takes it.
struct LineParts {
    int index;
    const uint8_t* code;
    int codeLength;
    const uint8_t* tokens;   // display tokens (may be null when none)
    int tokenLength;
    uint8_t rows;
    int32_t pendingSource;   // source offset in the file, -1 none
};

// Builds the block and points every line's code into it. Returns the block
// (not yet registered) or null when memory is exhausted.
CompiledLine* buildLineBlock(ProgramControlBlock* pcb, const std::vector<LineParts>& lines, const ImageBlockInfo& info) {
    size_t total = FIRST_RECORD_OFFSET;
    for (const LineParts& l : lines)
        total += recordSize(l.codeLength, l.tokenLength);
    auto* base = static_cast<uint8_t*>(std::calloc(1, total));
    if (!base)
        return nullptr;
    auto* first = reinterpret_cast<CompiledLine*>(base);
    first->lineIndex = -1;
    first->loaded = 1;
    first->codeLength = 0;
    ImageBlockInfo copy = info;
    copy.magic = IMAGE_BLOCK_MAGIC;
    copy.recordCount = int32_t(lines.size());
    std::memcpy(base + INFO_OFFSET, &copy, sizeof copy);
    size_t at = FIRST_RECORD_OFFSET;
    for (const LineParts& l : lines) {
        auto* r = reinterpret_cast<CompiledLine*>(base + at);
        r->link = nullptr;
        r->lineIndex = int16_t(l.index);
        r->loaded = 1;
        r->codeLength = uint8_t(l.codeLength);
        std::memcpy(r->code, l.code, size_t(l.codeLength));
        uint8_t* d = r->code + l.codeLength;
        d[0] = uint8_t(l.tokenLength & 0xFF);
        d[1] = uint8_t(l.tokenLength >> 8);
        d[2] = l.rows;
        if (l.tokenLength)
            std::memcpy(d + 3, l.tokens, size_t(l.tokenLength));
        std::memcpy(d + 3 + l.tokenLength, &l.pendingSource, 4);
        pcb->lineptr[l.index].codePointer = r->code;
        at += recordSize(l.codeLength, l.tokenLength);
    }
    return first;
}

CompiledLine* findImageBlock(ProgramControlBlock* pcb) {
    for (CompiledLine* b = pcb->lineBlocks; b; b = b->link) {
        if (!b->loaded || b->codeLength != 0)
            continue;
        ImageBlockInfo info;
        std::memcpy(&info, reinterpret_cast<uint8_t*>(b) + INFO_OFFSET, sizeof info);
        if (info.magic == IMAGE_BLOCK_MAGIC)
            return b;
    }
    return nullptr;
}

// --- source records ---------------------------------------------------------------

// Checks the source record whose text starts at offset within a section and
// gives its tokens: 0 or 9309.
int sourceRecordAt(const uint8_t* section, int64_t sectionSize, int64_t offset, bool bigEndian,
                   const uint8_t*& tokens, int& tokenLength, uint8_t& rows) {
    if (offset < 2 || offset > sectionSize)
        return ERR_CORRUPT;
    int length = readOrdered16(section + offset - 2, bigEndian);
    if (length < 3 || length - 2 > sectionSize - offset)
        return ERR_CORRUPT;
    rows = section[offset];
    tokens = section + offset + 1;
    tokenLength = length - 3;
    return 0;
}

// --- writing -----------------------------------------------------------------------

// Buffered writer: blocks are gathered in one 32000-byte buffer and written
// when the next one does not fit; a larger block goes straight to the file.
struct ImageWriter {
    int handle;
    std::vector<uint8_t> buffer;
    int64_t count = 0;
    int error = 0;

    explicit ImageWriter(int h) : handle(h) { buffer.reserve(IMAGE_WRITE_BUFFER); }

    bool writeThrough(const void* data, size_t n) {
        if (n == 0)
            return true;
        if (qdWriteFile(handle, data, int(n)) < 0) {
            error = getLmError();
            return false;
        }
        return true;
    }
    bool flush() {
        if (error)
            return false;
        bool ok = writeThrough(buffer.data(), buffer.size());
        buffer.clear();
        return ok;
    }
    void put(const void* data, size_t n) {
        if (error)
            return;
        count += int64_t(n);
        if (buffer.size() + n > IMAGE_WRITE_BUFFER) {
            if (!flush())
                return;
            if (n > IMAGE_WRITE_BUFFER) {
                writeThrough(data, n);
                return;
            }
        }
        auto* p = static_cast<const uint8_t*>(data);
        buffer.insert(buffer.end(), p, p + n);
    }
    void putByte(uint8_t b) { put(&b, 1); }
};

// Source record of a line: int16 total length, row count, tokens.
void putSourceRecord(ImageWriter& w, CompiledLine* block, bool bigEndian) {
    int tokens = block->displayLength();
    uint8_t head[3];
    if (bigEndian)
        writeBigEndian16(head, tokens + 3);
    else
        writeLittleEndian16(head, tokens + 3);
    head[2] = block->rowCount();
    w.put(head, 3);
    w.put(block->displayText(), size_t(tokens));
}

int sourceRecordSize(CompiledLine* block) { return block->displayLength() + 3; }

// Sizes of the code and source sections a program makes; they become its
// size counters. 9111 when they do not fit the format.
int imageSizes(ProgramControlBlock* pcb, const std::vector<int>& order, bool withoutSource, int64_t& codeSize,
               int64_t& sourceSize) {
    codeSize = sourceSize = 0;
    for (int i : order) {
        const LineTableEntry& e = pcb->lineptr[i];
        codeSize += 1 + e.codeLength();
        if (e.lineNumber & LF_DATA)
            codeSize += (codeSize & 1) + sourceRecordSize(blockOf(e));
        else if (!withoutSource)
            sourceSize += sourceRecordSize(blockOf(e));
    }
    if (codeSize > INT32_MAX / 2 || sourceSize > INT32_MAX / 2)
        return ERR_CODE_COUNT;
    pcb->sizeCounters[SIZE_CODE] = int32_t(codeSize);
    pcb->sizeCounters[SIZE_DISPLAY] = int32_t(sourceSize);
    return 0;
}

// The code section (each line's length byte and code; a DATA line's source
// record behind it, on an even offset) and the line table: per used index
// the line number, the code and source offsets (in the format's order) and
// the next index. Returns the code bytes written.
int64_t putCodeSection(ImageWriter& w, ProgramControlBlock* pcb, const std::vector<int>& order, bool withoutSource,
                       bool bigEndian, std::vector<uint8_t>& table) {
    auto put32 = bigEndian ? writeBigEndian32 : writeLittleEndian32;
    auto put16 = bigEndian ? writeBigEndian16 : writeLittleEndian16;
    int codeField = bigEndian ? 4 : 8, sourceField = bigEndian ? 8 : 4;
    table.assign(size_t(pcb->m_lineCount) * IMAGE_LINE_RECORD, 0);
    int64_t start = w.count, codeAt = 0, sourceAt = 0;
    for (int i : order) {
        LineTableEntry& e = pcb->lineptr[i];
        uint8_t* rec = &table[size_t(i) * IMAGE_LINE_RECORD];
        put32(rec, int32_t(e.lineNumber));
        put32(rec + codeField, int32_t(codeAt + 1));
        w.putByte(uint8_t(e.codeLength()));
        w.put(e.codePointer, size_t(e.codeLength()));
        codeAt += 1 + e.codeLength();
        if (e.lineNumber & LF_DATA) {
            if (codeAt & 1) {
                w.putByte(0);
                ++codeAt;
            }
            put32(rec + sourceField, int32_t(codeAt + 2));
            putSourceRecord(w, blockOf(e), bigEndian);
            codeAt += sourceRecordSize(blockOf(e));
        } else if (!withoutSource) {
            put32(rec + sourceField, int32_t(sourceAt + 2));
            sourceAt += sourceRecordSize(blockOf(e));
        }
        put16(rec + 12, int16_t(e.nextIndex));
    }
    return w.count - start;
}

// The source records of the lines that are not DATA lines; the bytes written.
int64_t putSourceSection(ImageWriter& w, ProgramControlBlock* pcb, const std::vector<int>& order, bool bigEndian) {
    int64_t start = w.count;
    for (int i : order)
        if (!(pcb->lineptr[i].lineNumber & LF_DATA))
            putSourceRecord(w, blockOf(pcb->lineptr[i]), bigEndian);
    return w.count - start;
}

// Writes out the buffer and checks the section sizes against the counters.
int finishSections(ImageWriter& w, bool withoutSource, int64_t codeWritten, int64_t codeSize, int64_t sourceWritten,
                   int64_t sourceSize) {
    if (!w.flush())
        return w.error;
    if (codeWritten != codeSize)
        return ERR_CODE_COUNT;
    if (!withoutSource && sourceWritten != sourceSize)
        return ERR_SOURCE_COUNT;
    return 0;
}

// The dictionary record of one entry in the current format (marker included).
void putDictionaryRecord(std::vector<uint8_t>& out, ProgramControlBlock* pcb, int n) {
    DictionaryEntry* e = pcb->dictEntryPointer[n];
    if (!e) {
        out.push_back(0);
        return;
    }
    out.push_back(1);
    const DictName* name = pcb->dictNamePointer[n];
    int nameLength = name ? name[0] : 0;
    out.push_back(uint8_t(nameLength));
    if (nameLength)
        out.insert(out.end(), name + 1, name + 1 + nameLength);
    uint8_t rec[11];
    rec[0] = e->defaultSize;
    // Where a value lives is run-time state: an image holds no values.
    rec[1] = uint8_t(e->flags & ~(ENTRY_ON_STACK | ENTRY_SEPARATE));
    rec[2] = e->declaredFlags;
    writeBigEndian32(rec + 3, e->declaredLength);
    writeBigEndian16(rec + 7, e->libraryLink);
    out.insert(out.end(), rec, rec + 9);
    for (int d = 0; d < (e->declaredFlags & DECL_DIMS_MASK); ++d) {
        writeBigEndian32(rec, e->declaredDims[d]);
        out.insert(out.end(), rec, rec + 4);
    }
    if (!e->isLiteral())
        return;
    if (e->isString()) {
        int32_t length = *e->inlineLength();
        writeBigEndian32(rec, length);
        out.insert(out.end(), rec, rec + 4);
        out.insert(out.end(), e->inlineText(), e->inlineText() + length);
    } else {
        uint8_t value[8];
        putDouble(value, *e->inlineNumber(), true);
        out.insert(out.end(), value, value + 8);
    }
}

int saveCurrentFormat(ProgramControlBlock* pcb, int handle, bool withoutSource) {
    std::vector<int> order;
    if (!programLineOrder(pcb, order))
        return 9999;
    int64_t codeSize, sourceSize;
    if (int e = imageSizes(pcb, order, withoutSource, codeSize, sourceSize))
        return e;
    uint8_t header[IMAGE_HEADER_SIZE] = {};
    if (qdSeekFile(handle, 0, LM_SEEK_SET) < 0)
        return getLmError();
    ImageWriter w(handle);
    w.put(header, sizeof header);
    std::vector<uint8_t> table;
    int64_t codeWritten = putCodeSection(w, pcb, order, withoutSource, true, table);
    w.put(table.data(), table.size());
    std::vector<uint8_t> dict;
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n)
        putDictionaryRecord(dict, pcb, n);
    w.put(dict.data(), dict.size());
    int64_t sourceWritten = withoutSource ? 0 : putSourceSection(w, pcb, order, true);
    if (int e = finishSections(w, withoutSource, codeWritten, codeSize, sourceWritten, sourceSize))
        return e;

    int64_t tableAt = IMAGE_HEADER_SIZE + codeSize;
    int64_t dictAt = tableAt + int64_t(table.size());
    writeBigEndian32(header, IMAGE_HEADER_SIZE);
    writeBigEndian32(header + 4, int32_t(codeSize));
    header[8] = IMAGE_FORMAT_CURRENT;
    header[9] = PROGRAM_LEVEL_CURRENT;
    header[10] = 3;
    header[11] = uint8_t((pcb->linkFlags & ~IMAGE_NO_SOURCE) | (withoutSource ? IMAGE_NO_SOURCE : 0));
    writeBigEndian16(header + 12, pcb->startLine);
    writeBigEndian32(header + 14, int32_t(dictAt + int64_t(dict.size())));
    writeBigEndian32(header + 18, int32_t(withoutSource ? 0 : sourceSize));
    writeBigEndian32(header + 22, int32_t(tableAt));
    writeBigEndian32(header + 26, int32_t(table.size()));
    writeBigEndian32(header + 30, pcb->m_lineCount);
    writeBigEndian32(header + 34, int32_t(dictAt));
    writeBigEndian32(header + 38, int32_t(dict.size()));
    writeBigEndian32(header + 42, pcb->dictcnt);
    header[46] = pcb->optionBase;
    header[47] = pcb->printZoneWidth;
    header[48] = pcb->optionCollate;
    header[49] = pcb->optionInvp;
    header[50] = pcb->optionRetain;
    if (qdSeekFile(handle, 0, LM_SEEK_SET) < 0 || qdWriteFile(handle, header, IMAGE_HEADER_SIZE) < 0)
        return getLmError();
    return 0;
}


// --- the older format ------------------------------------------------------------------

constexpr int LEGACY_NUMBER_SIZE = 2056;
constexpr uint8_t OLD_DIMS = 0x07, OLD_ARRAY = 0x10, OLD_STRING = 0x40, OLD_FUNCTION = 0x80;

// One entry in the older layout: the name, then (where the index points) the
// flags byte, the name length, the int16 size and the kind's rest.
void putLegacyEntry(std::vector<uint8_t>& out, ProgramControlBlock* pcb, int n, int32_t& indexOffset) {
    DictionaryEntry* e = pcb->dictEntryPointer[n];
    const DictName* name = pcb->dictNamePointer[n];
    int nameLength = name ? name[0] : 0;
    if (nameLength)
        out.insert(out.end(), name + 1, name + 1 + nameLength);
    indexOffset = int32_t(out.size());
    bool array = e->declaredFlags & DECL_ARRAY;
    int dims = e->declaredFlags & DECL_DIMS_MASK;
    uint8_t flags = uint8_t((array ? dims : 0) | (e->isString() ? OLD_STRING : 0));
    if (e->isFunction())
        flags = uint8_t(flags | OLD_FUNCTION | OLD_ARRAY);
    else if (array)
        flags = uint8_t(flags | OLD_ARRAY);
    int size = !e->isString() ? LEGACY_NUMBER_SIZE : e->isLiteral() ? *e->inlineLength() : e->declaredLength;
    uint8_t head[4] = {flags, uint8_t(nameLength), 0, 0};
    writeLittleEndian16(head + 2, size);
    out.insert(out.end(), head, head + 4);
    uint8_t rest[20] = {};
    if (e->isFunction()) {
        writeLittleEndian16(rest + 4, e->libraryLink);
        out.insert(out.end(), rest, rest + 8);
    } else if (array) {
        for (int d = 0; d < MAX_ARRAY_DIMENSIONS; ++d)
            writeLittleEndian16(rest + 4 + 2 * d, d < dims ? e->declaredDims[d] : 0);
        // A vector never dimensioned carries its default-size marker.
        if (dims == 1 && (e->defaultSize & 3))
            writeLittleEndian16(rest + 6, e->defaultSize & 3);
        out.insert(out.end(), rest, rest + 20);
    } else if (!e->isString()) {
        uint8_t value[8] = {};
        if (e->isLiteral())
            putDouble(value, *e->inlineNumber(), false);
        out.insert(out.end(), value, value + 8);
    } else if (e->isLiteral()) {
        out.insert(out.end(), e->inlineText(), e->inlineText() + size);
    } else {
        out.insert(out.end(), size_t(size) + 2, 0);
    }
}

int saveLegacyFormat(ProgramControlBlock* pcb, int handle, bool withoutSource) {
    std::vector<int> order;
    if (!programLineOrder(pcb, order))
        return 9999;
    if (pcb->m_lineCount > 32767 || pcb->dictcnt > 32767)
        return ERR_LEGACY_SIZE;
    int64_t codeSize, sourceSize;
    if (int e = imageSizes(pcb, order, withoutSource, codeSize, sourceSize))
        return e;
    if (qdSeekFile(handle, 0, LM_SEEK_SET) < 0)
        return getLmError();
    uint8_t header[LEGACY_HEADER_SIZE] = {};
    ImageWriter w(handle);
    w.put(header, sizeof header);
    std::vector<uint8_t> table;
    int64_t codeWritten = putCodeSection(w, pcb, order, withoutSource, false, table);
    w.put(table.data(), table.size());
    std::vector<uint8_t> data;
    std::vector<uint8_t> index(size_t(pcb->dictcnt) * 4);
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        int32_t at = -1;
        if (pcb->dictEntryPointer[n])
            putLegacyEntry(data, pcb, n, at);
        writeLittleEndian32(&index[size_t(n - DICTIONARY_OFFSET) * 4], at);
    }
    w.put(data.data(), data.size());
    w.put(index.data(), index.size());
    int64_t sourceWritten = withoutSource ? 0 : putSourceSection(w, pcb, order, false);
    if (int e = finishSections(w, withoutSource, codeWritten, codeSize, sourceWritten, sourceSize))
        return e;
    writeLittleEndian32(header, int32_t(codeSize));
    writeLittleEndian32(header + 4, int32_t(withoutSource ? 0 : sourceSize));
    header[8] = IMAGE_FORMAT_LEGACY;
    header[9] = IMAGE_LEVEL_LEGACY;
    header[10] = 3;
    header[11] = uint8_t((pcb->linkFlags & ~IMAGE_NO_SOURCE) | (withoutSource ? IMAGE_NO_SOURCE : 0));
    header[12] = pcb->optionBase;
    header[13] = pcb->printZoneWidth;
    header[14] = pcb->optionCollate;
    header[15] = uint8_t((pcb->optionInvp & 1) | (pcb->optionRetain << 1));
    writeLittleEndian32(header + 16, int32_t(data.size()));
    writeLittleEndian16(header + 20, LEGACY_HEADER_SIZE);
    writeLittleEndian16(header + 24, pcb->dictcnt);
    writeLittleEndian16(header + 26, pcb->m_lineCount);
    writeLittleEndian16(header + 28, pcb->startLine);
    if (qdSeekFile(handle, 0, LM_SEEK_SET) < 0 || qdWriteFile(handle, header, LEGACY_HEADER_SIZE) < 0)
        return getLmError();
    return 0;
}

// --- loading ---------------------------------------------------------------------------

// What the format-specific readers hand to the common program builder.
struct LoadedImage {
    int format = 0;
    int level = 0;
    uint8_t linkByte = 0;
    uint8_t options[5] = {};
    int startLine = LINE_END;
    int lineCount = 0;
    int dictcnt = 0;
    int32_t codeSize = 0;
    int32_t sourceSize = 0;
    int64_t sourceFileOffset = 0;
    bool bigEndian = true;
    Bytes code;
    struct Line {
        uint32_t lineNumber;
        int32_t codeOffset;
        int32_t sourceOffset;
        int16_t next;
    };
    std::vector<Line> lines;         // by line index
    struct Entry {
        std::string name;
        bool present = false;
        DictionaryEntry record{};
        std::string text;            // string constant
    };
    std::vector<Entry> entries;
};

// Checks the header of the current format against the file and fills in the image.
int readCurrentHeader(const uint8_t* h, const ImageInput& in, LoadedImage& img) {
    img.format = h[8];
    img.level = h[9];
    img.linkByte = h[11];
    img.startLine = int16_t(readBigEndian16(h + 12));
    img.codeSize = int32_t(readBigEndian32(h + 4));
    img.sourceFileOffset = int32_t(readBigEndian32(h + 14));
    img.sourceSize = int32_t(readBigEndian32(h + 18));
    int64_t tableAt = int32_t(readBigEndian32(h + 22)), tableSize = int32_t(readBigEndian32(h + 26));
    img.lineCount = int32_t(readBigEndian32(h + 30));
    int64_t dictAt = int32_t(readBigEndian32(h + 34)), dictSize = int32_t(readBigEndian32(h + 38));
    img.dictcnt = int32_t(readBigEndian32(h + 42));
    std::memcpy(img.options, h + 46, 5);
    if (int32_t(readBigEndian32(h)) != IMAGE_HEADER_SIZE || img.codeSize < 0 || img.lineCount < 0 ||
        img.lineCount > MAX_LINE_TABLE_ENTRIES || tableAt != IMAGE_HEADER_SIZE + int64_t(img.codeSize) ||
        tableSize != int64_t(img.lineCount) * IMAGE_LINE_RECORD || dictAt != tableAt + tableSize || dictSize < 0 ||
        img.dictcnt < 0 || img.dictcnt >= MAX_DICTIONARY_ELEMENTS || img.sourceFileOffset != dictAt + dictSize ||
        img.sourceSize < 0 || img.sourceFileOffset + img.sourceSize > in.size)
        return ERR_CORRUPT;
    if ((img.linkByte & IMAGE_NO_SOURCE) && img.sourceSize != 0)
        return ERR_CORRUPT;
    if (img.lineCount == 0 ? img.startLine != LINE_END : (img.startLine < 0 || img.startLine >= img.lineCount))
        return ERR_CORRUPT;
    if (int e = readSection(in, IMAGE_HEADER_SIZE, img.codeSize, img.code))
        return e;
    Bytes table;
    if (int e = readSection(in, tableAt, tableSize, table))
        return e;
    img.lines.resize(size_t(img.lineCount));
    for (int i = 0; i < img.lineCount; ++i) {
        const uint8_t* r = table.p + size_t(i) * IMAGE_LINE_RECORD;
        img.lines[size_t(i)] = {readBigEndian32(r), int32_t(readBigEndian32(r + 4)), int32_t(readBigEndian32(r + 8)),
                                int16_t(readBigEndian16(r + 12))};
    }
    Bytes dict;
    if (int e = readSection(in, dictAt, dictSize, dict))
        return e;
    // Dictionary records.
    img.entries.resize(size_t(img.dictcnt));
    int64_t pos = 0, entryBytes = 0;
    auto need = [&](int64_t n) { return n >= 0 && n <= dict.n - pos; };
    for (int k = 0; k < img.dictcnt; ++k) {
        if (!need(1))
            return ERR_CORRUPT;
        uint8_t marker = dict.p[pos++];
        if (marker == 0)
            continue;
        if (marker != 1 || !need(1))
            return ERR_CORRUPT;
        int nameLength = dict.p[pos++];
        if (!need(nameLength + 9))
            return ERR_CORRUPT;
        LoadedImage::Entry& out = img.entries[size_t(k)];
        out.present = true;
        out.name.assign(reinterpret_cast<const char*>(dict.p + pos), size_t(nameLength));
        pos += nameLength;
        DictionaryEntry& e = out.record;
        e.defaultSize = dict.p[pos];
        e.flags = dict.p[pos + 1];
        e.declaredFlags = dict.p[pos + 2];
        e.declaredLength = int32_t(readBigEndian32(dict.p + pos + 3));
        e.libraryLink = int16_t(readBigEndian16(dict.p + pos + 7));
        pos += 9;
        int dims = e.declaredFlags & DECL_DIMS_MASK;
        if (!need(4 * dims))
            return ERR_CORRUPT;
        for (int d = 0; d < dims; ++d) {
            e.declaredDims[d] = int32_t(readBigEndian32(dict.p + pos));
            pos += 4;
            if (e.declaredDims[d] < 0 || e.declaredDims[d] > MAX_IMAGE_DIMENSION)
                return ERR_CORRUPT;
        }
        bool array = e.declaredFlags & DECL_ARRAY;
        if (e.declaredLength < 0 || e.declaredLength > MAX_IMAGE_STRING || (e.flags & ENTRY_ON_STACK))
            return ERR_CORRUPT;
        if (e.isLiteral()) {
            if (array || e.isFunction())
                return ERR_CORRUPT;
            if (e.isString()) {
                if (!need(4))
                    return ERR_CORRUPT;
                int32_t length = int32_t(readBigEndian32(dict.p + pos));
                pos += 4;
                if (length < 0 || length > e.declaredLength || !need(length))
                    return ERR_CORRUPT;
                out.text.assign(reinterpret_cast<const char*>(dict.p + pos), size_t(length));
                pos += length;
            } else {
                if (!need(8))
                    return ERR_CORRUPT;
                double v = getDouble(dict.p + pos, true);
                std::memcpy(e.inlineValue, &v, 8);
                pos += 8;
            }
        }
        entryBytes += entrySize(&e);
        if (entryBytes > MAX_IMAGE_ENTRY_BYTES)
            return ERR_CORRUPT;
    }
    if (pos != dict.n)
        return ERR_CORRUPT;
    img.bigEndian = true;
    return 0;
}


// Converts one entry of the older layout at data[at] (its flags byte): 0 or 9309.
int readLegacyEntry(const Bytes& data, int64_t at, LoadedImage::Entry& out) {
    if (at < 0 || at > data.n - 4)
        return ERR_CORRUPT;
    const uint8_t* p = data.p + at;
    uint8_t flags = p[0];
    int nameLength = p[1];
    int size = readLittleEndian16(p + 2);
    if (nameLength > at)
        return ERR_CORRUPT;
    out.present = true;
    out.name.assign(reinterpret_cast<const char*>(p - nameLength), size_t(nameLength));
    DictionaryEntry& e = out.record;
    bool isString = flags & OLD_STRING;
    int64_t room = data.n - at - 4;
    p += 4;
    e.flags = isString ? ENTRY_STRING : 0;
    e.libraryLink = LIBRARY_LINK_NONE;
    if (flags & OLD_FUNCTION) {
        if (!(flags & OLD_ARRAY) || room < 8)
            return ERR_CORRUPT;
        e.flags = uint8_t(e.flags | ENTRY_FUNCTION);
        e.libraryLink = int16_t(readLittleEndian16(p + 4));
        if (isString)
            e.declaredLength = size;
    } else if (flags & OLD_ARRAY) {
        int dims = flags & OLD_DIMS;
        if (room < 20 || dims == 0)
            return ERR_CORRUPT;
        e.flags = uint8_t(e.flags | dims);
        e.declaredFlags = uint8_t(DECL_ARRAY | dims);
        for (int d = 0; d < MAX_ARRAY_DIMENSIONS; ++d) {
            int v = int16_t(readLittleEndian16(p + 4 + 2 * d));
            if (v < 0)
                return ERR_CORRUPT;
            if (d < dims)
                e.declaredDims[d] = v;
        }
        int marker = int16_t(readLittleEndian16(p + 6));
        if (dims == 1 && marker != 0) {
            if ((marker != 1 && marker != 2) || e.declaredDims[0] != 9 + marker)
                return ERR_CORRUPT;
            e.defaultSize = uint8_t(marker);
        }
        if (isString)
            e.declaredLength = size;
    } else if (!isString) {
        if (room < 8)
            return ERR_CORRUPT;
        if (nameLength == 0) {
            e.flags = uint8_t(e.flags | ENTRY_LITERAL);
            double v = getDouble(p, false);
            std::memcpy(e.inlineValue, &v, 8);
        }
    } else if (nameLength == 0) {
        if (room < size)
            return ERR_CORRUPT;
        e.flags = uint8_t(e.flags | ENTRY_LITERAL);
        e.declaredLength = size;
        out.text.assign(reinterpret_cast<const char*>(p), size_t(size));
    } else {
        if (room < int64_t(size) + 2)
            return ERR_CORRUPT;
        e.declaredLength = size;
    }
    return 0;
}

int readLegacyHeader(const uint8_t* h, const ImageInput& in, LoadedImage& img) {
    img.format = h[8];
    img.level = h[9];
    img.linkByte = h[11];
    img.codeSize = int32_t(readLittleEndian32(h));
    img.sourceSize = int32_t(readLittleEndian32(h + 4));
    img.options[0] = h[12];
    img.options[1] = h[13];
    img.options[2] = h[14];
    img.options[3] = uint8_t(h[15] & 1);
    img.options[4] = uint8_t(h[15] >> 1);
    int64_t dataSize = int32_t(readLittleEndian32(h + 16));
    int64_t codeAt = int16_t(readLittleEndian16(h + 20));
    img.dictcnt = int16_t(readLittleEndian16(h + 24));
    img.lineCount = int16_t(readLittleEndian16(h + 26));
    img.startLine = int16_t(readLittleEndian16(h + 28));
    img.bigEndian = false;
    if (img.codeSize < 0 || img.sourceSize < 0 || dataSize < 0 || codeAt < LEGACY_HEADER_SIZE || img.dictcnt < 0 ||
        img.dictcnt >= MAX_DICTIONARY_ELEMENTS || img.lineCount < 0 || img.lineCount > MAX_LINE_TABLE_ENTRIES)
        return ERR_CORRUPT;
    if (img.lineCount == 0 ? img.startLine != LINE_END : (img.startLine < 0 || img.startLine >= img.lineCount))
        return ERR_CORRUPT;
    int64_t tableSize = in.size - int64_t(img.dictcnt) * 4 - codeAt - dataSize - img.codeSize - img.sourceSize;
    int64_t recordLength = img.lineCount ? tableSize / img.lineCount : IMAGE_LINE_RECORD;
    if (tableSize < 0 || (img.lineCount && tableSize % img.lineCount) || recordLength < IMAGE_LINE_RECORD ||
        (img.lineCount == 0 && tableSize != 0))
        return ERR_CORRUPT;
    int64_t tableAt = codeAt + img.codeSize, dataAt = tableAt + tableSize, indexAt = dataAt + dataSize;
    img.sourceFileOffset = indexAt + int64_t(img.dictcnt) * 4;
    if (int e = readSection(in, codeAt, img.codeSize, img.code))
        return e;
    Bytes table, data, index;
    if (int e = readSection(in, tableAt, tableSize, table))
        return e;
    img.lines.resize(size_t(img.lineCount));
    for (int i = 0; i < img.lineCount; ++i) {
        const uint8_t* r = table.p + size_t(i) * size_t(recordLength);
        img.lines[size_t(i)] = {readLittleEndian32(r), int32_t(readLittleEndian32(r + 8)),
                                int32_t(readLittleEndian32(r + 4)), int16_t(readLittleEndian16(r + 12))};
    }
    if (int e = readSection(in, dataAt, dataSize, data))
        return e;
    if (int e = readSection(in, indexAt, int64_t(img.dictcnt) * 4, index))
        return e;
    img.entries.resize(size_t(img.dictcnt));
    int64_t entryBytes = 0;
    for (int k = 0; k < img.dictcnt; ++k) {
        int32_t at = int32_t(readLittleEndian32(index.p + 4 * k));
        if (at == -1)
            continue;
        if (int e = readLegacyEntry(data, at, img.entries[size_t(k)]))
            return e;
        entryBytes += entrySize(&img.entries[size_t(k)].record);
        if (entryBytes > MAX_IMAGE_ENTRY_BYTES)
            return ERR_CORRUPT;
    }
    return 0;
}

// Turns a checked image into the program's tables. On error the caller
// empties the program.
int buildProgram(LoadedImage& img, ProgramControlBlock* pcb, const Bytes* source) {
    int lineRoom = std::min(MAX_LINE_TABLE_ENTRIES, img.lineCount + 210);
    int dictRoom = std::min(MAX_DICTIONARY_ELEMENTS - 1, img.dictcnt + 20);
    freeProgramTables(pcb);
    if (!allocatePCBTables(lineRoom, dictRoom, pcb))
        return ERR_NO_MEMORY;
    pcb->m_lineCount = img.lineCount;
    // Dictionary: every name and entry is its own block (freeProgramTables frees them).
    int32_t names = 0, entryBytes = 0;
    for (int k = 0; k < img.dictcnt; ++k) {
        LoadedImage::Entry& src = img.entries[size_t(k)];
        int n = DICTIONARY_OFFSET + k;
        pcb->dictcnt = k + 1;
        if (!src.present)
            continue;
        DictionaryEntry& r = src.record;
        // No values come with an image: an array gets its block when the
        // run establishes its dimensions, as after compiling.
        r.flags = uint8_t(r.flags & ~ENTRY_SEPARATE);
        r.maxLength = r.isString() ? r.declaredLength : 0;
        for (int d = 0; d < MAX_ARRAY_DIMENSIONS; ++d)
            r.dims[d] = d < r.dimensionCount() ? r.declaredDims[d] : 0;
        if (r.isFunction() && (r.libraryLink >= LIBRARY_LINK_BASE || r.libraryLink < LIBRARY_LINK_LIBRARY))
            r.libraryLink = LIBRARY_LINK_UNRESOLVED;  // bindings to libraries are made again at link
        if (r.isFunction() && r.libraryLink >= 0 &&
            (r.libraryLink >= img.lineCount || img.lines[size_t(r.libraryLink)].codeOffset <= 0))
            return ERR_CORRUPT;
        int size = entrySize(&r);
        auto* e = static_cast<DictionaryEntry*>(std::calloc(1, size_t(size)));
        if (!e)
            return ERR_NO_MEMORY;
        std::memcpy(e, &r, sizeof r);
        e->dataPointer = nullptr;
        e->m_stackDict = 0;
        if (e->isLiteral() && e->isString()) {
            *e->inlineLength() = int32_t(src.text.size());
            std::memcpy(e->inlineText(), src.text.data(), src.text.size());
        }
        pcb->dictEntryPointer[n] = e;
        if (!src.name.empty()) {
            auto* name = static_cast<DictName*>(std::malloc(src.name.size() + 1));
            if (!name)
                return ERR_NO_MEMORY;
            name[0] = uint8_t(src.name.size());
            std::memcpy(name + 1, src.name.data(), src.name.size());
            pcb->dictNamePointer[n] = name;
            names += int32_t(src.name.size()) + 1;
        }
        entryBytes += size;
    }
    // Lines in program order: checked chain, ascending numbers, code inside
    // the section and in clause form.
    std::vector<LineParts> parts;
    std::vector<uint8_t> seen(size_t(img.lineCount), 0);
    int previousNumber = 0;
    for (int i = img.startLine; i != LINE_END;) {
        if (i < 0 || i >= img.lineCount || seen[size_t(i)])
            return ERR_CORRUPT;
        seen[size_t(i)] = 1;
        const LoadedImage::Line& l = img.lines[size_t(i)];
        int number = int(l.lineNumber & LINE_NUMBER_MASK);
        if (number <= previousNumber || number > MAX_LINE_NUMBER)
            return ERR_CORRUPT;
        previousNumber = number;
        if (l.codeOffset < 1 || l.codeOffset > img.codeSize)
            return ERR_CORRUPT;
        int codeLength = img.code.p[l.codeOffset - 1];
        if (codeLength < 1 || codeLength > img.codeSize - l.codeOffset)
            return ERR_CORRUPT;
        const uint8_t* code = img.code.p + l.codeOffset;
        if (validateLineCode(code, codeLength, img.dictcnt, img.lineCount))
            return ERR_CORRUPT;
        LineParts p{i, code, codeLength, nullptr, 0, 0, -1};
        if (l.lineNumber & LF_DATA) {
            if (int e = sourceRecordAt(img.code.p, img.codeSize, l.sourceOffset, img.bigEndian, p.tokens, p.tokenLength, p.rows))
                return e;
        } else if (source) {
            if (int e = sourceRecordAt(source->p, source->n, l.sourceOffset, img.bigEndian, p.tokens, p.tokenLength, p.rows))
                return e;
        } else if (!(img.linkByte & IMAGE_NO_SOURCE)) {
            p.pendingSource = l.sourceOffset;
        }
        parts.push_back(p);
        LineTableEntry& e = pcb->lineptr[i];
        e.lineNumber = l.lineNumber;
        e.lineSourcePointer = nullptr;
        e.nextIndex = uint16_t(l.next);
        i = l.next;
    }
    ImageBlockInfo info{};
    info.format = img.format;
    info.codeSize = img.codeSize;
    info.sourceSize = img.sourceSize;
    info.sourceFileOffset = img.sourceFileOffset;
    CompiledLine* block = buildLineBlock(pcb, parts, info);
    if (!block)
        return ERR_NO_MEMORY;
    cacheLineSource(block, -1, true, pcb);
    pcb->startLine = int16_t(img.startLine);
    dropProgramIndex(pcb);  // the tables were filled directly
    pcb->programLevel = uint8_t(img.level);
    pcb->linkFlags = uint8_t(img.linkByte & ~IMAGE_NO_SOURCE);
    pcb->optionBase = img.options[0];
    pcb->printZoneWidth = img.options[1];
    pcb->optionCollate = img.options[2];
    pcb->optionInvp = img.options[3];
    pcb->optionRetain = img.options[4];
    pcb->sizeCounters[SIZE_CODE] = img.codeSize;
    pcb->sizeCounters[SIZE_DISPLAY] = img.sourceSize;
    pcb->sizeCounters[SIZE_NAMES] = names;
    pcb->sizeCounters[SIZE_ENTRIES] = entryBytes;
    pcb->stateFlags = uint8_t(pcb->stateFlags | STATE_IMAGE_WRITTEN);
    if (!source && !(img.linkByte & IMAGE_NO_SOURCE) && !parts.empty())
        pcb->stateFlags = uint8_t(pcb->stateFlags | STATE_RELOAD);
    else
        pcb->stateFlags = uint8_t(pcb->stateFlags & ~STATE_RELOAD);
    return 0;
}

bool hasTables(const ProgramControlBlock* pcb) { return pcb->m_lineCount > 0 || pcb->dictcnt > 0; }

int loadImage(const ImageInput& in, ProgramControlBlock* pcb, int libraryMode, bool withSource) {
    if (hasTables(pcb))
        return 9999;
    uint8_t h[IMAGE_HEADER_SIZE] = {};
    if (in.size < LEGACY_HEADER_SIZE)
        return ERR_CORRUPT;
    if (int e = in.readAt(0, h, std::min<int64_t>(in.size, IMAGE_HEADER_SIZE)))
        return e;
    LoadedImage img;
    int format = h[8];
    bool legacy = format == IMAGE_FORMAT_LEGACY;
    if (format != IMAGE_FORMAT_CURRENT && format != IMAGE_FORMAT_CURRENT_ALT && !legacy)
        return ERR_NOT_IMAGE;
    if (!legacy && in.size < IMAGE_HEADER_SIZE)
        return ERR_CORRUPT;
    if (legacy ? (h[9] < 30 || h[9] > IMAGE_LEVEL_LEGACY) : h[9] != PROGRAM_LEVEL_CURRENT)
        return ERR_LEVEL;
    if (libraryMode && !(h[11] & LINK_LINKED))
        return ERR_LIBRARY_NOT_LINKED;
    if ((legacy ? (h[15] >> 1) : h[50]) && (pcb->libraryFlags & LIBFLAG_RELEASE))
        return ERR_RETAIN_CONFLICT;
    if (int e = legacy ? readLegacyHeader(h, in, img) : readCurrentHeader(h, in, img))
        return e;
    if ((img.linkByte & IMAGE_NO_SOURCE) && img.sourceSize != 0)
        return ERR_CORRUPT;
    Bytes source;
    bool eager = withSource && !(img.linkByte & IMAGE_NO_SOURCE);
    if (eager)
        if (int e = readSection(in, img.sourceFileOffset, img.sourceSize, source))
            return e;
    if (int e = buildProgram(img, pcb, eager ? &source : nullptr))
        return e;
    return libraryMode ? linkProgramOf(pcb) : 0;
}

int finishLoad(int error, ProgramControlBlock* pcb) {
    if (error) {
        if (error != 9999)
            ensureProgramTables(pcb);
        return error;
    }
    return 0;
}

int loadSource(const ImageInput& in, ProgramControlBlock* pcb) {
    if (!(pcb->stateFlags & STATE_RELOAD))
        return ERR_NO_SOURCE;
    CompiledLine* old = findImageBlock(pcb);
    if (!old)
        return ERR_NO_SOURCE;
    ImageBlockInfo info;
    std::memcpy(&info, reinterpret_cast<uint8_t*>(old) + INFO_OFFSET, sizeof info);
    uint8_t h[IMAGE_HEADER_SIZE] = {};
    if (in.size < LEGACY_HEADER_SIZE)
        return ERR_CHANGED;
    if (int e = in.readAt(0, h, std::min<int64_t>(in.size, IMAGE_HEADER_SIZE)))
        return e;
    bool legacy = info.format == IMAGE_FORMAT_LEGACY;
    int32_t codeSize = legacy ? int32_t(readLittleEndian32(h)) : int32_t(readBigEndian32(h + 4));
    int32_t sourceSize = legacy ? int32_t(readLittleEndian32(h + 4)) : int32_t(readBigEndian32(h + 18));
    if (h[8] != info.format || codeSize != info.codeSize || sourceSize != info.sourceSize ||
        (!legacy && int32_t(readBigEndian32(h + 14)) != info.sourceFileOffset) ||
        info.sourceFileOffset + info.sourceSize > in.size)
        return ERR_CHANGED;
    Bytes source;
    if (int e = readSection(in, info.sourceFileOffset, info.sourceSize, source))
        return e;
    // Rebuild the block with the display texts; lines replaced or deleted
    // since the load are not carried over.
    std::vector<LineParts> parts;
    auto* base = reinterpret_cast<uint8_t*>(old);
    size_t at = FIRST_RECORD_OFFSET;
    for (int k = 0; k < info.recordCount; ++k) {
        auto* r = reinterpret_cast<CompiledLine*>(base + at);
        int tokens = r->displayLength();
        at += recordSize(r->codeLength, tokens);
        int index = r->lineIndex;
        if (index < 0 || index >= pcb->m_lineCount || pcb->lineptr[index].codePointer != r->code)
            continue;
        LineParts p{index, r->code, r->codeLength, r->displayText(), tokens, r->rowCount(), -1};
        int32_t pending;
        std::memcpy(&pending, r->displayText() + tokens, 4);
        if (pending >= 0)
            if (int e = sourceRecordAt(source.p, source.n, pending, info.format != IMAGE_FORMAT_LEGACY, p.tokens, p.tokenLength, p.rows))
                return e;
        parts.push_back(p);
    }
    // The old block stays valid until the new one is in place.
    std::vector<uint8_t*> oldCode;
    for (const LineParts& p : parts)
        oldCode.push_back(pcb->lineptr[p.index].codePointer);
    CompiledLine* block = buildLineBlock(pcb, parts, info);
    if (!block) {
        for (size_t k = 0; k < parts.size(); ++k)
            pcb->lineptr[parts[k].index].codePointer = oldCode[k];
        return ERR_NO_MEMORY;
    }
    for (CompiledLine** p = &pcb->lineBlocks; *p; p = &(*p)->link) {
        if (*p == old) {
            block->link = old->link;
            *p = block;
            break;
        }
    }
    std::free(old);
    pcb->stateFlags = uint8_t(pcb->stateFlags & ~STATE_RELOAD);
    return 0;
}

}  // namespace

CompiledLine* compiledLineOf(const LineTableEntry& e) {
    return reinterpret_cast<CompiledLine*>(e.codePointer - COMPILED_LINE_HEADER);
}

int linkProgramOf(ProgramControlBlock* pcb) {
    ProgramControlBlock* saved = t.curpcb;
    t.curpcb = pcb;
    int r = linkProgram(false, false);
    t.curpcb = saved;
    return r < 0 ? -r : 0;
}

bool programLineOrder(ProgramControlBlock* pcb, std::vector<int>& order) {
    order.clear();
    for (int i = pcb->startLine; i != LINE_END;) {
        if (i < 0 || i >= pcb->m_lineCount || int(order.size()) >= pcb->m_lineCount || !pcb->lineptr[i].codePointer)
            return false;
        order.push_back(i);
        i = pcb->lineptr[i].next();
    }
    return true;
}

// --- public entry points -------------------------------------------------------------

int ensureProgramTables(ProgramControlBlock* pcb) {
    freeProgramTables(pcb);
    if (!allocatePCBTables(1, 1, pcb))
        return ERR_NO_MEMORY;
    pcb->startLine = LINE_END;
    pcb->m_lineCount = 0;
    pcb->dictcnt = 0;
    pcb->stateFlags = uint8_t(pcb->stateFlags & ~STATE_RELOAD);
    pcb->linkFlags = 0;
    return 0;
}

int saveProgramImage(int handle, bool withoutSource) {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb)
        return 9999;
    if (!withoutSource && (pcb->stateFlags & STATE_RELOAD))
        return ERR_NO_SOURCE;
    pcb->stateFlags = uint8_t(pcb->stateFlags | STATE_IMAGE_WRITTEN);
    if (g_saveLegacyImage) {
        if (int e = checkLegacySizes())
            return e;
        return saveLegacyFormat(pcb, handle, withoutSource);
    }
    return saveCurrentFormat(pcb, handle, withoutSource);
}

int saveFileAtomically(const char* qdName, bool replace, const std::function<int(int handle)>& write) {
    std::string temporary = std::string(qdName) + ".$$$";
    int handle = qdOpenFile(temporary.c_str(), nullptr, 2, OFW_REPLACE);
    if (handle < 0)
        return getLmError();
    int error = write(handle);
    if (!error && handle >= QD_OS_HANDLE_FIRST && handle <= QD_OS_HANDLE_LAST && syncFile(handle) < 0)
        error = getLmError();
    if (qdCloseFile(handle) < 0 && !error)
        error = getLmError();
    testCrashPoint("save-file");  // written, not yet in place
    if (!error && qdRenameFile(qdName, temporary.c_str(), replace ? 1 : 0) < 0)
        error = getLmError();
    if (error) {
        qdDeleteFile(temporary.c_str());
        return error;
    }
    return 0;
}

int saveProgramFile(const char* qdName, bool replace, bool withoutSource) {
    ProgramControlBlock* pcb = t.curpcb;
    if (!pcb)
        return 9999;
    if (!withoutSource && (pcb->stateFlags & STATE_RELOAD))
        if (int e = loadProgramSourceFile(pcb))
            return e;
    return saveFileAtomically(qdName, replace, [withoutSource](int handle) { return saveProgramImage(handle, withoutSource); });
}

int loadProgramImage(const char* displayName, int handle, ProgramControlBlock* pcb, int libraryMode, bool listOnly) {
    (void)displayName;
    ImageInput in;
    if (int e = openInput(handle, in))
        return e;
    int r = loadImage(in, pcb, libraryMode, listOnly);
    if (r == ERR_NOT_IMAGE || r == 9999)
        return r;
    return finishLoad(r, pcb);
}

int loadProgramImageFromMemory(const uint8_t* data, size_t size, ProgramControlBlock* pcb) {
    ImageInput in;
    in.data = data;
    in.size = int64_t(size);
    int r = loadImage(in, pcb, 0, true);
    if (r == ERR_NOT_IMAGE || r == 9999)
        return r;
    return finishLoad(r, pcb);
}

int loadProgramFile(const char* qdName, ProgramControlBlock* pcb, int libraryMode) {
    int handle = qdOpenFile(qdName, nullptr, 0, OFW_EXISTING);
    if (handle < 0)
        return getLmError();
    int r = loadProgramImage(qdName, handle, pcb, libraryMode, false);
    qdCloseFile(handle);
    return r;
}

int loadProgramSource(int handle, ProgramControlBlock* pcb) {
    if (!(pcb->stateFlags & STATE_RELOAD))
        return ERR_NO_SOURCE;
    ImageInput in;
    if (int e = openInput(handle, in))
        return e;
    int r = loadSource(in, pcb);
    qdSeekFile(handle, 0, LM_SEEK_SET);
    return r;
}

int loadProgramSourceFile(ProgramControlBlock* pcb) {
    if (!(pcb->stateFlags & STATE_RELOAD))
        return ERR_NO_SOURCE;
    int handle = qdOpenFile(pcb->progname, nullptr, 0, OFW_EXISTING);
    if (handle < 0)
        return getLmError();
    int r = loadProgramSource(handle, pcb);
    qdCloseFile(handle);
    return r;
}

int checkProgramFileKind(int handle) {
    uint8_t h[9] = {};
    if (qdSeekFile(handle, 0, LM_SEEK_SET) < 0)
        return getLmError();
    int n = qdReadFile(handle, h, sizeof h);
    qdSeekFile(handle, 0, LM_SEEK_SET);
    if (n < 0)
        return getLmError();
    if (n < int(sizeof h) || (h[8] != IMAGE_FORMAT_LEGACY && h[8] != IMAGE_FORMAT_CURRENT))
        return ERR_NOT_IMAGE;
    return 0;
}

int checkLegacySizes() {
    ProgramControlBlock* pcb = t.curpcb;
    for (int n = DICTIONARY_OFFSET; n < DICTIONARY_OFFSET + pcb->dictcnt; ++n) {
        DictionaryEntry* e = pcb->dictEntryPointer[n];
        if (!e)
            continue;
        if (e->isString() && e->declaredLength > 32767)
            return ERR_LEGACY_SIZE;
        if (e->declaredFlags & DECL_ARRAY)
            for (int d = 0; d < (e->declaredFlags & DECL_DIMS_MASK); ++d)
                if (e->declaredDims[d] < 1 || e->declaredDims[d] > 32767)
                    return ERR_LEGACY_SIZE;
    }
    return 0;
}
