// Grid, list and combo box controls on a real display (Xvfb): what the
// program reads back after real clicks and keystrokes (XTest through the
// toolkit's input simulator), and the pixels the grid draws.
#include "combocontrol.h"
#include "gridcontrol.h"
#include "textcodec.h"

#include "gui_test_support.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/dcscreen.h>
#include <wx/frame.h>
#include <wx/image.h>
#include <wx/filefn.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/uiaction.h>
#include <wx/utils.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

using namespace lmclient;
using namespace lmclient::wx;
using guitest::screenPixel;
using guitest::settle;
using guitest::waitFor;

namespace {

ProgramValue numbers(std::vector<double> v) {
    ProgramValue p;
    p.flags = 1;
    p.dimensions = {int32_t(v.size())};
    p.numbers = std::move(v);
    return p;
}

ProgramValue strings(std::vector<std::string> v, int maxLength = 20) {
    ProgramValue p;
    p.flags = 1 | ProgramValue::STRING;
    p.maxLength = maxLength;
    p.dimensions = {int32_t(v.size())};
    p.strings = std::move(v);
    return p;
}

int show(MultiCellModel& m, uint32_t use, std::vector<ProgramValue*> arrays, uint32_t flags = 0) {
    MultiDataField f;
    f.use = use;
    f.flags = flags;
    f.arrays = std::move(arrays);
    return m.showData(f);
}

// A screenshot of the window for a person to look at (never compared), taken
// from the X server by ImageMagick's import.
void keepScreenshot(wxWindow* window, const std::string& name) {
    const char* folder = std::getenv("LM_CLIENT_GUI_ARTEFACTS");
    if (!folder) return;
    if (!wxDirExists(folder)) wxMkdir(folder);
    wxRect r = window->GetScreenRect();
    std::string command = "import -window root -crop " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                          "+" + std::to_string(r.x) + "+" + std::to_string(r.y) + " '" + folder + "/" + name +
                          ".png' 2>/dev/null";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "no screenshot %s\n", name.c_str());
}

// A frame with one control; closed at the end of each test.
class ControlFrame : public ::testing::Test {
  protected:
    void SetUp() override {
        frame_ = new wxFrame(nullptr, wxID_ANY, "controls", wxPoint(50, 50), wxSize(640, 480));
        frame_->Show();
        ASSERT_TRUE(waitFor([&] { return frame_->IsShownOnScreen(); }));
    }
    void TearDown() override {
        frame_->Destroy();
        ASSERT_TRUE(waitFor([] { return wxTopLevelWindows.empty(); }));
    }
    // A cell's centre on the screen.
    wxPoint cellCentre(GridControl* g, int row, int col) {
        wxRect r = g->grid()->CellToRect(row, col);
        wxPoint p = g->grid()->GetGridWindow()->ClientToScreen(r.GetPosition());
        int x0 = 0, y0 = 0;
        g->grid()->CalcScrolledPosition(0, 0, &x0, &y0);
        return wxPoint(p.x + x0 + r.width / 2, p.y + y0 + r.height / 2);
    }
    wxFrame* frame_ = nullptr;
};

// Three columns and 1,000 rows loaded with "=".
GridControl* thousandRows(wxWindow* parent) {
    GridControl* g = makeGridControl(parent, wxPoint(0, 0), wxSize(600, 400));
    g->setIndexBase(1);
    ProgramValue h = strings({"Id", "Name", "Price"}), w = numbers({6, 12, 10}),
                 s = strings({"N 6", "C 12", "N 10.2"});
    EXPECT_EQ(show(*g, MD_HEADERS, {&h, &w, &s}), 0);
    ProgramValue data = numbers({});
    ProgramValue ids = numbers({}), names = strings({}), prices = numbers({});
    for (int r = 0; r < 1000; ++r) {
        ids.numbers.push_back(r + 1);
        names.strings.push_back("item" + std::to_string((r * 7919) % 1000));
        prices.numbers.push_back((r * 37) % 500 / 4.0);
    }
    ids.dimensions = names.dimensions = prices.dimensions = {1000};
    EXPECT_EQ(show(*g, MD_CONTENTS, {&ids, &names, &prices}), 0);
    return g;
}

// A combo box filled with "=" from the items (f is the transfer).
ComboControl* fruitCombo(wxWindow* parent, ProgramValue& items, MultiDataField& f) {
    ComboControl* combo = makeComboControl(parent, wxPoint(10, 10), wxSize(200, -1), 20, false);
    f.use = MD_CONTENTS;
    f.arrays = {&items};
    EXPECT_EQ(combo->showData(f), 0);
    return combo;
}

}  // namespace

