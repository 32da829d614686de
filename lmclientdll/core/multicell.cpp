// The table behind grid and list controls (see multicell.h).
#include "multicell.h"

#include "numtext.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cmath>
#include <cstring>
#include <numeric>

namespace lmclient {

namespace {

std::string s_filterDelimiters = " \"\t\r\n\\,.;:(){}[]!@#$%^&*-_=+/?|`~<>";

// Byte order over the shorter length, then the shorter first.
int compareSpans(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    int c = n ? std::memcmp(a.data(), b.data(), n) : 0;
    if (c != 0) return c < 0 ? -1 : 1;
    return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

char lower(char c) { return char(std::tolower(uint8_t(c))); }

int compareBlind(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        char x = lower(a[i]), y = lower(b[i]);
        if (x != y) return uint8_t(x) < uint8_t(y) ? -1 : 1;
    }
    return 0;
}

size_t commonPrefixBlind(const std::string& a, const std::string& b) {
    size_t n = std::min(a.size(), b.size()), i = 0;
    while (i < n && lower(a[i]) == lower(b[i])) ++i;
    return i;
}

bool matchAt(const std::string& text, size_t at, const std::string& filter, bool caseBlind) {
    if (at + filter.size() > text.size()) return false;
    for (size_t i = 0; i < filter.size(); ++i) {
        char a = text[at + i], b = filter[i];
        if (caseBlind ? lower(a) != lower(b) : a != b) return false;
    }
    return true;
}

bool filterMatches(const std::string& text, const std::string& filter, uint32_t kind, bool caseBlind) {
    if (text.size() < filter.size()) return false;
    if (kind == MD_FILTER_LEADING) return matchAt(text, 0, filter, caseBlind);
    for (size_t at = 0; at + filter.size() <= text.size(); ++at) {
        if (kind == MD_FILTER_WORD && at > 0) {
            char before = text[at - 1];
            bool delimiter = s_filterDelimiters.find(before) != std::string::npos;
            bool apostrophe = before == '\'' && (at == 1 || !std::isalnum(uint8_t(text[at - 2])));
            if (!delimiter && !apostrophe) continue;
        }
        if (matchAt(text, at, filter, caseBlind)) return true;
    }
    return false;
}

// A column's specification: the type and attribute parts of a field
// specification without its position.
int parseColumnSpec(cfld& field, const std::string& text) {
    FieldWindow anywhere{1, 1 << 20};
    return parseFieldSpec(field, "1,1," + text, anywhere);
}

// A cell attribute specification ("R/W:B", "^SELECT" ...).
int parseCellAttributes(const std::string& text, CellAttribute* out) {
    cfld field;
    FieldWindow anywhere{1, 1 << 20};
    int rc = parseFieldSpec(field, "1,1,C 1," + text, anywhere);
    if (rc != 0) return rc;
    out->flags = field.attrFlags;
    out->attribute = field.attribute;
    return 0;
}

// A cell, row or column number of the program's, held within +-2^31 (a
// number beyond lies outside every table; products with column counts stay
// within 64 bits).
int64_t programIndex(double value) {
    if (!(value == value)) return INT32_MIN;
    return int64_t(std::clamp(value, double(INT32_MIN), double(INT32_MAX)));
}

double roundToDecimals(double value, int decimals) {
    if (!std::isfinite(value) || std::fabs(value) >= 1e15) return value;
    double scale = std::pow(10.0, decimals);
    double r = std::round(value * scale) / scale;
    return std::isfinite(r) ? r : value;
}

}  // namespace

void MultiCellModel::setFilterDelimiters(const std::string& delimiters) {
    s_filterDelimiters = delimiters.empty() ? " \"\t\r\n\\,.;:(){}[]!@#$%^&*-_=+/?|`~<>" : delimiters;
}

// ---- attribute ranges ----------------------------------------------------------------------

void AttributeRanges::cut(int64_t first, int64_t last) {
    auto it = ranges_.upper_bound(first);
    if (it != ranges_.begin()) --it;
    while (it != ranges_.end() && it->first <= last) {
        int64_t start = it->first;
        Range r = it->second;
        if (r.last < first) {
            ++it;
            continue;
        }
        it = ranges_.erase(it);
        if (start < first) ranges_.emplace(start, Range{first - 1, r.value});
        if (r.last > last) {
            ranges_.emplace(last + 1, Range{r.last, r.value});
            break;
        }
    }
}

void AttributeRanges::set(int64_t first, int64_t last, const CellAttribute& value) {
    if (last < first) return;
    cut(first, last);
    ranges_.emplace(first, Range{last, value});
}

void AttributeRanges::clear(int64_t first, int64_t last) {
    if (last >= first) cut(first, last);
}

const CellAttribute* AttributeRanges::find(int64_t cell) const {
    auto it = ranges_.upper_bound(cell);
    if (it == ranges_.begin()) return nullptr;
    --it;
    return cell <= it->second.last ? &it->second.value : nullptr;
}

// ---- shape and maps ------------------------------------------------------------------------

MultiCellModel::MultiCellModel() = default;

bool MultiCellModel::validDisplayPosition(int64_t p) const {
    return p >= 0 && p <= int64_t(displayRowCount_) * displayColCount_ - 1;
}

bool MultiCellModel::validInternalPosition(int64_t p) const {
    return p >= 0 && p <= int64_t(internalRowCount_) * internalColCount_ - 1;
}

int MultiCellModel::internalRowOfDisplayRow(int displayRow) const {
    if (displayRow < 0 || displayRow >= displayRowCount_) return -1;
    return displayToInternalRow_.empty() ? displayRow : displayToInternalRow_[size_t(displayRow)];
}

int MultiCellModel::displayRowOfInternalRow(int internalRow) const {
    if (internalRow < 0 || internalRow >= internalRowCount_) return -1;
    return internalToDisplayRow_.empty() ? internalRow : internalToDisplayRow_[size_t(internalRow)];
}

int MultiCellModel::internalColumnOfDisplayColumn(int displayColumn) const {
    if (displayColumn < 0 || size_t(displayColumn) >= displayToInternalCol_.size()) return -1;
    return displayToInternalCol_[size_t(displayColumn)];
}

int MultiCellModel::displayColumnOfInternalColumn(int internalColumn) const {
    if (internalColumn < 0 || size_t(internalColumn) >= internalToDisplayCol_.size()) return -1;
    return internalToDisplayCol_[size_t(internalColumn)];
}

int64_t MultiCellModel::displayToInternal(int64_t p) const {
    if (!validDisplayPosition(p)) return -1;
    int row = internalRowOfDisplayRow(int(p / displayColCount_));
    int col = internalColumnOfDisplayColumn(int(p % displayColCount_));
    if (row < 0 || col < 0) return -1;
    return int64_t(row) * internalColCount_ + col;
}

int64_t MultiCellModel::internalToDisplay(int64_t p) const {
    if (!validInternalPosition(p)) return -1;
    int row = displayRowOfInternalRow(int(p / internalColCount_));
    int col = displayColumnOfInternalColumn(int(p % internalColCount_));
    if (row < 0 || col < 0) return -1;
    return int64_t(row) * displayColCount_ + col;
}

void MultiCellModel::setDisplayColCount(int count) {
    int old = displayColCount_;
    displayColCount_ = count;
    clampCursorAndNext(old);
}

void MultiCellModel::clampCursorAndNext(int oldColCount) {
    auto keep = [&](int64_t p) -> int64_t {
        if (oldColCount <= 0 || displayColCount_ <= 0 || displayRowCount_ <= 0) return 0;
        int64_t row = std::min<int64_t>(p / oldColCount, displayRowCount_ - 1);
        int64_t col = std::min<int64_t>(p % oldColCount, displayColCount_ - 1);
        return row * displayColCount_ + col;
    };
    cursor_ = keep(cursor_);
    nextCell_ = keep(nextCell_);
}

void MultiCellModel::changeDisplayRows(int, int, int, int newDisplayRowCount) {
    displayRowCount_ = newDisplayRowCount;
    if (!validCursorIndex(cursor_)) cursor_ = 0;
    if (!validCursorIndex(nextCell_)) nextCell_ = 0;
}

void MultiCellModel::setCursor(int64_t displayPosition, bool force) {
    cursor_ = displayPosition;
    if (force) selectionAnchor_ = -1;  // a plain move ends a shifted selection
}

void MultiCellModel::setCellAttributes(int64_t first, int64_t last, const CellAttribute& attribute) {
    attributes_.set(first, last, attribute);
}

void MultiCellModel::clearCellAttributes(int64_t first, int64_t last) { attributes_.clear(first, last); }

void MultiCellModel::rebuildColumnMaps() {
    displayToInternalCol_.clear();
    internalToDisplayCol_.assign(size_t(internalColCount_), -1);
    for (int c = 0; c < internalColCount_; ++c) {
        if (columns_[size_t(c)].width == 0) continue;
        internalToDisplayCol_[size_t(c)] = int(displayToInternalCol_.size());
        displayToInternalCol_.push_back(c);
    }
}

void MultiCellModel::dropRowMaps() {
    int64_t internal = validDisplayPosition(cursor_) ? displayToInternal(cursor_) : -1;
    savedCursorCell_ = internal < 0 ? 0 : internal;
    clearSelection();
    displayToInternalRow_.clear();
    internalToDisplayRow_.clear();
}

void MultiCellModel::rebuildRowMaps() {
    int n = internalRowCount_;
    if (!rowOrder_.empty() || !rowMask_.empty()) {
        displayToInternalRow_.clear();
        displayToInternalRow_.reserve(size_t(internalRowCount_));
        internalToDisplayRow_.assign(size_t(internalRowCount_), -1);
        for (int i = 0; i < internalRowCount_; ++i) {
            int row = rowOrder_.empty() ? i : rowOrder_[size_t(i)];
            if (!rowMask_.empty() && !rowMask_[size_t(row)]) continue;
            internalToDisplayRow_[size_t(row)] = int(displayToInternalRow_.size());
            displayToInternalRow_.push_back(row);
        }
        n = int(displayToInternalRow_.size());
    }
    if (n != displayRowCount_) {
        int64_t cursor = cursor_, next = nextCell_;
        changeDisplayRows(0, n, ROWS_REPLACE, n);
        cursor_ = cursor;
        nextCell_ = next;
    }
    int64_t target = validInternalPosition(savedCursorCell_) ? internalToDisplay(savedCursorCell_) : 0;
    nextCell_ = target < 0 ? 0 : target;
    if (validDisplayPosition(nextCell_)) applyNextCell();
    if (!validCursorIndex(cursor_)) cursor_ = validDisplayPosition(nextCell_) ? nextCell_ : 0;
    if (!validCursorIndex(nextCell_)) nextCell_ = 0;
}

void MultiCellModel::resetSort() {
    rowOrder_.clear();
    sortColumn_ = -1;
    std::fill(sortKeys_.begin(), sortKeys_.end(), 0);
}

// ---- row changes ---------------------------------------------------------------------------

void MultiCellModel::changeInternalRows(int start, int count, int mode) {
    enableEditing(false);
    dropRowMaps();
    resetSort();
    rowMask_.clear();
    int64_t cols = internalColCount_;
    int64_t cursorRow = displayColCount_ > 0 ? cursor_ / displayColCount_ : 0;
    int64_t cursorCol = displayColCount_ > 0 ? cursor_ % displayColCount_ : 0;
    int64_t nextRow = displayColCount_ > 0 ? nextCell_ / displayColCount_ : 0;
    int64_t nextCol = displayColCount_ > 0 ? nextCell_ % displayColCount_ : 0;

    if (mode >= ROWS_PREPEND && mode <= ROWS_DELETE && cols > 0) {
        int64_t from = mode == ROWS_PREPEND ? 0 : start;
        for (int64_t& p : changedCells_) {
            int64_t row = p / cols;
            if (row < from) continue;
            if (mode == ROWS_DELETE && row < from - count) p = -1;
            else p += int64_t(count) * cols;
        }
    } else if (mode == ROWS_REPLACE) {
        changedCells_.clear();
    }
    changedCells_.erase(std::remove(changedCells_.begin(), changedCells_.end(), -1), changedCells_.end());

    int oldRows = internalRowCount_;
    if (mode <= ROWS_DELETE) internalRowCount_ += count;
    else if (mode == ROWS_REPLACE) internalRowCount_ = count;
    internalRowCount_ = std::max(internalRowCount_, 0);

    for (ColumnSpec& c : columns_) {
        auto change = [&](auto& values) {
            using V = typename std::decay_t<decltype(values)>::value_type;
            switch (mode) {
            case ROWS_APPEND:
                values.resize(size_t(std::min(start, oldRows)));
                values.resize(size_t(internalRowCount_));
                break;
            case ROWS_PREPEND: values.insert(values.begin(), size_t(count), V{}); break;
            case ROWS_INSERT:
                values.insert(values.begin() + std::min<size_t>(size_t(start), values.size()), size_t(count), V{});
                break;
            case ROWS_DELETE: {
                size_t from = std::min<size_t>(size_t(start), values.size());
                size_t to = std::min<size_t>(from + size_t(-count), values.size());
                values.erase(values.begin() + from, values.begin() + to);
                break;
            }
            case ROWS_REPLACE:
                values.clear();
                values.resize(size_t(internalRowCount_));
                break;
            default: break;
            }
            values.resize(size_t(internalRowCount_));
        };
        if (c.dataType == DATATYPE_NUMERIC) change(c.numbers);
        else change(c.strings);
    }

    // The cursor and the next cell keep their row and column, clamped.
    displayToInternalRow_.clear();
    internalToDisplayRow_.clear();
    changeDisplayRows(start, count, mode, internalRowCount_);
    auto clamp = [&](int64_t row, int64_t col) -> int64_t {
        if (displayRowCount_ <= 0 || displayColCount_ <= 0) return 0;
        return std::min<int64_t>(row, displayRowCount_ - 1) * displayColCount_ +
               std::min<int64_t>(col, displayColCount_ - 1);
    };
    cursor_ = clamp(cursorRow, cursorCol);
    nextCell_ = clamp(nextRow, nextCol);
    savedCursorCell_ = validDisplayPosition(cursor_) ? displayToInternal(cursor_) : 0;
    rebuildRowMaps();
}

// ---- cell values ---------------------------------------------------------------------------

std::string MultiCellModel::cellText(int row, int column) const {
    if (column < 0 || column >= internalColCount_ || row < 0 || row >= internalRowCount_) return "";
    const ColumnSpec& c = columns_[size_t(column)];
    if (c.dataType != DATATYPE_NUMERIC) return c.dataType == DATATYPE_UNSPECIFIED ? "" : c.strings[size_t(row)];
    double v = c.numbers[size_t(row)];
    if (c.field.format == 'N' && c.field.datalen > 0 && c.field.datalen < 64) {
        char text[72];
        int n = formatNumber(FORM_N, text, c.field.decimals, c.field.datalen, nullptr, BYTE_ORDER_NATIVE, v);
        if (n > 0) {
            std::string s(text, size_t(n));
            size_t first = s.find_first_not_of(' ');
            return first == std::string::npos ? "" : s.substr(first);
        }
    }
    return numberToText(v);
}

std::string MultiCellModel::displayCellText(int displayRow, int displayColumn) const {
    return cellText(internalRowOfDisplayRow(displayRow), internalColumnOfDisplayColumn(displayColumn));
}

int MultiCellModel::storeValue(ColumnSpec& c, int row, bool isNumber, double number, const std::string& text) {
    if (c.dataType == DATATYPE_UNSPECIFIED) {
        c.dataType = isNumber ? DATATYPE_NUMERIC : DATATYPE_STRING;
        if (c.dataType == DATATYPE_NUMERIC) {
            c.strings.clear();
            c.numbers.assign(size_t(internalRowCount_), 0.0);
        } else {
            c.strings.resize(size_t(internalRowCount_));
        }
    }
    if (c.dataType == DATATYPE_STRING) {
        if (isNumber) return MDE_MIXED_COLUMN;
        size_t length = c.field.datalen > 0 ? size_t(c.field.datalen) : text.size();
        c.strings[size_t(row)].assign(text, 0, std::min(length, text.size()));
        return 0;
    }
    double value = number;
    if (!isNumber) {
        if (int rc = textToNumber(text, &value)) return rc;
    }
    if (!c.numeric) {
        c.numeric = true;
        refreshColumnAttributes(int(&c - columns_.data()));
    }
    if (c.field.format == 'N' || c.field.format == 'G') value = roundToDecimals(value, c.field.decimals);
    c.numbers[size_t(row)] = value;
    return 0;
}

int MultiCellModel::storeCell(int row, int column, StackedDataInfo& data) {
    if (row < 0 || row >= internalRowCount_ || column < 0 || column >= internalColCount_) return 0;
    ColumnSpec& c = columns_[size_t(column)];
    if (data.isString()) return storeValue(c, row, false, 0, data.text());
    return storeValue(c, row, true, data.getNumber(), std::string());
}

int MultiCellModel::readCell(int row, int column, StackedDataInfo& data) {
    if (row < 0 || row >= internalRowCount_ || column < 0 || column >= internalColCount_) return 0;
    ColumnSpec& c = columns_[size_t(column)];
    if (c.dataType == DATATYPE_UNSPECIFIED) {
        // A column without values reads as the element's empty value.
        return data.isString() ? data.fromText("") : data.setNumber(0);
    }
    if (c.dataType == DATATYPE_STRING) {
        if (!data.isString()) return MDE_MIXED_COLUMN;
        return data.fromText(c.strings[size_t(row)]) == 0 ? 0 : MDE_OVERFLOW;
    }
    if (!data.isString()) return data.setNumber(c.numbers[size_t(row)]);
    std::string text = numberToText(c.numbers[size_t(row)]);
    if (text.size() > size_t(std::max(data.capacity(), 0))) return MDE_OVERFLOW;
    return data.fromText(text);
}

int MultiCellModel::editCell(int displayRow, int displayColumn, const std::string& text) {
    int row = internalRowOfDisplayRow(displayRow);
    int column = internalColumnOfDisplayColumn(displayColumn);
    if (row < 0 || column < 0) return 0;
    ColumnSpec& c = columns_[size_t(column)];
    bool number = c.dataType == DATATYPE_NUMERIC || (c.dataType == DATATYPE_UNSPECIFIED && c.field.dataType == DATATYPE_NUMERIC);
    double value = 0;
    if (number) {
        if (int rc = textToNumber(text, &value)) return rc;
    } else if (c.field.datalen > 0 && text.size() > size_t(c.field.datalen)) {
        return MDE_OVERFLOW;
    }
    if (int rc = storeValue(c, row, number, value, text)) return rc;
    int64_t cell = int64_t(row) * internalColCount_ + column;
    if (std::find(changedCells_.begin(), changedCells_.end(), cell) == changedCells_.end())
        changedCells_.push_back(cell);
    return 0;
}

int MultiCellModel::cursorCell(int* internalRow, int* internalColumn) {
    if (internalRowCount_ == 0 || internalColCount_ == 0 || displayRowCount_ == 0 || displayColCount_ == 0)
        return MDE_NO_CELLS;
    if (validDisplayPosition(nextCell_)) applyNextCell();
    int64_t p = displayToInternal(validDisplayPosition(cursor_) ? cursor_ : 0);
    if (p < 0) return MDE_NO_CELLS;
    *internalRow = int(p / internalColCount_);
    *internalColumn = int(p % internalColCount_);
    return 0;
}

void MultiCellModel::releaseColumns() {
    columns_.clear();
    sortKeys_.clear();
    internalColCount_ = 0;
    displayToInternalCol_.clear();
    internalToDisplayCol_.clear();
    setDisplayColCount(0);
}

// ---- sorting -------------------------------------------------------------------------------

int MultiCellModel::compareRows(int column, int a, int b) const {
    const ColumnSpec& c = columns_[size_t(column)];
    if (c.dataType == DATATYPE_NUMERIC) {
        double x = c.numbers[size_t(a)], y = c.numbers[size_t(b)];
        return x < y ? -1 : x > y ? 1 : 0;
    }
    if (c.dataType == DATATYPE_STRING) return compareSpans(c.strings[size_t(a)], c.strings[size_t(b)]);
    return 0;
}

void MultiCellModel::sortRows(int column, bool ascending) {
    std::vector<int> order = rowOrder_;
    if (order.empty()) {
        order.resize(size_t(internalRowCount_));
        std::iota(order.begin(), order.end(), 0);
    }
    const ColumnSpec& c = columns_[size_t(column)];
    if (c.dataType == DATATYPE_NUMERIC) {
        const double* v = c.numbers.data();
        if (ascending) std::stable_sort(order.begin(), order.end(), [v](int a, int b) { return v[a] < v[b]; });
        else std::stable_sort(order.begin(), order.end(), [v](int a, int b) { return v[b] < v[a]; });
    } else if (c.dataType == DATATYPE_STRING) {
        const std::string* v = c.strings.data();
        if (ascending)
            std::stable_sort(order.begin(), order.end(), [v](int a, int b) { return compareSpans(v[a], v[b]) < 0; });
        else
            std::stable_sort(order.begin(), order.end(), [v](int a, int b) { return compareSpans(v[b], v[a]) < 0; });
    }
    dropRowMaps();
    rowOrder_ = std::move(order);
    rebuildRowMaps();
}

void MultiCellModel::sortByColumn(int column, bool ascending) {
    if (column < 0 || column >= internalColCount_) return;
    for (int c = 0; c < internalColCount_; ++c) {
        int& k = sortKeys_[size_t(c)];
        if (c != column && k != 0) k = k > 0 ? k + 1 : k - 1;
    }
    sortKeys_[size_t(column)] = ascending ? 1 : -1;
    // Re-rank 1, 2, 3 ... by magnitude, keeping the signs.
    std::vector<int> ranked;
    for (int c = 0; c < internalColCount_; ++c)
        if (sortKeys_[size_t(c)] != 0) ranked.push_back(c);
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](int a, int b) { return std::abs(sortKeys_[size_t(a)]) < std::abs(sortKeys_[size_t(b)]); });
    for (size_t r = 0; r < ranked.size(); ++r) {
        int& k = sortKeys_[size_t(ranked[r])];
        k = k > 0 ? int(r + 1) : -int(r + 1);
    }
    sortColumn_ = column;
    sortAscending_ = ascending;
    if (internalRowCount_ > 0) sortRows(column, ascending);
}

