// Fuzzes the client library's dispatcher with frames from the runtime: the
// first four bytes choose the message id, the rest is its body. A fake front
// end stands in for the toolkit; requests that change the file system or
// run commands are left out (the target must not touch files it did not make).
#include "term.h"
#include "session.h"
#include "lmterm.h"
#include "screen.h"
#include "handlers.h"
#include "uiport.h"
#include "keyboard.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

namespace {

class QuietUi : public lmclient::ClientUi {
public:
    void dispatchPendingMessages() override {}
    bool runIdleProcessing() override { return false; }
    void waitForInput(int64_t) override {}
    void shutdown() override {}
    void showFatalError(const std::string&) override {}
    void createStartupFrame(const uint8_t*, size_t) override { m_frame = true; }
    bool hasStartupFrame() const override { return m_frame; }
    int waitStartupFrame(const lmclient::StartupModel&, int) override { return 0; }
    void showStartupFrame(const lmclient::StartupModel&) override {}
    void printOnStartupFrame(int, int, const std::string&) override {}
    void destroyStartupFrame() override { m_frame = false; }
    bool clipboardText(std::string& text) override {
        text = m_clipboard;
        return true;
    }
    void setClipboardText(const std::string& text) override { m_clipboard = text; }
    uint32_t systemColour(int) override { return 0x808080; }
    int displayCount() override { return 1; }
    bool windowClassName(uint64_t, std::string&) override { return false; }

private:
    bool m_frame = false;
    std::string m_clipboard;
};

QuietUi s_ui;

void takeFrame(const uint8_t*) {}

bool changesFiles(int32_t id) {
    switch (id) {
    case OPEN_FILE_CALL:
    case WRITE_FILE_CALL:
    case DELETE_FILE_CALL:
    case SET_FILE_TIME_CALL:
    case RENAME_FILE_CALL:
    case RMDIR_CALL:
    case MKDIR_CALL:
    case TRUNCATE_FILE_CALL:
    case CLIENTSHELL_CALL:
    // The self-update's transfer writes into the application data folder,
    // and a chunk beyond the announced size is an assertion by design.
    case INIT_PROGRAM_FILE_TRANSFER_CALL:
    case TRANSFER_PROGRAM_FILE_DATA_CALL:
    case FINISH_PROGRAM_FILE_TRANSFER_CALL:
        return true;
    default:
        return false;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Settings written by the handlers go to a folder of the target's own.
    std::string folder = (std::filesystem::temp_directory_path() / "lmclient-fuzz-config").string();
    ::setenv("XDG_CONFIG_HOME", folder.c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4 || size > 1 << 20) return 0;
    int32_t id = int32_t(readBigEndian32(data));
    if (changesFiles(id)) return 0;
    lmclient::resetClientState();
    lmclient::resetClientLink();
    lmclient::g_client.ui = &s_ui;
    lmclient::g_client.packetCallback = takeFrame;
    // Nobody types: a wait for a key ends at once, as when the client shuts down.
    lmclient::setKeyboardInterrupt();
    lmclient::g_link.versionMatched = true;
    // A terminal with its character screen, so that screen actions draw.
    lmclient::newScreenChain(1);
    lmclient::setupMainWindow(nullptr, lmclient::MainWindowRequestView());
    SocketPacket packet;
    packet.init(int(size - 4), id);
    std::memcpy(packet.body(), data + 4, size - 4);
    lmclient::setPendingPacket(packet.data());
    lmclient::receivePendingMessage();
    lmclient::closeTerminalWindows();
    lmclient::closeClientFiles();
    return 0;
}
