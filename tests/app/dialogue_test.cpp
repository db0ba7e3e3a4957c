/*
 * Drives the program's dialogue with scripted key presses and checks the screen left when the
 * script runs out: help and hint rows, field contents, colours and the number of sounds made. A
 * test queues its keys, the first of them for the title screen, calls StartProgram, then
 * RunDialogue, and reads rows and attributes through the same TestProgram. RunDialogue gives true
 * when the user confirms quitting and false when the keys are used up first. One test calls
 * ValidateCoordinate directly on a console of its own, without the dialogue around it.
 */
#include "tests/support/dialogue.h"

#include <gtest/gtest.h>

#include "ui/keys.h"

namespace ts {

using test::RunDialogue;
using test::StateFile;
using test::TempDir;
using test::TestProgram;

namespace {

// Plain ints, so that they can stand beside character literals in the vectors of key codes.
const int Down = KeyDown;
const int Esc = KeyEsc;
const int Enter = KeyEnter;

// GoogleTest builds a new fixture for each test, so each has its own directory, filled before the
// test body runs.
struct DialogueFixture : ::testing::Test {
    TempDir dir;
    void SetUp() override { test::WriteAlabamaAndColorado(dir); }
};

}  // namespace

// Row 2 says where Esc leads in every state of the dialogue; Esc never loses a value.
TEST_F(DialogueFixture, EscPathsAndTheirHints) {
    const struct {
        const char* what;
        // The keys after the one for the title screen, which the loop puts in front.
        std::vector<int> keys;
        std::string row2;     // from column 3
        int row;              // a row that shows where the dialogue stands
        // For row 25 the text may stand anywhere in the line; for other rows it must equal
        // everything from column 30 on.
        std::string rowText;  // its text from column 30 (trailing blanks removed)
    } cases[] = {
        {"type menu", {}, "Esc - to Exit program", 25, "nd exact City spelling match(es)"},
        {"name entry", {Enter}, "Esc - for Search Type Menu", 10, "Enter City name (exact):"},
        {"back from name entry", {Enter, Esc}, "Esc - to Exit program", 10, ""},
        {"group menu", {Enter, 'x', Enter}, "Esc - for Search Type Menu", 25, ""},
        {"back from group menu", {Enter, 'x', Enter, Esc}, "Esc - to Exit program", 6, ""},
        {"state list", {Enter, 'x', Enter, Enter}, "Esc - for Search List Menu", 25, ""},
        {"back from state list",
         {Enter, 'x', Enter, Enter, Esc},
         "Esc - for Search Type Menu",
         6,
         "lect State(s)   \xBA"},
        {"county name",
         {Down, Down, Down, Enter},
         "Esc - for Search Type Menu",
         10,
         "Enter County name (exact):"},
        {"basis menu",
         {Down, Down, Down, Down, Enter},
         "Esc - for Search Type Menu",
         25,
         "hin X miles of a given City"},
        {"centre city",
         {Down, Down, Down, Down, Enter, Enter},
         "Esc - for Search List Menu",
         10,
         "Enter City name (exact):"},
        {"radius of a city",
         {Down, Down, Down, Down, Enter, Enter, 'x', Enter},
         "Esc - for City Input",
         13,
         "Enter radius of search (miles):"},
        {"back from radius to city",
         {Down, Down, Down, Down, Enter, Enter, 'x', Enter, Esc},
         "Esc - for Search List Menu",
         11,
         "x"},
        {"latitude",
         {Down, Down, Down, Down, Enter, Down, Enter},
         "Esc - for Search Type Menu",
         10,
         "Enter Coordinate (North Latitude):"},
        {"back from latitude",
         {Down, Down, Down, Down, Enter, Down, Enter, Esc},
         "Esc - for Search Type Menu",
         25,
         "hin X miles of a given set of Cooordinates"},
        {"longitude",
         {Down, Down, Down, Down, Enter, Down, Enter, '4', '0', '3', '0', Enter},
         "Esc - for Search Type Menu",
         10,
         "Enter Coordinate (West Longitude):"},
        {"back from longitude",
         {Down, Down, Down, Down, Enter, Down, Enter, '4', '0', '3', '0', Enter, Esc},
         "Esc - for Search Type Menu",
         11,
         "403000"},
        {"back from coordinate radius",
         {Down, Down, Down, Down, Enter, Down, Enter, '4', '0', '3', '0', Enter, '8', '9', '0', '0',
          Enter, Esc},
         "Esc - for Search Type Menu",
         10,
         "Enter Coordinate (North Latitude):"},
    };
    for (const auto& c : cases) {
        // A new program for each case, so no value entered in one case is offered in the next.
        TestProgram t(dir.path);
        t.term.Press({'x'});  // the title screen's key
        t.term.keys.insert(t.term.keys.end(), c.keys.begin(), c.keys.end());
        StartProgram(t.p, "");
        EXPECT_FALSE(RunDialogue(t));
        // Columns count from 1 and the string from 0: dropping the border and one blank leaves the
        // text from column 3.
        std::string row2 = t.RowTrim(2).substr(2);
        // The hints hold single blanks only, so the first double blank ends the hint and cuts off
        // the filling and the right border.
        row2 = row2.substr(0, row2.find("  "));
        EXPECT_EQ(row2, c.row2) << c.what;
        // Row keeps its trailing blanks, so the cut at column 30 is in range even on an empty row;
        // on a trimmed row substr could throw.
        std::string text = t.Row(c.row).substr(29);
        while (!text.empty() && text.back() == ' ') text.pop_back();
        if (c.row == 25)
            EXPECT_NE(t.Row(25).find(c.rowText), std::string::npos) << c.what << ": " << t.Row(25);
        else
            EXPECT_EQ(text, c.rowText) << c.what;
    }
}

// A blank name is empty: the message, the sound, and the same entry again.
TEST_F(DialogueFixture, BlankNameIsRefused) {
    TestProgram t(dir.path);
    t.term.Press({'x', Enter, ' ', ' ', Enter});
    StartProgram(t.p, "");
    t.term.keys.push_back('k');  // answers the message
    EXPECT_FALSE(RunDialogue(t));
    EXPECT_EQ(t.term.Chirps(), 1);
    EXPECT_EQ(t.RowTrim(25), "  Find exact City spelling match(es)");
    EXPECT_EQ(t.Row(11).substr(29, 45), std::string(45, ' ')) << "asked again with an empty field";
    // Blanks alone would also be found where no field is drawn; the colour shows that the entry
    // field is there.
    EXPECT_EQ(t.Attr(11, 30), t.Entry(InputField));
}

// The radius field refuses everything but 2 to 99, silently.
TEST_F(DialogueFixture, RadiusRefusals) {
    TestProgram t(dir.path);
    t.term.Press({'x', Down, Down, Down, Down, Enter, Down, Enter});
    // Both coordinates are typed short and filled with zeros on the right: 4030 becomes 403000 and
    // 08900 becomes 0890000.
    t.term.Type("4030\r08900\r");
    // Five refusals in a row: 0 and 1 lie below the range, -5 and ab are no radius, and the last
    // Enter submits an empty field.
    t.term.Type("0\r1\r-5\rab\r\r");
    StartProgram(t.p, "");
    EXPECT_FALSE(RunDialogue(t));
    EXPECT_EQ(t.term.Chirps(), 0);
    EXPECT_EQ(t.Row(14).substr(29, 2), "  ");
    EXPECT_EQ(t.Row(13).substr(29, 31), "Enter radius of search (miles):");
    EXPECT_EQ(t.p.dlg.LatitudeText, "403000");
    EXPECT_EQ(t.p.dlg.LongitudeText, "0890000");
}

// A bad coordinate shows its message and asks again with the rejected text.
TEST_F(DialogueFixture, BadCoordinateAskedAgain) {
    TestProgram t(dir.path);
    t.term.Press({'x', Down, Down, Down, Down, Enter, Down, Enter});
    // 91 degrees 00 minutes lies beyond the pole, so the latitude is rejected for its range, not
    // for its format.
    t.term.Type("9100\r");
    t.term.keys.push_back('k');
    StartProgram(t.p, "");
    EXPECT_FALSE(RunDialogue(t));
    EXPECT_EQ(t.term.Chirps(), 1);
    EXPECT_EQ(t.Row(11).substr(29, 4), "9100");
    EXPECT_EQ(t.Row(12).substr(29, 42), "ddmmss format (Degrees, Minutes, Seconds) ");
    // The rejected text is only offered on the screen; the dialogue's own value stays empty until
    // a latitude is accepted.
    EXPECT_TRUE(t.p.dlg.LatitudeText.empty());
}

// Enter in the State List with no state ticked: the warning, a key, the list again.
TEST_F(DialogueFixture, NoStateWarning) {
    TestProgram t(dir.path);
    t.term.Press({'x', Enter});
    t.term.Type("Springfield\r");
    // The first Enter takes the group menu's first item, which opens the State List; the second
    // submits the list with nothing ticked.
    t.term.Press({Enter, Enter, 'k', Down});
    StartProgram(t.p, "");
    EXPECT_FALSE(RunDialogue(t));
    EXPECT_EQ(t.term.Chirps(), 1);
    EXPECT_EQ(t.Attr(7, 49), t.Entry(MenuBar)) << "the list again from its first entry, then Down";
    // Nothing is selected after the warning: the label's 9 characters and 71 blanks fill the 80
    // columns.
    EXPECT_EQ(t.Row(25), "Selected:" + std::string(71, ' '));
}

// What survives a search: the name and coordinates offered again, the type menu on item 1.
TEST_F(DialogueFixture, WhatSurvivesFromPassToPass) {
    TestProgram t(dir.path);
    t.term.Press({'x', Enter});
    t.term.Type("Springfield\r");
    t.term.Press({Down, Enter, Enter});  // All States
    t.term.Press({Enter});               // the browser: another search
    t.term.Press({Down, Down, Enter});   // City - partial name
    StartProgram(t.p, "");
    EXPECT_FALSE(RunDialogue(t));
    EXPECT_EQ(t.Row(11).substr(29, 11), "Springfield");
    EXPECT_EQ(t.Row(10).substr(29, 26), "Enter City name (partial):");
    // Two Downs reach the third item from item 1, so type 3 shows where the bar stood when the
    // menu came back.
    EXPECT_EQ(t.p.dlg.Query.SearchType, 3);
}

// Esc in the Search Type menu asks to quit; another key keeps the bar where it was.
TEST_F(DialogueFixture, QuitQuestionFromTheTypeMenu) {
    TestProgram t(dir.path);
    t.term.Press({'x', Down, Down, Esc, 'n'});
    StartProgram(t.p, "");
    EXPECT_FALSE(RunDialogue(t));
    // Row 8 is the third item's row, where the two Downs had put the bar before Esc.
    EXPECT_EQ(t.Attr(8, 3), t.Entry(MenuBar));
    EXPECT_EQ(t.RowTrim(2), "\xBA Esc - to Exit program" + std::string(56, ' ') + "\xBA");
    EXPECT_EQ(t.RowTrim(25), "  Find partial City name match(es)");

    // The first program's script has ended without quitting, so the answer y gets a program of its
    // own.
    TestProgram q(dir.path);
    q.term.Press({'x', Esc, 'y'});
    StartProgram(q.p, "");
    EXPECT_TRUE(RunDialogue(q));
}

// A rejected coordinate: the message, the sound, a key, the help line again.
TEST(ValidateCoordinate, RejectionMessage) {
    test::ScriptTerminal term;
    Console con;
    con.terminal = &term;
    // The value 47 is what the help line's colour is compared with below; entry 7 differs, so a
    // mix-up of the two would show.
    con.ColourTable[6] = 47;
    con.ColourTable[7] = 79;
    term.keys = {'x'};
    std::string row25;
    // Row 25 is copied while the call waits for the key, because the help line has replaced the
    // message by the time it returns.
    term.onWait = [&](const Screen& s) { row25 = RowText(s, 25); };
    EXPECT_EQ(ValidateCoordinate(con, "91", 6, "help"), CoordinateVerdict::Rejected);
    EXPECT_EQ(row25,
              "     Bad Coordinate input!  Check format and number range!  <press any key>     ");
    EXPECT_EQ(term.Chirps(), 1);
    EXPECT_EQ(RowText(con.screen, 25), "  help" + std::string(74, ' '));
    EXPECT_EQ(CellAt(con.screen, 25, 1).attr, 47);
    // The script's one key went to the rejection, so an accepted coordinate has to return without
    // waiting for another.
    EXPECT_EQ(ValidateCoordinate(con, "4030", 6, "help"), CoordinateVerdict::Accepted);
}

}  // namespace ts

