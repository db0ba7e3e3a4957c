#pragma once
// Where the outlines and the places go on a map of the results: the lower
// 48 with Alaska, Hawaii and the territories that have places as insets, or
// the states of the results zoomed when they are few and lie together. The
// screen (80 x 46 dots) and the SVG picture lay out the same map at their
// own sizes.
#include <string>
#include <string_view>
#include <vector>

#include "common/states.h"
#include "output/state_outlines.h"

namespace ts {

// MapRegion is in common/states.h: each state's row names its region.
MapRegion RegionOf(std::string_view abbreviation);

// At most this many states are zoomed to; more are shown on the whole map.
constexpr int ZoomStateLimit = 6;

// One frame of the map: the part of the earth it shows, the rectangle of the
// canvas it is drawn in, and its projection (longitudes shrunk by the cosine
// of the middle latitude, so that the shapes look as on an atlas's page).
struct MapFrame {
    MapRegion region = MapRegion::Lower48;
    GeoBox geo;
    double left = 0, top = 0, width = 0, height = 0;
    double scale = 0, shrink = 1, offsetX = 0, offsetY = 0;
};

struct MapLayout {
    double width = 0, height = 0;
    bool zoomed = false;  // one frame, drawing every state it meets
    std::vector<MapFrame> frames;
};

// A place to show: its state's abbreviation and its position.
struct MapPoint {
    std::string state;
    GeoPoint at;
};

// states: the states the results lie in (places and counties alike).
MapLayout LayOutMap(const StateOutlines& outlines, const std::vector<std::string>& states,
                    const std::vector<MapPoint>& points, double width, double height);

// A search's circle: its centre (decimal degrees, east positive) and radius.
struct MapCircle {
    bool shown = false;
    GeoPoint centre;
    double radiusMiles = 0;
};
// The circle as a ring of points on the earth, for drawing it.
std::vector<GeoPoint> CircleRing(const MapCircle& circle);
// The map of a search around a centre: one zoomed frame that shows the
// circle whole with a margin around it, every state it meets drawn.
MapLayout LayOutAround(const MapCircle& circle, double width, double height);

// The frame that shows a state, or -1 when the map has none for it.
int FrameOf(const MapLayout& layout, std::string_view abbreviation);
// Canvas position of a point in a frame; false when it falls outside the
// frame's rectangle (a far island listed under a state).
bool Project(const MapFrame& frame, GeoPoint p, double& x, double& y);
// Canvas position of a place: through the frame of its state.
bool ProjectPlace(const MapLayout& layout, const MapPoint& point, double& x, double& y);
// The counties' rings a zoomed frame draws under the state borders: those
// of the states whose counties' box meets the frame; none on the whole map.
std::vector<const StateOutline*> CountiesIn(const MapLayout& layout, const MapFrame& frame,
                                            const StateOutlines& outlines);
// The outlines a frame draws: its region's states, or, zoomed, every state
// whose box meets the frame.
std::vector<const StateOutline*> OutlinesIn(const MapLayout& layout, const MapFrame& frame,
                                            const StateOutlines& outlines);

}  // namespace ts
