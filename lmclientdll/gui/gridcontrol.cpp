// Grid and list controls over the multi-cell table (see gridcontrol.h).
#include "gridcontrol.h"

#include "testevents.h"
#include "textcodec.h"
#include "textpaint.h"

#include <wx/dcclient.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>

namespace lmclient::wx {

namespace {

wxColour rgb(uint32_t value) { return wxColour((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF); }

// The colours a cell attribute gives; false when it gives none.
bool foregroundOf(const ScreenAttribute& a, wxColour* colour) {
    if (a.flags & 0x100000) *colour = rgb(uint32_t(a.foreground));
    else if (a.flags & 0xF) *colour = rgb(paletteColour(int(a.flags & 0xF)));
    else return false;
    return true;
}

bool backgroundOf(const ScreenAttribute& a, wxColour* colour) {
    if (a.flags & 0x200000) *colour = rgb(uint32_t(a.background));
    else if (a.flags & 0xF0) *colour = rgb(paletteColour(int((a.flags >> 4) & 0xF)));
    else return false;
    return true;
}

}  // namespace

GridFromwxGrid::GridFromwxGrid(wxWindow* parent, GridControl* owner)
    : wxGrid(parent, wxID_ANY, wxDefaultPosition, parent->GetClientSize(), wxWANTS_CHARS), owner_(owner) {}

// ---- the virtual table ----------------------------------------------------------------------

int GridTable::GetNumberRows() { return owner_->displayRowCount(); }
int GridTable::GetNumberCols() { return owner_->displayColCount(); }

wxString GridTable::GetValue(int row, int col) { return toWx(owner_->displayCellText(row, col)); }

void GridTable::SetValue(int row, int col, const wxString& value) {
    // The in-place editor's text, stored as the program would store it; a
    // value the column cannot take is refused with the bell.
    if (owner_->editCell(row, col, fromWx(value)) != 0) wxBell();
}

wxString GridTable::GetColLabelValue(int col) {
    int column = owner_->internalColumnOfDisplayColumn(col);
    return column < 0 ? wxString() : toWx(owner_->column(column).heading);
}

wxGridCellAttr* GridTable::GetAttr(int row, int col, wxGridCellAttr::wxAttrKind) {
    return owner_->cellAttr(row, col);
}

// ---- the control -------------------------------------------------------------------------

GridControl::GridControl(wxWindow* parent, const wxPoint& position, const wxSize& size, bool list)
    : wxPanel(parent, wxID_ANY, position, size, wxWANTS_CHARS, "LM Grid Base"), list_(list) {
    grid_ = new GridFromwxGrid(this, this);
    table_ = new GridTable(this);
    grid_->SetTable(table_, true, list ? wxGrid::wxGridSelectRows : wxGrid::wxGridSelectCells);
    grid_->HideRowLabels();
    grid_->SetColLabelAlignment(wxALIGN_CENTRE, wxALIGN_CENTRE);
    grid_->SetMargins(0, 0);
    grid_->EnableEditing(false);
    grid_->SetGridLineColour(*wxBLUE);
    grid_->EnableGridLines(!list);
    setGridLines(!list);
    if (list) {
        grid_->DisableDragRowSize();
        grid_->DisableDragColSize();
        grid_->SetCellHighlightPenWidth(3);
    } else {
        grid_->SetCellHighlightPenWidth(2);
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid_, 1, wxEXPAND);
    SetSizer(sizer);
    grid_->Bind(wxEVT_GRID_LABEL_LEFT_CLICK, &GridControl::onHeadingClick, this);
    grid_->Bind(wxEVT_GRID_CELL_CHANGED, &GridControl::onCellChanged, this);
    grid_->Bind(wxEVT_GRID_SELECT_CELL, &GridControl::onSelectCell, this);
    grid_->Bind(wxEVT_GRID_RANGE_SELECTED, &GridControl::onRangeSelected, this);
    // While its field is not in input the grid ignores drags over its cells
    // (no selection by dragging).
    grid_->GetGridWindow()->Bind(wxEVT_MOTION, [this](wxMouseEvent& event) {
        if (event.Dragging() && active && !active()) return;
        event.Skip();
    });
    grid_->Bind(wxEVT_GRID_CELL_LEFT_CLICK, &GridControl::onCellClick, this);
    grid_->Bind(wxEVT_GRID_CELL_LEFT_DCLICK, [this](wxGridEvent& e) { onMouseCode(e, 0xB100); });
    grid_->Bind(wxEVT_GRID_CELL_RIGHT_CLICK, [this](wxGridEvent& e) { onMouseCode(e, 0xB400); });
    grid_->Bind(wxEVT_GRID_LABEL_RIGHT_CLICK, [this](wxGridEvent& e) { onMouseCode(e, 0xB400); });
    grid_->Bind(wxEVT_GRID_CELL_RIGHT_DCLICK, [this](wxGridEvent& e) { onMouseCode(e, 0xB500); });
    grid_->Bind(wxEVT_GRID_LABEL_RIGHT_DCLICK, [this](wxGridEvent& e) { onMouseCode(e, 0xB500); });
    Bind(wxEVT_SIZE, &GridControl::onSize, this);
}

GridControl::~GridControl() = default;

GridControl* makeGridControl(wxWindow* parent, const wxPoint& position, const wxSize& size) {
    return new GridControl(parent, position, size, false);
}

GridControl* makeListControl(wxWindow* parent, const wxPoint& position, const wxSize& size) {
    return new GridControl(parent, position, size, true);
}

void GridControl::notify(int id, int position, int count) {
    if (count <= 0) return;
    // An append names only the count.
    bool append = id == wxGRIDTABLE_NOTIFY_ROWS_APPENDED || id == wxGRIDTABLE_NOTIFY_COLS_APPENDED;
    wxGridTableMessage message(table_, id, append ? count : position, append ? 0 : count);
    grid_->ProcessTableMessage(message);
}

wxGridCellAttr* GridControl::cellAttr(int row, int col) {
    auto* attr = new wxGridCellAttr();
    int column = internalColumnOfDisplayColumn(col);
    int internalRow = internalRowOfDisplayRow(row);
    if (column >= 0 && column < internalColCount()) {
        // Numbers align right, texts by their specification.
        const ColumnSpec& c = this->column(column);
        int align = c.dataType == DATATYPE_NUMERIC ? wxALIGN_RIGHT
                    : (c.field.typeFlags & 0x1) ? wxALIGN_CENTRE
                    : (c.field.typeFlags & 0x2) && c.dataType != DATATYPE_NUMERIC ? wxALIGN_RIGHT
                                                                                  : wxALIGN_LEFT;
        attr->SetAlignment(align, wxALIGN_CENTRE);
        if (internalRow >= 0) {
            if (const CellAttribute* a = cellAttribute(int64_t(internalRow) * internalColCount() + column)) {
                wxColour colour;
                if (foregroundOf(a->attribute, &colour)) attr->SetTextColour(colour);
                if (backgroundOf(a->attribute, &colour)) attr->SetBackgroundColour(colour);
                if (a->flags & 0x8) attr->SetReadOnly(true);  // PROTECT
            }
        }
    }
    return attr;
}

void GridControl::enableEditing(bool on) {
    if (list_) return;
    if (!on && grid_->IsCellEditControlEnabled()) grid_->DisableCellEditControl();
    grid_->EnableEditing(on);
}

void GridControl::setDisplayColCount(int count) {
    int old = displayColCount();
    MultiCellModel::setDisplayColCount(count);
    if (count < old) notify(wxGRIDTABLE_NOTIFY_COLS_DELETED, 0, old - count);
    else notify(wxGRIDTABLE_NOTIFY_COLS_APPENDED, old, count - old);
}

void GridControl::changeDisplayRows(int start, int count, int mode, int newCount) {
    enableEditing(false);
    int old = displayRowCount();
    MultiCellModel::changeDisplayRows(start, count, mode, newCount);
    if (newCount < old) notify(wxGRIDTABLE_NOTIFY_ROWS_DELETED, 0, old - newCount);
    else if (newCount > old) notify(wxGRIDTABLE_NOTIFY_ROWS_APPENDED, old, newCount - old);
    grid_->ForceRefresh();
}

void GridControl::layoutColumns() {
    int columns = displayColCount();
    if (columns == 0) return;
    wxClientDC dc(grid_);
    dc.SetFont(grid_->GetDefaultCellFont());
    int charWidth = std::max(1, int(dc.GetCharWidth()));
    int available = grid_->GetClientSize().GetWidth();
    int widthInCells = std::max(1, GetClientSize().GetWidth() / charWidth);
    std::vector<int> widths(static_cast<size_t>(columns), 0);
    int sum = 0;
    for (int d = 0; d < columns; ++d) {
        int chars = std::max(1, std::min(column(internalColumnOfDisplayColumn(d)).width, widthInCells - 3));
        widths[size_t(d)] = chars * charWidth + 8;  // the cell's margins
        sum += widths[size_t(d)];
    }
    if (sum < available && sum > 0) {
        // The spare width is shared in proportion to the columns' widths.
        double carry = 0;
        int spare = available - sum;
        for (int& w : widths) {
            double share = double(spare) * w / sum + carry;
            int whole = int(share);
            carry = share - whole;
            if (carry > 0.5) {
                ++whole;
                carry -= 1;
            }
            w += whole;
        }
    }
    grid_->BeginBatch();
    for (int d = 0; d < columns; ++d) grid_->SetColSize(d, widths[size_t(d)]);
    grid_->EndBatch();
}

void GridControl::setCellAttributes(int64_t first, int64_t last, const CellAttribute& attribute) {
    MultiCellModel::setCellAttributes(first, last, attribute);
    if (attribute.flags & (0x200000 | 0x400000)) {
        // SELECT and DESELECT change the selection of the cells shown.
        int64_t end = std::min<int64_t>(last, int64_t(internalRowCount()) * internalColCount() - 1);
        for (int64_t cell = std::max<int64_t>(first, 0); cell <= end; ++cell) {
            int64_t p = internalToDisplay(cell);
            if (p < 0) continue;
            int row = int(p / displayColCount()), col = int(p % displayColCount());
            if (attribute.flags & 0x200000) {
                if (list_) grid_->SelectRow(row, true);
                else grid_->SelectBlock(row, col, row, col, true);
            } else {
                grid_->DeselectCell(row, col);
            }
        }
    }
    grid_->ForceRefresh();
}

void GridControl::clearCellAttributes(int64_t first, int64_t last) {
    MultiCellModel::clearCellAttributes(first, last);
    grid_->ForceRefresh();
}

void GridControl::selectCursor() {
    if (displayRowCount() == 0 || displayColCount() == 0) return;
    int64_t p = validDisplayPosition(cursorPosition()) ? cursorPosition() : 0;
    int row = int(p / displayColCount()), col = int(p % displayColCount());
    grid_->ClearSelection();
    if (list_) grid_->SelectRow(row);
    else grid_->SelectBlock(row, col, row, col);
}

void GridControl::setCursor(int64_t p, bool force) {
    if (list_ && !activated_) return;
    MultiCellModel::setCursor(p, force);
    if (!validDisplayPosition(p)) return;
    int row = int(p / displayColCount()), col = int(p % displayColCount());
    moving_ = true;
    grid_->SetGridCursor(row, col);
    grid_->MakeCellVisible(row, col);
    moving_ = false;
    if (force) {
        if (list_) {
            grid_->ClearSelection();
            grid_->SelectRow(row);
        } else {
            clearSelection();
        }
    }
}

void GridControl::clearSelection() {
    MultiCellModel::clearSelection();
    if (grid_ && grid_->IsSelection()) grid_->ClearSelection();
}

void GridControl::setRowSelected(int row, bool selected) {
    if (row < 0 || row >= displayRowCount()) return;
    if (selected) grid_->SelectRow(row, true);
    else grid_->DeselectRow(row);
    grid_->ForceRefresh();
}

void GridControl::selectBlock(int64_t from, int64_t to) {
    MultiCellModel::selectBlock(from, to);
    int columns = displayColCount();
    if (columns == 0 || !validDisplayPosition(from) || !validDisplayPosition(to)) return;
    int top = int(std::min(from, to) / columns), bottom = int(std::max(from, to) / columns);
    int left = list_ ? 0 : int(std::min(from % columns, to % columns));
    int right = list_ ? columns - 1 : int(std::max(from % columns, to % columns));
    grid_->ClearSelection();
    grid_->SelectBlock(top, left, bottom, right);
    grid_->ForceRefresh();
}

void GridControl::setGridLines(bool on) {
    MultiCellModel::setGridLines(on);
    if (grid_) grid_->EnableGridLines(on);
}

std::vector<int64_t> GridControl::selectedDisplayPositions() const {
    std::vector<int64_t> positions;
    int columns = displayColCount();
    if (columns == 0) return positions;
    for (const wxGridBlockCoords& block : grid_->GetSelectedBlocks()) {
        for (int r = block.GetTopRow(); r <= block.GetBottomRow(); ++r) {
            if (list_) {
                positions.push_back(int64_t(r) * columns);
                continue;
            }
            for (int c = block.GetLeftCol(); c <= block.GetRightCol(); ++c) positions.push_back(int64_t(r) * columns + c);
        }
    }
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    return positions;
}

int64_t GridControl::moveToIndex(int64_t number) {
    if (!list_) return MultiCellModel::moveToIndex(number);
    int64_t row = number - indexBase();
    if (row < 0 || row >= internalRowCount()) return row;
    int display = displayRowOfInternalRow(int(row));
    if (display < 0) return -1;
    requestNextCell(int64_t(display) * displayColCount(), true);
    applyNextCell();
    return int64_t(display) * displayColCount();
}

int GridControl::prepareInput(MultiDataField& field) {
    if (list_ && !activated_) {
        activated_ = true;
        if (displayRowCount() > 0 && displayColCount() > 0) setCursor(cursorPosition(), true);
    }
    int rc = MultiCellModel::prepareInput(field);
    if (rc == 0 && !list_ && !(field.flags & MDF_PROTECT)) enableEditing(true);
    return rc;
}

int GridControl::showData(MultiDataField& field) {
    grid_->BeginBatch();
    int rc = MultiCellModel::showData(field);
    grid_->EndBatch();
    grid_->ForceRefresh();
    return rc;
}

void GridControl::onHeadingClick(wxGridEvent& event) {
    if (event.GetCol() >= 0 && headingClicked(event.GetCol())) grid_->ForceRefresh();
    // Tests hear the order the table took (unchanged with NOSORT).
    signalTestEvent("grid sorted by %d %s", sortColumn(), sortAscending() ? "up" : "down");
}

void GridControl::onCellClick(wxGridEvent& event) {
    // The grid moves its cursor (and with Control or Shift its selection)
    // itself; the click tells the field input where the user went.
    event.Skip();
    if (!queueKey) return;
    bool inInput = active && active();
    if (inInput && displayColCount() > 0 && event.GetRow() >= 0 && event.GetCol() >= 0) {
        bool plain = !event.ControlDown() && !event.ShiftDown();
        requestNextCell(int64_t(event.GetRow()) * displayColCount() + event.GetCol(), plain);
    }
    queueKey(0xB000);
}

void GridControl::onMouseCode(wxGridEvent& event, int32_t code) {
    event.Skip();
    if (queueKey) queueKey(code);
}

void GridControl::onCellChanged(wxGridEvent& event) {
    grid_->RefreshBlock(event.GetRow(), event.GetCol(), event.GetRow(), event.GetCol());
    event.Skip();
}

void GridControl::onSelectCell(wxGridEvent& event) {
    // The user moved the grid's cursor (a click or the grid's own keys).
    if (!moving_ && event.GetRow() >= 0 && event.GetCol() >= 0 && displayColCount() > 0)
        MultiCellModel::setCursor(int64_t(event.GetRow()) * displayColCount() + event.GetCol(), false);
    event.Skip();
}

void GridControl::keepOneRowSelected() {
    // With SELONE the selection is the cursor's row alone: a Ctrl or Shift
    // click, or a drag, that selected more is cut back to it.
    if (keepingOne_ || !selectOne() || displayColCount() == 0) return;
    int64_t row = cursorPosition() / displayColCount();
    bool other = false;
    for (int64_t p : selectedDisplayPositions())
        if (p / displayColCount() != row) other = true;
    if (!other) return;
    keepingOne_ = true;
    selectCursor();
    keepingOne_ = false;
}

void GridControl::onRangeSelected(wxGridRangeSelectEvent& event) {
    event.Skip();
    // The grid has its new selection by now.
    if (event.Selecting()) keepOneRowSelected();
}

void GridControl::onSize(wxSizeEvent& event) {
    event.Skip();
    CallAfter([this] { layoutColumns(); });
}

}  // namespace lmclient::wx
