// The editor panes' view pieces: the column ruler over a real editing
// control (which cells it colours for each kind of selection, the View
// command that shows it) and the split view (a second pane on the same text,
// one undo history, documents closed under it).
#include "MainWindowFixture.h"

#include "dialogs/SynEditHighlighter.h"
#include "dialogs/SynEditStyler_wx.h"
#include "dialogs/SynRuler_wx.h"
#include "kw/kwSpeedBtns_wx.h"
#include "shell/InkoraEditorCollection.h"
#include "shell/InkoraActions_wx.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/menu.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/utils.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

using namespace inkora;

namespace {

void SaveScreen(wxWindow* window, const std::string& name);

const wxColour PLAIN(255, 255, 255);
const wxColour SELECTED(0, 0, 200);

class RulerTest : public ::testing::Test {
protected:
    void SetUp() override {
        frame = new wxFrame(nullptr, wxID_ANY, "ruler", wxPoint(0, 0), wxSize(700, 300));
        ruler = new TSynEditRuler(frame);
        stc = new wxStyledTextCtrl(frame, wxID_ANY);
        stc->StyleSetFaceName(wxSTC_STYLE_DEFAULT, "DejaVu Sans Mono");
        stc->StyleSetSize(wxSTC_STYLE_DEFAULT, 10);
        stc->StyleClearAll();
        stc->SetMarginWidth(0, 40);
        stc->SetMarginWidth(1, 0);
        auto* column = new wxBoxSizer(wxVERTICAL);
        column->Add(ruler, 0, wxEXPAND);
        column->Add(stc, 1, wxEXPAND);
        frame->SetSizer(column);
        frame->Show();
        frame->Layout();
        stc->SetText(std::string(60, 'x') + "\n" + std::string(60, 'y') + "\n" + std::string(60, 'z') + "\n");
        ruler->SetSynEdit(stc);
        ruler->SetColor(PLAIN);
        ruler->SetSelectColor(SELECTED);
        ruler->SetShowSelection(true);
        Pump();
    }
    void TearDown() override {
        frame->Destroy();
        Pump();
    }
    static void Pump() {
        for (int i = 0; i < 3; ++i) {
            wxTheApp->Yield(true);
            wxTheApp->ProcessIdle();
        }
    }
    // The ruler painted into an image.
    wxImage Painted() {
        const wxSize size = ruler->GetClientSize();
        wxBitmap bitmap(size);
        {
            wxMemoryDC dc(bitmap);
            dc.SetBackground(*wxBLACK_BRUSH);
            dc.Clear();
            ruler->PaintTo(dc, size);
        }
        return bitmap.ConvertToImage();
    }
    // The colour of the cell of a (1-based) column, sampled above the ticks.
    wxColour CellColour(const wxImage& image, int column) {
        const int w = stc->TextWidth(wxSTC_STYLE_DEFAULT, "M");
        const int x = 40 + (column - 1) * w + w / 2 + 1;
        const int y = image.GetHeight() - 2;  // below the numbers, beside the short ticks
        return wxColour(image.GetRed(x, y), image.GetGreen(x, y), image.GetBlue(x, y));
    }
    std::string ColouredColumns(const wxImage& image, int upTo) {
        std::string cells;
        for (int column = 1; column <= upTo; ++column) cells += CellColour(image, column) == SELECTED ? '#' : '.';
        return cells;
    }

