// STATUS CONFIG: every configuration setting reported as the statement that
// sets it, each declared as an item under STATUS.CONFIG so that ENV$ can
// return it.
#include "status.h"

#include "basic.h"
#include "config.h"
#include "dates.h"
#include "logger.h"
#include "names.h"
#include "numtext.h"
#include "remote.h"
#include "run.h"
#include "settings.h"
#include "startup.h"
#include "stubs.h"
#include "utils.h"

#include <cstdarg>
#include <cstring>
#include <string>

namespace {

const char* onOff(bool on) { return onOffText(on); }

// One value item whose content is its line.
int valueItem(const char* name, const std::string& value, const std::string& line) {
    int stop = 0;
    if (beginStatusValue(value, name))
        stop = writeStatusLine(line.c_str());
    endStatusSection();
    return stop;
}

// A text of a table by index; empty outside it.
const char* pick(int index, std::initializer_list<const char*> texts) {
    if (index < 0 || index >= int(texts.size()))
        return "";
    return texts.begin()[index];
}

FieldsConfig& fc() { return configFieldsConfig(); }
int spoolAndStatusLine();

// The default filter delimiters: blank " \t \r \n \\ , . ; : ( ) { } [ ] ! @ # $ % ^ & * - _ = + / ? | ` ~ < >
const char kDefaultDelimiters[] = " \"\t\r\n\\,.;:(){}[]!@#$%^&*-_=+/?|`~<>";

struct OptionLine {
    int number;
    const char* text;
};
const OptionLine kOptionLines[] = {
    {1, "OPTION 1 is %s - FORM statement default count\n"},
    {2, "OPTION 2 is %s - process keyboard values in control character range\n"},
    {4, "OPTION 4 is %s - display output records to recl when EOL=NONE\n"},
    {5, "OPTION 5 is %s - default to ISAM indexes\n"},
    {7, "OPTION 7 is %s - use old syntax checking for IF statements\n"},
    {11, "OPTION 11 is %s - don't clear unreferenced variables\n"},
    {13, "OPTION 13 is %i - terminal scan milliseconds\n"},
    {14, "OPTION 14 is %s - allow duplicate locks on the same record\n"},
    {15, "OPTION 15 is %s - suppress indentation of comment continuation\n"},
    {16, "OPTION 16 is %s - don't display program name during load\n"},
    {17, "OPTION 17 is %s - display 4000 error messages in status line\n"},
    {18, "OPTION 18 is %s - don't use century unless it is specified in date format\n"},
    {19, "OPTION 19 is %s - SCO year 2000 fix - only needed for older SCO versions\n"},
    {21, "OPTION 21 is %s - make DATE$(0) yield 12/31/1899\n"},
    {22, "OPTION 22 is %s - use BTREE2 as the default BTREE type\n"},
    {23, "OPTION 23 is %s - prevent data conversion errors from moving file position\n"},
    {24, "OPTION 24 is %s - disable X attribute during select\n"},
    {25, "OPTION 25 is %s - make FILE$(0) be CON: if in windows\n"},
    {26, "OPTION 26 is %s - suppress creation of .BAK files\n"},
    {27, "OPTION 27 is %s - ignore invalid year 2000 key data (error 4120)\n"},
    {28, "OPTION 28 is %s - force all CONFIG PRINTER statements to specify a printer\n"},
    {29, "OPTION 29 is %s - save programs as .QD files\n"},
    {30, "OPTION 30 is %s - server side printing for client-server\n"},
    {31, "OPTION 31 is %s - treat WIN:/ as direct printing\n"},
    {32, "OPTION 32 is %s - prevent printing error 6245 unsupported escape sequence\n"},
    {33, "OPTION 33 is %i - locking position for large file support\n"},
    {34, "OPTION 34 is %s - Ctrl-P uses default printer not printer select\n"},
    {36, "OPTION 36 is %s - enable cursor during INPUT SELECT\n"},
    {37, "OPTION 37 is %s - right arrow generates down arrow FKEY\n"},
    {38, "OPTION 38 is %s - reduced error checking for fields specifications\n"},
    {39, "OPTION 39 is %s - suppress colon right alignment for labels\n"},
    {40, "OPTION 40 is %s - change default hot field type from hot text to buttons\n"},
    {41, "OPTION 41 is %s - ignore GUI CONTROLS when GUIMODE is off\n"},
    {42, "OPTION 42 is %s - don't map drives when UNC paths are used for shell calls\n"},
    {43, "OPTION 43 is %s - INPUT SELECT changes fields before returning control\n"},
    {44, "OPTION 44 is %s - treat mouse wheel movements as up/down arrow keys\n"},
    {45, "OPTION 45 is %s - allow old style 'window on a field' syntax.\n"},
    {46, "OPTION 46 is %s - treat numpad +,- as +,- instead of field plus\n"},
    {47, "OPTION 47 is %s - allow OPEN statements to use PRINTER=\n"},
    {48, "OPTION 48 is %s - make ENTER key return fkey value instead of zero\n"},
    {49, "OPTION 49 is %s - use relative path for spool file\n"},
    {50, "OPTION 50 is %s - suppress theme usage for text controls\n"},
    {51, "OPTION 51 is %s - recover deleted records for all files\n"},
    {52, "OPTION 52 is %s - allow floating second click\n"},
    {53, "OPTION 53 is %s - allow mouse positioning inside a field\n"},
    {54, "OPTION 54 is %s - exit at command prompt\n"},
    {55, "OPTION 55 is %s - make VOD align fixed width characters individually\n"},
    {56, "OPTION 56 is %s - make SRCH return -1 when a matching index is not found\n"},
    {57, "OPTION 57 is %s - clear fkeys of inactive Q combo box fields\n"},
    {58, "OPTION 58 is %s - allow ON FNKEY syntax\n"},
    {59, "OPTION 59 is %s - use cursor position instead of field start for CURROW/COL\n"},
    {60, "OPTION 60 is %s - save in the format used by 4.18 and earlier releases\n"},
    {61, "OPTION 61 is %s - don't auto map drives when DRIVE statements don't exist\n"},
    {62, "OPTION 62 is %s - use line draw border specification\n"},
    {63, "OPTION 63 is %s - allow INPUT SELECT to input data\n"},
    {64, "OPTION 64 %i - max network delay for passing data to client\n"},
    {65, "OPTION 65 is %s - ignore ON ATTN statements\n"},
    {67, "OPTION 67 is %s - data hilite on every INPUT FIELDS statement\n"},
    {68, "OPTION 68 is %s - prevent stretching printed fonts\n"},
    {69, "OPTION 69 is %s - ignore file closing errors during end or chain\n"},
    {70, "OPTION 70 is %s - ON SOFLOW IGNORE overrides line error handers as in previous versions\n"},
    {71, "OPTION 71 is %s - Prevent auto complete for editable combo boxes \n"},
    {72, "OPTION 72 is %s - Prevent auto complete for select combo boxes \n"},
    {73, "OPTION 73 is %s - Include WSID in edit file name\n"},
    {74, "OPTION 74 is %s - Treat IGNORE as a label reference for line level error handlers\n"},
};

// The state of an option as the OPTION statement set it (11 and 24 are
// kept inverted).
bool optionState(int number) {
    int v = optionValue(number);
    if (number == 11 || number == 24)
        return v == 0;
    if (number == 30)
        return false;  // no statement sets server-side printing
    if (number == 58)
        return v == ONFNKEY_FORM_ON;
    return v != 0;
}

int writeOptions() {
    if (writeStatusLine("The following option descriptions are for the ON state.\n"))
        return 1;
    for (const OptionLine& o : kOptionLines) {
        std::string name = std::to_string(o.number);
        std::string value, line;
        if (o.number == 13 || o.number == 64 || o.number == 33) {
            int n = optionValue(o.number);
            if (o.number == 33) {
                static const int codes[] = {0, 30, 31, 32, 64};
                n = n >= 1 && n <= 4 ? codes[n] : 0;
            }
            value = std::to_string(n);
            line = formatText(o.text, n);
        } else if (o.number == 48) {
            int v = optionValue(48);
            value = v == 1 ? "ON" : v == 0 ? "OFF" : "";
            line = formatText(o.text, value.c_str());
        } else {
            value = onOff(optionState(o.number));
            line = formatText(o.text, value.c_str());
        }
        if (valueItem(name.c_str(), value, line))
            return 1;
    }
    std::string value = onOff(g_optionSettings.nullRecordCheck);
    return valueItem("98", value, formatText("OPTIONS 98 and 99 check for NULL records is %s\n", value.c_str()));
}

// The first part of the report: items 1 to 16.
int writeFirstPart() {
    FieldsConfig& f = fc();
    {
        std::string undr = formatText("UNDR_%s", onOff(f.values[FCV_3D_UNDERLINE] != 0));
        const char* on = onOff(f.values[FCV_3D_FIELDS] != 0);
        if (beginStatusValue(on, "3D_FIELDS"))
            writeStatusValue(undr, "UNDR");
        endStatusSection();
        if (writeStatusFormat("3D_FIELDS %s, 3D_FIELDS %s\n", on, undr.c_str()))
            return 1;
    }
    std::string name = getApplicationName();
    if (valueItem("APPLICATION_NAME", name, "APPLICATION_NAME " + name + "\n"))
        return 1;
    std::string year = std::to_string(g_dateSettings.baseYear);
    if (valueItem("BASEYEAR", year, "BASEYEAR " + year + "\n"))
        return 1;
    if (valueItem("BREAK", std::to_string(g_runSettings.breakInterval),
                  formatText("BREAK %i, %i\n", g_runSettings.breakInterval, f.values[FCV_BREAK])))
        return 1;
    char chain = g_programSettings.chainDefault;
    if (valueItem("CHAINDFLT", std::string(1, chain),
                  chain == 'O' ? std::string("CHAINDFLT O - Look for object files first.\n")
                               : formatText("CHAINDFLT %c - Look for object files with source first.\n", chain)))
        return 1;
    std::string clientDir = g_fileSettings.clientDirectorySync ? "SYNC"
                            : !g_fileSettings.clientDirectory.empty() ? g_fileSettings.clientDirectory
                                                                        : "OFF";
    if (valueItem("CLIENT_CURRENT_DIR", clientDir, "CLIENT_CURRENT_DIR " + clientDir + "\n"))
        return 1;
    int stop = 0;
    if (beginStatusValue("", "CLIENT_SERVER")) {
        writeStatusValue(std::to_string(g_reconnectAfterSeconds), "RECONNECT_AFTER");
        writeStatusValue(std::to_string(g_reconnectTimeSeconds), "RECONNECT_TIME");
        stop = writeStatusFormat("CLIENT_SERVER RECONNECT_AFTER=%i, RECONNECT_TIME=%i\n", g_reconnectAfterSeconds,
                                 g_reconnectTimeSeconds);
    }
    endStatusSection();
    if (stop)
        return 1;
    std::string collate = g_defaultCollate ? "ALTERNATE" : "NATIVE";
    if (valueItem("COLLATE", collate, "COLLATE " + collate + "\n"))
        return 1;
    std::string console =
        pick(f.values[FCV_CONSOLE] - 1, {"ON", "OFF", "DATA_ONLY", "OFF_WHEN_SHELLED", "OFF_WHEN_SHELLED ALWAYS"});
    if (valueItem("CONSOLE", console, "CONSOLE " + console + "\n"))
        return 1;
    std::string cursor = formatText("%04X", unsigned(f.values[FCV_CURSOR]) & 0xFFFF);
    if (valueItem("CURSOR", cursor, "CURSOR " + cursor + "\n"))
        return 1;
    {
        int mode = f.switches[FCS_DATAHILITE];
        std::string value = mode == DATAHILITE_OFF ? "OFF" : "ON";
        if (beginStatusValue(value, "DATAHILITE")) {
            std::string label = "DATAHILITE " + value;
            switch (mode) {
            case DATAHILITE_OFF: stop = writeStatusLine((label + "\n").c_str()); break;
            case DATAHILITE_ATTRIBUTE: stop = writeAttributeLines(f.attributes[FCA_DATAHILITE], label.c_str()); break;
            case DATAHILITE_WIN_ON: stop = writeStatusLine((label + " - using windows selected colors\n").c_str()); break;
            case DATAHILITE_ON: stop = writeStatusLine((label + " - using inverse colors\n").c_str()); break;
            default: break;
            }
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    std::string date = pick(f.switches[FCS_DATE], {"INVALID", "ALWAYS", "NEVER"});
    if (valueItem("DATE", date, "DATE " + date + "\n"))
        return 1;
    std::string decimal = f.values[FCV_DECIMAL] == DECIMAL_MODE_REQUIRED ? "REQUIRED" : "ASSUMED";
    if (valueItem("DECIMAL", decimal, "DECIMAL " + decimal + "\n"))
        return 1;
    if (valueItem("DIMONLY", onOff(g_dimOnly), formatText("DIMONLY is %s\n", onOff(g_dimOnly))))
        return 1;
    const ProgramSettings& ps = g_programSettings;
    if (beginStatusValue(ps.editorCommand, "EDITOR")) {
        writeStatusValue(onOff(ps.editorNowait), "NOWAIT");
        writeStatusValue(onOff(ps.editorRemove), "REMOVE");
        stop = writeStatusFormat("EDITOR %s%s%s\n", ps.editorCommand.c_str(), ps.editorNowait ? ", NOWAIT" : "",
                                 ps.editorRemove ? ", REMOVE" : "");
    }
    endStatusSection();
    if (stop)
        return 1;
    const std::string& commandLine = commandLineFirstCommand();
    std::string execute = !commandLine.empty() ? commandLine : ps.configuredFirstCommand;
    const char* origin = !commandLine.empty() ? "command line" : !execute.empty() ? "lmconfig.sys" : "";
    return valueItem("EXECUTE", origin,
                     execute.empty() ? std::string("EXECUTE WAS NOT SET\n")
                                     : formatText("EXECUTE %s\nEXECUTE came from %s\n", execute.c_str(), origin));
}

// Items 17 to 31.
int writeSecondPart() {
    FieldsConfig& f = fc();
    int stop = 0;
    if (beginStatusSection("FIELDBREAK")) {
        writeStatusValue(std::to_string(f.switches[FCS_FIELDBREAK_SPACES]), "MIN_SPACES");
        writeStatusValue(onOff(f.switches[FCS_FIELDBREAK_UNDERSCORE]), "UNDERSCORE");
        stop = writeStatusFormat("FIELDBREAK MIN_SPACES %i, UNDERSCORE %s\n", f.switches[FCS_FIELDBREAK_SPACES],
                                 onOff(f.switches[FCS_FIELDBREAK_UNDERSCORE]));
    }
    endStatusSection();
    if (stop)
        return 1;
    if (beginStatusSection("FIELDHELP")) {
        stop = writeAttributeLines(f.attributes[FCA_FIELDHELP_TEXT], "FIELDHELP N=") ||
               writeAttributeLines(f.attributes[FCA_FIELDHELP_BORDER], "FIELDHELP BORDER=");
        if (!stop) {
            std::string border(reinterpret_cast<const char*>(f.setC), strnlen(reinterpret_cast<const char*>(f.setC), 9));
            stop = writeStatusFormat("FIELDHELP border %s, border shadow is %s\n", border.c_str(),
                                     onOff(f.setC[FIELDHELP_BORDER_SHADOW]));
        }
    }
    endStatusSection();
    if (stop)
        return 1;
    std::string names = pick(g_fileNameCase + 1, {"LOWER_CASE", "MIXED_CASE", "UPPER_CASE"});
    if (valueItem("FILENAMES", names, "FILENAMES " + names + "\n"))
        return 1;
    std::string delimiters = escapeForDisplay(
        g_filterDelimitersSet ? g_filterDelimiters : std::string(kDefaultDelimiters, sizeof kDefaultDelimiters - 1));
    if (valueItem("FILTER_DELIMITERS", delimiters, "FILTER_DELIMITERS " + delimiters + "\n"))
        return 1;
    const char* force = onOff(f.switches[FCS_FORCE_VISIBILITY]);
    if (valueItem("FORCE VISIBILITY", force, formatText("FORCE VISIBILITY %s\n", force)))
        return 1;
    std::string linedraw = pick(f.values[FCV_LINEDRAW], {"OFF", "RAISED", "SUNKEN", "THINSUNK", "THINRAISED"});
    if (valueItem("GRAPHIC_LINEDRAW", linedraw, "GRAPHIC_LINEDRAW " + linedraw + "\n"))
        return 1;
    std::string grid = pick(f.switches[FCS_GRID_CURSOR_MOVE], {"DEFAULT", "DOWN", "RIGHT", "NONE"});
    if (valueItem("GRID_CURSOR_MOVE", grid, "GRID_CURSOR_MOVE " + grid + "\n"))
        return 1;
    const uint32_t* gui = configGuiModeWord();
    uint32_t mode = gui ? *gui : 0;
    if (beginStatusValue(onOff(mode & GUI_MODE_ON), "GUI"))
        stop = writeStatusFormat("GUI %s\n", onOff(mode & GUI_MODE_ON)) ||
               writeStatusFormat("GUI LMVB - use LMVB as console is %s.\n", onOff(mode & GUI_LMVB_CONSOLE)) ||
               writeStatusFormat("GUI SUPPRESS - ignore LMVB syntax is %s.\n", onOff(mode & GUI_SUPPRESS_LMVB));
    endStatusSection();
    if (stop)
        return 1;
    const std::string& help = g_programSettings.helpDefault;
    if (valueItem("HELPDFLT", help, help.empty() ? std::string("HELPDFLT is not defined\n") : "HELPDFLT is " + help + "\n"))
        return 1;
    {
        int insert = f.switches[FCS_INSERT];
        int persistence = f.switches[FCS_INSERT_PERSISTENCE];
        if (insert < 1 || insert > 4)
            assertionFailed("unkown insert mode");
        if (persistence < 0 || persistence > 2)
            assertionFailed("unknown insert persistence value");
        std::string value = insert == 2 ? "OFF" : insert == 3 ? "ON"
                            : insert == 4 ? std::to_string(f.values[FCV_INSERT_MIN_LENGTH])
                                          : std::string();
        std::string text = insert == 1 ? "not defined - default to datahilite setting"
                           : insert == 4 ? formatText("MIN_LENGTH %i", f.values[FCV_INSERT_MIN_LENGTH])
                                         : value;
        const char* persist = pick(persistence, {"PERSISTENT", "NON_PERSISTENT", "SESSION_PERSISTENT"});
        if (beginStatusValue(value, "INSERT")) {
            writeStatusValue(persist, "PERSISTENCE");
            stop = writeStatusFormat("INSERT %s %s\n", text.c_str(), persist);
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    {
        const char* path = getLogFilePath();
        bool on = getLogLevel() >= 0 && path && *path;
        if (beginStatusValue(onOff(on), "LOGGING")) {
            writeStatusValue(on ? path : "", "LOGFILE");
            writeStatusValue(on ? std::to_string(getLogLevel()) : std::string(), "LOGLEVEL");
            writeStatusValue(onOff(g_logSettings.logToConsole), "+CONSOLE");
            writeStatusValue(onOff(f.switches[FCS_UNATTENDED]), "UNATTENDED");
            if (on) {
                std::string tail;
                if (g_logSettings.debugLogLevel != -1)
                    tail = formatText(", DEBUG_LOG_LEVEL=%i", g_logSettings.debugLogLevel);
                std::string mark = g_logSettings.logToConsole ? ", +CONSOLE" : f.switches[FCS_UNATTENDED] ? ", UNATTENDED" : "";
                stop = writeStatusFormat("LOGGING %i, %s%s%s\n", getLogLevel(), path, tail.c_str(), mark.c_str());
            } else {
                stop = writeStatusLine("LOGGING is off\n");
            }
        }
        endStatusSection();
        if (stop)
            return 1;
    }
    std::string login = getSessionLoginName();
    if (valueItem("LOGIN_NAME", login, "LOGIN_NAME " + login + "\n"))
        return 1;
    int sortMemory = g_fileSettings.maxSortMemoryMB;
    if (valueItem("MAX_SORT_MEMORY", std::to_string(sortMemory), formatText("MAX_SORT_MEMORY %i MB\n", sortMemory)))
        return 1;
    int recall = g_programSettings.maxRecall;
    if (valueItem("MAXRECALL", std::to_string(recall), formatText("MAXRECALL %i\n", recall)))
        return 1;
    std::string size = formatText("%ix%i", g_minFontHeight, g_minFontWidth);
    if (beginStatusValue(size, "MIN_FONTSIZE")) {
        stop = writeStatusFormat("MIN_FONTSIZE %s\n", size.c_str());
        writeStatusValue(std::to_string(g_minFontHeight), "HEIGHT");
        writeStatusValue(std::to_string(g_minFontWidth), "WIDTH");
    }
    endStatusSection();
    return stop;
}

// Items 32 to 51.
int writeThirdPart() {
    FieldsConfig& f = fc();
    int stop = 0;
    if (beginStatusSection("OPTION"))
        stop = writeOptions();
    endStatusSection();
    if (stop)
        return 1;
    int overflow = g_fileSettings.pageOverflow;
    if (valueItem("PAGEOFLOW", std::to_string(overflow), formatText("PAGEOFLOW %i\n", overflow)))
        return 1;
    std::string picture = f.switches[FCS_PICTURE_CACHE] ? "CACHE_ON" : "CACHE_OFF";
    if (valueItem("PICTURE", picture, "PICTURE " + picture + "\n"))
        return 1;
    const PrinterSettings& pr = g_printerSettings;
    {
        uint32_t d = pr.printDirFlags;
        std::string line = "PRINTDIR ";
        line += d & PRINTDIR_RAW ? "RAW " : "";
        line += d & PRINTDIR_DATE ? "+DATE " : "";
        line += d & PRINTDIR_TIME ? "+TIME " : "";
        line += d & PRINTDIR_CHANNEL ? "+CHANNEL " : "";
        line += d & PRINTDIR_LOGIN_NAME ? "+LOGIN_NAME " : "";
        line += d & PRINTDIR_LOGIN_FOLDER ? "\\LOGIN_NAME " : "";
        line += pr.printDirectory.empty() ? "IS NOT SPECIFIED" : pr.printDirectory;
        if (valueItem("PRINTDIR", pr.printDirectory, line + "\n"))
            return 1;
    }
    if (beginStatusSection("PRINTSCREEN")) {
        uint32_t p = pr.printScreenFlags;
        if (p & (PRINTSCREEN_GUI | PRINTSCREEN_NEWPAGE | PRINTSCREEN_REPLACE))
            stop = writeStatusFormat("PRINTSCREEN%s%s%s\n", p & PRINTSCREEN_GUI ? " GUI" : "",
                                     p & PRINTSCREEN_NEWPAGE ? " NEWPAGE" : "", p & PRINTSCREEN_REPLACE ? " REPLACE" : "");
        else if (!pr.printScreenText.empty())
            stop = writeStatusFormat("PRINTSCREEN %s\n", pr.printScreenText.c_str());
        else
            stop = writeStatusLine("PRINTSCREEN all defaults\n");
    }
    endStatusSection();
    if (stop)
        return 1;
    std::string rd = std::to_string(g_numberSettings.rd);
    if (valueItem("RD", rd, "RD " + rd + "\n"))
        return 1;
    std::string drives(g_programSettings.s23Drives, strnlen(g_programSettings.s23Drives, 9));
    if (valueItem("S23DRIVES", drives, "S23DRIVES " + drives + "\n"))
        return 1;
    if (writeStatusFormat("S36MODE is %s\n", onOff(g_numberSettings.s36Mode)))
        return 1;
    if (beginStatusSection("SCREEN")) {
        const std::string& open = configOpenDefault();
        writeStatusValue(open, "OPENDFLT");
        stop = open.empty() ? writeStatusLine("SCREEN OPENDFLT NOT SPECIFIED\n")
                            : writeStatusFormat("SCREEN OPENDFLT \"%s\"\n", open.c_str());
        static const struct {
            char letter;
            int attribute;
        } letters[] = {{'N', FCA_SCREEN_N}, {'U', FCA_SCREEN_U}, {'H', FCA_SCREEN_H}, {'R', FCA_SCREEN_R},
                       {'B', FCA_SCREEN_B}, {'I', FCA_SCREEN_I}, {'C', FCA_SCREEN_C}, {'S', FCA_SCREEN_S}};
        for (const auto& l : letters) {
            if (stop)
                break;
            char item[2] = {l.letter, 0};
            std::string label = std::string("SCREEN ") + l.letter;
            if (beginStatusSection(item))
                stop = writeAttributeLines(f.attributes[l.attribute], label.c_str());
            endStatusSection();
        }
    }
    endStatusSection();
    if (stop)
        return 1;
    uint32_t search = g_programSettings.searchChar;
    std::string searchText = search <= 255 ? formatText("%02X", unsigned(search)) : std::string("OFF");
    if (valueItem("SEARCH_CHAR", searchText,
                  "SEARCH_CHAR " + searchText + " - this character makes POS and SRCH case insensitive\n"))
        return 1;
    if (beginStatusSection("SHELL")) {
        const char* shell = g_programSettings.shellDefaultServer ? "SERVER" : "CLIENT";
        stop = valueItem("DEFAULT", shell, formatText("SHELL DEFAULT %s\n", shell)) ||
               valueItem("LIMIT", std::to_string(g_programSettings.shellLimit),
                         formatText("SHELL LIMIT %i\n", g_programSettings.shellLimit));
    }
    endStatusSection();
    if (stop)
        return 1;
    return spoolAndStatusLine();
}

// Items 45 to 51.
int writeLastPart() {
    FieldsConfig& f = fc();
    const ProgramSettings& ps = g_programSettings;
    int stop = 0;
    if (beginStatusSection("STYLE")) {
        std::string indent = ps.indentSet ? formatText("%i, %i", ps.indentWidth, ps.indentColumn) : std::string("NOT SET");
        stop = valueItem("INDENT", indent, "STYLE INDENT " + indent + "\n");
        const char* comment = styleCaseName(ps.styleComments);
        const char* labels = styleCaseName(ps.styleLabels);
        const char* keywords = styleCaseName(ps.styleKeywords);
        const char* expressions = styleCaseName(ps.styleExpressions);
        writeStatusValue(comment, "COMMENT");
        writeStatusValue(labels, "LABELS");
        writeStatusValue(keywords, "KEYWORDS");
        writeStatusValue(expressions, "EXPRESSIONS");
        if (!stop)
            stop = writeStatusFormat("STYLE COMMENT %s, LABELS %s, KEYWORDS %s, EXPRESSIONS %s\n", comment, labels,
                                     keywords, expressions);
    }
    endStatusSection();
    if (stop)
        return 1;
    const char* typeahead = onOff(f.values[FCV_TYPEAHEAD_OFF] == 0);
    if (valueItem("TYPEAHEAD", typeahead, formatText("TYPEAHEAD %s\n", typeahead)))
        return 1;
    char level = char(f.values[FCV_USERLEVEL] ? f.values[FCV_USERLEVEL] : '0');
    if (valueItem("USERLEVEL", std::string(1, level), formatText("USERLEVEL %c\n", level)))
        return 1;
    const char* themes = onOff(f.switches[FCS_WINDOWS_THEMES]);
    if (valueItem("WINDOWS_THEMES", themes, formatText("WINDOWS_THEMES %s\n", themes)))
        return 1;
    int step = 0, requested = 0;
    const char* requester = describeWsidSource(&step, &requested);
    int wsid = getSessionWsid();
    if (beginStatusValue(std::to_string(wsid), "WSID")) {
        writeStatusValue(std::to_string(requested), "REQUESTED");
        writeStatusValue(std::to_string(step), "INCREMENT");
        writeStatusValue(requester ? requester : "", "REQUESTER");
        stop = writeStatusFormat("WSID requested %i by %s with increment %i.\nWSID assigned  %i\n", requested,
                                 requester ? requester : "", step, wsid);
    }
    endStatusSection();
    if (stop)
        return 1;
    if (valueItem("WSID=SESSION", onOff(g_process.wsidSession), formatText("WSID=SESSION is %s\n", onOff(g_process.wsidSession))))
        return 1;
    return valueItem("WSID=UNIQUE", onOff(g_wsidUnique), formatText("WSID=UNIQUE is %s\n", onOff(g_wsidUnique)));
}

// Items 43 and 44: SPOOLCMD and STATUSLINE, then the rest.
int spoolAndStatusLine() {
    const std::string& spool = g_printerSettings.spoolCommand;
    if (valueItem("SPOOLCMD", spool, "SPOOLCMD " + (spool.empty() ? std::string("IS NOT DEFINED") : spool) + "\n"))
        return 1;
    FieldsConfig& f = fc();
    int stop = 0;
    const char* rowcol = onOff(f.values[FCV_STATUSLINE_ROWCOL] != 0);
    bool shown = !g_statusLineMessageShown;
    if (beginStatusValue(onOff(shown), "STATUSLINE")) {
        stop = valueItem("ROWCOL", rowcol, formatText("STATUSLINE ROWCOL %s\n", rowcol));
        if (!stop)
            stop = writeStatusFormat("STATUSLINE %s\n", shown ? "ON" : "OFF WITH MESSAGE");
    }
    endStatusSection();
    if (stop)
        return 1;
    return writeLastPart();
}

}  // namespace

int statusConfig() {
    if (writeFirstPart() || writeSecondPart() || writeThirdPart())
        return 1;
    return 0;
}
