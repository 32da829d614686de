// Field specifications parsed on the client: the position, type and
// attribute parts of one field ("10,5,C 20,R") into a cfld; a malformed
// field text gives the Lumora error number of its fault.
#pragma once

#include "serialize.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

constexpr int DATATYPE_UNSPECIFIED = 0, DATATYPE_NUMERIC = 1, DATATYPE_STRING = 2;

// One parsed field.
struct cfld {
    virtual ~cfld() = default;
    float column = 0, row = 0, displayWidth = 0;
    int32_t datalen = 0;
    int32_t cursor = 0;
    int32_t initialCursor = -1;
    int32_t dataType = DATATYPE_UNSPECIFIED;
    uint32_t attrFlags = 0;
    uint32_t typeFlags = 0;
    int32_t format = 0;
    int32_t decimals = 0;
    int32_t hotKey = 0;
    ScreenAttribute attribute;
    float width = 0, height = 0;
    int32_t targetWindow = 0;
    std::string fieldData;  // the format text of P, F and D fields
    int32_t window = -1;     // the window number ("#n," part), -1 the request's
};

// The window a specification is parsed against.
struct FieldWindow {
    int rows = 24, columns = 80;
};

// Parses one field's specification: 0 or the error number; *next is the
// position after the field (past its ";").
int parseFieldSpec(cfld& field, const std::string& text, const FieldWindow& window, size_t* next = nullptr);
// Every field of one text, fields separated by ";".
int parseFieldSpecs(std::vector<cfld>& fields, const std::string& text, const FieldWindow& window);

}  // namespace lmclient
