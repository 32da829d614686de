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
    int32_t targetWindow = 0;        // the field a SEARCH or FILTER field serves
    float targetRow = 0, targetColumn = 0;
    int32_t filterColumn = 0;        // FILTER: the column, -1 the whole row
    int32_t gridOp = 0, gridSel = 0;  // kind and selection of a grid, list or filter part
    std::string fieldData;  // the format text of P, F and D fields
    int32_t window = -1;     // the window number ("#n," part), -1 the request's
    bool cursorField = false;  // "C" or "^CURSOR": the request's cursor field
};

// The window a specification is parsed against.
struct FieldWindow {
    FieldWindow(int rowCount = 24, int columnCount = 80) : rows(rowCount), columns(columnCount) {}
    int rows, columns;
    ScreenAttribute attribute;  // taken by fields that give none
    bool printAsText = false;   // input state mode 32: rows up to the terminal's, columns free
    int terminalRows = 24;
    int buttonRows = 0;         // rows of the button row below the window (its buttons' places)
};

// Parses one field's specification: 0 or the error number; *next is the
// position after the field (past its ";").
int parseFieldSpec(cfld& field, const std::string& text, const FieldWindow& window, size_t* next = nullptr);
// Every field of one text, fields separated by ";".
int parseFieldSpecs(std::vector<cfld>& fields, const std::string& text, const FieldWindow& window);
// Attribute-only specifications (the highlight list of an input): one
// attribute per specification, specifications separated by ";", each
// starting from FieldsConfig attribute 6. 0 or the error number; the
// attributes parsed before an error stay in the list.
int parseAttributeSpecs(const std::vector<std::string>& texts, std::vector<ScreenAttribute>& attributes);

// ---- named attributes and colours ------------------------------------------------
// Both tables last for the connection; names compare without regard to case.

// Stores (or replaces) a named attribute: its monochrome and colour forms.
// A name beginning with "INACTIVE" gives the colour form the inactive
// foreground and background of the colour table.
void configAttribute(const std::string& name, const ScreenAttribute& monochrome, const ScreenAttribute& colour);
// The attribute of that name for the current mode (monochrome when
// FieldsConfig value 2 is "N"); false when there is none.
bool findNamedAttribute(const std::string& name, ScreenAttribute& attribute);
// Forgets every named attribute (ATTRIBUTE_CLEAR, the end of the main program).
void clearAttributes();
// A stored attribute's font changes: the old id's reference is released and
// the new id's taken (nothing when they are equal).
void replaceFontReference(uint16_t oldId, uint16_t newId);
// Stores (or replaces) a named colour, 0xRRGGBB.
void configColor(const std::string& name, uint32_t rgb);
bool findNamedColor(const std::string& name, uint32_t& rgb);
void clearColors();

// The client's colour table: 0-15 the text-mode colours, 16 and 17 the
// inactive foreground and background, 18-28 system colours; 0xRRGGBB.
uint32_t clientColour(int index);

// ---- formatted fields --------------------------------------------------------------

// Whether a number shown through the PIC picture can hold the character:
// digits, blanks, signs, parentheses and the decimal and thousands
// characters; a letter only where the picture shows it (a CR or DB at its
// end, the E of an exponent "^"); other characters when the picture has them.
bool pictureTakesCharacter(const std::string& picture, int c);

// The editing view of a formatted field (DATE, FMT, PIC): which positions
// are literals and which characters the others take.
class FormatField {
public:
    FormatField() = default;
    explicit FormatField(const cfld& field, int windowColumns = 80);
    virtual ~FormatField() = default;

    bool formatted() const { return m_formatted; }
    bool hasLiterals() const { return m_literals; }
    bool isDate() const { return m_kind == 'D'; }
    char kind() const { return m_kind; }  // the field's format letter
    const std::string& format() const { return m_format; }

    // True when the offset cannot be typed into; *shown gets the character
    // shown there (the field's current one for FMT "P" positions).
    bool literalAt(const std::string& text, int offset, char* shown = nullptr) const;
    // The character to store at the offset, or -1 when it is refused.
    int acceptChar(int offset, int typed) const;
    // A text with every literal in place and blanks elsewhere.
    std::string emptyText(int length) const;

private:
    char m_kind = 0;         // the field's format letter
    std::string m_format;    // empty: not formatted
    std::string m_picture;   // a PIC field's picture (also when it edits as a plain number)
    bool m_formatted = false;
    bool m_literals = false;
    uint32_t m_caseFlags = 0;
};

}  // namespace lmclient
