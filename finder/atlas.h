#pragma once
// tws-find atlas: a family tree's events on the map through time. Each
// event whose place resolve answers with a position --gedcom-out would
// write becomes a point with its date; each person's dated events, in date
// order, a life line; and, when asked, a line from each parent's birthplace
// to the child's. Written as KML (folders by family name and by person, a
// style for each kind of event, TimeStamp and TimeSpan for Google Earth's
// time slider), GeoJSON (start and end for QGIS's temporal controller) or
// the SVG picture with the life lines.
#include <functional>
#include <memory>
#include <string_view>
#include <string>
#include <vector>

#include "output/map_formats.h"
#include "trees/gedcom_date.h"
#include "trees/gedcom_events.h"
#include "trees/resolve.h"

namespace ts {

// People born this many years ago or less, with no death or burial, are
// taken for living.
constexpr int LivingYears = 110;
// The largest tree file read (a documented bound: larger files are refused).
constexpr size_t AtlasFileLimit = size_t{512} << 20;

struct AtlasEvent {
    std::string name;   // "Birth of John Smith"
    std::string title;  // "Birth"
    EventKind kind = EventKind::Other;
    std::string personId, person;  // whose folder it goes in
    std::string date;   // as written
    GedcomDate when;
    std::string place;  // as written
    size_t at = 0;      // the place found (index into the atlas's places)
};

struct AtlasLine {
    std::string name;  // "Life of John Smith", "John Smith to Mary Smith"
    bool family = false;  // a parent's birthplace to the child's
    std::string personId;
    std::vector<MapPoint> points;
    DatePoint start, end;  // year 0: open
};

struct AtlasPerson {
    std::string id, name, surname;
    std::vector<size_t> events;  // indexes into events, in the file's order
    std::vector<size_t> lines;   // indexes into lines
};

struct Atlas {
    std::string title;
    // The places found, each at the position --gedcom-out writes for it.
    std::vector<MapPlace> places;
    std::vector<AtlasEvent> events;
    std::vector<AtlasLine> lines;
    std::vector<AtlasPerson> people;  // those with an event on the map
    int livingLeftOut = 0;
    int eventsWithoutPosition = 0;
};

struct AtlasChoice {
    unsigned accept = 0;
    bool includeLiving = false;
    bool familyLines = false;
    int thisYear = 0;  // for "living"; 0: the clock's
};

// Whether the person is taken for living: the file marks them so; or no
// death, burial or cremation and born (or christened, or, without either
// date, any dated event) within the last LivingYears years; without a date
// of their own, born a generation after a parent's year, at a spouse's, or a
// generation before a child's or the marriage's; with no date in the person
// or the family, taken for living (nothing shows them dead).
bool TakenForLiving(const GedcomPerson& p, const GedcomTree& tree, int thisYear);

// The atlas of a tree, its places answered (answers: resolve's, one for each
// distinct place text).
Atlas BuildAtlas(const GedcomFile& file, const GedcomTree& tree,
                 const std::vector<ResolvedPlace>& answers, const AtlasChoice& choice);

// A KML time element for a date: TimeStamp for a day, month or year (an
// approximate date as its year), TimeSpan for before, after and between;
// empty for no date or one that could not be read.
std::string KmlTime(const GedcomDate& d);
// The date as the description tells it: as written, and what it is taken for.
std::string DateWords(const std::string& written, const GedcomDate& d);

// The files are written a piece at a time (a tree of a million events
// makes a file of hundreds of megabytes): put takes each piece and says
// whether it was written; false ends the writing.
using AtlasSink = std::function<bool(std::string_view)>;
bool WriteAtlasKml(const Atlas& atlas, const AtlasSink& put);
bool WriteAtlasGeoJson(const Atlas& atlas, const AtlasSink& put);
// The same into one text.
std::string AtlasKml(const Atlas& atlas);
std::string AtlasGeoJson(const Atlas& atlas);
std::string AtlasSvg(const Atlas& atlas, std::shared_ptr<const StateOutlines> outlines);

struct AtlasOptions {
    std::string format = "kml";  // kml, geojson or svg
    AtlasChoice choice;
    int jobs = 1;
    SoundsLikeCodes sounds = SoundsLikeCodes::ClassicAndNara;
    std::string choices;  // a choices file put in, as resolve puts it in
};

// The exit status: 0 with events on the map, 1 with none, 2 for an error.
int RunAtlas(const std::string& file, const std::string& directory, const AtlasOptions& options);

}  // namespace ts
