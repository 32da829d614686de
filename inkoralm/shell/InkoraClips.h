// The clips' data: the session clips (the last 25 distinct texts copied in
// the editor, newest first) and the stored-clips file InkoraLM.storedclips,
// an ini file whose sections are categories, whose keys are descriptions
// and whose values are the clip texts as hexadecimal (two upper-case digits
// a byte). Categories and descriptions are stored trimmed.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace inkora {

inline constexpr int MAX_SESSION_CLIPS = 25;

class TSessionClips {
public:
    // A text not yet listed goes on top; the list keeps the newest 25.
    void Add(const std::string& text);
    // A used clip moves to the top.
    void MoveToTop(int index);
    bool Contains(const std::string& text) const;
    const std::vector<std::string>& Items() const { return m_items; }

private:
    std::vector<std::string> m_items;
};

class TStoredClips {
public:
    explicit TStoredClips(std::string fileName) : m_fileName(std::move(fileName)) {}
    std::vector<std::string> Categories() const;
    std::vector<std::string> Descriptions(const std::string& category) const;
    bool Exists(const std::string& category, const std::string& description) const;
    // The clip's text; empty when missing or unreadable.
    std::string Read(const std::string& category, const std::string& description) const;
    // False (and nothing written) when the description is taken in that category.
    bool Store(const std::string& category, const std::string& description, const std::string& text);
    // Moves a clip to a new category and description; false when that pair is taken or unchanged.
    bool Rename(const std::string& category, const std::string& description, const std::string& newCategory,
                const std::string& newDescription);
    void Remove(const std::string& category, const std::string& description);

    // The dialog's loops. `ask` shows the "Stored Clip" dialog with the
    // categories and the category and description to start from; it returns
    // false on Cancel. Storing: a taken description is refused with a message
    // and asked again. Editing: an unchanged pair asks again, a taken one is
    // refused likewise; a clip without a value does nothing. True when written.
    using TAskClipName = std::function<bool(const std::vector<std::string>& categories, std::string& category,
                                            std::string& description)>;
    bool StoreClip(const std::string& text, const TAskClipName& ask);
    bool EditClip(const std::string& category, const std::string& description, const TAskClipName& ask);

private:
    std::string m_fileName;
};

inline constexpr const char* CLIP_NAME_TAKEN =
    "An item with that description already exists in that category.  Please write a different description.";

}  // namespace inkora