bool MultiCellModel::headingClicked(int displayColumn) {
    int column = internalColumnOfDisplayColumn(displayColumn);
    if (column < 0 || noSort_) return false;
    sortByColumn(column, !(sortColumn_ == column && sortAscending_));
    return true;
}

// ---- filter and search ---------------------------------------------------------------------

void MultiCellModel::applyFilter(const std::string& text, int programColumn, uint32_t kind, uint32_t mode) {
    if (kind != MD_FILTER_LEADING && kind != MD_FILTER_WORD && kind != MD_FILTER_ALL) return;
    int column = programColumn == -1 ? -1 : programColumn - indexBase_;
    if (programColumn != -1 && (column < 0 || column >= internalColCount_)) return;
    bool caseBlind = mode != RM_CASE;
    std::vector<uint8_t> mask(size_t(internalRowCount_), 0);
    for (int r = 0; r < internalRowCount_; ++r) {
        bool match = false;
        if (column >= 0) {
            match = columns_[size_t(column)].dataType != DATATYPE_UNSPECIFIED &&
                    filterMatches(cellText(r, column), text, kind, caseBlind);
        } else {
            for (int d = 0; d < displayColCount_ && !match; ++d) {
                int c = displayToInternalCol_[size_t(d)];
                match = columns_[size_t(c)].dataType != DATATYPE_UNSPECIFIED &&
                        filterMatches(cellText(r, c), text, kind, caseBlind);
            }
        }
        mask[size_t(r)] = match;
    }
    dropRowMaps();
    rowMask_ = std::move(mask);
    rebuildRowMaps();
}

