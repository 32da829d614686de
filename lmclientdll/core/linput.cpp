// LINPUT_CALL: an INPUT, LINPUT or RINPUT of the runtime reads a line from a
// window. A temporary field at the bottom of the window is edited with the
// field-editing rules; the movements that stay inside the line are handled
// here; the typed text goes back with LINPUT_RET.
#include "linput.h"

#include "fieldin.h"
#include "keyboard.h"
#include "msgids.h"
#include "screen.h"
#include "session.h"
#include "term.h"
#include "termport.h"
#include "testevents.h"

#include <algorithm>

namespace lmclient {

namespace {

InputState s_inputState;  // the client's current input state
constexpr int32_t HELP_VIEWER_RUNNING = 40;  // the input state's action code while the help viewer runs

// The temporary field painted into the window's character cells.
class LineFieldView final : public FieldView {
public:
    LineFieldView(ClientWindow* window, int startRow) : m_window(window), m_startRow(startRow) {}

    void show(const EditField& f) override {
        TextGrid* grid = chainGrid();
        if (!grid || !m_window) return;
        WindowArea area = windowArea(m_window->channel);
        for (int i = 0; i < f.displayWidth; ++i) {
            int row = 0, column = 0;
            if (!cellOf(area, i, row, column)) continue;
            uint8_t c = i < f.datalen ? uint8_t(f.data[size_t(i)]) : uint8_t(' ');
            if (c == 5 || c == 6) c = ' ';
            grid->putChar(row, column, c);
        }
        int row = 0, column = 0;
        int cursor = std::min(f.cursor, std::max(f.displayWidth - 1, 0));
        if (cellOf(area, cursor, row, column)) grid->setCaretCell(row, column);
        grid->showCaret(true);
        m_window->channel.cursorPosition = (row - area.top) * 256 + (column - area.left);
    }

    // One more window row: the window scrolls up and the field starts a row higher.
    bool grow(EditField& f) override {
        if (!m_window || f.displayWidth >= f.valueCapacity || m_startRow <= 0) return false;
        int width = std::min(f.displayWidth + f.columns, f.valueCapacity);
        f.displayWidth = width;
        f.datalen = width;
        f.data.resize(size_t(width), ' ');
        --m_startRow;
        f.screenRow = m_startRow;
        doScreenAction(m_window, SCR_SCROLL_UP, 0, 0, 0, 0, nullptr, nullptr, 0);
        return true;
    }

    void beep() override { doScreenAction(nullptr, SCR_BEEP, 0, 0, 0, 0, nullptr, nullptr, 0); }
    int startRow() const { return m_startRow; }

private:
    static TextGrid* chainGrid() {
        ScreenChain* chain = currentScreenChain();
        return chain ? chain->textWin.get() : nullptr;
    }
    // The screen cell of a field offset: the field wraps at the window's right edge.
    bool cellOf(const WindowArea& area, int offset, int& row, int& column) const {
        if (area.columns <= 0) return false;
        row = area.top + m_startRow + offset / area.columns;
        column = area.left + offset % area.columns;
        TextGrid* grid = chainGrid();
        return grid && row >= 0 && row < grid->rows() && column < grid->columns() && row <= area.bottom();
    }

