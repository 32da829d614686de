#include "kwHeader.h"

#include "kwLibrary.h"

#include <algorithm>
#include <cstdlib>

namespace kw {

// --- section ---------------------------------------------------------------------------------

void TkwHeaderSection::Changed() {
    if (m_owner != nullptr) m_owner->Changed();
}

void TkwHeaderSection::SetText(const std::string& text) {
    if (text == m_text) return;
    m_text = text;
    Changed();
}

void TkwHeaderSection::SetAlignment(TAlignment alignment) {
    if (alignment == m_alignment) return;
    m_alignment = alignment;
    Changed();
}

void TkwHeaderSection::SetImageIndex(int index) {
    if (index == m_imageIndex) return;
    m_imageIndex = index;
    Changed();
}

void TkwHeaderSection::SetWidth(int width) {
    width = std::min(std::max(width, m_minWidth), m_maxWidth);
    if (width == m_width) return;
    m_width = width;
    Changed();
}

void TkwHeaderSection::SetMinWidth(int width) {
    m_minWidth = std::min(std::max(width, 0), m_maxWidth);
    SetWidth(m_width);
}

void TkwHeaderSection::SetMaxWidth(int width) {
    m_maxWidth = std::min(std::max(width, m_minWidth), 10000);
    SetWidth(m_width);
}

void TkwHeaderSection::SetAutoSize(bool value) {
    if (value == m_autoSize) return;
    m_autoSize = value;
    if (m_owner != nullptr) m_owner->AdjustAutoSizeSections();
}

void TkwHeaderSection::Assign(const TkwHeaderSection& source) {
    SetText(source.m_text);
    SetWidth(source.m_width);
    SetMinWidth(source.m_minWidth);
    SetMaxWidth(source.m_maxWidth);
    SetAutoSize(source.m_autoSize);
    SetImageIndex(source.m_imageIndex);
    SetAlignment(source.m_alignment);
    Tag = source.Tag;
}

// --- header ----------------------------------------------------------------------------------

TkwHeaderSection& TkwCustomHeader::Add() {
    m_sections.push_back(std::make_unique<TkwHeaderSection>(this));
    Changed();
    return *m_sections.back();
}

void TkwCustomHeader::Clear() {
    m_sections.clear();
    Changed();
}

void TkwCustomHeader::EndUpdate() {
    if (m_updateCount > 0 && --m_updateCount == 0) Changed();
}

void TkwCustomHeader::Changed() {
    if (m_updateCount == 0 && OnInvalidate) OnInvalidate();
}

int TkwCustomHeader::TotalWidth() const {
    int sum = 0;
    for (const auto& section : m_sections) sum += section->Width();
    return std::max(sum, ClientWidth);
}

void TkwCustomHeader::AdjustAutoSizeSections() {
    int free = ClientWidth;
    std::vector<TkwHeaderSection*> pending;
    for (const auto& section : m_sections) {
        if (section->AutoSize()) {
            pending.push_back(section.get());
        } else {
            free -= section->Width();
        }
    }
    if (pending.empty()) return;
    BeginUpdate();
    free -= RelativeLeft;
    bool removed = true;
    while (!pending.empty() && removed) {
        removed = false;
        int count = int(pending.size());
        int share = free / count, rest = free % count;
        for (int i = count - 1; i >= 0; --i) pending[size_t(i)]->SetWidth(share + (i == 0 ? rest : 0));
        // A section held by its bounds keeps them; the others share what is left.
        for (int i = count - 1; i >= 0; --i) {
            TkwHeaderSection* section = pending[size_t(i)];
            if (section->Width() != share + (i == 0 ? rest : 0)) {
                free -= section->Width();
                pending.erase(pending.begin() + i);
                removed = true;
            }
        }
    }
    EndUpdate();
}

bool TkwCustomHeader::HitDivider(int mouseX) {
    m_section = 0;
    bool found = false;
    int x = RelativeLeft + 2;
    for (int i = 0; i + 1 < Count(); ++i) {
        x += Section(i).Width();
        int grab = x - (mouseX + 2);
        if (std::abs(grab) < 4) {
            m_grabOffset = grab;
            m_section = i;
            found = true;
            break;
        }
    }
    if (!found && mouseX >= ClientWidth - 4 && Overflow) {
        int start = RelativeLeft + 2;
        for (int i = 0; i + 1 < Count(); ++i) {
            int end = start + Section(i).Width();
            if (start < ClientWidth && end >= ClientWidth) {
                Section(i).SetWidth(std::abs(start - mouseX));
                break;
            }
            start = end;
        }
    }
    m_resizeReady = AllowResize && found;
    return m_resizeReady;
}

void TkwCustomHeader::DragTo(int mouseX) {
    if (!m_resizeReady || m_section >= Count()) return;
    int n = m_section;
    int d = RelativeLeft + 2;
    for (int i = 0; i <= n; ++i) d += Section(i).Width();
    int lower = n == 0 ? 2 : d - Section(n).Width() + 2;
    int upper = ClientWidth - 2;
    int x = std::min(std::max(mouseX, lower), std::max(lower, upper));
    TkwHeaderSection& section = Section(n);
    int width = section.Width() - (d - x - 2 - m_grabOffset);
    int clamped = std::min(std::max(width, section.MinWidth()), section.MaxWidth());
    if (clamped == section.Width()) return;
    section.SetWidth(clamped);
    if (OnSizing) OnSizing(this, n, section.Width());
}

void TkwCustomHeader::EndDrag() {
    if (!m_resizeReady) return;
    if (OnSized && m_section < Count()) OnSized(this, m_section, Section(m_section).Width());
    AdjustAutoSizeSections();
    m_resizeReady = false;
}

}  // namespace kw
