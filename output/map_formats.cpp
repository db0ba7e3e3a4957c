/*
 * Turns match records into the text of a KML, GPX or SVG file. MapFormat makes a MapPlace of each
 * arriving record with MapPlaceOf and holds it; its End picks a writer by format name, then calls
 * Begin, Record per place and End on it, appending what they return. The KML and GPX writers keep
 * no state and give text place by place, while the SVG writer returns empty strings until its own
 * End, which lays out the map and draws outlines, lines, dots and legend in that order. The
 * layout's y counts from the top of the map, so the drawing code adds SvgTitleBand to it. Names,
 * descriptions and field values pass through XmlText on their way into the markup.
 */
#include "output/map_formats.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "output/map_layout.h"

namespace ts {

namespace {

// XML allows nothing before the declaration, so KML and GPX put it first in Begin and the picture,
// whose Begin returns nothing, puts it first in End.
const char* const XmlDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// "Springfield, Hampden, MA": where the place is, as a line.
std::string WhereLine(const MapPlace& r) {
    std::string s = r.name;
    if (!r.county.empty())
        s += ", " + r.county;
    if (!r.state.empty())
        s += ", " + r.state;
    return s;
}

// The county, the state, the feature id and class, the distance: as a line.
std::string FactsLine(const MapPlace& r) {
    // Without a county the line starts at the state, so no comma stands alone in front. A place
    // around a centre with neither id nor class reads "Hampden, MA; 3.2 miles NNW".
    std::string s = r.county.empty() ? r.state : r.county + ", " + r.state;
    if (!r.featureId.empty())
        s += "; GNIS feature " + r.featureId;
    if (!r.featureClass.empty())
        s += " (" + r.featureClass + ")";
    if (r.near)
        s += "; " + Number(r.distanceMiles, 1) + " miles " + r.compass;
    return s;
}

class KmlWriter : public MapFileWriter {
public:
    // The caption's lines and circle have no part in this format; title and description are the
    // two things taken from it.
    std::string Begin(const MapCaption& c) override {
        return std::string(XmlDeclaration) + "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n<Document>\n"
               "  <name>" + XmlText(c.title) + "</name>\n"
               "  <description>" + XmlText(c.description) + "</description>\n";
    }
    std::string Record(const MapPlace& r, int uses) override {
        // A county line has no position, and its latitude and longitude still hold their default
        // 0, so writing it would put a placemark at 0, 0.
        if (!r.place)
            return {};
        std::string s = "  <Placemark>\n    <name>" + XmlText(r.name) + "</name>\n"
                        "    <description>" + XmlText(FactsLine(r)) + "</description>\n"
                        "    <ExtendedData>\n";
        // Empty values are dropped here, so a placemark lists just the fields its record has. The
        // name goes into the attribute as it is, the value through XmlText.
        auto data = [&](const char* name, const std::string& value) {
            if (!value.empty())
                s += "      <Data name=\"" + std::string(name) + "\"><value>" + XmlText(value) +
                     "</value></Data>\n";
        };
        for (const NamedText& f : r.fields) data(f.name.c_str(), f.text);
        // MapFormat passes 1 for its places, so a search's file has no "uses" entry; it appears
        // from 2 upwards.
        if (uses > 1)
            data("uses", std::to_string(uses));
        // KML: longitude first.
        s += "    </ExtendedData>\n    <Point><coordinates>" + Number(r.longitude, 5) + "," +
             Number(r.latitude, 5) + "</coordinates></Point>\n  </Placemark>\n";
        return s;
    }
    std::string End() override { return "</Document>\n</kml>\n"; }
};

class GpxWriter : public MapFileWriter {
public:
    std::string Begin(const MapCaption& c) override {
        return std::string(XmlDeclaration) +
               "<gpx version=\"1.1\" creator=\"tws-find (Townscope Explorer)\" "
               "xmlns=\"http://www.topografix.com/GPX/1/1\">\n"
               "  <metadata>\n    <name>" + XmlText(c.title) + "</name>\n"
               "    <desc>" + XmlText(c.description) + "</desc>\n  </metadata>\n";
    }
    // The count of uses has no place in a waypoint and is ignored. Five decimals of a degree keep
    // a latitude to about a metre.
    std::string Record(const MapPlace& r, int) override {
        if (!r.place)
            return {};
        // The waypoint's children in the order GPX 1.1 fixes: name, cmt, desc, type.
        std::string s = "  <wpt lat=\"" + Number(r.latitude, 5) + "\" lon=\"" +
                        Number(r.longitude, 5) + "\">\n    <name>" + XmlText(r.name) + "</name>\n"
                        "    <cmt>" + XmlText(WhereLine(r)) + "</cmt>\n"
                        "    <desc>" + XmlText(FactsLine(r)) + "</desc>\n";
        if (!r.featureClass.empty())
            s += "    <type>" + XmlText(r.featureClass) + "</type>\n";
        return s + "  </wpt>\n";
    }
    std::string End() override { return "</gpx>\n"; }
};

// The picture: every place is kept until End lays out the map.
class SvgWriter : public MapFileWriter {
public:
    // A null pointer is allowed: Outlines then leaves out states and counties, and End lays out
    // the map with an empty set.
    explicit SvgWriter(std::shared_ptr<const StateOutlines> o) : outlines_(std::move(o)) {}
    std::string Begin(const MapCaption& c) override {
        caption_ = c;
        return {};
    }
    // The state is noted before the test for a place, so a county line, which gets no dot, still
    // brings its state into the layout. The list keeps the order of first appearance without
    // duplicates. Nothing empties states_ or places_ afterwards, so a writer serves one file.
    std::string Record(const MapPlace& r, int uses) override {
        if (std::find(states_.begin(), states_.end(), r.state) == states_.end() && !r.state.empty())
            states_.push_back(r.state);
        // The record is copied, so the caller's may go before End. A count of 0 or less becomes 1,
        // which keeps the sort in Dots and the legend's largest count in step with DotRadius.
        if (r.place)
            places_.push_back({r, std::max(1, uses)});
        return {};
    }
    std::string End() override;

private:
    // A place with its count of uses, at least 1.
    struct Place {
        MapPlace record;
        int uses;
    };
    std::string Outlines(const MapLayout& layout) const;
    std::string Dots(const MapLayout& layout, int& thinned) const;
    std::string Lines(const MapLayout& layout) const;
    std::string Legend(int thinned) const;

