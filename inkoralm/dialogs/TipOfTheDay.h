// The tips of the tip-of-the-day window, from the data folder's
// "InkoraLM.tipoftheday" (ini): section "Tips" holds one value per tip in
// order (the names are free); section "Config" holds "CurrentTip" (the index
// of the tip shown last, default -1) and "ShowTOTD" (default True when there
// are tips). A tip's value begins with its kind character; "~!" in the text
// is a line break.
#pragma once

#include <string>
#include <vector>

namespace inkora {

struct TTip {
    std::string Title;
    std::string Text;
};

// The title of a kind character: "!" joke, "#" message, "'" quote, "?" did
// you know, "^" tip; any other character none.
TTip ParseTip(const std::string& value);

class TTipsFile {
public:
    explicit TTipsFile(std::string fileName);
    const std::vector<std::string>& Tips() const { return m_tips; }
    int CurrentTip = -1;
    bool ShowTOTD = false;
    // Moves by one with wrap-around; the tip then shown (nothing without tips).
    const std::string* Next();
    const std::string* Prev();
    // Writes ShowTOTD and CurrentTip.
    void Save() const;

private:
    std::string m_fileName;
    std::vector<std::string> m_tips;
};

}  // namespace inkora
