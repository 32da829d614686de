#include "shell/MacroRecorder.h"

#include "kw/kwExceptions.h"
#include "kw/kwFiles.h"
#include "kw/kwLibrary.h"

#include <cstring>
#include <sstream>

namespace inkora {

namespace {

const char* const MACRO_HEADER = "InkoraLM Macro 1";
constexpr size_t MACRO_FILE_LIMIT = size_t(16) << 20;

}  // namespace

void TMacroRecorder::RecordMacro() {
    if (m_state == TMacroState::Paused) {
        m_state = TMacroState::Recording;
        return;
    }
    if (m_state != TMacroState::Stopped) return;
    m_recording.clear();
    m_state = TMacroState::Recording;
}

void TMacroRecorder::Pause() {
    if (m_state == TMacroState::Recording) m_state = TMacroState::Paused;
}

void TMacroRecorder::Stop() {
    if (m_state == TMacroState::Recording || m_state == TMacroState::Paused) m_events = m_recording;
    m_state = TMacroState::Stopped;
}

void TMacroRecorder::AddEvent(const TMacroEvent& event) {
    if (m_state == TMacroState::Recording) m_recording.push_back(event);
}

void TMacroRecorder::SetLastEventText(const std::string& text) {
    if (m_state == TMacroState::Recording && !m_recording.empty()) m_recording.back().Text = text;
}

const std::vector<TMacroEvent>& TMacroRecorder::BeginPlayback() {
    m_state = TMacroState::Playing;
    return m_events;
}

std::string TMacroRecorder::ToText(const std::vector<TMacroEvent>& events) {
    std::string text = std::string(MACRO_HEADER) + "\n";
    for (const TMacroEvent& event : events)
        text += std::to_string(event.Message) + " " + std::to_string(event.Parameter) + " " + kw::StrToHex(event.Text) + "\n";
    return text;
}

std::vector<TMacroEvent> TMacroRecorder::FromText(const std::string& text) {
    std::istringstream lines(text);
    std::string line;
    if (!std::getline(lines, line) || line != MACRO_HEADER) throw kw::EStreamError("Invalid macro file format");
    std::vector<TMacroEvent> events;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        TMacroEvent event;
        std::string hex, rest;
        if (!(fields >> event.Message >> event.Parameter)) throw kw::EStreamError("Invalid macro file format");
        fields >> hex;
        if (fields >> rest) throw kw::EStreamError("Invalid macro file format");
        if (hex.size() % 2 != 0 || hex.find_first_not_of("0123456789ABCDEFabcdef") != std::string::npos)
            throw kw::EStreamError("Invalid macro file format");
        event.Text = kw::HexToStr(hex);
        events.push_back(std::move(event));
    }
    return events;
}

void TMacroRecorder::SaveToFile(const std::string& fileName) const {
    int error = kw::writeFileReplacing(fileName, ToText(m_events));
    if (error != 0) throw kw::EFileError("Cannot create file \"" + fileName + "\". " + std::strerror(error), error);
}

void TMacroRecorder::LoadFromFile(const std::string& fileName) {
    std::string text;
    int error = kw::readWholeFile(fileName, text, MACRO_FILE_LIMIT);
    if (error != 0) throw kw::EFileError("Cannot open file \"" + fileName + "\". " + std::strerror(error), error);
    m_events = FromText(text);
}

std::string MacroFileName(const std::string& chosen) {
    std::string name = kw::extractFileName(chosen);
    size_t dot = name.rfind('.');
    std::string base = dot == std::string::npos || dot == 0 ? chosen : chosen.substr(0, chosen.size() - (name.size() - dot));
    return base + ".mmr";
}

}  // namespace inkora
