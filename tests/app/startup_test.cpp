#include <gtest/gtest.h>

#include "app/colour_lists.h"
#include "tests/support/fixtures.h"
#include "ui/keys.h"

namespace ts {

using test::TestProgram;

// Only the single letter M, after blanks or tabs, selects the monochrome list.
TEST(StartUp, CommandLineChoosesTheColourList) {
    const struct {
        const char* tail;
        bool mono;
    } cases[] = {{"M", true},   {"m", true},     {"   m", true}, {"\t \tM", true}, {"", false},
                 {"M ", false}, {"MONO", false}, {"-m", false},  {"x", false}};
    for (const auto& c : cases) EXPECT_EQ(WantsMonochrome(c.tail), c.mono) << '"' << c.tail << '"';
    int16_t colour[11], mono[11];
    FillColourTable(colour, ColourList);
    FillColourTable(mono, MonochromeList);
    const int16_t wantColour[11] = {0, 23, 31, 113, 7, 112, 47, 79, 15, 23, 175};
    const int16_t wantMono[11] = {0, 7, 15, 7, 7, 112, 112, 112, 15, 112, 240};
    for (int k = 1; k <= 10; ++k) {
        EXPECT_EQ(colour[k], wantColour[k]) << k;
        EXPECT_EQ(mono[k], wantMono[k]) << k;
    }
}

// NO_COLOR set to anything but the empty string asks for no colour.
TEST(StartUp, NoColorSetAndNotEmpty) {
    const struct {
        const char* value;
        bool noColour;
    } cases[] = {{nullptr, false}, {"", false}, {"1", true}, {"0", true}, {"false", true}};
    for (const auto& c : cases)
        EXPECT_EQ(NoColourAsked(c.value), c.noColour) << (c.value ? c.value : "(unset)");
}

// The tables split from their lists: first and last entries, the state pairs.
TEST(StartUp, TablesFromTheirLists) {
    Tables t;
    LoadTables(t);
    EXPECT_EQ(t.SearchTypeName[1], "City - exact match");
    EXPECT_EQ(t.SearchTypeName[8], "County - partial name");
    EXPECT_EQ(t.TypeDescriptions[5],
              "Find Cities close to another given City or set of Coordinates");
    EXPECT_EQ(t.TypeDescriptions[6], "Find exact County spelling match(es)");
    EXPECT_EQ(t.StateGroupName[6], "East of Miss. R.");
    EXPECT_EQ(t.SearchBasisName[2], "Given Coordinates");
    EXPECT_EQ(t.StateDisplayName[1], "  Alabama");
    EXPECT_EQ(t.StateAbbreviation[22], "MI");
    EXPECT_EQ(t.StateDisplayName[50], "  Wyoming");
    EXPECT_EQ(t.StateAbbreviation[50], "WY");
    EXPECT_EQ(StateIndexOf("ne"), 27);
}

// The title screen, which says that any key leads on, then any key (Esc too)
// leads on.
TEST(StartUp, TitleScreenWaitsForAnyKey) {
    TestProgram t;
    t.term.Press({KeyEsc});
    StartProgram(t.p, "");
    EXPECT_EQ(t.Row(6).substr(19, 41), "T O W N S C O P E   E X P L O R E R   I I");
    EXPECT_EQ(t.Attr(6, 20), t.Entry(HeaderKey));
    EXPECT_EQ(t.Row(8).substr(32, 12), "version 1.02");
    EXPECT_EQ(t.Row(19).substr(25, 28), "data compiled from GNIS USGS");
    EXPECT_EQ(t.Row(22), std::string(33, ' ') + "Press any key" + std::string(34, ' '));
    EXPECT_EQ(t.Attr(22, 34), t.Entry(HeaderText));
    for (int row : {20, 21, 23, 24, 25}) EXPECT_EQ(t.Row(row), std::string(80, ' ')) << row;
    EXPECT_EQ(t.Attr(25, 80), t.Entry(HeaderText));
    EXPECT_NE(t.Row(12).find("50 United States"), std::string::npos);
    EXPECT_TRUE(CursorHidden(t.p.con.screen.cursor));
    EXPECT_TRUE(t.term.keys.empty());
}

// The quit question: Y, y and Esc quit with the screen and cursor given back.
TEST(QuitPrompt, AnswersAndWhatTheyDo) {
    for (int key : std::initializer_list<int>{'y', 'Y', 27, 'n', 13, 'q'}) {
        TestProgram t;
        t.p.con.screen.cursor = {5, 7, 6, 7};
        t.term.Press({'x', key});
        StartProgram(t.p, "");
        const bool quit = QuitPrompt(t.p.con, t.p.StartCursor);
        EXPECT_EQ(quit, key == 'y' || key == 'Y' || key == 27) << key;
        if (quit) {
            EXPECT_EQ(t.p.con.screen.cursor, (CursorState{5, 7, 6, 7}));
            EXPECT_EQ(t.Row(25), std::string(80, ' '));
            EXPECT_EQ(t.Attr(1, 1), t.Entry(WorkArea));
        } else {
            EXPECT_EQ(t.Row(25),
                      std::string(27, ' ') + "Really want to Quit (y/N)?" + std::string(27, ' '));
            EXPECT_EQ(t.Attr(25, 1), t.Entry(WarningLine));
        }
    }
}

}  // namespace ts
