#define PCRE2_CODE_UNIT_WIDTH 8
#include "PCRE.h"

#include <pcre2.h>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstring>
#include <locale.h>

namespace inkora {

namespace {

pcre2_code* code(void* p) {
    return static_cast<pcre2_code*>(p);
}

// The match limit for every match; shared read-only by all threads.
pcre2_match_context* matchContext() {
    static pcre2_match_context* context = [] {
        pcre2_match_context* made = pcre2_match_context_create(nullptr);
        if (made == nullptr) throw std::bad_alloc();
        pcre2_set_match_limit(made, REGEX_MATCH_LIMIT);
        return made;
    }();
    return context;
}

struct MatchData {
    explicit MatchData(uint32_t pairs) : data(pcre2_match_data_create(pairs, nullptr)) {
        if (data == nullptr) throw std::bad_alloc();
    }
    ~MatchData() { pcre2_match_data_free(data); }
    MatchData(const MatchData&) = delete;
    MatchData& operator=(const MatchData&) = delete;
    pcre2_match_data* data;
};

// Exhausted limits end a match as "no match": the search simply finds nothing.
bool isLimit(int rc) {
    return rc == PCRE2_ERROR_MATCHLIMIT || rc == PCRE2_ERROR_DEPTHLIMIT || rc == PCRE2_ERROR_HEAPLIMIT ||
           rc == PCRE2_ERROR_JIT_STACKLIMIT;
}

uint32_t compileOptions(TRegexOptions options) {
    struct Map {
        TRegexOption option;
        uint32_t pcre;
    };
    // "extra" (unknown escapes are errors) is always on in PCRE2; "partial"
    // is a match-time option there.
    static const Map map[] = {
        {roAnchored, PCRE2_ANCHORED},
        {roCaseless, PCRE2_CASELESS},
        {roDollarEndOnly, PCRE2_DOLLAR_ENDONLY},
        {roDotAll, PCRE2_DOTALL},
        {roExtended, PCRE2_EXTENDED},
        {roMultiline, PCRE2_MULTILINE},
        {roUngreedy, PCRE2_UNGREEDY},
        {roNoAutoCapture, PCRE2_NO_AUTO_CAPTURE},
        {roUTF8, PCRE2_UTF},
        {roNoUTF8Check, PCRE2_NO_UTF_CHECK},
        {roAutoCallout, PCRE2_AUTO_CALLOUT},
        {roFirstLine, PCRE2_FIRSTLINE},
    };
    uint32_t result = 0;
    for (const Map& entry : map)
        if (options & regexOption(entry.option)) result |= entry.pcre;
    return result;
}

TRegexOptions optionsFromPcre(uint32_t pcre) {
    TRegexOptions result = 0;
    for (TRegexOption option :
         {roAnchored, roCaseless, roDollarEndOnly, roDotAll, roExtended, roMultiline, roUngreedy,
          roNoAutoCapture, roUTF8, roNoUTF8Check, roAutoCallout, roFirstLine})
        if (pcre & compileOptions(regexOption(option))) result |= regexOption(option);
    return result;
}

uint32_t matchOptions(TRegexMatchOptions options, TRegexOptions compiled, bool dfa) {
    uint32_t result = 0;
    if (options & matchOption(rmoAnchored)) result |= PCRE2_ANCHORED;
    if (options & matchOption(rmoNotBOL)) result |= PCRE2_NOTBOL;
    if (options & matchOption(rmoNotEOL)) result |= PCRE2_NOTEOL;
    if (options & matchOption(rmoNotEmpty)) result |= PCRE2_NOTEMPTY;
    if (options & matchOption(rmoNoUTF8Check)) result |= PCRE2_NO_UTF_CHECK;
    if (dfa && (options & matchOption(rmoShortest))) result |= PCRE2_DFA_SHORTEST;
    if (compiled & regexOption(roPartial)) result |= PCRE2_PARTIAL_SOFT;
    return result;
}

std::string formatInvalidPattern(std::string_view pattern, size_t offset, int error) {
    PCRE2_UCHAR text[256];
    if (pcre2_get_error_message(error, text, sizeof text) < 0)
        std::strcpy(reinterpret_cast<char*>(text), "?");
    return "Invalid Pattern '" + std::string(pattern) + "': error at position " + std::to_string(offset) +
           ": " + reinterpret_cast<const char*>(text);
}

}  // namespace

std::string RegexErrorText(int code) {
    if (code <= PCRE2_ERROR_UTF8_ERR1 && code >= PCRE2_ERROR_UTF8_ERR21) return "PCRE_ERROR_BADUTF8";
    switch (code) {
        case PCRE2_ERROR_NOMATCH: return "PCRE_ERROR_NOMATCH";
        case PCRE2_ERROR_NULL: return "PCRE_ERROR_NULL";
        case PCRE2_ERROR_BADOPTION: return "PCRE_ERROR_BADOPTION";
        case PCRE2_ERROR_BADMAGIC: return "PCRE_ERROR_BADMAGIC";
        case PCRE2_ERROR_NOMEMORY: return "PCRE_ERROR_NOMEMORY";
        case PCRE2_ERROR_NOSUBSTRING: return "PCRE_ERROR_NOSUBSTRING";
        case PCRE2_ERROR_BADUTFOFFSET: return "PCRE_ERROR_BADUTF8_OFFSET";
        case PCRE2_ERROR_PARTIAL: return "PCRE_ERROR_PARTIAL";
        case PCRE2_ERROR_INTERNAL: return "PCRE_ERROR_INTERNAL";
        case PCRE2_ERROR_DFA_UITEM: return "PCRE_ERROR_DFA_UITEM";
        case PCRE2_ERROR_DFA_UCOND: return "PCRE_ERROR_DFA_UCOND";
        case PCRE2_ERROR_DFA_WSSIZE: return "PCRE_ERROR_DFA_WSSIZE";
        case PCRE2_ERROR_DFA_RECURSE: return "PCRE_ERROR_DFA_RECURSE";
        default: return kw::formatMessage("Unknown PCRE error code %d", code);
    }
}

// --- names ------------------------------------------------------------------------------

int TNameIndexLookup::IndexOf(std::string_view name) const {
    auto at = std::lower_bound(
        m_entries.begin(), m_entries.end(), name,
        [](const std::pair<std::string, int>& e, std::string_view n) { return e.first < n; });
    return at != m_entries.end() && at->first == name ? at->second : -1;
}

void TNameIndexLookup::Add(const std::string& name, int number) {
    auto at = std::lower_bound(
        m_entries.begin(), m_entries.end(), name,
        [](const std::pair<std::string, int>& e, const std::string& n) { return e.first < n; });
    if (at != m_entries.end() && at->first == name)
        throw ERegexException("String list does not allow duplicates");
    m_entries.insert(at, {name, number});
}

// --- matches ----------------------------------------------------------------------------------

TRegexMatch::TRegexMatch(std::shared_ptr<const std::string> subject, TOVector vector, INameIndexLookup names)
    : m_subject(std::move(subject)),
      m_groupCount(int(vector.size() / 3)),
      m_vector(std::move(vector)),
      m_names(std::move(names)) {}

const std::string& TRegexMatch::Subject() const {
    static const std::string empty;
    return m_subject ? *m_subject : empty;
}

int TRegexMatch::GroupStart(int group) const {
    if (m_groupCount == 0) return -1;
    if (group >= 0 && group < m_groupCount) return m_vector[size_t(group) * 2];
    if (group == -1) return 0;
    if (group == -2) return m_vector[1];
    return -1;
}

int TRegexMatch::GroupEnd(int group) const {
    if (m_groupCount == 0) return -1;
    if (group >= 0 && group < m_groupCount) return m_vector[size_t(group) * 2 + 1];
    if (group == -1) return m_vector[0];
    if (group == -2) return int(Subject().size());
    return -1;
}

int TRegexMatch::NameIndex(std::string_view name) const {
    return m_names ? m_names->IndexOf(name) : -1;
}

TRegexCaptureGroup TRegexMatch::ItemsByName(std::string_view name) const {
    int number = NameIndex(name);
    return Items(number >= 0 ? number : m_groupCount);
}

int TRegexCaptureGroup::Index() const {
    return m_match->GroupStart(m_group);
}

int TRegexCaptureGroup::Length() const {
    int start = m_match->GroupStart(m_group);
    return start == -1 ? 0 : m_match->GroupEnd(m_group) - start;
}

std::string TRegexCaptureGroup::Value() const {
    int start = Index();
    if (start == -1) return std::string();
    return m_match->Subject().substr(size_t(start), size_t(Length()));
}

TDfaMatch TDfaMatchCollection::Items(int index) const {
    if (index < 0 || index >= Count()) return {};
    int start = m_vector[size_t(index) * 2], end = m_vector[size_t(index) * 2 + 1];
    if (start < 0) return {};
    return {m_subject->substr(size_t(start), size_t(end - start)), start, end - start};
}

// --- the expression ------------------------------------------------------------------------

IRegex NewRegex(std::string_view pattern, TRegexOptions options) {
    return std::make_shared<TRegex>(pattern, options);
}

TRegex::TRegex(std::string_view pattern, TRegexOptions options, const std::string& locale, int category)
    : m_pattern(pattern), m_options(options), m_localeName("C") {
    // 1. Character tables of the locale.
    if (locale != "C") {
        int mask = category == LC_ALL ? LC_ALL_MASK : (1 << category);
        locale_t selected = ::newlocale(mask, locale.c_str(), locale_t(0));
        if (selected == locale_t(0))
            throw EBadRegexLocale("Invalid locale string " + locale + " or invalid locale category " +
                                  std::to_string(category));
        // The locale is selected for this thread only while the tables are built.
        locale_t previous = ::uselocale(selected);
        m_tables = pcre2_maketables(nullptr);
        ::uselocale(previous);
        ::freelocale(selected);
        if (m_tables == nullptr) throw std::bad_alloc();
        m_localeName = locale;
    }
    // 2. Compile.
    pcre2_compile_context* context = nullptr;
    if (m_tables != nullptr) {
        context = pcre2_compile_context_create(nullptr);
        if (context == nullptr) throw std::bad_alloc();
        pcre2_set_character_tables(context, m_tables);
    }
    int error = 0;
    PCRE2_SIZE offset = 0;
    m_code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(m_pattern.data()), m_pattern.size(),
                           compileOptions(options), &error, &offset, context);
    if (context != nullptr) pcre2_compile_context_free(context);
    if (m_code == nullptr) {
        pcre2_maketables_free(nullptr, m_tables);
        if (error == PCRE2_ERROR_NOMEMORY) throw std::bad_alloc();
        throw ERegexException(formatInvalidPattern(m_pattern, offset, error));
    }
    // 3. Machine code for the matcher where the platform has it; without it
    //    the interpreter runs, with the same results.
    uint32_t jitOptions =
        PCRE2_JIT_COMPLETE | ((options & regexOption(roPartial)) ? PCRE2_JIT_PARTIAL_SOFT : 0);
    m_jit = pcre2_jit_compile(code(m_code), jitOptions) == 0;
    // 4. Group names.
    auto names = std::make_shared<TNameIndexLookup>();
    uint32_t count = PatternInfo(PCRE2_INFO_NAMECOUNT);
    if (count > 0) {
        uint32_t entrySize = PatternInfo(PCRE2_INFO_NAMEENTRYSIZE);
        PCRE2_SPTR table = nullptr;
        pcre2_pattern_info(code(m_code), PCRE2_INFO_NAMETABLE, &table);
        // Each entry: the group number, high byte first, then the name and a zero.
        for (uint32_t i = 0; i < count; ++i) {
            PCRE2_SPTR entry = table + size_t(i) * entrySize;
            int number = entry[0] << 8 | entry[1];
            names->Add(reinterpret_cast<const char*>(entry + 2), number);
        }
    }
    m_names = std::move(names);
}

