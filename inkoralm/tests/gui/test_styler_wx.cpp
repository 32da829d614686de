// The styling adapter on a real wxStyledTextCtrl under Xvfb: a large Lumora
// file styled as the headless tokenizer sees it, typing that opens and
// closes a string, attribute changes, and the colours on the screen.
#include "dialogs/SynEditStyler_wx.h"

#include "kw/kwCp1252.h"
#include "lumora/SynHighlighterLM.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/filename.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/stc/stc.h>
#include <wx/uiaction.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <map>
#include <random>
#include <set>

using namespace inkora;

namespace {

// A generated Lumora program: line numbers 1..count, every construct the
// tokenizer knows, CP1252 letters, and double-quoted strings only (one of
// them running over a line end).
std::string generateProgram(int count) {
    std::string text;
    char line[200];
    for (int n = 1; n <= count; ++n) {
        switch (n % 9) {
            case 0:
                std::snprintf(line, sizeof line, "%05d LET X%d=%d+Y%d*2.5E-3 ! comment %d", n, n, n, n % 7,
                              n);
                break;
            case 1:
                std::snprintf(line, sizeof line, "%05d PRINT #%d,FIELDS \"%d,%d,C 10\": A$(%d)", n, n % 5 + 1,
                              n % 24, n % 80, n % 9);
                break;
            case 2: std::snprintf(line, sizeof line, "%05d L%d: FORM C 10,N 5", n, n); break;
            case 3:
                std::snprintf(line, sizeof line, "%05d IF CMDKEY=%d THEN GOTO %05d", n, n % 10,
                              n > 1 ? n - 1 : 1);
                break;
            case 4: std::snprintf(line, sizeof line, "%05d REM note number %d", n, n); break;
            case 5: std::snprintf(line, sizeof line, "%05d DEF FNA%d(X)=X**2 !:", n, n); break;
            case 6: std::snprintf(line, sizeof line, "      LIBRARY \"lib%d\": FNX%d", n, n); break;
            case 7:
                std::snprintf(line, sizeof line, "%05d DIM NAME$*30, Q(%d) ! caf\xe9 \x80", n, n % 50);
                break;
            case 8:
                std::snprintf(line, sizeof line, "%05d PRINT \"open %d\r\nrest of it\" ! closed", n, n);
                break;
        }
        text += line;
        text += "\r\n";
    }
    return text;
}

// The style bytes of the whole document.
std::string documentStyles(wxStyledTextCtrl& stc) {
    wxMemoryBuffer pairs = stc.GetStyledText(0, stc.GetLength());
    std::string styles(pairs.GetDataLen() / 2, '\0');
    const char* data = static_cast<const char*>(pairs.GetData());
    for (size_t i = 0; i < styles.size(); ++i) styles[i] = data[2 * i + 1];
    return styles;
}

// Handles what is pending, idle work included (windows destroyed go then).
void pump() {
    for (int i = 0; i < 5; ++i) {
        wxTheApp->Yield(true);
        wxTheApp->ProcessIdle();
    }
}

// Pumps until the condition holds, at most about two seconds.
template <class Condition>
bool pumpUntil(Condition condition) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

class StylerTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "styler", wxPoint(0, 0), wxSize(900, 700));
        stc = new wxStyledTextCtrl(frame, wxID_ANY);
        stc->StyleSetFaceName(wxSTC_STYLE_DEFAULT, "DejaVu Sans Mono");
        stc->StyleSetSize(wxSTC_STYLE_DEFAULT, 11);
        stc->SetEOLMode(wxSTC_EOL_CRLF);
        frame->Show();
        styler = std::make_unique<TSynEditStyler>(stc);
        pump();
    }
    void TearDown() override {
        styler.reset();
        frame->Hide();
        frame->Destroy();
        pump();
    }
    void Open(const std::string& cp1252) {
        // Raw bytes: the text may hold NUL bytes.
        std::string utf8 = kw::cp1252ToUtf8(cp1252);
        stc->ClearAll();
        stc->AddTextRaw(utf8.data(), int(utf8.size()));
        stc->Colourise(0, -1);
    }

    wxFrame* frame = nullptr;
    wxStyledTextCtrl* stc = nullptr;
    std::unique_ptr<TSynEditStyler> styler;
};

