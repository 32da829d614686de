#include "keywords.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>
#include <string>

namespace {

TEST(KeywordLookup, StatementTablePrefixesAndTypedLength) {
    struct Case {
        const char* word;
        int entry;
        int typed;
    } cases[] = {
        {"PR", 32, 2},   {"FO", 0, -1},   {"FOR", 15, 3},  {"FORM", 16, 4}, {"RE", 0, -1},
        {"REM", 36, 3},  {"PRINT X", 32, 5}, {"PRINTX", 0, -1}, {"1PRINT", 0, -1}, {"\"PRINT", 0, -1},
        {"#1", 0, -1},   {"WRITE", 49, 5}, {"CASE", 1, 4},  {"ZZZ", 0, -1},
    };
    for (auto& c : cases) {
        int typed = -1;
        EXPECT_EQ(lookupKeyword(c.word, g_statementKeywords, g_statementIndex, &typed), c.entry) << c.word;
        if (c.entry) {
            EXPECT_EQ(typed, c.typed) << c.word;
        }
    }
}

TEST(KeywordLookup, WholeNameModeForFunctions) {
    // Mode 1: the name must end with the word; a string function needs its '$'.
    EXPECT_GT(lookupKeyword("LEN", g_numericFunctionNames, g_numericFunctionIndex, nullptr), 0);
    EXPECT_EQ(lookupKeyword("LE", g_numericFunctionNames, g_numericFunctionIndex, nullptr), 0);
    EXPECT_EQ(lookupKeyword("STR", g_stringFunctionNames, g_stringFunctionIndex, nullptr), 0);
    EXPECT_GT(lookupKeyword("STR$", g_stringFunctionNames, g_stringFunctionIndex, nullptr), 0);
}

TEST(KeywordLookup, ClauseKeywordModeIsChosenPerLookup) {
    g_clauseKeywordMode[0] = 0;
    int sequential = lookupKeyword("SEQ", g_clauseKeywords, g_clauseIndex, nullptr);
    EXPECT_EQ(std::string(g_clauseKeywords[sequential]), "SEQUENTIAL");
    g_clauseKeywordMode[0] = 1;
    EXPECT_EQ(lookupKeyword("SEQ", g_clauseKeywords, g_clauseIndex, nullptr), 0);
    EXPECT_EQ(lookupKeyword("SEQUENTIAL", g_clauseKeywords, g_clauseIndex, nullptr), sequential);
    g_clauseKeywordMode[0] = 0;
    // "KEY" is a prefix of KEY=, KEY>= and KEYED: ambiguous.
    EXPECT_EQ(lookupKeyword("KEY", g_clauseKeywords, g_clauseIndex, nullptr), 0);
    EXPECT_EQ(std::string(g_clauseKeywords[lookupKeyword("KEY>=", g_clauseKeywords, g_clauseIndex, nullptr)]), "KEY>=");
}

TEST(KeywordLookup, CodeToKeywordExceptions) {
    auto name = [](int code) { return std::string(g_clauseKeywords[g_codeToKeyword[code]]); };
    EXPECT_EQ(name(38), "FKEY");
    EXPECT_EQ(name(102), "FKEY");
    EXPECT_EQ(name(18), "USING");
    EXPECT_EQ(name(56), "EOF");
    EXPECT_EQ(name(63), "EXIT");
    EXPECT_EQ(name(37), "ATTN");
    EXPECT_EQ(g_codeToKeyword[16], 0);
}

TEST(CloseClause, OperandCountsSetTheItemKind) {
    struct Case {
        int operands;
        int error;
        uint8_t kind;
        int countByte;  // -1 none
    } cases[] = {{0, 0, 0x00, -1}, {1, 0, 0x80, -1}, {2, 0, 0xC0, 2}, {63, 0, 0xC0, 63}, {64, 1080, 0x00, -1}};
    for (auto& c : cases) {
        uint8_t buffer[200] = {};
        buffer[0] = 0xC0 | 13;  // stale kind bits are cleared
        for (int k = 0; k < c.operands; ++k) {
            buffer[1 + 2 * k] = uint8_t(k);
            buffer[2 + 2 * k] = 1;
        }
        uint8_t before[200];
        std::memcpy(before, buffer, sizeof before);
        uint8_t* start = buffer;
        uint8_t* code = buffer + 1 + 2 * c.operands;
        EXPECT_EQ(closeClause(start, code), c.error) << c.operands;
        if (c.error) {
            EXPECT_EQ(std::memcmp(before + 1, buffer + 1, sizeof before - 1), 0);
            continue;
        }
        EXPECT_EQ(buffer[0], c.kind | 13) << c.operands;
        int shift = c.countByte >= 0 ? 1 : 0;
        if (c.countByte >= 0) {
            EXPECT_EQ(buffer[1], c.countByte);
        }
        EXPECT_EQ(code, buffer + 1 + shift + 2 * c.operands);
        EXPECT_EQ(start, code);
        if (c.operands) {
            EXPECT_EQ(buffer[1 + shift + 2 * (c.operands - 1)], c.operands - 1);
        }
    }
}

TEST(Normalization, WordsAndTheirSourceLengths) {
    struct Case {
        const char* source;
        const char* word;
        int consumed;
    } cases[] = {
        {"print  a+ b", "PRINT", 5},
        {"  a+ b", "A+ B", 6},
        {"x = 1 and not y then", "X = 1 AND NOT Y", 15},
        {"'it''s', b", "'it''s'", 7},
        {"mat a = b", "MAT A = B", 9},
        {"a,b", "A", 1},
        {"f(a, b) c", "F(A, B)", 7},
        // Blanks before a separator inside parentheses stay inside the word.
        {"f(a , b) c", "F(A , B)", 8},
        {"( mat a$ , mat b ), c", "( MAT A$ , MAT B )", 18},
        {"a ,b", "A ", 2},
    };
    for (auto& c : cases) {
        char out[256] = {};
        EXPECT_EQ(normalizeSourceLine(c.source, out, sizeof out), c.consumed) << c.source;
        EXPECT_EQ(std::string(out), c.word) << c.source;
    }
    char out[256];
    EXPECT_EQ(normalizeSourceLine("\"abc", out, sizeof out), -1003);
    EXPECT_EQ(normalizeSourceLine("a)", out, sizeof out), -1020);
    EXPECT_EQ(normalizeSourceLine("(a", out, sizeof out), -1020);
    EXPECT_GT(normalizeSourceLine("a)", out, sizeof out, true), 0);
}

TEST(Normalization, AWordLongerThanTheBufferIsRefusedNotWrittenPast) {
    // An expression word, a quoted text and a run of operators, each far
    // longer than the buffer: -1060, and the bytes after the buffer untouched.
    const std::string longWord = "X=" + std::string(600, 'A');
    const std::string longQuote = "\"" + std::string(600, 'q') + "\"";
    const std::string longOperators = "A " + std::string(600, '=') + " B";
    for (const std::string& source : {longWord, longQuote, longOperators}) {
        struct {
            char out[256];
            char canary[64];
        } buffer;
        std::memset(buffer.canary, 0x5A, sizeof buffer.canary);
        EXPECT_EQ(normalizeSourceLine(source.c_str(), buffer.out, sizeof buffer.out), -1060) << source.substr(0, 8);
        EXPECT_EQ(std::string(buffer.canary, sizeof buffer.canary), std::string(sizeof buffer.canary, 0x5A));
    }
    // With room enough the same word is taken whole.
    std::vector<char> big(4096);
    EXPECT_EQ(normalizeSourceLine(longWord.c_str(), big.data(), int(big.size())), int(longWord.size()));
}

}  // namespace