void MultiCellModel::typeAheadSearch(const std::string& text) {
    if (sortColumn_ < 0 || displayRowCount_ == 0 || displayColCount_ == 0) return;
    auto rowText = [&](int displayRow) { return cellText(internalRowOfDisplayRow(displayRow), sortColumn_); };
    int lo = 0, hi = displayRowCount_;
    while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        int c = compareBlind(text, rowText(mid));
        bool found = sortAscending_ ? c <= 0 : c >= 0;
        if (found) hi = mid;
        else lo = mid + 1;
    }
    int row = std::min(lo, displayRowCount_ - 1);
    if (row > 0 && commonPrefixBlind(rowText(row - 1), text) > commonPrefixBlind(rowText(row), text)) --row;
    int column = displayColumnOfInternalColumn(sortColumn_);
    requestNextCell(int64_t(row) * displayColCount_ + std::max(column, 0), true);
    applyNextCell();
}

// ---- cursor and next cell ------------------------------------------------------------------

bool MultiCellModel::requestNextCell(int64_t displayPosition, bool force) {
    nextCell_ = validCursorIndex(displayPosition) ? displayPosition : 0;
    force_ = force;
    return nextCell_ != cursor_;
}

void MultiCellModel::applyNextCell() {
    if (!validDisplayPosition(nextCell_)) return;
    if (nextCell_ != cursor_ || force_) setCursor(nextCell_, force_);
    force_ = false;
}

