/*
 * Checks the reader of GEDCOM date texts through a table of inputs and expected results, plus
 * separate tests for refused calendars and malformed text. Each row goes through ReadGedcomDate,
 * and the result is compared as words and ISO strings, so a failure prints something readable.
 * Dates keep the precision of their text: a bare year stays a year, and an open end is an empty
 * string.
 */
#include "trees/gedcom_date.h"

#include <gtest/gtest.h>

#include <string>

namespace ts {

namespace {

// Has no default case, so a compiler that warns about unhandled enumerators can point here when
// DateKind grows.
const char* KindName(DateKind k) {
    switch (k) {
        case DateKind::None: return "none";
        case DateKind::Exact: return "exact";
        case DateKind::Before: return "before";
        case DateKind::After: return "after";
        case DateKind::Range: return "range";
        case DateKind::Unreadable: return "unreadable";
    }
    // Reached just for a value outside the listed kinds; no row expects "?", so the comparison
    // fails instead of passing unnoticed.
    return "?";
}

// One text and its expected reading. An exact date has the same start and end, even when it is a
// whole month or year: "MAR 1785" gives 1785-03 for both.
struct DateCase {
    const char* text;
    const char* kind;
    const char* start;  // ISO, empty when open
    const char* end;
    bool approximate;
};

// Every form trees write, with the days each can mean.
const DateCase kDates[] = {
    {"12 MAR 1785", "exact", "1785-03-12", "1785-03-12", false},
    {"MAR 1785", "exact", "1785-03", "1785-03", false},
    {"1785", "exact", "1785", "1785", false},
    {"@#DGREGORIAN@ 4 JUL 1776", "exact", "1776-07-04", "1776-07-04", false},
    {"ABT 1785", "exact", "1785", "1785", true},
    {"EST 1800", "exact", "1800", "1800", true},
    {"CAL 12 JUN 1790", "exact", "1790-06-12", "1790-06-12", true},
    {"Abt. 1785", "exact", "1785", "1785", true},
    {"about 1785", "exact", "1785", "1785", true},
    {"c. 1785", "exact", "1785", "1785", true},
    {"ab 1806", "exact", "1806", "1806", true},
    {"Aug 27th 1667", "exact", "1667-08-27", "1667-08-27", false},
    {"1st Jan 1700", "exact", "1700-01-01", "1700-01-01", false},
    {"21 Oct", "unreadable", "", "", false},
    {"circa 1785", "exact", "1785", "1785", true},
    {"1785?", "exact", "1785", "1785", true},
    {"BEF 1792", "before", "", "1792", false},
    {"Bef. 3 Feb 1792", "before", "", "1792-02-03", false},
    {"AFT 1863", "after", "1863", "", false},
    {"BET 1785 AND 1790", "range", "1785", "1790", false},
    {"BET MAR 1785 AND 10 APR 1786", "range", "1785-03", "1786-04-10", false},
    {"FROM 1801 TO 1846", "range", "1801", "1846", false},
    {"FROM 1801", "after", "1801", "", false},
    {"TO 1846", "before", "", "1846", false},
    {"INT 1785 (the year of the great flood)", "exact", "1785", "1785", false},
    {"11 FEB 1731/32", "exact", "1732-02-11", "1732-02-11", false},
    {"@#DJULIAN@ 11 FEB 1731/32", "exact", "1732-02-22", "1732-02-22", false},
    {"JULIAN 5 OCT 1582", "exact", "1582-10-15", "1582-10-15", false},
    {"March 12, 1785", "exact", "1785-03-12", "1785-03-12", false},
    {"12 March 1785", "exact", "1785-03-12", "1785-03-12", false},
    {"Sept. 1790", "exact", "1790-09", "1790-09", false},
    {"12/03/1785", "exact", "1785", "1785", false},
    {"1785-03-12", "exact", "1785-03-12", "1785-03-12", false},
    {"1785-1790", "range", "1785", "1790", false},
    {"29 FEB 1900", "unreadable", "", "", false},
    {"@#DJULIAN@ 29 FEB 1700", "exact", "1700-03-11", "1700-03-11", false},
    {"@#DFRENCH R@ 1 VEND 10", "unreadable", "", "", false},
    {"@#DHEBREW@ 1 TSH 5500", "unreadable", "", "", false},
    {"FRENCH_R 1 VEND 10", "unreadable", "", "", false},
    {"(died young)", "unreadable", "", "", false},
    {"BET 1790 AND 1785", "unreadable", "", "", false},
    {"44 BCE", "unreadable", "", "", false},
    {"32 MAR 1785", "unreadable", "", "", false},
    {"BET 1785", "unreadable", "", "", false},
    {"ABT", "unreadable", "", "", false},
    {"sometime", "unreadable", "", "", false},
    {"17850", "unreadable", "", "", false},
    {"1731/35", "unreadable", "", "", false},
    {"", "none", "", "", false},
};

}  // namespace

// Julian rows expect Gregorian days. 11 FEB 1731/32 takes the later year, 1732, and moves 11 days
// to 1732-02-22; without the Julian mark it stays 1732-02-11.
TEST(GedcomDate, ReadsEveryFormTreesWrite) {
    for (const DateCase& c : kDates) {
        const GedcomDate d = ReadGedcomDate(c.text);
        // Compares characters, since the two literals need not share an address.
        EXPECT_STREQ(KindName(d.kind), c.kind) << c.text << " (" << d.why << ")";
        EXPECT_EQ(IsoDate(d.start), c.start) << c.text;
        EXPECT_EQ(IsoDate(d.end), c.end) << c.text;
        EXPECT_EQ(d.approximate, c.approximate) << c.text;
        // A reason must be present exactly when the date is unreadable, so the empty text, of kind
        // none, must carry no reason.
        EXPECT_EQ(d.kind == DateKind::Unreadable, !d.why.empty()) << c.text;
    }
}

TEST(GedcomDate, SaysWhyAnotherCalendarIsNotRead) {
    // The reason must name the calendar, whether it was given as an @#D...@ escape or, as below, a
    // bare word.
    EXPECT_NE(ReadGedcomDate("@#DFRENCH R@ 1 VEND 10").why.find("French Republican"), std::string::npos);
    EXPECT_NE(ReadGedcomDate("HEBREW 1 TSH 5500").why.find("Hebrew"), std::string::npos);
    EXPECT_TRUE(ReadGedcomDate("@#DJULIAN@ 1700").julian);
}

TEST(GedcomDate, BoundedOnHostileText) {
    // Long and odd texts end as unreadable, quickly, without reading past them.
    const std::string longText(1 << 20, '9');
    EXPECT_EQ(ReadGedcomDate(longText).kind, DateKind::Unreadable);
    const std::string words = std::string(200000, ' ') + "BET" + std::string(100000, ' ');
    EXPECT_EQ(ReadGedcomDate(words).kind, DateKind::Unreadable);
    // The length 9 keeps the NUL and "junk" in the string (4 + 1 + 4); a reader stopping at the
    // NUL would wrongly report an exact 1785.
    EXPECT_EQ(ReadGedcomDate(std::string("1785\0junk", 9)).kind, DateKind::Unreadable);
    // The calendar escape is never closed by its second @.
    EXPECT_EQ(ReadGedcomDate("@#DJULIAN").kind, DateKind::Unreadable);
}

}  // namespace ts