    std::shared_ptr<const StateOutlines> outlines_;
    MapCaption caption_;
    std::vector<std::string> states_;
    std::vector<Place> places_;
};

// The letters of a UTF-8 text (its bytes less the continuation bytes).
size_t Utf8Length(std::string_view s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// One decimal is a tenth of a pixel at the picture's own size, since width and height equal the
// viewBox.
std::string Coord(double v) {
    return Number(v, 1);
}

// Gives one closed subpath: the first point takes M, later ones L, and Z joins the last to the
// first. Points at 10.5, 16.5 and 20.5, 26.5 on the map give "M10.5 60.5L20.5 70.5Z", 44 being
// added to y for the title band. As every ring starts with its own M, several can be joined in one
// path.
std::string RingPath(const MapFrame& f, const std::vector<GeoPoint>& ring) {
    std::string d;
    for (size_t i = 0; i < ring.size(); ++i) {
        double x, y;
        Project(f, ring[i], x, y);
        d += i == 0 ? 'M' : 'L';
        d += Coord(x);
        d += ' ';
        d += Coord(y + SvgTitleBand);
    }
    return d + "Z";
}

// Works through the frames twice: first a clip rectangle for each, then the drawing. The index i
// names the rectangle in both loops ("frame0", "frame1"), so both must go through layout.frames in
// the same order.
std::string SvgWriter::Outlines(const MapLayout& layout) const {
    std::string s = "<defs>\n";
    for (size_t i = 0; i < layout.frames.size(); ++i) {
        const MapFrame& f = layout.frames[i];
        s += "  <clipPath id=\"frame" + std::to_string(i) + "\"><rect x=\"" + Coord(f.left) +
             "\" y=\"" + Coord(f.top + SvgTitleBand) + "\" width=\"" + Coord(f.width) +
             "\" height=\"" + Coord(f.height) + "\"/></clipPath>\n";
    }
    s += "</defs>\n";
    for (size_t i = 0; i < layout.frames.size(); ++i) {
        const MapFrame& f = layout.frames[i];
        // The insets in a thin frame of their own.
        if (!layout.zoomed && f.region != MapRegion::Lower48)
            s += "<rect x=\"" + Coord(f.left + 1) + "\" y=\"" + Coord(f.top + SvgTitleBand + 1) +
                 "\" width=\"" + Coord(f.width - 2) + "\" height=\"" + Coord(f.height - 2) +
                 "\" fill=\"none\" stroke=\"#9aa5b1\" stroke-width=\"0.8\"/>\n";
        // This comes after the inset's border, so a picture without outlines still shows where its
        // insets are; it also guards the two uses of *outlines_ below.
        if (!outlines_)
            continue;
        // The clip cuts off what reaches past the frame's edge. With evenodd a ring inside another
        // becomes a hole whichever way it runs, which works only because a state's rings share one
        // path.
        s += "<g clip-path=\"url(#frame" + std::to_string(i) +
             ")\" fill=\"#ece6d6\" stroke=\"#7d8590\" stroke-width=\"0.7\" fill-rule=\"evenodd\">\n";
        for (const StateOutline* o : OutlinesIn(layout, f, *outlines_)) {
            std::string d;
            for (const auto& ring : o->rings) d += RingPath(f, ring);
            s += "  <path id=\"state-" + o->abbreviation + "\" d=\"" + d + "\"/>\n";
        }
        s += "</g>\n";
        // A zoomed map: the county borders over the states' ground.
        const auto counties = CountiesIn(layout, f, *outlines_);
        // With no counties to draw the empty group is left out; being the last step of the loop,
        // the continue skips nothing else.
        if (counties.empty())
            continue;
        s += "<g clip-path=\"url(#frame" + std::to_string(i) +
             ")\" fill=\"none\" stroke=\"#a9a294\" stroke-width=\"0.4\">\n";
        for (const StateOutline* o : counties) {
            std::string d;
            for (const auto& ring : o->rings) d += RingPath(f, ring);
            s += "  <path class=\"counties\" d=\"" + d + "\"/>\n";
        }
        s += "</g>\n";
    }
    return s;
}

// Where the labels already stand, so that no two overlap: a name goes to
// the right of its dot, else to its left, above or below it, else it is
// left out (the legend counts those).
struct LabelBox {
    // Edges in the picture's coordinates, title band included, so y grows downwards and top is
    // less than bottom.
    double left, top, right, bottom;
};

// Takes the first of four spots that lies within the map band and overlaps no earlier label,
// records its box in placed and returns true with the text's position and anchor. On false the
// outputs and placed are unchanged. Only labels are compared, so a name may cover a dot. The
// caller's order decides who gets the room: an early label is never moved for a later one.
bool PlaceLabel(std::vector<LabelBox>& placed, double x, double y, double r, size_t letters,
                double& tx, double& ty, const char*& anchor) {
    // The width is an estimate of 5.6 per letter for the 10 pixel font. Ten letters beside a dot
    // of radius 3.5 at 100, 200 start at 105.5 with baseline 203.5 and take the box from 105.5 to
    // 161.5 and from 195 to 206.
    const double w = 5.6 * static_cast<double>(letters), h = 11;
    const struct {
        double dx, dy;
        const char* anchor;
        // Must agree with the anchor: text anchored "end" runs left from x, so its box starts a
        // whole width before it, and "middle" half a width before.
        double left;  // the box's left edge from the text's x
    } tries[] = {{r + 2, 3.5, "start", 0},  {-r - 2, 3.5, "end", -w},
                 {0, -r - 3, "middle", -w / 2}, {0, r + 10, "middle", -w / 2}};
    for (const auto& t : tries) {
        const LabelBox b{x + t.dx + t.left, y + t.dy - 8.5, x + t.dx + t.left + w, y + t.dy - 8.5 + h};
        if (b.left < 0 || b.right > SvgWidth || b.top < SvgTitleBand || b.bottom > SvgTitleBand + SvgMapHeight)
            continue;
        // The comparisons are strict, so boxes that merely share an edge do not clash.
        const bool clash = std::any_of(placed.begin(), placed.end(), [&](const LabelBox& o) {
            return b.left < o.right && o.left < b.right && b.top < o.bottom && o.top < b.bottom;
        });
        if (clash)
            continue;
        placed.push_back(b);
        tx = x + t.dx;
        ty = y + t.dy;
        anchor = t.anchor;
        return true;
    }
    return false;
}

// Gives the group of dots and after it the group of labels, so that no dot is drawn over a name.
// Sets thinned to the number of places chosen for a label that found no room; places never chosen,
// or not on the map, are not counted.
std::string SvgWriter::Dots(const MapLayout& layout, int& thinned) const {
    // The most used are labelled; a list of ties keeps its order.
    std::vector<size_t> order(places_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Stable, so places used equally often stay in the order they came.
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return places_[a].uses > places_[b].uses; });
    // All are named when they are few; of many only the most used, and none
    // when all are used alike (the first few would be as good as any).
    const bool alike = places_.empty() || places_[order.front()].uses == places_[order.back()].uses;
    // Around a centre the nearest are named first: its places are few and
    // all worth a name.
    const bool around = alike && !places_.empty() && places_.front().record.near;
    // Runs only when the counts are equal, so it cannot upset the order of dot sizes set by the
    // first sort.
    if (around)
        std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
            return places_[a].record.distanceMiles < places_[b].record.distanceMiles;
        });
    // Up to 36 places all get a label. Of 40 places used once each, none does in a plain search,
    // but the nearest 36 do around a centre; of 40 with differing counts, the 36 most used do.
    const size_t named = places_.size() <= static_cast<size_t>(SvgLabelLimit) ? places_.size()
                         : alike && !around                                  ? 0
                                                                             : SvgLabelLimit;
    std::vector<bool> labelled(places_.size(), false);
    for (size_t k = 0; k < named; ++k) labelled[order[k]] = true;
    std::string dots = "<g fill=\"#c0392b\" fill-opacity=\"0.8\" stroke=\"#ffffff\" stroke-width=\"0.6\">\n";
    std::string labels = "<g font-family=\"sans-serif\" font-size=\"10\" fill=\"#1f2933\">\n";
    std::vector<LabelBox> placed;
    thinned = 0;
    // The largest dots first, so that a small one stays visible on top.
    for (auto it = order.begin(); it != order.end(); ++it) {
        const Place& p = places_[*it];
        double x, y;
        // A place the layout cannot put on the map gets neither dot nor label and leaves its slot
        // among the labelled unused.
        if (!ProjectPlace(layout, {p.record.state, {p.record.longitude, p.record.latitude}}, x, y))
            continue;
        const double r = DotRadius(p.uses);
        // The title element is what a browser shows as a tooltip, so a place without a label can
        // still be identified.
        dots += "  <circle cx=\"" + Coord(x) + "\" cy=\"" + Coord(y + SvgTitleBand) + "\" r=\"" +
                Number(r, 1) + "\"><title>" + XmlText(WhereLine(p.record)) +
                (p.uses > 1 ? " (" + std::to_string(p.uses) + " uses)" : std::string()) +
                "</title></circle>\n";
        const std::string name = p.record.name + ", " + p.record.state;
        double tx = 0, ty = 0;
        const char* anchor = "start";
        if (!labelled[*it])
            continue;
        // The title band is added before the call, since the boxes and the limits tested there are
        // in picture coordinates.
        if (!PlaceLabel(placed, x, y + SvgTitleBand, r, Utf8Length(name), tx, ty, anchor)) {
            ++thinned;
            continue;
        }
        labels += "  <text x=\"" + Coord(tx) + "\" y=\"" + Coord(ty) + "\"" +
                  (std::string(anchor) == "start" ? "" : " text-anchor=\"" + std::string(anchor) + "\"") +
                  ">" + XmlText(name) + "</text>\n";
    }
    return dots + "</g>\n" + labels + "</g>\n";
}

