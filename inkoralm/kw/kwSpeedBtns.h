// The speed button's model: button states, groups, the press/move/release
// rules of plain and split buttons, glyph slicing with the shared glyph lists,
// the glyph/caption layout, the timer-repeat rule and the spin button's
// layout. The painted controls are in kwSpeedBtns_wx.
#pragma once

#include "kw/kwColors.h"
#include "kw/kwLibrary.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw {

enum TButtonState : uint8_t { bsUp, bsDisabled, bsDown, bsExclusive, bsMenuPartDown };
enum TkwSpeedButtonStyle : uint8_t { sbsNormal, sbsComboButton, sbsMenu, sbsSmallClose, sbsClose, sbsColorMenu };
enum TButtonLayout : uint8_t { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
// Combo looks of sbsComboButton: combo-box arrow, spin up, spin down, push button.
enum TComboLook : uint8_t { clkCombo, clkSpinUp, clkSpinDown, clkPush };

// --- glyph lists ---------------------------------------------------------------

// One image list per glyph size; an index is only marked free on deletion so
// that its slot is reused by the next image.
class TGlyphList {
public:
    TGlyphList(int width, int height) : m_width(width), m_height(height) {}
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    int AllocateIndex();        // first free index; the list grows when none is free
    void Add(int index);        // marks it used (the caller stores its image)
    void Delete(int index);     // frees a used index
    int Count() const { return m_count; }
    int SlotCount() const { return static_cast<int>(m_used.size()); }

private:
    int m_width, m_height;
    std::vector<bool> m_used;
    int m_count = 0;
};

// The program's one cache of glyph lists: created by the first glyph, freed
// when a glyph is destroyed and no list is left in it.
class TGlyphCache {
public:
    TGlyphList* GetList(int width, int height);  // last to first; appends a new one
    void ReturnList(TGlyphList* list);            // frees the list when it holds no image
    bool Empty() const { return m_lists.empty(); }
    int ListCount() const { return static_cast<int>(m_lists.size()); }

    static TGlyphCache* Instance() { return s_instance.get(); }
    static TGlyphCache& Acquire();  // creates the cache on first need
    static void ReleaseIfEmpty();   // frees the cache when it holds no list

private:
    std::vector<std::unique_ptr<TGlyphList>> m_lists;
    static std::unique_ptr<TGlyphCache> s_instance;
};

// A button's glyph: the bitmap's size, its slice count and one image index per
// state in the shared list of its slice size.
class TButtonGlyph {
public:
    TButtonGlyph() = default;
    ~TButtonGlyph();
    TButtonGlyph(const TButtonGlyph&) = delete;
    TButtonGlyph& operator=(const TButtonGlyph&) = delete;

    // A new bitmap: its images are released; a width that is a whole multiple
    // of the height sets NumGlyphs to the multiple when below 5, else 1.
    void SetGlyph(int width, int height, TColor transparentColor);
    int GlyphWidth() const { return m_width; }
    int GlyphHeight() const { return m_height; }
    int NumGlyphs() const { return m_numGlyphs; }
    void SetNumGlyphs(int value);  // 1..4; 0 is ignored
    TColor TransparentColor() const { return m_transparent; }

    // The slice a state's image copies (a down state below 3 slices shows up).
    int SliceOf(TButtonState state) const;
    // The state's image index, built on first use through `build` (state,
    // slice, index); -1 without a bitmap.
    int CreateButtonGlyph(TButtonState state, const std::function<void(TButtonState, int, int)>& build = {});
    void Release();
    TGlyphList* List() const { return m_list; }
    int IndexOf(TButtonState state) const { return m_indexes[state]; }

