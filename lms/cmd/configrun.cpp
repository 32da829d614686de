// The configuration statements that set how programs are compiled, listed,
// run and sized: BASEYEAR, BREAK, CHAINDFLT, COLLATE, DIMONLY, EDITOR,
// EXECUTE, FILENAMES, the four stack sizes, HELPDFLT, MAXRECALL, OPTION, RD,
// S/23-DRIVES, S/36-MODE, SEARCH_CHAR, SETENV, SHELL, STYLE and USERLEVEL.
// A value that is already part of a module's state is written there; the
// rest goes into the settings records (settings.h).
#include "config.h"

#include "basic.h"
#include "cmdout.h"
#include "common.h"
#include "dates.h"
#include "names.h"
#include "qdserver.h"
#include "numtext.h"
#include "remote.h"
#include "run.h"
#include "settings.h"
#include "stubs.h"
#include "text.h"

#include <cstdlib>
#include <cstring>

namespace {

FieldsConfig& fc() { return configFieldsConfig(); }


// A stack size of at least minimum elements whose stack stays within 1 GiB.
int setStackSize(const ConfigArgs& args, int minimum, size_t elementSize, int* target) {
    int n = 0;
    if (!configSingleNumber(args.upper, &n) || n < minimum) return CONFIG_BAD_LINE;
    if (size_t(n) * elementSize > (size_t(1) << 30)) return CONFIG_BAD_LINE;
    *target = n;
    return 0;
}


// The word at p is a leading part (at least one character) of full.
bool leadingPartOf(const char* p, const char* end, const char* full) {
    size_t n = size_t(end - p);
    return n > 0 && n <= std::strlen(full) && std::strncmp(p, full, n) == 0;
}

}  // namespace

// BASEYEAR n: 1900..2399
int configBaseYear(const ConfigArgs& args) {
    int year = 0;
    if (!configSingleNumber(args.upper, &year) || year / 100 < 19 || year / 100 > 23) return CONFIG_BAD_LINE;
    g_dateSettings.baseYear = year;
    fc().values[FCV_BASEYEAR] = year;
    sendFieldsConfig();
    return 0;
}

// BREAK n [m]: the servicing interval and the second number (FC)
int configBreak(const ConfigArgs& args) {
    const char* p = args.upper;
    int interval = 0, second = 0;
    if (!configNumber(p, &interval)) return CONFIG_BAD_LINE;
    p = skipSeparators(p);
    bool hasSecond = *p != 0 && *p != '!';
    if (hasSecond && !configSingleNumber(p, &second)) return CONFIG_BAD_LINE;
    g_runSettings.breakInterval = interval;
    if (hasSecond) {
        fc().values[FCV_BREAK] = second;
        sendFieldsConfig();
    }
    return 0;
}

// CHAINDFLT c
int configChainDefault(const ConfigArgs& args) {
    if (args.upper[0] == 0) return CONFIG_BAD_LINE;
    g_programSettings.chainDefault = args.upper[0];
    return 0;
}

// COLLATE NATIVE | ALTERNATE
int configCollate(const ConfigArgs& args) {
    if (configWord(args.upper, "NATIVE")) {
        g_defaultCollate = 0;
        return 0;
    }
    if (!configWord(args.upper, "ALTERNATE") || *skipBlanks(args.upper + 9) != 0) return CONFIG_BAD_LINE;
    initAlternateCollation();
    g_defaultCollate = 1;
    return 0;
}

// DIMONLY [OFF]
int configDimOnly(const ConfigArgs& args) {
    g_dimOnly = isOnUnlessOff(args.upper) ? 1 : 0;
    return 0;
}

// EDITOR command [REMOVE] [NOWAIT]
int configEditor(const ConfigArgs& args) {
    char command[LM_MAX_PATH];
    int consumed = 0;
    if (parseQuotedName(args.original, &consumed, command, sizeof command) < 0 || command[0] == 0)
        return CONFIG_BAD_LINE;
    bool remove = false, nowait = false;
    for (const char* p = skipSeparators(args.upper + consumed); *p; p = skipSeparators(p)) {
        if (configWord(p, "REMOVE"))
            remove = true;
        else if (configWord(p, "NOWAIT"))
            nowait = true;
        else
            return CONFIG_BAD_LINE;
        p = configWordEnd(p);
    }
    g_programSettings.editorCommand = command;
    g_programSettings.editorRemove = remove;
    g_programSettings.editorNowait = nowait;
    return 0;
}

