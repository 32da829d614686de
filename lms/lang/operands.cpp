// Interpreter values as program values (see operands.h).
#include "operands.h"

#include "logger.h"
#include "remote.h"
#include "run.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint8_t VALUE_FLAGS = ProgramValue::DIMENSION_MASK | ProgramValue::STORED_APART | ProgramValue::CONSTANT |
                                ProgramValue::STRING;

}  // namespace

ProgramValue programValueOf(DictionaryEntry* entry) {
    ProgramValue v;
    v.flags = uint8_t(entry->flags & VALUE_FLAGS);
    v.maxLength = entry->isString() ? std::max(entry->maxLength, 0) : 0;
    void* data;
    int size, count;
    getEntryStorage(entry, data, size, count);
    for (int i = 0; i < entry->dimensionCount(); ++i)
        v.dimensions.push_back(std::max(entry->dims[i], 0));
    count = data ? std::max(count, 0) : 0;
    if (entry->dimensionCount() == 0)
        count = 1;
    auto* bytes = static_cast<const uint8_t*>(data);
    if (entry->isString()) {
        v.strings.resize(size_t(count));
        for (int i = 0; i < count && bytes; ++i) {
            const uint8_t* cell = bytes + int64_t(i) * size;
            int32_t length;
            std::memcpy(&length, cell, 4);
            length = std::clamp(length, 0, v.maxLength);
            v.strings[size_t(i)].assign(reinterpret_cast<const char*>(cell + 4), size_t(length));
        }
    } else {
        v.numbers.resize(size_t(count));
        for (int i = 0; i < count && bytes; ++i)
            std::memcpy(&v.numbers[size_t(i)], bytes + int64_t(i) * 8, 8);
    }
    return v;
}

ProgramValue programValueOfSlot(uintptr_t slot) {
    if (!isImmediateSlot(slot))
        return programValueOf(slotEntry(slot));
    ProgramValue v;
    v.flags = ProgramValue::CONSTANT;
    v.numbers = {double(slot)};
    return v;
}

int storeProgramValue(DictionaryEntry* entry, const ProgramValue& value) {
    if (entry->isLiteral())
        return 0;
    int dims = value.dimensionCount();
    if (value.isString() != entry->isString() || (dims == 0) != (entry->dimensionCount() == 0))
        return DAMAGED_MESSAGE;
    int64_t count = value.elementCount();
    if (dims > 0) {
        void* data;
        int size, current;
        getEntryStorage(entry, data, size, current);
        bool sameShape = dims == entry->dimensionCount() &&
                         std::equal(value.dimensions.begin(), value.dimensions.end(), entry->dims);
        if (!sameShape) {
            if (int err = redimensionEntry(double(count), entry))
                return err;
            entry->flags = uint8_t((entry->flags & ~ENTRY_DIMS_MASK) | dims);
            for (int i = 0; i < dims; ++i)
                entry->dims[i] = value.dimensions[size_t(i)];
        }
    }
    void* data;
    int size, current;
    getEntryStorage(entry, data, size, current);
    if (!data)
        return 307;
    auto* bytes = static_cast<uint8_t*>(data);
    if (entry->isString()) {
        for (int64_t i = 0; i < count; ++i) {
            const std::string& s = value.strings[size_t(i)];
            // The serializer keeps every text within the variable's length.
            int32_t length = int32_t(std::min<size_t>(s.size(), size_t(size - 4)));
            uint8_t* cell = bytes + i * size;
            std::memcpy(cell, &length, 4);
            std::memcpy(cell + 4, s.data(), size_t(length));
        }
    } else {
        for (int64_t i = 0; i < count; ++i)
            std::memcpy(bytes + i * 8, &value.numbers[size_t(i)], 8);
    }
    return 0;
}

OperandList::OperandList(const uintptr_t* slots, int count) {
    m_entries.resize(size_t(count));
    m_values.resize(size_t(count));
    m_operands.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        if (isImmediateSlot(slots[i]) && slots[i] < 256) {
            m_operands[size_t(i)].code = int(slots[i]);
            continue;
        }
        // A larger immediate code travels as the constant number it stands for.
        if (!isImmediateSlot(slots[i]))
            m_entries[size_t(i)] = slotEntry(slots[i]);
        m_values[size_t(i)] = programValueOfSlot(slots[i]);
        m_operands[size_t(i)].value = &m_values[size_t(i)];
    }
}

int OperandList::writeBack() {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (!m_entries[i] || (m_values[i].flags & ProgramValue::CONSTANT))
            continue;
        int err = storeProgramValue(m_entries[i], m_values[i]);
        if (err == DAMAGED_MESSAGE) {
            // The reply decoded but gave a scalar an array's shape: treated
            // like any other damaged reply.
            logMessage(0, "Damaged value in a reply from the client.");
            handleConnectionLoss();
        }
        if (err)
            return err;
    }
    return 0;
}
