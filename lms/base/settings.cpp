// The settings records of the configuration statements, their defaults, the
// locking mode of OPTION 33 and the B-tree verify list.
#include "settings.h"

#include <cstring>

uint8_t g_defaultCollate = 0;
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

namespace {
// Overwrites a secret before its memory is given back.
void wipe(std::string& secret) {
    volatile char* p = secret.data();
    for (size_t i = 0; i < secret.size(); ++i) p[i] = 0;
    secret.clear();
}

}  // namespace

DatabaseConfig::~DatabaseConfig() {
    wipe(password);
    wipe(encryptedPassword);
}

// The B-tree verify list's routines live with the B-tree layer (btree.cpp).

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