    wxFrame* frame = nullptr;
    wxStyledTextCtrl* stc = nullptr;
    TSynEditRuler* ruler = nullptr;
};

TEST_F(RulerTest, SelectionsColourTheirColumns) {
    // Nothing selected: every cell plain.
    EXPECT_EQ(ColouredColumns(Painted(), 14), "..............");
    // One line, columns 3 to 6 (the end column excluded).
    stc->SetSelection(2, 6);
    EXPECT_EQ(ColouredColumns(Painted(), 14), "..####........");
    // From column 10 of one line to column 3 of the next: 1-2 and from 10 on.
    stc->SetSelection(9, stc->PositionFromLine(1) + 2);
    EXPECT_EQ(ColouredColumns(Painted(), 14), "##.......#####");
    // A column selection: exactly its columns.
    stc->SetRectangularSelectionAnchor(4);
    stc->SetRectangularSelectionCaret(stc->PositionFromLine(2) + 8);
    ASSERT_EQ(stc->GetSelectionMode(), wxSTC_SEL_RECTANGLE);
    EXPECT_EQ(ColouredColumns(Painted(), 14), "....####......");
    // A line selection: every cell.
    stc->SetSelectionMode(wxSTC_SEL_LINES);
    stc->SetSelection(stc->PositionFromLine(1), stc->PositionFromLine(2));
    EXPECT_EQ(ColouredColumns(Painted(), 14), "##############");
    // Not shown: plain again.
    ruler->SetShowSelection(false);
    EXPECT_EQ(ColouredColumns(Painted(), 14), "..............");
}

TEST_F(RulerTest, WithoutAnEditorNothingIsPainted) {
    ruler->SetSynEdit(nullptr);
    const wxImage image = Painted();
    EXPECT_EQ(wxColour(image.GetRed(50, 5), image.GetGreen(50, 5), image.GetBlue(50, 5)), *wxBLACK);
}

TEST_F(RulerTest, TheEditorGoingFirstIsForgotten) {
    stc->Destroy();
    Pump();
    EXPECT_EQ(ruler->SynEdit(), nullptr);
}

class RulerInTheWindow : public testing_support::MainWindowTest {};

TEST_F(RulerInTheWindow, TheViewCommandShowsAndHidesIt) {
    ASSERT_NE(form->Ruler(), nullptr);
    EXPECT_FALSE(form->Ruler()->IsShown());  // ShowRuler is off by default
    form->ActionList().Execute("ViewToggleRuler");
    Pump();
    EXPECT_TRUE(form->Ruler()->IsShown());
    EXPECT_GT(form->Ruler()->GetSize().GetHeight(), 20);
    EXPECT_EQ(form->Ruler()->SynEdit(), form->ActiveEditor().Editor);
    // For a person: the ruler over a selection.
    const std::string program = folder.Home() / "ruler.lms";
    testing_support::WriteFile(program, "00010 PRINT \"A ruler over the columns\"\r\n");
    form->OpenFiles(program, false);
    Pump();
    form->ActiveEditor().Editor->SetSelection(6, 11);
    for (int i = 0; i < 20; ++i) {
        Pump();
        wxMilliSleep(10);
    }
    SaveScreen(form, "ruler.png");
    form->ActionList().Execute("ViewToggleRuler");
    Pump();
    EXPECT_FALSE(form->Ruler()->IsShown());
}

}  // namespace

