#include "finder/atlas.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "common/cp437.h"
#include "common/text_guard.h"
#include "common/unique_fd.h"
#include "trees/resolved_maps.h"

namespace ts {

namespace {

int ClockYear() {
    const std::time_t now = std::time(nullptr);
    std::tm parts {};
    gmtime_r(&now, &parts);
    return parts.tm_year + 1900;
}

// The year an event's date stands for: its start, else its end; 0 for none.
int YearOf(const GedcomEvent& e) {
    const GedcomDate d = ReadGedcomDate(e.date);
    if (d.kind == DateKind::None || d.kind == DateKind::Unreadable)
        return 0;
    return d.start.year != 0 ? d.start.year : d.end.year;
}

std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

// The sort key of a dated event: where it begins, else where it ends.
DatePoint SortPoint(const GedcomDate& d) {
    return d.start.year != 0 ? d.start : d.end;
}

bool Earlier(const DatePoint& a, const DatePoint& b) {
    if (a.year != b.year)
        return a.year < b.year;
    if (a.month != b.month)
        return a.month < b.month;
    return a.day < b.day;
}

bool Dated(const GedcomDate& d) {
    return d.kind != DateKind::None && d.kind != DateKind::Unreadable;
}

struct AtlasBuild {
    const GedcomFile& file;
    const GedcomTree& tree;
    const AtlasChoice& choice;
    std::unordered_map<std::string, size_t> placeOf;  // a place text's index into places
    std::unordered_map<std::string, size_t> ownAt;    // a tree's own MAP (text and position): index
    std::vector<bool> shown;                 // by person: not left out as living
    std::vector<int> personOf;               // by person: index into atlas.people, -1
    std::vector<std::vector<size_t>> eventsOf;  // by person: their events on the map
    Atlas atlas;
};

// A coordinate as a tree writes it under MAP: N42.3751, W71.03922, or a
// signed number; false for anything else or one out of range.
bool TreeCoordinate(std::string_view v, char plus, char minus, double limit, double& out) {
    const std::string t = Trimmed(v);
    if (t.empty() || t.size() > 32)
        return false;
    double sign = 1;
    size_t from = 0;
    const char h = static_cast<char>(std::toupper(static_cast<unsigned char>(t[0])));
    if (h == plus || h == minus) {
        sign = h == minus ? -1 : 1;
        from = 1;
    }
    const std::string digits = t.substr(from);
    if (digits.empty() || !(std::isdigit(static_cast<unsigned char>(digits[0])) || digits[0] == '-' ||
                            digits[0] == '+' || digits[0] == '.'))
        return false;
    char* end = nullptr;
    const double x = std::strtod(digits.c_str(), &end);
    if (end != digits.c_str() + digits.size() || !std::isfinite(x) || std::fabs(x) > limit)
        return false;
    out = sign * x;
    return true;
}

// The position the tree itself writes under a place's MAP (which
// --gedcom-out keeps as it is); false when it has none that can be read.
bool TreePosition(const GedcomFile& f, const GedcomPlace& p, double& latitude, double& longitude) {
    bool inMap = false, lat = false, lon = false;
    for (size_t k = p.line + 1; k <= p.lastLine && k < f.lines.size(); ++k) {
        const GedcomLine& l = f.lines[k];
        if (l.level == p.level + 1)
            inMap = l.tag == "MAP" && !lat && !lon;
        else if (inMap && l.level == p.level + 2 && l.tag == "LATI")
            lat = TreeCoordinate(l.value, 'N', 'S', 90, latitude);
        else if (inMap && l.level == p.level + 2 && l.tag == "LONG")
            lon = TreeCoordinate(l.value, 'E', 'W', 180, longitude);
    }
    return lat && lon;
}

// Where an event's place is on the map: the tree's own MAP where the place
// has one, since the copy keeps it, else resolve's written position.
bool PlaceAt(AtlasBuild& b, const GedcomPlace& gp, const std::string& text, size_t& at) {
    const auto answered = b.placeOf.find(text);
    if (!gp.hasMap) {
        if (answered == b.placeOf.end())
            return false;
        at = answered->second;
        return true;
    }
    double latitude = 0, longitude = 0;
    if (!TreePosition(b.file, gp, latitude, longitude))
        return false;
    char key[64];
    std::snprintf(key, sizeof key, "\n%.7f,%.7f", latitude, longitude);
    const auto [it, added] = b.ownAt.emplace(text + key, b.atlas.places.size());
    if (added) {
        MapPlace own;
        if (answered != b.placeOf.end())
            own = b.atlas.places[answered->second];
        else
            own.name = text;
        own.latitude = latitude;
        own.longitude = longitude;
        b.atlas.places.push_back(std::move(own));
    }
    at = it->second;
    return true;
}

// The event as a point when its place has a written position.
bool AddEvent(AtlasBuild& b, const GedcomEvent& e, size_t person, const std::string& name) {
    if (e.place == NoPlace)
        return false;
    const std::string text = Trimmed(b.file.places[e.place].value);
    AtlasEvent a;
    if (!PlaceAt(b, b.file.places[e.place], text, a.at)) {
        ++b.atlas.eventsWithoutPosition;
        return false;
    }
    const GedcomPerson& p = b.tree.people[person];
    a.name = e.title + " of " + name;
    a.title = e.title;
    a.kind = e.kind;
    a.personId = p.id;
    a.person = p.name;
    a.date = e.date;
    a.when = ReadGedcomDate(e.date);
    a.place = text;
    b.atlas.events.push_back(std::move(a));
    return true;
}

// The person's folder in the atlas, made at their first event.
AtlasPerson& FolderOf(AtlasBuild& b, size_t person) {
    if (b.personOf[person] < 0) {
        const GedcomPerson& p = b.tree.people[person];
        b.personOf[person] = static_cast<int>(b.atlas.people.size());
        b.atlas.people.push_back({p.id, p.name, p.surname, {}, {}});
    }
    return b.atlas.people[static_cast<size_t>(b.personOf[person])];
}

std::string ShownName(const GedcomPerson& p) {
    return p.name.empty() ? "(no name) " + p.id : p.name;
}

void AddPersonEvents(AtlasBuild& b, size_t person) {
    for (const GedcomEvent& e : b.tree.people[person].events)
        if (AddEvent(b, e, person, ShownName(b.tree.people[person]))) {
            FolderOf(b, person).events.push_back(b.atlas.events.size() - 1);
            b.eventsOf[person].push_back(b.atlas.events.size() - 1);
        }
}

// A family's events: in the folder of its first spouse shown, on the life
// line of each; left out when a spouse is left out as living.
void AddFamilyEvents(AtlasBuild& b, const GedcomFamily& f) {
    std::vector<size_t> spouses;
    for (const size_t s : f.spouses) {
        if (!b.shown[s])
            return;
        if (std::find(spouses.begin(), spouses.end(), s) == spouses.end())
            spouses.push_back(s);
    }
    if (spouses.empty())
        return;
    std::string names;
    for (size_t i = 0; i < spouses.size(); ++i) {
        if (i > 0)
            names += " and ";
        names += ShownName(b.tree.people[spouses[i]]);
    }
    for (const GedcomEvent& e : f.events)
        if (AddEvent(b, e, spouses[0], names)) {
            FolderOf(b, spouses[0]).events.push_back(b.atlas.events.size() - 1);
            for (const size_t s : spouses) b.eventsOf[s].push_back(b.atlas.events.size() - 1);
        }
}

// A line through a person's dated events in date order (ties in the file's).
void AddLifeLine(AtlasBuild& b, size_t person) {
    std::vector<size_t> dated;
    for (const size_t e : b.eventsOf[person])
        if (Dated(b.atlas.events[e].when))
            dated.push_back(e);
    std::stable_sort(dated.begin(), dated.end(), [&](size_t x, size_t y) {
        return Earlier(SortPoint(b.atlas.events[x].when), SortPoint(b.atlas.events[y].when));
    });
    AtlasLine line;
    for (const size_t e : dated) {
        const MapPlace& at = b.atlas.places[b.atlas.events[e].at];
        const MapPoint p{at.state, {at.longitude, at.latitude}};
        if (line.points.empty() || line.points.back().at.lon != p.at.lon ||
            line.points.back().at.lat != p.at.lat)
            line.points.push_back(p);
    }
    if (line.points.size() < 2)
        return;
    const GedcomPerson& p = b.tree.people[person];
    line.name = "Life of " + ShownName(p);
    line.personId = p.id;
    line.start = SortPoint(b.atlas.events[dated.front()].when);
    const GedcomDate& last = b.atlas.events[dated.back()].when;
    line.end = last.end.year != 0 ? last.end : last.start;
    FolderOf(b, person).lines.push_back(b.atlas.lines.size());
    b.atlas.lines.push_back(std::move(line));
}

// The first birth (else christening) of a person on the map.
const AtlasEvent* BirthOf(const AtlasBuild& b, size_t person) {
    for (const EventKind k : {EventKind::Birth, EventKind::Christening})
        for (const size_t e : b.eventsOf[person])
            if (b.atlas.events[e].kind == k && b.atlas.events[e].personId == b.tree.people[person].id)
                return &b.atlas.events[e];
    return nullptr;
}

void AddFamilyLines(AtlasBuild& b, const GedcomFamily& f) {
    for (const size_t child : f.children) {
        const AtlasEvent* born = b.shown[child] ? BirthOf(b, child) : nullptr;
        for (const size_t parent : f.spouses) {
            const AtlasEvent* from = born && b.shown[parent] ? BirthOf(b, parent) : nullptr;
            if (!from)
                continue;
            AtlasLine line;
            line.family = true;
            line.name = ShownName(b.tree.people[parent]) + " to " + ShownName(b.tree.people[child]);
            line.personId = b.tree.people[child].id;
            const MapPlace& a = b.atlas.places[from->at];
            const MapPlace& z = b.atlas.places[born->at];
            line.points = {{a.state, {a.longitude, a.latitude}}, {z.state, {z.longitude, z.latitude}}};
            line.start = SortPoint(born->when);
            line.end = born->when.end.year != 0 ? born->when.end : born->when.start;
            FolderOf(b, child).lines.push_back(b.atlas.lines.size());
            b.atlas.lines.push_back(std::move(line));
        }
    }
}

}  // namespace

namespace {

// The year a person's own events put their birth at: the birth or
// christening, else the earliest dated event; 0 with no date.
int OwnYear(const GedcomPerson& p) {
    int born = 0, any = 0;
    for (const GedcomEvent& e : p.events) {
        const int year = YearOf(e);
        if (year == 0)
            continue;
        if (born == 0 && (e.kind == EventKind::Birth || e.kind == EventKind::Christening))
            born = year;
        any = any == 0 ? year : std::min(any, year);
    }
    return born != 0 ? born : any;
}

// Without a date of their own, the years of the family put a person's birth
// near a generation after the parents', with the spouses', or one before the
// children's (and the family's own events, a marriage); 0 when none is dated.
int FamilyYear(const GedcomPerson& p, const GedcomTree& tree) {
    constexpr int Generation = 20;
    int year = 0;
    auto take = [&](int y) { year = year == 0 ? y : std::min(year, y); };
    for (size_t f : p.childIn)
        for (size_t parent : tree.families[f].spouses)
            if (int y = OwnYear(tree.people[parent]); y != 0) take(y + Generation);
    for (size_t f : p.spouseIn) {
        const GedcomFamily& family = tree.families[f];
        for (size_t spouse : family.spouses)
            if (int y = OwnYear(tree.people[spouse]); y != 0) take(y);
        for (const GedcomEvent& e : family.events)
            if (int y = YearOf(e); y != 0) take(y - Generation);
        for (size_t child : family.children)
            if (int y = OwnYear(tree.people[child]); y != 0) take(y - Generation);
    }
    return year;
}

}  // namespace

bool TakenForLiving(const GedcomPerson& p, const GedcomTree& tree, int thisYear) {
    if (p.markedLiving)
        return true;
    if (p.died)
        return false;
    int year = OwnYear(p);
    if (year == 0)
        year = FamilyYear(p, tree);
    // Nothing dated in the person or the family: nothing shows them dead.
    return year == 0 || thisYear - year <= LivingYears;
}

Atlas BuildAtlas(const GedcomFile& file, const GedcomTree& tree,
                 const std::vector<ResolvedPlace>& answers, const AtlasChoice& choice) {
    AtlasBuild b{file, tree, choice, {}, {}, {}, {}, {}, {}};
    for (const ResolvedPlace& a : answers) {
        MapPlace at;
        if (MapRecordOf(a, choice.accept, at) && b.placeOf.emplace(a.place, b.atlas.places.size()).second)
            b.atlas.places.push_back(std::move(at));
    }
    const int year = choice.thisYear != 0 ? choice.thisYear : ClockYear();
    const size_t people = tree.people.size();
    b.shown.assign(people, true);
    b.personOf.assign(people, -1);
    b.eventsOf.assign(people, {});
    for (size_t i = 0; i < people; ++i)
        if (!choice.includeLiving && TakenForLiving(tree.people[i], tree, year)) {
            b.shown[i] = false;
            ++b.atlas.livingLeftOut;
        }
    for (size_t i = 0; i < people; ++i)
        if (b.shown[i])
            AddPersonEvents(b, i);
    for (const GedcomFamily& f : tree.families) AddFamilyEvents(b, f);
    for (size_t i = 0; i < people; ++i)
        if (b.shown[i])
            AddLifeLine(b, i);
    if (choice.familyLines)
        for (const GedcomFamily& f : tree.families) AddFamilyLines(b, f);
    return b.atlas;
}

}  // namespace ts