TRegex::~TRegex() {
    pcre2_code_free(code(m_code));
    pcre2_maketables_free(nullptr, m_tables);
}

uint32_t TRegex::PatternInfo(uint32_t what) const {
    uint32_t value = 0;
    int rc = pcre2_pattern_info(code(m_code), what, &value);
    if (rc < 0) throw ERegexException(RegexErrorText(rc));
    return value;
}

int TRegex::Size() const {
    size_t size = 0;
    int rc = pcre2_pattern_info(code(m_code), PCRE2_INFO_SIZE, &size);
    if (rc < 0) throw ERegexException(RegexErrorText(rc));
    return int(std::min<size_t>(size, INT_MAX));
}

int TRegex::CaptureCount() const {
    return int(PatternInfo(PCRE2_INFO_CAPTURECOUNT));
}
int TRegex::BackrefMax() const {
    return int(PatternInfo(PCRE2_INFO_BACKREFMAX));
}

int TRegex::FirstByte() const {
    switch (PatternInfo(PCRE2_INFO_FIRSTCODETYPE)) {
        case 1: return int(PatternInfo(PCRE2_INFO_FIRSTCODEUNIT));
        case 2: return -1;
        default: return -2;
    }
}

std::string TRegex::FirstTable() const {
    const uint8_t* bitmap = nullptr;
    int rc = pcre2_pattern_info(code(m_code), PCRE2_INFO_FIRSTBITMAP, &bitmap);
    if (rc < 0) throw ERegexException(RegexErrorText(rc));
    return bitmap == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(bitmap), 32);
}

