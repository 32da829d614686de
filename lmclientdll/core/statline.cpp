// The status line (see statline.h).
#include "clientstatline.h"

#include "term.h"
#include "session.h"
#include "handlers.h"
#include "termport.h"

#include <algorithm>
#include <cstring>

namespace lmclient {

namespace {

ClientStatusLine s_line;

void showOnFrames() {
    if (!g_terminalPort) return;
    StatusLineView view;
    view.mode = s_line.mode;
    for (int i = 0; i < STATUS_FIELD_COUNT; ++i) {
        view.texts[i] = s_line.shown[i];
        view.attributes[i] = s_line.shownAttributes[i];
    }
    g_terminalPort->updateStatusLine(view);
}

std::string cutToField(int index, const std::string& text) {
    size_t limit = size_t(std::max(statusFieldWidth(index) - 1, 0));
    std::string cut = text.substr(0, text.find('\0'));
    if (cut.size() > limit) cut.resize(limit);
    return cut;
}

}  // namespace

int statusFieldWidth(int index) {
    return index >= 0 && index < STATUS_FIELD_COUNT ? StatusLineRecord::PART_WIDTHS[index] : 0;
}

const ClientStatusLine& statusLine() { return s_line; }
void resetStatusLine() { s_line = ClientStatusLine(); }

void setStatusField(int index, const ScreenAttribute& attribute, const std::string& text) {
    if (index < 0 || index >= STATUS_FIELD_COUNT) return;
    s_line.shown[index] = " " + text;
    s_line.shownAttributes[index] = attribute;
    showOnFrames();
}

void setStatusLineField(int index, const ScreenAttribute& attribute, const std::string& text) {
    if (index < 0 || index >= STATUS_FIELD_COUNT) return;
    s_line.attributes[index] = attribute;
    s_line.texts[index] = cutToField(index, text);
    if (index == 4) s_line.field4 = s_line.texts[4];
    setStatusField(index, attribute, s_line.texts[index]);
}

void refreshStatusLines(int mode) {
    if (mode == s_line.mode) return;
    s_line.mode = mode;
    showOnFrames();
}

void setStatusMessage(const std::string& text) {
    ScreenAttribute attribute = g_client.fieldsConfig.attributes[FCA_SCREEN_S];
    attribute.flags = 0x3007;
    s_line.attributes[9] = attribute;
    s_line.texts[9] = cutToField(9, text);
    setStatusField(9, attribute, s_line.texts[9]);
    refreshStatusLines(s_line.texts[9].empty() ? STATUS_MODE_NONE : STATUS_MODE_MESSAGE);
}

void updateStatusLine(const ScreenAttribute (&attributes)[STATUS_FIELD_COUNT], bool on,
                      const std::string (&texts)[STATUS_FIELD_COUNT]) {
    bool wasOn = s_line.on;
    s_line.on = on;
    for (int i = 0; i < STATUS_FIELD_COUNT; ++i) {
        s_line.attributes[i] = attributes[i];
        s_line.texts[i] = cutToField(i, texts[i]);
    }
    if (on && !wasOn) refreshStatusLines(STATUS_MODE_FIELDS);
    if (!on) setStatusMessage(s_line.texts[9]);
    for (int i = 0; i < 8; ++i) setStatusField(i, s_line.attributes[i], s_line.texts[i]);
    s_line.field4 = s_line.texts[4];
}

std::string composeStatusLine() {
    std::string line(80, ' ');
    struct Place {
        int field, column, length;
    };
    constexpr Place places[] = {{0, 0, 7}, {1, 9, 28}, {2, 39, 4}, {3, 44, 7},
                                {4, 53, 7}, {5, 62, 3}, {6, 65, 9}, {7, 75, 4}};
    for (const Place& p : places) {
        const std::string& text = s_line.texts[p.field];
        for (int i = 0; i < p.length && i < int(text.size()); ++i)
            line[size_t(p.column + i)] = text[size_t(i)] ? text[size_t(i)] : ' ';
    }
    return line;
}

// ---- handlers ------------------------------------------------------------------

void statusLineAllHandler(const RemoteArgs& args) {
    StatusLineRecord record;
    if (!args.hasData(0) || deserializeRecord(args.data(0), args.dataLength(0), record) != 0) return;
    std::string texts[STATUS_FIELD_COUNT];
    for (int i = 0; i < STATUS_FIELD_COUNT; ++i) {
        const char* start = record.texts + StatusLineRecord::partOffset(i);
        texts[i].assign(start, strnlen(start, size_t(StatusLineRecord::PART_WIDTHS[i])));
    }
    updateStatusLine(record.attributes, record.shown != 0, texts);
}

void statusLinePartHandler(const RemoteArgs& args) {
    ScreenAttribute attribute;
    // The attribute must be present: a part without one is dropped.
    if (!args.hasData(1) || deserializeRecord(args.data(1), args.dataLength(1), attribute) != 0) return;
    setStatusLineField(args.intValue(0), attribute, args.hasData(2) ? args.text(2) : std::string());
}

}  // namespace lmclient
