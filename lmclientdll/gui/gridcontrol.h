// Grid and list controls: a wxGrid that asks the multi-cell table for its
// rows, columns, texts, headings and cell colours (the control is the grid's
// virtual table, so 100,000 rows cost no copy), follows the table's row and
// column changes, sorts on a heading click, and hands the user's edits and
// selection back to the table.
//
// The field code makes one with makeGridControl or makeListControl in the
// window that holds the field and reaches its table through model().
#pragma once

#include "multicell.h"

#include <wx/grid.h>
#include <wx/panel.h>

#include <functional>

namespace lmclient::wx {

class GridControl;

// The grid widget itself; the control is its table.
class GridFromwxGrid : public wxGrid {
  public:
    GridFromwxGrid(wxWindow* parent, GridControl* owner);

  private:
    GridControl* owner_;
};

// The grid's virtual table: rows, columns, texts, headings and colours come
// from the control's multi-cell table at the moment the grid draws them.
class GridTable : public wxGridTableBase {
  public:
    explicit GridTable(GridControl* owner) : owner_(owner) {}
    int GetNumberRows() override;
    int GetNumberCols() override;
    wxString GetValue(int row, int col) override;
    void SetValue(int row, int col, const wxString& value) override;
    bool IsEmptyCell(int, int) override { return false; }
    wxString GetColLabelValue(int col) override;
    wxGridCellAttr* GetAttr(int row, int col, wxGridCellAttr::wxAttrKind kind) override;
    bool CanHaveAttributes() override { return true; }
    // Row and column changes only tell the grid.
    bool InsertRows(size_t, size_t) override { return true; }
    bool AppendRows(size_t) override { return true; }
    bool DeleteRows(size_t, size_t) override { return true; }
    bool InsertCols(size_t, size_t) override { return true; }
    bool AppendCols(size_t) override { return true; }
    bool DeleteCols(size_t, size_t) override { return true; }

  private:
    GridControl* owner_;
};

class GridControl : public wxPanel, public MultiCellModel {
  public:
    // list: whole rows are selected and cells never edited.
    GridControl(wxWindow* parent, const wxPoint& position, const wxSize& size, bool list);
    ~GridControl() override;

    MultiCellModel& model() { return *this; }
    wxGrid* grid() { return grid_; }
    bool isList() const { return list_; }
    // Mouse codes go to the keyboard with the control as their origin:
    // 0xB000 a left click (on a control not in input, the click that makes
    // its field current), 0xB100 a double click, 0xB400 a right click,
    // 0xB500 a right double click.
    std::function<void(int32_t code)> queueKey;
    // Whether the control's field is in input.
    std::function<bool()> active;
    // The attribute the grid draws a display cell with (a new reference).
    wxGridCellAttr* cellAttr(int row, int col);

    // ---- the table's view operations ----
    void enableEditing(bool on) override;
    void setDisplayColCount(int count) override;
    void changeDisplayRows(int start, int count, int mode, int newDisplayRowCount) override;
    void layoutColumns() override;
    void setCellAttributes(int64_t first, int64_t last, const CellAttribute& attribute) override;
    void clearCellAttributes(int64_t first, int64_t last) override;
    void selectCursor() override;
    void setCursor(int64_t displayPosition, bool force) override;
    void clearSelection() override;
    void setRowSelected(int displayRow, bool selected) override;
    void selectBlock(int64_t from, int64_t to) override;
    void setGridLines(bool on) override;
    std::vector<int64_t> selectedDisplayPositions() const override;
    bool rowsOnly() const override { return list_; }
    int64_t moveToIndex(int64_t programCellNumber) override;
    int prepareInput(MultiDataField& field) override;
    int showData(MultiDataField& field) override;

  private:
    void onHeadingClick(wxGridEvent& event);
    void onCellClick(wxGridEvent& event);
    void onMouseCode(wxGridEvent& event, int32_t code);
    void onCellChanged(wxGridEvent& event);
    void onSelectCell(wxGridEvent& event);
    void onRangeSelected(wxGridRangeSelectEvent& event);
    void keepOneRowSelected();
    void onSize(wxSizeEvent& event);
    void notify(int id, int position, int count);

    GridFromwxGrid* grid_ = nullptr;
    bool list_ = false;
    bool activated_ = false;  // a list shows its cursor only once it took part in an input
    bool moving_ = false;     // the control itself moves the grid's cursor
    bool keepingOne_ = false;  // the select-one upkeep runs (no second round inside it)
    GridTable* table_ = nullptr;  // owned by the grid
};

// The factory's entry points: a grid or list control at a position in pixels.
GridControl* makeGridControl(wxWindow* parent, const wxPoint& position, const wxSize& size);
GridControl* makeListControl(wxWindow* parent, const wxPoint& position, const wxSize& size);

}  // namespace lmclient::wx
