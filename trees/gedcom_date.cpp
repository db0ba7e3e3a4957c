#include "trees/gedcom_date.h"

#include <array>
#include <cstdio>
#include <vector>

namespace ts {

namespace {

using Words = std::vector<std::string>;

// The words of a date, upper case, split at blanks and commas; a period
// at a word's end is dropped ("Abt.", "Sept.").
Words DateWords(std::string_view text) {
    Words words;
    std::string word;
    auto flush = [&] {
        while (word.size() > 1 && word.back() == '.') word.pop_back();
        if (!word.empty()) words.push_back(word);
        word.clear();
    };
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n') {
            flush();
        } else {
            word.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
        }
    }
    flush();
    return words;
}

bool IsOneOf(const std::string& w, std::initializer_list<const char*> list) {
    for (const char* s : list)
        if (w == s) return true;
    return false;
}

// The month a word names, 1 to 12; 0 for none. Three letters as GEDCOM
// writes them, or the English name, whole or cut short to four letters.
int MonthOf(const std::string& w) {
    static constexpr std::array<const char*, 12> names = {
        "JANUARY", "FEBRUARY", "MARCH",     "APRIL",   "MAY",      "JUNE",
        "JULY",    "AUGUST",   "SEPTEMBER", "OCTOBER", "NOVEMBER", "DECEMBER"};
    if (w.size() < 3) return 0;
    for (size_t m = 0; m < names.size(); ++m) {
        std::string_view name = names[m];
        if (w.size() <= name.size() && name.substr(0, w.size()) == w &&
            (w.size() == 3 || w.size() == 4 || w.size() == name.size()))
            return static_cast<int>(m) + 1;
    }
    return 0;
}

