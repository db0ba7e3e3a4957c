#include <gtest/gtest.h>

#include <random>

#include "app/search_run.h"
#include "search/match_list.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::TestProgram;

namespace {

void PostNumbered(TestProgram& t, int from, int to) {
    test::PostLabelled(t, from, to);
}

std::string Shown(int n) {
    return test::LabelledLine(n);
}

}  // namespace

// Lines fill rows 6 to 24, then scroll the area up one row each.
TEST(PostLine, ScrollsAtRow24) {
    TestProgram t;
    ResetMatchList(t.p.run.Matches);
    PostNumbered(t, 1, 19);
    EXPECT_EQ(t.RowTrim(6), Shown(1));
    EXPECT_EQ(t.RowTrim(24), Shown(19));
    PostNumbered(t, 20, 20);
    EXPECT_EQ(t.RowTrim(6), Shown(2));
    EXPECT_EQ(t.RowTrim(24), Shown(20));
    EXPECT_EQ(t.Attr(24, 80), t.Entry(WorkArea));
    EXPECT_EQ(t.p.run.Area.MatchRow, 24);
}

// 300 lines are all kept; the 301st puts the overflow line in slot 300; counting goes on.
TEST(PostLine, StoresThreeHundredAndCountsOn) {
    TestProgram t;
    MatchList& m = t.p.run.Matches;
    ResetMatchList(m);
    PostNumbered(t, 1, 300);
    EXPECT_EQ(m.Lines[300], Shown(300)) << "exactly 300 lines lose none";
    PostNumbered(t, 301, 301);
    EXPECT_EQ(t.RowTrim(24), Shown(301)) << "the 301st is shown";
    EXPECT_EQ(m.Lines[300], "More than 300 matches found!  Last stored line of matches!");
    EXPECT_EQ(m.Lines[299], Shown(299));
    PostNumbered(t, 302, 40000);
    EXPECT_EQ(m.MatchCount, 40000) << "a wide count: no wrap past 32767";
    EXPECT_TRUE(m.Lines[301].empty());
    EXPECT_EQ(t.RowTrim(24), Shown(40000));
}

// Numbered lines show their number over the first columns; the stored line has none.
TEST(PostLine, NumbersForTheChoiceOfCentre) {
    TestProgram t;
    MatchList& m = t.p.run.Matches;
    ResetMatchList(m);
    t.p.run.Area.NumberMatches = true;
    PostNumbered(t, 1, 12);
    EXPECT_EQ(t.RowTrim(12), "7 " + Shown(7).substr(2));
    EXPECT_EQ(t.Attr(12, 1), t.Entry(MatchNumber));
    EXPECT_EQ(t.Attr(12, 3), t.Entry(WorkArea));
    EXPECT_EQ(t.RowTrim(17), "12 " + Shown(12).substr(3));
    EXPECT_EQ(m.Lines[12], Shown(12));
}

}  // namespace ts

namespace ts {

// The run's sink draws at a bounded rate; whenever it draws, the area and the
// row of the next line are what posting the lines one by one gives, numbered
// or not, whatever the number of lines between two draws.
TEST(ScreenSink, DrawingLateEqualsDrawingEachLine) {
    static const StateRef alabama{"AL", "Alabama"};
    std::mt19937 random(20261224);
    for (int round = 0; round < 60; ++round) {
        test::TestProgram one, late;
        ResetMatchList(one.p.run.Matches);
        ResetMatchList(late.p.run.Matches);
        const bool numbered = round % 3 == 0;
        one.p.run.Area.NumberMatches = late.p.run.Area.NumberMatches = numbered;
        ScreenSink sink(late.p.con, late.p.run);
        const int count = static_cast<int>(random() % 400);
        for (int i = 1; i <= count; ++i) {
            const std::string county = "line " + std::to_string(i);
            MatchRecord r;
            r.Kind = MatchKind::County;
            r.State = &alabama;
            r.County = county;
            PostLine(one.p.con, one.p.run, r);
            sink.Matched(r);
            if (random() % 23 == 0)
                sink.Draw();
        }
        sink.Draw();
        for (int row = 6; row <= 24; ++row) {
            ASSERT_EQ(late.Row(row), one.Row(row)) << "round " << round << " row " << row;
            for (int col = 1; col <= 80; col += 79)
                ASSERT_EQ(late.Attr(row, col), one.Attr(row, col)) << "round " << round;
        }
        ASSERT_EQ(late.p.run.Area.MatchRow, one.p.run.Area.MatchRow) << "round " << round;
    }
}

}  // namespace ts
