// The web update check: asks an update service whether newer files exist,
// downloads them into a holding folder (the vault) and checks each one's MD5
// digest.
//
// Reply of a check: hexadecimal digit pairs that decode to lines
// "name=value"; the line "version" carries the newest version, every other
// line one file: "<file name>=<target>|<md5, 32 lower-case digits>|<description>".
//
// On this system the updater never installs: a complete, verified update is
// left in the vault (a folder of the user's data folder) and reported as
// completed; replacing program files is the system's package tools' job.
// Every name taken from a reply is checked to be a plain file name before it
// touches the vault.
//
// Threads: the check and the downloads run on worker threads (THTTPUpdate2);
// their results come back through a TSynchronizer that the owner pumps on
// its main thread (CheckSynchronize), where every list and event lives.
#pragma once

#include "kwDateTime.h"
#include "kwSynchronize.h"

#include <functional>
#include <string>
#include <vector>

namespace kw {

enum class TUpdateCheckPeriod { cpEveryTime, cpDaily, cpWeekly, cpMonthly, cpNever };

// A plain file name: not empty, not "." or "..", no slash, backslash or colon.
bool IsPlainFileName(std::string_view name);
// The MD5 digest of a file (blocks of 4096 bytes) as 32 lower-case hex
// digits; empty when the file cannot be read.
std::string MD5FileDigest(const std::string& path);
// The decoded lines of a reply body; false for a body that is not hexadecimal.
bool DecodeUpdateReply(std::string_view body, std::vector<std::string>& lines);

class TBaseUpdater2 {
public:
    using TNewUpdateEvent =
        std::function<void(bool forced, const std::vector<std::string>& newFiles, const std::vector<std::string>& vaultFiles)>;
    using TStatusNotifyEvent = std::function<void(bool forced)>;

    TBaseUpdater2() = default;
    virtual ~TBaseUpdater2() = default;
    TBaseUpdater2(const TBaseUpdater2&) = delete;
    TBaseUpdater2& operator=(const TBaseUpdater2&) = delete;

    std::string ProgramID;
    std::string Version;
    std::string LocalConfigFilePath;
    std::string LocalConfigFileName;
    TUpdateCheckPeriod CheckPeriod = TUpdateCheckPeriod::cpNever;

    void SetVaultFolder(const std::string& folder);  // adds the trailing delimiter
    const std::string& VaultFolder() const { return m_vaultFolder; }

    // The time of the last check, kept in LocalConfigFilePath/LocalConfigFileName,
    // section "config", key "lastchecked"; 0 (30 December 1899) when missing.
    TDateTime GetLastCheckedOn() const;
    void SetLastCheckedOn(TDateTime value);

    TNewUpdateEvent OnNewVersionFound;
    TStatusNotifyEvent OnNoNewVersionFound;
    TStatusNotifyEvent OnUpdateCompleted;
    TStatusNotifyEvent OnUpdateFailed;

    // Whether an unforced check is due at now for the period and the last check.
    bool CheckDue(TDateTime now) const;
    // Checks when forced or due (now defaults to the clock).
    void CheckForUpdate(bool forced);
    void CheckForUpdateAt(bool forced, TDateTime now);
    // Downloads the new files of the last check.
    void DownloadUpdate();
    // "  [<file name of the target>] <description>\r\n" per reply file.
    std::string GetUpdateDescription() const;

    const std::vector<std::string>& ReplyFiles() const { return m_replyFiles; }
    const std::vector<std::string>& NewFiles() const { return m_newFiles; }
    const std::vector<std::string>& VaultFiles() const { return m_vaultFiles; }
    bool LastCheckForced() const { return m_forced; }
    // The newest version a reply named (its "version" line).
    const std::string& ReplyVersion() const { return m_replyVersion; }

    // Main-thread ends of the workers' work (public for the workers and tests).
    void CheckCompleted(const std::vector<std::string>& lines);
    void FileDownloaded(const std::string& name);
    void GetCompleted();

    // The owner pumps this on its main thread; OnWakeMainThread wakes it.
    TSynchronizer& Synchronizer() { return m_sync; }

protected:
    virtual void DoCheck(TDateTime now) = 0;
    virtual void DoGet(const std::vector<std::string>& files) = 0;
    std::string ConfigFile() const;
    // The vault's path of a reply file; empty without a vault or for a name that is not plain.
    std::string VaultPath(const std::string& name) const;

private:
    template <class F, class... A>
    static void Fire(const F& event, const A&... arguments);

    std::string m_vaultFolder;
    std::vector<std::string> m_replyFiles, m_newFiles, m_vaultFiles;
    std::string m_replyVersion;
    bool m_forced = false;
    TSynchronizer m_sync;
};

// The name and value parts of a reply line, and the fields of a value.
std::string ReplyLineName(const std::string& line);
std::string ReplyLineValue(const std::string& line);
std::string ReplyValueField(const std::string& value, int field);  // 1-based, "|"-separated

}  // namespace kw