// The month words of the French Republican and Hebrew calendars.
const char* OtherCalendarOfMonth(const std::string& w) {
    if (IsOneOf(w, {"VEND", "BRUM", "FRIM", "NIVO", "PLUV", "VENT", "GERM", "FLOR", "PRAI",
                    "MESS", "THER", "FRUC", "COMP"}))
        return "the French Republican calendar is not read";
    if (IsOneOf(w, {"TSH", "CSH", "KSL", "TVT", "SHV", "ADR", "ADS", "NSN", "IYR", "SVN",
                    "TMZ", "AAV", "ELL"}))
        return "the Hebrew calendar is not read";
    return nullptr;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

int Number(std::string_view s) {
    int n = 0;
    for (char c : s) n = n * 10 + (c - '0');
    return n;
}

bool Leap(int year, bool julian) {
    if (julian) return year % 4 == 0;
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysIn(int year, int month, bool julian) {
    static constexpr std::array<int, 12> days = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && Leap(year, julian)) return 29;
    return days[static_cast<size_t>(month - 1)];
}

// A year as written: 1 to 4 digits, or a dual year ("1731/32": the year
// of the new style, 1732). 0 when it is none.
int YearOf(std::string_view w) {
    const size_t slash = w.find('/');
    if (slash == std::string_view::npos) {
        if (!AllDigits(w) || w.size() > 4) return 0;
        return Number(w);
    }
    const std::string_view old = w.substr(0, slash), tail = w.substr(slash + 1);
    if (!AllDigits(old) || old.size() > 4 || !AllDigits(tail) || tail.size() > 2) return 0;
    const int year = Number(old) + 1;
    const int modulus = tail.size() == 1 ? 10 : 100;
    return year % modulus == Number(tail) ? year : 0;
}

// The Julian day number of a day of either calendar, and the Gregorian
// day of a Julian day number.
long JulianDayNumber(int year, int month, int day, bool julian) {
    const long a = (14 - month) / 12, y = year + 4800 - a, m = month + 12 * a - 3;
    const long base = day + (153 * m + 2) / 5 + 365 * y + y / 4;
    return julian ? base - 32083 : base - y / 100 + y / 400 - 32045;
}

DatePoint GregorianOf(long jdn) {
    const long a = jdn + 32044, b = (4 * a + 3) / 146097, c = a - 146097 * b / 4;
    const long d = (4 * c + 3) / 1461, e = c - 1461 * d / 4, m = (5 * e + 2) / 153;
    DatePoint p;
    p.day = static_cast<int>(e - (153 * m + 2) / 5 + 1);
    p.month = static_cast<int>(m + 3 - 12 * (m / 10));
    p.year = static_cast<int>(100 * b + d - 4800 + m / 10);
    return p;
}

struct PointReading {
    DatePoint point;
    bool julian = false;
    bool approximate = false;  // a question mark after the year
    std::string why;           // set when the words are no date
};

// The calendar named at the front of a date's words (5.5.1's escapes, 7.0's
// words), taken off them; false with the reason for a calendar not read.
bool TakeCalendar(Words& w, PointReading& r) {
    if (w.empty()) return true;
    std::string name = w.front();
    size_t used = 1;
    if (name.rfind("@#D", 0) == 0) {
        while (name.back() != '@' && used < w.size()) name += " " + w[used++];
        name = name.substr(3, name.size() - (name.back() == '@' ? 4 : 3));
    } else if (!IsOneOf(name, {"GREGORIAN", "JULIAN", "FRENCH_R", "HEBREW"})) {
        return true;
    }
    w.erase(w.begin(), w.begin() + static_cast<long>(used));
    if (name == "GREGORIAN") return true;
    if (name == "JULIAN") return r.julian = true;
    if (name == "FRENCH R" || name == "FRENCH_R") r.why = "the French Republican calendar is not read";
    else if (name == "HEBREW") r.why = "the Hebrew calendar is not read";
    else r.why = "an unknown calendar";
    return false;
}

// One word that is a whole date: a year, "1785?", ISO "1785-03-12" or
// "1785-03", or a date with slashes, read as its year ("12/03/1785").
bool OneWordDate(std::string w, PointReading& r) {
    if (w.size() > 1 && w.back() == '?') {
        r.approximate = true;
        w.pop_back();
    }
    if (w.size() >= 7 && w[4] == '-' && AllDigits(w.substr(0, 4))) {
        const std::string m = w.substr(5, 2);
        const bool withDay = w.size() == 10 && w[7] == '-' && AllDigits(w.substr(8));
        if (!AllDigits(m) || (w.size() != 7 && !withDay)) return false;
        r.point = {Number(w.substr(0, 4)), Number(m), withDay ? Number(w.substr(8)) : 0};
        return true;
    }
    const size_t last = w.rfind('/');
    if (last != std::string::npos && w.find('/') != last) {
        const int year = YearOf(w.substr(last + 1));
        if (year == 0 || w.size() - last - 1 < 3) return false;
        r.point.year = year;
        return true;
    }
    r.point.year = YearOf(w);
    return r.point.year != 0;
}

// A day as written: "12", or with its ordinal ending, "27th", "1st".
std::string DayDigits(const std::string& w) {
    if (w.size() > 2 && w.size() <= 4 && IsOneOf(w.substr(w.size() - 2), {"ST", "ND", "RD", "TH"}))
        return w.substr(0, w.size() - 2);
    return w;
}

// Day, month and year in either order of day and month ("12 MAR 1785",
// "MARCH 12 1785", "Aug 27th 1667").
bool DayMonthYear(Words w, PointReading& r) {
    w[0] = DayDigits(w[0]);
    w[1] = DayDigits(w[1]);
    int month = MonthOf(w[0]), day = 0;
    if (month != 0 && AllDigits(w[1]) && w[1].size() <= 2) {
        day = Number(w[1]);
    } else if (AllDigits(w[0]) && w[0].size() <= 2 && (month = MonthOf(w[1])) != 0) {
        day = Number(w[0]);
    } else {
        return false;
    }
    r.point = {YearOf(w[2]), month, day};
    return r.point.year != 0;
}

bool Valid(const PointReading& r) {
    const DatePoint& p = r.point;
    if (p.year < 1 || p.month < 0 || p.month > 12) return false;
    if (p.day != 0 && (p.month == 0 || p.day < 1 || p.day > DaysIn(p.year, p.month, r.julian)))
        return false;
    return true;
}

// The words of one date (no BEF, BET or the like before it).
PointReading ReadPoint(Words w) {
    PointReading r;
    if (!TakeCalendar(w, r)) return r;
    if (!w.empty() && IsOneOf(w.back(), {"BCE", "BC", "B.C", "B.C.E"})) {
        r.why = "a year before the common era";
        return r;
    }
    for (const std::string& word : w)
        if (const char* other = OtherCalendarOfMonth(word)) {
            r.why = other;
            return r;
        }
    bool read = false;
    if (w.size() == 1) read = OneWordDate(w[0], r);
    else if (w.size() == 2 && (r.point.month = MonthOf(w[0])) != 0)
        read = (r.point.year = YearOf(w[1])) != 0;
    else if (w.size() == 3) read = DayMonthYear(w, r);
    if (!read || !Valid(r)) {
        r.point = {};
        r.why = "not a date";
        return r;
    }
    if (r.julian && r.point.day != 0)
        r.point = GregorianOf(JulianDayNumber(r.point.year, r.point.month, r.point.day, true));
    return r;
}

long Order(const DatePoint& p, bool last) {
    const int month = p.month != 0 ? p.month : (last ? 12 : 1);
    const int day = p.day != 0 ? p.day : (last ? 31 : 1);
    return (static_cast<long>(p.year) * 100 + month) * 100 + day;
}

GedcomDate Unreadable(std::string why) {
    GedcomDate d;
    d.kind = DateKind::Unreadable;
    d.why = std::move(why);
    return d;
}

// The words before a phrase in parentheses; a phrase alone is no date.
bool WithoutPhrase(std::string_view text, Words& words) {
    const size_t open = text.find('(');
    words = DateWords(text.substr(0, open));
    return !words.empty() || open == std::string_view::npos;
}

enum class Lead { None, Approximate, Before, After, Between, From, To };

Lead LeadOf(const std::string& w) {
    if (IsOneOf(w, {"ABT", "AB", "ABOUT", "EST", "CAL", "CA", "C", "CIRCA", "APPROX", "AROUND",
                    "ESTIMATED", "CALCULATED"}))
        return Lead::Approximate;
    if (IsOneOf(w, {"BEF", "BEFORE"})) return Lead::Before;
    if (IsOneOf(w, {"AFT", "AFTER"})) return Lead::After;
    if (IsOneOf(w, {"BET", "BETWEEN", "BTW"})) return Lead::Between;
    if (w == "FROM") return Lead::From;
    if (w == "TO") return Lead::To;
    return Lead::None;
}

// The index of the word that joins a range's two dates, or 0 for none.
size_t JoinAt(const Words& w, std::initializer_list<const char*> joins) {
    for (size_t i = 1; i < w.size(); ++i)
        if (IsOneOf(w[i], joins)) return i;
    return 0;
}

// Two dates joined: the range's ends, each read on its own.
GedcomDate RangeOf(const Words& first, const Words& second) {
    const PointReading a = ReadPoint(first), b = ReadPoint(second);
    if (!a.why.empty()) return Unreadable(a.why);
    if (!b.why.empty()) return Unreadable(b.why);
    if (Order(a.point, false) > Order(b.point, true)) return Unreadable("its later date comes first");
    GedcomDate d;
    d.kind = DateKind::Range;
    d.start = a.point;
    d.end = b.point;
    d.julian = a.julian || b.julian;
    d.approximate = a.approximate || b.approximate;
    return d;
}

GedcomDate OneSided(DateKind kind, const Words& w, bool approximate) {
    const PointReading r = ReadPoint(w);
    if (!r.why.empty()) return Unreadable(r.why);
    GedcomDate d;
    d.kind = kind;
    if (kind != DateKind::Before) d.start = r.point;
    if (kind != DateKind::After) d.end = r.point;
    d.julian = r.julian;
    d.approximate = approximate || r.approximate;
    return d;
}

Words Slice(const Words& w, size_t from, size_t to) {
    return Words(w.begin() + static_cast<long>(from), w.begin() + static_cast<long>(to));
}

GedcomDate Joined(const Words& w, size_t join) {
    if (join + 1 >= w.size() || join < 2) return Unreadable("a range without both dates");
    return RangeOf(Slice(w, 1, join), Slice(w, join + 1, w.size()));
}

// A date with no leading word: one date, or two joined by a dash
// ("1785 - 1790", "1785-1790").
GedcomDate Plain(const Words& w, bool approximate) {
    const size_t dash = JoinAt(w, {"-", "TO", "AND"});
    if (dash != 0 && dash + 1 < w.size()) return RangeOf(Slice(w, 0, dash), Slice(w, dash + 1, w.size()));
    if (w.size() == 1) {
        const size_t at = w[0].find('-');
        const std::string& s = w[0];
        if (at != std::string::npos && at > 0 && s.find('-', at + 1) == std::string::npos &&
            AllDigits(s.substr(0, at)) && AllDigits(s.substr(at + 1)) && s.size() - at - 1 >= 3)
            return RangeOf({s.substr(0, at)}, {s.substr(at + 1)});
    }
    return OneSided(DateKind::Exact, w, approximate);
}

}  // namespace

