// DC and the territories on the screen: offered by the State List when their
// files are there, searched by "All States", ticked by the groups that hold them.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "tests/support/dialogue.h"
#include "tests/support/sample_data.h"
#include "ui/keys.h"

namespace ts {

using test::RunDialogue;
using test::StateFile;
using test::TempDir;
using test::TestProgram;

namespace {

// Title key, then the keys and the text; runs until the keys are used up.
void RunKeys(TestProgram& t, std::initializer_list<int> keys, const std::string& typed,
         std::initializer_list<int> after) {
    t.term.Press({'x'});
    t.term.Press(keys);
    t.term.Type(typed);
    t.term.Press(after);
    StartProgram(t.p, "");
    EXPECT_FALSE(RunDialogue(t));
}

std::string ItemOnRow(const TestProgram& t, int row) {
    std::string s = RowText(t.p.con.screen, row, 49, 16);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

}  // namespace

// A search for Washington over All States ends with DC's, after the 50.
TEST(TerritoriesOnScreen, WashingtonOverAllStatesShowsDcs) {
    TestProgram t(test::SampleWithTerritoriesDir());
    RunKeys(t, {KeyEnter}, "washington\r", {KeyDown, KeyEnter, KeyEnter});
    const MatchList& m = t.p.run.Matches;
    ASSERT_GT(m.MatchCount, 1);
    EXPECT_EQ(m.Lines[m.MatchCount],
              "DC " + PadTo("Washington", 31) + PadTo("District of Columbia", 30) +
                  "385342N 0770211W");
    EXPECT_EQ(m.Lines[m.MatchCount - 1].substr(0, 2), "WV") << "the 50 first, in table order";
    for (int64_t i = 1; i <= m.MatchCount; ++i)
        EXPECT_NE(m.Lines[i][3], '.') << "no state not searched: " << m.Lines[i];
    EXPECT_EQ(t.p.menu.SelectedStatesText.substr(t.p.menu.SelectedStatesText.size() - 21),
              " WY DC AS GU MP PR VI");
    EXPECT_NE(t.Row(3).find("Finished!"), std::string::npos) << t.Row(3);
}

// Around Pago Pago, chosen on the State List: its own neighbours, south of the equator.
TEST(TerritoriesOnScreen, AroundPagoPago) {
    TestProgram t(test::SampleWithTerritoriesDir());
    RunKeys(t, {KeyDown, KeyDown, KeyDown, KeyDown, KeyEnter, KeyEnter}, "Pago Pago\r2\r",
            {KeyEnd, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeySpace});
    const MatchList& m = t.p.run.Matches;
    EXPECT_EQ(t.p.dlg.ProximityCaption, "Cities within 2 miles of Pago Pago, AS");
    ASSERT_GE(m.MatchCount, 3);
    EXPECT_EQ(m.Lines[1], "AS " + PadTo("Pago Pago", 31) + PadTo("Eastern District", 30) +
                              "141641S 1704209W");
    std::vector<std::string> names;
    for (int64_t i = 1; i <= m.MatchCount; ++i) {
        EXPECT_EQ(m.Lines[i].substr(0, 3), "AS ") << m.Lines[i];
        names.push_back(TrimBlanks(m.Lines[i].substr(3, 31)));
    }
    for (const char* n : {"Fagatogo", "Utulei"})
        EXPECT_NE(std::find(names.begin(), names.end(), n), names.end()) << n;
}

// The State List offers those whose files are there, after the 50 in table
// order; the groups tick them as history has them.
TEST(TerritoriesOnScreen, StateListOffersThoseThere) {
    TempDir dir;
    test::WriteAlabamaAndColorado(dir);
    dir.Write("TWS.PR", StateFile({"Ponce"}, {{"Ponce", 1, {18, 0, 41, 66, 36, 50}}}));
    dir.Write("TWS.AS", StateFile({"Eastern District"},
                                  {{"Pago Pago", 1, {142, 16, 41, 170, 42, 9}}}));
    TestProgram t(dir.path);
    // Select State(s), then End in the State List.
    RunKeys(t, {KeyEnter}, "ponce\r", {KeyEnter, KeyEnd});
    EXPECT_EQ(t.p.tab.StateListCount, 52);
    EXPECT_EQ(ItemOnRow(t, 6), "  Texas") << "the last ten from row 6";
    EXPECT_EQ(ItemOnRow(t, 13), "  Wyoming");
    EXPECT_EQ(ItemOnRow(t, 14), "  American Samoa");
    EXPECT_EQ(ItemOnRow(t, 15), "  Puerto Rico");
    EXPECT_EQ(ItemOnRow(t, 16), "");
    const struct {
        int group;
        int16_t samoa, puertoRico;
    } cases[] = {{2, -1, -1}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, -1}, {7, -1, 0}};
    for (const auto& c : cases) {
        t.p.menu.GroupMask = StateGroupMask[c.group];
        MaskToTicks(t.p.tab, t.p.menu);
        EXPECT_EQ(t.p.tab.TickFlags[51], c.samoa) << c.group;
        EXPECT_EQ(t.p.tab.TickFlags[52], c.puertoRico) << c.group;
        EXPECT_EQ(t.p.tab.TickFlags[47], StateGroupMask[c.group][46] == '1' ? -1 : 0) << c.group;
    }
    // Their lines on the screen, found by a search of the ticked two.
    TestProgram partial(dir.path);
    RunKeys(partial, {KeyDown, KeyDown, KeyEnter}, "o\r",
        {KeyEnter, KeyEnd, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown, KeyDown,
         KeySpace, KeyDown, KeySpace, KeyEnter});
    EXPECT_EQ(partial.p.menu.SelectedStatesText, " AS PR");
    const MatchList& m = partial.p.run.Matches;
    ASSERT_EQ(m.MatchCount, 2);
    EXPECT_EQ(m.Lines[1], "AS " + PadTo("Pago Pago", 31) + PadTo("Eastern District", 30) +
                              "141641S 1704209W");
    EXPECT_EQ(m.Lines[2], "PR " + PadTo("Ponce", 31) + PadTo("Ponce", 30) + "180041N 0663650W");
}

// Without their files the State List holds the 50 alone.
TEST(TerritoriesOnScreen, FiftyAloneWithoutTheirFiles) {
    TestProgram t(test::SampleDir());
    t.term.Press({'x'});
    StartProgram(t.p, "");
    EXPECT_EQ(t.p.tab.StateListCount, StateCount);
    TestProgram all(test::SampleWithTerritoriesDir());
    all.term.Press({'x'});
    StartProgram(all.p, "");
    EXPECT_EQ(all.p.tab.StateListCount, StateTableSize);
    EXPECT_EQ(StateName(all.p.tab, 51), "Washington DC");
    EXPECT_EQ(StateName(all.p.tab, 54), "N. Mariana Is.");
}

}  // namespace ts