void MultiCellModel::moveBy(int rows, int columns, bool force) {
    if (displayRowCount_ == 0 || displayColCount_ == 0) return;
    int64_t row = std::clamp<int64_t>(cursor_ / displayColCount_ + rows, 0, displayRowCount_ - 1);
    int64_t col = std::clamp<int64_t>(cursor_ % displayColCount_ + columns, 0, displayColCount_ - 1);
    requestNextCell(row * displayColCount_ + col, force);
}

int64_t MultiCellModel::moveToIndex(int64_t number) {
    int64_t internal = number - indexBase_;
    if (!validInternalPosition(internal)) return -1;
    int64_t display = internalToDisplay(internal);
    if (display < 0) return -1;
    requestNextCell(display, false);
    applyNextCell();
    return display;
}

void MultiCellModel::selectDisplayPosition(int64_t displayPosition, bool add) {
    if (!add) selection_.clear();
    if (validDisplayPosition(displayPosition)) selection_.insert(displayPosition);
}

std::vector<int64_t> MultiCellModel::selectedDisplayPositions() const {
    return std::vector<int64_t>(selection_.begin(), selection_.end());
}

void MultiCellModel::setRowSelected(int displayRow, bool selected) {
    if (displayRow < 0 || displayRow >= displayRowCount_) return;
    for (int k = 0; k < displayColCount_; ++k) {
        int64_t p = int64_t(displayRow) * displayColCount_ + k;
        if (selected) selection_.insert(p);
        else selection_.erase(p);
        if (rowsOnly()) break;  // a list keeps a row by its first cell
    }
}

