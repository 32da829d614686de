#include "dialogs/SynPCREEdit.h"

#include "dialogs/PCRE.h"

namespace inkora {

bool TSynPCREEditRules::CheckExpression(const std::string& pattern) {
    if (pattern.empty()) return false;
    try {
        NewRegex(pattern, 0);
        ErrorMessage.clear();
        return true;
    } catch (const ERegexException& failure) {
        ErrorMessage = failure.what();
        return false;
    }
}

void TSynPCREEditRules::SetExpression(const std::string& pattern) {
    if (pattern == m_expression) return;
    if (!pattern.empty() && !CheckExpression(pattern)) throw kw::Exception("Invalid regular expression");
    m_expression = pattern;
}

void TSynPCREEditRules::SetInputExpression(const std::string& pattern) {
    if (pattern == m_inputExpression) return;
    if (!pattern.empty() && !CheckExpression(pattern)) throw kw::Exception("Invalid input regular expression");
    m_inputExpression = pattern;
}

bool TSynPCREEditRules::Valid(const std::string& text) {
    ErrorMessage.clear();
    if (text.empty() && !CanEmpty) return false;
    if (m_expression.empty()) return true;
    try {
        return NewRegex(m_expression, regexOption(roCaseless))->IsMatch(text);
    } catch (const ERegexException& failure) {
        ErrorMessage = failure.what();
        return false;
    }
}

bool TSynPCREEditRules::AcceptChar(const std::string& text, char typed) {
    if (m_inputExpression.empty()) return true;
    if (typed == '\b') return true;
    try {
        return NewRegex(m_inputExpression, regexOption(roCaseless))->IsMatch(text + typed);
    } catch (const std::exception&) {
        return false;
    }
}

TRegExHelperState EvaluateRegExHelper(TSynPCREEditRules& test, const std::string& pattern, const std::string& text) {
    TRegExHelperState state;
    if (test.CheckExpression(pattern)) {
        state.PatternColor = REGEX_COLOR_VALID;
        test.SetExpression(pattern);
        if (test.Valid(text)) {
            state.TestColor = REGEX_COLOR_VALID;
        } else {
            state.TestColor = text.empty() ? REGEX_COLOR_EMPTY : REGEX_COLOR_INVALID;
        }
    } else {
        state.PatternColor = pattern.empty() ? REGEX_COLOR_EMPTY : REGEX_COLOR_INVALID;
        state.TestColor = REGEX_COLOR_EMPTY;
        // An empty pattern leaves no error of its own: the memo is cleared.
        state.Errors = pattern.empty() ? std::string() : test.ErrorMessage;
    }
    return state;
}

}  // namespace inkora
