/*
 * Walks the lines of a GEDCOM file once, in order, and builds people and families that refer to
 * one another by index. Level 0 opens a record, level 1 adds a name, a link or an event to it, and
 * level 2 fills in the event still open. One TreeReading carries this state from line to line.
 * Links stay text until the walk ends, since a record may name one further down; LinkRecords then
 * turns them into indexes and makes both sides agree.
 */
#include "trees/gedcom_events.h"

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

namespace ts {

namespace {

struct EventTag {
    const char* tag;
    EventKind kind;
    const char* title;
};

// The events of people (and of families, which say MARR and the like) that
// have a date and a place; attributes with a place (RESI, MILI) among them.
const EventTag EventTags[] = {
    {"BIRT", EventKind::Birth, "Birth"},
    {"CHR", EventKind::Christening, "Christening"},
    {"BAPM", EventKind::Christening, "Baptism"},
    {"CHRA", EventKind::Christening, "Adult christening"},
    {"BLES", EventKind::Christening, "Blessing"},
    {"MARR", EventKind::Marriage, "Marriage"},
    {"MARB", EventKind::Marriage, "Marriage banns"},
    {"MARC", EventKind::Marriage, "Marriage contract"},
    {"MARL", EventKind::Marriage, "Marriage licence"},
    {"MARS", EventKind::Marriage, "Marriage settlement"},
    {"ENGA", EventKind::Marriage, "Engagement"},
    {"RESI", EventKind::Residence, "Residence"},
    {"CENS", EventKind::Census, "Census"},
    {"MILI", EventKind::Military, "Military service"},
    {"_MILT", EventKind::Military, "Military service"},
    {"IMMI", EventKind::Immigration, "Immigration"},
    {"EMIG", EventKind::Immigration, "Emigration"},
    {"NATU", EventKind::Naturalisation, "Naturalisation"},
    {"DEAT", EventKind::Death, "Death"},
    {"BURI", EventKind::Burial, "Burial"},
    {"CREM", EventKind::Burial, "Cremation"},
    {"ADOP", EventKind::Other, "Adoption"},
    {"BARM", EventKind::Other, "Bar mitzvah"},
    {"BASM", EventKind::Other, "Bat mitzvah"},
    {"CONF", EventKind::Other, "Confirmation"},
    {"FCOM", EventKind::Other, "First communion"},
    {"ORDN", EventKind::Other, "Ordination"},
    {"GRAD", EventKind::Other, "Graduation"},
    {"RETI", EventKind::Other, "Retirement"},
    {"PROB", EventKind::Other, "Probate"},
    {"WILL", EventKind::Other, "Will"},
    {"OCCU", EventKind::Other, "Occupation"},
    {"EDUC", EventKind::Other, "Education"},
    {"PROP", EventKind::Other, "Property"},
    {"DIV", EventKind::Other, "Divorce"},
    {"DIVF", EventKind::Other, "Divorce filed"},
    {"ANUL", EventKind::Other, "Annulment"},
    {"EVEN", EventKind::Other, "Event"},
};

// The result points into the static table, so it stays valid; null means the tag is no event, as
// for NAME or FAMS.
const EventTag* EventTagOf(std::string_view tag) {
    for (const EventTag& t : EventTags)
        if (tag == t.tag)
            return &t;
    return nullptr;
}

// The cross-reference of a level 0 line, read from its bytes (an ASCII
// text in every encoding the file may have: the zero bytes of UTF-16 are
// passed over). Empty when the line has none.
std::string XrefOf(const GedcomFile& f, const GedcomLine& l) {
    std::string ascii;
    for (size_t i = l.start; i < l.end && i < f.bytes.size(); ++i)
        if (f.bytes[i] != '\0')
            ascii += f.bytes[i];
    const size_t open = ascii.find('@');
    const size_t close = open == std::string::npos ? open : ascii.find('@', open + 1);
    // Only blanks, the level's 0 and the bytes of a byte order mark may stand before the first @.
    // "0 @I1@ INDI" gives I1; in "0 NOTE see @I1@" the N comes first, so a pointer in the text is
    // not taken for the record's own id.
    if (close == std::string::npos || ascii.find_first_not_of(" \t0\xEF\xBB\xBF\xFE\xFF") < open)
        return {};
    return ascii.substr(open + 1, close - open - 1);
}

// "@F1@" as F1.
std::string Pointer(std::string_view value) {
    // Three characters are the least that leave an id between the signs. Anything else gives an
    // empty string, which is still stored and which LinkRecords skips.
    if (value.size() < 3 || value.front() != '@' || value.back() != '@')
        return {};
    return std::string(value.substr(1, value.size() - 2));
}

enum class RecordKind { Other, Person, Family };

// The reading of the lines: the record and the event being read.
struct TreeReading {
    const GedcomFile& file;
    GedcomTree tree;
    std::unordered_map<size_t, size_t> placeOfLine;
    RecordKind record = RecordKind::Other;
    // Points into the events of the record read last, so it holds only until that vector, or the
    // one around it, grows. It is set to null before a new record or event is added.
    GedcomEvent* event = nullptr;
    // The links as written, resolved once every record is known.
    std::vector<std::vector<std::string>> spouseIds, childIds, famsIds, famcIds;
};

// Adds a person or family together with its empty id lists, so that famsIds[i] and famcIds[i]
// belong to people[i], and spouseIds[i] and childIds[i] to families[i]. LinkRecords indexes them
// side by side.
void StartRecord(TreeReading& r, const GedcomLine& l) {
    r.event = nullptr;
    r.record = l.tag == "INDI" ? RecordKind::Person : l.tag == "FAM" ? RecordKind::Family : RecordKind::Other;
    const std::string id = XrefOf(r.file, l);
    if (r.record == RecordKind::Person) {
        r.tree.people.push_back({});
        r.tree.people.back().id = id;
        r.famsIds.emplace_back();
        r.famcIds.emplace_back();
    } else if (r.record == RecordKind::Family) {
        r.tree.families.push_back({});
        r.tree.families.back().id = id;
        r.spouseIds.emplace_back();
        r.childIds.emplace_back();
    }
}

void PersonLine(TreeReading& r, const GedcomLine& l, const EventTag* t, size_t line) {
    GedcomPerson& p = r.tree.people.back();
    if (l.tag == "NAME" && p.name.empty())
        SplitGedcomName(l.value, p.name, p.surname);
    else if (l.tag == "FAMS")
        r.famsIds.back().push_back(Pointer(l.value));
    else if (l.tag == "FAMC")
        r.famcIds.back().push_back(Pointer(l.value));
    else if ((l.tag == "_LIVING" || l.tag == "LIVING") && (l.value == "Y" || l.value == "y"))
        p.markedLiving = true;
    // Stands outside the chain above and the event below, so a bare DEAT without a date both marks
    // the person dead and becomes an event.
    if (l.tag == "DEAT" || l.tag == "BURI" || l.tag == "CREM")
        p.died = true;
    if (t) {
        // The index counts from 0 and the stored number from 1. The family field keeps its
        // default, NoPlace, which tells a person's own event from a family's.
        p.events.push_back({t->tag, t->kind, t->title, {}, NoPlace, static_cast<int>(line) + 1});
        r.event = &p.events.back();
    }
}

void FamilyLine(TreeReading& r, const GedcomLine& l, const EventTag* t, size_t line) {
    GedcomFamily& f = r.tree.families.back();
    if (l.tag == "HUSB" || l.tag == "WIFE")
        r.spouseIds.back().push_back(Pointer(l.value));
    else if (l.tag == "CHIL")
        r.childIds.back().push_back(Pointer(l.value));
    if (t) {
        f.events.push_back({t->tag, t->kind, t->title, {}, NoPlace, static_cast<int>(line) + 1,
                            r.tree.families.size() - 1});
        r.event = &f.events.back();
    }
}

// A line under an event: its first DATE, PLAC and (for EVEN and FACT) TYPE.
void EventDetail(TreeReading& r, const GedcomLine& l, size_t line) {
    GedcomEvent& e = *r.event;
    if (l.tag == "DATE" && e.date.empty()) {
        e.date = l.value;
    } else if (l.tag == "PLAC" && e.place == NoPlace) {
        // A place is matched by the line it stands on, not by its text. A PLAC whose line is not
        // among the file's places leaves NoPlace, so a later PLAC can still fill it.
        const auto it = r.placeOfLine.find(line);
        if (it != r.placeOfLine.end())
            e.place = it->second;
    } else if (l.tag == "TYPE" && e.tag == "EVEN" && !l.value.empty()) {
        e.title = l.value;
    }
}

void LinkRecords(TreeReading& r) {
    std::unordered_map<std::string, size_t> person, family;
    // emplace keeps the first entry, so where two records bear one id, links lead to the earlier.
    for (size_t i = 0; i < r.tree.people.size(); ++i) person.emplace(r.tree.people[i].id, i);
    for (size_t i = 0; i < r.tree.families.size(); ++i) family.emplace(r.tree.families[i].id, i);
    auto link = [](const std::vector<std::string>& ids, const std::unordered_map<std::string, size_t>& of,
                   std::vector<size_t>& out) {
        for (const std::string& id : ids) {
            // An empty id must not be looked up: records without a cross-reference are in the map
            // under the empty string, and a malformed pointer would link to one of them.
            const auto it = id.empty() ? of.end() : of.find(id);
            if (it != of.end())
                out.push_back(it->second);
        }
    };
    for (size_t i = 0; i < r.tree.people.size(); ++i) {
        link(r.famsIds[i], family, r.tree.people[i].spouseIn);
        link(r.famcIds[i], family, r.tree.people[i].childIn);
    }
    for (size_t i = 0; i < r.tree.families.size(); ++i) {
        link(r.spouseIds[i], person, r.tree.families[i].spouses);
        link(r.childIds[i], person, r.tree.families[i].children);
    }
    // A link written on one side only (HUSB without FAMS, FAMC without CHIL)
    // stands for both; each pair once, in time linear in the links.
    std::unordered_set<uint64_t> spouses, children;
    // The person fills the upper 32 bits and the family the lower: person 2 and family 5 give
    // 8589934597. Pairs stay distinct while indexes fit in 32 bits.
    auto key = [](size_t p, size_t f) { return (static_cast<uint64_t>(p) << 32) | f; };
    for (size_t f = 0; f < r.tree.families.size(); ++f) {
        for (size_t p : r.tree.families[f].spouses) spouses.insert(key(p, f));
        for (size_t p : r.tree.families[f].children) children.insert(key(p, f));
    }
    // insert reports true only for a new pair, so a FAMS that repeats a HUSB adds nothing. A child
    // known only by its FAMC goes after the children the FAM names.
    for (size_t p = 0; p < r.tree.people.size(); ++p) {
        for (size_t f : r.tree.people[p].spouseIn)
            if (spouses.insert(key(p, f)).second) r.tree.families[f].spouses.push_back(p);
        for (size_t f : r.tree.people[p].childIn)
            if (children.insert(key(p, f)).second) r.tree.families[f].children.push_back(p);
    }
    std::unordered_set<uint64_t> spouseIn, childIn;
    for (size_t p = 0; p < r.tree.people.size(); ++p) {
        for (size_t f : r.tree.people[p].spouseIn) spouseIn.insert(key(p, f));
        for (size_t f : r.tree.people[p].childIn) childIn.insert(key(p, f));
    }
    // The way back, run once the families' lists are complete: if F1 names I1 as HUSB and I1 has
    // no FAMS, F1's index is added to the person.
    for (size_t f = 0; f < r.tree.families.size(); ++f) {
        for (size_t p : r.tree.families[f].spouses)
            if (spouseIn.insert(key(p, f)).second) r.tree.people[p].spouseIn.push_back(f);
        for (size_t p : r.tree.families[f].children)
            if (childIn.insert(key(p, f)).second) r.tree.people[p].childIn.push_back(f);
    }
}

}  // namespace

const char* EventKindWord(EventKind k) {
    // Indexed by the enum's value, so the words must keep the order of EventKind. Raising
    // EventKindCount without adding a word leaves a null entry.
    static const char* const words[EventKindCount] = {
        "birth", "christening", "marriage",       "residence", "census", "military",
        "immigration", "naturalisation", "death", "burial",    "other"};
    return words[static_cast<int>(k)];
}

// The value must not view name or surname, since both are emptied before it is read.
void SplitGedcomName(std::string_view value, std::string& name, std::string& surname) {
    name.clear();
    surname.clear();
    const size_t open = value.find('/');
    const size_t close = open == std::string_view::npos ? open : value.find('/', open + 1);
    std::string joined;
    if (open == std::string_view::npos) {
        joined = std::string(value);
    } else {
        // Without a closing slash the surname runs to the end: "John /Smith" gives Smith. The
        // blanks added around it keep "John/Smith/Jr." from running together, and the loop below
        // folds the extra ones.
        const size_t stop = close == std::string_view::npos ? value.size() : close;
        surname = std::string(value.substr(open + 1, stop - open - 1));
        joined = std::string(value.substr(0, open)) + " " + surname + " " +
                 std::string(stop < value.size() ? value.substr(stop + 1) : std::string_view());
    }
    // One blank between words, none at the ends.
    for (const char c : joined) {
        const bool blank = c == ' ' || c == '\t';
        if (!blank)
            name += c;
        else if (!name.empty() && name.back() != ' ')
            name += ' ';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    while (!surname.empty() && surname.back() == ' ') surname.pop_back();
    while (!surname.empty() && surname.front() == ' ') surname.erase(0, 1);
}

GedcomTree ReadGedcomTree(const GedcomFile& file) {
    // Filled by position, so the order must follow the fields of TreeReading.
    TreeReading r{file, {}, {}, RecordKind::Other, nullptr, {}, {}, {}, {}};
    for (size_t i = 0; i < file.places.size(); ++i) r.placeOfLine.emplace(file.places[i].line, i);
    for (size_t i = 0; i < file.lines.size(); ++i) {
        const GedcomLine& l = file.lines[i];
        if (l.level < 0)
            continue;
        if (l.level == 0) {
            StartRecord(r, l);
            continue;
        }
        if (l.level == 1) {
            // Closes the event even when this line opens none, so a level 2 DATE under a CHAN that
            // follows a BIRT does not land on the birth.
            r.event = nullptr;
            const EventTag* t = EventTagOf(l.tag);
            if (r.record == RecordKind::Person)
                PersonLine(r, l, t, i);
            else if (r.record == RecordKind::Family)
                FamilyLine(r, l, t, i);
        } else if (l.level == 2 && r.event) {
            // Deeper lines are left out: a DATE at level 4, inside a source cited for the event,
            // is not the event's own.
            EventDetail(r, l, i);
        }
    }
    LinkRecords(r);
    return r.tree;
}

}  // namespace ts