void MultiCellModel::selectBlock(int64_t from, int64_t to) {
    selection_.clear();
    if (!validDisplayPosition(from) || !validDisplayPosition(to)) return;
    const int64_t cols = displayColCount_;
    int64_t top = std::min(from / cols, to / cols), bottom = std::max(from / cols, to / cols);
    int64_t left = rowsOnly() ? 0 : std::min(from % cols, to % cols);
    int64_t right = rowsOnly() ? 0 : std::max(from % cols, to % cols);
    for (int64_t r = top; r <= bottom; ++r)
        for (int64_t c = left; c <= right; ++c) selection_.insert(r * cols + c);
}

void MultiCellModel::toggleCursorRow() {
    if (displayRowCount_ == 0 || displayColCount_ == 0) return;
    int64_t cursor = validDisplayPosition(cursor_) ? cursor_ : 0;
    int row = int(cursor / displayColCount_);
    bool selected = false;
    for (int64_t p : selectedDisplayPositions())
        if (p / displayColCount_ == row) selected = true;
    if (!selected) {
        // Select-one keeps only the cursor's row.
        if (selectOne_) clearSelection();
        setRowSelected(row, true);
    } else if (!selectOne_) {
        setRowSelected(row, false);
    }
    selectionAnchor_ = -1;
}

void MultiCellModel::extendSelectionTo(int64_t target) {
    if (!validDisplayPosition(target)) return;
    if (!validDisplayPosition(selectionAnchor_))
        selectionAnchor_ = validDisplayPosition(cursor_) ? cursor_ : 0;
    int64_t anchor = selectionAnchor_;
    nextCell_ = target;
    force_ = false;
    setCursor(target, false);
    selectBlock(anchor, target);
    selectionAnchor_ = anchor;
}

// ---- transfers -----------------------------------------------------------------------------

int MultiCellModel::rangeBounds(MultiDataField& field, size_t i, bool rows, int64_t* start, int64_t* count) const {
    const ProgramValue* s = field.rangeStarts;
    const ProgramValue* e = field.rangeEnds;
    auto number = [](const ProgramValue* v, size_t i, double* out) {
        if (v->isString()) return false;
        *out = v->numbers[i];
        return true;
    };
    double a = 0, b = 0;
    if (!number(s, i, &a) || !number(e, i, &b)) return MDE_CONVERSION;
    int64_t cols = internalColCount_;
    int64_t first = programIndex(a) - indexBase_, last = programIndex(b) - indexBase_;
    if (rows) {
        first *= cols;
        last *= cols;
    }
    int64_t cells = int64_t(internalRowCount_) * cols;
    *start = first;
    if (!validInternalPosition(first)) {
        *count = 0;
        return 0;
    }
    if (last < first) *count = 0;
    else if (validInternalPosition(last)) *count = last - first + (rows ? cols : 1);
    else *count = cells - first;
    *count = std::min(*count, cells - first);
    return 0;
}