// EXECUTE command: the first command unless the command line gave one
int configExecute(const ConfigArgs& args) {
    std::string& pending = configPendingInput();
    if (!pending.empty()) return 0;
    std::string text = args.original;
    for (char& c : text) c = lowerChar(c);
    size_t first = text.find('"');
    if (first != std::string::npos) {
        size_t last = text.rfind('"');
        text = last > first ? text.substr(first + 1, last - first - 1) : std::string();
    }
    pending = text;
    if (!text.empty()) g_programSettings.configuredFirstCommand = text;
    return 0;
}

// FILENAMES LOWER_CASE | MIXED_CASE | UPPER_CASE
int configFileNames(const ConfigArgs& args) {
    static const struct {
        const char* word;
        int value;
    } cases[] = {{"LOWER_CASE", FILENAMES_LOWER_CASE}, {"MIXED_CASE", FILENAMES_MIXED_CASE},
                 {"UPPER_CASE", FILENAMES_UPPER_CASE}};
    for (const auto& c : cases)
        if (configWord(args.upper, c.word)) {
            g_fileNameCase = c.value;
            return 0;
        }
    return CONFIG_BAD_LINE;
}

// FLOWSTACK, FORSTACK, RPNSTACK, WORKSTACK n
int configFlowStack(const ConfigArgs& args) { return setStackSize(args, 10, sizeof(FlowFrame), &g_stacks.flowSize); }
int configForStack(const ConfigArgs& args) { return setStackSize(args, 5, sizeof(ForFrame), &g_stacks.forSize); }
int configRpnStack(const ConfigArgs& args) { return setStackSize(args, 50, sizeof(uintptr_t), &g_stacks.rpnSize); }
int configWorkStack(const ConfigArgs& args) { return setStackSize(args, 500, 1, &g_stacks.workSize); }

// HELPDFLT CLEAR | file,topic
int configHelpDefault(const ConfigArgs& args) {
    g_programSettings.helpDefault.clear();
    std::string upper = args.upper;
    while (!upper.empty() && (unsigned char)upper.back() <= 32) upper.pop_back();
    if (upper == "CLEAR") return 0;
    size_t comma = upper.find(',');
    if (comma == std::string::npos || comma == 0 || comma + 1 == upper.size()) return CONFIG_BAD_LINE;
    g_programSettings.helpDefault.assign(args.original, upper.size());
    return 0;
}

// MAXRECALL n: at most 300
int configMaxRecall(const ConfigArgs& args) {
    int n = 0;
    if (!configSingleNumber(args.upper, &n) || n > MAXRECALL_LIMIT) return CONFIG_BAD_LINE;
    g_programSettings.maxRecall = n;
    return 0;
}

// ---------------------------------------------------------------------------
// OPTION