// The circle of a search around a centre, dashed, and a cross on the centre.
std::string CirclePath(const MapLayout& layout, const MapCircle& circle) {
    if (!circle.shown || layout.frames.empty())
        return {};
    // The circle belongs to the first frame alone. It uses Project with that frame directly, since
    // a centre has no state by which ProjectPlace could choose one.
    const MapFrame& f = layout.frames.front();
    double x, y;
    Project(f, circle.centre, x, y);
    y += SvgTitleBand;
    // The circle goes through RingPath as a ring of points, so the map's projection shapes it like
    // the outlines; an SVG circle element could not follow that. The cross reaches 6 pixels each
    // way.
    return "<path id=\"circle\" d=\"" + RingPath(f, CircleRing(circle)) +
           "\" fill=\"#2c6e9b\" fill-opacity=\"0.06\" stroke=\"#2c6e9b\" stroke-width=\"1.5\" "
           "stroke-dasharray=\"6 4\"/>\n<path id=\"centre\" d=\"M" + Coord(x - 6) + " " + Coord(y) + "H" +
           Coord(x + 6) + "M" + Coord(x) + " " + Coord(y - 6) + "V" + Coord(y + 6) +
           "\" stroke=\"#1f2933\" stroke-width=\"2\"/>\n";
}

// Lies under the dots, as End writes it before them. Without life lines the circle alone is
// returned, or nothing when there is none.
std::string SvgWriter::Lines(const MapLayout& layout) const {
    if (caption_.lines.empty())
        return CirclePath(layout, caption_.circle);
    std::string s = "<g fill=\"none\" stroke=\"#2c6e9b\" stroke-opacity=\"0.6\" stroke-width=\"1.2\">\n";
    for (const auto& line : caption_.lines) {
        std::string points;
        for (const MapPoint& p : line) {
            double x, y;
            // A point off the map is skipped and its neighbours are joined directly.
            if (!ProjectPlace(layout, p, x, y))
                continue;
            if (!points.empty())
                points += ' ';
            points += Coord(x);
            points += ',';
            points += Coord(y + SvgTitleBand);
        }
        // Blanks stand only between points, so one in the text means at least two points. A line
        // with fewer has nothing to draw and is dropped.
        if (points.find(' ') != std::string::npos)
            s += "  <polyline points=\"" + points + "\"/>\n";
    }
    return CirclePath(layout, caption_.circle) + s + "</g>\n";
}

