#pragma once
// The people of a GEDCOM file and what happened to them: each INDI's name
// and events, each FAM's spouses, children and events, with the DATE and
// PLAC of every event as the file writes them.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "trees/gedcom.h"

namespace ts {

// The kinds of event a map tells apart, each with a style of its own.
enum class EventKind {
    Birth,
    Christening,
    Marriage,
    Residence,
    Census,
    Military,
    Immigration,
    Naturalisation,
    Death,
    Burial,
    Other
};
constexpr int EventKindCount = 11;

// "birth", "christening", ..., "other": the style's name.
const char* EventKindWord(EventKind k);

constexpr size_t NoPlace = static_cast<size_t>(-1);

struct GedcomEvent {
    std::string tag;     // BIRT, CHR, MARR, _MILT, ...
    EventKind kind = EventKind::Other;
    std::string title;   // "Birth", "Baptism", "Military service", an EVEN's TYPE
    std::string date;    // the DATE as written; empty without one
    size_t place = NoPlace;  // index into the file's places
    int lineNumber = 0;  // the event's first line
    size_t family = NoPlace;  // a family's event: index into families
};

struct GedcomPerson {
    std::string id;       // the cross-reference without its @ signs: I1
    std::string name;     // "John Smith", the slashes of the surname taken out
    std::string surname;  // "Smith"; empty when the name marks none
    std::vector<GedcomEvent> events;       // its own, in the file's order
    std::vector<size_t> spouseIn;          // families (FAMS), indexes into families
    std::vector<size_t> childIn;           // families (FAMC)
    bool markedLiving = false;  // the file says so (_LIVING Y, LIVING Y)
    bool died = false;          // a DEAT, BURI or CREM line, dated or not
};

struct GedcomFamily {
    std::string id;
    std::vector<size_t> spouses;   // HUSB and WIFE, indexes into people
    std::vector<size_t> children;  // CHIL
    std::vector<GedcomEvent> events;
};

struct GedcomTree {
    std::vector<GedcomPerson> people;
    std::vector<GedcomFamily> families;
};

// The tree of a file ReadGedcom has read. Links to records that are not
// there are passed over; LDS ordinances and the events a source records
// are not events of the person.
GedcomTree ReadGedcomTree(const GedcomFile& file);

// "John Smith" and "Smith" of a NAME value: "John /Smith/ Jr." gives
// "John Smith Jr." and "Smith".
void SplitGedcomName(std::string_view value, std::string& name, std::string& surname);

}  // namespace ts
