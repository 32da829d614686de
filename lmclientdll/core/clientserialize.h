// The client's copy of the record serializers: what the client adds to the
// runtime's serializers (serialize.h), which it links. The operand arrays
// that come with the calls that change program values (FIELDS_CALL,
// DLLCALL_CALL), and the table of client objects that the runtime refers
// to by number (saved screen areas, print jobs).
#pragma once

#include "serialize.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lmclient {

// One operand of a received array: an immediate code below 256 (value
// null), or a program value.
struct ClientOperand {
    int code = 0;
    std::unique_ptr<ProgramValue> value;
};

// Reads a received operand array (a SerializeArray: a 1-byte element is an
// immediate code, any other element a program value). 0, or DAMAGED_MESSAGE
// (operands then empty).
int readOperandArray(const uint8_t* data, int32_t length, std::vector<ClientOperand>& operands);
// The reply array built back from the operands the same way.
std::unique_ptr<SerializeBuffer> writeOperandArray(const std::vector<ClientOperand>& operands);

// The client object table. Number 0 is never used: registering no object
// gives 0; an object takes the lowest free number from 1 upward.
int32_t registerClientObject(void* object);
// The object of a number (null for 0 or a free number); with remove the
// number becomes free.
void* takeClientObject(int32_t number, bool remove);
// Empties the table (the session's teardown; tests).
void clearClientObjects();

}  // namespace lmclient
