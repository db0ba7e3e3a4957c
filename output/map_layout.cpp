#include "output/map_layout.h"

#include <algorithm>
#include <cmath>

#include "common/states.h"

namespace ts {

namespace {

constexpr double Pi = 3.14159265358979323846;

// The whole map: each region's part of the earth and its rectangle, as
// fractions of the canvas. The insets sit where the lower 48 has sea or
// Mexico: Alaska and Hawaii off California and Texas, the Pacific
// territories in the Gulf, Puerto Rico and the Virgin Islands off Florida.
struct RegionPlace {
    GeoBox geo;
    double left, top, width, height;
    MapRegion region;
    bool always;  // drawn when it has no place too
};
const RegionPlace NationalMap[] = {
    {{-124.8, 24.4, -66.9, 49.4, false}, 0.0, 0.0, 1.0, 0.96, MapRegion::Lower48, true},
    {{-188.0, 51.2, -129.9, 71.4, false}, 0.0, 0.68, 0.21, 0.32, MapRegion::Alaska, true},
    {{-160.3, 18.9, -154.8, 22.25, false}, 0.21, 0.80, 0.15, 0.20, MapRegion::Hawaii, true},
    {{144.6, 13.2, 146.1, 20.6, false}, 0.52, 0.80, 0.06, 0.20, MapRegion::Marianas, false},
    {{-171.1, -14.6, -168.1, -11.0, false}, 0.60, 0.86, 0.10, 0.14, MapRegion::Samoa, false},
    {{-67.3, 17.6, -64.5, 18.55, false}, 0.80, 0.86, 0.20, 0.14, MapRegion::Caribbean, false},
};

// A zoomed map keeps this much of its width around the states, and at least
// this many degrees.
constexpr double ZoomMargin = 0.05;
constexpr double ZoomMarginDegrees = 0.3;

// Fits the box into the rectangle, centred, its shapes kept.
MapFrame Fitted(MapRegion region, const GeoBox& geo, double left, double top, double width,
                double height) {
    MapFrame f;
    f.region = region;
    f.geo = geo;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.shrink = std::cos((geo.south + geo.north) / 2 * Pi / 180);
    const double w = std::max(1e-6, (geo.east - geo.west) * f.shrink);
    const double h = std::max(1e-6, geo.north - geo.south);
    f.scale = std::min(width / w, height / h);
    f.offsetX = (width - w * f.scale) / 2;
    f.offsetY = (height - h * f.scale) / 2;
    return f;
}

bool Meets(const GeoBox& a, const GeoBox& b) {
    return !a.empty && !b.empty && a.west <= b.east && b.west <= a.east && a.south <= b.north &&
           b.south <= a.north;
}

// The zoomed frame when the states are few and of one region; none else.
bool ZoomFrame(const StateOutlines& outlines, const std::vector<std::string>& states, double width,
               double height, MapFrame& frame) {
    GeoBox box;
    int count = 0;
    MapRegion region = MapRegion::Lower48;
    for (const std::string& s : states) {
        const StateOutline* o = OutlineOf(outlines, s);
        if (!o)
            continue;
        if (count > 0 && RegionOf(s) != region)
            return false;
        region = RegionOf(s);
        box.Add(o->box);
        ++count;
    }
    if (count == 0 || count > ZoomStateLimit)
        return false;
    const double margin =
        std::max(ZoomMarginDegrees, ZoomMargin * std::max(box.east - box.west, box.north - box.south));
    box.west -= margin;
    box.east += margin;
    box.south -= margin;
    box.north += margin;
    frame = Fitted(region, box, 0, 0, width, height);
    return true;
}

}  // namespace

// The region is the state's row's; a state the table lacks is drawn with
// the lower 48.
MapRegion RegionOf(std::string_view a) {
    const int state = StateIndexOf(a);
    return state != 0 && a == StateAbbreviations[state] ? StateRows[state].Region
                                                        : MapRegion::Lower48;
}

MapLayout LayOutMap(const StateOutlines& outlines, const std::vector<std::string>& states,
                    const std::vector<MapPoint>& points, double width, double height) {
    MapLayout layout;
    layout.width = width;
    layout.height = height;
    MapFrame zoom;
    if (ZoomFrame(outlines, states, width, height, zoom)) {
        layout.zoomed = true;
        layout.frames.push_back(zoom);
        return layout;
    }
    for (const RegionPlace& r : NationalMap) {
        bool wanted = r.always;
        for (const std::string& s : states) wanted = wanted || RegionOf(s) == r.region;
        for (const MapPoint& p : points) wanted = wanted || RegionOf(p.state) == r.region;
        if (wanted)
            layout.frames.push_back(Fitted(r.region, r.geo, r.left * width, r.top * height,
                                           r.width * width, r.height * height));
    }
    return layout;
}

namespace {

// Miles in a degree of latitude, and of longitude at the equator.
constexpr double MilesPerDegreeLatitude = 69.05;
constexpr double MilesPerDegreeLongitude = 69.17;
constexpr int CirclePoints = 72;
// A map around a circle keeps this much of the radius beyond it on each side.
constexpr double CircleMargin = 0.15;

void CircleExtent(const MapCircle& c, double& latitudeDegrees, double& longitudeDegrees) {
    latitudeDegrees = c.radiusMiles / MilesPerDegreeLatitude;
    const double cosine = std::max(0.05, std::cos(c.centre.lat * Pi / 180));
    longitudeDegrees = c.radiusMiles / (MilesPerDegreeLongitude * cosine);
}

}  // namespace

std::vector<GeoPoint> CircleRing(const MapCircle& c) {
    double dLat = 0, dLon = 0;
    CircleExtent(c, dLat, dLon);
    std::vector<GeoPoint> ring;
    for (int i = 0; i < CirclePoints; ++i) {
        const double t = 2 * Pi * i / CirclePoints;
        ring.push_back({c.centre.lon + dLon * std::cos(t), c.centre.lat + dLat * std::sin(t)});
    }
    return ring;
}

MapLayout LayOutAround(const MapCircle& c, double width, double height) {
    double dLat = 0, dLon = 0;
    CircleExtent(c, dLat, dLon);
    const double m = 1 + CircleMargin;
    GeoBox box;
    box.Add(GeoPoint{c.centre.lon - dLon * m, c.centre.lat - dLat * m});
    box.Add(GeoPoint{c.centre.lon + dLon * m, c.centre.lat + dLat * m});
    MapLayout layout;
    layout.width = width;
    layout.height = height;
    layout.zoomed = true;
    layout.frames.push_back(Fitted(MapRegion::Lower48, box, 0, 0, width, height));
    return layout;
}

int FrameOf(const MapLayout& layout, std::string_view abbreviation) {
    if (layout.zoomed)
        return 0;
    const MapRegion region = RegionOf(abbreviation);
    for (size_t i = 0; i < layout.frames.size(); ++i)
        if (layout.frames[i].region == region)
            return static_cast<int>(i);
    return -1;
}

bool Project(const MapFrame& f, GeoPoint p, double& x, double& y) {
    // Longitudes taken the short way round from the frame's middle: Alaska's
    // islands beyond 180 degrees and Guam's east longitudes alike.
    const double middle = (f.geo.west + f.geo.east) / 2;
    while (p.lon - middle > 180) p.lon -= 360;
    while (p.lon - middle < -180) p.lon += 360;
    x = f.left + f.offsetX + (p.lon - f.geo.west) * f.shrink * f.scale;
    y = f.top + f.offsetY + (f.geo.north - p.lat) * f.scale;
    return x >= f.left && x < f.left + f.width && y >= f.top && y < f.top + f.height;
}

bool ProjectPlace(const MapLayout& layout, const MapPoint& point, double& x, double& y) {
    const int frame = FrameOf(layout, point.state);
    return frame >= 0 && Project(layout.frames[static_cast<size_t>(frame)], point.at, x, y);
}

std::vector<const StateOutline*> CountiesIn(const MapLayout& layout, const MapFrame& frame,
                                            const StateOutlines& outlines) {
    std::vector<const StateOutline*> out;
    if (layout.zoomed)
        for (const StateOutline& s : outlines.counties)
            if (Meets(s.box, frame.geo))
                out.push_back(&s);
    return out;
}

std::vector<const StateOutline*> OutlinesIn(const MapLayout& layout, const MapFrame& frame,
                                            const StateOutlines& outlines) {
    std::vector<const StateOutline*> out;
    for (const StateOutline& s : outlines.states)
        if (layout.zoomed ? Meets(s.box, frame.geo) : RegionOf(s.abbreviation) == frame.region)
            out.push_back(&s);
    return out;
}

}  // namespace ts