TEST_F(StylerTest, ALargeFileIsStyledAsTheTokenizerSeesIt) {
    TSynLumoraSyn lumora;
    styler->SetHighlighter(&lumora);
    std::string program = generateProgram(50000);
    Open(program);
    ASSERT_EQ(stc->GetLineCount(), 50000 + 50000 / 9 + 1);
    std::string styles = documentStyles(*stc);
    ASSERT_EQ(styles.size(), size_t(stc->GetLength()));

    // The headless tokenizer over the same lines, with the range carried.
    std::vector<std::string> lines;
    for (size_t start = 0; start < program.size();) {
        size_t end = program.find("\r\n", start);
        lines.push_back(program.substr(start, end - start));
        start = end + 2;
    }
    std::vector<intptr_t> rangeAtStart(lines.size());
    TSynLumoraSyn headless;
    headless.ResetRange();
    for (size_t i = 0; i < lines.size(); ++i) {
        rangeAtStart[i] = headless.GetRange();
        headless.SetLine(lines[i], int(i));
        headless.NextToEol();
    }
    std::mt19937 random(4711);
    std::uniform_int_distribution<size_t> pick(0, lines.size() - 1);
    std::map<int, int> kindOfStyle;
    int tokens = 0;
    for (int sample = 0; sample < 200; ++sample) {
        size_t line = pick(random);
        int lineStart = stc->PositionFromLine(int(line));
        headless.SetRange(rangeAtStart[line]);
        headless.SetLine(lines[line], int(line));
        while (!headless.GetEol()) {
            size_t at = size_t(lineStart) + kw::utf8OffsetOfByte(lines[line], size_t(headless.GetTokenPos()));
            int style = static_cast<unsigned char>(styles[at]);
            // The attached highlighter's attribute of the same name.
            TSynHighlighterAttributes* attribute = headless.GetTokenAttribute();
            int expected = 0;
            for (int i = 0; attribute != nullptr && i < lumora.GetAttribCount(); ++i)
                if (lumora.GetAttribute(i)->Name() == attribute->Name())
                    expected = styler->StyleOf(lumora.GetAttribute(i));
            ASSERT_NE(expected, 0);
            ASSERT_EQ(style, expected) << "line " << line << " token \"" << headless.GetToken() << "\" kind "
                                       << headless.GetTokenKind();
            // Each style stands for one painted kind of token.
            auto [entry, added] = kindOfStyle.emplace(style, headless.GetTokenKind());
            if (!added && entry->second != headless.GetTokenKind()) {
                const std::set<std::pair<int, int>> sharing = {
                    {tkLineComment, tkRemComment}, {tkIdentifier, tkUnknown}, {tkFuncDef, tkLibFuncDef}};
                int kind = headless.GetTokenKind();
                std::pair<int, int> pair(std::min(entry->second, kind), std::max(entry->second, kind));
                EXPECT_TRUE(sharing.count(pair))
                    << "style " << style << " for kinds " << pair.first << ", " << pair.second;
            }
            ++tokens;
            headless.Next();
        }
    }
    EXPECT_GT(tokens, 1500);
    EXPECT_GE(kindOfStyle.size(), 12u);
}

TEST_F(StylerTest, TypingAQuoteRestylesToTheEndAndClosingItRestores) {
    TSynLumoraSyn lumora;
    styler->SetHighlighter(&lumora);
    std::string program = generateProgram(50000);
    Open(program);
    std::string before = documentStyles(*stc);
    const int stringStyle = styler->StyleOf(lumora.StringAttri);

    // The caret on line 10, after the line number and its blank.
    int quoteAt = stc->PositionFromLine(9) + 6;
    stc->SetFocus();
    stc->GotoPos(quoteAt);
    pump();
    wxUIActionSimulator simulator;
    int length = stc->GetLength();
    simulator.Char('\'');
    ASSERT_TRUE(pumpUntil([&] { return stc->GetLength() == length + 1; }))
        << "the key did not reach the control";
    ASSERT_EQ(stc->GetCharAt(quoteAt), '\'');
    // What the view needs was styled on the way; the rest follows as it is reached.
    stc->GotoLine(stc->GetLineCount() - 1);
    pump();
    stc->Colourise(stc->GetEndStyled(), -1);
    std::string open = documentStyles(*stc);
    ASSERT_EQ(open.compare(0, size_t(quoteAt), before, 0, size_t(quoteAt)), 0);
    std::string text = stc->GetTextRaw().data();
    for (size_t i = size_t(quoteAt); i < open.size(); ++i) {
        bool lineEnd = text[i] == '\r' || text[i] == '\n';
        ASSERT_EQ(int(static_cast<unsigned char>(open[i])), lineEnd ? 0 : stringStyle) << "at " << i;
    }

    // The closing quote right after: everything after it is as before.
    stc->GotoPos(quoteAt + 1);
    simulator.Char('\'');
    ASSERT_TRUE(pumpUntil([&] { return stc->GetLength() == length + 2; }));
    stc->Colourise(stc->GetEndStyled(), -1);
    std::string closed = documentStyles(*stc);
    EXPECT_EQ(closed.substr(0, size_t(quoteAt)), before.substr(0, size_t(quoteAt)));
    EXPECT_EQ(closed.substr(size_t(quoteAt), 2), std::string(2, char(stringStyle)));
    EXPECT_TRUE(closed.compare(size_t(quoteAt) + 2, std::string::npos, before, size_t(quoteAt),
                               std::string::npos) == 0);
}