int MultiCellModel::buildSubscripts(MultiDataField& field, uint32_t use, uint32_t mode, int order) {
    subscripts_.clear();
    std::vector<int64_t>& list = subscripts_;
    int64_t cells = int64_t(internalRowCount_) * internalColCount_;
    bool rowUse = use == MD_ROW || use == MD_ROWSUB || use == MD_ROWCNT;
    switch (mode) {
    case RM_ALL:
    case RM_ALLC:
        if (rowUse) {
            // Whole rows anyway: one entry per row instead of one per cell.
            for (int64_t r = 0; r < internalRowCount_; ++r) list.push_back(r * internalColCount_);
        } else {
            list.resize(size_t(cells));
            std::iota(list.begin(), list.end(), 0);
        }
        break;
    case RM_SEL:
    case RM_SELONE:
        for (int64_t p : selectedDisplayPositions()) {
            int64_t internal = displayToInternal(p);
            if (internal >= 0) list.push_back(internal);
        }
        break;
    case RM_CHG:
        list = changedCells_;
        if (use == MD_CELL || use == MD_ROW) changedCells_.clear();
        break;
    case RM_CUR: {
        if (internalRowCount_ == 0 || internalColCount_ == 0) return MDE_NO_CELLS;
        int64_t p = displayToInternal(validDisplayPosition(cursor_) ? cursor_ : 0);
        list.push_back(p < 0 ? 0 : p);
        break;
    }
    case RM_NEXT: {
        int64_t p = displayToInternal(nextCell_);
        list.push_back(p < 0 ? 0 : p);
        break;
    }
    case RM_RANGE: {
        if (!field.rangeStarts || !field.rangeEnds) return MDE_PARAMETER_COUNT;
        size_t n = std::min(field.rangeStarts->elementCount(), field.rangeEnds->elementCount());
        bool displayed = (field.flags & MDF_DISPLAYED_ORDER) != 0;
        for (size_t i = 0; i < n; ++i) {
            int64_t start = 0, count = 0;
            if (displayed && rowUse) {
                // Range rows count as display rows.
                double a = 0, b = 0;
                if (field.rangeStarts->isString() || field.rangeEnds->isString()) return MDE_CONVERSION;
                a = field.rangeStarts->numbers[i];
                b = field.rangeEnds->numbers[i];
                int64_t first = programIndex(a) - indexBase_,
                        last = std::min<int64_t>(programIndex(b) - indexBase_, displayRowCount_ - 1);
                for (int64_t r = std::max<int64_t>(first, 0); r <= last; ++r)
                    list.push_back(int64_t(internalRowOfDisplayRow(int(r))) * internalColCount_);
                continue;
            }
            if (int rc = rangeBounds(field, i, rowUse, &start, &count)) return rc;
            for (int64_t k = 0; k < count; ++k) list.push_back(start + k);
        }
        break;
    }
    default: return MDE_BAD_TRAILING;
    }
    if (internalColCount_ == 0) {
        list.clear();
        return 0;
    }
    int64_t cols = internalColCount_;
    if (rowUse) {
        for (int64_t& p : list) p /= cols;
        if (order == 2) {
            std::sort(list.begin(), list.end(), [&](int64_t a, int64_t b) {
                return displayRowOfInternalRow(int(a)) < displayRowOfInternalRow(int(b));
            });
        } else {
            std::sort(list.begin(), list.end());
        }
        list.erase(std::unique(list.begin(), list.end()), list.end());
        if (use == MD_ROW) {
            std::vector<int64_t> cellsOfRows;
            cellsOfRows.reserve(list.size() * size_t(cols));
            for (int64_t r : list)
                for (int64_t c = 0; c < cols; ++c) cellsOfRows.push_back(r * cols + c);
            list = std::move(cellsOfRows);
        }
        return 0;
    }
    if (order == 2) {
        std::sort(list.begin(), list.end(), [&](int64_t a, int64_t b) {
            int64_t ra = displayRowOfInternalRow(int(a / cols)), rb = displayRowOfInternalRow(int(b / cols));
            if (ra != rb) return ra < rb;
            return displayColumnOfInternalColumn(int(a % cols)) < displayColumnOfInternalColumn(int(b % cols));
        });
    } else if (order == 1) {
        int64_t rows = internalRowCount_;
        std::sort(list.begin(), list.end(),
                  [&](int64_t a, int64_t b) { return a / cols + (a % cols) * rows < b / cols + (b % cols) * rows; });
    } else {
        std::sort(list.begin(), list.end());
    }
    list.erase(std::unique(list.begin(), list.end()), list.end());
    return 0;
}

