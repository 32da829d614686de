#include "kw/kwSpeedBtns.h"

#include <algorithm>

namespace kw {

// --- glyph lists ---------------------------------------------------------------

int TGlyphList::AllocateIndex() {
    for (size_t i = 0; i < m_used.size(); ++i)
        if (!m_used[i]) return static_cast<int>(i);
    m_used.push_back(false);
    return static_cast<int>(m_used.size()) - 1;
}

void TGlyphList::Add(int index) {
    if (index < 0) return;
    if (static_cast<size_t>(index) >= m_used.size()) m_used.resize(index + 1, false);
    if (!m_used[index]) {
        m_used[index] = true;
        ++m_count;
    }
}

void TGlyphList::Delete(int index) {
    if (index < 0 || static_cast<size_t>(index) >= m_used.size() || !m_used[index]) return;
    m_used[index] = false;
    --m_count;
}

std::unique_ptr<TGlyphCache> TGlyphCache::s_instance;

TGlyphCache& TGlyphCache::Acquire() {
    if (!s_instance) s_instance = std::make_unique<TGlyphCache>();
    return *s_instance;
}

void TGlyphCache::ReleaseIfEmpty() {
    if (s_instance && s_instance->Empty()) s_instance.reset();
}

TGlyphList* TGlyphCache::GetList(int width, int height) {
    for (auto it = m_lists.rbegin(); it != m_lists.rend(); ++it)
        if ((*it)->Width() == width && (*it)->Height() == height) return it->get();
    m_lists.push_back(std::make_unique<TGlyphList>(width, height));
    return m_lists.back().get();
}

void TGlyphCache::ReturnList(TGlyphList* list) {
    if (!list || list->Count() != 0) return;
    std::erase_if(m_lists, [list](const std::unique_ptr<TGlyphList>& l) { return l.get() == list; });
}

// --- glyph ---------------------------------------------------------------------

TButtonGlyph::~TButtonGlyph() {
    Release();
    TGlyphCache::ReleaseIfEmpty();
}

void TButtonGlyph::SetGlyph(int width, int height, TColor transparentColor) {
    Release();
    m_width = std::max(width, 0);
    m_height = std::max(height, 0);
    if (m_height > 0) {
        m_transparent = transparentColor;
        if (m_width % m_height == 0) {
            int slices = m_width / m_height;
            m_numGlyphs = slices > 0 && slices < 5 ? slices : 1;
        }
    }
    if (OnChange) OnChange();
}

void TButtonGlyph::SetNumGlyphs(int value) {
    value = std::min(value, 4);
    if (value <= 0 || value == m_numGlyphs) return;
    Release();
    m_numGlyphs = value;
    if (OnChange) OnChange();
}

int TButtonGlyph::SliceOf(TButtonState state) const {
    if (state == bsDown && m_numGlyphs < 3) state = bsUp;
    return state < m_numGlyphs ? state : 0;
}

int TButtonGlyph::CreateButtonGlyph(TButtonState state, const std::function<void(TButtonState, int, int)>& build) {
    if (state == bsDown && m_numGlyphs < 3) state = bsUp;
    if (m_indexes[state] != -1) return m_indexes[state];
    if (m_width == 0 || m_height == 0) return -1;
    if (!m_list) m_list = TGlyphCache::Acquire().GetList(m_width / m_numGlyphs, m_height);
    int index = m_list->AllocateIndex();
    if (build) build(state, SliceOf(state), index);
    m_list->Add(index);
    m_indexes[state] = index;
    return index;
}

void TButtonGlyph::Release() {
    for (int& index : m_indexes) {
        if (index != -1 && m_list) m_list->Delete(index);
        index = -1;
    }
    if (m_list) {
        if (TGlyphCache* cache = TGlyphCache::Instance()) cache->ReturnList(m_list);
        m_list = nullptr;
    }
}

// --- layout ----------------------------------------------------------------------

TButtonLayoutResult CalcButtonLayout(const TRect& client, TPoint offset, int glyphWidth, int glyphHeight, int textWidth,
                                     int textHeight, TButtonLayout layout, int margin, int spacing, bool rightToLeft) {
    if (rightToLeft) {
        if (layout == blGlyphLeft)
            layout = blGlyphRight;
        else if (layout == blGlyphRight)
            layout = blGlyphLeft;
    }
    const int cw = RectWidth(client), ch = RectHeight(client);
    TPoint glyph, text;
    const bool horizontal = layout == blGlyphLeft || layout == blGlyphRight;
    if (horizontal) {
        glyph.Y = (ch - glyphHeight + 1) / 2;
        text.Y = (ch - textHeight + 1) / 2;
    } else {
        glyph.X = (cw - glyphWidth + 1) / 2;
        text.X = (cw - textWidth + 1) / 2;
    }
    if (textWidth == 0 || glyphWidth == 0) spacing = 0;
    const int clientSize = horizontal ? cw : ch;
    const int glyphSize = horizontal ? glyphWidth : glyphHeight;
    const int textSize = horizontal ? textWidth : textHeight;
    if (margin == -1) {
        if (spacing == -1) {
            margin = (clientSize - (glyphSize + textSize)) / 3;
            spacing = margin;
        } else {
            margin = (clientSize - (glyphSize + spacing + textSize) + 1) / 2;
        }
    } else if (spacing == -1) {
        spacing = ((clientSize - (margin + glyphSize)) - textSize) / 2;
    }
    switch (layout) {
        case blGlyphLeft:
            glyph.X = margin;
            text.X = glyph.X + glyphWidth + spacing;
            break;
        case blGlyphRight:
            glyph.X = cw - margin - glyphWidth;
            text.X = glyph.X - spacing - textWidth;
            break;
        case blGlyphTop:
            glyph.Y = margin;
            text.Y = glyph.Y + glyphHeight + spacing;
            break;
        case blGlyphBottom:
            glyph.Y = ch - margin - glyphHeight;
            text.Y = glyph.Y - spacing - textHeight;
            break;
    }
    TButtonLayoutResult result;
    result.GlyphPos = {glyph.X + client.Left + offset.X, glyph.Y + client.Top + offset.Y};
    const int tx = text.X + client.Left + offset.X, ty = text.Y + client.Top + offset.Y;
    result.TextBounds = {tx, ty, tx + textWidth, ty + textHeight};
    return result;
}

TRect MenuMainPart(int width, int height, int menuButtonWidth) { return {0, 0, width - menuButtonWidth, height}; }
TRect MenuDropPart(int width, int height, int menuButtonWidth) {
    return {width - menuButtonWidth, 0, width, height};
}

std::vector<TArrowRow> DropDownArrowRows(const TRect& r) {
    const int w = RectWidth(r), h = RectHeight(r);
    const int s = std::min(w / 2, h / 2);
    const int k = s / 2, half = s / 2 + s % 2;
    const int x = w / 2 + r.Left - half, y = h / 2 + r.Top - half;
    std::vector<TArrowRow> rows;
    for (int i = 0; i <= k; ++i)
        if (s - 2 * i > 0) rows.push_back({x + i, x + s - i, y + i});
    return rows;
}

// --- groups ------------------------------------------------------------------------

void TSpeedButtonGroupHost::Remove(TkwCustomSpeedButton* button) { std::erase(m_buttons, button); }

void TSpeedButtonGroupHost::ButtonPressed(int groupIndex, TkwCustomSpeedButton* sender) {
    for (TkwCustomSpeedButton* b : std::vector<TkwCustomSpeedButton*>(m_buttons)) b->GroupButtonPressed(groupIndex, sender);
}

// --- the button -----------------------------------------------------------------

TkwCustomSpeedButton::TkwCustomSpeedButton(TSpeedButtonGroupHost* host) : m_host(host) {
    if (m_host) m_host->Add(this);
    m_glyph.OnChange = [this] { Invalidate(); };
}

TkwCustomSpeedButton::~TkwCustomSpeedButton() {
    if (m_host) m_host->Remove(this);
}

void TkwCustomSpeedButton::UpdateExclusive() {
    if (m_groupIndex != 0 && m_host) m_host->ButtonPressed(m_groupIndex, this);
}

void TkwCustomSpeedButton::GroupButtonPressed(int groupIndex, TkwCustomSpeedButton* sender) {
    if (groupIndex != m_groupIndex || sender == this) return;
    if (sender->Down() && m_down) {
        m_down = false;
        m_state = bsUp;
        Invalidate();
    }
    m_allowAllUp = sender->AllowAllUp();
}

void TkwCustomSpeedButton::SetStyle(TkwSpeedButtonStyle style) {
    if (style == m_style) return;
    m_style = style;
    if (style == sbsComboButton || IsSplit()) {
        m_groupIndex = 0;
        m_down = false;
        m_allowAllUp = false;
        if (m_state == bsExclusive) m_state = bsUp;
    }
    if (style == sbsComboButton) {
        m_flat = false;
        m_transparent = false;
    }
    if (style == sbsColorMenu && OnSwatchChanged) OnSwatchChanged();
    UpdateExclusive();
    Invalidate();
}

void TkwCustomSpeedButton::SetGroupIndex(int value) {
    if (m_style == sbsComboButton || IsSplit()) value = 0;
    if (value == m_groupIndex) return;
    m_groupIndex = value;
    UpdateExclusive();
}

void TkwCustomSpeedButton::SetAllowAllUp(bool value) {
    if (m_style == sbsComboButton || IsSplit()) value = false;
    if (value == m_allowAllUp) return;
    m_allowAllUp = value;
    UpdateExclusive();
}

void TkwCustomSpeedButton::SetFlat(bool value) { Change(m_flat, m_style == sbsComboButton ? false : value); }
void TkwCustomSpeedButton::SetTransparent(bool value) {
    Change(m_transparent, m_style == sbsComboButton ? false : value);
}

void TkwCustomSpeedButton::SetMargin(int value) {
    if (value >= -1) Change(m_margin, value);
}

void TkwCustomSpeedButton::SetSelectedColor(TColor value) {
    if (value == m_selectedColor) return;
    m_selectedColor = value;
    if (m_style == sbsColorMenu && OnSwatchChanged) OnSwatchChanged();
    Invalidate();
}

void TkwCustomSpeedButton::SetEnabled(bool value) {
    if (value == m_enabled) return;
    m_enabled = value;
    PreparePaint();
    if (!value) m_hot = false;
    EnabledChanged();
    Invalidate();
}

void TkwCustomSpeedButton::SetDown(bool value) {
    if (IsSplit() || m_groupIndex == 0) value = false;
    if (value == m_down) return;
    if (m_down && !m_allowAllUp) return;
    m_down = value;
    if (value) {
        if (m_state == bsUp) Invalidate();
        m_state = bsExclusive;
        UpdateExclusive();
    } else {
        m_state = bsUp;
        Invalidate();
    }
}

void TkwCustomSpeedButton::PreparePaint() {
    if (!m_enabled) {
        m_state = bsDisabled;
        m_dragging = false;
    } else if (m_state == bsDisabled) {
        m_state = m_down && m_groupIndex != 0 ? bsExclusive : bsUp;
    }
}

void TkwCustomSpeedButton::Click() {
    if (OnClick) OnClick();
}

void TkwCustomSpeedButton::MouseDown(int x, int /*y*/) {
    if (!m_enabled) return;
    if (IsSplit()) {
        if (x >= Width - m_menuButtonWidth) {
            m_state = bsMenuPartDown;
            m_menuPartPressed = true;
        } else {
            m_state = bsDown;
        }
        Invalidate();
    } else if (m_style == sbsNormal || m_style == sbsComboButton) {
        if (!m_down) {
            m_state = bsDown;
            Invalidate();
        }
    }
    m_dragging = true;
}

void TkwCustomSpeedButton::MouseMove(int x, int y) {
    if (!m_dragging) {
        if (!m_hot) MouseEnter();
        return;
    }
    TButtonState next;
    if (IsSplit()) {
        const bool inside = x >= 0 && x < Width && y >= 0 && y < Height;
        if (!inside)
            next = bsUp;
        else if (x < Width - m_menuButtonWidth)
            next = m_menuPartPressed ? (m_state == bsMenuPartDown ? bsUp : m_state) : bsDown;
        else
            next = m_menuPartPressed ? bsMenuPartDown : bsDown;
        const bool between = (next == bsDown && m_state == bsMenuPartDown) || (next == bsMenuPartDown && m_state == bsDown);
        if (next != m_state) {
            m_state = next;
            if (!between) Invalidate();
        }
        return;
    }
    if (m_down)
        next = bsExclusive;
    else
        next = x >= 0 && x < Width && y >= 0 && y <= Height ? bsDown : bsUp;
    if (next != m_state) {
        m_state = next;
        Invalidate();
    }
}

void TkwCustomSpeedButton::MouseUp(int x, int y) {
    if (!m_dragging) return;
    m_dragging = false;
    const bool inside = x >= 0 && x < Width && y >= 0 && y < Height;
    bool doClick = false;
    if (IsSplit() || m_style == sbsSmallClose || m_style == sbsClose) {
        doClick = inside && !m_menuPartPressed;
        bool dropped = false;
        if (m_menuPartPressed && x > Width - m_menuButtonWidth && x < Width && y > 0 && y < Height) {
            dropped = true;
            bool popup = true;
            try {
                if (OnMenuDropDown) OnMenuDropDown();
            } catch (...) {
                popup = false;
            }
            if (popup) {
                try {
                    if (PopupMenu) PopupMenu();
                } catch (...) {
                }
            }
        }
        m_state = bsUp;
        m_menuPartPressed = false;
        m_hot = false;
        if (doClick || dropped) Invalidate();
    } else if (m_groupIndex == 0) {
        doClick = inside;
        m_state = bsUp;
        m_hot = false;
        if (doClick) Invalidate();
    } else {
        doClick = inside;
        if (doClick) {
            SetDown(!m_down);
            if (m_down) Invalidate();
        } else if (m_down) {
            m_state = bsExclusive;
            Invalidate();
        }
    }
    if (doClick) Click();
}

void TkwCustomSpeedButton::MouseEnter() {
    if ((m_flat || m_useXPTheme) && m_enabled && !m_hot && !(CaptureHeldElsewhere && CaptureHeldElsewhere())) {
        m_hot = true;
        Invalidate();
    }
}

void TkwCustomSpeedButton::MouseLeave() {
    if ((m_flat || m_useXPTheme) && m_enabled && m_hot && !m_dragging) {
        m_hot = false;
        Invalidate();
    }
}

void TkwCustomSpeedButton::DblClick() {
    if (m_down && OnDblClick) OnDblClick();
}

// --- repeating ---------------------------------------------------------------------

TRepeatTimer& TRepeatTimer::Instance() {
    static TRepeatTimer timer;
    return timer;
}

void TRepeatTimer::Notify() {
    if (OnTimerChanged) OnTimerChanged(m_enabled, m_interval);
}

void TRepeatTimer::Start(const void* owner, std::function<void()> handler) {
    m_owner = owner;
    m_handler = std::move(handler);
    m_interval = 400;
    m_enabled = true;
    Notify();
}

void TRepeatTimer::Stop() {
    m_enabled = false;
    m_handler = nullptr;
    m_owner = nullptr;
    Notify();
}

void TRepeatTimer::StopIfOwner(const void* owner) {
    if (m_owner == owner) Stop();
}

void TRepeatTimer::Tick() {
    if (!m_enabled) return;
    if (m_interval != 100) {
        m_interval = 100;
        Notify();
    }
    if (m_handler) {
        auto handler = m_handler;  // the handler may stop the timer
        handler();
    }
}

TkwTimerSpeedButton::~TkwTimerSpeedButton() { TRepeatTimer::Instance().StopIfOwner(this); }

void TkwTimerSpeedButton::MouseDown(int x, int y) {
    TkwCustomSpeedButton::MouseDown(x, y);
    if (Enabled() && (TimeBtnState & tbAllowTimer)) TRepeatTimer::Instance().Start(this, [this] { TimerExpired(); });
}

void TkwTimerSpeedButton::MouseUp(int x, int y) {
    TkwCustomSpeedButton::MouseUp(x, y);
    TRepeatTimer::Instance().StopIfOwner(this);
}

void TkwTimerSpeedButton::TimerExpired() {
    if (m_state == bsDown && HasCapture) {
        try {
            Click();
        } catch (...) {
            TRepeatTimer::Instance().Stop();
            throw;
        }
    }
}

void TkwTimerSpeedButton::EnabledChanged() {
    if (!Enabled()) TRepeatTimer::Instance().StopIfOwner(this);
}

TRect TkwTimerSpeedButton::FocusRect() const {
    if (!(TimeBtnState & tbFocusRect)) return {};
    TRect r{3, 3, Width - 3, Height - 3};
    if (m_state == bsDown) r = {r.Left + 1, r.Top + 1, r.Right + 1, r.Bottom + 1};
    return r;
}

TSpinLayout SpinButtonLayout(int width, int height) {
    TSpinLayout l;
    l.Width = std::max(width, 15);
    const int h = height / 2 - 1;
    l.Up = {0, 1, l.Width, 1 + h};
    l.Down = {0, h + 2, l.Width, h + 2 + h};
    return l;
}

}  // namespace kw
