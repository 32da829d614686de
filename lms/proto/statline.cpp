// The status line: stored parts, the change test and the two update messages.
#include "statline.h"

#include "remote.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

StatusLineRecord g_statusLine;

namespace {

ScreenAttribute s_lineAttribute;

char* partText(int part) { return g_statusLine.texts + StatusLineRecord::partOffset(part); }

// Copies the text into a part, cut to width - 1 and zero-filled.
void storePartText(int part, const char* text) {
    int width = StatusLineRecord::PART_WIDTHS[part];
    if (width == 0) return;
    char* target = partText(part);
    std::memset(target, 0, size_t(width));
    if (text) std::memcpy(target, text, std::min(std::strlen(text), size_t(width - 1)));
}

void sendWholeLine() {
    if (!clientLinkUp()) return;
    auto record = serializeRecord(g_statusLine);
    sendRemoteMessage(SLUPDATE_ALL_ASYNC, {remoteBuffer(record.get())});
}

}  // namespace

void initStatusLine() {
    g_statusLine = StatusLineRecord();
    g_statusLine.shown = 1;
    s_lineAttribute = ScreenAttribute();
}

void updateStatusLinePart(int part, const ScreenAttribute& attribute, const char* text) {
    lmassert(part >= 0 && part <= STATUS_LAST_SETTABLE_PART);
    if (part < 0 || part > STATUS_LAST_SETTABLE_PART) return;
    int width = StatusLineRecord::PART_WIDTHS[part];
    if (width == 0) return;
    char cut[StatusLineRecord::TEXT_LENGTH + 1] = {};
    if (text) std::memcpy(cut, text, std::min(std::strlen(text), size_t(width - 1)));
    if (g_statusLine.attributes[part] == attribute && std::strncmp(partText(part), cut, size_t(width)) == 0) return;
    g_statusLine.attributes[part] = attribute;
    storePartText(part, cut);
    if (!clientLinkUp()) return;
    auto wireAttribute = serializeRecord(attribute);
    sendRemoteMessage(SLUPDATE_PART_ASYNC, {remoteInt(part), remoteBuffer(wireAttribute.get()), remoteText(cut)});
}

void setStatusLineMessage(const char* text) {
    storePartText(STATUS_PART_MESSAGE, text);
    g_statusLine.shown = 0;
    sendWholeLine();
}

void showStatusLineParts() {
    g_statusLine.shown = 1;
    sendWholeLine();
}

void setStatusLineAttributes(const ScreenAttribute& attribute) {
    s_lineAttribute = attribute;
    for (ScreenAttribute& a : g_statusLine.attributes) a = attribute;
    sendWholeLine();
}

void setStatusLineLevel(int level, const ScreenAttribute& attribute) {
    char text[4] = {};
    if (level != 0) {
        text[0] = 'P';
        text[1] = char('0' + level);
    }
    updateStatusLinePart(STATUS_PART_LEVEL, attribute, text);
}

void setStatusLineError(const ScreenAttribute& attribute, int error) {
    char text[16] = {};
    if (error != 0) std::snprintf(text, sizeof text, "%4d", std::abs(error));
    updateStatusLinePart(STATUS_PART_ERROR, attribute, text);
}

void setStatusLinePosition(int line, const ScreenAttribute& attribute, int clause) {
    char text[32];
    std::snprintf(text, sizeof text, "%05i:%02i", line, clause);
    updateStatusLinePart(STATUS_PART_POSITION, attribute, text);
}

const ScreenAttribute& statusLineAttribute() { return s_lineAttribute; }

const char* statusLinePartText(int part) {
    lmassert(part >= 0 && part < StatusLineRecord::PART_COUNT);
    static char text[StatusLineRecord::TEXT_LENGTH + 1];
    int width = StatusLineRecord::PART_WIDTHS[part];
    std::memset(text, 0, sizeof text);
    std::memcpy(text, partText(part), size_t(width));
    return text;
}
