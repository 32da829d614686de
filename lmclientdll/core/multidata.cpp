// The generic transfer of multi-data fields and the conversions of one array
// element.
#include "multidata.h"

#include "numtext.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace lmclient {

namespace {
bool s_allowTruncation = false;
constexpr int64_t MAX_ARRAY_ELEMENTS = 99999999;
}  // namespace

void StackedDataInfo::setAllowTruncation(bool allow) { s_allowTruncation = allow; }

int64_t StackedDataInfo::count() const {
    return entry_->isString() ? int64_t(entry_->strings.size()) : int64_t(entry_->numbers.size());
}

std::string numberToText(double value) {
    char text[64];
    int n = formatNumber(FORM_GF, text, -1, 40, nullptr, BYTE_ORDER_NATIVE, value);
    if (n <= 0) {
        std::snprintf(text, sizeof text, "%.15g", value);
        return text;
    }
    std::string_view view(text, size_t(n));
    size_t first = view.find_first_not_of(' ');
    size_t last = view.find_last_not_of(' ');
    if (first == std::string_view::npos) return "0";
    return std::string(view.substr(first, last - first + 1));
}

int textToNumber(std::string_view text, double* value) {
    size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        *value = 0;
        return 0;
    }
    size_t last = text.find_last_not_of(' ');
    std::string trimmed(text.substr(first, last - first + 1));
    int taken = parseNumber(FORM_N, trimmed.c_str(), value, 0, int(trimmed.size()), nullptr, BYTE_ORDER_NATIVE);
    return taken > 0 ? 0 : MDE_CONVERSION;
}

std::string StackedDataInfo::toText() const {
    if (entry_->isString()) return entry_->strings[size_t(index_)];
    return numberToText(entry_->numbers[size_t(index_)]);
}

const std::string& StackedDataInfo::text() const {
    static const std::string none;
    return entry_->isString() ? entry_->strings[size_t(index_)] : none;
}

int StackedDataInfo::fromText(std::string_view text) {
    if (!entry_->isString()) return textToNumber(text, &entry_->numbers[size_t(index_)]);
    if (text.size() > size_t(std::max(entry_->maxLength, 0))) {
        if (!s_allowTruncation) return MDE_OVERFLOW;
        text = text.substr(0, size_t(std::max(entry_->maxLength, 0)));
    }
    entry_->strings[size_t(index_)].assign(text);
    return 0;
}

double StackedDataInfo::getNumber() const { return entry_->isString() ? 0 : entry_->numbers[size_t(index_)]; }

int StackedDataInfo::setNumber(double value) {
    if (entry_->isString()) return MDE_CONVERSION;
    entry_->numbers[size_t(index_)] = value;
    return 0;
}

int StackedDataInfo::getBoolean(bool* value) const {
    if (!entry_->isString()) {
        double n = entry_->numbers[size_t(index_)];
        if (n < 0) return MDE_NULL_BOOLEAN;
        *value = n > 0;
        return 0;
    }
    const std::string& s = entry_->strings[size_t(index_)];
    if (s.empty()) return MDE_NULL_BOOLEAN;
    if (s.size() > 1) return MDE_NOT_BOOLEAN;
    if (s[0] == 'T' || s[0] == 't') *value = true;
    else if (s[0] == 'F' || s[0] == 'f') *value = false;
    else return MDE_NOT_BOOLEAN;
    return 0;
}

int StackedDataInfo::setBoolean(int value) {
    if (value < -1 || value > 1) return MDE_NOT_BOOLEAN;
    if (!entry_->isString()) {
        entry_->numbers[size_t(index_)] = value;
        return 0;
    }
    return fromText(value == -1 ? "" : value == 1 ? "T" : "F");
}

int MultiDataControl::resizeArrays(MultiDataField& field, int64_t* cells) {
    if (field.arrays.empty() || field.arrays[0]->dimensionCount() != 1) return 0;
    int64_t arrays = int64_t(field.arrays.size());
    int64_t rows = (*cells + arrays - 1) / arrays;
    if (rows > MAX_ARRAY_ELEMENTS) return MDE_TOO_MANY;
    for (ProgramValue* a : field.arrays) {
        if (a->dimensionCount() != 1) return MDE_NOT_VECTOR;
        a->dimensions[0] = int32_t(rows);
        if (a->isString()) a->strings.resize(size_t(rows));
        else a->numbers.resize(size_t(rows));
    }
    *cells = arrays * rows;
    return 0;
}

int MultiDataControl::loadStackedData(MultiDataField& field, uint32_t use, uint32_t mode) {
    std::vector<StackedDataInfo> stacked;
    stacked.reserve(field.arrays.size());
    for (ProgramValue* a : field.arrays) stacked.emplace_back(a);
    int64_t rows = stacked.empty() ? 0 : stacked[0].count();
    int64_t cells = int64_t(stacked.size()) * rows;
    transferCellCount_ = cells;
    int rc = beginTransfer(field, cells, use, mode);
    if (rc != 0) return rc;
    // The arrays may have been resized for a read; walk no further than the
    // shortest of them.
    rows = 0;
    if (!stacked.empty()) {
        rows = stacked[0].count();
        for (const auto& s : stacked) rows = std::min(rows, s.count());
    }
    int64_t index = 0;
    for (int64_t r = 0; r < rows; ++r) {
        for (auto& s : stacked) {
            rc = transferCell(field, index++, s, use, mode);
            if (rc != 0) return rc;
            s.advance();
        }
    }
    return endTransfer(field, int64_t(stacked.size()) * rows, use, mode);
}

}  // namespace lmclient
