// The "Data" stream of the component library's trees (all integers 32-bit
// little-endian): the count of top-level nodes, then per node recursively
// the record size, the record (child count, the text as a counted string of
// at most 255 characters, then `padding` bytes that carry no meaning), the
// data flag (1 and the node's component in the binary component form, or 0)
// and the children's records.
//
// A Node offers GetText/SetText, Count/Item, GetData/SetData (TComponent*).
#pragma once

#include "kw/kwComponent.h"
#include "kw/kwComponentStream.h"
#include "kw/kwExceptions.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kw {

// Deeper trees are taken as damaged streams (the reader recurses).
constexpr int NODE_STREAM_MAX_DEPTH = 256;

inline void PutStreamInt32(std::string& out, int32_t value) {
    for (int i = 0; i < 4; ++i) out += char(uint32_t(value) >> (8 * i) & 0xFF);
}

inline int32_t ReadStreamInt32(TReader& reader) {
    uint8_t bytes[4];
    reader.ReadRaw(bytes, 4);
    return int32_t(uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24);
}

// The smallest node: size, child count, length byte, padding and data flag.
constexpr size_t MinNodeStreamRecord(size_t padding) { return 4 + 5 + padding + 4; }

template <class Node>
void WriteNodeRecord(std::string& out, const Node* node, size_t padding) {
    const size_t length = std::min<size_t>(node->GetText().size(), 255);
    PutStreamInt32(out, int32_t(5 + length + padding));
    PutStreamInt32(out, node->Count());
    out += char(length);
    out.append(node->GetText(), 0, length);
    out.append(padding, '\0');
    if (node->GetData() != nullptr) {
        PutStreamInt32(out, 1);
        out += WriteComponentToBinary(*node->GetData());
    } else {
        PutStreamInt32(out, 0);
    }
    for (int i = 0; i < node->Count(); ++i) WriteNodeRecord(out, node->Item(i), padding);
}

// Reads one node's record into node and its children through addChild
// (parent -> new child with an empty text); components read for the nodes'
// data go to `streamed`, which owns them. Raises EStreamError for a damaged stream.
template <class Node, class AddChild>
void ReadNodeRecord(TReader& reader, Node* node, int depth, size_t padding, const AddChild& addChild,
                    std::vector<std::unique_ptr<TComponent>>& streamed) {
    if (depth > NODE_STREAM_MAX_DEPTH) throw EStreamError("Invalid stream format");
    const int32_t size = ReadStreamInt32(reader);
    if (size < int32_t(5 + padding) || size > int32_t(5 + 255 + padding)) throw EStreamError("Invalid stream format");
    const std::string_view record = reader.ReadBytes(size_t(size));
    TReader fields(record);
    const int32_t children = ReadStreamInt32(fields);
    const size_t length = fields.ReadByte();
    if (children < 0 || 5 + length + padding != size_t(size)) throw EStreamError("Invalid stream format");
    node->SetText(std::string(record.substr(5, length)));
    const int32_t flag = ReadStreamInt32(reader);
    if (flag == 1) {
        reader.ReadSignature();
        streamed.push_back(ReadComponentByClass(reader));
        node->SetData(streamed.back().get());
    } else if (flag != 0) {
        throw EStreamError("Invalid stream format");
    }
    for (int32_t i = 0; i < children; ++i) {
        if (reader.AtEnd()) throw EStreamError("Stream read error");
        ReadNodeRecord(reader, addChild(node), depth + 1, padding, addChild, streamed);
    }
}

}  // namespace kw