namespace {

// The main window as it is now, into the artefact folder for a person.
void SaveScreen(wxWindow* window, const std::string& name) {
    const char* artefacts = std::getenv("INKORALM_ARTEFACTS");
    const wxRect area = window->GetScreenRect();
    if (artefacts == nullptr) return;
    const std::string command = "import -window root -crop " + std::to_string(area.width) + "x" +
                                std::to_string(area.height) + "+" + std::to_string(area.x) + "+" +
                                std::to_string(area.y) + " +repage '" + artefacts + "/" + name + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot %s\n", name.c_str());
}

// The split view: a second pane on the same document.
class SplitView : public testing_support::MainWindowTest {
protected:
    std::string Open(const std::string& name, const std::string& text) {
        const std::string path = folder.Home() / name;
        testing_support::WriteFile(path, text);
        form->OpenFiles(path, false);
        Pump();
        return path;
    }
    std::string TextOf(wxStyledTextCtrl* editor) { return editor->GetText().ToStdString(); }
};

TEST_F(SplitView, AnEditInTheSplitPaneIsUndoneFromThePrimaryPane) {
    Open("split.lms", "00010 PRINT 1\r\n");
    wxStyledTextCtrl* primary = form->PrimaryEditor().Editor;
    wxStyledTextCtrl* secondary = form->SecondaryEditor().Editor;
    form->ActionList().Execute("ViewSplitViewHorizontal");
    Pump();
    ASSERT_TRUE(form->IsSplitViewVisible());
    EXPECT_EQ(&form->ActiveEditor(), &form->SecondaryEditor());
    EXPECT_EQ(form->SecondaryEditor().Document, form->PrimaryEditor().Document);
    EXPECT_EQ(TextOf(secondary), TextOf(primary));
    EXPECT_GT(secondary->GetScreenRect().GetTop(), primary->GetScreenRect().GetTop());  // below it

    secondary->GotoPos(secondary->GetLength());
    secondary->AddText("00020 END\r\n");
    Pump();
    EXPECT_EQ(TextOf(primary), "00010 PRINT 1\r\n00020 END\r\n");  // one text
    form->ActionList().Execute("ViewToggleSplitViews");
    Pump();
    ASSERT_EQ(&form->ActiveEditor(), &form->PrimaryEditor());
    ASSERT_TRUE(primary->CanUndo());
    primary->Undo();
    Pump();
    EXPECT_EQ(TextOf(primary), "00010 PRINT 1\r\n");
    EXPECT_EQ(TextOf(secondary), "00010 PRINT 1\r\n");
    for (int i = 0; i < 10; ++i) {
        Pump();
        wxMilliSleep(10);
    }
    SaveScreen(form, "split-view.png");

    form->ActionList().Execute("ViewCancelSplitView");
    Pump();
    EXPECT_FALSE(form->IsSplitViewVisible());
    EXPECT_EQ(&form->ActiveEditor(), &form->PrimaryEditor());
    EXPECT_EQ(form->SecondaryEditor().Document, nullptr);
}

TEST_F(SplitView, ACtrlClickInTheOtherPaneActsThere) {
    Open("jump.lms", "00010 GOTO 00030\r\n00020 REM\r\n00030 END\r\n");
    form->ActionList().Execute("ViewSplitViewHorizontal");
    Pump();
    form->ActivateEditor(form->PrimaryEditor());
    wxStyledTextCtrl* secondary = form->SecondaryEditor().Editor;
    wxPoint at = secondary->PointFromPosition(13);  // in "00030" of the first line
    at.y += secondary->TextHeight(0) / 2;
    wxMouseEvent click(wxEVT_LEFT_DOWN);
    click.SetPosition(at);
    click.SetControlDown(true);
    click.SetEventObject(secondary);
    secondary->GetEventHandler()->ProcessEvent(click);
    EXPECT_EQ(&form->ActiveEditor(), &form->SecondaryEditor());
    EXPECT_EQ(secondary->GetCurrentLine(), 2);
}

TEST_F(SplitView, EachPaneHasItsOwnHighlighterButton) {
    Open("colours.lms", "00010 PRINT \"A\"\r\n");
    TInkoraEditorCollectionItem* document = form->GetActiveDocument();
    TSynCustomHighlighter* own = document->Highlighter;
    kw::TkwSpeedButtonCtrl* button = form->PrimaryEditor().HighlighterButton;
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->GetLabel(), "Default");
    const std::vector<std::string> languages = form->HighlighterLanguages();
    ASSERT_GT(languages.size(), 40u);
    EXPECT_NE(std::find(languages.begin(), languages.end(), "Lumora!"), languages.end());
    EXPECT_EQ(std::set<std::string>(languages.begin(), languages.end()).size(), languages.size());  // each once
    // Another highlighter on this pane only; the document keeps its own.
    form->SelectHighlighter("Text");
    EXPECT_EQ(button->GetLabel(), "Text");
    EXPECT_NE(form->Styler()->Highlighter(), own);
    EXPECT_EQ(document->Highlighter, own);
    form->ActionList().Execute("ViewSplitViewVertical");
    Pump();
    EXPECT_EQ(form->SecondaryEditor().HighlighterButton->GetLabel(), "Default");
    EXPECT_EQ(form->Styler()->Highlighter(), own);  // the split pane paints with the document's
    EXPECT_EQ(button->GetLabel(), "Text");
    form->ActivateEditor(form->PrimaryEditor());
    form->SelectHighlighter("Default");
    EXPECT_EQ(button->GetLabel(), "Default");
    EXPECT_EQ(form->Styler()->Highlighter(), own);
    form->SelectHighlighter("no such language");  // the document's own
    EXPECT_EQ(form->Styler()->Highlighter(), own);

