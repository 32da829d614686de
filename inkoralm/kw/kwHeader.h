// TkwHeader's model: a row of captioned sections whose dividers the user
// drags. Widths always stay within MinWidth..MaxWidth (MaxWidth at most
// 10000); auto-size sections share the free width. The painted control is
// kwHeader_wx; the tree list uses the section widths as its column widths.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kw {

enum TAlignment { taLeftJustify, taRightJustify, taCenter };

class TkwCustomHeader;

class TkwHeaderSection {
public:
    explicit TkwHeaderSection(TkwCustomHeader* owner) : m_owner(owner) {}
    const std::string& Text() const { return m_text; }
    void SetText(const std::string& text);
    TAlignment Alignment() const { return m_alignment; }
    void SetAlignment(TAlignment alignment);
    int Width() const { return m_width; }
    void SetWidth(int width);
    int MinWidth() const { return m_minWidth; }
    void SetMinWidth(int width);
    int MaxWidth() const { return m_maxWidth; }
    void SetMaxWidth(int width);
    bool AutoSize() const { return m_autoSize; }
    void SetAutoSize(bool value);
    int ImageIndex() const { return m_imageIndex; }
    void SetImageIndex(int index);
    int Tag = 0;
    void Assign(const TkwHeaderSection& source);
    // The text, or the class's display name when empty.
    std::string GetDisplayName() const { return m_text.empty() ? "TkwHeaderSection" : m_text; }

private:
    void Changed();
    TkwCustomHeader* m_owner;
    std::string m_text;
    TAlignment m_alignment = taLeftJustify;
    int m_width = 50;
    int m_minWidth = 30;
    int m_maxWidth = 10000;
    bool m_autoSize = false;
    int m_imageIndex = -1;
};

using TSectionEvent = std::function<void(TkwCustomHeader* sender, int section, int width)>;

class TkwCustomHeader {
public:
    TkwCustomHeader() = default;
    virtual ~TkwCustomHeader() = default;
    TkwCustomHeader(const TkwCustomHeader&) = delete;
    TkwCustomHeader& operator=(const TkwCustomHeader&) = delete;

    int Count() const { return int(m_sections.size()); }
    TkwHeaderSection& Section(int index) { return *m_sections.at(size_t(index)); }
    const TkwHeaderSection& Section(int index) const { return *m_sections.at(size_t(index)); }
    TkwHeaderSection& Add();
    void Clear();
    void BeginUpdate() { ++m_updateCount; }
    void EndUpdate();

    bool AllowResize = true;
    int RelativeLeft = 0;
    // The control's client width, as the adapter measures it.
    int ClientWidth = 250;

    // The larger of the sum of the widths and the client width.
    int TotalWidth() const;
    // The auto-size sections share what the others leave of the client width.
    void AdjustAutoSizeSections();

    // Divider hit test at a client x: the section whose right divider is
    // within 4 pixels (the last section's never is), with the grab offset;
    // over the 4 rightmost pixels of an overflowing header, the section that
    // crosses the edge takes the width up to the mouse. Sets ResizeReady.
    bool HitDivider(int mouseX);
    bool ResizeReady() const { return m_resizeReady; }
    int SectionUnderMouse() const { return m_section; }
    // A drag to a client x while ready; raises OnSizing when a width changes.
    void DragTo(int mouseX);
    // The end of a drag: OnSized, auto-size sections again.
    void EndDrag();
    // Set by painting: not all sections fit.
    bool Overflow = false;

    TSectionEvent OnSizing;
    TSectionEvent OnSized;
    // A repaint, and the adapter's own size request (an auto-size change).
    std::function<void()> OnInvalidate;

private:
    friend class TkwHeaderSection;
    void Changed();
    std::vector<std::unique_ptr<TkwHeaderSection>> m_sections;
    int m_updateCount = 0;
    bool m_resizeReady = false;
    int m_section = 0;
    int m_grabOffset = 0;
};

class TkwHeader : public TkwCustomHeader {};

}  // namespace kw
