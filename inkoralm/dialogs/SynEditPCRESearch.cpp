#include "SynEditPCRESearch.h"

namespace inkora {

void TSynEditPCRESearch::SetOptions(TSynSearchOptions value) {
    if (value & searchOption(ssoMatchCase))
        m_options &= TRegexOptions(~regexOption(roCaseless));
    else
        m_options |= regexOption(roCaseless);
    m_wholeWord = (value & searchOption(ssoWholeWord)) != 0;
}

IRegex TSynEditPCRESearch::Compile(const std::string& expression) {
    if (!m_compiled || m_compiledExpression != expression || m_compiledOptions != m_options) {
        m_compiled.reset();
        m_compiled = NewRegex(expression, m_options);
        m_compiledExpression = expression;
        m_compiledOptions = m_options;
    }
    return m_compiled;
}

int TSynEditPCRESearch::FindAll(std::string_view text) {
    m_positions.clear();
    m_lengths.clear();
    // "(\B|\b)" accepts every position: only the start of a match is bound to a word boundary.
    IRegex regex = Compile(m_wholeWord ? "\\b" + m_pattern + "(\\B|\\b)" : m_pattern);
    TRegexMatchCollection matches = regex->Matches(text);
    for (int i = 0; i < matches.Count(); ++i) {
        m_positions.push_back(matches.Items(i).Index() + 1);
        m_lengths.push_back(matches.Items(i).Length());
    }
    return int(m_positions.size());
}

std::string TSynEditPCRESearch::Replace(std::string_view found, std::string_view replacement) {
    return Compile(m_pattern)->Replace(found, replacement);
}

}  // namespace inkora