int MultiCellModel::beginTransfer(MultiDataField& field, int64_t cells, uint32_t use, uint32_t mode) {
    if (use != MD_HEADERS && !haveHeaders_) return MDE_NO_HEADERS;
    int64_t cols = internalColCount_;
    switch (use) {
    case MD_CONTENTS: {
        // HEADERS without values leave no columns: there is nothing to fill.
        if (cols == 0) return MDE_NO_HEADERS;
        leaveAtEdges_ = (field.flags & MDF_LEAVE) != 0;
        int64_t rows = (cells + cols - 1) / cols;
        if (rows > 99999999) return MDE_TOO_MANY;
        loadRowCount_ = int(rows);
        if (field.flags & MDF_APPEND) {
            appendStartRow_ = internalRowCount_;
            if (int64_t(internalRowCount_) + rows > 99999999) return MDE_TOO_MANY;
            changeInternalRows(internalRowCount_, int(rows), ROWS_APPEND);
        } else {
            appendStartRow_ = 0;
            changeInternalRows(0, int(rows), (field.flags & MDF_INSERT) ? ROWS_PREPEND : ROWS_REPLACE);
        }
        return 0;
    }
    case MD_RANGE:
    case MD_CELL_RANGE: {
        if (cols == 0) return MDE_NO_HEADERS;
        rangeStarts_.clear();
        rangeLengths_.clear();
        if (!field.rangeStarts || !field.rangeEnds) return MDE_PARAMETER_COUNT;
        size_t n = size_t(std::min(field.rangeStarts->elementCount(), field.rangeEnds->elementCount()));
        int64_t covered = 0;
        for (size_t i = 0; i < n; ++i) {
            int64_t start = 0, count = 0;
            if (int rc = rangeBounds(field, i, use == MD_RANGE, &start, &count)) return rc;
            rangeStarts_.push_back(start);
            rangeLengths_.push_back(count);
            covered += count;
        }
        int64_t change = cells - covered;
        if (change != 0) {
            if (n != 1 || rangeStarts_[0] % cols != 0 || rangeLengths_[0] % cols != 0 || change % cols != 0)
                return MDE_BAD_ROW_CHANGE;
            int64_t rowChange = change / cols;
            if (int64_t(internalRowCount_) + rowChange > 99999999) return MDE_TOO_MANY;
            int firstRow = int(rangeStarts_[0] / cols);
            if (rowChange > 0) changeInternalRows(firstRow + int(rangeLengths_[0] / cols), int(rowChange), ROWS_INSERT);
            else changeInternalRows(firstRow, int(rowChange), ROWS_DELETE);
            rangeLengths_[0] = cells;  // the changed range covers all the given cells
        } else {
            changeInternalRows(0, 0, ROWS_NONE);
        }
        currentRange_ = 0;
        rangePosition_ = 0;
        return 0;
    }
    case MD_HEADERS: {
        if (cells % 3 != 0) return MDE_PARAMETER_COUNT;
        cursor_ = nextCell_ = 0;
        changeInternalRows(0, 0, ROWS_REPLACE);
        releaseColumns();
        haveHeaders_ = true;
        internalColCount_ = int(cells / 3);
        columns_.assign(size_t(internalColCount_), ColumnSpec{});
        sortKeys_.assign(size_t(internalColCount_), 0);
        attributes_.clearAll();
        // NOSORT can only stand on the HEADERS field; it holds for the control.
        noSort_ = (field.flags & MDF_NOSORT) != 0;
        return 0;
    }
    case MD_HEADERS_READ:
        if (cells % 3 != 0) return MDE_PARAMETER_COUNT;
        cells = 3 * cols;
        return resizeArrays(field, &cells);
    case MD_COLCNT:
        return cells == 1 ? 0 : MDE_PARAMETER_COUNT;
    case MD_CNT:
    case MD_ROWCNT:
        if (cells != 1) return MDE_PARAMETER_COUNT;
        return buildSubscripts(field, use, mode, (field.flags & MDF_DISPLAYED_ORDER) ? 2 : mode == RM_ALLC ? 1 : 0);
    case MD_CELL:
    case MD_SUB:
    case MD_ROW:
    case MD_ROWSUB: {
        int order = (field.flags & MDF_DISPLAYED_ORDER) ? 2 : mode == RM_ALLC ? 1 : 0;
        if (int rc = buildSubscripts(field, use, mode, order)) return rc;
        cells = int64_t(subscripts_.size());
        return resizeArrays(field, &cells);
    }
    case MD_CELL_ATTR:
    case MD_ROW_ATTR:
    case MD_ATTR:
        return cells % 3 == 0 ? 0 : MDE_PARAMETER_COUNT;
    case MD_SORT_ORDER:
        cells = cols;
        return resizeArrays(field, &cells);
    case MD_SORT:
        havePendingSortKeys_ = cells > 1;
        if (havePendingSortKeys_) {
            pendingSortKeys_.assign(size_t(cells), 0.0);
            dropRowMaps();
            resetSort();
            rebuildRowMaps();
        }
        return 0;
    case MD_GRIDLINES:
        return cells == 1 ? 0 : MDE_PARAMETER_COUNT;
    case MD_MASK:
        pendingMask_.assign(size_t(internalRowCount_), 0);
        return 0;
    case MD_MASK_READ:
        cells = internalRowCount_;
        return resizeArrays(field, &cells);
    default: return 0;
    }
}

int MultiCellModel::transferCell(MultiDataField& field, int64_t i, StackedDataInfo& v, uint32_t use, uint32_t) {
    int64_t cols = internalColCount_;
    switch (use) {
    case MD_CONTENTS: {
        int64_t row, column;
        if (field.flags & MDF_BY_COLUMN) {
            column = loadRowCount_ ? i / loadRowCount_ : 0;
            row = loadRowCount_ ? i % loadRowCount_ : 0;
        } else {
            row = i / cols;
            column = i % cols;
        }
        return storeCell(int(row + appendStartRow_), int(column), v);
    }
    case MD_RANGE:
    case MD_CELL_RANGE: {
        while (currentRange_ < rangeLengths_.size() && rangePosition_ >= rangeLengths_[currentRange_]) {
            ++currentRange_;
            rangePosition_ = 0;
        }
        if (currentRange_ >= rangeLengths_.size()) return 0;
        int64_t cell = rangeStarts_[currentRange_] + rangePosition_++;
        std::replace(changedCells_.begin(), changedCells_.end(), cell, int64_t(-1));
        return storeCell(int(cell / cols), int(cell % cols), v);
    }
    case MD_HEADERS: {
        ColumnSpec& c = columns_[size_t(i / 3)];
        switch (i % 3) {
        case 0: c.heading = v.toText(); return 0;
        case 1:
            if (v.isString()) return MDE_CONVERSION;
            c.width = int(std::clamp(v.getNumber(), 0.0, 1e6));
            return 0;
        default: {
            if (!v.isString()) return MDE_CONVERSION;
            cfld spec;
            if (int rc = parseColumnSpec(spec, v.text())) return rc;
            if (spec.format == 'X') return MDE_SPECIAL_CONTROL;
            c.field = spec;
            c.specification = v.text();
            // A C or V column holds texts and an N column numbers; any other
            // column takes the type of its first value.
            c.dataType = spec.dataType;
            c.numeric = false;
            c.numbers.clear();
            c.strings.clear();
            if (c.dataType == DATATYPE_NUMERIC) c.numbers.assign(size_t(internalRowCount_), 0.0);
            else c.strings.assign(size_t(internalRowCount_), std::string());
            return 0;
        }
        }
    }
    case MD_HEADERS_READ: {
        const ColumnSpec& c = columns_[size_t(i / 3)];
        switch (i % 3) {
        case 0: return v.fromText(c.heading);
        case 1: return v.isString() ? MDE_CONVERSION : v.setNumber(c.width);
        default: return v.isString() ? v.fromText(c.specification) : MDE_CONVERSION;
        }
    }
    case MD_COLCNT: return v.isString() ? v.fromText(std::to_string(cols)) : v.setNumber(double(cols));
    case MD_CELL:
    case MD_ROW: {
        if (size_t(i) >= subscripts_.size() || cols == 0) return 0;
        int64_t p = subscripts_[size_t(i)];
        return readCell(int(p / cols), int(p % cols), v);
    }
    case MD_SUB:
    case MD_ROWSUB: {
        if (size_t(i) >= subscripts_.size()) return 0;
        double n = double(subscripts_[size_t(i)] + indexBase_);
        return v.isString() ? v.fromText(numberToText(n)) : v.setNumber(n);
    }
    case MD_CNT:
    case MD_ROWCNT:
        return v.isString() ? MDE_CONVERSION : v.setNumber(double(subscripts_.size()));
    case MD_CELL_ATTR:
    case MD_ROW_ATTR:
    case MD_ATTR: {
        // A triple: first, last, attribute text; the first two are kept on
        // the way.
        if (i % 3 == 0) {
            if (v.isString()) return MDE_CONVERSION;
            attributeFirst_ = programIndex(v.getNumber()) - indexBase_;
            return 0;
        }
        if (i % 3 == 1) {
            if (v.isString()) return MDE_CONVERSION;
            attributeLast_ = programIndex(v.getNumber()) - indexBase_;
            return 0;
        }
        int64_t first = attributeFirst_, last = attributeLast_;
        if (!v.isString()) return MDE_CONVERSION;
        int64_t a = first, b = last;
        if (use == MD_ROW_ATTR || (use == MD_ATTR && rowsOnly())) {
            a = first * cols;
            b = cols * (last + 1) - 1;
        }
        if (a < 0) a = 0;
        if (b < a) return 0;
        if (v.text().find_first_not_of(' ') == std::string::npos) {
            clearCellAttributes(a, b);
            return 0;
        }
        CellAttribute attribute;
        if (int rc = parseCellAttributes(v.text(), &attribute)) return rc;
        setCellAttributes(a, b, attribute);
        return 0;
    }
    case MD_SORT_ORDER:
        if (size_t(i) >= sortKeys_.size()) return 0;
        return v.isString() ? MDE_CONVERSION : v.setNumber(sortKeys_[size_t(i)]);
    case MD_SORT: {
        if (v.isString()) return MDE_CONVERSION;
        if (havePendingSortKeys_) {
            pendingSortKeys_[size_t(i)] = v.getNumber();
            return 0;
        }
        int64_t column = programIndex(v.getNumber()) - indexBase_;
        if (column < 0 || column >= cols) return MDE_BAD_SORT_COLUMN;
        sortByColumn(int(column), !(sortColumn_ == column && sortAscending_));
        return 0;
    }
    case MD_GRIDLINES:
        if (v.isString()) return MDE_CONVERSION;
        setGridLines(v.getNumber() != 0);
        return 0;
    case MD_MASK: {
        bool shown = false;
        if (int rc = v.getBoolean(&shown)) return rc;
        if (size_t(i) < pendingMask_.size()) pendingMask_[size_t(i)] = shown;
        return 0;
    }
    case MD_MASK_READ: {
        bool shown = rowMask_.empty() || (size_t(i) < rowMask_.size() && rowMask_[size_t(i)]);
        return v.setBoolean(shown ? 1 : 0);
    }
    default: return 0;
    }
}