    // View > Highlighter offers the same choice.
    TAction* action = form->ActionList().Find("ViewHighlighter");
    ASSERT_TRUE(action != nullptr && action->Submenu != nullptr);
    wxMenu* menu = action->Submenu;
    EXPECT_EQ(menu->GetMenuItemCount(), languages.size() + 2);  // "Default", a separator, the languages
    const int text = menu->FindItem("Text");
    ASSERT_NE(text, wxNOT_FOUND);
    wxCommandEvent choose(wxEVT_MENU, text);
    menu->ProcessEvent(choose);
    EXPECT_EQ(button->GetLabel(), "Text");
    EXPECT_NE(form->Styler()->Highlighter(), own);
    wxCommandEvent back(wxEVT_MENU, menu->FindItem("Default"));
    menu->ProcessEvent(back);
    EXPECT_EQ(form->Styler()->Highlighter(), own);
}

TEST_F(SplitView, EachPaneShowsItsOwnDocumentAndAClosedOneClosesTheSplit) {
    Open("one.lms", "00010 REM one\r\n");
    Open("two.txt", "two\n");
    form->ActionList().Execute("ViewSplitViewVertical");
    Pump();
    ASSERT_TRUE(form->IsSplitViewVisible());
    wxStyledTextCtrl* primary = form->PrimaryEditor().Editor;
    wxStyledTextCtrl* secondary = form->SecondaryEditor().Editor;
    EXPECT_GT(secondary->GetScreenRect().GetLeft(), primary->GetScreenRect().GetLeft());  // beside it
    // The split pane switches to the first document; the primary keeps the second.
    form->ShowDocument(true, 0, true);
    Pump();
    EXPECT_EQ(TextOf(secondary), "00010 REM one\r\n");
    EXPECT_EQ(TextOf(primary), "two\n");
    EXPECT_EQ(form->StatusTexts()[4], "Lumora!");
    form->ActivateEditor(form->PrimaryEditor());
    EXPECT_EQ(form->StatusTexts()[4], "Text");
    // Closing the split pane's document there shows the other one in it.
    form->ActivateEditor(form->SecondaryEditor());
    form->ActionList().Execute("FileClose");
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_EQ(form->Documents().Count(), 1);
    EXPECT_EQ(TextOf(secondary), "two\n");
    EXPECT_EQ(form->SecondaryEditor().Document, form->Documents().GetItem(0));
    // Closing the primary pane's document from the split pane closes the split
    // view; the split pane's document stays, now in the primary pane.
    Open("three.txt", "three\n");
    form->ShowDocument(true, 0, true);  // the split pane shows "two" again
    form->ActivateEditor(form->PrimaryEditor());
    form->ShowDocument(true, 1, true);  // the primary shows "three"
    form->ActivateEditor(form->SecondaryEditor());
    ASSERT_TRUE(form->IsSplitViewVisible());
    form->CloseDocument(1, false);
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_FALSE(form->IsSplitViewVisible());
    EXPECT_EQ(&form->ActiveEditor(), &form->PrimaryEditor());
    EXPECT_EQ(TextOf(primary), "two\n");
    EXPECT_EQ(form->PrimaryEditor().Document, form->Documents().GetItem(0));
    form->ActionList().Execute("ViewSplitViewVertical");
    Pump();

    // Closing every document closes the split view: no pane keeps a document that is gone.
    form->ActivateEditor(form->PrimaryEditor());
    Open("three.txt", "three\n");
    ASSERT_EQ(form->Documents().Count(), 2);
    form->ActionList().Execute("FileCloseAll");
    for (int i = 0; i < 5; ++i) Pump();
    EXPECT_FALSE(form->IsSplitViewVisible());
    EXPECT_EQ(form->SecondaryEditor().Document, nullptr);
}

}  // namespace