TEST_F(StylerTest, AttributeChangesRestyleAndDetachingClears) {
    auto lumora = std::make_unique<TSynLumoraSyn>();
    styler->SetHighlighter(lumora.get());
    Open("00010 PRINT X\r\n00020 ! note\r\n");
    int keyStyle = styler->StyleOf(lumora->KeyAttri);
    EXPECT_EQ(stc->GetStyleAt(6), keyStyle);
    EXPECT_TRUE(stc->StyleGetBold(keyStyle));
    EXPECT_TRUE(stc->StyleGetItalic(styler->StyleOf(lumora->CommentAttri)));
    EXPECT_EQ(stc->StyleGetForeground(styler->StyleOf(lumora->CommentAttri)), wxColour(0, 0, 128));
    // Colours without a value of their own are the editor's.
    EXPECT_EQ(stc->StyleGetForeground(styler->StyleOf(lumora->NumberAttri)),
              stc->StyleGetForeground(wxSTC_STYLE_DEFAULT));
    lumora->KeyAttri->SetForeground(kw::clRed);
    EXPECT_EQ(stc->StyleGetForeground(keyStyle), wxColour(255, 0, 0));
    lumora->SetActiveLineColor(kw::clYellow);
    EXPECT_TRUE(stc->GetCaretLineVisible());
    EXPECT_EQ(stc->GetCaretLineBackground(), wxColour(255, 255, 0));
    // User words take effect at the next styling.
    lumora->AddUserWords({"X"});
    lumora->NotifyChange();
    stc->Colourise(0, -1);
    EXPECT_EQ(stc->GetStyleAt(12), keyStyle);
    // A disabled highlighter paints nothing.
    lumora->SetEnabled(false);
    stc->Colourise(0, -1);
    EXPECT_EQ(stc->GetStyleAt(6), 0);
    lumora->SetEnabled(true);
    stc->Colourise(0, -1);
    EXPECT_EQ(stc->GetStyleAt(6), keyStyle);
    // A highlighter that goes away leaves plain text behind.
    lumora.reset();
    EXPECT_EQ(styler->Highlighter(), nullptr);
    EXPECT_EQ(stc->GetLexer(), wxSTC_LEX_NULL);
    EXPECT_FALSE(stc->GetCaretLineVisible());
    stc->Colourise(0, -1);
    EXPECT_EQ(stc->GetStyleAt(6), 0);
}

TEST_F(StylerTest, BadTextIsStyledWithoutHarm) {
    TSynLumoraSyn lumora;
    styler->SetHighlighter(&lumora);
    // A 1 MB line, NUL bytes, lone carriage returns.
    std::string text = "00010 A$=\"" + std::string(1 << 20, 'x') + "\"\r\n";
    text += std::string("00020 B\0C\r00030 PRINT\r\n", 24);
    Open(text);
    EXPECT_EQ(stc->GetLineCount(), 4);
    int third = stc->PositionFromLine(2);
    EXPECT_EQ(stc->GetStyleAt(third), styler->StyleOf(lumora.LineNumberAttri));  // after the lone CR
    EXPECT_EQ(stc->GetStyleAt(third + 6), styler->StyleOf(lumora.KeyAttri));
    int second = stc->PositionFromLine(1);
    EXPECT_EQ(stc->GetStyleAt(second + 8), styler->StyleOf(lumora.IdentifierAttri));  // C after the NUL
    EXPECT_EQ(stc->GetStyleAt((1 << 20) + 5), styler->StyleOf(lumora.StringAttri));
    EXPECT_EQ(styler->GetLineRange(1), rsNone);
}

