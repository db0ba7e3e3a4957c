// The atlas written out: KML, GeoJSON and the SVG picture.
#include <map>
#include <nlohmann/json.hpp>

#include "finder/atlas.h"
#include "output/finder_formats.h"

namespace ts {

namespace {

// KmlStyles walks these rows in order, so their order is free, but each kind an event can have
// needs a row: KmlEvent refers to its style by the same EventKindWord that names it here.
struct KindStyle {
    EventKind kind;
    // Alpha comes first and red last: ff3cb44b is opaque with blue 3c, green b4 and red 4b, the
    // web's 4bb43c.
    const char* colour;  // KML's aabbggrr
};

// The size is fixed by EventKindCount. Too many rows do not compile, but too few leave zeroed rows
// whose null colour KmlStyles would append to a string, so a new kind needs its row at once.
const KindStyle KindStyles[EventKindCount] = {
    {EventKind::Birth, "ff3cb44b"},       {EventKind::Christening, "ffd8e67a"},
    {EventKind::Marriage, "ff4b19e6"},    {EventKind::Residence, "ff31820f"},
    {EventKind::Census, "ffe8d8a1"},      {EventKind::Military, "ff000080"},
    {EventKind::Immigration, "ff30a5f5"}, {EventKind::Naturalisation, "ffd4be46"},
    {EventKind::Death, "ff000000"},       {EventKind::Burial, "ff808080"},
    {EventKind::Other, "ffffffff"},
};

// ISO 8601 with the four digits of a year that xsd:gYear asks for.
std::string Iso(const DatePoint& d) {
    std::string s = IsoDate(d);
    // A text that is a year alone has no hyphen; find then gives npos, and the minimum turns that
    // into the whole length.
    const size_t digits = std::min(s.find('-'), s.size());
    // 987-05 has its hyphen at 3 and becomes 0987-05; 476 becomes 0476. An empty text stays empty,
    // because callers read that as an open end.
    if (!s.empty() && digits < 4)
        s.insert(0, 4 - digits, '0');
    return s;
}

// The date's first and last day as ISO texts (empty: open), an approximate
// one as its year.
void StartAndEnd(const GedcomDate& d, std::string& start, std::string& end) {
    start.clear();
    end.clear();
    // Both texts stay empty here, which KmlTime turns into no time element and EventFeature into
    // two nulls.
    if (d.kind == DateKind::None || d.kind == DateKind::Unreadable)
        return;
    // An approximate 12 March 1850 gives 1850 for both ends, so no false day is shown. Ranges
    // marked approximate do not come this way and keep their own ends. DateWords tests the same
    // condition to explain the change, so the two must stay in step.
    if (d.kind == DateKind::Exact && d.approximate) {
        start = end = Iso(DatePoint{d.start.year, 0, 0});
        return;
    }
    start = Iso(d.start);
    end = Iso(d.end);
}

// KML wants longitude before latitude, the reverse of the order in which the command line takes
// them. There is no blank after the comma, since KmlLine uses the blank to part one point from the
// next.
std::string Coordinates(double longitude, double latitude) {
    return Number(longitude, 5) + "," + Number(latitude, 5);
}

std::string KmlStyles() {
    std::string s;
    for (const KindStyle& k : KindStyles)
        s += "  <Style id=\"" + std::string(EventKindWord(k.kind)) + "\"><IconStyle><color>" +
             k.colour +
             "</color><Icon><href>http://maps.google.com/mapfiles/kml/shapes/placemark_circle.png"
             "</href></Icon></IconStyle></Style>\n";
    // KmlLine picks between these two ids. They share one set of ids with the event kinds above,
    // so no EventKindWord may be life or family. The alpha b0 lets the map show through, and the
    // family colour is that of Marriage with this alpha.
    s += "  <Style id=\"life\"><LineStyle><color>b0b06e2c</color><width>2</width></LineStyle></Style>\n"
         "  <Style id=\"family\"><LineStyle><color>b04b19e6</color><width>1.5</width></LineStyle>"
         "</Style>\n";
    return s;
}

// The value is escaped but the name is not, so callers must pass a literal that needs no escaping.
std::string KmlData(const char* name, const std::string& value) {
    return "        <Data name=\"" + std::string(name) + "\"><value>" + XmlText(value) + "</value></Data>\n";
}

std::string KmlEvent(const Atlas& atlas, const AtlasEvent& e) {
    const std::string time = KmlTime(e.when);
    // e.at is an index into atlas.places and is not checked here; AtlasSvg relies on the same rule
    // for its own tables.
    const MapPlace& at = atlas.places[e.at];
    // The KML schema fixes the order of a placemark's children: name, description, time, style,
    // extended data, then geometry. An event without a usable date leaves out the time line
    // altogether rather than writing an empty one.
    return "      <Placemark>\n        <name>" + XmlText(e.name) + "</name>\n"
           "        <description>" + XmlText(DateWords(e.date, e.when) + "; " + e.place + "; " + e.personId) +
           "</description>\n" + (time.empty() ? "" : "        " + time + "\n") +
           "        <styleUrl>#" + EventKindWord(e.kind) + "</styleUrl>\n        <ExtendedData>\n" +
           KmlData("person", e.person) + KmlData("person_id", e.personId) + KmlData("event", e.title) +
           KmlData("date", e.date) + KmlData("place", e.place) + KmlData("feature_id", at.featureId) +
           "        </ExtendedData>\n        <Point><coordinates>" +
           Coordinates(at.longitude, at.latitude) + "</coordinates></Point>\n      </Placemark>\n";
}

std::string KmlSpan(const DatePoint& start, const DatePoint& end) {
    // Year 0 stands for an unknown end. A span from 1850 to year 0 gets a begin and no end, which
    // KML reads as open; with both unknown there is no element at all.
    if (start.year == 0 && end.year == 0)
        return {};
    return "<TimeSpan>" + (start.year ? "<begin>" + Iso(start) + "</begin>" : std::string()) +
           (end.year ? "<end>" + Iso(end) + "</end>" : std::string()) + "</TimeSpan>";
}

std::string KmlLine(const AtlasLine& l) {
    std::string coordinates;
    for (const MapPoint& p : l.points) {
        // The blank goes between points, so it is skipped while the text is still empty, before
        // the first one.
        if (!coordinates.empty())
            coordinates += ' ';
        coordinates += Coordinates(p.at.lon, p.at.lat);
    }
    const std::string span = KmlSpan(l.start, l.end);
    return "      <Placemark>\n        <name>" + XmlText(l.name) + "</name>\n" +
           (span.empty() ? "" : "        " + span + "\n") + "        <styleUrl>#" +
           (l.family ? "family" : "life") + "</styleUrl>\n        <LineString><tessellate>1</tessellate><coordinates>" +
           coordinates + "</coordinates></LineString>\n      </Placemark>\n";
}

// The people by family name, then by name; a name's ties in the file's order.
std::map<std::string, std::multimap<std::string, size_t>> ByFamilyName(const Atlas& atlas) {
    // A multimap keeps equal keys in the order they were inserted, and the loop inserts by rising
    // index; that is what holds ties in the file's order. The values are indices into
    // atlas.people, good for as long as that vector is unchanged.
    std::map<std::string, std::multimap<std::string, size_t>> out;
    for (size_t i = 0; i < atlas.people.size(); ++i) {
        const AtlasPerson& p = atlas.people[i];
        out[p.surname.empty() ? "(no family name)" : p.surname].emplace(p.name, i);
    }
    return out;
}

// Zero takes the plural: 0 events, 1 event, 2 events.
std::string Counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string Summary(const Atlas& atlas) {
    // A full summary reads: 3 events of 2 people, 1 line; 1 living person left out; 2 events whose
    // place has no position. The last two parts appear only when their counts are above zero,
    // which also makes the casts from signed counts sound.
    std::string s = Counted(atlas.events.size(), "event", "events") + " of " +
                    Counted(atlas.people.size(), "person", "people") + ", " +
                    Counted(atlas.lines.size(), "line", "lines");
    if (atlas.livingLeftOut > 0)
        s += "; " + Counted(static_cast<size_t>(atlas.livingLeftOut), "living person", "living people") +
             " left out";
    if (atlas.eventsWithoutPosition > 0)
        s += "; " + Counted(static_cast<size_t>(atlas.eventsWithoutPosition), "event", "events") +
             " whose place has no position";
    return s;
}

// An open end of a date goes out as null, so a reader can tell it from a text. Fields such as
// place do not come through here and stay empty strings.
nlohmann::ordered_json Nullable(const std::string& s) {
    return s.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(s);
}

nlohmann::ordered_json Feature(nlohmann::ordered_json properties, nlohmann::ordered_json geometry) {
    // ordered_json keeps the keys in the order they are set, so the output has type, properties
    // and geometry in this order.
    nlohmann::ordered_json f;
    f["type"] = "Feature";
    f["properties"] = std::move(properties);
    f["geometry"] = std::move(geometry);
    return f;
}

nlohmann::ordered_json EventFeature(const Atlas& atlas, const AtlasEvent& e) {
    const MapPlace& at = atlas.places[e.at];
    std::string start, end;
    StartAndEnd(e.when, start, end);
    // LineFeature sets the same ten keys in the same order. Programs that turn features into a
    // table then get one set of columns for points and lines, so a key added here belongs there
    // too.
    nlohmann::ordered_json p;
    p["name"] = e.name;
    p["person"] = e.person;
    p["person_id"] = e.personId;
    p["event"] = e.title;
    p["kind"] = EventKindWord(e.kind);
    p["date"] = e.date;
    p["start"] = Nullable(start);
    p["end"] = Nullable(end);
    p["place"] = e.place;
    p["feature_id"] = at.featureId;
    nlohmann::ordered_json g;
    g["type"] = "Point";
    // GeoJSON also puts longitude first. The braces make an array of two numbers, written as they
    // are and not cut to five decimals as in the KML.
    g["coordinates"] = {at.longitude, at.latitude};
    return Feature(std::move(p), std::move(g));
}

// The caller passes the person whose list the line came from, because the line itself is read here
// for an id but not for the person's name.
nlohmann::ordered_json LineFeature(const AtlasLine& l, const AtlasPerson& who) {
    nlohmann::ordered_json p;
    p["name"] = l.name;
    p["person"] = who.name;
    p["person_id"] = l.personId;
    p["event"] = l.family ? "Family line" : "Life line";
    p["kind"] = l.family ? "family" : "life";
    p["date"] = "";
    // The year is tested first, so an unknown end becomes null without its zero year ever reaching
    // Iso.
    p["start"] = Nullable(l.start.year ? Iso(l.start) : std::string());
    p["end"] = Nullable(l.end.year ? Iso(l.end) : std::string());
    p["place"] = "";
    p["feature_id"] = "";
    nlohmann::ordered_json g;
    g["type"] = "LineString";
    // Set to an array beforehand, so that a line without points would give an empty list and not
    // null. Each push below then adds one pair of longitude and latitude.
    g["coordinates"] = nlohmann::ordered_json::array();
    for (const MapPoint& pt : l.points) g["coordinates"].push_back({pt.at.lon, pt.at.lat});
    return Feature(std::move(p), std::move(g));
}

}  // namespace

std::string KmlTime(const GedcomDate& d) {
    std::string start, end;
    StartAndEnd(d, start, end);
    if (start.empty() && end.empty())
        return {};
    // Only a single date becomes a moment; a range whose two ends happen to be equal is still
    // written as a span. An approximate date passes as the moment of its year.
    if (d.kind == DateKind::Exact && start == end)
        return "<TimeStamp><when>" + start + "</when></TimeStamp>";
    return "<TimeSpan>" + (start.empty() ? std::string() : "<begin>" + start + "</begin>") +
           (end.empty() ? std::string() : "<end>" + end + "</end>") + "</TimeSpan>";
}

// Words for a reader, beside the machine's dates from StartAndEnd: the text as written, plus a
// note wherever the date shown differs from it.
std::string DateWords(const std::string& written, const GedcomDate& d) {
    switch (d.kind) {
        case DateKind::None: return "no date";
        case DateKind::Unreadable: return written + " (not read: " + d.why + ")";
        default: break;
    }
    std::string s = written;
    // ABT 12 MAR 1850 gets the note (shown as 1850). The Julian note can follow it, so one date
    // may carry both.
    if (d.approximate && d.kind == DateKind::Exact)
        s += " (shown as " + Iso(DatePoint{d.start.year, 0, 0}) + ")";
    if (d.julian)
        s += " (Julian calendar, shown as Gregorian)";
    return s;
}

// The document goes to the sink in pieces, at most one person's markup at a time, so a large tree
// is not held twice in memory. The first put that returns false ends the writing, and what went
// out before it stays out.
bool WriteAtlasKml(const Atlas& atlas, const AtlasSink& put) {
    if (!put("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
             "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n  <name>" +
             XmlText(atlas.title) + "</name>\n  <description>" + XmlText(Summary(atlas)) +
             "</description>\n" + KmlStyles()))
        return false;
    for (const auto& [family, people] : ByFamilyName(atlas)) {
        if (!put("  <Folder>\n    <name>" + XmlText(family) + "</name>\n"))
            return false;
        for (const auto& [name, index] : people) {
            const AtlasPerson& p = atlas.people[index];
            std::string s = "    <Folder>\n      <name>" + XmlText(name.empty() ? "(no name)" : name) +
                            " (" + XmlText(p.id) + ")</name>\n";
            // Events and lines are indices into the atlas's own vectors, written in the order the
            // person lists them, events first.
            for (const size_t e : p.events) s += KmlEvent(atlas, atlas.events[e]);
            for (const size_t l : p.lines) s += KmlLine(atlas.lines[l]);
            if (!put(s + "    </Folder>\n"))
                return false;
        }
        if (!put("  </Folder>\n"))
            return false;
    }
    return put("</Document>\n</kml>\n");
}

bool WriteAtlasGeoJson(const Atlas& atlas, const AtlasSink& put) {
    const auto dump = [](const nlohmann::ordered_json& j) {
        // A tree may hold bytes that are not UTF-8. By default dump throws on them; with replace
        // it writes the replacement character and the run goes on.
        return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    };
    if (!put("{\"type\": \"FeatureCollection\", \"name\": " + dump(atlas.title) + ", \"features\": ["))
        return false;
    // Kept across people, not per person: the comma goes before every feature except the very
    // first, so a person with no features leaves no stray comma.
    bool first = true;
    for (const AtlasPerson& p : atlas.people) {
        std::string s;
        const auto add = [&](const nlohmann::ordered_json& feature) {
            s += first ? "\n" : ",\n";
            s += dump(feature);
            first = false;
        };
        for (const size_t e : p.events) add(EventFeature(atlas, atlas.events[e]));
        for (const size_t l : p.lines) add(LineFeature(atlas.lines[l], p));
        // A person without features puts an empty text, so a sink must answer true for zero bytes.
        if (!put(s))
            return false;
    }
    return put("\n]}\n");
}

std::string AtlasKml(const Atlas& atlas) {
    std::string out;
    // The comma expression appends and then yields true. This sink never reports failure, so the
    // result is not looked at.
    WriteAtlasKml(atlas, [&](std::string_view s) { return out.append(s), true; });
    return out;
}

std::string AtlasGeoJson(const Atlas& atlas) {
    std::string out;
    WriteAtlasGeoJson(atlas, [&](std::string_view s) { return out.append(s), true; });
    return out;
}

namespace {

// The state whose outline holds a point; "" for none (abroad, at sea).
std::string StateAt(const StateOutlines* outlines, GeoPoint p) {
    // The box is compared first because it is cheap and spares most outlines the walk round their
    // rings. Without outlines each point gets the empty answer; where outlines meet, the first
    // state in the list wins.
    if (outlines)
        for (const StateOutline& s : outlines->states)
            if (p.lon >= s.box.west && p.lon <= s.box.east && p.lat >= s.box.south && p.lat <= s.box.north &&
                InsideRings(s.rings, p))
                return s.abbreviation;
    return "";
}

}  // namespace

std::string AtlasSvg(const Atlas& atlas, std::shared_ptr<const StateOutlines> outlines) {
    // A place the tree itself puts on the map has no state of resolve's: the
    // state it lies in gives its frame and its label; one in none (a place
    // abroad) is not drawn, and the caption says so.
    std::vector<MapPlace> places = atlas.places;
    // off and uses run parallel to places, and an event's at indexes all three. The places are a
    // copy because the states found below are written into them.
    std::vector<bool> off(places.size(), false);
    for (size_t i = 0; i < places.size(); ++i)
        if (places[i].state.empty()) {
            places[i].state = StateAt(outlines.get(), {places[i].longitude, places[i].latitude});
            off[i] = places[i].state.empty();
        }
    std::vector<int> uses(places.size(), 0);
    size_t offEvents = 0;
    for (const AtlasEvent& e : atlas.events) {
        ++uses[e.at];
        // This counts events, not places: one place abroad with three events adds 3 to the
        // caption.
        offEvents += off[e.at] ? 1 : 0;
    }
    // The caption shares its row with the legend: the counts in few words.
    std::string summary = Counted(atlas.events.size(), "event", "events") + " of " +
                          Counted(atlas.people.size(), "person", "people") + ", " +
                          Counted(atlas.lines.size(), "line", "lines");
    if (atlas.livingLeftOut > 0)
        summary += "; " + std::to_string(atlas.livingLeftOut) + " living left out";
    if (atlas.eventsWithoutPosition > 0)
        summary += "; " + std::to_string(atlas.eventsWithoutPosition) + " without a position";
    if (offEvents > 0)
        summary += "; " + std::to_string(offEvents) + " off the map";
    MapCaption caption{atlas.title, summary, {}};
    for (const AtlasLine& l : atlas.lines) {
        std::vector<MapPoint> points;
        for (MapPoint p : l.points) {
            // Points in no state are dropped and their neighbours joined: a line from one state
            // through a place abroad to another state is drawn straight between the two.
            if (p.state.empty())
                p.state = StateAt(outlines.get(), p.at);
            if (!p.state.empty())
                points.push_back(std::move(p));
        }
        // A line left with one point or none has nothing to draw. The caption's count still
        // includes it, as it counts atlas.lines.
        if (points.size() >= 2)
            caption.lines.push_back(std::move(points));
    }
    // The outlines are moved away here, so every StateAt call has to come before this line.
    const auto writer = MapWriterFor("svg", std::move(outlines));
    std::string out = writer->Begin(caption);
    // One dot for each place, sized by its events.
    for (size_t i = 0; i < places.size(); ++i)
        if (uses[i] > 0 && !off[i])
            out += writer->Record(places[i], uses[i]);
    return out + writer->End();
}

}  // namespace ts
