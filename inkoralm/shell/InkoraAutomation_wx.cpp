#include "shell/InkoraAutomation_wx.h"

#ifdef LM_TEST_HOOKS

#include "dialogs/SynEditStyler_wx.h"
#include "kw/kwCp1252.h"
#include "kw/kwLibrary.h"
#include "shell/InkoraDDEModule.h"
#include "lumora/LMDebuggerUI_wx.h"
#include "shell/InkoraMain_wx.h"
#include "shell/MessageDlg_wx.h"

#include <wx/app.h>
#include <wx/stc/stc.h>
#include <wx/textentry.h>
#include <wx/window.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <map>
#include <memory>
#include <poll.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace inkora {

std::string jsonString(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (byte < 0x20 || byte >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\u%04x", byte);
            out += escape;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string jsonList(const std::vector<std::string>& items) {
    std::string out = "[";
    for (size_t i = 0; i < items.size(); ++i) out += (i ? "," : "") + jsonString(items[i]);
    return out + "]";
}

namespace {

const char* jsonBool(bool value) { return value ? "true" : "false"; }

const char* lineEndsName(TLineEnds ends) {
    switch (ends) {
        case TLineEnds::CRLF: return "CRLF";
        case TLineEnds::CR: return "CR";
        case TLineEnds::LF: break;
    }
    return "LF";
}

// The text field that has the keyboard focus, with its value and the length
// of its selection, so that a test types only once a dialog's field is ready
// and answers only once the typed text has arrived.
std::string focusOf() {
    auto* entry = dynamic_cast<wxTextEntry*>(wxWindow::FindFocus());
    if (entry == nullptr) return "null";
    long from = 0;
    long to = 0;
    entry->GetSelection(&from, &to);
    return "{\"value\":" + jsonString(std::string(entry->GetValue().utf8_str())) +
           ",\"selected\":" + std::to_string(to - from) + "}";
}

std::string stateOf(TfrmInkoraMain& form) {
    std::ostringstream out;
    TInkoraEditorCollection& documents = form.Documents();
    out << "{\"documents\":[";
    for (int i = 0; i < documents.Count(); ++i) {
        TInkoraEditorCollectionItem* document = documents.GetItem(i);
        out << (i ? "," : "") << "{\"name\":" << jsonString(document->FileName)
            << ",\"untitled\":" << jsonBool(document->Untitled)
            << ",\"modified\":" << jsonBool(form.DocumentModified(document))
            << ",\"readOnly\":" << jsonBool(document->ReadOnly) << ",\"secure\":" << jsonBool(document->Secure)
            << ",\"language\":" << jsonString(form.LanguageOf(document))
            << ",\"eol\":\"" << lineEndsName(document->LineEnds) << "\""
            << ",\"tempFile\":" << jsonString(document->TempFileName) << "}";
    }
    out << "],\"active\":" << form.IndexOfDocument(form.GetActiveDocument());
    wxStyledTextCtrl* editor = form.ActiveEditor().Editor;
    int position = editor->GetCurrentPos();
    int line = editor->LineFromPosition(position);
    out << ",\"caret\":{\"line\":" << line + 1
        << ",\"column\":" << editor->CountCharacters(editor->PositionFromLine(line), position) + 1 << "}";
    out << ",\"eolMode\":" << editor->GetEOLMode();
    out << ",\"status\":" << jsonList(form.StatusTexts());
    out << ",\"title\":" << jsonString(std::string(form.GetTitle().utf8_str()));
    out << ",\"dialogs\":[";
    const auto& dialogs = OpenDialogs();
    for (size_t i = 0; i < dialogs.size(); ++i)
        out << (i ? "," : "") << "{\"title\":" << jsonString(dialogs[i].Title)
            << ",\"text\":" << jsonString(dialogs[i].Text) << "}";
    out << "],\"focus\":" << focusOf();
    out << ",\"messages\":" << jsonList(ShownMessages());
    out << ",\"filesMRU\":" << jsonList(form.FilesMRU.Items());
    std::vector<std::string> pinned;
    for (const std::string& item : form.FilesMRU.Items())
        if (form.FilesMRU.IsPinned(item)) pinned.push_back(item);
    out << ",\"filesPinned\":" << jsonList(pinned);
    out << ",\"sessionMRU\":" << jsonList(form.SessionMRU.Items());
    out << ",\"recoveryDone\":" << jsonBool(form.RecoveryDone());
    out << ",\"pendingRequests\":" << (InkoraDDEManager != nullptr ? InkoraDDEManager->RequestCount() : 0);
    out << ",\"settled\":" << jsonBool(form.Timings().Settled != 0) << "}";
    return out.str();
}

// Runs a question on the main thread and waits for its answer.
std::string onMainThread(std::function<std::string()> question) {
    auto promise = std::make_shared<std::promise<std::string>>();
    std::future<std::string> answer = promise->get_future();
    wxTheApp->CallAfter([promise, question] {
        try {
            promise->set_value(question());
        } catch (const std::exception& failure) {
            promise->set_value(std::string("{\"error\":") + jsonString(failure.what()) + "}");
        }
    });
    if (answer.wait_for(std::chrono::seconds(20)) != std::future_status::ready)
        return "{\"error\":\"the editor did not answer\"}";
    return answer.get();
}

}  // namespace

TInkoraAutomation::~TInkoraAutomation() { Stop(); }

bool TInkoraAutomation::Start(const std::string& path, TfrmInkoraMain* mainForm) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path) return false;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    ::unlink(path.c_str());
    m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    if (::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_fd, 4) != 0 ||
        ::pipe2(m_wake, O_CLOEXEC) != 0) {
        ::close(m_fd);
        m_fd = -1;
        return false;
    }
    m_path = path;
    m_mainForm = mainForm;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void TInkoraAutomation::Stop() {
    if (m_thread.joinable()) {
        char stop = 1;
        (void)!::write(m_wake[1], &stop, 1);
        m_thread.join();
    }
    for (int* fd : {&m_fd, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!m_path.empty()) ::unlink(m_path.c_str());
    m_path.clear();
}

void TInkoraAutomation::Serve() {
    for (;;) {
        pollfd waits[2] = {{m_fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents != 0) return;
        int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        Converse(client);
        ::close(client);
    }
}

void TInkoraAutomation::Converse(int fd) {
    std::string buffer;
    char chunk[4096];
    for (;;) {
        pollfd waits[2] = {{fd, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(waits, 2, -1) < 0) continue;
        if (waits[1].revents != 0) return;
        ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        buffer.append(chunk, size_t(n));
        size_t newline;
        while ((newline = buffer.find('\n')) != std::string::npos) {
            std::string answer = Answer(buffer.substr(0, newline)) + "\n";
            buffer.erase(0, newline + 1);
            if (::send(fd, answer.data(), answer.size(), MSG_NOSIGNAL) != ssize_t(answer.size())) return;
        }
    }
}

std::string TInkoraAutomation::Answer(const std::string& request) {
    std::istringstream words(request);
    std::string verb;
    words >> verb;
    TfrmInkoraMain* form = m_mainForm;
    if (verb == "state") return onMainThread([form] { return stateOf(*form); });
    if (verb == "pane") {
        std::string rest;
        std::getline(words, rest);
        return onMainThread([form, rest] { return form->PaneAutomation(rest); });
    }
    if (verb == "debugger") {
        std::string rest;
        std::getline(words, rest);
        return onMainThread([form, rest] {
            return form->Debugger() ? form->Debugger()->Automation(rest) : std::string("{\"error\":\"no debugger\"}");
        });
    }
    if (verb == "dock") {
        std::string rest;
        std::getline(words, rest);
        return onMainThread([form, rest] { return form->DockAutomation(rest); });
    }
    if (verb == "tools") {
        std::string rest;
        words >> rest;
        return onMainThread([form, rest] { return form->ToolsAutomation(rest); });
    }
    if (verb == "options") {
        std::string rest;
        std::getline(words, rest);
        return onMainThread([form, rest] { return form->OptionsAutomation(rest); });
    }
    if (verb == "lint") {
        std::string rest;
        std::getline(words, rest);
        return onMainThread([form, rest] { return form->LintAutomation(rest); });
    }
    if (verb == "timings") {
        return onMainThread([form] {
            TEditorTimings& t = form->Timings();
            return "{\"started\":" + std::to_string(t.Started) + ",\"settled\":" + std::to_string(t.Settled) +
                   ",\"showRequested\":" + std::to_string(t.ShowRequested) + ",\"painted\":" + std::to_string(t.Painted) +
                   "}";
        });
    }
    if (verb == "text") {
        int index = -1;
        words >> index;
        return onMainThread([form, index] {
            if (index < 0 || index >= form->Documents().Count()) return std::string("{\"error\":\"no such document\"}");
            return "{\"text\":\"" + kw::StrToHex(form->DocumentText(form->Documents().GetItem(index))) + "\"}";
        });
    }
    if (verb == "styles") {
        // The active pane's line (from 1) as runs of text with the name of
        // the attribute the control paints them with ("" for the default)
        // and the text colour of the run.
        int line = 0;
        words >> line;
        return onMainThread([form, line] {
            wxStyledTextCtrl* editor = form->ActiveEditor().Editor;
            TSynEditStyler* styler = form->Styler();
            if (line < 1 || line > editor->GetLineCount() || styler == nullptr)
                return std::string("{\"error\":\"no such line\"}");
            int start = editor->PositionFromLine(line - 1);
            int end = editor->GetLineEndPosition(line - 1);
            editor->Colourise(0, end);
            std::map<int, std::string> names;
            if (TSynCustomHighlighter* highlighter = styler->Highlighter())
                for (int i = 0; i < highlighter->GetAttribCount(); ++i)
                    names.emplace(styler->StyleOf(highlighter->GetAttribute(i)), highlighter->GetAttribute(i)->Name());
            std::string out = "{\"language\":" +
                              jsonString(styler->Highlighter() ? styler->Highlighter()->LanguageName() : "") +
                              ",\"runs\":[";
            for (int position = start; position < end;) {
                int style = editor->GetStyleAt(position);
                int next = position + 1;
                while (next < end && editor->GetStyleAt(next) == style) ++next;
                wxCharBuffer raw = editor->GetTextRangeRaw(position, next);
                std::string text = kw::utf8ToCp1252(std::string_view(raw.data(), raw.length()));
                wxColour colour = editor->StyleGetForeground(style);
                char rgb[8];
                std::snprintf(rgb, sizeof rgb, "#%02x%02x%02x", colour.Red(), colour.Green(), colour.Blue());
                out += (position > start ? "," : "") + std::string("[") + jsonString(text) + "," +
                       jsonString(style == 0 ? std::string() : names[style]) + ",\"" + rgb + "\"]";
                position = next;
            }
            return out + "]}";
        });
    }
    if (verb == "fault-save") {
        int error = 0;
        words >> error;
        return onMainThread([form, error] {
            form->SaveFaultForTesting = error;
            return std::string("{\"ok\":true}");
        });
    }
    // Commands are posted: they may open dialogs, which the test answers.
    std::function<void()> command;
    if (verb == "action") {
        std::string name;
        words >> name;
        std::string known = onMainThread([form, name] {
            return std::string(form->ActionList().Find(name) != nullptr ? "yes" : "no");
        });
        if (known != "yes") return "{\"error\":\"no such action\"}";
        command = [form, name] { form->ActionList().Execute(name); };
    } else if (verb == "open" || verb == "saveas" || verb == "show" || verb == "export-html" ||
               verb == "export-rtf") {
        int index = -1;
        if (verb != "open") words >> index;
        std::string hex;
        words >> hex;
        std::string path;
        try {
            path = kw::HexToStr(hex);
        } catch (const std::exception&) {
            return "{\"error\":\"bad path\"}";
        }
        if (verb == "open") command = [form, path] { form->RunCommand([&] { form->OpenFiles(path, false); }); };
        if (verb == "saveas")
            command = [form, index, path] { form->RunCommand([&] { form->SaveDocument(true, index, false, false, path); }); };
        if (verb == "export-html" || verb == "export-rtf") {
            bool html = verb == "export-html";
            command = [form, index, path, html] {
                form->RunCommand([&] {
                    if (index < 0 || index >= form->Documents().Count()) return;
                    form->ExportDocument(form->Documents().GetItem(index), path, html);
                });
            };
        }
        if (verb == "show") command = [form, index] { form->RunCommand([&] { form->ShowDocument(true, index, true); }); };
    } else {
        return "{\"error\":\"unknown request\"}";
    }
    wxTheApp->CallAfter(command);
    return "{\"ok\":true}";
}

}  // namespace inkora

#endif