// What the control shows, read back from the X server (ImageMagick's
// import; the toolkit's screen context keeps the first picture it took);
// kept as an artefact for a person to look at.
wxImage Screenshot(wxStyledTextCtrl& stc, const char* name) {
    stc.Refresh();
    stc.Update();
    // The toolkit draws on its frame clock: let it run a few frames.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    while (std::chrono::steady_clock::now() < until) {
        pump();
        wxMilliSleep(10);
    }
    wxPoint origin = stc.GetScreenPosition();
    wxSize size = stc.GetClientSize();
    const char* artefacts = std::getenv("INKORALM_ARTEFACTS");
    std::string folder = artefacts != nullptr ? artefacts : wxFileName::GetTempDir().ToStdString();
    wxFileName::Mkdir(folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL);
    std::string file = folder + "/" + name;
    std::string command = "import -window root -crop " + std::to_string(size.x) + "x" + std::to_string(size.y) + "+" +
                          std::to_string(origin.x) + "+" + std::to_string(origin.y) + " +repage '" + file + "'";
    wxImage image;
    if (std::system(command.c_str()) == 0) image.LoadFile(file, wxBITMAP_TYPE_PNG);
    return image;
}

// The pixels of one text line that pass a test.
template <class Test>
int CountPixels(const wxImage& image, wxStyledTextCtrl& stc, int line, Test test) {
    int height = stc.TextHeight(0), found = 0;
    for (int y = line * height; y < (line + 1) * height && y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x)
            if (test(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y))) ++found;
    return found;
}

TEST_F(StylerTest, ColoursReachTheScreen) {
    TSynLumoraSyn lumora;
    lumora.KeyAttri->SetForeground(kw::clRed);
    lumora.StringAttri->SetForeground(kw::clBlue);
    styler->SetHighlighter(&lumora);
    Open("00010 PRINT PRINT PRINT PRINT\r\n00020 A$=\"string string string\"\r\n00030 X=1 ! plain\r\n");
    wxImage image = Screenshot(*stc, "styler_colours.png");
    auto red = [](int r, int g, int b) { return r > 200 && g < 80 && b < 80; };
    auto blue = [](int r, int g, int b) { return b > 200 && r < 80 && g < 80; };
    EXPECT_GT(CountPixels(image, *stc, 0, red), 50);  // the keywords
    EXPECT_EQ(CountPixels(image, *stc, 0, blue), 0);
    EXPECT_GT(CountPixels(image, *stc, 1, blue), 50);  // the string
    EXPECT_EQ(CountPixels(image, *stc, 2, red), 0);
    EXPECT_EQ(CountPixels(image, *stc, 2, blue), 0);
}

TEST_F(StylerTest, SameIdentifiersKeepTheirBackgroundOnTheCaretLine) {
    TSynLumoraSyn lumora;
    lumora.SetActiveLineColor(kw::clYellow);
    lumora.SameIdentAttribute()->SetBackground(kw::clLime);
    lumora.SetSameIdentifierWord("total");
    lumora.SetHighlightSameIdentifier(true);
    styler->SetHighlighter(&lumora);
    Open("00010 TOTAL=TOTAL+1\r\n00020 TOTAL=0\r\n00030 X=1\r\n");
    stc->GotoPos(0);
    wxImage image = Screenshot(*stc, "styler_same_identifier.png");
    auto lime = [](int r, int g, int b) { return g > 200 && r < 60 && b < 60; };
    auto yellow = [](int r, int g, int b) { return r > 200 && g > 200 && b < 60; };
    // The caret line: its colour around the words, the words' own colour under them.
    EXPECT_GT(CountPixels(image, *stc, 0, yellow), 200);
    EXPECT_GT(CountPixels(image, *stc, 0, lime), 100);
    EXPECT_GT(CountPixels(image, *stc, 1, lime), 50);
    EXPECT_EQ(CountPixels(image, *stc, 1, yellow), 0);
    EXPECT_EQ(CountPixels(image, *stc, 2, lime), 0);
    // Switched off: the boxes go with the next styling.
    lumora.SetHighlightSameIdentifier(false);
    image = Screenshot(*stc, "styler_same_identifier_off.png");
    EXPECT_EQ(CountPixels(image, *stc, 0, lime), 0);
    EXPECT_EQ(CountPixels(image, *stc, 1, lime), 0);
}

}  // namespace
