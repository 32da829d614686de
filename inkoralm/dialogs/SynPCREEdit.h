// The rules of the regular-expression edit box (TSynPCREEdit, the control in
// SynPCREEdit_wx) and of the Regular Expression Helper, over the PCRE
// wrapper: the validation pattern, the input pattern that typed characters
// must keep matching, and the helper's colour feedback.
#pragma once

#include <cstdint>
#include <string>

namespace inkora {

class TSynPCREEditRules {
public:
    // False for an empty pattern (ErrorMessage left as it is); otherwise
    // whether it compiles, with the wrapper's text in ErrorMessage when not.
    bool CheckExpression(const std::string& pattern);
    // Raise "Invalid regular expression" / "Invalid input regular expression"
    // and keep the old pattern when the new one does not compile.
    void SetExpression(const std::string& pattern);
    void SetInputExpression(const std::string& pattern);
    const std::string& Expression() const { return m_expression; }
    const std::string& InputExpression() const { return m_inputExpression; }
    // Whether a text passes the validation pattern (caseless, anywhere).
    bool Valid(const std::string& text);
    // Whether a typed character is taken: the text with the character at its
    // end must match the input pattern; a backspace is always taken.
    bool AcceptChar(const std::string& text, char typed);

    std::string ErrorMessage;
    bool CanEmpty = true;

private:
    std::string m_expression;
    std::string m_inputExpression;
};

// The helper's colours (as stored: blue in the high byte).
constexpr uint32_t REGEX_COLOR_EMPTY = 0xF0CAA6;
constexpr uint32_t REGEX_COLOR_VALID = 0x90EE90;
constexpr uint32_t REGEX_COLOR_INVALID = 0x7280FA;

struct TRegExHelperState {
    uint32_t PatternColor = REGEX_COLOR_EMPTY;
    uint32_t TestColor = REGEX_COLOR_EMPTY;
    std::string Errors;
};
// One evaluation of the helper: the pattern box and the test box.
TRegExHelperState EvaluateRegExHelper(TSynPCREEditRules& test, const std::string& pattern, const std::string& text);

}  // namespace inkora
