#include "InkoraRecovery.h"

#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwIniFile.h"
#include "shell/InkoraGeneral.h"

namespace inkora {

template <class Change>
void TRecoveryList::Rewrite(Change change) {
    std::string text;
    int error = kw::readWholeFile(m_iniFile, text);
    if (error != 0 && error != ENOENT) throw kw::Exception("Unable to write to " + m_iniFile);
    kw::IniProfile profile(text);
    change(profile);
    if (kw::writeFileReplacing(m_iniFile, profile.Text(), kw::TFlush::NoFlush) != 0)
        throw kw::Exception("Unable to write to " + m_iniFile);
}

void TRecoveryList::Register(const std::string& tempFileName, const std::string& fileName) {
    if (tempFileName.empty()) return;
    Rewrite([&](kw::IniProfile& profile) {
        profile.WriteValue(RECOVERY_SECTION, tempFileName, EncodeStoredFileName(fileName));
    });
}

void TRecoveryList::Remove(const std::string& tempFileName) {
    if (tempFileName.empty() || !kw::fileExists(m_iniFile)) return;
    Rewrite([&](kw::IniProfile& profile) { profile.DeleteKey(RECOVERY_SECTION, tempFileName); });
}

std::vector<std::pair<std::string, std::string>> TRecoveryList::Entries() const {
    std::vector<std::string> lines;
    std::vector<std::pair<std::string, std::string>> entries;
    if (!kw::IniReadSectionValues(m_iniFile, RECOVERY_SECTION, lines)) return entries;
    for (const std::string& line : lines) {
        size_t equals = line.find('=');
        if (equals == std::string::npos || equals == 0) continue;
        entries.emplace_back(line.substr(0, equals), DecodeStoredFileName(line.substr(equals + 1)));
    }
    return entries;
}

void TRecoveryList::EraseAll() {
    if (!kw::fileExists(m_iniFile)) return;
    Rewrite([](kw::IniProfile& profile) { profile.EraseSection(RECOVERY_SECTION); });
}

}  // namespace inkora
