// FIELDS_CALL: the runtime's INPUT, RINPUT and PRINT FIELDS on a window. The
// field texts are parsed, the request's values bound to the fields, every
// field shown (as a native control in GUI mode, in the character cells
// otherwise), the input run over the fields, and what was entered converted
// back into the values that FIELDS_RET returns.
#pragma once

#include "clientfield.h"
#include "clientserialize.h"
#include "remoteargs.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lmclient {

struct ScreenControl;

// Errors of the request.
constexpr int FIELDS_UNREADABLE = 2;
constexpr int FIELDS_TOO_LONG = 58;
constexpr int FIELDS_GROUP_COUNTS = 106;
constexpr int FIELDS_NUMBER_TOO_BIG_INPUT = 725;
constexpr int FIELDS_WRONG_TYPE = 726;
constexpr int FIELDS_TOO_MANY_VALUES = 852;
constexpr int FIELDS_NO_WIDTH = 862;
constexpr int FIELDS_ALL_PROTECTED = 866;
constexpr int FIELDS_WAIT_ENDED = 4145;
constexpr int FIELDS_MULTI_DATA_VALUE = 873;
constexpr int FIELDS_RANGE_COUNTS = 930;
constexpr int FIELDS_MULTI_DATA_SELECT = 878;

// One field of a request with its bound value.
struct FieldSlot {
    cfld spec;
    int controlType = 0;
    int argIndex = -1;          // the value among the request's operands
    int64_t element = 0;        // the element within that value
    int32_t valueCapacity = 0;  // the string value's capacity
    std::string text;           // the field's text as shown and edited
    bool converted = false;
    ScreenControl* control = nullptr;
    // Grid and list fields: the values that are the field's data arrays
    // (and the start and end arrays of a range use).
    std::vector<int> dataArgs;
    int rangeStartArg = -1, rangeEndArg = -1;
};

// The display text of a field's value (formatFieldData): 0 or an error.
// With tolerate (the input state's flag B) a string too long is cut.
int formatFieldData(FieldSlot& field, const ProgramValue& value, int kind, bool tolerate);
// Entered text to value (convertFieldData): 0 or an error; the field's
// text is formatted again from the stored number.
int convertFieldData(FieldSlot& field, ProgramValue& value, bool tolerate);

// The field the input moves to after an exit code (linear and tab-stop
// moves; 105, 106, 108 and 109 to the nearest field on the screen from the
// cursor's cell, or in SELECT mode from the field's own; SELECT mode's hot
// letters; mouse exits to the clicked field, -1 none); true when the exit
// ends the input.
bool nextFieldForExit(const std::vector<FieldSlot>& fields, int& current, int exitCode, bool tabStops,
                      int clickedField = -1, bool select = false, int cursor = 0);

// The exit code a key gives in a check box or radio button: -1 when the key
// is dropped (characters and editing keys the control has no use for).
int32_t controlKeyExit(int32_t key);

// The whole request: 0 or an error number; values changed in place.
// The help texts give the fields their help (Ctrl+Y, shown on entry by its
// level; in GUI mode also the controls' tool tips); highlights: the
// request's attribute-only specifications (none: null or empty).
int processFields(int32_t windowNumber, int kind, int32_t wait, const std::vector<std::string>& specs,
                  std::vector<ClientOperand>& values, InputState& state,
                  const std::vector<std::string>& helpTexts = std::vector<std::string>(),
                  const std::vector<std::string>* highlights = nullptr);

void fieldsHandler(const RemoteArgs& args);

}  // namespace lmclient
