#pragma once
// The outlines of the states, DC and the territories, read from the small
// outline file installed beside the state files, and the positions of the
// places in decimal degrees for drawing them on those outlines.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

// The file beside the state files (made from the Census Bureau's boundaries).
extern const char* const OutlineFileName;
// The counties' outlines, in the same form, beside it (optional).
extern const char* const CountyOutlineFileName;

// Decimal degrees, north and east positive.
struct GeoPoint {
    double lon = 0;
    double lat = 0;
};

struct GeoBox {
    double west = 0, south = 0, east = 0, north = 0;
    bool empty = true;
    void Add(GeoPoint p);
    void Add(const GeoBox& b);
};

struct StateOutline {
    std::string abbreviation;
    std::vector<std::vector<GeoPoint>> rings;  // outer rings and holes alike
    GeoBox box;
};

struct StateOutlines {
    std::vector<StateOutline> states;
    // The counties' rings, one entry a state (its abbreviation, all its
    // counties' rings), from the county outline file beside the state files
    // when there is one; countiesWhy says why one there could not be read.
    std::vector<StateOutline> counties;
    std::string countiesWhy;
};

// Reads the outline text: '#' lines are comments, every other line one ring
// (an abbreviation, then longitude and latitude pairs in hundredths of a
// degree). False with the reason (line number and what is wrong) on a bad
// text; Alaska's islands west of 180 degrees are given longitudes below -180
// so that the state stays in one piece.
bool ParseStateOutlines(std::string_view text, StateOutlines& out, std::string& why);
// The outline file of a data directory: a regular file of at most
// OutlineFileLimit bytes (a FIFO, a device or a larger file is refused with
// the reason, never waited on); where the directory has none, the outlines
// built into the program.
constexpr size_t OutlineFileLimit = size_t{16} << 20;
bool ReadStateOutlines(const std::string& directory, StateOutlines& out, std::string& why);

// The text of data/state-outlines.txt as the program was built with it.
std::string_view BuiltInOutlineText();

const StateOutline* OutlineOf(const StateOutlines& outlines, std::string_view abbreviation);

// Whether a point lies inside the rings (even-odd: a hole's point is outside).
bool InsideRings(const std::vector<std::vector<GeoPoint>>& rings, GeoPoint p);

// The six position bytes of a record in decimal degrees: the latitude north,
// or south with the degrees' high bit, and the longitude west, or east where
// it is stored beyond 180 degrees west.
GeoPoint PositionDegrees(const uint8_t* position);

}  // namespace ts