// Needs the count of left-out names from Dots, so it can be made only after that has run. The band
// starts at y 596, below title and map.
std::string SvgWriter::Legend(int thinned) const {
    const double top = SvgTitleBand + SvgMapHeight;
    int most = 1;
    // Starting at 1 leaves an empty list with the plain legend of a single dot.
    for (const Place& p : places_) most = std::max(most, p.uses);
    std::string s = "<g font-family=\"sans-serif\" fill=\"#1f2933\">\n  <text x=\"16\" y=\"" +
                    Coord(top + 22) + "\" font-size=\"13\">" + XmlText(caption_.description) +
                    "</text>\n";
    // The dot of a place used once, and with a tree's counts the largest.
    std::vector<int> sizes{1};
    if (most > 1)
        sizes.push_back(most);
    double x = 24;
    for (const int uses : sizes) {
        // The same DotRadius as on the map, so the samples match the dots. With a largest count of
        // 9 the radii are 3.5 and 10.5: the first sample is centred at 27.5 with its words at 37,
        // then x moves on to 121 and the second is centred at 131.5 with its words at 148.
        const double r = DotRadius(uses);
        const std::string words = most == 1 ? std::string("a place")
                                            : std::to_string(uses) + (uses == 1 ? " use" : " uses");
        s += "  <circle cx=\"" + Coord(x + r) + "\" cy=\"" + Coord(top + 44) + "\" r=\"" +
             Number(r, 1) + "\" fill=\"#c0392b\" fill-opacity=\"0.8\"/>\n  <text x=\"" +
             Coord(x + 2 * r + 6) + "\" y=\"" + Coord(top + 48) + "\" font-size=\"11\">" + words +
             "</text>\n";
        x += 2 * r + 90;
    }
    if (thinned > 0)
        s += "  <text x=\"944\" y=\"" + Coord(top + 22) + "\" font-size=\"11\" text-anchor=\"end\">" +
             std::to_string(thinned) + (thinned == 1 ? " name" : " names") +
             " left out where they would overlap</text>\n";
    return s + "  <text x=\"944\" y=\"" + Coord(top + 48) +
           "\" font-size=\"9\" text-anchor=\"end\" fill=\"#7d8590\">Outlines: U.S. Census Bureau "
           "(us-atlas)</text>\n</g>\n";
}