TEST_F(ControlFrame, GridEditOfOneCellChangesExactlyThatElement) {
    GridControl* g = thousandRows(frame_);
    frame_->Layout();
    EXPECT_EQ(g->grid()->GetNumberRows(), 1000);
    EXPECT_EQ(g->grid()->GetNumberCols(), 3);
    EXPECT_EQ(fromWx(g->grid()->GetCellValue(2, 1)), "item" + std::to_string((2 * 7919) % 1000));
    EXPECT_EQ(fromWx(g->grid()->GetColLabelValue(2)), "Price");
    MultiDataField input;
    input.use = MD_CELL;
    input.readMode = RM_ALL;
    ASSERT_EQ(g->prepareInput(input), 0);
    settle();

    // The user double-clicks row 3's name, types a new one and presses Return.
    wxUIActionSimulator user;
    g->grid()->SetFocus();
    user.MouseMove(cellCentre(g, 2, 1));
    settle();
    user.MouseDblClick();
    ASSERT_TRUE(waitFor([&] { return g->grid()->IsCellEditControlShown(); }));
    user.KeyDown(WXK_END);
    user.KeyUp(WXK_END);
    for (int i = 0; i < 12; ++i) {
        user.KeyDown(WXK_BACK);
        user.KeyUp(WXK_BACK);
    }
    user.Text("pear");
    user.Char(WXK_RETURN);
    ASSERT_TRUE(waitFor([&] { return !g->changedCells().empty(); }));
    keepScreenshot(frame_, "grid_edit");

    // RINPUT reads the whole table back: only that element differs.
    ProgramValue ids = numbers({0}), names = strings({""}), prices = numbers({0});
    MultiDataField read;
    read.use = MD_CELL;
    read.readMode = RM_ALL;
    read.arrays = {&ids, &names, &prices};
    ASSERT_EQ(g->readInputData(read), 0);
    ASSERT_EQ(names.strings.size(), 1000u);
    for (int r = 0; r < 1000; ++r) {
        EXPECT_EQ(ids.numbers[size_t(r)], r + 1);
        std::string expected = r == 2 ? "pear" : "item" + std::to_string((r * 7919) % 1000);
        EXPECT_EQ(names.strings[size_t(r)], expected) << r;
        EXPECT_EQ(prices.numbers[size_t(r)], (r * 37) % 500 / 4.0);
    }
    ProgramValue changed = numbers({0});
    read.use = MD_SUB;
    read.readMode = RM_CHG;
    read.arrays = {&changed};
    ASSERT_EQ(g->readInputData(read), 0);
    EXPECT_EQ(changed.numbers, (std::vector<double>{3 * 3 - 1}));  // row 3, column 2, base 1
}

TEST_F(ControlFrame, HeadingClickSortsAndSelectedRowsReadAsTheProgramsRows) {
    GridControl* l = makeListControl(frame_, wxPoint(0, 0), wxSize(600, 400));
    l->setIndexBase(1);
    ProgramValue h = strings({"Fruit", "Qty"}), w = numbers({12, 6}), s = strings({"C 12", "N 6"});
    ASSERT_EQ(show(*l, MD_HEADERS, {&h, &w, &s}), 0);
    ProgramValue fruit = strings({"pear", "apple", "fig", "cherry"}), qty = numbers({4, 1, 3, 2});
    ASSERT_EQ(show(*l, MD_CONTENTS, {&fruit, &qty}), 0);
    frame_->Layout();
    settle();

    wxUIActionSimulator user;
    wxWindow* labels = l->grid()->GetGridColLabelWindow();
    wxPoint heading = labels->ClientToScreen(wxPoint(l->grid()->GetColSize(0) / 2, l->grid()->GetColLabelSize() / 2));
    user.MouseMove(heading);
    settle();
    user.MouseClick();
    ASSERT_TRUE(waitFor([&] { return l->sortColumn() == 0; }));
    settle();
    EXPECT_EQ(fromWx(l->grid()->GetCellValue(0, 0)), "apple");
    EXPECT_EQ(fromWx(l->grid()->GetCellValue(3, 0)), "pear");
    keepScreenshot(frame_, "list_sorted");

    // The user clicks the first shown row and Ctrl-clicks the third.
    MultiDataField input;
    input.use = MD_ROWSUB;
    input.readMode = RM_SEL;
    ASSERT_EQ(l->prepareInput(input), 0);
    user.MouseMove(cellCentre(l, 0, 0));
    settle();
    user.MouseClick();
    settle();
    user.KeyDown(WXK_CONTROL);
    user.MouseMove(cellCentre(l, 2, 0));
    settle();
    user.MouseClick();
    user.KeyUp(WXK_CONTROL);
    ASSERT_TRUE(waitFor([&] { return l->grid()->GetSelectedRows().size() == 2; }));
    ProgramValue rows = numbers({0});
    input.arrays = {&rows};
    ASSERT_EQ(l->readInputData(input), 0);
    // apple is the program's row 2 and fig its row 3.
    EXPECT_EQ(rows.numbers, (std::vector<double>{2, 3}));
}

