// The client-link settings a test changes (connection state, version match,
// fatal-error suppression, time-outs and hooks), put back as they were when
// the holder goes, so that the next test starts from the same link state
// whatever ran before it.
#pragma once

#include "common.h"
#include "remote.h"

class SavedLinkState {
public:
    SavedLinkState() { capture(); }
    ~SavedLinkState() { restore(); }
    SavedLinkState(const SavedLinkState&) = delete;
    SavedLinkState& operator=(const SavedLinkState&) = delete;

    void capture() {
        m_connectionState = g_connectionState;
        m_suppressFatalErrors = g_suppressFatalErrors;
        m_copySortIndexActive = g_copySortIndexActive;
        m_reconnectAfterSeconds = g_reconnectAfterSeconds;
        m_traceLevel = g_traceLevel;
        m_versionMatched = g_versionMatched;
        m_clientServerMode = g_clientServerMode;
        m_currentLineNumber = g_currentLineNumber;
        m_runReconnect = g_runReconnect;
    }
    void restore() const {
        g_connectionState = m_connectionState;
        g_suppressFatalErrors = m_suppressFatalErrors;
        g_copySortIndexActive = m_copySortIndexActive;
        g_reconnectAfterSeconds = m_reconnectAfterSeconds;
        g_traceLevel = m_traceLevel;
        g_versionMatched = m_versionMatched;
        g_clientServerMode = m_clientServerMode;
        g_currentLineNumber = m_currentLineNumber;
        g_runReconnect = m_runReconnect;
    }

private:
    int m_connectionState, m_suppressFatalErrors, m_copySortIndexActive, m_reconnectAfterSeconds, m_traceLevel;
    bool m_versionMatched, m_clientServerMode;
    int32_t (*m_currentLineNumber)();
    int (*m_runReconnect)();
};
