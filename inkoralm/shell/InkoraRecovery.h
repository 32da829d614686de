// The auto-recovery list: the data folder's "InkoraLM.ardetails", an ini
// file with one section "Files" whose lines name each open document's
// temporary copy (the key) and its file name (the value). A normal exit
// leaves the section empty; after a crash the next start offers to bring the
// documents back from their copies.
//
// Every change rewrites the file at once (a crash of the editor must find it
// current) but without forcing it to the disk: opening twenty files must not
// wait for twenty disk flushes.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace inkora {

constexpr const char* RECOVERY_SECTION = "Files";

class TRecoveryList {
public:
    explicit TRecoveryList(std::string iniFile) : m_iniFile(std::move(iniFile)) {}

    // Writes (or rewrites) the line of a temporary copy.
    void Register(const std::string& tempFileName, const std::string& fileName);
    // Deletes the line of a temporary copy; an empty name does nothing.
    void Remove(const std::string& tempFileName);
    // The lines in file order: (temporary copy, file name).
    std::vector<std::pair<std::string, std::string>> Entries() const;
    // Erases the whole section (the temporary copies stay on disk).
    void EraseAll();

private:
    template <class Change>
    void Rewrite(Change change);
    std::string m_iniFile;
};

}  // namespace inkora