    std::function<void()> OnChange;

private:
    int m_width = 0, m_height = 0;
    int m_numGlyphs = 1;
    TColor m_transparent = 0x008080;  // olive until a bitmap gives its own
    TGlyphList* m_list = nullptr;
    int m_indexes[5] = {-1, -1, -1, -1, -1};
};

// --- layout ----------------------------------------------------------------------

struct TPoint {
    int X = 0, Y = 0;
    bool operator==(const TPoint&) const = default;
};

struct TButtonLayoutResult {
    TPoint GlyphPos;
    TRect TextBounds;
};

// Places glyph and caption in the client rectangle. textWidth/textHeight are
// the measured caption (0 for an empty caption); rightToLeft swaps the left and
// right layouts. Margin and spacing -1 share the free space.
TButtonLayoutResult CalcButtonLayout(const TRect& client, TPoint offset, int glyphWidth, int glyphHeight, int textWidth,
                                     int textHeight, TButtonLayout layout, int margin, int spacing, bool rightToLeft);

// The split button's main and drop-down parts in the classic look.
TRect MenuMainPart(int width, int height, int menuButtonWidth);
TRect MenuDropPart(int width, int height, int menuButtonWidth);
// The rows of the drop-down arrow inside `r`: each row is a line from
// (x1, y) to x2 (end excluded).
struct TArrowRow {
    int X1, X2, Y;
};
std::vector<TArrowRow> DropDownArrowRows(const TRect& r);

// --- the button -----------------------------------------------------------------

class TkwCustomSpeedButton;

// The parent's controls as far as groups see them.
class TSpeedButtonGroupHost {
public:
    void Add(TkwCustomSpeedButton* button) { m_buttons.push_back(button); }
    void Remove(TkwCustomSpeedButton* button);
    void ButtonPressed(int groupIndex, TkwCustomSpeedButton* sender);

private:
    std::vector<TkwCustomSpeedButton*> m_buttons;
};

class TkwCustomSpeedButton {
public:
    explicit TkwCustomSpeedButton(TSpeedButtonGroupHost* host = nullptr);
    virtual ~TkwCustomSpeedButton();

    int Width = 23, Height = 22;

    TkwSpeedButtonStyle Style() const { return m_style; }
    void SetStyle(TkwSpeedButtonStyle style);
    int GroupIndex() const { return m_groupIndex; }
    void SetGroupIndex(int value);
    bool Down() const { return m_down; }
    void SetDown(bool value);
    bool AllowAllUp() const { return m_allowAllUp; }
    void SetAllowAllUp(bool value);
    bool Flat() const { return m_flat; }
    void SetFlat(bool value);
    bool Transparent() const { return m_transparent; }
    void SetTransparent(bool value);
    TButtonLayout Layout() const { return m_layout; }
    void SetLayout(TButtonLayout value) { Change(m_layout, value); }
    int Margin() const { return m_margin; }
    void SetMargin(int value);
    int Spacing() const { return m_spacing; }
    void SetSpacing(int value) { Change(m_spacing, value); }
    int MenuButtonWidth() const { return m_menuButtonWidth; }
    void SetMenuButtonWidth(int value) { Change(m_menuButtonWidth, value); }
    bool UseXPTheme() const { return m_useXPTheme; }
    void SetUseXPTheme(bool value) { Change(m_useXPTheme, value); }
    TColor SelectedColor() const { return m_selectedColor; }
    void SetSelectedColor(TColor value);
    TComboLook ComboLook() const { return m_comboLook; }
    void SetComboLook(TComboLook value) { Change(m_comboLook, value); }
    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool value);
    const std::string& Caption() const { return m_caption; }
    void SetCaption(const std::string& value) { Change(m_caption, value); }

    TButtonGlyph& Glyph() { return m_glyph; }
    void SetNumGlyphs(int value) { m_glyph.SetNumGlyphs(value < 4 ? value : 4); }

    TButtonState State() const { return m_state; }
    bool Hot() const { return m_hot; }
    bool IsSplit() const { return m_style == sbsMenu || m_style == sbsColorMenu; }
    bool Dragging() const { return m_dragging; }
    bool MenuPartPressed() const { return m_menuPartPressed; }

