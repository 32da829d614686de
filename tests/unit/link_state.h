// The client-link settings a test changes (connection state, version match,
// fatal-error suppression, time-outs and hooks) and the session state the
// client calls keep (input-waiting flags, keys, the fields configuration),
// put back as they were when the holder goes, so that the next test starts
// from the same link state whatever ran before it.
#pragma once

#include "common.h"
#include "remote.h"
#include "stubs.h"

#include <tuple>

class SavedLinkState {
    static auto settings() {
        return std::tie(g_connectionState, g_suppressFatalErrors, g_copySortIndexActive, g_reconnectAfterSeconds,
                        g_traceLevel, g_versionMatched, g_clientServerMode, g_currentLineNumber, g_runReconnect);
    }

public:
    SavedLinkState() { capture(); }
    ~SavedLinkState() { restore(); }
    SavedLinkState(const SavedLinkState&) = delete;
    SavedLinkState& operator=(const SavedLinkState&) = delete;

    void capture() {
        m_values = settings();
        m_session = g_stubSession;
    }
    void restore() const {
        settings() = m_values;
        g_stubSession = m_session;
    }

private:
    std::tuple<int, int, int, int, int, bool, bool, int32_t (*)(), int (*)()> m_values;
    StubSession m_session;
};