int MultiCellModel::endTransfer(MultiDataField&, int64_t, uint32_t use, uint32_t) {
    switch (use) {
    case MD_RANGE:
    case MD_CELL_RANGE:
        rangeStarts_.clear();
        rangeLengths_.clear();
        changedCells_.erase(std::remove(changedCells_.begin(), changedCells_.end(), -1), changedCells_.end());
        [[fallthrough]];
    case MD_CONTENTS:
        if (internalRowCount_ > 0 && internalColCount_ > 0 && validDisplayPosition(cursor_)) setCursor(cursor_, force_);
        return 0;
    case MD_HEADERS:
        rebuildColumnMaps();
        setDisplayColCount(int(displayToInternalCol_.size()));
        layoutColumns();
        return 0;
    case MD_SORT:
        if (havePendingSortKeys_) {
            std::vector<size_t> ranked;
            for (size_t c = 0; c < pendingSortKeys_.size() && c < size_t(internalColCount_); ++c)
                if (pendingSortKeys_[c] != 0) ranked.push_back(c);
            std::stable_sort(ranked.begin(), ranked.end(), [&](size_t a, size_t b) {
                return std::fabs(pendingSortKeys_[a]) < std::fabs(pendingSortKeys_[b]);
            });
            // The lowest rank decides the final order: sort by it last.
            for (size_t r = ranked.size(); r-- > 0;) sortByColumn(int(ranked[r]), pendingSortKeys_[ranked[r]] > 0);
            pendingSortKeys_.clear();
            havePendingSortKeys_ = false;
        }
        return 0;
    case MD_MASK:
        dropRowMaps();
        rowMask_ = std::move(pendingMask_);
        pendingMask_.clear();
        rebuildRowMaps();
        return 0;
    default: return 0;
    }
}

int MultiCellModel::showData(MultiDataField& field) {
    uint32_t use = field.use;
    if (use == MD_NONE) return MDE_BAD_USE;
    if (use >= MD_COLCNT && use <= MD_ROWCNT) return 0;
    bool output = (use >= MD_CONTENTS && use <= MD_HEADERS) || (use >= MD_CELL_ATTR && use <= MD_ATTR) ||
                  (use >= MD_SORT && use <= MD_MASK);
    // Another use on output is no request of a grid: the program hears 872.
    if (!output) return MDE_BAD_USE;
    int rc = loadStackedData(field, use, field.readMode);
    if (use == MD_HEADERS) {
        if (rc != 0) {
            releaseColumns();
            changeInternalRows(0, 0, ROWS_REPLACE);
        } else {
            setHeaderColours(field.attribute);
        }
    }
    return rc;
}

int MultiCellModel::prepareInput(MultiDataField& field) {
    if (!haveHeaders_) return MDE_NO_HEADERS;
    if (field.use == MD_HEADERS) field.use = MD_HEADERS_READ;
    selectOne_ = field.readMode == RM_SELONE;
    if (selectOne_) selectCursor();
    if (!(field.flags & MDF_NOWAIT)) refreshFocusHighlight();
    return 0;
}

int MultiCellModel::readInputData(MultiDataField& field) {
    uint32_t use = field.use;
    if (use == MD_NONE) return MDE_BAD_USE;
    if ((use >= MD_CONTENTS && use <= MD_HEADERS) || (use >= MD_CELL_ATTR && use <= MD_ATTR) || use == MD_SORT ||
        use == MD_GRIDLINES)
        return 0;
    if (use == MD_MASK) use = MD_MASK_READ;
    if (use > MD_MASK_READ) return MDE_BAD_USE;
    return loadStackedData(field, use, field.readMode);
}

}  // namespace lmclient