namespace {

enum class OptionForm : uint8_t {
    Switch,        // on-or-off
    Inverted,      // on-or-off, ON stores 0
    AnyOn,         // any value sets it on
    NoEffect,
    IndexIsam,     // 5
    ScanMs,        // 13: 20..800
    BtreeType2,    // 22
    Locking,       // 33: 30, 31, 32, 64
    OnFnkey,       // 58
    Option60,      // 60: sets 60 and 74
    NetworkDelay,  // 64: 5..1000
    EncryptionKey, // 66
    Number97,      // 97: 1..100
    NullOff,       // 98
    NullOn,        // 99
};

struct OptionRow {
    int first, last;
    OptionForm form;
};
constexpr OptionRow s_optionRows[] = {
    {1, 2, OptionForm::Switch},         {4, 4, OptionForm::Switch},        {5, 5, OptionForm::IndexIsam},
    {6, 6, OptionForm::NoEffect},       {7, 7, OptionForm::Switch},        {11, 11, OptionForm::Inverted},
    {13, 13, OptionForm::ScanMs},       {14, 18, OptionForm::Switch},      {19, 19, OptionForm::AnyOn},
    {21, 21, OptionForm::Switch},       {22, 22, OptionForm::BtreeType2},  {23, 23, OptionForm::Switch},
    {24, 24, OptionForm::Inverted},     {25, 29, OptionForm::Switch},      {30, 30, OptionForm::NoEffect},
    {31, 32, OptionForm::Switch},       {33, 33, OptionForm::Locking},     {34, 34, OptionForm::Switch},
    {35, 35, OptionForm::NoEffect},     {36, 53, OptionForm::Switch},      {54, 54, OptionForm::AnyOn},
    {55, 55, OptionForm::Switch},       {56, 56, OptionForm::AnyOn},       {57, 57, OptionForm::Switch},
    {58, 58, OptionForm::OnFnkey},      {59, 59, OptionForm::Switch},      {60, 60, OptionForm::Option60},
    {61, 61, OptionForm::AnyOn},        {62, 63, OptionForm::Switch},      {64, 64, OptionForm::NetworkDelay},
    {65, 65, OptionForm::Switch},       {66, 66, OptionForm::EncryptionKey}, {67, 73, OptionForm::Switch},
    {74, 74, OptionForm::Switch},       {97, 97, OptionForm::Number97},    {98, 98, OptionForm::NullOff},
    {99, 99, OptionForm::NullOn},
};

const OptionRow* findOption(int number) {
    for (const OptionRow& row : s_optionRows)
        if (number >= row.first && number <= row.last) return &row;
    return nullptr;
}

// Option switches that are FieldsConfig switches.
constexpr struct {
    int option;
    int fieldsSwitch;
} s_fieldsSwitches[] = {
    {36, FCS_OPTION_36}, {31, FCS_OPTION_31}, {32, FCS_OPTION_32}, {37, FCS_OPTION_37}, {38, FCS_OPTION_38},
    {39, FCS_OPTION_39}, {40, FCS_OPTION_40}, {41, FCS_OPTION_41}, {43, FCS_OPTION_43}, {44, FCS_OPTION_44},
    {45, FCS_OPTION_45}, {46, FCS_OPTION_46}, {48, FCS_OPTION_48}, {50, FCS_OPTION_50}, {52, FCS_OPTION_52},
    {53, FCS_OPTION_53}, {55, FCS_OPTION_55}, {57, FCS_OPTION_57}, {59, FCS_OPTION_59}, {63, FCS_OPTION_63},
    {68, FCS_OPTION_68}, {67, FCS_OPTION_67}, {71, FCS_OPTION_71}, {72, FCS_OPTION_72},
};

// Hands the option values to the modules that read them.
void applyOptions() {
    const int32_t* v = g_optionSettings.values;
    FieldsConfig& f = fc();
    f.values[FCV_OPTION_2] = v[2];
    f.values[FCV_SCAN_MS] = v[13];
    f.values[FCV_OPTION_24] = v[24];
    for (const auto& s : s_fieldsSwitches) f.switches[s.fieldsSwitch] = uint8_t(v[s.option] != 0);
    g_showSystemErrorStatus = v[17] != 0;
    g_noAutoMapDrives = v[61] != 0;
    g_dateSettings.option18 = v[18] != 0;
    g_dateSettings.option21 = v[21] != 0;
    g_runSettings.option23 = v[23] != 0;
    g_runSettings.option65 = v[65] != 0;
    g_runSettings.option69 = v[69] != 0;
    g_runSettings.option70 = v[70] != 0;
    g_olderProgramSuffixes = v[29] != 0;  // new program files get .qd, .qds, .qdo
}

// A number value of the option in minimum..maximum.
bool optionNumber(const char* value, int minimum, int maximum, int* n) {
    return configSingleNumber(value, n) && *n >= minimum && *n <= maximum;
}

}  // namespace