int TRegex::LastLiteral() const {
    return PatternInfo(PCRE2_INFO_LASTCODETYPE) == 1 ? int(PatternInfo(PCRE2_INFO_LASTCODEUNIT)) : -1;
}

TRegexOptions TRegex::InfoOptions() const {
    return optionsFromPcre(PatternInfo(PCRE2_INFO_ALLOPTIONS));
}

TRegexMatch TRegex::MatchShared(const std::shared_ptr<const std::string>& subject, int start,
                                TRegexMatchOptions options) const {
    if (start < 0 || size_t(start) > subject->size()) return TRegexMatch(subject, TOVector(), m_names);
    uint32_t captures = PatternInfo(PCRE2_INFO_CAPTURECOUNT);
    MatchData match(captures + 1);
    uint32_t flags = matchOptions(options, m_options, false);
    auto run = [&](uint32_t extra) {
        return pcre2_match(code(m_code), reinterpret_cast<PCRE2_SPTR>(subject->data()), subject->size(),
                           PCRE2_SIZE(start), flags | extra, match.data, matchContext());
    };
    int rc = run(0);
    // The machine code's own stack is small; the interpreter keeps its
    // backtracking on the heap and gets the deep patterns right.
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) rc = run(PCRE2_NO_JIT);
    if (rc == PCRE2_ERROR_NOMATCH || isLimit(rc)) return TRegexMatch(subject, TOVector(), m_names);
    if (rc < 0) throw ERegexException(RegexErrorText(rc));
    TOVector vector(size_t(captures + 1) * 3, 0);
    PCRE2_SIZE* pairs = pcre2_get_ovector_pointer(match.data);
    for (uint32_t i = 0; i < captures + 1; ++i) {
        bool set = pairs[2 * i] != PCRE2_UNSET;
        vector[2 * i] = set ? int32_t(pairs[2 * i]) : -1;
        vector[2 * i + 1] = set ? int32_t(pairs[2 * i + 1]) : -1;
    }
    return TRegexMatch(subject, std::move(vector), m_names);
}

