// Keyboard macros: the recorder's states and its recording, a list of the
// editing control's commands (message, parameter, text), and the macro files
// (".mmr") that hold one.
//
// File form: the line "InkoraLM Macro 1", then one line per command:
// "<message> <parameter> <text as hexadecimal digit pairs>" (the text part
// may be empty); lines end with LF. Reading refuses anything else, and a
// file over 16 MB, with kw::EStreamError, leaving the recording as it was.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace inkora {

enum class TMacroState { Stopped, Recording, Playing, Paused };

struct TMacroEvent {
    int Message = 0;
    int64_t Parameter = 0;
    std::string Text;  // the control's own text (UTF-8) of commands that carry one
    bool operator==(const TMacroEvent&) const = default;
};

class TMacroRecorder {
public:
    TMacroState State() const { return m_state; }
    bool HasMacro() const { return !m_events.empty(); }
    const std::vector<TMacroEvent>& Events() const { return m_events; }

    // Record: resumes when paused, otherwise starts a new recording.
    void RecordMacro();
    void Pause();
    // Ends recording or playing.
    void Stop();
    // Adds a command while recording (ignored in every other state).
    void AddEvent(const TMacroEvent& event);
    // Sets the text of the last recorded command (while recording).
    void SetLastEventText(const std::string& text);
    // Playback: the events to send, in order; the state is Playing until Stop.
    const std::vector<TMacroEvent>& BeginPlayback();

    void SaveToFile(const std::string& fileName) const;  // raises kw::EFileError
    void LoadFromFile(const std::string& fileName);      // raises kw::EStreamError / EFileError

    static std::string ToText(const std::vector<TMacroEvent>& events);
    static std::vector<TMacroEvent> FromText(const std::string& text);

private:
    TMacroState m_state = TMacroState::Stopped;
    std::vector<TMacroEvent> m_events;
    std::vector<TMacroEvent> m_recording;
};

// The file name with the extension ".mmr" (another extension is replaced).
std::string MacroFileName(const std::string& chosen);

}  // namespace inkora