// Builds the whole picture at once, since the layout depends on every place and state received. A
// search with a circle is laid out around it; otherwise states and points decide.
std::string SvgWriter::End() {
    std::vector<MapPoint> points;
    for (const Place& p : places_) points.push_back({p.record.state, {p.record.longitude, p.record.latitude}});
    // LayOutMap is handed a set of outlines by dereferencing, so an empty one stands in for the
    // null pointer.
    static const StateOutlines none;
    const MapLayout layout =
        caption_.circle.shown ? LayOutAround(caption_.circle, SvgWidth, SvgMapHeight)
                              : LayOutMap(outlines_ ? *outlines_ : none, states_, points, SvgWidth, SvgMapHeight);
    const double height = SvgTitleBand + SvgMapHeight + SvgLegendBand;
    int thinned = 0;
    // Made in a statement of its own because it sets thinned, which Legend reads: inside one long
    // sum the order in which the two calls run would not be fixed.
    const std::string dots = Dots(layout, thinned);
    return std::string(XmlDeclaration) +
           "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + Coord(SvgWidth) +
           "\" height=\"" + Coord(height) + "\" viewBox=\"0 0 " + Coord(SvgWidth) + " " +
           Coord(height) + "\">\n<title>" + XmlText(caption_.title) + "</title>\n"
           "<rect width=\"100%\" height=\"100%\" fill=\"#f5f8fb\"/>\n"
           "<text x=\"16\" y=\"29\" font-family=\"sans-serif\" font-size=\"18\" fill=\"#1f2933\">" +
           XmlText(caption_.title) + "</text>\n" + Outlines(layout) + Lines(layout) + dots + Legend(thinned) +
           "</svg>\n";
}

}  // namespace

