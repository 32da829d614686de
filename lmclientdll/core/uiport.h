// The port between the toolkit-free core and its front end.
//
// The core keeps every model and runs every protocol rule; whatever needs the
// GUI toolkit (pumping its events, waiting on its connection, showing dialogs,
// the clipboard, system colours) goes through this interface. The wx front
// end implements it (wx/wxui.cpp); tests and the dispatcher's fuzz target use
// fakes. All calls come on the host's thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace lmclient {

class StartupModel;

class ClientUi {
public:
    virtual ~ClientUi() = default;

    // ---- pumping (the order of the steps is the core's, common.cpp) --------
    // Dispatches every message the toolkit has pending.
    virtual void dispatchPendingMessages() = 0;
    // One round of the toolkit's idle processing; true when it asks for more.
    virtual bool runIdleProcessing() = 0;
    // Waits up to the time for toolkit input (its connection, timers): returns
    // early when some arrives. The input is dispatched by the next pump.
    virtual void waitForInput(int64_t microseconds) = 0;
    // Destroys the toolkit's windows and stops the toolkit; pumping does
    // nothing afterwards.
    virtual void shutdown() = 0;

    // ---- dialogs -------------------------------------------------------------
    // The client's fatal error box (caption "Lumora!").
    virtual void showFatalError(const std::string& message) = 0;

    // ---- the start-up frame (the text lives in the core's StartupModel) -----
    // Builds the frame (hidden); the picture bytes may be empty.
    virtual void createStartupFrame(const uint8_t* picture, size_t length) = 0;
    virtual bool hasStartupFrame() const = 0;
    // Shows the frame modally with the model's text; seconds -1: no
    // countdown. 0 when closed by "OK" or by the countdown, else the value
    // the dialog ended with.
    virtual int waitStartupFrame(const StartupModel& model, int seconds) = 0;
    // Shows the frame without waiting.
    virtual void showStartupFrame(const StartupModel& model) = 0;
    // A static text at pixel (x, 3 y).
    virtual void printOnStartupFrame(int x, int y, const std::string& text) = 0;
    virtual void destroyStartupFrame() = 0;

    // ---- system services -----------------------------------------------------
    // The clipboard as single-byte text; false when it holds no text.
    virtual bool clipboardText(std::string& text) = 0;
    virtual void setClipboardText(const std::string& text) = 0;
    // The system colours of the palette entries 16-28 as red*65536 +
    // green*256 + blue.
    virtual uint32_t systemColour(int paletteIndex) = 0;
    virtual int displayCount() = 0;
    // The geometry of display index (0-based); false when there is none.
    virtual bool displayRect(int /*index*/, int& x, int& y, int& width, int& height) {
        x = y = width = height = 0;
        return false;
    }
    // The class name of a top-level window of this display; false when the
    // window no longer exists.
    virtual bool windowClassName(uint64_t window, std::string& className) = 0;

    // ---- the update dialog (self-update of the library) ----------------------
    // Creates the progress dialog for a transfer, hidden; it shows itself
    // when the transfer is still running after one second.
    virtual void openUpdateDialog(const std::string& /*name*/, int32_t /*size*/) {}
    // "Transferred %i / %i" and the gauge at percent.
    virtual void showUpdateProgress(int32_t /*current*/, int32_t /*size*/, int /*percent*/) {}
    virtual void closeUpdateDialog() {}
};

}  // namespace lmclient