    ClientWindow* m_window;
    int m_startRow;
};

}  // namespace

LineGeometry lineInputGeometry(int rows, int columns, int requested, int capacity) {
    int length = requested;
    if (length > rows * columns) length = rows * columns;
    if (length <= columns) length = columns;
    if (length >= capacity) length = capacity;
    LineGeometry g;
    g.length = std::max(length, 0);
    g.startRow = rows - 1;
    for (int rest = g.length; rest > columns && columns > 0; rest -= columns) --g.startRow;
    if (g.startRow < 0) g.startRow = 0;
    return g;
}

int lineInput(ClientWindow* window, int kind, int requested, int initialCursor, std::string& buffer, int32_t wait,
              int32_t* returnedLength) {
    *returnedLength = 0;
    int capacity = int(buffer.size());
    WindowArea area = window ? windowArea(window->channel) : WindowArea{0, 0, 24, 80};
    LineGeometry geometry = lineInputGeometry(area.rows, area.columns, requested, capacity);
    if (g_terminalPort) g_terminalPort->raiseFrame();

    EditField field;
    field.datalen = geometry.length;
    field.displayWidth = geometry.length;
    field.valueCapacity = capacity;
    field.columns = std::max(area.columns, 1);
    field.attrFlags = kind == 2 ? 0x10030u : 0x30u;
    field.setText(buffer);
    field.insert = insertModeFor(field.datalen, false);
    field.helpViewer = s_inputState.actionCode == HELP_VIEWER_RUNNING;
    LineFieldView view(window, geometry.startRow);
    field.screenRow = geometry.startRow;

    int cursor = initialCursor;
    int result = 0;
    int32_t exit = 0;
    for (;;) {
        if (g_client.fieldsConfig.values[FCV_TYPEAHEAD_OFF] != 0) keyboardRoutine(3, KEYBOARD_NO_WAIT);
        s_inputState.mode = 0;
        signalTestEvent("input wait line %d", field.displayWidth);
        // The line always gives its cursor: DATAHILITE's marked entry is for fields.
        result = runFieldInput(field, view, std::clamp(cursor, 0, field.datalen), wait, kind != 0, &exit);
        signalTestEvent("input end line %d %d [%s] %d", result, exit, field.text().c_str(), field.cursor);
        if (result != 0) break;
        int columns = field.columns;
        cursor = field.cursor;
        bool again = false;
        switch (exit) {
        case EXIT_HELP:
            if (kind == 1) {
                if (requestCtrlYHelp() != 0) result = 10000;
                else again = true;
            }
            break;
        case EXIT_UP:
        case EXIT_WHEEL_UP:
            if (cursor >= columns) cursor -= columns, again = true;
            else again = kind == 1;
            break;
        case EXIT_LEFT:
            cursor = field.displayWidth - 1;
            again = true;
            break;
        case EXIT_DOWN:
        case EXIT_RIGHT:
        case EXIT_WHEEL_DOWN:
            if (cursor + columns < field.displayWidth) cursor += columns, again = true;
            else again = kind == 1;
            break;
        case EXIT_KEY_18:
            again = kind == 1;
            break;
        case EXIT_KEY_20:
            again = true;
            break;
        case EXIT_HOME:
            cursor = cursor % columns == 0 ? 0 : cursor - cursor % columns;
            again = true;
            break;
        case EXIT_END:
            if (cursor == 0) cursor = columns == 1 ? field.displayWidth - 1 : columns - 1;
            again = true;
            break;
        default:
            break;
        }
        if (result != 0 || !again) break;
    }
    if (TextGrid* grid = currentScreenChain() ? currentScreenChain()->textWin.get() : nullptr) grid->showCaret(false);
    s_inputState.keyValue = exit;
    if (result != 0) return result;
    if (window) window->channel.state = uint8_t((window->channel.state & 0x80) | (exit & 0xFF));
    if (exit == EXIT_WAIT_ENDED) return 0;
    int length = field.displayWidth;
    std::string text = field.text();
    text.resize(size_t(length), ' ');
    buffer.replace(0, std::min(size_t(length), buffer.size()), text.substr(0, std::min(size_t(length), buffer.size())));
    *returnedLength = length;
    return 0;
}

void lineInputHandler(const RemoteArgs& args) {
    ClientWindow* window = receiveWindowChannel(args.data(0), args.dataLength(0));
    if (args.hasData(1)) deserializeRecord(args.data(1), args.dataLength(1), s_inputState);
    std::string buffer;
    if (args.hasData(5)) buffer = readBlockAsText(SerializeObject(args.data(5), args.dataLength(5)));
    int32_t count = 0;
    int result = lineInput(window, args.intValue(2), args.intValue(3), args.intValue(4), buffer, args.intValue(6),
                           &count);
    auto state = serializeRecord(s_inputState);
    std::unique_ptr<SerializeBuffer> record;
    if (window) record = serializeRecord(window->channel);
    std::unique_ptr<SerializeBuffer> text;
    if (args.hasData(5)) text = newSerializeBufferFromText(buffer.data(), int32_t(buffer.size()));
    sendClientMessage(LINPUT_RET, {remoteInt(result), remoteBuffer(record.get()), remoteBuffer(state.get()),
                                   remoteBuffer(text.get()), remoteInt(count)});
}

}  // namespace lmclient