// OPTION n [value]
int configOption(const ConfigArgs& args) {
    const char* p = args.upper;
    int number = 0;
    if (!configNumber(p, &number)) return CONFIG_BAD_LINE;
    const OptionRow* row = findOption(number);
    if (row == nullptr) return CONFIG_BAD_LINE;
    const char* rest = p;
    const char* value = skipSeparators(p);
    int32_t* values = g_optionSettings.values;
    bool on = isOnUnlessOff(value);
    int n = 0;
    switch (row->form) {
    case OptionForm::Switch: values[number] = on; break;
    case OptionForm::Inverted: values[number] = !on; break;
    case OptionForm::AnyOn: values[number] = 1; break;
    case OptionForm::NoEffect: break;
    case OptionForm::IndexIsam:
        values[number] = 1;
        g_optionSettings.defaultIndexType = INDEX_TYPE_ISAM;
        break;
    case OptionForm::BtreeType2:
        values[number] = 1;
        g_optionSettings.defaultBtreeType = BTREE_TYPE_2;
        break;
    case OptionForm::ScanMs:
        if (!optionNumber(value, 20, 800, &n)) return CONFIG_BAD_LINE;
        values[number] = n;
        break;
    case OptionForm::Locking: {
        static const int codes[] = {30, 31, 32, 64};
        if (configAfterStartup() || !configSingleNumber(value, &n)) return CONFIG_BAD_LINE;
        int mode = 0;
        for (int i = 0; i < 4; ++i)
            if (codes[i] == n) mode = i + 1;
        if (setLockingMode(mode) != 0) return CONFIG_BAD_LINE;
        break;
    }
    case OptionForm::OnFnkey:
        values[number] = on ? ONFNKEY_FORM_ON : ONFNKEY_FORM_OFF;
        g_optionSettings.onFnkeyForm = values[number];
        break;
    case OptionForm::Option60: values[60] = values[74] = on; break;
    case OptionForm::NetworkDelay:
        if (!optionNumber(value, 5, 1000, &n)) return CONFIG_BAD_LINE;
        values[number] = n;
        sendRemoteMessage(SET_SCREENTIME_ASYNC, {remoteInt(n)});
        break;
    case OptionForm::EncryptionKey: {
        const char* key = skipBlanks(configOriginalAt(args, rest));
        if (*key == 0) return CONFIG_BAD_LINE;  // an empty key would encrypt nothing
        g_optionSettings.encryptionKey = key;
        g_optionSettings.encryptionKeySet = true;
        values[number] = 1;
        break;
    }
    case OptionForm::Number97:
        if (!optionNumber(value, 1, 100, &n)) return CONFIG_BAD_LINE;
        values[number] = n;
        break;
    case OptionForm::NullOff:
    case OptionForm::NullOn:
        values[number] = 1;
        g_optionSettings.nullRecordCheck = row->form == OptionForm::NullOn;
        values[row->form == OptionForm::NullOn ? 98 : 99] = 0;
        break;
    }
    applyOptions();
    sendFieldsConfig();
    return 0;
}

// RD n: 0..15
int configRd(const ConfigArgs& args) {
    int digits = 0;
    if (!configSingleNumber(args.upper, &digits) || digits > 15) return CONFIG_BAD_LINE;
    double half = 0.5;
    for (int i = 0; i < digits; ++i) half /= 10;
    g_programSettings.roundingHalfUnit = half;
    g_numberSettings.rd = digits;
    fc().values[FCV_RD] = digits;
    sendFieldsConfig();
    return 0;
}

// S/23-DRIVES letters: the drive letters of drive numbers 1 to 9
int configS23Drives(const ConfigArgs& args) {
    for (int i = 0; (unsigned char)args.upper[i] >= '!'; ++i) {
        char c = args.upper[i];
        if (i >= 9 || c < 'A' || c > 'Z') return CONFIG_BAD_LINE;
        if (setNumberedDrive(i + 1, c - 'A') != 0) return CONFIG_BAD_LINE;
        g_programSettings.s23Drives[i] = c;
    }
    return 0;
}

// S/36-MODE [OFF]
int configS36Mode(const ConfigArgs& args) {
    bool on = isOnUnlessOff(args.upper);
    g_numberSettings.s36Mode = on;
    fc().values[FCV_S36MODE] = on;
    sendFieldsConfig();
    return 0;
}

// SEARCH_CHAR OFF | hh
int configSearchChar(const ConfigArgs& args) {
    if (configWord(args.upper, "OFF")) {
        g_programSettings.searchChar = SEARCH_CHAR_OFF;
        return 0;
    }
    int value = 0;
    if (parseHex(2, args.upper, &value) != 2 || *skipBlanks(args.upper + 2) != 0) return CONFIG_BAD_LINE;
    g_programSettings.searchChar = uint32_t(value);
    return 0;
}