TEST_F(ControlFrame, CellAttributesAndHiddenRowsAreWhatTheGridDraws) {
    GridControl* g = thousandRows(frame_);
    frame_->Layout();
    ProgramValue first = numbers({2}), last = numbers({2}), attr = strings({"/W:R"});
    ASSERT_EQ(show(*g, MD_ROW_ATTR, {&first, &last, &attr}), 0);
    settle();
    // Row 2 (display row 1) is red; row 1 is not. Sampled in the cell's
    // right part, away from the text.
    wxRect r = g->grid()->CellToRect(1, 1);
    wxPoint red = g->grid()->GetGridWindow()->ClientToScreen(wxPoint(r.GetRight() - 3, r.y + r.height / 2));
    wxPoint plain = g->grid()->GetGridWindow()->ClientToScreen(wxPoint(r.GetRight() - 3, r.y - r.height / 2));
    // The window system shows the frame's pixels some time after the grid drew them.
    EXPECT_TRUE(waitFor([&] {
        wxColour c = screenPixel(red);
        return c.Red() > 150 && c.Green() < 60 && c.Blue() < 60;
    })) << screenPixel(red).GetAsString(wxC2S_HTML_SYNTAX);
    wxColour c = screenPixel(plain);
    EXPECT_FALSE(c.Red() > 150 && c.Green() < 60) << c.GetAsString(wxC2S_HTML_SYNTAX);
    keepScreenshot(frame_, "grid_attributes");
    // A mask hides every second row: the grid shows 500.
    ProgramValue mask = numbers({});
    for (int i = 0; i < 1000; ++i) mask.numbers.push_back(i % 2);
    mask.dimensions = {1000};
    ASSERT_EQ(show(*g, MD_MASK, {&mask}), 0);
    EXPECT_EQ(g->grid()->GetNumberRows(), 500);
    EXPECT_EQ(fromWx(g->grid()->GetCellValue(0, 0)), "2");
}

TEST_F(ControlFrame, ComboCompletesTypedTextAndReturnGivesTheItem) {
    ProgramValue fruit = strings({"Apple", "Banana", "Cherry"});
    MultiDataField f;
    ComboControl* combo = fruitCombo(frame_, fruit, f);
    EXPECT_EQ(combo->GetCount(), 3u);
    combo->setValue("");
    EXPECT_FALSE(combo->changed());
    std::string chosen;
    combo->onChoice = [&] { chosen = combo->value(); };
    combo->SetFocus();
    ASSERT_TRUE(waitFor([&] { return combo->HasFocus() || wxWindow::FindFocus() != nullptr; }));
    settle();

    wxUIActionSimulator user;
    user.Text("Ba");
    ASSERT_TRUE(waitFor([&] { return combo->value() == "Banana"; })) << combo->value();
    keepScreenshot(frame_, "combo_completed");
    user.Char(WXK_RETURN);
    ASSERT_TRUE(waitFor([&] { return !chosen.empty(); }));
    EXPECT_EQ(chosen, "Banana");
    EXPECT_TRUE(combo->changed());

    // Deleting the completed part does not complete again.
    combo->setValue("");
    user.Text("Ch");
    ASSERT_TRUE(waitFor([&] { return combo->value() == "Cherry"; }));
    user.Char(WXK_BACK);
    settle();
    EXPECT_EQ(combo->value(), "Ch");
    // "+" appends, "=" replaces the items and keeps the text.
    f.flags = MDF_APPEND;
    ASSERT_EQ(combo->showData(f), 0);
    EXPECT_EQ(combo->GetCount(), 6u);
    f.flags = 0;
    ASSERT_EQ(combo->showData(f), 0);
    EXPECT_EQ(combo->GetCount(), 3u);
    EXPECT_EQ(combo->value(), "Ch");
}

