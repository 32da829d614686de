// The start-up frame's text and the client's side of the terminal start:
// the runtime fills the frame with configuration messages and finally lets
// it wait for the user or removes it (CONFIGWAIT_CALL).
#pragma once

#include <cstddef>
#include <string>

namespace lmclient {

// The collected text of the start-up frame. Each message ends in a carriage
// return and a line feed.
class StartupModel {
public:
    // The longest text the frame collects.
    static constexpr size_t TEXT_LIMIT = 32767;

    // Appends the indentation as blanks (clamped to 0..9), the text and a
    // line end. 1 without change when the text would pass the limit, else 0.
    int addMessage(const std::string& text, int indentation);
    // Puts the text and a line end in front. 1 on overflow, else 0.
    int addPrefix(const std::string& text);
    const std::string& text() const { return m_text; }
    void clear() { m_text.clear(); }

private:
    std::string m_text;
};

// The start-up state of this session.
struct StartupState {
    StartupModel model;
    bool messagesShown = false;  // a configuration message arrived
};
extern StartupState g_startup;

// closeStartupFrame: the wait is 20 seconds when configuration messages were
// shown (none in unattended mode); then the frame is destroyed. The frame's
// result, 0 when it did not wait.
int closeStartupFrame(int flag);
// The teardown of the terminal's models: screen chains, saved screens, the
// status line, the font table and cache.
void closeTerminalWindows();
// The teardown of the session's windows and of the toolkit.
void closeClientWindows();

}  // namespace lmclient