    // Mouse input in client coordinates (left button).
    virtual void MouseDown(int x, int y);
    virtual void MouseMove(int x, int y);
    virtual void MouseUp(int x, int y);
    void MouseEnter();
    void MouseLeave();
    void DblClick();
    // The state the painting uses: disabled while not enabled.
    void PreparePaint();

    virtual void Click();

    std::function<void()> OnClick, OnDblClick, OnMenuDropDown;
    // Pops the drop-down menu up (the control shows DropDownMenu there).
    std::function<void()> PopupMenu;
    // Repaint requests; the control invalidates.
    std::function<void()> OnInvalidate;
    // Rebuilds the colour swatch glyph of sbsColorMenu.
    std::function<void()> OnSwatchChanged;
    // Whether the mouse capture is held elsewhere (hot tracking waits for it).
    std::function<bool()> CaptureHeldElsewhere;

    // Group message from another member.
    void GroupButtonPressed(int groupIndex, TkwCustomSpeedButton* sender);

protected:
    void Invalidate() {
        if (OnInvalidate) OnInvalidate();
    }
    virtual void EnabledChanged() {}
    template <class T> void Change(T& field, const T& value) {
        if (field == value) return;
        field = value;
        Invalidate();
    }
    void UpdateExclusive();

    TButtonState m_state = bsUp;

private:
    TSpeedButtonGroupHost* m_host;
    TkwSpeedButtonStyle m_style = sbsNormal;
    int m_groupIndex = 0;
    bool m_down = false, m_allowAllUp = false, m_flat = false, m_transparent = true;
    TButtonLayout m_layout = blGlyphRight;
    int m_margin = -1, m_spacing = 4, m_menuButtonWidth = 11;
    bool m_useXPTheme = true;
    TColor m_selectedColor = clNone;
    TComboLook m_comboLook = clkCombo;
    bool m_enabled = true;
    std::string m_caption;
    TButtonGlyph m_glyph;
    bool m_hot = false, m_dragging = false, m_menuPartPressed = false;
};

using TkwSpeedButton = TkwCustomSpeedButton;

// --- repeating ---------------------------------------------------------------------

// The repeat timer all timer buttons share. The control layer starts and stops
// a real timer of Interval() milliseconds; Tick() is its handler.
class TRepeatTimer {
public:
    static TRepeatTimer& Instance();
    void Start(const void* owner, std::function<void()> handler);  // interval 400 ms
    void Stop();
    void StopIfOwner(const void* owner);
    void Tick();                                // interval 100 ms, then the handler
    bool Enabled() const { return m_enabled; }
    int Interval() const { return m_interval; }
    std::function<void(bool enabled, int interval)> OnTimerChanged;

private:
    bool m_enabled = false;
    int m_interval = 400;
    std::function<void()> m_handler;
    const void* m_owner = nullptr;
    void Notify();
};

enum TTimeBtnStateFlag : uint8_t { tbFocusRect = 1, tbAllowTimer = 2 };

class TkwTimerSpeedButton : public TkwCustomSpeedButton {
public:
    using TkwCustomSpeedButton::TkwCustomSpeedButton;
    ~TkwTimerSpeedButton() override;
    uint8_t TimeBtnState = 0;
    bool HasCapture = false;  // the control keeps it while the button is held
    void MouseDown(int x, int y) override;
    void MouseUp(int x, int y) override;
    // The focus rectangle to draw, or an empty one.
    TRect FocusRect() const;

protected:
    // A button disabled while held (a spin arrow at its limit) stops repeating.
    void EnabledChanged() override;

private:
    void TimerExpired();
};

// The spin button's layout for bounds width x height: the width is raised to
// 15 and the two buttons keep one pixel free above, between and below.
struct TSpinLayout {
    int Width;
    TRect Up, Down;  // Left, Top, Right, Bottom
};
TSpinLayout SpinButtonLayout(int width, int height);

}  // namespace kw
