// Plug-ins: loading the libraries of the program folder's "Plugins" folder
// through the C interface of plugins/InkoraPlugin.h, and the rules of their
// commands (kind by data words, action names, parameter arrays, results).
//
// A library is loaded only when it is a regular file that neither group nor
// others may write, in a folder they may not write either; a library that
// lacks the query function, answers with an unknown version, a short
// structure, or no execute or free function is unloaded again and listed
// with the reason (the loaded-plug-ins dialog shows both lists).
#pragma once

#include "plugins/InkoraPlugin.h"

#include <memory>
#include <string>
#include <vector>

namespace inkora {

enum class TPluginCommandKind { SingleResult, Transform, Single, Multiple, ToolWindow, Plain };

// The kind of a command from its data text (words anywhere, case ignored).
TPluginCommandKind PluginCommandKind(const std::string& data);
// Whether a transform or tool-window command names its sub-place ("text", "dialog").
bool PluginDataHas(const std::string& data, const char* word);
// "Plugins" (or "PluginToolWindow_" for tool-window and single-result
// commands) followed by the caption's ASCII letters and digits.
std::string PluginActionName(const std::string& caption, TPluginCommandKind kind);

// One loaded library.
class TLoadedPlugin {
public:
    ~TLoadedPlugin();
    std::string FileName;
    std::string PluginID;
    std::string Author;
    std::string Version;
    std::string Description;
    std::vector<InkoraPluginCommand> Commands;  // texts owned by the library

    // Runs command index with the texts; false for an index out of range.
    struct TResult {
        bool Successful = false;
        std::string OutValue;
        std::string Messages;
    };
    TResult Execute(int index, const std::vector<std::string>& texts) const;
    void Notify(int message, const std::string& text) const;

private:
    friend class TPluginManager;
    void* m_handle = nullptr;
    const InkoraPluginV1* m_plugin = nullptr;
};

struct TRefusedPlugin {
    std::string FileName;
    std::string Reason;
};

class TPluginManager {
public:
    // Loads every "*.so" of the folder in name order.
    void LoadPlugins(const std::string& folder);
    // Loads one library; false (and a refusal listed) when it is not taken.
    bool LoadPlugin(const std::string& fileName);
    void UnloadPlugins();
    // Message 1 or 2 with the text to every loaded plug-in.
    void SendMessage(int message, const std::string& text) const;

    const std::vector<std::unique_ptr<TLoadedPlugin>>& Plugins() const { return m_plugins; }
    const std::vector<TRefusedPlugin>& Refused() const { return m_refused; }
    // The first loaded plug-in with that id, or null.
    const TLoadedPlugin* FindPluginByID(const std::string& id) const;

    // Caption=PluginID per command, in load order ("FPluginCommandOwners").
    const std::vector<std::pair<std::string, std::string>>& CommandOwners() const { return m_owners; }
    // The command of a caption through its owner; null when any link is missing.
    const InkoraPluginCommand* FindCommand(const std::string& caption, const TLoadedPlugin** owner,
                                           int* index) const;

private:
    std::vector<std::unique_ptr<TLoadedPlugin>> m_plugins;
    std::vector<TRefusedPlugin> m_refused;
    std::vector<std::pair<std::string, std::string>> m_owners;
};

// The parameter arrays of the kinds: monitor and window first.
std::vector<std::string> PluginParameters(int monitor, unsigned long long window);

}  // namespace inkora
