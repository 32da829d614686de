// A user who answers the editor's questions from a script and remembers
// every message, installed for the life of the object.
#pragma once

#include "shell/InkoraUI.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace testing_support {

class ScriptedUI : public inkora::TInkoraUI {
public:
    ScriptedUI() : m_previous(inkora::GetInkoraUI()) { inkora::SetInkoraUI(this); }
    ~ScriptedUI() override { inkora::SetInkoraUI(m_previous); }
    ScriptedUI(const ScriptedUI&) = delete;
    ScriptedUI& operator=(const ScriptedUI&) = delete;

    int MessageDlg(const std::string& text, inkora::TMsgDlgType, inkora::TMsgDlgButtons buttons) override {
        messages.push_back(text);
        if (!answers.empty()) {
            int answer = answers.front();
            answers.pop_front();
            return answer;
        }
        if (buttons & inkora::mbOK) return inkora::mrOk;
        return inkora::mrCancel;
    }
    bool AskPassword(bool decryptMode, std::string& password) override {
        passwordRequests.push_back(decryptMode);
        if (passwords.empty() || !passwords.front()) {
            if (!passwords.empty()) passwords.pop_front();
            return false;
        }
        password = *passwords.front();
        passwords.pop_front();
        return true;
    }

    std::deque<int> answers;                           // for the questions, in order
    std::deque<std::optional<std::string>> passwords;  // nullopt: the dialog is cancelled
    std::vector<std::string> messages;
    std::vector<bool> passwordRequests;  // decrypt mode of each request

private:
    inkora::TInkoraUI* m_previous;
};

}  // namespace testing_support
