// The client's copy of the common services (see clientcommon.h): the
// platform and release texts, the small requests of the runtime (environment
// values, the field configuration, displays), and the client's waits and
// event pumping.
#include "clientcommon.h"

#include "clientfield.h"

#include "term.h"
#include "session.h"
#include "clientreconnect.h"
#include "clientutils.h"
#include "handlers.h"
#include "lmterm.h"
#include "uiport.h"
#include "testevents.h"
#include "termport.h"
#include "version.h"
#include "dates.h"
#include "text.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <vector>
#include <time.h>

namespace lmclient {

namespace {

// The version of the client's graphical configuration (INIT_CONFIG_GUI_CALL).
constexpr int32_t GUI_CONFIG_VERSION = 43;

// The operating system's name (PRETTY_NAME of /etc/os-release, else "Linux")
// and its kernel release.
void operatingSystem(std::string& name, std::string& release) {
    name = "Linux";
    std::ifstream file("/etc/os-release");
    for (std::string line; std::getline(file, line);) {
        if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
        name = line.substr(12);
        if (name.size() >= 2 && (name.front() == '"' || name.front() == '\'') && name.back() == name.front())
            name = name.substr(1, name.size() - 2);
        break;
    }
    struct utsname names;
    release = uname(&names) == 0 ? names.release : "";
}

}  // namespace

void getPlatformConfig(const RemoteArgs&) {
    sendClientMessage(GET_PLATFORM_CONFIG_RET, {remoteText(LM_PLATFORM_WORD), remoteText("Release"),
                                                remoteText(libraryReleaseText()), remoteText("gui")});
}

void getEnvValueCall(const RemoteArgs& args) {
    int32_t capacity = args.intValue(1);
    std::string text;
    int32_t result = getEnvValue(args.intValue(0), text, capacity);
    bool withText = result == 0 && !text.empty();
    sendClientMessage(GET_ENV_VALUE_RET,
                      {remoteInt(result), withText ? remoteBlock(text.c_str(), int32_t(text.size()) + 1) : remoteNull()});
}

void initConfigGui(const RemoteArgs&) { sendClientMessage(INIT_CONFIG_GUI_RET, {remoteInt(GUI_CONFIG_VERSION)}); }

void getFieldsConfig(const RemoteArgs&) {
    std::unique_ptr<SerializeBuffer> record = serializeRecord(g_client.fieldsConfig);
    sendClientMessage(GETFIELDSCONFIG_RET, {remoteBuffer(record.get())});
}

void monitorCount(const RemoteArgs&) {
    int32_t count = g_client.ui ? std::max(g_client.ui->displayCount(), 1) : 1;
    sendClientMessage(MONITOR_COUNT_RET, {remoteInt(count)});
}

void getClientPlatform(const RemoteArgs&) {
    std::string osName, osRelease;
    operatingSystem(osName, osRelease);
    std::string platform = std::string(LM_PLATFORM_WORD) + " graphical client";
    sendClientMessage(GET_CLIENT_PLATFORM_RET,
                      {remoteText(platform.c_str()), remoteText(osName.c_str()), remoteText(osRelease.c_str()),
                       remoteText("64"), remoteText("Release"), remoteText("64"), remoteText(__DATE__),
                       remoteText(g_client.hasHostRelease ? g_client.hostRelease.c_str() : nullptr)});
}

void ignoreMessage(const RemoteArgs&) {}

void setEnvValueAsync(const RemoteArgs& args) { setEnvValue(args.intValue(0), args.text(1)); }

void setMaxVersion(const RemoteArgs& args) { g_client.runtimeVersion = args.intValue(0); }

void setFieldsConfig(const RemoteArgs& args) {
    FieldsConfig received;
    if (!args.hasData(0) || deserializeRecord(args.data(0), args.dataLength(0), received) != 0) {
        clientLog(0, "Damaged field configuration of %i bytes refused.", args.dataLength(0));
        return;
    }
    // The configuration's attributes hold their fonts as the named attributes do.
    for (int i = 0; i < FieldsConfig::ATTRIBUTE_COUNT; ++i)
        replaceFontReference(g_client.fieldsConfig.attributes[i].fontFlags.fontId, received.attributes[i].fontFlags.fontId);
    g_client.fieldsConfig = received;
    // Two-digit years of the client's dates pivot on the runtime's BASEYEAR.
    int32_t baseYear = received.values[FCV_BASEYEAR];
    if (baseYear >= 1700 && baseYear <= 2399) g_dateSettings.baseYear = baseYear;
}

void filterDelimiters(const RemoteArgs& args) {
    g_client.hasFilterDelimiters = args.hasData(0);
    g_client.filterDelimiters = args.text(0);
}

// ---- dates -------------------------------------------------------------------

int toDaysWithTime(int century, int year, int month, int day, int hour, int minute, int second, double fraction,
                   double* result) {
    if (year == -1 || month == -1 || day == -1) {
        // Today is the runtime's day, not this machine's.
        int32_t today = getCurrentDays();
        int todayCentury = 0, todayYear = 0, todayMonth = 0, todayDay = 0;
        if (today < 0 || toDate(today, &todayCentury, &todayYear, &todayMonth, &todayDay) != 0) return 724;
        if (year == -1) {
            century = todayCentury;
            year = todayYear;
        }
        if (month == -1) month = todayMonth;
        if (day == -1) day = todayDay;
    }
    return toDays(century, year, month, day, hour, minute, second, fraction, result);
}

namespace {

// One element of a normalised date format as the typing of a date field
// sees it: its output positions and what may be typed there.
struct DateSlot {
    enum Kind { LITERAL, DIGITS, AMPM, NAME, SHORT_NAME } kind;
    int start = 0, width = 0;
    char character = 0;  // LITERAL: the literal; DIGITS: the highest first digit
};

bool startsWithNoCase(const char* text, const char* word) {
    for (; *word; ++text, ++word)
        if (upperChar(*text) != *word) return false;
    return true;
}

std::vector<DateSlot> dateSlots(const char* format) {
    static constexpr struct {
        const char* word;
        DateSlot::Kind kind;
        int width;
    } NAMES[] = {{"AM", DateSlot::AMPM, 2},   {"PM", DateSlot::AMPM, 2},         {"MONTH", DateSlot::NAME, 9},
                 {"M3", DateSlot::SHORT_NAME, 3}, {"DAY", DateSlot::NAME, 9}, {"D3", DateSlot::SHORT_NAME, 3}};
    std::vector<DateSlot> slots;
    int position = 0;
    auto add = [&](DateSlot::Kind kind, int width, char character) {
        slots.push_back(DateSlot{kind, position, width, character});
        position += width;
    };
    const char* p = format ? format : "";
    while (*p) {
        bool named = false;
        for (const auto& name : NAMES) {
            if (!startsWithNoCase(p, name.word)) continue;
            add(name.kind, name.width, 0);
            p += std::strlen(name.word);
            named = true;
            break;
        }
        if (named) continue;
        char c = upperChar(*p);
        bool time = false;
        if (c == 'C' || c == 'Y') {
            add(DateSlot::DIGITS, 2, '9');
            ++p;
        } else if (c == 'D') {
            add(DateSlot::DIGITS, 2, '3');
            ++p;
        } else if (c == 'M' && p[1] != '#') {
            add(DateSlot::DIGITS, 2, '1');
            ++p;
        } else if ((c == 'H' || c == 'M' || c == 'S') && p[1] != '\0') {
            add(DateSlot::DIGITS, 2, c == 'H' ? '2' : '5');
            p += 2;
            time = true;
        } else {
            add(DateSlot::LITERAL, 1, *p);
            ++p;
        }
        if (time && p[0] == '.' && p[1] == '#') {
            add(DateSlot::LITERAL, 1, '.');
            ++p;
            int digits = 0;
            while (*p == '#') ++p, ++digits;
            add(DateSlot::DIGITS, digits, '9');
        }
    }
    return slots;
}

const DateSlot* slotAt(const std::vector<DateSlot>& slots, int position) {
    for (const DateSlot& slot : slots)
        if (position >= slot.start && position < slot.start + slot.width) return &slot;
    return nullptr;
}

}  // namespace

bool dateFormatLiteralAt(const char* format, int position, char* literal) {
    std::vector<DateSlot> slots = dateSlots(format);
    const DateSlot* slot = slotAt(slots, position);
    if (slot == nullptr || slot->kind != DateSlot::LITERAL) return false;
    if (literal) *literal = slot->character;
    return true;
}

bool dateFormatAccepts(const char* format, int position, char typed) {
    std::vector<DateSlot> slots = dateSlots(format);
    const DateSlot* slot = slotAt(slots, position);
    if (slot == nullptr) return false;
    bool first = position == slot->start;
    switch (slot->kind) {
    case DateSlot::LITERAL:
        return typed == slot->character;
    case DateSlot::DIGITS:
        return first ? typed >= '0' && typed <= slot->character : isDigit(typed);
    case DateSlot::AMPM:
        return first ? upperChar(typed) == 'A' || upperChar(typed) == 'P' : upperChar(typed) == 'M';
    case DateSlot::NAME:
        return isLetter(typed) || isDigit(typed) || typed == ' ' || typed == '-';
    case DateSlot::SHORT_NAME:
        return isLetter(typed);
    }
    return false;
}

int dateFormatNextPosition(const char* format, int position) {
    std::vector<DateSlot> slots = dateSlots(format);
    int length = slots.empty() ? 0 : slots.back().start + slots.back().width;
    if (position > length) return 0;
    for (const DateSlot& slot : slots) {
        if (slot.kind == DateSlot::LITERAL && slot.start >= position) return slot.start;
        bool name = slot.kind == DateSlot::NAME || slot.kind == DateSlot::SHORT_NAME;
        if (name && slot.start + slot.width >= position) return slot.start + slot.width;
    }
    return length;
}

// ---- waits and event pumping ---------------------------------------------------

namespace {

constexpr int64_t IDLE_STEP_US = 100000;
constexpr int64_t SLEEP_STEP_US = 10000;

// Waits on the toolkit's input; without a front end a plain sleep.
void waitForInput(int64_t microseconds) {
    if (microseconds <= 0) return;
    // A frame from the runtime already at hand is served without waiting.
    if (linkFrameReady()) return;
    // The client is about to wait: what the screen shows must be painted.
    if (g_terminalPort) g_terminalPort->flush(true);
    if (g_client.ui) {
        g_client.ui->waitForInput(microseconds);
        return;
    }
    struct timespec remaining = {time_t(microseconds / 1000000), long(microseconds % 1000000) * 1000};
    while (nanosleep(&remaining, &remaining) != 0) {
    }
}

}  // namespace

void processPendingEvents() {
    serveTestRequests();
    if (g_terminalPort) g_terminalPort->flush(false);
    if (g_client.ui) g_client.ui->dispatchPendingMessages();
}

void processIdleEvents() {
    if (!g_client.ui) return;
    do {
        g_client.ui->dispatchPendingMessages();
    } while (g_client.ui && g_client.ui->runIdleProcessing());
}

void processPendingGuiEvents() {
    processPendingEvents();
    if (g_client.pendingEventsHook) g_client.pendingEventsHook();
}

void processGuiEvents() {
    processPendingEvents();
    if (g_client.pendingEventsHook) g_client.pendingEventsHook();
    processIdleEvents();
    if (g_client.idleEventsHook) g_client.idleEventsHook();
    // In socket mode every wait also serves the runtime's link.
    serviceServerMessages();
}

void pollEvents() { processPendingGuiEvents(); }

void pollWithPause() {
    waitForInput(IDLE_STEP_US);
    processGuiEvents();
}

void sleepMicroseconds(int64_t microseconds) {
    if (microseconds < 0 || microseconds > IDLE_STEP_US) {
        clientLog(0, "lmassertion (BETWEEN(0, 100000, microSeconds)) failed in waits line %i.", __LINE__);
        microseconds = microseconds < 0 ? 0 : IDLE_STEP_US;
    }
    if (microseconds == 0) {
        processPendingGuiEvents();
        return;
    }
    // Whole milliseconds, rounded up.
    waitForInput((microseconds + 999) / 1000 * 1000);
    processGuiEvents();
}

void sleepInterruptible(int64_t microseconds) {
    while (microseconds > SLEEP_STEP_US) {
        waitForInput(SLEEP_STEP_US);
        processGuiEvents();
        microseconds -= SLEEP_STEP_US;
    }
    if (microseconds > 0) sleepMicroseconds(microseconds);
}

}  // namespace lmclient
