#include "LMLintWalk.h"

#include "LMDebugClasses.h"
#include "SynHighlighterLM.h"
#include "kw/kwCp1252.h"
#include "kw/kwLibrary.h"

#include <array>
#include <deque>
#include <initializer_list>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace inkora {

// --- the result lists ---------------------------------------------------------------

TLMScanResults::TLMScanResults() {
    for (TLMStringList* sorted :
         {&HintList, &WarningList, &ErrorList, &LineNumbers, &LabelDecls, &JumpLabels, &JumpForms, &JumpFuncs,
          &UnlabeledForms, &ProgFuncDefs, &LibFuncDefs, &ImportedFuncs, &DimmedVars, &UsedNames,
          &AssignedVars, &References, &UsingLineRefs, &FileIds})
        sorted->SetSorted(true);
    ShortLineNumbers.SetSorted(true);
}

void TLMScanResults::Clear() {
    for (TLMStringList* list :
         {&HintList, &WarningList, &ErrorList, &LineNumbers, &LabelDecls, &JumpLabels, &JumpForms, &JumpFuncs,
          &UnlabeledForms, &ProgFuncDefs, &LibFuncDefs, &ImportedFuncs, &DimmedVars, &UsedNames,
          &AssignedVars, &References, &UsingLineRefs, &FileIds, &ToDoItems})
        list->Clear();
    ShortLineNumbers.Clear();
    FuncSignatures.Clear();
    ExcludeDirectives.Clear();
}

bool TLMSortedItems::Less::operator()(std::string_view a, std::string_view b) const {
    return kw::compareIgnoreCase(a, b) < 0;
}

bool TLMSortedItems::AddItem(const std::string& text, const std::string& lineRef, const std::string& info) {
    // Most items come in order (line numbers, findings line by line), or
    // repeat the last one (a rule that fires at every token): no search.
    if (m_items.empty() || Less()(m_items.rbegin()->first, text)) {
        m_items.emplace_hint(m_items.end(), text, Entry{lineRef, info});
        return true;
    }
    if (!Less()(text, m_items.rbegin()->first)) return false;
    return m_items.emplace(text, Entry{lineRef, info}).second;
}

TLMSortedItems::Entry* TLMSortedItems::Find(std::string_view text) {
    auto item = m_items.find(text);
    return item == m_items.end() ? nullptr : &item->second;
}

void TLMSortedItems::Remove(std::string_view text) {
    auto item = m_items.find(text);
    if (item != m_items.end()) m_items.erase(item);
}

void TLMSortedItems::AppendTo(TLMStringList& list) const {
    list.BeginUpdate();
    if (list.Capacity() < list.Count() + Count()) list.SetCapacity(list.Count() + Count());
    // Into an empty list the items go in order without a search.
    bool empty = list.Count() == 0;
    for (const auto& [text, entry] : m_items) {
        if (empty)
            list.InsertItem(list.Count(), text, entry.LineRef, entry.Info);
        else
            list.AddItem(text, entry.LineRef, entry.Info);
    }
    list.EndUpdate();
}

void TLMSortedItems::AppendTo(kw::TStringList& list) const {
    for (const auto& item : m_items) list.Add(item.first);
}

std::string PadLineNumber(std::string_view number) {
    return kw::PadLeft(number, 5, '0');
}

namespace {

// The exclusion directives a comment or the global list may hold, tested in
// this order.
constexpr std::string_view EXCLUDE_KINDS[] = {
    "#exclude unused-value-assignment",  "#exclude unused-variable",
    "#exclude unused-program-function",  "#exclude unused-label",
    "#exclude unused-imported-function", "#exclude unused-form",
};

}  // namespace

void ProcessExcludeDirective(kw::TStringList& directives, const std::string& line) {
    if (line.rfind("#exclude", 0) != 0) return;
    size_t equal = line.find('=');
    std::string directive = TrimText(std::string_view(line).substr(0, equal));
    std::string names = equal == std::string::npos ? std::string() : line.substr(equal + 1);
    int index = directives.IndexOfName(directive);
    if (index < 0) {
        directives.Add(line);
        return;
    }
    std::string value = directives.ValueFromIndex(index);
    if (value.empty()) {
        directives.Put(index, directive + "=" + names);
        return;
    }
    if (names.empty()) return;
    if (value.back() != ',') value += ',';
    directives.Put(index, directive + "=" + value + names);
}

// --- the walk -------------------------------------------------------------------------

