#include "output/results_browser.h"

#include <gtest/gtest.h>

#include "app/search_run.h"
#include "tests/support/fixtures.h"
#include "ui/keys.h"

namespace ts {

using test::ScriptExhausted;
using test::TestProgram;

namespace {

// Posts the lines as a run does, so the window shows the last ones.
void FillList(TestProgram& t, int count) {
    ResetMatchList(t.p.run.Matches);
    test::PostLabelled(t, 1, count);
}

// Runs the browser over the keys; returns the line shown on row 6 afterwards
// (0 when row 6 is blank).
int BrowseTopLine(TestProgram& t, std::initializer_list<int> keys) {
    t.term.Press(keys);
    try {
        test::Browse(t);
    } catch (const ScriptExhausted&) {
    }
    const std::string row = t.RowTrim(6);
    const size_t blank = row.rfind(' ');
    return row.empty() ? 0 : std::stoi(row.substr(blank + 1));
}

}  // namespace

// An empty result is browsed as one empty line: only print and save are offered.
TEST(ResultsBrowser, EmptyResult) {
    TestProgram t;
    FillList(t, 0);
    t.term.Press({KeyDown, KeyUp, KeyPgDn, KeyPgUp, KeyHome, KeyEnd, 'A', '5', KeyEnter});
    EXPECT_TRUE(test::Browse(t));
    EXPECT_EQ(t.p.run.Matches.MatchCount, 1);
    EXPECT_EQ(t.term.Chirps(), 7);
    EXPECT_EQ(t.Row(25), "  Active Keys:  Alt + (P)rint   Alt + (S)ave" + std::string(36, ' '));
}

// A full page of 19: nothing moves; 20 lines: one line of play.
TEST(ResultsBrowser, NineteenAndTwentyLines) {
    TestProgram t;
    FillList(t, 19);
    t.term.Press({KeyDown, KeyPgDn, KeyEnd, KeyUp, 'L', KeyEnter});
    EXPECT_TRUE(test::Browse(t));
    EXPECT_EQ(t.term.Chirps(), 5);

    TestProgram u;
    FillList(u, 20);
    EXPECT_EQ(BrowseTopLine(u, {KeyUp}), 1);
    EXPECT_EQ(u.RowTrim(24), test::LabelledLine(19));
    EXPECT_EQ(
        u.Row(25),
        "  Active Keys:  PgUp, PgDn, Home, End, A-Z, \x18\x19  Alt + (P)rint (S)ave (M)ap      ");
    for (int key : std::initializer_list<int>{KeyDown, KeyPgDn, KeyEnd, '2', '3', '1'}) {
        TestProgram v;
        FillList(v, 20);
        EXPECT_EQ(BrowseTopLine(v, {KeyUp, key}), 2) << key;
        EXPECT_EQ(v.RowTrim(24), test::LabelledLine(20));
        EXPECT_EQ(v.term.Chirps(), 0);
    }
    TestProgram w;
    FillList(w, 20);
    BrowseTopLine(w, {KeyUp, KeyUp, KeyPgUp, KeyHome, '8', '9', '7'});
    EXPECT_EQ(w.term.Chirps(), 6);
}

// Pages of 18 lines, the last page ending on line 100, and back.
TEST(ResultsBrowser, PagingThroughAHundred) {
    TestProgram t;
    FillList(t, 100);
    std::vector<int> tops;
    t.term.Press({KeyHome});
    for (int i = 0; i < 6; ++i) t.term.Press({KeyPgDn});
    for (int i = 0; i < 5; ++i) t.term.Press({KeyPgUp});
    t.term.onWait = [&](const Screen& s) {
        std::string row = RowText(s, 6);
        while (!row.empty() && row.back() == ' ') row.pop_back();
        tops.push_back(row.empty() ? 0 : std::stoi(row.substr(row.rfind(' ') + 1)));
    };
    try {
        test::Browse(t);
    } catch (const ScriptExhausted&) {
    }
    // The first wait shows the run's screen, then each key's page.
    EXPECT_EQ(tops, (std::vector<int>{82, 1, 19, 37, 55, 73, 82, 82, 64, 46, 28, 10, 1}));
    EXPECT_EQ(t.term.Chirps(), 1) << "the PgDn past the last page";
}

// End one line short of the end moves one line, as Down does; Up and Down
// scroll the window by one row.
TEST(ResultsBrowser, LineMovesAndEnd) {
    TestProgram t;
    FillList(t, 100);
    EXPECT_EQ(BrowseTopLine(t, {KeyEnd, KeyUp, KeyEnd}), 82);
    EXPECT_EQ(t.RowTrim(24), test::LabelledLine(100));
    TestProgram u;
    FillList(u, 100);
    EXPECT_EQ(BrowseTopLine(u, {KeyHome, KeyDown, KeyDown}), 3);
    EXPECT_EQ(u.RowTrim(24), test::LabelledLine(21));
    EXPECT_EQ(u.RowTrim(23), test::LabelledLine(20));
}

// A letter brings up the first line beginning with it, or the last page near the end.
TEST(ResultsBrowser, LetterJumps) {
    TestProgram t;
    ResetMatchList(t.p.run.Matches);
    for (int i = 1; i <= 60; ++i)
        t.p.run.Matches.Lines[i] = std::string(i <= 20   ? "AL "
                                               : i <= 50 ? "CO "
                                                         : "WY ") +
                                   std::to_string(i);
    t.p.run.Matches.MatchCount = 60;
    EXPECT_EQ(BrowseTopLine(t, {'c'}), 21);
    TestProgram u;
    u.p.run.Matches = t.p.run.Matches;
    EXPECT_EQ(BrowseTopLine(u, {'W'}), 42) << "line 51 is on the last page";
    EXPECT_EQ(BrowseTopLine(u, {'X'}), 42);
    EXPECT_EQ(u.term.Chirps(), 1);
}

// Esc and a declined quit: the keys line comes back, the answer moves nothing.
TEST(ResultsBrowser, DeclinedQuitChangesNothing) {
    TestProgram t;
    FillList(t, 100);
    EXPECT_EQ(BrowseTopLine(t, {KeyHome, KeyEsc, KeyEnter, KeyEsc, 'n'}), 1);
    EXPECT_EQ(t.Row(25).substr(0, 14), "  Active Keys:");
    TestProgram q;
    FillList(q, 5);
    q.term.Press({KeyEsc, 'y'});
    EXPECT_FALSE(test::Browse(q));
}

// After a save row 25 says where the report went; the next key brings the
// keys line back and still does what it does.
TEST(ResultsBrowser, SavedNoticeUntilTheNextKey) {
    test::TempDir dir;
    test::ScopedChdir here(dir.path);
    TestProgram t;
    FillList(t, 100);
    std::vector<std::string> rows;
    t.term.onWait = [&](const Screen& s) { rows.push_back(RowText(s, 25)); };
    t.term.Press({KeyAltS});
    t.term.Type("r.txt\r");
    t.term.Press({KeyHome, KeyEnter});
    EXPECT_TRUE(test::Browse(t));
    ASSERT_GE(rows.size(), 2u);
    const std::string notice = rows[rows.size() - 2];
    EXPECT_EQ(notice.substr(0, 21 + dir.path.size()), "  Saved 100 lines to " + dir.path) << notice;
    EXPECT_EQ(rows.back().substr(0, 14), "  Active Keys:");
    EXPECT_EQ(t.RowTrim(6), test::LabelledLine(1)) << "Home acted after the notice";
}

// A notch of the wheel moves the window three lines, as three Up or Down
// keys; at an end it is refused once, with one warning.
TEST(ResultsBrowser, WheelScrollsThreeLines) {
    TestProgram t;
    FillList(t, 100);
    EXPECT_EQ(BrowseTopLine(t, {KeyHome, KeyWheelDown}), 4);
    EXPECT_EQ(t.term.Chirps(), 0);
    TestProgram u;
    FillList(u, 100);
    EXPECT_EQ(BrowseTopLine(u, {KeyHome, KeyDown, KeyWheelUp}), 1);
    EXPECT_EQ(u.term.Chirps(), 0) << "two lines up, then the top: no warning on the way";
    EXPECT_EQ(BrowseTopLine(u, {KeyHome, KeyWheelUp}), 1);
    EXPECT_EQ(u.term.Chirps(), 1) << "the wheel at the top: one warning for the notch";
}

}  // namespace ts
