// Multi-data controls: controls whose field carries several values at once
// (grids, lists, combo boxes, tool bars). The program hands over one or more
// arrays with a use that says what they mean (the whole contents, a range of
// rows, the headers, a sort order ...); on input the control writes back into
// the arrays what the user selected or entered. One generic transfer walks the
// arrays row by row and hands each element to the control.
//
// Toolkit-free: the arrays are the program values of the FIELDS call.
#pragma once

#include "serialize.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lmclient {

// What the arrays of a multi-data field mean.
enum MultiDataUse : uint32_t {
    MD_NONE = 0,
    MD_CONTENTS = 1,     // "=", "+" appends, "-" inserts in front
    MD_RANGE = 2,        // whole rows given by start and end arrays
    MD_CELL_RANGE = 3,   // cells given by start and end arrays
    MD_HEADERS = 4,      // heading, width, specification per column
    MD_HEADERS_READ = 5,
    MD_COLCNT = 6,
    MD_CELL = 7,
    MD_SUB = 8,
    MD_CNT = 9,
    MD_ROW = 10,
    MD_ROWSUB = 11,
    MD_ROWCNT = 12,
    MD_CELL_ATTR = 13,
    MD_ROW_ATTR = 14,
    MD_ATTR = 15,
    MD_SORT_ORDER = 16,
    MD_SORT = 17,
    MD_GRIDLINES = 18,
    MD_MASK = 19,
    MD_MASK_READ = 20,
    MD_FILTER_LEADING = 21,
    MD_FILTER_WORD = 22,
    MD_FILTER_ALL = 23,
};

// Which cells or rows a read covers.
enum ReadMode : uint32_t {
    RM_NONE = 0,
    RM_ALL = 1,  // ALL or ALLR
    RM_ALLC = 2,
    RM_SEL = 3,
    RM_SELONE = 4,
    RM_CHG = 5,
    RM_CUR = 6,
    RM_NEXT = 7,
    RM_SELECT = 8,
    RM_RANGE = 9,
    RM_CASE = 10,     // filter fields: case-sensitive
    RM_NOCASE = 11,   // filter fields: case-blind
};

// Field flag bits that the multi-data controls read.
constexpr uint32_t MDF_NOWAIT = 0x1, MDF_PROTECT = 0x8, MDF_CHANGED = 0x4000, MDF_LEAVE = 0x8000,
                   MDF_BY_COLUMN = 0x20000, MDF_APPEND = 0x40000, MDF_INSERT = 0x80000, MDF_NOSORT = 0x1000000,
                   MDF_DISPLAYED_ORDER = 0x8000000;

// Error numbers of the multi-data controls.
constexpr int MDE_CONVERSION = 2, MDE_OVERFLOW = 58, MDE_TOO_MANY = 120, MDE_NOT_VECTOR = 130,
              MDE_BAD_TRAILING = 814, MDE_NO_HEADERS = 870, MDE_PARAMETER_COUNT = 871, MDE_BAD_USE = 872,
              MDE_MIXED_COLUMN = 879, MDE_SPECIAL_CONTROL = 885, MDE_NO_CELLS = 886, MDE_BAD_SORT_COLUMN = 887,
              MDE_NOT_A_GRID = 888, MDE_BAD_ROW_CHANGE = 931, MDE_NOT_BOOLEAN = 940, MDE_NULL_BOOLEAN = 941;

// The part of a field record that a multi-data transfer reads.
struct MultiDataField {
    uint32_t flags = 0;     // MDF_ bits
    uint32_t use = MD_NONE;
    uint32_t readMode = RM_NONE;
    ScreenAttribute attribute;
    std::vector<ProgramValue*> arrays;    // the data arrays, in the program's order
    ProgramValue* rangeStarts = nullptr;  // RANGE and CELL_RANGE: start and end arrays
    ProgramValue* rangeEnds = nullptr;
};

// One data array during a transfer: the element the walk has reached.
class StackedDataInfo {
  public:
    explicit StackedDataInfo(ProgramValue* entry) : entry_(entry) {}
    bool isString() const { return entry_->isString(); }
    int64_t count() const;
    int64_t index() const { return index_; }
    void advance() { ++index_; }

    // The element as text: a number in free form, a string as it is.
    std::string toText() const;
    // Stores a text: a number is read by the number rules (2 when it is no
    // number); a string longer than the element's capacity is cut when
    // truncation is allowed, else 58.
    int fromText(std::string_view text);
    double getNumber() const;  // numeric elements only (0 for a string)
    int setNumber(double value);  // 2 for a string element
    // "T"/"t" true, "F"/"f" false; a positive number true, zero false.
    int getBoolean(bool* value) const;
    // -1, 0, 1 as a number; as a string "", "F", "T".
    int setBoolean(int value);
    const std::string& text() const;  // string elements only
    int capacity() const { return entry_->maxLength; }

    static void setAllowTruncation(bool allow);

  private:
    ProgramValue* entry_;
    int64_t index_ = 0;
};

// The free-form text of a number (at most 15 significant digits, no blanks).
std::string numberToText(double value);
// A text read as a number: 0, or 2 when it is none.
int textToNumber(std::string_view text, double* value);

// The common contract of the multi-data controls.
class MultiDataControl {
  public:
    virtual ~MultiDataControl() = default;
    virtual int beginTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) = 0;
    virtual int transferCell(MultiDataField& field, int64_t index, StackedDataInfo& data, uint32_t use,
                             uint32_t mode) = 0;
    virtual int endTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) = 0;
    // The output phase of FIELDS: show the field's arrays.
    virtual int showData(MultiDataField& field) = 0;
    // Before the input loop.
    virtual int prepareInput(MultiDataField& field) = 0;
    // After the input loop: the user's data into the arrays.
    virtual int readInputData(MultiDataField& field) = 0;

    // The generic transfer: beginTransfer, one transferCell per element, row
    // by row and in the field's order of arrays, then endTransfer. The walk
    // stops at the first error and never passes the end of any array.
    int loadStackedData(MultiDataField& field, uint32_t use, uint32_t mode);

  protected:
    int64_t transferCellCount_ = 0;
    // Resizes every one-dimensional array of the field to ceil(cells / arrays)
    // elements (reads whose size the control decides); cells becomes
    // arrays x that row count.
    int resizeArrays(MultiDataField& field, int64_t* cells);
};

}  // namespace lmclient
