// Test helpers: a temporary folder removed afterwards, environment variables
// and the program arguments put back as they were.
#pragma once

#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraGeneral.h"

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class TempFolder {
public:
    TempFolder() {
        std::string pattern = kw::systemTempFolder() + "inkoralm-test-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        char* made = ::mkdtemp(buffer.data());
        m_path = made != nullptr ? std::string(made) : std::string();
    }
    ~TempFolder() {
        std::error_code ignored;
        // Folders made unwritable by a test get their rights back first.
        std::filesystem::permissions(m_path, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
        for (auto& entry : std::filesystem::recursive_directory_iterator(m_path, ignored))
            if (entry.is_directory(ignored))
                std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::add, ignored);
        std::filesystem::remove_all(m_path, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::string& Path() const { return m_path; }
    // A path inside the folder.
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// Sets (or unsets, for nullopt) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name.c_str(), m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name.c_str());
        }
    }

private:
    std::string m_name;
    std::optional<std::string> m_old;
};

// Sets the program arguments for the life of the object.
class ScopedArguments {
public:
    explicit ScopedArguments(std::vector<std::string> arguments) : m_old(kw::ProgramArguments()) {
        kw::SetProgramArguments(std::move(arguments));
    }
    ~ScopedArguments() { kw::SetProgramArguments(m_old); }

private:
    std::vector<std::string> m_old;
};

// An installed editor's data folder in a temporary home, for the life of the object.
class ScopedDataFolder {
public:
    ScopedDataFolder() : m_config("XDG_CONFIG_HOME", m_home / "config") {
        inkora::SetInstalledModeForTesting(true);
        kw::forceFolders(inkora::GetDataFolder());
    }
    ~ScopedDataFolder() { inkora::SetInstalledModeForTesting(false); }
    ScopedDataFolder(const ScopedDataFolder&) = delete;
    ScopedDataFolder& operator=(const ScopedDataFolder&) = delete;
    std::string Path() const { return inkora::GetDataFolder(); }
    const TempFolder& Home() const { return m_home; }

private:
    TempFolder m_home;
    ScopedEnv m_config;
};

inline std::string ReadFile(const std::string& path) {
    std::string text;
    kw::readWholeFile(path, text);
    return text;
}

inline void WriteFile(const std::string& path, const std::string& data) { kw::writeFileReplacing(path, data); }

}  // namespace testing_support