// The square root makes the area grow with the count: 1 use gives 3.5, 4 uses give 7. The cap of
// 18 holds from 27 uses on, so larger counts look alike. Counts below 1 are taken as 1.
double DotRadius(int uses) {
    return std::min(18.0, 3.5 * std::sqrt(static_cast<double>(std::max(1, uses))));
}

// Works byte by byte, yet leaves UTF-8 intact, because bytes from 0x80 up pass unchanged. The cast
// to unsigned is needed for that: with a signed char they would be negative, fall below 0x20 and
// turn into blanks. Tabs and line breaks become blanks too. Text passed through twice is escaped
// twice.
std::string XmlText(std::string_view text) {
    std::string out;
    for (const char c : text) switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default:
                // XML 1.0 has no place for the control characters.
                out += static_cast<unsigned char>(c) < 0x20 ? ' ' : c;
        }
    return out;
}

// The same three names as in MapWriterFor; a new format has to be added to both.
bool IsMapFormat(std::string_view format) {
    return format == "kml" || format == "gpx" || format == "svg";
}

// Null for an unknown name, so a caller must check the name or the result. The outlines are handed
// on for svg and dropped for the others.
std::unique_ptr<MapFileWriter> MapWriterFor(std::string_view format,
                                            std::shared_ptr<const StateOutlines> outlines) {
    if (format == "kml")
        return std::make_unique<KmlWriter>();
    if (format == "gpx")
        return std::make_unique<GpxWriter>();
    if (format == "svg")
        return std::make_unique<SvgWriter>(std::move(outlines));
    return nullptr;
}

// There are three results for svg: outlines and no warning, outlines with a warning that the
// county borders are lacking, or null with a warning. Null without a warning means a format that
// draws none, and then nothing is read. A failure here is not an error: the picture can still be
// made.
std::shared_ptr<const StateOutlines> OutlinesForFormat(std::string_view format,
                                                       const std::string& directory,
                                                       std::string& warning) {
    // Emptied first, so a string used before does not carry an old message into a call that
    // succeeds.
    warning.clear();
    if (format != "svg")
        return nullptr;
    auto outlines = std::make_shared<StateOutlines>();
    std::string why;
    if (ReadStateOutlines(directory, *outlines, why)) {
        if (!outlines->countiesWhy.empty())
            warning = "the picture has no county borders: " + outlines->countiesWhy;
        return outlines;
    }
    warning = "the picture has no state outlines: " + why;
    return nullptr;
}

