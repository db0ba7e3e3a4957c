#pragma once
// The DATE of a GEDCOM event read as the days it can mean: a day, a month or
// a year; before, after or between dates; approximate or not. Read the way
// genealogy programs write dates (5.5.1 and 7.0), and the freer forms people
// type into them ("Abt. 1785", "March 12, 1785").
#include <string>
#include <string_view>

namespace ts {

// A day as a date names it, in the Gregorian calendar; month and day 0 where
// the date does not give them.
struct DatePoint {
    int year = 0;
    int month = 0;
    int day = 0;
};

enum class DateKind {
    None,        // no date (an empty text)
    Exact,       // a day, a month or a year (ABT, EST, CAL and INT among them)
    Before,      // BEF x, TO x: end set, start open
    After,       // AFT x, FROM x: start set, end open
    Range,       // BET x AND y, FROM x TO y: both set
    Unreadable,  // a phrase alone, another calendar, a year before the common era, garbage
};

struct GedcomDate {
    DateKind kind = DateKind::None;
    DatePoint start;           // the earliest the date can mean (year 0: open)
    DatePoint end;             // the latest (year 0: open); for Exact the same as start
    bool approximate = false;  // ABT, EST, CAL, and the free forms of them
    bool julian = false;       // written in the Julian calendar (given here as Gregorian)
    std::string why;           // for Unreadable: the reason, a few words
};

GedcomDate ReadGedcomDate(std::string_view text);

// ISO 8601: "1785", "1785-03", "1785-03-12"; empty for year 0.
std::string IsoDate(const DatePoint& d);

}  // namespace ts
