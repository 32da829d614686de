#include "kw/kwSpin.h"

#include <charconv>

namespace kw {

long long TkwSpinEditModel::Value() const {
    // The class library's conversion: leading blanks, a sign, digits, nothing else.
    const size_t b = m_text.find_first_not_of(' ');
    if (b == std::string::npos) return m_min;
    const char* first = m_text.data() + b;
    const char* last = m_text.data() + m_text.size();
    if (*first == '+') ++first;
    long long v = 0;
    auto [p, ec] = std::from_chars(first, last, v);
    if (ec != std::errc() || p != last || first == last) return m_min;
    return v;
}

long long TkwSpinEditModel::CheckRange(long long value) {
    if (!m_useRanges) {
        m_upEnabled = m_downEnabled = true;
        return value;
    }
    m_upEnabled = value < m_max;
    m_downEnabled = value > m_min;
    if (value < m_min) return m_min;
    if (value > m_max) return m_max;
    return value;
}

void TkwSpinEditModel::SetValue(long long value) {
    m_text = std::to_string(CheckRange(value));
    Modified = true;
}

void TkwSpinEditModel::SetMinValue(long long value) {
    if (value > m_max) return;
    m_min = value;
    CheckRange(Value());
}

void TkwSpinEditModel::SetMaxValue(long long value) {
    if (value < m_min) return;
    m_max = value;
    CheckRange(Value());
}

void TkwSpinEditModel::SetUseRanges(bool value) {
    m_useRanges = value;
    SetValue(Value());  // RangesChanged
}

bool TkwSpinEditModel::IsValidChar(char key, char decimalSeparator) const {
    const auto c = static_cast<unsigned char>(key);
    bool valid = key == '+' || key == '-' || (key >= '0' && key <= '9') || key == decimalSeparator ||
                 (c < 32 && key != '\r');
    if (!EditorEnabled && valid && (c >= 32 || key == '\b' || c == 46)) valid = false;
    return valid;
}

bool TkwSpinEditModel::UpClick() {
    if (ReadOnly) return false;
    if (m_upEnabled) {
        SetValue(Value() + Increment);
        if (OnSelectAll) OnSelectAll();
    }
    try {
        if (OnSpinUp) OnSpinUp();
    } catch (...) {
    }
    return true;
}

bool TkwSpinEditModel::DownClick() {
    if (ReadOnly) return false;
    if (m_downEnabled) {
        SetValue(Value() - Increment);
        if (OnSelectAll) OnSelectAll();
    }
    try {
        if (OnSpinDown) OnSpinDown();
    } catch (...) {
    }
    return true;
}

void TkwSpinEditModel::CheckValue() {
    const long long v = Value();
    if (CheckRange(v) != v) SetValue(v);
}

TBtnEditLayout BtnEditLayout(int width, int height, int clientWidth, int btnWidth, bool btn1Visible, bool btn2Visible,
                             bool ctl3D) {
    TBtnEditLayout l{};
    l.Btn1Shown = btn1Visible;
    l.Btn2Shown = btn1Visible && btn2Visible;
    const int inset = ctl3D ? 4 : 0;
    l.Btn2Left = width - btnWidth - inset;
    l.Btn1Left = l.Btn2Shown ? width - 2 * btnWidth - inset : width - btnWidth - inset;
    l.Top = ctl3D ? 0 : 1;
    l.BtnHeight = ctl3D ? height - 4 : height - 2;
    l.TextRight = clientWidth;
    if (l.Btn1Shown) l.TextRight -= btnWidth + 1;
    if (l.Btn2Shown) l.TextRight -= btnWidth;
    return l;
}

TBtnEditKey ClassifyBtnEditKey(bool enter, bool escape, bool shift, bool ctrl, bool alt) {
    if (enter) {
        if (ctrl && !shift && !alt) return TBtnEditKey::Button1;
        if (ctrl && shift && !alt) return TBtnEditKey::Button2;
        return TBtnEditKey::DialogKey;
    }
    if (escape) return !shift && !ctrl && !alt ? TBtnEditKey::RestoreText : TBtnEditKey::Swallow;
    return TBtnEditKey::Normal;
}

}  // namespace kw
