// The client side of display windows: screen actions and line input on a
// window channel through the call stubs.
#include "printio.h"

#include "stubs.h"

#include <cstring>
#include <vector>

// The window record of a channel and its update from a reply (channel
// records module).
WindowChannel windowChannelOf(const UFCB& channel);
void updateFromWindowChannel(UFCB& channel, const WindowChannel& record);

int windowScreenCall(UFCB* window, int action, int row, int column, const char* data, int length) {
    WindowChannel record = windowChannelOf(*window);
    // A shown line travels with its field width: the client prints that many cells.
    int32_t fieldWidth = action == SCREEN_SHOW_LINE ? length : 0;
    int result = screenCall(&record, action, ScreenPosition{float(row), float(column)}, fieldWidth, 0, data, length, 0,
                            nullptr);
    updateFromWindowChannel(*window, record);
    return result;
}

int windowLinputCall(UFCB* window, char* text, int capacity, int kind, int length, int waitSeconds) {
    if (capacity < 0)
        capacity = 0;
    std::vector<uint8_t> counted(4 + size_t(capacity));
    auto* buffer = reinterpret_cast<bstring*>(counted.data());
    buffer->length = capacity;
    std::memcpy(buffer->text(), text, size_t(capacity));
    WindowChannel record = windowChannelOf(*window);
    int32_t returned = 0;
    int result = linputCall(buffer, capacity, &record, kind, length, 0, waitSeconds, &returned);
    updateFromWindowChannel(*window, record);
    if (result == 0) {
        // The reply's text replaces the field; what it did not fill is blank.
        int n = buffer->length < 0 ? 0 : (buffer->length > capacity ? capacity : buffer->length);
        std::memcpy(text, buffer->text(), size_t(n));
        std::memset(text + n, ' ', size_t(capacity - n));
    }
    return result;
}

int32_t& ioItemCount() {
    return g_stubSession.inputState.CNT;
}
