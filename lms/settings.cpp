// The settings records of the configuration statements, their defaults, the
// locking mode of OPTION 33 and the B-tree verify list.
#include "settings.h"

#include "names.h"
#include "qdserver.h"

#include <cstring>

ProgramSettings g_programSettings;
OptionSettings g_optionSettings;
LogSettings g_logSettings;
FileSettings g_fileSettings;
DatabaseSettings g_databaseSettings;
DatabaseHooks g_databaseHooks;
HttpSettings g_httpSettings;
PrinterSettings g_printerSettings;

OptionSettings::OptionSettings() {
    values[13] = 20;                 // terminal scan milliseconds
    values[33] = 2;                  // locking mode 2
    values[58] = ONFNKEY_FORM_OFF;
}

int optionValue(int number) { return number >= 0 && number < OPTION_COUNT ? g_optionSettings.values[number] : 0; }

int setLockingMode(int mode) {
    if (mode < 1 || mode > 4) return 1;
    g_largeFileMode = mode;  // shareLockBase() derives the lock base from it
    g_optionSettings.values[33] = mode;
    return 0;
}

namespace {
// Overwrites a secret before its memory is given back.
void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

int expandVerifyName(const char* name, std::string* expanded) {
    char buffer[LM_MAX_PATH];
    if (expandFileName(name, buffer, sizeof buffer) != 0) return 4129;
    *expanded = buffer;
    return 0;
}
}  // namespace

DatabaseConfig::~DatabaseConfig() {
    wipe(password);
    wipe(encryptedPassword);
}

int addBtreeVerifyFile(const char* name) {
    std::string expanded;
    int rc = expandVerifyName(name, &expanded);
    if (rc != 0) return rc;
    auto& names = g_fileSettings.btreeVerifyExpanded;
    for (const std::string& n : names)
        if (n == expanded) return 0;
    if (int(names.size()) >= BTREE_VERIFY_LIMIT) return 1;
    g_fileSettings.btreeVerifyNames.push_back(name);
    names.push_back(expanded);
    return 0;
}

int removeBtreeVerifyFile(const char* name) {
    std::string expanded;
    int rc = expandVerifyName(name, &expanded);
    if (rc != 0) return rc;
    auto& names = g_fileSettings.btreeVerifyExpanded;
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == expanded) {
            names.erase(names.begin() + long(i));
            g_fileSettings.btreeVerifyNames.erase(g_fileSettings.btreeVerifyNames.begin() + long(i));
            return 0;
        }
    return 1;
}

bool isBtreeVerifyFile(const char* expandedName) {
    for (const std::string& n : g_fileSettings.btreeVerifyExpanded)
        if (n == expandedName) return true;
    return false;
}

void remapBtreeVerifyFiles() {
    auto& written = g_fileSettings.btreeVerifyNames;
    auto& expanded = g_fileSettings.btreeVerifyExpanded;
    for (size_t i = 0; i < written.size(); ++i) {
        std::string again;
        if (expandVerifyName(written[i].c_str(), &again) == 0) expanded[i] = again;
    }
}

const PrinterSubstitution* findPrinterSubstitution(int printer, const std::string& key) {
    for (const PrinterSubstitution& s : g_printerSettings.substitutions)
        if (s.printer == printer && s.key == key) return &s;
    return nullptr;
}

void resetSettings() {
    g_programSettings = ProgramSettings();
    g_optionSettings = OptionSettings();
    g_logSettings = LogSettings();
    g_fileSettings = FileSettings();
    g_databaseSettings.connections.clear();
    g_databaseSettings = DatabaseSettings();
    g_httpSettings = HttpSettings();
    g_printerSettings = PrinterSettings();
}
