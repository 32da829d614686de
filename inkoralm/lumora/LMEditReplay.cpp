#include "LMEditReplay.h"

#include "kw/kwCp1252.h"

#include <algorithm>
#include <array>
#include <string_view>

namespace inkora {

namespace {

// The UTF-8 length of every single-byte character.
const std::array<int, 256>& utf8Lengths() {
    static const std::array<int, 256> lengths = [] {
        std::array<int, 256> table{};
        for (int byte = 0; byte < 256; ++byte) {
            char c = char(byte);
            table[size_t(byte)] = int(kw::cp1252ToUtf8(std::string_view(&c, 1)).size());
        }
        return table;
    }();
    return lengths;
}

int utf8Length(std::string_view bytes) {
    const auto& lengths = utf8Lengths();
    int total = 0;
    for (char c : bytes) total += lengths[static_cast<unsigned char>(c)];
    return total;
}

std::vector<std::string_view> splitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    size_t start = 0;
    for (;;) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

// One edit, its old text given, as edits of the lines that changed.
void refineOne(std::string_view old, const TTextEdit& edit, std::vector<TTextEdit>& out) {
    std::vector<std::string_view> before = splitLines(old);
    std::vector<std::string_view> after = splitLines(edit.Text);
    if (before.size() != after.size()) {
        out.push_back(edit);
        return;
    }
    int cursor = edit.Position;  // the start of line i once the lines before it hold their new text
    for (size_t i = 0; i < before.size(); ++i) {
        std::string_view a = before[i], b = after[i];
        size_t prefix = 0;
        while (prefix < a.size() && prefix < b.size() && a[prefix] == b[prefix]) ++prefix;
        size_t suffix = 0;
        while (suffix < a.size() - prefix && suffix < b.size() - prefix &&
               a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
            ++suffix;
        size_t removed = a.size() - prefix - suffix;
        size_t inserted = b.size() - prefix - suffix;
        if (removed != 0 || inserted != 0)
            out.push_back({cursor + int(prefix), int(removed), std::string(b.substr(prefix, inserted))});
        cursor += int(b.size()) + 1;
    }
}

// Walks the edits over the text, calling visit with each refined edit, its
// old text and the part of the current text between the previous edit's
// end and this edit (both single-byte), or with restart = true when an edit
// lies before the previous one (then the stretch is the whole text up to it).
class TEditWalk {
public:
    explicit TEditWalk(const std::string& text) : m_base(text) {}

    template <typename Visit>
    void Run(const std::vector<TTextEdit>& edits, Visit visit) {
        for (const TTextEdit& edit : edits) {
            if (edit.Position < m_cpCursor) Materialise();
            size_t origin = Origin(edit.Position);
            size_t length = std::min(size_t(std::max(edit.Length, 0)), m_base.size() - origin);
            std::string_view old(m_base.data() + origin, length);
            std::vector<TTextEdit> refined;
            TTextEdit clipped{m_cpCursor + int(origin - m_origCursor), int(length), edit.Text};
            refineOne(old, clipped, refined);
            for (const TTextEdit& part : refined) {
                size_t partOrigin = Origin(part.Position);
                std::string_view between(m_base.data() + m_origCursor, partOrigin - m_origCursor);
                std::string_view removed(m_base.data() + partOrigin, size_t(part.Length));
                visit(part, between, removed);
                m_origCursor = partOrigin + size_t(part.Length);
                m_cpCursor = part.Position + int(part.Text.size());
                m_done.push_back(part);
            }
        }
    }

private:
    // The position in m_base of a position at or after the cursor.
    size_t Origin(int position) const {
        return std::min(m_origCursor + size_t(std::max(position - m_cpCursor, 0)), m_base.size());
    }
    void Materialise() {
        m_base = ApplyTextEdits(std::move(m_base), m_done);
        m_done.clear();
        m_origCursor = 0;
        m_cpCursor = 0;
        m_restarted = true;
    }

public:
    bool m_restarted = false;

private:
    std::string m_base;
    std::vector<TTextEdit> m_done;
    size_t m_origCursor = 0;
    int m_cpCursor = 0;
};

}  // namespace

std::vector<TTextEdit> RefineEdits(const std::string& text, const std::vector<TTextEdit>& edits) {
    std::vector<TTextEdit> out;
    TEditWalk walk(text);
    walk.Run(edits, [&out](const TTextEdit& part, std::string_view, std::string_view) { out.push_back(part); });
    return out;
}

std::vector<TTextEdit> ControlEdits(const std::string& text, const std::vector<TTextEdit>& edits) {
    std::vector<TTextEdit> out;
    TEditWalk walk(text);
    int utf8Cursor = 0;
    walk.Run(edits, [&](const TTextEdit& part, std::string_view between, std::string_view removed) {
        if (walk.m_restarted) {
            // The walk went back to the start of the text as it stands now.
            walk.m_restarted = false;
            utf8Cursor = 0;
        }
        int position = utf8Cursor + utf8Length(between);
        std::string inserted = kw::cp1252ToUtf8(part.Text);
        out.push_back({position, utf8Length(removed), inserted});
        utf8Cursor = position + int(inserted.size());
    });
    return out;
}

}  // namespace inkora
