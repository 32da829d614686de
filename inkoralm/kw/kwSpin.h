// The spin edit's model: the integer value behind the text, the limits and
// their range check, the spin button states, typed-character checks.
// The edit control is TkwSpinEdit in kwSpin_wx.
#pragma once

#include <functional>
#include <string>

namespace kw {

class TkwSpinEditModel {
public:
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text) { m_text = text; }

    // The text as an integer, MinValue when it is not one.
    long long Value() const;
    // The range-checked number's decimal text goes into the edit.
    void SetValue(long long value);
    long long MinValue() const { return m_min; }
    void SetMinValue(long long value);  // refused above MaxValue
    long long MaxValue() const { return m_max; }
    void SetMaxValue(long long value);  // refused below MinValue
    long long Increment = 1;
    bool UseRanges() const { return m_useRanges; }
    void SetUseRanges(bool value);
    bool EditorEnabled = true;
    bool ReadOnly = false;
    bool Modified = false;

    bool UpEnabled() const { return m_upEnabled; }
    bool DownEnabled() const { return m_downEnabled; }

    // Typed characters: '+', '-', digits, the decimal separator and control
    // characters other than carriage return; with EditorEnabled off nothing
    // from space upward, nor backspace or character 46.
    bool IsValidChar(char key, char decimalSeparator = '.') const;
    // Up and down handling: false (beep) on a read-only edit. SpinUp/SpinDown
    // run only while that button is enabled; OnSpinUp/OnSpinDown follow.
    bool UpClick();
    bool DownClick();
    // Leaving the control writes the value back when the range check changes it.
    void CheckValue();

    std::function<void()> OnSpinUp, OnSpinDown;
    std::function<void()> OnSelectAll;  // the control selects its whole text

private:
    long long CheckRange(long long value);
    std::string m_text = "0";
    long long m_min = 0, m_max = 0;
    bool m_useRanges = false;
    bool m_upEnabled = true, m_downEnabled = true;
};

// The button edit's button rectangles (Left, Top, Right, Bottom) and text
// width for a control of width x height.
struct TBtnEditLayout {
    bool Btn1Shown, Btn2Shown;
    int Btn1Left, Btn2Left, Top, BtnHeight;
    int TextRight;  // the formatting rectangle's right edge
};
TBtnEditLayout BtnEditLayout(int width, int height, int clientWidth, int btnWidth, bool btn1Visible, bool btn2Visible,
                             bool ctl3D);

// What a key does in the button edit.
enum class TBtnEditKey { Normal, Button1, Button2, DialogKey, RestoreText, Swallow };
TBtnEditKey ClassifyBtnEditKey(bool enter, bool escape, bool shift, bool ctrl, bool alt);

}  // namespace kw