namespace {

struct Token {
    TtkTokenKind kind = tkNull;
    std::string text;  // as written
    std::string low;   // lower case
};

bool significant(TtkTokenKind kind) {
    return kind != tkSpace && kind != tkEOL && kind != tkNull;
}

bool isWholeNumber(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::string withoutLeadingZeros(std::string number) {
    size_t zeros = 0;
    while (zeros + 1 < number.size() && number[zeros] == '0') ++zeros;
    return number.substr(zeros);
}

// Keywords that take one line or label reference (or, after ON, name a condition).
bool singleReferenceKeyword(std::string_view word) {
    static const std::unordered_set<std::string_view> words = {
        "conv", "duprec", "eof",   "error",     "event",   "exit",   "help",  "ioerr", "locked",  "nokey",
        "none", "norec",  "oflow", "pageoflow", "restore", "soflow", "using", "zdiv",  "timeout", "fnkey"};
    return words.count(word) != 0;
}

// The checks of the options copy, read once per pass.
struct Checks {
    explicit Checks(const TLMOptions& options) {
        for (int i = 0; i < options.HintCount(); ++i) hints.push_back(options.GetHint(i).Enabled);
        for (int i = 0; i < options.WarningCount(); ++i) warnings.push_back(options.GetWarning(i).Enabled);
        for (int i = 0; i < options.ErrorCount(); ++i) errors.push_back(options.GetError(i).Enabled);
    }
    static bool on(const std::vector<bool>& table, int index) {
        return index >= 0 && index < int(table.size()) && table[size_t(index)];
    }
    std::vector<bool> hints, warnings, errors;
};

// The lists of a pass while the walk builds them.
struct WalkLists {
    explicit WalkLists(TLMScanResults& results)
        : ToDoItems(results.ToDoItems),
          FuncSignatures(results.FuncSignatures),
          ExcludeDirectives(results.ExcludeDirectives) {}
    void HandOver(TLMScanResults& results) const {
        for (auto [from, to] : std::initializer_list<std::pair<const TLMSortedItems*, TLMStringList*>>{
                 {&HintList, &results.HintList},
                 {&WarningList, &results.WarningList},
                 {&ErrorList, &results.ErrorList},
                 {&LineNumbers, &results.LineNumbers},
                 {&LabelDecls, &results.LabelDecls},
                 {&JumpLabels, &results.JumpLabels},
                 {&JumpForms, &results.JumpForms},
                 {&JumpFuncs, &results.JumpFuncs},
                 {&UnlabeledForms, &results.UnlabeledForms},
                 {&ProgFuncDefs, &results.ProgFuncDefs},
                 {&LibFuncDefs, &results.LibFuncDefs},
                 {&ImportedFuncs, &results.ImportedFuncs},
                 {&DimmedVars, &results.DimmedVars},
                 {&UsedNames, &results.UsedNames},
                 {&AssignedVars, &results.AssignedVars},
                 {&References, &results.References},
                 {&UsingLineRefs, &results.UsingLineRefs},
                 {&FileIds, &results.FileIds}})
            from->AppendTo(*to);
        ShortLineNumbers.AppendTo(results.ShortLineNumbers);
    }

    TLMSortedItems HintList, WarningList, ErrorList, LineNumbers, LabelDecls, JumpLabels, JumpForms,
        JumpFuncs, UnlabeledForms, ProgFuncDefs, LibFuncDefs, ImportedFuncs, DimmedVars, UsedNames,
        AssignedVars, References, UsingLineRefs, FileIds, ShortLineNumbers;
    TLMStringList& ToDoItems;
    kw::TStringList& FuncSignatures;
    kw::TStringList& ExcludeDirectives;
};

class Walker {
public:
    Walker(const std::string& source, const TLMOptions& options, TLMScanResults& results,
           const std::atomic<bool>* restart, const TLMLintWalk::TTrackStatement& track,
           std::atomic<int>* lines)
        : m_checks(options),
          m_exclusions(options.ExclusionsEnabled),
          m_results(results),
          r(results),
          m_restart(restart),
          m_track(track),
          m_lines(lines) {
        m_syn.SetHistorySize(30);
        m_syn.ClearTokenHistory();
        m_syn.ResetRange();
        m_syn.SetLine(source, 1);
    }

    bool Run(std::string* leftOver) {
        bool complete = Walk(leftOver);
        r.HandOver(m_results);
        return complete;
    }

private:
    bool Walk(std::string* leftOver) {
        bool first = true;
        for (;;) {
            if (m_restart != nullptr && m_restart->load(std::memory_order_relaxed)) {
                if (leftOver != nullptr) {
                    std::string text = m_statement;
                    if (!first) text += Hist(0).low;
                    *leftOver = NormalizedStatement(text);
                }
                return false;
            }
            Token token = NextToken();
            if (token.kind == tkNull) break;
            if (!first) {
                m_raw += Hist(0).low;
                AppendStatement(Hist(0));
            }
            PushHistory(std::move(token));
            Process(first);
            first = false;
        }
        return true;
    }

    // The words IsKeyword of the scanner's own tokenizer knows (it never
    // gets user words), lower case, made once.
    static const std::unordered_set<std::string>& Keywords() {
        static const std::unordered_set<std::string> words = [] {
            std::unordered_set<std::string> set;
            TSynLumoraSyn scanner;
            std::string_view list = scanner.GetKeywordList();
            while (!list.empty()) {
                size_t comma = list.find(',');
                set.insert(kw::lowerCase(list.substr(0, comma)));
                list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
            }
            return set;
        }();
        return words;
    }

    // ---- tokens ------------------------------------------------------------------------

    Token ReadToken() {
        Token token;
        token.kind = m_syn.GetTokenKindByte();
        if (token.kind == tkNull) return token;
        token.text = m_syn.GetToken();
        token.low = kw::lowerCase(token.text);
        m_syn.Next();
        return token;
    }
    Token NextToken() {
        if (m_ahead.empty()) return ReadToken();
        Token token = std::move(m_ahead.front());
        m_ahead.pop_front();
        return token;
    }
    // The token i places after the current one (0 = the next).
    const Token& Peek(size_t i) {
        while (m_ahead.size() <= i) m_ahead.push_back(ReadToken());
        return m_ahead[i];
    }
    void PushHistory(Token token) {
        m_head = (m_head + HISTORY - 1) % HISTORY;
        m_history[m_head] = std::move(token);
        if (m_count < HISTORY) ++m_count;
    }
    // Entry 0 is the current token, 1 the one before, ...
    const Token& Hist(size_t i) const {
        static const Token none;
        return i < m_count ? m_history[(m_head + i) % HISTORY] : none;
    }
    // The nearest token before the current one that is not a space.
    const Token& BeforeSpaces() const {
        size_t i = 1;
        while (Hist(i).kind == tkSpace) ++i;
        return Hist(i);
    }

    // ---- findings ----------------------------------------------------------------------

    void Hint(int check, const std::string& text) {
        if (Checks::on(m_checks.hints, check)) r.HintList.AddItem(text, m_line, std::string());
    }
    void Warning(int check, const std::string& text) {
        if (Checks::on(m_checks.warnings, check)) r.WarningList.AddItem(text, m_line, std::string());
    }
    void Error(int check, const std::string& text, const std::string& lineRef) {
        if (Checks::on(m_checks.errors, check)) r.ErrorList.AddItem(text, lineRef, std::string());
    }
    void Error(int check, const std::string& text) { Error(check, text, m_line); }

    // ---- statements ----------------------------------------------------------------------

    void AppendStatement(const Token& token) {
        if (token.kind == tkSpace || token.kind == tkEOL) {
            if (!m_statement.empty() && m_statement.back() != ' ') m_statement += ' ';
            return;
        }
        m_statement += token.low;
    }
    // Line breaks inside the text become blanks.
    static std::string NormalizedStatement(std::string text) {
        for (char& c : text)
            if (c == '\r' || c == '\n') c = ' ';
        return TrimText(text);
    }
    void TrackStatement() {
        std::string text = TrimText(m_statement);
        if (!text.empty() && m_track) m_track(m_line, text);
        m_statement.clear();
        m_raw.clear();
        m_lengthChecked = false;
    }

    void LineLengthRule() {
        size_t length = m_raw.size();
        if (length <= 800 && m_marks <= 9) return;
        // The rule runs at every token; once a row fired its condition stays
        // true for the statement, and no later row can fire.
        if (m_lengthChecked) return;
        const char* limit = nullptr;
        TLMErrorCheck check = ecLength800x10;
        if (Checks::on(m_checks.errors, ecLength800x10) && (length > 800 || m_marks > 9))
            limit = "(800,10)";
        else if (Checks::on(m_checks.errors, check = ecLength800x31) && (length > 800 || m_marks > 30))
            limit = "(800,31)";
        else if (Checks::on(m_checks.errors, check = ecLength2000x31) && (length > 2000 || m_marks > 30))
            limit = "(2000,31)";
        if (limit == nullptr) return;
        Error(check, std::string("Exceeded line length limit ") + limit + " [" + m_line + "]");
        m_lengthChecked = true;
    }

    void BracketRule() {
        if (m_depth != 0)
            Warning(wcBrackets, std::string("Bracket count mismatch missing ") + (m_depth > 0 ? ")" : "("));
        m_depth = 0;
    }

    void ResetStatementFlags() {
        m_data = false;
        m_dim = false;
        m_assign.let = false;
        m_library = false;
        EndReferences();
    }

    // ---- the token ---------------------------------------------------------------------

    void Process(bool first) {
        const Token& token = Hist(0);
        LineLengthRule();
        if (first && token.kind != tkLineNumber)
            Error(ecNoFirstLine, "No starting line number found", "000000");
        if (m_afterMark && token.kind != tkSpace && token.kind != tkEOL)
            Hint(hcSourceAfterContinuation, "Source following Line Continuation [" + m_line + "]");

        TtkTokenKind kind = token.kind;
        if (m_dim && kind == tkKey)
            kind = token.low.find('$') != std::string::npos ? tkStringIdentifier : tkIdentifier;

        if (m_lineStart && significant(kind)) {
            bool followsMark = m_lastWasMark && m_lineEnds <= 1;
            if (kind == tkLineNumber) {
                if (followsMark) Error(ecContinuation, "Line continuation error [" + m_line + "]");
            } else if (!followsMark) {
                Error(ecOrphanedLine, "Orphaned line [" + m_line + "]");
            }
            m_lineStart = false;
        }

        // Inside a DATA statement only the line structure and two keyword rules count.
        bool skipped = m_data && kind != tkLineNumber && kind != tkLineContinuation && kind != tkEOL;
        if (skipped) {
            if (kind == tkKey) DeprecatedAndFnEnd(token);
        } else {
            if (m_defHeader) DefHeaderToken(token, kind);
            if (m_library) LibraryToken(token, kind);
            if (m_dim) DimToken(token, kind);
            if (m_refs != RefNone) ReferenceToken(token, kind);
            // A keyword taken as a label name has no other meaning there.
            if (!m_keywordTaken) Classify(token, kind);
            m_keywordTaken = false;
        }

        if (significant(kind)) {
            m_lastWasMark = kind == tkLineContinuation;
            m_lastKind = kind;
            m_lineEnds = 0;
        }
    }

    void Classify(const Token& token, TtkTokenKind kind) {
        switch (kind) {
            case tkLineNumber:
                LineNumber(token);
                break;
            case tkLineContinuation:
                ++m_marks;
                m_afterMark = true;
                BracketRule();
                StoreDim();
                ResetStatementFlags();
                CloseAssignments(false);
                break;
            case tkEOL:
                LineEnd();
                break;
            case tkSpace:
                if (m_library && !m_libraryAfterColon && !m_libraryByString) m_libraryName += token.text;
                break;
            case tkFileID: {
                r.FileIds.AddItem(token.low, m_line, std::string());
                std::string part = token.low.substr(1);
                if (!isWholeNumber(part) && !part.empty()) r.UsedNames.AddItem(part, m_line, std::string());
                break;
            }
            case tkKey:
                Keyword(token);
                break;
            case tkLineComment:
                Comment(token);
                break;
            case tkLabel:
            case tkForms:
                Label(token, kind);
                break;
            case tkFuncDef:
            case tkLibFuncDef:
                FunctionDefinition(token, kind);
                break;
            case tkIdentifier:
            case tkStringIdentifier:
                Name(token, kind);
                break;
            case tkSymbol:
                Symbol(token);
                break;
            case tkNumber:
            case tkFloat:
                if (m_assign.afterOperator && m_assign.depth == 0) m_assign.last = token.low;
                break;
            default:
                break;
        }
    }

    void LineNumber(const Token& token) {
        std::string number = token.text;
        if (number.size() < 5) {
            r.ShortLineNumbers.Add(number);
            number = PadLineNumber(number);
        } else {
            while (number.size() > 5 && number[0] == '0') number.erase(0, 1);
        }
        if (!TrimText(m_statement).empty()) TrackStatement();
        m_statement.clear();
        m_raw.clear();
        m_lengthChecked = false;
        m_marks = 0;
        m_data = false;
        m_dim = false;
        m_assign.let = false;
        EndReferences();
        m_line = number;
        if (number.size() == 5) {
            if (!r.LineNumbers.AddItem(number, number, std::string()))
                Warning(wcDuplicateLine, "Duplicate line number [" + number + "]");
            if (!m_highest.empty() && number < m_highest)
                Warning(wcLineOrder, "Line number out of order [" + number + "]");
            if (number > m_highest) m_highest = number;
        } else {
            Error(ecLineNumber, "Invalid Line Number [" + number + "] ");
        }
    }

    void LineEnd() {
        if (!m_lastWasMark) TrackStatement();
        BracketRule();
        const Token& before = Hist(1);
        const Token& label = before.kind == tkSpace ? Hist(2) : before;
        if (label.kind == tkLabel)
            Error(ecLabelDeclaration, "Invalid label declaration [" + LabelName(label.low) + "]");
        if (before.kind == tkSymbol && before.low == ":" && Hist(2).kind == tkSpace)
            Error(ecLineTermination, "Invalid line termination [:]");
        StoreDim();
        m_lineStart = true;
        m_afterMark = false;
        ++m_lineEnds;
        ResetStatementFlags();
        if (m_defLine) {
            m_defLine = false;
            m_defHeader = false;
            m_defBody = true;
        }
        CloseAssignments(false);
        if (m_lines != nullptr) m_lines->fetch_add(1, std::memory_order_relaxed);
    }

    static std::string LabelName(const std::string& text) {
        return !text.empty() && text.back() == ':' ? text.substr(0, text.size() - 1) : text;
    }

    void Label(const Token& token, TtkTokenKind kind) {
        std::string name = LabelName(token.low);
        if (r.LabelDecls.IndexOf(token.low) >= 0)
            Error(ecDuplicateLabel, "Duplicated form or label [" + name + "]");
        else
            r.LabelDecls.AddItem(token.low, m_line, kind == tkForms ? "form|" : "label|");
        std::string declaration = Hist(2).low + Hist(1).low + token.low;
        (kind == tkForms ? r.JumpForms : r.JumpLabels).AddItem(name, m_line, declaration);
    }

    void FunctionDefinition(const Token& token, TtkTokenKind kind) {
        (kind == tkFuncDef ? r.ProgFuncDefs : r.LibFuncDefs).AddItem(token.low, m_line, std::string());
        r.JumpFuncs.AddItem(token.low, m_line, Hist(2).low + Hist(1).low + token.low);
        m_defHeader = true;
        m_defLine = true;
        m_defParams = false;
        m_defDepth = 0;
        m_defName = token.low;
        m_defText = token.low + "=";
    }

    void Comment(const Token& token) {
        StoreDim();
        if (m_lastKind == tkLineNumber) Error(ecLineFormat, "Invalid line format [" + m_line + "]");
        size_t todo = token.low.find(" todo:");
        if (todo != std::string::npos) {
            r.ToDoItems.AddItem(TrimText(std::string_view(token.text).substr(todo + 6)), m_line,
                                std::string());
            return;
        }
        size_t exclude = token.low.find("#exclude");
        if (exclude == std::string::npos || !m_exclusions) return;
        std::string directive = TrimText(std::string_view(token.low).substr(exclude));
        for (std::string_view kindText : EXCLUDE_KINDS)
            if (directive.rfind(kindText, 0) == 0) {
                ProcessExcludeDirective(r.ExcludeDirectives, directive);
                return;
            }
    }

    // ---- keywords -------------------------------------------------------------------------

    void DeprecatedAndFnEnd(const Token& token) {
        if (token.low == "fnkey") Warning(wcFnkey, "FNKEY has been deprecated in LMv4.2");
        if (token.low == "fnend") m_defBody = false;
    }

    void Keyword(const Token& token) {
        DeprecatedAndFnEnd(token);
        if (m_defParams) return;
        const std::string& word = token.low;
        bool statementStart = m_lastKind == tkLineNumber;
        if (word == "data" && statementStart) {
            m_data = true;
            return;
        }
        if (word == "form" && statementStart) r.UnlabeledForms.AddItem(m_line, m_line, std::string());
        CloseAssignments(true);
        if (word == "let") m_assign.let = true;
        if (word == "library" && Hist(2).low != "def") {
            m_library = true;
            m_libraryByString = Peek(1).kind == tkString;
            m_libraryAfterColon = false;
            m_libraryName.clear();
        } else if (m_library && word != "release" && word != "fnkey") {
            if (m_libraryByString || m_libraryAfterColon)
                m_library = false;
            else
                m_libraryName += token.text;
        }
        if (word == "dim" && statementStart)
            m_dim = true;
        else
            m_dim = false;
        if (m_refs != RefNone) return;
        if (word == "goto" || word == "gosub") {
            StartReferences(RefList, false);
        } else if (word == "then" || word == "else") {
            // A line number after THEN or ELSE is a jump as well.
            StartReferences(RefSingle, true);
        } else if (singleReferenceKeyword(word)) {
            if (Hist(2).low == "on") {
                m_library = false;  // ON <condition>: names a condition, nothing follows
                return;
            }
            if (word == "event" && !DisplayEarlierOnLine()) return;
            if (word == "help" && BeforeSpaces().kind == tkSymbol && BeforeSpaces().low == ",") return;
            StartReferences(RefSingle, false);
        }
    }

    bool DisplayEarlierOnLine() const {
        for (size_t i = 1; i < m_count; ++i) {
            const Token& t = Hist(i);
            if (t.kind == tkLineContinuation || t.kind == tkLineNumber || t.kind == tkEOL) return false;
            if (t.kind == tkKey && t.low == "display") return true;
        }
        return false;
    }

    // ---- references ----------------------------------------------------------------------

    enum RefState { RefNone, RefSingle, RefList };

    void StartReferences(RefState state, bool numbersOnly) {
        m_refs = state;
        m_refNumbersOnly = numbersOnly;
        m_refSpaces = 0;
        m_refPosition = true;
    }
    void EndReferences() {
        m_refs = RefNone;
        m_refPosition = false;
    }
    // After one reference: a single reference is complete.
    void ReferenceTaken() {
        if (m_refs == RefSingle) EndReferences();
        m_refPosition = false;
    }

    // A token while references are expected (before its other rules run).
    void ReferenceToken(const Token& token, TtkTokenKind kind) {
        bool position = m_refPosition;
        if (kind != tkSpace) m_refPosition = false;
        switch (kind) {
            case tkSpace:
                if (++m_refSpaces > 1) EndReferences();
                return;
            case tkNumber: {
                bool afterUsing = Hist(2).low == "using";
                if (afterUsing && token.text.size() > 5) {
                    Error(ecLineNumber, "Invalid Line Number [" + token.text + "] ");
                } else {
                    Error(ecDirectReference,
                          "Line number [" + token.text + "] directly referenced on [" + m_line + "]");
                    r.References.AddItem(PadLineNumber(token.text), m_line, std::string());
                    if (afterUsing)
                        r.UsingLineRefs.AddItem(PadLineNumber(withoutLeadingZeros(token.text)), m_line,
                                                std::string());
                }
                ReferenceTaken();
                return;
            }
            case tkIdentifier:
                if (m_refNumbersOnly) {
                    EndReferences();
                    return;
                }
                r.References.AddItem(token.low + ":", m_line, std::string());
                m_inReference = true;  // the name rules see it as a reference
                ReferenceTaken();
                return;
            case tkKey:
                if (m_refNumbersOnly) {
                    EndReferences();
                    return;
                }
                if (position && !(token.low == "do" && Hist(2).low == "exit")) {
                    r.References.AddItem(token.low + ":", m_line, std::string());
                    m_keywordTaken = true;
                    ReferenceTaken();
                } else if (m_refs == RefSingle) {
                    EndReferences();
                }
                return;
            case tkSymbol:
                if (token.low == ",") {
                    if (m_refs == RefSingle) {
                        EndReferences();
                    } else {
                        m_refSpaces = 0;
                        m_refPosition = true;
                    }
                } else {
                    EndReferences();
                }
                return;
            case tkStringIdentifier:
                if (Hist(2).low == "using") r.UsedNames.AddItem(token.low, m_line, std::string());
                EndReferences();
                return;
            case tkFileID:
            case tkFloat:
                return;
            default:
                EndReferences();
                return;
        }
    }

    // ---- names ---------------------------------------------------------------------------

    void Name(const Token& token, TtkTokenKind kind) {
        bool reference = m_inReference;
        m_inReference = false;
        const std::string& name = token.low;
        if (m_dim) {
            StoreDim();
            m_dimPending = true;
            m_decl = VarDecl{};
            m_decl.Name = name;
            return;
        }
        if (m_library) {
            if (m_libraryAfterColon) {
                if (r.ImportedFuncs.IndexOf(name) >= 0)
                    Hint(hcImportedTwice, "Function imported multiple times [" + name + "]");
                else
                    r.ImportedFuncs.AddItem(name, m_line, TrimText(m_libraryName));
            } else {
                m_libraryName += token.text;
            }
            return;
        }
        if (m_defBody && m_assign.let && name == m_defName) {
            auto isEqual = [](const Token& t) { return t.kind == tkSymbol && t.low == "="; };
            if (isEqual(Hist(1)) || isEqual(Peek(0)) || isEqual(Peek(1))) return;  // the function's result
            if (r.LibFuncDefs.IndexOf(name) >= 0 && r.ImportedFuncs.IndexOf(name) < 0)
                Error(ecUnimportedCall, "Unimported Library Function call [" + name + "]");
            m_assign.let = false;
            r.UsedNames.AddItem(name, m_line, std::string());
            return;
        }
        if (Keywords().count(name) != 0) return;
        AssignmentName(name);
        if (!reference && m_refs == RefNone) {
            r.UsedNames.AddItem(name, m_line, std::string());
        } else if (kind == tkIdentifier && r.LabelDecls.IndexOf(name + ":") < 0) {
            r.UsedNames.AddItem(name + ":", m_line, std::string());
        }
    }

    // ---- DIM -------------------------------------------------------------------------------

    struct VarDecl {
        std::string Name;
        bool IsArray = false;
        std::string Size;
        std::string Length;
    };

    void DimToken(const Token& token, TtkTokenKind kind) {
        switch (kind) {
            case tkIdentifier:
            case tkNumber:
            case tkSpace:
            case tkString:
            case tkStringIdentifier:
            case tkSymbol:
            case tkEOL:
            case tkLineContinuation:
            case tkLineComment:
                break;
            default:
                m_dim = false;
                return;
        }
        if (!m_dimPending) return;
        if (kind == tkSymbol && token.low == "(" && !m_dimBracket) {
            m_decl.IsArray = true;
            m_dimBracket = true;
            m_dimBracketText.clear();
        } else if (kind == tkSymbol && token.low == ")" && m_dimBracket) {
            m_dimBracket = false;
            m_decl.Size = m_dimBracketText;
        } else if (m_dimBracket) {
            // The dimensions, comma-separated.
            if (kind != tkSpace && !(kind == tkSymbol && token.low == ",")) {
                if (!m_dimBracketText.empty()) m_dimBracketText += ',';
                m_dimBracketText += token.low;
            }
        } else if (kind == tkNumber && Hist(1).kind == tkSymbol && Hist(1).low == "*") {
            m_decl.Length = token.low;
        }
    }

    void StoreDim() {
        if (!m_dimPending) return;
        std::string info;
        if (m_decl.IsArray) info += "array|";
        if (!m_decl.Size.empty()) info += "Size:" + m_decl.Size + "|";
        if (!m_decl.Length.empty()) info += "length:" + m_decl.Length;
        r.DimmedVars.AddItem(m_decl.Name, m_line, info);
        m_dimPending = false;
        m_dimBracket = false;
    }

    // ---- DEF headers -------------------------------------------------------------------------

    void DefHeaderToken(const Token& token, TtkTokenKind kind) {
        if (kind == tkFuncDef || kind == tkLibFuncDef) return;  // the name itself
        bool symbol = kind == tkSymbol;
        if (!m_defParams) {
            if (symbol && token.low == "(") {
                m_defParams = true;
                m_defDepth = 1;
            } else if (kind != tkSpace) {
                m_defHeader = false;  // no parameter list
            }
            return;
        }
        if (symbol && token.low == "(") {
            ++m_defDepth;
        } else if (symbol && token.low == ")" && --m_defDepth == 0) {
            r.FuncSignatures.Add(m_defText);
            m_signature = m_defText;
            m_defParams = false;
            m_defHeader = false;
            return;
        }
        if (symbol && token.low == ";") {
            m_defText += m_defText.back() == '=' ? "|," : ",|,";
            return;
        }
        m_defText += token.low;
    }

    bool IsParameter(const std::string& name) const {
        if (!m_defBody) return false;
        size_t equal = m_signature.find('=');
        if (equal == std::string::npos) return false;
        std::string_view params = std::string_view(m_signature).substr(equal + 1);
        while (!params.empty()) {
            size_t comma = params.find(',');
            if (TrimText(params.substr(0, comma)) == name) return true;
            params = comma == std::string_view::npos ? std::string_view() : params.substr(comma + 1);
        }
        return false;
    }

    // ---- LIBRARY statements --------------------------------------------------------------------

    void LibraryToken(const Token& token, TtkTokenKind kind) {
        if (kind == tkKey && token.low == "library") return;
        switch (kind) {
            case tkIdentifier:
            case tkStringIdentifier:
            case tkSpace:
            case tkKey:
                return;  // by their own rules
            case tkString:
                if (!m_libraryAfterColon) {
                    std::string text = token.text.substr(1);
                    if (!text.empty() && (text.back() == '"' || text.back() == '\'')) text.pop_back();
                    m_libraryName += text;
                }
                return;
            case tkSymbol:
                if (m_libraryAfterColon) return;
                if (token.low == ":" && m_depth == 0) {
                    m_libraryAfterColon = true;
                } else if (token.low == "&" && m_libraryByString) {
                    m_libraryName += "\x01Param&";
                } else {
                    m_libraryName += token.text;
                }
                return;
            default:
                m_library = false;
                return;
        }
    }

    // ---- assignments (the material of "value assigned to variable not used") ------------------

    struct Assignments {
        bool let = false;
        bool afterOperator = false;
        int depth = 0;
        std::string last;
        std::vector<std::string> pending;
    };

    void CloseAssignments(bool atKeyword) {
        if (atKeyword) m_assign.last.clear();
        m_assign.let = false;
        m_assign.afterOperator = false;
        m_assign.depth = 0;
        for (const std::string& name : m_assign.pending)
            if (name != m_assign.last && r.AssignedVars.IndexOf(name) < 0)
                r.AssignedVars.AddItem(name, std::string(), m_line);
        m_assign.pending.clear();
        m_assign.last.clear();
    }

    void ClearAssignedInfo(const std::string& name) {
        if (TLMSortedItems::Entry* entry = r.AssignedVars.Find(name)) entry->Info.clear();
    }

    void AssignmentName(const std::string& name) {
        if (!m_assign.let) {
            ClearAssignedInfo(name);
            return;
        }
        bool parameter = IsParameter(name);
        bool seen = r.UsedNames.IndexOf(name) >= 0;
        if (m_assign.afterOperator && m_assign.depth == 0 && !seen && !parameter) {
            m_assign.pending.push_back(name);
            m_assign.last = name;
        } else {
            m_assign.last = name;
            if (r.AssignedVars.IndexOf(name) >= 0)
                ClearAssignedInfo(name);
            else if (!parameter && !seen)
                r.AssignedVars.AddItem(name, std::string(), m_line);
        }
        m_assign.afterOperator = false;
    }

    void Symbol(const Token& token) {
        const std::string& s = token.low;
        if (!m_dim) {
            if (s == "(") ++m_depth;
            if (s == ")") --m_depth;
        }
        if (s == "(") {
            const Token& before = Hist(1);
            if ((before.kind == tkIdentifier || before.kind == tkStringIdentifier) &&
                (r.ImportedFuncs.IndexOf(before.low) >= 0 || r.LibFuncDefs.IndexOf(before.low) >= 0 ||
                 r.ProgFuncDefs.IndexOf(before.low) >= 0)) {
                m_assign.let = false;
                CloseAssignments(false);
                return;
            }
        }
        if (!m_assign.let) return;
        if (s == ":" && m_assign.depth == 0) {
            CloseAssignments(false);
            return;
        }
        if (s == "=" || s == "+=" || s == "-=" || s == "*=" || s == "/=") {
            if (m_assign.depth == 0) m_assign.afterOperator = true;
        } else if (s == "+" || s == "-" || s == "*" || s == "/" || s == "&") {
            if (Peek(0).kind == tkSymbol && Peek(0).low == "=" && s == "&") {
                if (m_assign.depth == 0) m_assign.afterOperator = true;
            } else if (!m_assign.afterOperator && r.AssignedVars.IndexOf(m_assign.last) >= 0) {
                r.AssignedVars.Remove(m_assign.last);
                m_assign.let = false;
            }
        } else if (s == "(") {
            ++m_assign.depth;
        } else if (s == ")") {
            --m_assign.depth;
        }
    }

    static constexpr size_t HISTORY = 32;

    Checks m_checks;
    bool m_exclusions;
    TLMScanResults& m_results;
    WalkLists r;
    const std::atomic<bool>* m_restart;
    const TLMLintWalk::TTrackStatement& m_track;
    std::atomic<int>* m_lines;
    TSynLumoraSyn m_syn;
    std::deque<Token> m_ahead;
    std::array<Token, HISTORY> m_history;
    size_t m_head = 0;
    size_t m_count = 0;

    std::string m_line = "00000";  // the current line number
    std::string m_highest;
    std::string m_statement;       // lower-cased tokens, blanks collapsed
    std::string m_raw;             // the tokens as they stand, for the length limits
    int m_marks = 0;               // continuation marks of the statement
    bool m_lengthChecked = false;  // the limits were exceeded and tested for this statement
    int m_lineEnds = 0;            // line ends since the last significant token
    bool m_lastWasMark = false;
    TtkTokenKind m_lastKind = tkNull;
    bool m_lineStart = true;
    bool m_afterMark = false;
    int m_depth = 0;

    bool m_data = false;
    bool m_dim = false;
    bool m_dimPending = false;
    bool m_dimBracket = false;
    std::string m_dimBracketText;
    VarDecl m_decl;

    bool m_library = false;
    bool m_libraryByString = false;
    bool m_libraryAfterColon = false;
    std::string m_libraryName;

    bool m_defHeader = false;  // after a function name, up to its parameter list's end
    bool m_defLine = false;    // the line holds a DEF header: the body starts at its end
    bool m_defParams = false;
    bool m_defBody = false;
    int m_defDepth = 0;
    std::string m_defName;
    std::string m_defText;
    std::string m_signature;

    RefState m_refs = RefNone;
    bool m_refNumbersOnly = false;
    bool m_refPosition = false;
    int m_refSpaces = 0;
    bool m_inReference = false;
    bool m_keywordTaken = false;

    Assignments m_assign;
};

}  // namespace

bool TLMLintWalk::Run(const std::string& source, const TLMOptions& options, TLMScanResults& results,
                      const std::atomic<bool>* restart, const TTrackStatement& track, std::string* leftOver,
                      std::atomic<int>* linesWalked) {
    Walker walker(source, options, results, restart, track, linesWalked);
    return walker.Run(leftOver);
}

}  // namespace inkora