GedcomDate ReadGedcomDate(std::string_view text) {
    Words w;
    if (!WithoutPhrase(text, w)) return Unreadable("a date phrase");
    if (w.empty()) return {};
    if (w.front() == "INT") w.erase(w.begin());
    if (w.empty()) return Unreadable("a date phrase");
    const Lead lead = LeadOf(w.front());
    const Words rest = Slice(w, lead == Lead::None ? 0 : 1, w.size());
    if (lead != Lead::None && rest.empty()) return Unreadable("not a date");
    switch (lead) {
        case Lead::Approximate: return Plain(rest, true);
        case Lead::Before:
        case Lead::To: return OneSided(DateKind::Before, rest, false);
        case Lead::After: return OneSided(DateKind::After, rest, false);
        case Lead::Between: return Joined(w, JoinAt(w, {"AND", "-", "&"}));
        case Lead::From: {
            const size_t to = JoinAt(w, {"TO"});
            return to == 0 ? OneSided(DateKind::After, rest, false) : Joined(w, to);
        }
        case Lead::None: break;
    }
    return Plain(w, false);
}

std::string IsoDate(const DatePoint& d) {
    if (d.year <= 0) return "";
    char out[32];
    if (d.month == 0) std::snprintf(out, sizeof out, "%04d", d.year);
    else if (d.day == 0) std::snprintf(out, sizeof out, "%04d-%02d", d.year, d.month);
    else std::snprintf(out, sizeof out, "%04d-%02d-%02d", d.year, d.month, d.day);
    return out;
}

}  // namespace ts