TRegexMatch TRegex::Match(std::string_view subject, int start, TRegexMatchOptions options) const {
    return MatchShared(std::make_shared<const std::string>(subject), start, options);
}

TDfaMatchCollection TRegex::DfaMatch(std::string_view text, int start, TRegexMatchOptions options) const {
    auto subject = std::make_shared<const std::string>(text);
    if (start < 0 || size_t(start) > subject->size()) return TDfaMatchCollection(subject, TOVector());
    size_t entries = std::max<size_t>(2 * (subject->size() - size_t(start)) + 2, 10);
    std::vector<int> workspace(std::max<size_t>(entries, 100));
    MatchData match(uint32_t(entries / 2));
    int rc = pcre2_dfa_match(code(m_code), reinterpret_cast<PCRE2_SPTR>(subject->data()), subject->size(),
                             PCRE2_SIZE(start), matchOptions(options, m_options, true), match.data,
                             matchContext(), workspace.data(), workspace.size());
    if (rc == PCRE2_ERROR_NOMATCH || isLimit(rc)) return TDfaMatchCollection(subject, TOVector());
    if (rc < 0) throw ERegexException(RegexErrorText(rc));
    // 0: more alternatives than the vector holds; it is kept full.
    size_t pairs = rc == 0 ? entries / 2 : size_t(rc);
    PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(match.data);
    TOVector vector(pairs * 2);
    for (size_t i = 0; i < pairs * 2; ++i) vector[i] = ovector[i] == PCRE2_UNSET ? -1 : int32_t(ovector[i]);
    return TDfaMatchCollection(subject, std::move(vector));
}