MapPlace MapPlaceOf(const MatchRecord& r, const FormatShape& shape) {
    MapPlace p;
    p.state = r.State ? r.State->abbreviation : std::string();
    p.county = ShownCounty(r);
    // Anything but a place with a position keeps state and county only and is marked place =
    // false. The test has to come before DecodePosition, as a zero position means there is none.
    if (r.Kind != MatchKind::Place || !r.Position) {
        p.place = false;
        p.fields = {{"state", p.state}, {"county", p.county}};
        return p;
    }
    p.name = ShownName(r);
    p.fields = FieldTexts(r, shape);
    const DecodedPosition at = DecodePosition(r.Position);
    p.latitude = at.Latitude;
    p.longitude = at.Longitude;
    p.featureId = PrintableText(r.FeatureId);
    p.featureClass = PrintableText(r.FeatureClass);
    p.variant = !r.MatchedName.empty();
    p.matchedName = ShownMatchedName(r);
    // Latitude and longitude must be set by now, as the measure is taken from them. Without a
    // centre near stays false, and FactsLine prints no distance.
    if (shape.Near) {
        const Measure m = MeasureFrom(shape.From, p.latitude, p.longitude);
        p.near = true;
        p.distanceMiles = m.Miles;
        p.bearingDegrees = m.BearingDegrees;
        p.compass = m.Compass;
    }
    return p;
}

namespace {

// A map file of the records: kept until the end, where its description
// counts them ("12 places found", "5 nearest places") and the picture lays
// them out.
class MapFormat : public RecordWriter {
public:
    MapFormat(const char* format, const FormatShape& shape) : format_(format), shape_(shape) {}
    void Record(std::string&, const MatchRecord& r) override {
        places_.push_back(MapPlaceOf(r, shape_));
    }
    void End(std::string& out) override {
        size_t found = 0;
        // Counts places with a position, the ones that get a placemark, waypoint or dot; county
        // lines are held but not counted. One gives "1 place found", none "0 places found".
        for (const MapPlace& p : places_) found += p.place ? 1 : 0;
        const std::string description =
            shape_.NearestPlaces
                ? std::to_string(places_.size()) + " nearest places"
                : std::to_string(found) + (found == 1 ? " place found" : " places found");
        std::string warning;
        const auto writer =
            MapWriterFor(format_, OutlinesForFormat(format_, shape_.DataDirectory, warning));
        MapCaption caption{shape_.Title, description};
        // The circle needs both a centre and a radius. With a centre alone the distances are still
        // written, but the picture is laid out from its states and points. Centre names latitude
        // first, while the circle's point takes longitude first.
        if (shape_.Near && shape_.RadiusMiles > 0)
            caption.circle = {true, {shape_.From.Longitude, shape_.From.Latitude},
                              static_cast<double>(shape_.RadiusMiles)};
        out += writer->Begin(caption);
        for (const MapPlace& p : places_) out += writer->Record(p, 1);
        out += writer->End();
        // Goes to stderr, so the message cannot end up inside the XML.
        if (!warning.empty())
            std::fprintf(stderr, "tws-find: %s\n", warning.c_str());
    }

private:
    const char* format_;
    FormatShape shape_;
    std::vector<MapPlace> places_;
};

}  // namespace

// This and the two functions below have the signature of FormatInfo's Make, so each can stand in a
// row of the formats table; they differ only in the name that End hands to MapWriterFor.
std::unique_ptr<RecordWriter> MakeKmlFormat(const FormatShape& shape) {
    return std::make_unique<MapFormat>("kml", shape);
}

std::unique_ptr<RecordWriter> MakeGpxFormat(const FormatShape& shape) {
    return std::make_unique<MapFormat>("gpx", shape);
}

std::unique_ptr<RecordWriter> MakeSvgFormat(const FormatShape& shape) {
    return std::make_unique<MapFormat>("svg", shape);
}

}  // namespace ts
