// Interpreter values as program values: the RPN operands that a client call
// carries (DLL and MSG arguments, the third argument of INVOKE$) are turned
// into ProgramValues for the wire, and the values the client sends back are
// written into the variables they came from.
//
// Invariants:
//  1. Constants and temporaries (literal entries) travel but never take a
//     value back.
//  2. A value written back has the element layout of its variable (the
//     serializer refuses any other); only an array may change its element
//     count or its dimensions, a scalar stays a scalar.
#pragma once

#include "basic.h"
#include "serialize.h"

#include <cstdint>
#include <vector>

// The value of an entry (its current dimensions and elements).
ProgramValue programValueOf(DictionaryEntry* entry);
// The value of an RPN slot: its entry's value, or for an immediate code the
// constant number it stands for.
ProgramValue programValueOfSlot(uintptr_t slot);

// Writes a returned value into the entry it was made from: 0, 315 for a
// resized array slice, a redimensioning error, or DAMAGED_MESSAGE when the
// value has another shape than a variable can take.
int storeProgramValue(DictionaryEntry* entry, const ProgramValue& value);

// The operands of one call, bottom first, made from RPN slots.
class OperandList {
public:
    OperandList(const uintptr_t* slots, int count);
    RpnOperand* operands() { return m_operands.data(); }
    int count() const { return int(m_operands.size()); }
    // Writes the returned values back into their entries: 0 or the first
    // error. A value no variable can take fails the link like a damaged reply.
    int writeBack();

private:
    std::vector<DictionaryEntry*> m_entries;  // null for an immediate code
    std::vector<ProgramValue> m_values;
    std::vector<RpnOperand> m_operands;
};
