#include <gtest/gtest.h>
#include <unistd.h>

#include "common/text.h"
#include "tests/support/dialogue.h"
#include "ui/keys.h"

namespace ts {

using test::RunDialogue;
using test::StateFile;
using test::TempDir;
using test::TestPlace;
using test::TestProgram;

namespace {

const int Down = KeyDown;
const int Enter = KeyEnter;
const int Space = KeySpace;

const std::string PlaceHeading =
    "St City                           County                        Lat     Long    ";

struct RunFixture : ::testing::Test {
    TempDir dir;
    void SetUp() override {
        test::WriteAlabamaAndColorado(dir);
        // Every other state but Alaska has a file with one place far from everything.
        Tables tab;
        LoadTables(tab);
        for (int s = 3; s <= StateCount; ++s)
            if (s != 6)
                dir.Write(
                    "TWS." + tab.StateAbbreviation[s],
                    StateFile({"Far"}, {{"Faraway", 1, {10, 0, 0, 10, 0, 0}}}, 601, 599, 599, 601));
    }
    // Title key, then the keys; runs until the keys are used up.
    void Run(TestProgram& t, std::initializer_list<int> keys, const std::string& typed = "",
             std::initializer_list<int> after = {}) {
        t.term.Press({'x'});
        t.term.Press(keys);
        t.term.Type(typed);
        t.term.Press(after);
        StartProgram(t.p, "");
        EXPECT_FALSE(RunDialogue(t));
    }
};

}  // namespace

// An exact search over two states, the second file missing: lines, not-found
// line, the count without it, the finished rows.
TEST_F(RunFixture, ExactSearchOverChosenStates) {
    TestProgram t(dir.path);
    // Select State(s), then tick Alabama and Alaska by hand.
    Run(t, {Enter}, "springfield\r", {Enter, Space, Down, Space, Enter});
    EXPECT_EQ(t.RowTrim(2),
              "\xBA Searching for:  springfield (City)" + std::string(43, ' ') + "\xBA");
    EXPECT_EQ(t.Row(3).substr(1, 78), " Press Enter \x1B\xD9 for another search" +
                                          std::string(15, ' ') + "Finished!  2 items found" +
                                          std::string(5, ' '));
    EXPECT_EQ(t.Attr(3, 9), t.Entry(HeaderKey));
    EXPECT_EQ(t.Attr(3, 51), t.Entry(HeaderKey));
    EXPECT_EQ(t.Row(5), PlaceHeading);
    EXPECT_EQ(t.Attr(5, 1), t.Entry(StatusLine));
    EXPECT_EQ(t.Row(6),
              "AL " + PadTo("Springfield", 31) + PadTo("Greene", 30) + "325000N 0875000W");
    EXPECT_EQ(t.Row(7).substr(0, 14), "AL Springfield");
    EXPECT_EQ(t.RowTrim(8), "TWS.AK not found!  Alaska not searched!");
    EXPECT_EQ(t.RowTrim(25), "  Active Keys:  Alt + (P)rint   Alt + (S)ave   Alt + (M)ap");
    EXPECT_EQ(t.p.run.Matches.MatchCount, 3);
}

// Around given coordinates: the caption from the start, all 50 states, no State List.
TEST_F(RunFixture, AroundGivenCoordinates) {
    TestProgram t(dir.path);
    Run(t, {Down, Down, Down, Down, Enter, Down, Enter}, "4001\r10516\r20\r");
    EXPECT_EQ(t.p.dlg.ProximityCaption, "Cities within 20 miles of 400100N 1051600W");
    EXPECT_EQ(t.Row(2).substr(18, 42), "Cities within 20 miles of 400100N 1051600W");
    EXPECT_EQ(t.Row(2).substr(2, 16), "Searching for:  ");
    EXPECT_NE(t.Row(3).find("Finished!  2 items found"), std::string::npos) << t.Row(3);
    // Alaska has no file; the states outside the box post nothing.
    EXPECT_EQ(t.p.run.Matches.MatchCount, 3);
    EXPECT_EQ(t.p.run.Matches.Lines[1].substr(0, 6), "TWS.AK");
    EXPECT_EQ(t.p.run.Matches.Lines[2].substr(0, 10), "CO Boulder");
    EXPECT_EQ(t.p.run.Matches.Lines[3].substr(0, 8), "CO Niwot");
    for (int i = 1; i <= StateCount; ++i) EXPECT_EQ(t.p.tab.SearchFlags[i], -1);
}

// Around a named place held twice in one state: numbered lines, refused numbers,
// the chosen centre alone on row 6, then the places around it.
TEST_F(RunFixture, AroundANamedPlaceChoosesTheCentre) {
    TestProgram t(dir.path);
    Run(t, {Down, Down, Down, Down, Enter, Enter}, "Springfield\r99\r",
        {Space, '0', Enter, Enter, '9', Enter, '2', Enter});
    EXPECT_EQ(t.term.Chirps(), 4) << "one with the question, one for each refusal";
    const MatchList& m = t.p.run.Matches;
    EXPECT_EQ(m.Lines[1].substr(0, 35), "AL " + PadTo("Springfield", 31) + "J");
    EXPECT_EQ(t.Row(6), m.Lines[1]);
    EXPECT_EQ(t.Attr(6, 1), 7);
    EXPECT_EQ(t.p.dlg.ProximityCaption, "Cities within 99 miles of Springfield, AL");
    EXPECT_EQ(t.p.dlg.CoordinateText, "334000N 0864000W");
    // Birmingham and the other Springfield are within 99 miles; the centre is not listed twice.
    EXPECT_EQ(m.Lines[2].substr(0, 13), "AL Birmingham");
    EXPECT_EQ(m.Lines[3].substr(0, 14), "AL Springfield");
    EXPECT_NE(m.Lines[3], m.Lines[1]);
    EXPECT_NE(t.Row(3).find("Finished!"), std::string::npos);
}

// With one candidate there is no question; the second phase follows line 1 from row 7.
TEST_F(RunFixture, AroundANamedPlaceWithOneMatch) {
    TestProgram t(dir.path);
    Run(t, {Down, Down, Down, Down, Enter, Enter}, "Boulder\r20\r", {'C', Down, Space});
    EXPECT_EQ(t.term.Chirps(), 0);
    EXPECT_EQ(t.Row(6).substr(0, 10), "CO Boulder");
    EXPECT_EQ(t.RowTrim(7), "TWS.AK not found!  Alaska not searched!")
        << "the second phase from row 7";
    int boulders = 0, niwots = 0;
    for (int i = 1; i <= t.p.run.Matches.MatchCount; ++i) {
        boulders += t.p.run.Matches.Lines[i].substr(0, 10) == "CO Boulder";
        niwots += t.p.run.Matches.Lines[i].substr(0, 8) == "CO Niwot";
    }
    EXPECT_EQ(boulders, 1);
    EXPECT_EQ(niwots, 1);
    EXPECT_EQ(t.p.dlg.ProximityCaption, "Cities within 20 miles of Boulder, CO");
}

// Around a named place that no chosen file holds: no second phase, no centre
// at 0, 0; the not-found lines stay, "0 items found", and the caption names
// no state. A long name is cut at the frame's right border.
TEST_F(RunFixture, AroundANamedPlaceThatIsNotFound) {
    const std::string longName(45, 'j');
    const struct {
        std::string name;
        int downs;  // in the State List: 1 is Alaska, which has no file
        const char* firstLine;
    } cases[] = {
        {"Jasper", 1, "TWS.AK not found!  Alaska not searched!"},
        {"Jasper", 0, ""},
        {longName, 1, "TWS.AK not found!  Alaska not searched!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.downs));
        TestProgram t(dir.path);
        t.term.Press({'x', Down, Down, Down, Down, Enter, Enter});
        t.term.Type(c.name + "\r20\r");
        for (int i = 0; i < c.downs; ++i) t.term.Press({Down});
        t.term.Press({Space});
        StartProgram(t.p, "");
        EXPECT_FALSE(test::RunDialogue(t));
        const MatchList& m = t.p.run.Matches;
        EXPECT_EQ(m.Lines[1], c.firstLine);
        EXPECT_TRUE(m.Lines[2].empty()) << "no second phase";
        EXPECT_NE(t.Row(3).find("Finished!  0 items found"), std::string::npos) << t.Row(3);
        const std::string caption = "Cities within 20 miles of " + c.name;
        EXPECT_EQ(t.p.dlg.ProximityCaption, caption);
        EXPECT_EQ(t.Row(2).substr(18, 61), PadTo(caption, 61));
        EXPECT_EQ(t.Row(2)[79], '\xBA') << "the frame stays whole";
        EXPECT_EQ(t.Row(3)[0], '\xBA');
    }
}

// County searches: the State/County heading and county lines.
TEST_F(RunFixture, CountySearchHeading) {
    TestProgram t(dir.path);
    Run(t, {Down, Down, Down, Down, Down, Enter}, "otero\r", {Enter, 'C', Down, Space, Enter});
    EXPECT_EQ(t.Row(5), "State            County" + std::string(57, ' '));
    EXPECT_EQ(t.RowTrim(6), "Colorado         Otero");
    EXPECT_NE(t.Row(2).find("otero (County)"), std::string::npos);
}

// 299, 300 and 301 matches: exactly 300 are all kept; only a 301st makes
// slot 300 the overflow line. Checked in the store, the count on row 3 and
// the saved report.
TEST_F(RunFixture, ThreeHundredAndTheOverflowLine) {
    const std::string overflow = "More than 300 matches found!  Last stored line of matches!";
    const struct {
        int matches;
        bool overflows;
    } cases[] = {{299, false}, {300, false}, {301, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matches);
        std::vector<TestPlace> many;
        for (int i = 0; i < c.matches; ++i)
            many.push_back({"Ville " + std::to_string(1000 + i), 1, {40, 0, 0, 90, 0, 0}});
        dir.Write("TWS.AL", StateFile({"County"}, many));
        test::ScopedChdir here(dir.path);
        unlink("report.txt");
        TestProgram t(dir.path);
        t.term.Press({'x', Down, Down, Enter});
        t.term.Type("ville\r");
        t.term.Press({Enter, Space, Enter, KeyAltS});
        t.term.Type("report.txt\r");
        StartProgram(t.p, "");
        ASSERT_FALSE(test::RunDialogue(t));
        const MatchList& m = t.p.run.Matches;
        const int stored = std::min(c.matches, MatchCapacity);
        EXPECT_EQ(m.MatchCount, stored);
        EXPECT_NE(t.Row(3).find(std::to_string(stored) + " items found"), std::string::npos)
            << t.Row(3);
        const std::string last = "Ville " + std::to_string(1000 + stored - 1);
        EXPECT_EQ(m.Lines[300] == overflow, c.overflows);
        EXPECT_EQ(m.Lines[299].substr(3, last.size()), "Ville " + std::to_string(1000 + 298));
        if (!c.overflows && stored == 300) {
            EXPECT_EQ(m.Lines[300].substr(3, last.size()), last) << "the 300th match is kept";
        }
        const std::string report = dir.Read("report.txt");
        EXPECT_EQ(report.find(overflow) != std::string::npos, c.overflows);
        EXPECT_EQ(report.find("AL " + last) != std::string::npos, !c.overflows)
            << "the last real line, unless the overflow line stands in its place";
        int lines = 0;
        for (size_t at = report.find("\r\nAL Ville"); at != std::string::npos;
             at = report.find("\r\nAL Ville", at + 1))
            ++lines;
        EXPECT_EQ(lines, c.overflows ? 299 : stored);
        if (c.overflows) {
            EXPECT_EQ(t.RowTrim(24), overflow) << "the window shows the stored last page";
        }
    }
}

}  // namespace ts

namespace ts {

// The other searches from the Search Type menu to the finished screen: the
// subject on row 2, the heading, the first line and the count.
TEST_F(RunFixture, EverySearchTypeToTheFinishedScreen) {
    const struct {
        int downs;
        const char* typed;
        const char* row2;
        const char* heading;
        const char* firstLine;
        const char* count;
    } cases[] = {
        {1, "springfeld\r", "Searching for:  springfeld (City)", "St City", "AL Springfield",
         "3 items found"},
        {3, "jefferson\r", "Searching for:  jefferson (County)", "St City", "AL Birmingham",
         "2 items found"},
        {6, "Jeferson\r", "Searching for:  Jeferson (County)", "State",
         "Alabama          Jefferson", "1 items found"},
        {7, "ERO\r", "Searching for:  ERO (County)", "State", "Colorado         Otero",
         "1 items found"},
    };
    for (const auto& c : cases) {
        TestProgram t(dir.path);
        t.term.Press({'x'});
        for (int i = 0; i < c.downs; ++i) t.term.Press({Down});
        t.term.Press({Enter});
        t.term.Type(c.typed);
        // Select State(s), then Alabama and Colorado by hand.
        t.term.Press({Enter, Space, 'C', Down, Space, Enter});
        StartProgram(t.p, "");
        EXPECT_FALSE(RunDialogue(t));
        EXPECT_EQ(t.Row(2).substr(2, std::string(c.row2).size()), c.row2) << c.typed;
        EXPECT_EQ(t.Row(5).substr(0, std::string(c.heading).size()), c.heading) << c.typed;
        EXPECT_EQ(t.Row(6).substr(0, std::string(c.firstLine).size()), c.firstLine) << c.typed;
        EXPECT_NE(t.Row(3).find(c.count), std::string::npos) << c.typed << ": " << t.Row(3);
    }
}

}  // namespace ts