TEST_F(ControlFrame, ComboKeysMoveOnWhileClosedAndWorkTheListWhileOpen) {
    ProgramValue fruit = strings({"Apple", "Banana", "Cherry"});
    MultiDataField f;
    ComboControl* combo = fruitCombo(frame_, fruit, f);
    std::vector<int> passed;
    std::vector<int32_t> queued;
    combo->passKey = [&](const wxKeyEvent& event) {
        passed.push_back(event.GetKeyCode());
        return true;
    };
    combo->queueKey = [&](int32_t code) { queued.push_back(code); };
    combo->active = [] { return true; };
    combo->SetFocus();
    settle();

    // The filter's table with the list closed.
    struct Route {
        int key;
        bool alt;
        ComboControl::KeyRoute route;
    } closed[] = {
        {WXK_RETURN, false, ComboControl::TO_KEYBOARD}, {WXK_ESCAPE, false, ComboControl::TO_KEYBOARD},
        {WXK_TAB, false, ComboControl::TO_KEYBOARD},    {WXK_UP, false, ComboControl::TO_KEYBOARD},
        {WXK_DOWN, false, ComboControl::TO_KEYBOARD},   {WXK_F5, false, ComboControl::TO_KEYBOARD},
        {'a', false, ComboControl::TO_TOOLKIT},         {WXK_LEFT, false, ComboControl::TO_TOOLKIT},
    };
    for (const Route& r : closed) {
        SCOPED_TRACE(r.key);
        EXPECT_EQ(combo->routeKey(r.key, r.alt), r.route);
    }
    EXPECT_TRUE(queued.empty());

    // The open list keeps Enter and Escape; Escape closes it and queues 26.
    combo->Popup();
    ASSERT_TRUE(waitFor([&] { return combo->listShown(); }));
    EXPECT_EQ(combo->routeKey(WXK_RETURN, false), ComboControl::TO_TOOLKIT);
    EXPECT_EQ(combo->routeKey(WXK_ESCAPE, false), ComboControl::TO_TOOLKIT);
    ASSERT_TRUE(waitFor([&] { return !combo->listShown(); }));
    EXPECT_EQ(queued, (std::vector<int32_t>{26}));
    queued.clear();

    // Real keys: Down with the list closed goes to the keyboard; Alt+Down
    // opens the list; Escape there closes it without leaving the field (the
    // toolkit's list has the keys) and the text stays.
    combo->setValue("Apple");
    wxUIActionSimulator user;
    user.Char(WXK_DOWN);
    ASSERT_TRUE(waitFor([&] { return !passed.empty(); }));
    EXPECT_EQ(passed.back(), WXK_DOWN);
    EXPECT_FALSE(combo->listShown());
    user.Char(WXK_DOWN, wxMOD_ALT);
    ASSERT_TRUE(waitFor([&] { return combo->listShown(); }));
    keepScreenshot(frame_, "combo_list_open");
    user.Char(WXK_ESCAPE);
    ASSERT_TRUE(waitFor([&] { return !combo->listShown(); }));
    settle();
    EXPECT_EQ(passed.size(), 1u);  // neither Alt+Down nor Escape left the field
    EXPECT_EQ(combo->value(), "Apple");
    EXPECT_TRUE(queued.empty());

    // A choice in the open list is the user's: 0xD000.
    queued.clear();
    combo->setValue("");
    user.Char(WXK_DOWN, wxMOD_ALT);
    ASSERT_TRUE(waitFor([&] { return combo->listShown(); }));
    settle();
    user.Char(WXK_DOWN);
    settle();
    user.Char(WXK_RETURN);
    ASSERT_TRUE(waitFor([&] { return !combo->listShown(); }));
    settle();
    EXPECT_EQ(queued, (std::vector<int32_t>{0xD000}));
    EXPECT_FALSE(combo->value().empty());
}