template <class Each>
void TRegex::Iterate(const std::shared_ptr<const std::string>& subject, TRegexMatchOptions options,
                     Each&& each) const {
    int start = 0;
    for (;;) {
        TRegexMatch match = MatchShared(subject, start, options);
        if (!match.Success()) break;
        int matchStart = match.Index(), matchEnd = match.GroupEnd(0);
        each(match);
        start = std::max(matchStart + 1, matchEnd);
    }
}

TRegexMatchCollection TRegex::Matches(std::string_view subject, TRegexMatchOptions options) const {
    TRegexMatchCollection collection;
    Iterate(std::make_shared<const std::string>(subject), options,
            [&collection](const TRegexMatch& match) { collection.Add(match); });
    return collection;
}

void TRegex::EnumMatches(std::string_view subject, const TMatchHandler& handler,
                         TRegexMatchOptions options) const {
    if (!handler) return;
    Iterate(std::make_shared<const std::string>(subject), options, handler);
}

TRegexStringCollection TRegex::Split(std::string_view text, bool includeMatches,
                                     TRegexMatchOptions options) const {
    auto subject = std::make_shared<const std::string>(text);
    TRegexStringCollection texts;
    int previousEnd = 0;
    Iterate(subject, options, [&](const TRegexMatch& match) {
        texts.Add(subject->substr(size_t(previousEnd), size_t(std::max(match.Index() - previousEnd, 0))));
        if (includeMatches) texts.Add(match.Value());
        for (int group = 1; group < match.Count(); ++group)
            if (match.Items(group).Success()) texts.Add(match.Items(group).Value());
        previousEnd = std::max(previousEnd, match.GroupEnd(0));
    });
    texts.Add(subject->substr(size_t(previousEnd)));
    return texts;
}

std::string TRegex::Replace(std::string_view text, const TReplaceHandler& handler,
                            TRegexMatchOptions options) const {
    if (!handler) return std::string(text);
    auto subject = std::make_shared<const std::string>(text);
    std::string result;
    int previousEnd = 0;
    Iterate(subject, options, [&](const TRegexMatch& match) {
        if (match.Index() > previousEnd)
            result.append(*subject, size_t(previousEnd), size_t(match.Index() - previousEnd));
        result += handler(match);
        previousEnd = std::max(previousEnd, match.GroupEnd(0));
    });
    result.append(*subject, size_t(previousEnd), std::string::npos);
    return result;
}

std::string TRegex::Replace(std::string_view subject, std::string_view replacement,
                            TRegexMatchOptions options) const {
    std::string text(replacement);
    return Replace(subject,
                   TReplaceHandler([&text](const TRegexMatch& match) { return Substitute(text, match); }),
                   options);
}

// --- $-variables ------------------------------------------------------------------------------

std::string Substitute(std::string_view replacement, const TRegexMatch& match) {
    // One expression, compiled once, finds the variables.
    static const IRegex variables = NewRegex("\\$(\\d+|\\$|&|`|''|\\+|_|\\{([^}]*)\\})");
    return variables->Replace(
        replacement, TRegex::TReplaceHandler([&match](const TRegexMatch& variable) {
            std::string what = variable.Items(1).Value();
            const std::string& subject = match.Subject();
            switch (what[0]) {
                case '$': return std::string("$");
                case '&': return match.Value();
                case '`': return subject.substr(0, size_t(std::max(match.Index(), 0)));
                case '\'': return match.Items(-2).Value();
                case '+': return match.Items(match.Count() > 0 ? match.Count() - 1 : 0).Value();
                case '_': return subject;
                case '{': {
                    std::string name = variable.Items(2).Value();
                    int number = match.NameIndex(name);
                    if (number < 0) throw ERegexBadGroupName("Invalid group name '" + name + "'");
                    return match.Items(number).Value();
                }
                default: {
                    long long number = 0;
                    for (char digit : what)
                        number = std::min<long long>(number * 10 + (digit - '0'), INT_MAX);
                    if (number >= match.Count())
                        throw ERegexInvalidSubstitutionGroup(
                            kw::formatMessage("Invalid substitution variable $%d", number));
                    return match.Items(int(number)).Value();
                }
            }
        }));
}

}  // namespace inkora
