#include "TipOfTheDay.h"

#include "kw/kwIniFile.h"

namespace inkora {

TTip ParseTip(const std::string& value) {
    TTip tip;
    if (value.empty()) return tip;
    switch (value[0]) {
        case '!': tip.Title = "Today's joke..."; break;
        case '#': tip.Title = "Today's message..."; break;
        case '\'': tip.Title = "Today's quote..."; break;
        case '?': tip.Title = "Did you know..."; break;
        case '^': tip.Title = "Today's tip..."; break;
        default: break;
    }
    std::string text = value.substr(1);
    for (size_t at = text.find("~!"); at != std::string::npos; at = text.find("~!", at + 1)) text.replace(at, 2, "\n");
    tip.Text = text;
    return tip;
}

TTipsFile::TTipsFile(std::string fileName) : m_fileName(std::move(fileName)) {
    std::vector<std::string> lines;
    kw::IniReadSectionValues(m_fileName, "Tips", lines);
    for (const std::string& line : lines) {
        size_t equals = line.find('=');
        std::string value = equals == std::string::npos ? line : line.substr(equals + 1);
        if (!value.empty()) m_tips.push_back(value);
    }
    CurrentTip = kw::IniReadInteger(m_fileName, "Config", "CurrentTip", -1);
    ShowTOTD = kw::IniReadBool(m_fileName, "Config", "ShowTOTD", !m_tips.empty());
}

const std::string* TTipsFile::Next() {
    if (m_tips.empty()) return nullptr;
    CurrentTip = CurrentTip + 1 >= int(m_tips.size()) || CurrentTip + 1 < 0 ? 0 : CurrentTip + 1;
    return &m_tips[size_t(CurrentTip)];
}

const std::string* TTipsFile::Prev() {
    if (m_tips.empty()) return nullptr;
    CurrentTip = CurrentTip - 1 < 0 || CurrentTip - 1 >= int(m_tips.size()) ? int(m_tips.size()) - 1 : CurrentTip - 1;
    return &m_tips[size_t(CurrentTip)];
}

void TTipsFile::Save() const {
    kw::IniWriteBool(m_fileName, "Config", "ShowTOTD", ShowTOTD);
    kw::IniWriteInteger(m_fileName, "Config", "CurrentTip", CurrentTip);
}

}  // namespace inkora