namespace ts {

// The sounds-like help lines on row 25 name the sound code in use when it
// is not the program's own, within the 80 columns.
TEST(SoundexSchemeHelp, SoundsLikeHelpLinesNameTheScheme) {
    test::TempDir dir;
    test::WriteAlabamaAndColorado(dir);
    const struct {
        SoundexScheme scheme;
        // Steps down from the first item of the type menu: 1 reaches the sounds-like city search,
        // 6 the sounds-like county search, and 0 stays on the exact one, whose help names no code
        // under any scheme.
        int downs;
        const char* row25;
    } cases[] = {
        {SoundexScheme::Classic, 1, "  Find Soundex match(es) for City name (first letter must match)"},
        {SoundexScheme::Nara, 1, "  Find NARA Soundex match(es) for City name (first letter must match)"},
        {SoundexScheme::Nara, 6,
         "  Find NARA Soundex match(es) for County name (first letter must match)"},
        {SoundexScheme::DaitchMokotoff, 1,
         "  Find Daitch-Mokotoff Soundex match(es) for City name (any first letter)"},
        {SoundexScheme::DaitchMokotoff, 6,
         "  Find Daitch-Mokotoff Soundex match(es) for County name (any first letter)"},
        {SoundexScheme::Nara, 0, "  Find exact City spelling match(es)"},
    };
    for (const auto& c : cases) {
        test::TestProgram t(dir.path);
        // Set before StartProgram, so the case also needs the scheme to outlast the program's
        // start.
        t.p.dlg.Query.Scheme = c.scheme;
        t.term.Press({'x'});
        for (int i = 0; i < c.downs; ++i) t.term.keys.push_back(KeyDown);
        StartProgram(t.p, "");
        EXPECT_FALSE(test::RunDialogue(t));
        EXPECT_EQ(t.RowTrim(25), c.row25) << static_cast<int>(c.scheme) << " " << c.downs;
    }
}

}  // namespace ts