TEST_F(ControlFrame, ClicksOnAGridGoToTheKeyboardAsMouseCodes) {
    GridControl* l = makeListControl(frame_, wxPoint(0, 0), wxSize(600, 400));
    l->setIndexBase(1);
    ProgramValue h = strings({"Fruit"}), w = numbers({12}), s = strings({"C 12"});
    ASSERT_EQ(show(*l, MD_HEADERS, {&h, &w, &s}, MDF_NOSORT), 0);
    ProgramValue fruit = strings({"pear", "apple", "fig"});
    ASSERT_EQ(show(*l, MD_CONTENTS, {&fruit}), 0);
    frame_->Layout();
    settle();
    std::vector<int32_t> queued;
    bool inInput = false;
    l->queueKey = [&](int32_t code) { queued.push_back(code); };
    l->active = [&] { return inInput; };

    wxUIActionSimulator user;
    // NOSORT: a heading click leaves the order.
    wxWindow* labels = l->grid()->GetGridColLabelWindow();
    user.MouseMove(labels->ClientToScreen(wxPoint(l->grid()->GetColSize(0) / 2, l->grid()->GetColLabelSize() / 2)));
    settle();
    user.MouseClick();
    settle();
    EXPECT_EQ(l->sortColumn(), -1);
    EXPECT_EQ(fromWx(l->grid()->GetCellValue(0, 0)), "pear");
    // A click on a list not in input: the click that makes its field current.
    user.MouseMove(cellCentre(l, 1, 0));
    settle();
    user.MouseClick();
    ASSERT_TRUE(waitFor([&] { return !queued.empty(); }));
    EXPECT_EQ(queued, (std::vector<int32_t>{0xB000}));
    // In input: a double click, and a right click.
    inInput = true;
    queued.clear();
    user.MouseMove(cellCentre(l, 2, 0));
    settle();
    user.MouseDblClick();
    ASSERT_TRUE(waitFor([&] { return queued.size() >= 2; }));
    user.MouseClick(wxMOUSE_BTN_RIGHT);
    ASSERT_TRUE(waitFor([&] { return queued.size() >= 3; }));
    EXPECT_EQ(queued, (std::vector<int32_t>{0xB000, 0xB100, 0xB400}));
    // The click asked for the clicked row as the next cell.
    EXPECT_EQ(l->nextCellPosition(), 2);
}

TEST_F(ControlFrame, SelectOneKeepsOnlyTheCursorRowWhateverTheUserClicks) {
    GridControl* l = makeListControl(frame_, wxPoint(0, 0), wxSize(600, 400));
    l->setIndexBase(1);
    ProgramValue h = strings({"Fruit"}), w = numbers({12}), s = strings({"C 12"});
    ASSERT_EQ(show(*l, MD_HEADERS, {&h, &w, &s}), 0);
    ProgramValue fruit = strings({"pear", "apple", "fig", "cherry"});
    ASSERT_EQ(show(*l, MD_CONTENTS, {&fruit}), 0);
    frame_->Layout();
    settle();
    MultiDataField input;
    input.use = MD_ROWSUB;
    input.readMode = RM_SELONE;
    ASSERT_EQ(l->prepareInput(input), 0);
    wxUIActionSimulator user;
    user.MouseMove(cellCentre(l, 1, 0));
    settle();
    user.MouseClick();
    settle();
    // A Ctrl-click and a Shift-click would add rows; select-one keeps one.
    user.KeyDown(WXK_CONTROL);
    user.MouseMove(cellCentre(l, 3, 0));
    settle();
    user.MouseClick();
    user.KeyUp(WXK_CONTROL);
    settle();
    user.KeyDown(WXK_SHIFT);
    user.MouseMove(cellCentre(l, 2, 0));
    settle();
    user.MouseClick();
    user.KeyUp(WXK_SHIFT);
    ASSERT_TRUE(waitFor([&] { return l->grid()->GetSelectedRows().size() == 1; }))
        << l->grid()->GetSelectedRows().size();
    keepScreenshot(frame_, "list_select_one");
    ProgramValue rows = numbers({0});
    input.arrays = {&rows};
    ASSERT_EQ(l->readInputData(input), 0);
    // The cursor's row: the Ctrl-clicked cherry, the program's row 4 (a
    // Shift-click extends the selection without moving the cursor).
    EXPECT_EQ(rows.numbers, (std::vector<double>{4}));
}

// The toolkit runs for the whole test program, started the way a GUI
// program starts it, without a message loop.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    wxApp::SetInstance(new wxApp());
    // A toolkit assertion is a test failure, not a message box.
    wxSetAssertHandler([](const wxString& file, int line, const wxString& function, const wxString& condition,
                          const wxString& message) {
        ADD_FAILURE() << "toolkit assertion " << condition << " in " << function << " (" << file << ":" << line
                      << "): " << message;
    });
    if (!wxEntryStart(argc, argv) || !wxTheApp->CallOnInit()) return 2;
    wxInitAllImageHandlers();
    // Toolkit messages go to the test's output, not into message boxes.
    delete wxLog::SetActiveTarget(new wxLogStderr());
    int result = RUN_ALL_TESTS();
    wxTheApp->OnExit();
    wxEntryCleanup();
    return result;
}
