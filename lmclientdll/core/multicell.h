// The table behind grid and list controls: cells as the program numbered them
// (internal positions, row x internal columns + column) and as they are shown
// (display positions, after sorting, filtering and hiding columns), the maps
// between the two, the columns the HEADERS use declares with their values,
// row changes, sorting, filtering, type-ahead search, the cursor and the next
// cell, the edited cells, the selection and the cell attributes (kept as
// ranges, so a range over millions of cells costs one entry).
//
// Toolkit-free. The grid and list controls derive from MultiCellModel and
// override the view operations (changeDisplayRows, setCursor, ...) to follow
// the model; headless tests use the model as it is.
#pragma once

#include "clientfield.h"
#include "multidata.h"

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace lmclient {

// The attribute of a run of cells.
struct CellAttribute {
    uint32_t flags = 0;  // SELECT 0x200000, DESELECT 0x400000 among the field flags
    ScreenAttribute attribute;
    bool operator==(const CellAttribute&) const = default;
};

// Attributes by internal cell position, stored as disjoint ranges; a later
// range replaces what it covers of earlier ones.
class AttributeRanges {
  public:
    void set(int64_t first, int64_t last, const CellAttribute& value);
    void clear(int64_t first, int64_t last);
    void clearAll() { ranges_.clear(); }
    // The attribute of a cell; null when none is set.
    const CellAttribute* find(int64_t cell) const;
    size_t rangeCount() const { return ranges_.size(); }

  private:
    struct Range {
        int64_t last;
        CellAttribute value;
    };
    void cut(int64_t first, int64_t last);
    std::map<int64_t, Range> ranges_;  // by first cell
};

// One column: what HEADERS declared and the values the program loaded.
struct ColumnSpec {
    std::string heading;
    std::string specification;
    int width = 0;       // in characters; 0 hides the column
    int pixelWidth = 0;
    cfld field;          // the parsed specification
    int dataType = DATATYPE_UNSPECIFIED;
    bool numeric = false;  // the column has received a number
    std::vector<double> numbers;       // numeric columns
    std::vector<std::string> strings;  // string and untyped columns
};

// The multi-cell table.
class MultiCellModel : public MultiDataControl {
  public:
    MultiCellModel();
    ~MultiCellModel() override = default;

    // The program's index base: its numbers minus the base are 0-based.
    void setIndexBase(int base) { indexBase_ = base; }
    int indexBase() const { return indexBase_; }
    // Texts of FILTER WORD matching end at these characters.
    static void setFilterDelimiters(const std::string& delimiters);

    // ---- the multi-data contract ----
    int beginTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) override;
    int transferCell(MultiDataField& field, int64_t index, StackedDataInfo& data, uint32_t use,
                     uint32_t mode) override;
    int endTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) override;
    int showData(MultiDataField& field) override;
    int prepareInput(MultiDataField& field) override;
    int readInputData(MultiDataField& field) override;

    // ---- shape ----
    int internalRowCount() const { return internalRowCount_; }
    int internalColCount() const { return internalColCount_; }
    int displayRowCount() const { return displayRowCount_; }
    int displayColCount() const { return displayColCount_; }
    bool hasHeaders() const { return haveHeaders_; }
    const ColumnSpec& column(int internalColumn) const { return columns_[size_t(internalColumn)]; }
    bool validDisplayPosition(int64_t p) const;
    bool validInternalPosition(int64_t p) const;
    bool validCursorIndex(int64_t p) const { return p == 0 || validDisplayPosition(p); }
    // -1 when out of range; displayToInternal asserts nothing and gives -1 too.
    int64_t displayToInternal(int64_t displayPosition) const;
    int64_t internalToDisplay(int64_t internalPosition) const;
    int internalRowOfDisplayRow(int displayRow) const;
    int displayRowOfInternalRow(int internalRow) const;  // -1 hidden
    int internalColumnOfDisplayColumn(int displayColumn) const;
    int displayColumnOfInternalColumn(int internalColumn) const;  // -1 hidden

    // ---- cell values ----
    // The cell's text as its column's format shows it ("" for a column
    // without values).
    std::string cellText(int internalRow, int internalColumn) const;
    std::string displayCellText(int displayRow, int displayColumn) const;
    // The user's edit of a cell: stored as a program value would be, and the
    // cell joins the changed cells. 0 or an error (2 for a number column given
    // no number; 58 for a text beyond the column's length).
    int editCell(int displayRow, int displayColumn, const std::string& text);
    const std::vector<int64_t>& changedCells() const { return changedCells_; }
    const CellAttribute* cellAttribute(int64_t internalPosition) const { return attributes_.find(internalPosition); }
    const AttributeRanges& attributeRanges() const { return attributes_; }
    bool gridLines() const { return gridLines_; }

    // ---- sorting, filtering, search ----
    // Sorts by an internal column (stable; the cursor stays on its cell).
    void sortByColumn(int internalColumn, bool ascending);
    // A click on a column heading: ascending, or descending when the column
    // already is the ascending sort column; nothing when the HEADERS field
    // carried NOSORT. False when it did not sort.
    bool headingClicked(int displayColumn);
    bool noSort() const { return noSort_; }
    int sortColumn() const { return sortColumn_; }
    bool sortAscending() const { return sortAscending_; }
    int sortKey(int internalColumn) const { return sortKeys_[size_t(internalColumn)]; }
    // A FILTER field's text: column as the program numbers it, or -1 for the
    // whole row; kind MD_FILTER_LEADING/WORD/ALL; mode RM_CASE or RM_NOCASE.
    void applyFilter(const std::string& text, int programColumn, uint32_t kind, uint32_t mode);
    // A SEARCH field's text: moves the cursor to the nearest row of the sort
    // column; nothing without a sort column.
    void typeAheadSearch(const std::string& text);

    // ---- cursor, next cell, selection ----
    int64_t cursorPosition() const { return cursor_; }
    int64_t nextCellPosition() const { return nextCell_; }
    bool requestNextCell(int64_t displayPosition, bool force);
    void applyNextCell();
    void moveBy(int rows, int columns, bool force);
    // The program's cell number: -1 when it is no cell or its row is hidden,
    // else the display position the cursor moved to.
    virtual int64_t moveToIndex(int64_t programCellNumber);
    bool leaveAtEdges() const { return leaveAtEdges_; }
    bool selectOne() const { return selectOne_; }
    // The selection in display positions; the controls that keep their own
    // selection override selectedDisplayPositions.
    void selectDisplayPosition(int64_t displayPosition, bool add);
    virtual std::vector<int64_t> selectedDisplayPositions() const;
    // The list's Space: the cursor's row joins the selection when it is not
    // selected (with select-one it then is the only one), and leaves it when
    // it is selected and select-one is off.
    void toggleCursorRow();
    // A shifted move to a display position: the cursor goes there and the
    // selection becomes the block from the anchor (the cursor where the
    // shifted moves began) to it; whole rows in a list.
    void extendSelectionTo(int64_t displayPosition);
    // The cell being edited: its column's field and its text, for the field
    // editor; 886 without cells.
    int cursorCell(int* internalRow, int* internalColumn);

    // The subscripts of the last read (internal positions, or rows).
    const std::vector<int64_t>& subscripts() const { return subscripts_; }

    // ---- view operations (the controls override them) ----
    virtual void enableEditing(bool) {}
    virtual void setDisplayColCount(int count);
    virtual void changeDisplayRows(int start, int count, int mode, int newDisplayRowCount);
    virtual void layoutColumns() {}
    virtual void setCellAttributes(int64_t first, int64_t last, const CellAttribute& attribute);
    virtual void clearCellAttributes(int64_t first, int64_t last);
    virtual void selectCursor() {}
    virtual void refreshFocusHighlight() {}
    virtual void setCursor(int64_t displayPosition, bool force);
    virtual void clearSelection() {
        selection_.clear();
        selectionAnchor_ = -1;
    }
    // The selection of one display row (a list's row, a grid's cells of it).
    virtual void setRowSelected(int displayRow, bool selected);
    // The selection becomes the block between two display positions.
    virtual void selectBlock(int64_t from, int64_t to);
    virtual void refreshColumnAttributes(int) {}
    virtual void setHeaderColours(const ScreenAttribute&) {}
    virtual void setGridLines(bool on) { gridLines_ = on; }
    // The list control reads and colours whole rows.
    virtual bool rowsOnly() const { return false; }

    // Row changes: modes 0 append after start, 1 insert in front, 2 insert at
    // start, 3 delete at start (count negative), 4 replace all, 5 none.
    enum RowChange { ROWS_APPEND = 0, ROWS_PREPEND = 1, ROWS_INSERT = 2, ROWS_DELETE = 3, ROWS_REPLACE = 4,
                     ROWS_NONE = 5 };
    void changeInternalRows(int start, int count, int mode);

  protected:
    int buildSubscripts(MultiDataField& field, uint32_t use, uint32_t mode, int order);

  private:
    int storeCell(int row, int column, StackedDataInfo& data);
    int storeValue(ColumnSpec& c, int row, bool isNumber, double number, const std::string& text);
    int readCell(int row, int column, StackedDataInfo& data);
    void releaseColumns();
    void rebuildColumnMaps();
    void dropRowMaps();
    void rebuildRowMaps();
    void resetSort();
    void sortRows(int internalColumn, bool ascending);
    int compareRows(int column, int a, int b) const;
    int rangeBounds(MultiDataField& field, size_t i, bool rows, int64_t* start, int64_t* count) const;
    void clampCursorAndNext(int oldColCount);

    int indexBase_ = 0;
    int displayColCount_ = 0, displayRowCount_ = 0, internalRowCount_ = 0, internalColCount_ = 0;
    bool haveHeaders_ = false;
    std::vector<ColumnSpec> columns_;
    std::vector<int> rowOrder_;               // empty: natural order
    std::vector<uint8_t> rowMask_;            // empty: every row shown
    std::vector<uint8_t> pendingMask_;
    std::vector<int> displayToInternalRow_;   // empty: identity
    std::vector<int> internalToDisplayRow_;
    std::vector<int> displayToInternalCol_, internalToDisplayCol_;
    std::vector<int64_t> subscripts_;
    std::vector<int64_t> changedCells_;
    int64_t savedCursorCell_ = 0;
    int64_t cursor_ = 0;
    int64_t nextCell_ = 0;
    bool force_ = false;
    std::vector<int> sortKeys_;
    std::vector<double> pendingSortKeys_;
    bool havePendingSortKeys_ = false;
    bool leaveAtEdges_ = false, selectOne_ = false;
    int appendStartRow_ = 0, loadRowCount_ = 0;
    int64_t attributeFirst_ = 0, attributeLast_ = 0;  // the ATTR triple being received
    std::vector<int64_t> rangeStarts_, rangeLengths_;
    size_t currentRange_ = 0;
    int64_t rangePosition_ = 0;
    int sortColumn_ = -1;
    bool sortAscending_ = true;
    bool gridLines_ = true;
    AttributeRanges attributes_;
    std::set<int64_t> selection_;
    int64_t selectionAnchor_ = -1;  // where shifted moves began; -1 none
    bool noSort_ = false;
};

}  // namespace lmclient
