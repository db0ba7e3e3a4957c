#pragma once
// The finder's records for map programs: KML placemarks (Google Earth), GPX
// waypoints (GPS units and most map tools) and an SVG picture of the results
// on the state outlines. KML and GPX are written as they come, a record at a
// time between a head and a tail; the picture is laid out once all its
// places are known.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/map_layout.h"
#include "output/state_outlines.h"
#include "output/finder_formats.h"

namespace ts {

// What a map shows of a place: its names and position, what the side files
// say of it, and around a centre its distance; made from a record's view by
// MapPlaceOf, or by resolve for a county or a state at its centre.
struct MapPlace {
    bool place = true;                   // false for a county line: state and county only
    std::string state;                   // abbreviation
    std::string name, county;            // UTF-8
    double latitude = 0, longitude = 0;  // decimal degrees, north and east positive
    bool near = false;                   // a search around a centre: the three fields below
    double distanceMiles = 0;
    int bearingDegrees = 0;
    std::string compass;
    std::string featureId, featureClass, matchedName;
    bool variant = false;
    // The record's fields as CSV writes them (RecordFields, the same
    // precision): a KML placemark's data. A county or a state at its
    // centre, which resolve makes, has its state and county.
    std::vector<NamedText> fields;
};
MapPlace MapPlaceOf(const MatchRecord& r, const FormatShape& shape);

// The map formats as the formats table makes them: the places kept until
// the end, where the file's description counts them.
std::unique_ptr<RecordWriter> MakeKmlFormat(const FormatShape& shape);
std::unique_ptr<RecordWriter> MakeGpxFormat(const FormatShape& shape);
std::unique_ptr<RecordWriter> MakeSvgFormat(const FormatShape& shape);

// What a file says about itself: a title (the search as typed) and a line
// that tells what the places are.
struct MapCaption {
    std::string title;
    std::string description;
    // Lines the picture draws under the dots (a tree's life lines); the
    // other formats leave them out.
    std::vector<std::vector<MapPoint>> lines = {};
    // Around a centre: the picture is zoomed to the circle, which it draws.
    MapCircle circle = {};
};

// One map file: Begin once, Record for each record, End once; each gives
// the text to write. uses: how often the place is used (a tree's count, 1
// for a search), which the picture shows as the size of the dot. A record
// without a position (a county line) is left out.
class MapFileWriter {
public:
    virtual ~MapFileWriter() = default;
    virtual std::string Begin(const MapCaption& caption) = 0;
    virtual std::string Record(const MapPlace& r, int uses) = 0;
    virtual std::string End() = 0;
};

// kml, gpx and svg.
bool IsMapFormat(std::string_view format);
// The writer of a format; the picture draws the outlines given (none: the
// dots alone).
std::unique_ptr<MapFileWriter> MapWriterFor(std::string_view format,
                                            std::shared_ptr<const StateOutlines> outlines);

// The outlines a format draws, read from the data directory: for svg only,
// none for the others. When they cannot be read the picture has the dots
// alone and warning says why.
std::shared_ptr<const StateOutlines> OutlinesForFormat(std::string_view format,
                                                       const std::string& directory,
                                                       std::string& warning);

// Text made safe for XML character data and attribute values.
std::string XmlText(std::string_view text);

// The picture's size: the map, a title band above, a legend band below.
constexpr double SvgWidth = 960;
constexpr double SvgMapHeight = 552;
constexpr double SvgTitleBand = 44;
constexpr double SvgLegendBand = 64;
// At most this many places are labelled with their names: all of a list
// this short, else the most used of a tree's places.
constexpr int SvgLabelLimit = 36;
// The radius of a dot used n times: the area grows with the uses.
double DotRadius(int uses);

}  // namespace ts