// SETENV name value
int configSetEnv(const ConfigArgs& args) {
    const char* end = args.upper;
    while ((unsigned char)*end > 32) ++end;
    std::string name(args.upper, size_t(end - args.upper));
    if (name.empty()) return CONFIG_BAD_LINE;
    const char* value = skipBlanks(configOriginalAt(args, end));
    return ::setenv(name.c_str(), value, 1) == 0 ? 0 : CONFIG_BAD_LINE;
}

// SHELL DEFAULT CLIENT | DEFAULT SERVER | LIMIT [-]n
int configShell(const ConfigArgs& args) {
    const char* p = args.upper;
    if (configWord(p, "DEFAULT")) {
        p = skipSeparators(p + 7);
        if (configWord(p, "CLIENT"))
            g_programSettings.shellDefaultServer = false;
        else if (configWord(p, "SERVER"))
            g_programSettings.shellDefaultServer = true;
    } else if (configWord(p, "LIMIT")) {
        p = skipSeparators(p + 5);
        bool negative = *p == '-';
        int n = 0;
        if (!configSingleNumber(p + (negative ? 1 : 0), &n)) return CONFIG_BAD_LINE;
        g_programSettings.shellLimit = negative ? -n : n;
    }
    return 0;
}

// STYLE items: COMMENTS, EXPRESSIONS, KEYWORDS, LABELS case | CLEAR | INDENT n [m]
int configStyle(const ConfigArgs& args) {
    ProgramSettings& s = g_programSettings;
    const char* p = skipSeparators(args.upper);
    while (*p) {
        const char* end = configWordEnd(p);
        char item = *p;
        if (item == 'C' && leadingPartOf(p, end, "CLEAR") && end - p >= 2) {
            s.styleComments = s.styleExpressions = s.styleKeywords = s.styleLabels = 'C';
            s.indentSet = false;
            s.indentWidth = s.indentColumn = 0;
            p = skipSeparators(end);
            continue;
        }
        if (item == 'I') {
            if (!leadingPartOf(p, end, "INDENT")) return CONFIG_BAD_LINE;
            p = skipSeparators(end);
            int width = 0;
            if (!configNumber(p, &width) || width > 8) return CONFIG_BAD_LINE;
            s.indentWidth = width;
            s.indentSet = true;
            p = skipSeparators(p);
            if (*p >= '0' && *p <= '9') {
                int column = 0;
                if (*p == '0') {
                    p = configWordEnd(p);
                } else if (!configNumber(p, &column) || column < 20 || column > 60) {
                    return CONFIG_BAD_LINE;
                }
                s.indentColumn = column;
                p = skipSeparators(p);
            }
            continue;
        }
        static const struct {
            char letter;
            const char* word;
            char ProgramSettings::*target;
        } items[] = {{'C', "COMMENTS", &ProgramSettings::styleComments},
                     {'E', "EXPRESSIONS", &ProgramSettings::styleExpressions},
                     {'K', "KEYWORDS", &ProgramSettings::styleKeywords},
                     {'L', "LABELS", &ProgramSettings::styleLabels}};
        const auto* selected = &items[0];
        bool found = false;
        for (const auto& candidate : items)
            if (candidate.letter == item && leadingPartOf(p, end, candidate.word)) selected = &candidate, found = true;
        if (!found) return CONFIG_BAD_LINE;
        p = skipSeparators(end);
        const char* caseEnd = configWordEnd(p);
        char letter = 0;
        for (const char* caseWord : {"CLEAR", "LOWER", "MIXED", "UPPER"})
            if (leadingPartOf(p, caseEnd, caseWord)) letter = caseWord[0];
        if (letter == 0) return CONFIG_BAD_LINE;
        if (letter == 'U' && selected->target != &ProgramSettings::styleComments) letter = 'C';
        s.*(selected->target) = letter;
        p = skipSeparators(caseEnd);
    }
    return 0;
}

// USERLEVEL c: 0..3
int configUserLevel(const ConfigArgs& args) {
    char c = args.upper[0];
    if (c < '0' || c > '3') return CONFIG_BAD_LINE;
    fc().values[FCV_USERLEVEL] = c;
    sendFieldsConfig();
    return 0;
}
