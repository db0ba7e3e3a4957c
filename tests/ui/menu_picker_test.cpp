#include <gtest/gtest.h>

#include "tests/support/fixtures.h"
#include "ui/keys.h"

namespace ts {

using test::TestProgram;

namespace {

// The State List as the dialogue opens it, then the picker over the keys.
int RunStateList(TestProgram& t, std::initializer_list<int> keys, int searchType = 1) {
    t.term.Press(keys);
    ListPainter(t.p.con, t.p.tab.StateDisplayName, 49, 16, 18, 1, 1, StateCount);
    int sel = 1;
    MenuPicker(t.p.con, t.p.tab, t.p.menu, {StateCount, 1, 23, 49, 16, searchType == 5},
               t.p.tab.StateDisplayName, sel);
    return sel;
}

std::string ItemOnRow(const TestProgram& t, int row) {
    std::string s = RowText(t.p.con.screen, row, 49, 16);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::string Ticked(const Tables& tab) {
    std::string s;
    for (int i = 1; i <= StateCount; ++i)
        if (tab.TickFlags[i])
            s += " " + tab.StateAbbreviation[i];
    return s;
}

}  // namespace

// A letter brings the first state with that initial to row 6 with the bar on it.
TEST(StateList, LetterJumps) {
    TestProgram t;
    EXPECT_EQ(RunStateList(t, {'n', KeyEnter}), 27);
    EXPECT_EQ(ItemOnRow(t, 6), "  Nebraska");
    EXPECT_EQ(t.Attr(6, 49), t.Entry(MenuBar));
    EXPECT_EQ(ItemOnRow(t, 23), "  Utah") << "items 27 to 44 on the page";
    EXPECT_EQ(t.Attr(7, 49), t.Entry(MenuBox));
    EXPECT_EQ(RunStateList(t, {'n', 'N', KeyEnter}), 27);
    EXPECT_EQ(t.term.Chirps(), 0);
    EXPECT_EQ(RunStateList(t, {'X', KeyEnter}), 1);
    EXPECT_EQ(t.term.Chirps(), 1);
}

// End shows the last ten states from row 6; the bar then reaches item 50 and stops.
TEST(StateList, EndAndTheLastItem) {
    TestProgram t;
    EXPECT_EQ(RunStateList(t, {KeyEnd, KeyEnter}), 41);
    EXPECT_EQ(ItemOnRow(t, 6), "  South Dakota");
    EXPECT_EQ(ItemOnRow(t, 15), "  Wyoming");
    EXPECT_EQ(ItemOnRow(t, 16), "");
    EXPECT_EQ(t.Attr(16, 49), t.Entry(MenuBox));
    EXPECT_EQ(RunStateList(t, {KeyEnd, '2', '2', '2', '2', '2', '2', '2', '2', '2', KeyEnter}), 50);
    EXPECT_EQ(t.Attr(15, 49), t.Entry(MenuBar));
    EXPECT_EQ(t.term.Chirps(), 0);
    RunStateList(t, {KeyEnd, '2', '2', '2', '2', '2', '2', '2', '2', '2', KeyDown, KeyEnter});
    EXPECT_EQ(t.term.Chirps(), 1);
}

// Pages move by the item on the last row; Home and PgUp on the first page chirp.
TEST(StateList, PagesHomeAndScrolling) {
    TestProgram t;
    EXPECT_EQ(RunStateList(t, {KeyPgDn, KeyEnter}), 18);
    EXPECT_EQ(ItemOnRow(t, 6), "  Louisiana");
    EXPECT_EQ(RunStateList(t, {KeyPgDn, KeyUp, KeyPgUp, KeyEnter}), 1);
    EXPECT_EQ(ItemOnRow(t, 6), "  Alabama") << "PgUp from top item 17 shows item 1 on top";
    EXPECT_EQ(t.term.Chirps(), 0);
    RunStateList(t, {KeyPgUp, KeyDown, KeyHome, KeyEnter});
    EXPECT_EQ(t.term.Chirps(), 2);
    // Down with the bar on row 23 scrolls the list by one row.
    std::initializer_list<int> down18 = {
        KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,
        KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter};
    EXPECT_EQ(RunStateList(t, down18), 19);
    EXPECT_EQ(ItemOnRow(t, 23), "  Maine");
    EXPECT_EQ(t.Attr(23, 49), t.Entry(MenuBar));
    EXPECT_EQ(ItemOnRow(t, 6), "  Alaska");
    EXPECT_EQ(ItemOnRow(t, 22), "  Louisiana");
    EXPECT_EQ(t.Attr(22, 49), t.Entry(MenuBox));
}

// SpaceBar ticks the state at once; Enter copies the ticks and the marks; a
// proximity dialogue ends the picker on the first tick.
TEST(StateList, SpaceBarTicks) {
    TestProgram t;
    EXPECT_EQ(RunStateList(t, {KeyDown, KeySpace, KeyEsc}), 2);
    EXPECT_EQ(t.p.con.LastKey, KeyEsc);
    EXPECT_EQ(t.p.tab.TickFlags[2], -1);
    EXPECT_EQ(t.p.tab.SearchFlags[2], 0) << "Esc leaves the search flags";
    EXPECT_EQ(RowText(t.p.con.screen, 7, 49, 1), "\xFB");
    EXPECT_EQ(t.Attr(7, 49), t.Entry(HeaderText));
    EXPECT_EQ(t.RowTrim(25), "Selected:  AK");
    RunStateList(t, {KeySpace, KeyEnter});
    EXPECT_EQ(t.p.tab.SearchFlags[1], -1);
    EXPECT_EQ(t.p.tab.SearchFlags[2], -1);
    EXPECT_EQ(t.p.tab.StateDisplayName[1], "\xFB Alabama");

    TestProgram five;
    EXPECT_EQ(RunStateList(five, {'T', KeySpace}, 5), 42);
    EXPECT_EQ(five.p.con.LastKey, KeySpace);
    EXPECT_EQ(five.p.tab.SearchFlags[42], -1);
}

// Each group's mask ticks the states the group names; the line follows the bar.
TEST(StateGroups, MasksTickTheirStates) {
    const char* const expected[8] = {
        "",
        "",
        "",
        " CA CT DE IL IN IA KY ME MD MA MI MN MO NH NJ NY OH OR PA RI VT WV WI",
        " AL AR FL GA LA MS NC SC TN TX VA",
        " CT DE GA MD MA NJ NY NC PA RI SC VT VA",
        " AL CT DE FL GA IL IN KY ME MD MA MI MS NH NJ NY NC OH PA RI SC TN VT VA WV WI",
        " AK AZ AR CA CO HI ID IA KS MO MT NE NV NM ND OK OR SD TX UT WA WY",
    };
    for (int group = 1; group <= 7; ++group) {
        TestProgram t;
        t.p.menu.GroupMask = StateGroupMask[group];
        MaskToTicks(t.p.tab, t.p.menu);
        if (group == 2)
            EXPECT_EQ(Ticked(t.p.tab).size(), 150u);
        else
            EXPECT_EQ(Ticked(t.p.tab), expected[group]) << group;
    }
}

// The bar on a group applies its mask at once; Enter makes it the search.
TEST(StateGroups, BarAppliesTheGroup) {
    TestProgram t;
    t.p.tab.TickFlags[5] = -1;
    t.term.Press({KeyDown, KeyDown, KeyDown});
    int sel = 1;
    ListPainter(t.p.con, t.p.tab.StateGroupName, 28, 18, 7, 1, 1, 7);
    EXPECT_THROW(
        MenuPicker(t.p.con, t.p.tab, t.p.menu, {7, 1, 13, 28, 18}, t.p.tab.StateGroupName, sel),
        test::ScriptExhausted);
    EXPECT_EQ(t.RowTrim(25), "Selected:  AL AR FL GA LA MS NC SC TN TX VA");
    EXPECT_EQ(t.Attr(25, 80), t.Entry(StatusLine));
    EXPECT_EQ(t.p.tab.SearchFlags[1], 0);

    TestProgram all;
    all.term.Press({KeyDown, KeyEnter});
    sel = 1;
    MenuPicker(all.p.con, all.p.tab, all.p.menu, {7, 1, 13, 28, 18}, all.p.tab.StateGroupName, sel);
    EXPECT_EQ(all.Row(25),
              "Selected:  AL AK AZ AR CA CO CT DE FL GA HI ID IL IN IA KS KY LA ME MD MA MI MN.");
    EXPECT_EQ(all.p.menu.SelectedStatesText.size(), 150u);
    for (int i = 1; i <= StateCount; ++i) EXPECT_EQ(all.p.tab.SearchFlags[i], -1);
}

// In the Search Type menu every page key and letter chirps, other keys do nothing.
TEST(SearchTypeMenu, RefusesWhatItCannotDo) {
    TestProgram t;
    t.term.Press({KeyUp, KeyPgUp, KeyPgDn, KeyHome, KeyEnd, 'c', 9, KeyDown, KeyEnter});
    int sel = 1;
    ListPainter(t.p.con, t.p.tab.SearchTypeName, 3, 22, 8, 1, 1, 8);
    MenuPicker(t.p.con, t.p.tab, t.p.menu, {8, 1, 15, 3, 22}, t.p.tab.SearchTypeName, sel);
    EXPECT_EQ(sel, 2);
    EXPECT_EQ(t.term.Chirps(), 6);
    EXPECT_EQ(t.RowTrim(25), "  Find Soundex match(es) for City name (first letter must match)");
    EXPECT_EQ(t.Attr(7, 3), t.Entry(MenuBar));
    EXPECT_EQ(t.Attr(6, 3), t.Entry(MenuBox));
}

// The mouse in a menu: the wheel moves the bar, a click moves it to the
// item clicked, a second click on it chooses it; clicks elsewhere do nothing.
TEST(SearchTypeMenu, WheelAndClicks) {
    TestProgram t;
    t.term.Press({KeyWheelDown, KeyWheelDown, KeyWheelUp, ClickKey(9, 5), ClickKey(2, 5),
                  ClickKey(9, 40), ClickKey(9, 5)});
    int sel = 1;
    ListPainter(t.p.con, t.p.tab.SearchTypeName, 3, 22, 8, 1, 1, 8);
    MenuPicker(t.p.con, t.p.tab, t.p.menu, {8, 1, 15, 3, 22}, t.p.tab.SearchTypeName, sel);
    EXPECT_EQ(sel, 4) << "row 9 is item 4";
    EXPECT_EQ(t.p.con.LastKey, KeyEnter);
    EXPECT_EQ(t.Attr(9, 3), t.Entry(MenuBar));
    EXPECT_EQ(t.RowTrim(25), "  Find all Cities in a given exact County name");
}

}  // namespace ts
