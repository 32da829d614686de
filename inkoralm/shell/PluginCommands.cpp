#include "shell/PluginCommands.h"

#include "kw/kwCp1252.h"
#include "kw/kwFiles.h"
#include "shell/LoggerUnit.h"

#include <algorithm>
#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>

namespace inkora {

bool PluginDataHas(const std::string& data, const char* word) {
    return kw::lowerCase(data).find(word) != std::string::npos;
}

TPluginCommandKind PluginCommandKind(const std::string& data) {
    if (PluginDataHas(data, "single")) {
        if (PluginDataHas(data, "result")) return TPluginCommandKind::SingleResult;
        if (PluginDataHas(data, "transform")) return TPluginCommandKind::Transform;
        return TPluginCommandKind::Single;
    }
    if (PluginDataHas(data, "multiple")) return TPluginCommandKind::Multiple;
    if (PluginDataHas(data, "toolwindow")) return TPluginCommandKind::ToolWindow;
    return TPluginCommandKind::Plain;
}

std::string PluginActionName(const std::string& caption, TPluginCommandKind kind) {
    std::string name = kind == TPluginCommandKind::ToolWindow || kind == TPluginCommandKind::SingleResult
                           ? "PluginToolWindow_"
                           : "Plugins";
    for (char c : caption)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    return name;
}

std::vector<std::string> PluginParameters(int monitor, unsigned long long window) {
    return {std::to_string(monitor), std::to_string(window)};
}

// --- one library --------------------------------------------------------------------------------

TLoadedPlugin::~TLoadedPlugin() {
    if (m_handle != nullptr) ::dlclose(m_handle);
}

TLoadedPlugin::TResult TLoadedPlugin::Execute(int index, const std::vector<std::string>& texts) const {
    TResult result;
    if (index < 0 || index >= int(Commands.size())) return result;
    std::vector<const char*> argv;
    std::vector<int64_t> argl;
    for (const std::string& text : texts) {
        argv.push_back(text.c_str());
        argl.push_back(int64_t(text.size()));
    }
    char* value = nullptr;
    char* messages = nullptr;
    result.Successful = m_plugin->execute(index, int32_t(texts.size()), argv.data(), argl.data(), &value, &messages) != 0;
    if (value != nullptr) {
        result.OutValue = value;
        m_plugin->free_text(value);
    }
    if (messages != nullptr) {
        result.Messages = messages;
        m_plugin->free_text(messages);
    }
    return result;
}

void TLoadedPlugin::Notify(int message, const std::string& text) const {
    if (m_plugin->notify != nullptr) m_plugin->notify(message, text.c_str());
}

// --- the manager -------------------------------------------------------------------------------

namespace {

// Group or others may write it: another user could put code into the editor.
bool writableByOthers(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) != 0 || (info.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

}  // namespace

void TPluginManager::LoadPlugins(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0) names.push_back(name);
        }
        ::closedir(dir);
    }
    std::sort(names.begin(), names.end());
    if (!names.empty() && writableByOthers(folder)) {
        for (const std::string& name : names)
            m_refused.push_back({kw::includeTrailingPathDelimiter(folder) + name, "the folder may be written by others"});
        return;
    }
    for (const std::string& name : names) LoadPlugin(kw::includeTrailingPathDelimiter(folder) + name);
}

bool TPluginManager::LoadPlugin(const std::string& fileName) {
    auto refuse = [&](const std::string& reason) {
        m_refused.push_back({fileName, reason});
        LogMessage(LOG_MAIN_FORM, "Plug-in " + fileName + " not loaded: " + reason);
        return false;
    };
    struct stat info {};
    if (::stat(fileName.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return refuse("not a regular file");
    if (writableByOthers(fileName)) return refuse("the file may be written by others");

    auto plugin = std::make_unique<TLoadedPlugin>();
    plugin->FileName = fileName;
    plugin->m_handle = ::dlopen(fileName.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (plugin->m_handle == nullptr) {
        const char* error = ::dlerror();
        return refuse(error != nullptr ? error : "cannot be loaded");
    }
    auto query = reinterpret_cast<InkoraPluginQuery>(::dlsym(plugin->m_handle, INKORA_PLUGIN_QUERY));
    if (query == nullptr) return refuse("missing entry point " INKORA_PLUGIN_QUERY);
    const InkoraPluginV1* described = query(INKORA_PLUGIN_API_VERSION);
    if (described == nullptr) return refuse("declined this editor's interface version");
    if (described->api_version != INKORA_PLUGIN_API_VERSION)
        return refuse("interface version " + std::to_string(described->api_version) + " is not supported");
    if (described->struct_size < sizeof(InkoraPluginV1)) return refuse("description is too short");
    if (described->execute == nullptr || described->free_text == nullptr) return refuse("missing entry points");
    if (described->command_count < 0 || (described->command_count > 0 && described->commands == nullptr))
        return refuse("bad command list");
    plugin->m_plugin = described;
    auto text = [](const char* value) { return value != nullptr ? std::string(value) : std::string(); };
    plugin->PluginID = text(described->plugin_id);
    plugin->Author = text(described->author);
    plugin->Version = text(described->version);
    plugin->Description = text(described->description);
    for (int32_t i = 0; i < described->command_count; ++i) {
        InkoraPluginCommand command = described->commands[i];
        for (const char** field : {&command.name, &command.caption, &command.hint, &command.data, &command.shortcut})
            if (*field == nullptr) *field = "";
        plugin->Commands.push_back(command);
        m_owners.emplace_back(command.caption, plugin->PluginID);
    }
    m_plugins.push_back(std::move(plugin));
    return true;
}

void TPluginManager::UnloadPlugins() {
    m_plugins.clear();
    m_owners.clear();
}

void TPluginManager::SendMessage(int message, const std::string& text) const {
    for (const auto& plugin : m_plugins) plugin->Notify(message, text);
}

const TLoadedPlugin* TPluginManager::FindPluginByID(const std::string& id) const {
    for (const auto& plugin : m_plugins)
        if (plugin->PluginID == id) return plugin.get();
    return nullptr;
}

const InkoraPluginCommand* TPluginManager::FindCommand(const std::string& caption, const TLoadedPlugin** owner,
                                                       int* index) const {
    for (const auto& [ownedCaption, id] : m_owners) {
        if (ownedCaption != caption) continue;
        const TLoadedPlugin* plugin = FindPluginByID(id);
        if (plugin == nullptr) return nullptr;
        for (size_t i = 0; i < plugin->Commands.size(); ++i) {
            if (caption == plugin->Commands[i].caption) {
                if (owner != nullptr) *owner = plugin;
                if (index != nullptr) *index = int(i);
                return &plugin->Commands[i];
            }
        }
        return nullptr;
    }
    return nullptr;
}

}  // namespace inkora
