#include "SynHighlighterLM.h"

#include "kw/kwCp1252.h"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace inkora {

namespace {

// The built-in words, one string resource.
constexpr std::string_view KEYWORD_TEXT =
    "ABS,AIDX,AND,ATN,ATTR,BASE,BELL,BORDER,LM_FILENAME$,CEIL,CFORM$,CHAIN,CHR$,CLOSE,CMDKEY,CNT,CNVRT$,"
    "CODE,CONTINUE,CONV,COS,CURCOL,CURFLD,CURROW,CURTAB,DATA,DATE,DATE$,DAYS,DEBUG_STR$,DEF,DELETE,DIDX,"
    "DIM,DISPLAY,DO,DROP,DUPREC,ELSE,END,ENV$,EOF,EOL,ERR,ERROR,EVENT,EXECUTE,EXISTS,EXIT,EXP,EXTERNAL,"
    "FIELDS,FILE,FILE$,FILENUM,FKEY,FNEND,FNKEY,FOR,FORM,FP,FREE,FREESP,GET$,GOSUB,GOTO,HELP,HELP$,HEX$,"
    "IF,IGNORE,INF,INPUT,INT,INTERNAL,INVOKE,IOERR,IP,KEY,KEYED,KLN,KPS,KREC,KSTAT$,LEN,LET,LIBRARY,LINE,"
    "LINES,LINESPP,LINPUT,LOCKED,LOG,LOGIN_NAME$,LOOP,LPAD$,LREC,LTRM$,LWRC$,MAT,MAT2STR,MAX,MAX$,MIN,"
    "MIN$,MOD,MSG,MSG$,MSGBOX,NEWPAGE,NEXT,NOFILES,NOKEY,NONE,NOREC,NOT,NXTCOL,NXTFLD,NXTROW,OFLOW,ON,"
    "OPEN,OR,ORD,OS_FILENAME$,OUTIN,OUTPUT,PAGEOFLOW,PAUSE,PI,PIC$,POS,PRINT,PROCIN,PROGRAM$,RANDOMIZE,"
    "READ,REC,RELATIVE,RELEASE,REM,REREAD,RESERVE,RESTORE,RESUME,RETAIN,RETRY,RETURN,REWRITE,RINPUT,RLN,"
    "RND,ROUND,RPAD$,RPT$,RTRM$,SCR_FREEZE,SCR_THAW,SEARCH,SELECT,SEQUENTIAL,SERIAL,SET$,SETENV,SGN,"
    "SHIFT,SIN,SLEEP,SOFLOW,SQR,SRCH,SREP$,STEP,STOP,STR$,STR2MAT,SUM,SYSERR,SYSERR$,SYSTEM,TAN,TEXT,"
    "THEN,TIME$,TIMEOUT,TO,TRACE,TRIM$,UDIM,UNHEX$,UPRC$,USE,USERID$,USING,VAL,VARIABLE$,VERSION,WAIT,"
    "QDPLATFORM$,QDVERSION$,WRITE,WSID$,XLATE$,ZDIV";

// What the first character of a token starts.
enum CharClass : uint8_t {
    ccUnknown,
    ccNul,
    ccSpace,
    ccLineFeed,
    ccReturn,
    ccBang,
    ccQuote,
    ccHash,
    ccDigit,
    ccIdentStart,
    ccSymbolEq,  // : = - + /   (two characters before "=")
    ccLess,      // <
    ccGreater,   // >
    ccStar,      // *
    ccSymbol,    // & % ( ) , ; \ ^
    ccTilde,     // ~
};

constexpr bool isLetter(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
constexpr bool isSpaceChar(int c) {
    return (c >= 1 && c <= 9) || c == 11 || c == 12 || (c >= 14 && c <= 32);
}

constexpr CharClass classOf(int c) {
    if (c == 0) return ccNul;
    if (isSpaceChar(c)) return ccSpace;
    if (c == 10) return ccLineFeed;
    if (c == 13) return ccReturn;
    if (c == '!') return ccBang;
    if (c == '"' || c == '\'') return ccQuote;
    if (c == '#') return ccHash;
    if (c >= '0' && c <= '9') return ccDigit;
    if (isLetter(c) || c == '_') return ccIdentStart;
    if (std::string_view(":=-+/").find(char(c)) != std::string_view::npos) return ccSymbolEq;
    if (c == '<') return ccLess;
    if (c == '>') return ccGreater;
    if (c == '*') return ccStar;
    if (std::string_view("&%(),;\\^").find(char(c)) != std::string_view::npos) return ccSymbol;
    if (c == '~') return ccTilde;
    return ccUnknown;
}

// The character tables, built by the compiler.
struct CharTables {
    std::array<CharClass, 256> charClass{};
    std::array<bool, 256> identChar{};       // $ 0-9 A-Z _ a-z
    std::array<bool, 256> space{};           // 1-9, 11, 12, 14-32
    std::array<uint8_t, 256> letterValue{};  // A-Z and a-z 1..26, _ 31, others 0
};

constexpr CharTables makeCharTables() {
    CharTables t;
    for (int c = 0; c < 256; ++c) {
        t.identChar[size_t(c)] = isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '$';
        t.space[size_t(c)] = isSpaceChar(c);
        t.letterValue[size_t(c)] = uint8_t(c >= 'A' && c <= 'Z'   ? c - 'A' + 1
                                           : c >= 'a' && c <= 'z' ? c - 'a' + 1
                                           : c == '_'             ? 31
                                                                  : 0);
        t.charClass[size_t(c)] = classOf(c);
    }
    return t;
}
constexpr CharTables CHARS = makeCharTables();

constexpr int hashOf(std::string_view word) {
    int hash = 0;
    for (char c : word) hash += CHARS.letterValue[static_cast<unsigned char>(c)];
    return hash;
}

constexpr size_t wordCount(std::string_view list) {
    size_t count = 1;
    for (char c : list) count += c == ',';
    return count;
}
constexpr size_t KEYWORD_COUNT = wordCount(KEYWORD_TEXT);

// The keyword check table (MakeIdentTable): the words of hash h are
// words[first[h]] .. words[first[h + 1] - 1].
struct Buckets {
    std::array<uint16_t, TSynLumoraSyn::BUILTIN_HIGHEST_HASH + 2> first{};
    std::array<std::string_view, KEYWORD_COUNT> words{};
};

constexpr Buckets makeBuckets() {
    std::array<std::string_view, KEYWORD_COUNT> all{};
    std::string_view list = KEYWORD_TEXT;
    for (size_t i = 0; i < KEYWORD_COUNT; ++i) {
        size_t comma = list.find(',');
        all[i] = list.substr(0, comma);
        list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
    }
    Buckets b;
    for (std::string_view word : all) ++b.first[size_t(hashOf(word)) + 1];
    for (size_t h = 1; h < b.first.size(); ++h) b.first[h] = uint16_t(b.first[h] + b.first[h - 1]);
    std::array<uint16_t, TSynLumoraSyn::BUILTIN_HIGHEST_HASH + 2> next = b.first;
    for (std::string_view word : all) b.words[next[size_t(hashOf(word))]++] = word;
    return b;
}
constexpr Buckets BUCKETS = makeBuckets();
static_assert(BUCKETS.first.back() == KEYWORD_COUNT, "every built-in word hashes to 136 or less");

bool sameLetters(unsigned char a, unsigned char b) {
    return a == b || (((a | 0x20) == (b | 0x20)) && ((a | 0x20) >= 'a' && (a | 0x20) <= 'z'));
}

}  // namespace

const char* const TSynLumoraSyn::BUILTIN_KEYWORDS = KEYWORD_TEXT.data();

int LetterValue(unsigned char c) {
    return CHARS.letterValue[c];
}

int TSynLumoraSyn::StringHash(std::string_view word) {
    const CharTables& t = CHARS;
    int hash = 0;
    for (unsigned char c : word) {
        if (!t.identChar[c]) break;
        hash += t.letterValue[c];
    }
    return hash;
}

// --- TDynamicFunction ---------------------------------------------------------------

TDynamicFunction::TDynamicFunction(TSynLumoraSyn& owner, TIdentFuncTableFunc oldCheck)
    : m_oldCheck(std::move(oldCheck)), m_owner(owner) {
    m_wordList.SetSorted(true);
    m_wordList.Duplicates = kw::dupIgnore;
}

bool TDynamicFunction::HasWord() const {
    for (const std::string& word : m_wordList.Items())
        if (m_owner.KeywordEquals(word)) return true;
    return false;
}

TtkTokenKind TDynamicFunction::Check() {
    TtkTokenKind kind = m_oldCheck();
    if ((kind == tkIdentifier || kind == tkStringIdentifier) && HasWord()) return tkKey;
    if (kind == tkKey && HasWord()) return tkIdentifier;
    return kind;
}

// --- the highlighter ----------------------------------------------------------------

TSynLumoraSyn::TSynLumoraSyn() {
    BuildKeywordList(nullptr);
    m_userWords.SetSorted(true);
    m_userWords.Duplicates = kw::dupIgnore;
    m_userWordTable.assign(size_t(BUILTIN_HIGHEST_HASH + 1), nullptr);
    CommentAttri = AddAttribute("Comment", fsItalic, kw::clNavy);
    FileIDAttri = AddAttribute("FileID");
    FloatAttri = AddAttribute("Float");
    IdentifierAttri = AddAttribute("Identifier");
    KeyAttri = AddAttribute("Reserved Word", fsBold);
    LabelAttri = AddAttribute("Label");
    LineContinuationAttri = AddAttribute("LineContinuation");
    LineNumberAttri = AddAttribute("LineNumber");
    NumberAttri = AddAttribute("Number");
    SpaceAttri = AddAttribute("Space");
    StringAttri = AddAttribute("String");
    StringIdentifierAttri = AddAttribute("StringIdentifier");
    SymbolAttri = AddAttribute("Symbol");
    FuncDefAttri = AddAttribute("FunctionDefinition");
    FormsAttri = AddAttribute("FormStatement");
    SetAttributesOnChange();
    SetDefaultFilter(DEFAULT_FILTER);
    SetHistorySize(10);
}

TSynLumoraSyn::~TSynLumoraSyn() = default;

namespace {
// The class is placeable from the start.
const bool s_registered =
    (RegisterHighlighterClass(
         TSynLumoraSyn::LanguageName_(),
         [] { return std::unique_ptr<TSynCustomHighlighter>(std::make_unique<TSynLumoraSyn>()); }),
     true);
}  // namespace

void TSynLumoraSyn::BuildKeywordList(const std::vector<std::string>* extra) {
    kw::TStringList list;
    list.SetSorted(true);
    list.Duplicates = kw::dupIgnore;
    list.SetCommaText(BUILTIN_KEYWORDS);
    if (extra != nullptr)
        for (const std::string& word : *extra) list.Add(word);
    m_keywordListText = list.CommaText();
}

TSynHighlighterAttributes* TSynLumoraSyn::GetDefaultAttribute(int role) const {
    return RoleAttribute(role,
                         {CommentAttri, IdentifierAttri, KeyAttri, StringAttri, SpaceAttri, SymbolAttri});
}

kw::CharSet TSynLumoraSyn::GetIdentChars() const {
    return kw::makeCharSet("$0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz");
}

std::string TSynLumoraSyn::GetSampleSource() const {
    return "70000 SUBLABEL: ! =================( SUBROUTINE LABEL )============!:\r\n"
           "      ! ( NEW SUBROUTINE )\r\n"
           "70010 Let XWIN=FNWIN('5','10','15','40',' Starting Customer# ','D','',0,1)\r\n"
           "70020 Let FNPFKEY(24,25,'F3','Backup',1) !:\r\n"
           "      Let FNPFKEY(24,40,'F4','Customer Search',0) !:\r\n"
           "      Input #xWIN,Fields \"1,9,c 10,RAE/:BG\": STRVAR$\r\n"
           "70030 If CMDKEY=3 Then !:\r\n"
           "      Let XWIN=FNCLSWIN(1) !:\r\n"
           "      Goto 70000";
}

TSynHighlighterAttributes* TSynLumoraSyn::GetTokenAttribute() const {
    switch (m_tokenKind) {
        case tkLineComment:
        case tkRemComment: return CommentAttri;
        case tkFileID: return FileIDAttri;
        case tkFloat: return FloatAttri;
        case tkIdentifier:
        case tkStringIdentifier:
            if (HighlightSameIdentifier() && IsSameIdentifier(std::string_view(m_line).substr(
                                                 size_t(m_tokenPos), size_t(m_run - m_tokenPos))))
                return SameIdentifierAttribute();
            return m_tokenKind == tkStringIdentifier ? StringIdentifierAttri : IdentifierAttri;
        case tkKey: return KeyAttri;
        case tkLabel: return LabelAttri;
        case tkLineContinuation: return LineContinuationAttri;
        case tkLineNumber: return LineNumberAttri;
        case tkNumber: return NumberAttri;
        case tkSpace: return SpaceAttri;
        case tkString: return StringAttri;
        case tkSymbol: return SymbolAttri;
        case tkFuncDef:
        case tkLibFuncDef: return FuncDefAttri;
        case tkForms: return FormsAttri;
        case tkUnknown: return IdentifierAttri;
        case tkNull:
        case tkEOL: return nullptr;
    }
    return nullptr;
}

bool TSynLumoraSyn::IsKeyword(std::string_view word) const {
    // "," + word + "," within "," + list + ",".
    std::string needle(1, ',');
    needle.append(kw::upperCase(word)).push_back(',');
    std::string haystack(1, ',');
    haystack.append(m_keywordListText).push_back(',');
    return haystack.find(needle) != std::string::npos;
}

void TSynLumoraSyn::SetLine(std::string_view text, int lineNumber) {
    TakeLine(text, lineNumber);
    Next();
}

// --- user words -----------------------------------------------------------------------

void TSynLumoraSyn::AddUserWords(const std::vector<std::string>& words) {
    for (const std::string& word : words) m_userWords.Add(word);
    BuildKeywordList(&words);
    for (const std::string& item : m_userWords.Items()) {
        std::string word = kw::upperCase(item);
        int hash = StringHash(word);
        if (hash > m_highestHash) {
            m_userWordTable.resize(size_t(hash + 1), nullptr);
            m_highestHash = hash;
        }
        TDynamicFunction*& bucket = m_userWordTable[size_t(hash)];
        if (bucket == nullptr) {
            // The bucket's check so far: its built-in words (none beyond 136).
            auto dynamic =
                std::make_unique<TDynamicFunction>(*this, [this, hash] { return BuiltinCheck(hash); });
            bucket = dynamic.get();
            m_dynamicFunctions.push_back(std::move(dynamic));
        }
        bucket->WordList().Add(word);
    }
}

// --- keyword lookup ---------------------------------------------------------------------

int TSynLumoraSyn::KeywordHash() {
    const CharTables& t = CHARS;
    int hash = 0;
    int run = m_tokenPos;
    m_identStart = m_tokenPos;
    while (run < m_length && t.identChar[static_cast<unsigned char>(m_line[size_t(run)])]) {
        hash += t.letterValue[static_cast<unsigned char>(m_line[size_t(run)])];
        ++run;
    }
    m_identLength = run - m_tokenPos;
    return hash;
}

bool TSynLumoraSyn::KeywordEquals(std::string_view word) const {
    if (int(word.size()) != m_identLength) return false;
    const char* ident = m_line.data() + m_identStart;
    for (size_t i = 0; i < word.size(); ++i)
        if (!sameLetters(static_cast<unsigned char>(word[i]), static_cast<unsigned char>(ident[i])))
            return false;
    return true;
}

TtkTokenKind TSynLumoraSyn::BuiltinCheck(int hash) const {
    if (hash < 0 || hash > BUILTIN_HIGHEST_HASH) return tkIdentifier;
    for (size_t i = BUCKETS.first[size_t(hash)]; i < BUCKETS.first[size_t(hash) + 1]; ++i)
        if (KeywordEquals(BUCKETS.words[i])) return tkKey;
    return tkIdentifier;
}

TtkTokenKind TSynLumoraSyn::CheckBucket(int hash) {
    if (TDynamicFunction* dynamic = m_userWordTable[size_t(hash)]) return dynamic->Check();
    return BuiltinCheck(hash);
}

TtkTokenKind TSynLumoraSyn::ClassifyIdentifier() {
    int hash = KeywordHash();
    if (hash > m_highestHash) return tkIdentifier;
    return CheckBucket(hash);
}

// --- history ------------------------------------------------------------------------------

void TSynLumoraSyn::SetHistorySize(int size) {
    size = std::max(size, 0);
    std::vector<TTokenHistoryEntry> kept;
    for (int i = 0; i < std::min(m_historySize, size); ++i) kept.push_back(GetHistoryToken(i));
    m_history.assign(size_t(size), HistorySlot{});
    m_historySize = size;
    m_historyHead = 0;
    for (int i = 0; i < int(kept.size()); ++i) {
        HistorySlot& slot = m_history[size_t(i)];
        slot.kind = kept[size_t(i)].Kind;
        slot.length = uint8_t(kept[size_t(i)].Text.size());
        std::memcpy(slot.text, kept[size_t(i)].Text.data(), slot.length);
    }
}

void TSynLumoraSyn::ClearTokenHistory() {
    std::fill(m_history.begin(), m_history.end(), HistorySlot{});
    m_historyHead = 0;
}

void TSynLumoraSyn::PushHistory() {
    if (m_historySize < 1) return;
    // The ring turns one place: the oldest slot becomes entry 0.
    m_historyHead = m_historyHead == 0 ? m_historySize - 1 : m_historyHead - 1;
    HistorySlot& slot = m_history[size_t(m_historyHead)];
    slot.kind = m_tokenKind;
    int length = std::min(m_run - m_tokenPos, HISTORY_TEXT_LENGTH);
    slot.length = uint8_t(length);
    std::memcpy(slot.text, m_line.data() + m_tokenPos, size_t(length));
}

TtkTokenKind TSynLumoraSyn::HistoryKind(int index) const {
    if (index >= m_historySize) return tkNull;
    int slot = m_historyHead + index;
    return m_history[size_t(slot >= m_historySize ? slot - m_historySize : slot)].kind;
}

TTokenHistoryEntry TSynLumoraSyn::GetHistoryToken(int index) {
    if (index < 0) {
        // Look ahead: scan on and come back. The tokens passed are pushed into
        // the history like any others; the range is put back as well, so that
        // a string opened ahead does not leak into the tokens before it.
        ScannerState saved{m_run, m_tokenPos, m_tokenKind, m_range};
        for (int i = 0; i < -index; ++i) Next();
        TTokenHistoryEntry entry{
            m_tokenKind,
            m_line.substr(size_t(m_tokenPos), size_t(std::min(m_run - m_tokenPos, HISTORY_TEXT_LENGTH)))};
        m_run = saved.run;
        m_tokenPos = saved.tokenPos;
        m_tokenKind = saved.kind;
        m_range = saved.range;
        return entry;
    }
    if (index >= m_historySize) return {};
    const HistorySlot& slot = m_history[size_t((m_historyHead + index) % m_historySize)];
    return {slot.kind, std::string(slot.text, slot.length)};
}

TtkTokenKind TSynLumoraSyn::PeekTokenKind() {
    ScannerState saved{m_run, m_tokenPos, m_tokenKind, m_range};
    ScanToken();
    TtkTokenKind kind = m_tokenKind;
    m_run = saved.run;
    m_tokenPos = saved.tokenPos;
    m_tokenKind = saved.kind;
    m_range = saved.range;
    return kind;
}

void TSynLumoraSyn::SaveScannerState() {
    m_saved = {m_run, m_tokenPos, m_tokenKind, m_range};
}

void TSynLumoraSyn::RestoreScannerState() {
    m_run = m_saved.run;
    m_tokenPos = m_saved.tokenPos;
    m_tokenKind = m_saved.kind;
}

// --- scanning -------------------------------------------------------------------------------

void TSynLumoraSyn::Next() {
    ScanToken();
    PushHistory();
}

void TSynLumoraSyn::ScanToken() {
    m_tokenPos = m_run;
    switch (m_range) {
        case rsSingleQuoteString:
        case rsDoubleQuoteString: StringProc(false); return;
        case rsRemComment: CommentProc(); return;
        case rsNone: break;
    }
    if (m_run >= m_length) {
        m_tokenKind = tkNull;
        return;
    }
    const CharTables& t = CHARS;
    unsigned char c = static_cast<unsigned char>(m_line[size_t(m_run)]);
    switch (t.charClass[c]) {
        case ccSpace:
            while (m_run < m_length && t.space[static_cast<unsigned char>(m_line[size_t(m_run)])]) ++m_run;
            m_tokenKind = tkSpace;
            break;
        case ccLineFeed:
        case ccReturn: LineEndProc(); break;
        case ccBang:
            if (m_run + 1 < m_length && m_line[size_t(m_run + 1)] == ':') {
                m_run += 2;
                m_tokenKind = tkLineContinuation;
            } else {
                CommentProc();
            }
            break;
        case ccQuote:
            m_range = c == '\'' ? rsSingleQuoteString : rsDoubleQuoteString;
            ++m_run;
            StringProc(true);
            break;
        case ccHash:
            ++m_run;
            while (m_run < m_length) {
                unsigned char d = static_cast<unsigned char>(m_line[size_t(m_run)]);
                if (!(t.identChar[d] && d != '$')) break;
                ++m_run;
            }
            m_tokenKind = tkFileID;
            break;
        case ccDigit: ScanNumber(); break;
        case ccIdentStart: ScanIdentifier(); break;
        case ccSymbolEq:
        case ccLess:
        case ccGreater:
        case ccStar:
        case ccSymbol:
        case ccTilde: SymbolProc(); break;
        case ccNul:  // a NUL byte inside the text is an ordinary character
        case ccUnknown:
            ++m_run;
            m_tokenKind = tkUnknown;
            break;
    }
}

void TSynLumoraSyn::LineEndProc() {
    if (m_run >= m_length) {
        m_tokenKind = tkNull;
        return;
    }
    SkipLineBreak();
    m_tokenKind = tkEOL;
}

void TSynLumoraSyn::CommentProc() {
    if (AtLineEnd()) {
        LineEndProc();
        return;
    }
    if (m_range == rsRemComment) {
        while (!AtLineEnd()) ++m_run;
        m_range = rsNone;
        m_tokenKind = tkRemComment;
        return;
    }
    // A "!" comment stops in front of a continuation mark inside it.
    ++m_run;
    while (!AtLineEnd() &&
           !(m_line[size_t(m_run)] == '!' && m_run + 1 < m_length && m_line[size_t(m_run + 1)] == ':'))
        ++m_run;
    m_tokenKind = tkLineComment;
}

void TSynLumoraSyn::StringProc(bool opening) {
    if (AtLineEnd()) {
        // An open string carries on into the next line; the range stays.
        if (!opening) {
            LineEndProc();
            return;
        }
        if (m_run < m_length) LineEndProc();  // the line break belongs to the opening token
        m_tokenKind = tkString;
        return;
    }
    char quote = m_range == rsSingleQuoteString ? '\'' : '"';
    const char* begin = m_line.data();
    while (m_run < m_length) {
        char c = begin[m_run];
        if (c == quote) {
            ++m_run;
            m_range = rsNone;
            break;
        }
        if (c == '\n' || c == '\r') break;
        ++m_run;
    }
    m_tokenKind = tkString;
}

void TSynLumoraSyn::ScanNumber() {
    TtkTokenKind kind = (m_run == 0 || m_line[size_t(m_run - 1)] == '\n') ? tkLineNumber : tkNumber;
    int digits = 1;
    ++m_run;
    while (m_run < m_length) {
        char c = m_line[size_t(m_run)];
        if (c >= '0' && c <= '9') {
            if (kind == tkLineNumber && ++digits == 6) kind = tkUnknown;
            ++m_run;
        } else if (c == 'E' || c == 'e') {
            kind = tkFloat;
            ++m_run;
        } else if (c == '.') {
            kind = tkNumber;
            if (m_run + 1 < m_length && m_line[size_t(m_run + 1)] == '.') break;
            kind = tkFloat;
            ++m_run;
        } else if (c == '+' || c == '-') {
            if (kind == tkLineNumber) kind = tkNumber;
            char before = m_line[size_t(m_run - 1)];
            if (kind == tkFloat && (before == 'E' || before == 'e')) {
                ++m_run;
            } else {
                break;
            }
        } else {
            break;
        }
    }
    const CharTables& t = CHARS;
    if (kind == tkLineNumber) {
        bool followed = m_run < m_length && (t.space[static_cast<unsigned char>(m_line[size_t(m_run)])] ||
                                             m_line[size_t(m_run)] == '\r' || m_line[size_t(m_run)] == '\n');
        if (!followed) kind = tkUnknown;
    }
    if (kind == tkUnknown)
        while (!AtLineEnd() && !t.space[static_cast<unsigned char>(m_line[size_t(m_run)])]) ++m_run;
    m_tokenKind = kind;
}

void TSynLumoraSyn::ScanIdentifier() {
    TtkTokenKind kind = ClassifyIdentifier();
    m_run = m_identStart + m_identLength;
    if (kind == tkIdentifier || kind == tkKey) {
        if (m_run < m_length && m_line[size_t(m_run)] == ':' && HistoryKind(1) == tkLineNumber) {
            // A label: the word after the colon (and a space) tells a FORM label.
            m_tokenKind = kind;
            TTokenHistoryEntry ahead = GetHistoryToken(-3);
            kind = kw::sameTextIgnoreCase(ahead.Text, "form") ? tkForms : tkLabel;
            ++m_run;
        } else {
            if (kind == tkIdentifier && m_line[size_t(m_run - 1)] == '$') kind = tkStringIdentifier;
            if (kind == tkKey && m_identLength == 3 && KeywordEquals("REM")) {
                m_tokenKind = kind;
                if (PeekTokenKind() == tkSpace) {
                    m_range = rsRemComment;
                    CommentProc();
                    return;
                }
            }
        }
    }
    if ((kind == tkIdentifier || kind == tkStringIdentifier) && HistoryKind(1) == tkKey) {
        TTokenHistoryEntry before = GetHistoryToken(1);
        if (kw::sameTextIgnoreCase(before.Text, "library"))
            kind = tkLibFuncDef;
        else if (kw::sameTextIgnoreCase(before.Text, "def"))
            kind = tkFuncDef;
    }
    m_tokenKind = kind;
}

void TSynLumoraSyn::SymbolProc() {
    char c = m_line[size_t(m_run)];
    char next = m_run + 1 < m_length ? m_line[size_t(m_run + 1)] : '\0';
    char third = m_run + 2 < m_length ? m_line[size_t(m_run + 2)] : '\0';
    int length = 1;
    TtkTokenKind kind = tkSymbol;
    switch (c) {
        case '<':
            if (next == '<' || next == '=' || next == '>') length = 2;
            break;
        case '>':
            if (next == '=')
                length = 2;
            else if (next == '>')
                length = third == '=' ? 3 : 2;
            break;
        case '*':
            if (next == '=' || next == '*') length = 2;
            break;
        case '~':
            if (next == '=')
                length = 2;
            else
                kind = tkUnknown;
            break;
        case ':':
        case '=':
        case '-':
        case '+':
        case '/':
            if (next == '=') length = 2;
            break;
        default: break;
    }
    m_run += length;
    m_tokenKind = kind;
}

}  // namespace inkora
