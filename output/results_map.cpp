/*
 * Draws the stored matches as a map of dots, two to a character cell. ShowResultsMap drives it:
 * the outlines are read, the match list is reduced to states and points, DrawMapDots plots both on
 * a canvas of dots, and DrawResultsMap turns each pair of dots into a cell. The dot kinds form a
 * ranking that decides which dot wins, on the canvas as well as within a cell. The screen is
 * copied before the first change and put back after a key.
 */
#include "output/results_map.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "common/text.h"
#include "records/state_file_format.h"

namespace ts {

namespace {

const char* const MapTitle = "  Townscope Explorer   Map of the results";
const char* const MapKeyHint = "Any key returns  ";
const char* const NoOutlines = "  No map: ";

// The half blocks: the upper dot, the lower dot, both.
constexpr uint8_t UpperHalf = 223;
constexpr uint8_t LowerHalf = 220;
constexpr uint8_t FullBlock = 219;

// Colours of the dots on a black ground: outlines cyan, places yellow, the
// marked place light red; without colour, normal and bright.
int DotColour(MapDot d, bool monochrome) {
    switch (d) {
        case MapDot::County: return monochrome ? 7 : 8;
        case MapDot::Outline: return monochrome ? 7 : 3;
        case MapDot::Circle: return monochrome ? 7 : 10;
        case MapDot::Found: return monochrome ? 15 : 14;
        case MapDot::Marked: return monochrome ? 15 : 12;
        case MapDot::Empty: break;
    }
    return 0;
}

// A cell of two dots in half blocks: the upper, the lower or both.
Cell HalfBlockCell(MapDot top, MapDot bottom, bool monochrome) {
    const int ct = DotColour(top, monochrome), cb = DotColour(bottom, monochrome);
    if (top == MapDot::Empty && bottom == MapDot::Empty)
        return {' ', 0x07};
    if (bottom == MapDot::Empty)
        return {UpperHalf, static_cast<uint8_t>(ct)};
    if (top == MapDot::Empty)
        return {LowerHalf, static_cast<uint8_t>(cb)};
    // Equal colours need no background. Without colour the brighter attribute fills the cell: the
    // marked place (15) above an outline (7) gives a full block in 15.
    if (ct == cb || monochrome)
        return {FullBlock, static_cast<uint8_t>(std::max(ct, cb))};
    // The background holds three bits of colour, so the heavier dot takes the foreground and keeps
    // its brightness. A place (14) above an outline (3) gives 14 | 3 << 4 = 0x3E, while a county
    // border (8) as background loses its high bit and turns black.
    if (static_cast<int>(top) >= static_cast<int>(bottom))
        return {UpperHalf, static_cast<uint8_t>(ct | (cb & 7) << 4)};
    return {LowerHalf, static_cast<uint8_t>(cb | (ct & 7) << 4)};
}

// A cell of two dots as one ASCII mark, the weightier dot's.
Cell NarrowCell(MapDot top, MapDot bottom, bool monochrome) {
    const MapDot d = static_cast<int>(top) >= static_cast<int>(bottom) ? top : bottom;
    // Indexed by the value of the dot kind, so the marks must stay in the order of MapDot.
    static const char marks[] = {' ', ',', '.', ':', 'o', 'X'};
    return {static_cast<uint8_t>(marks[static_cast<int>(d)]),
            static_cast<uint8_t>(d == MapDot::Empty ? 0x07 : DotColour(d, monochrome))};
}

// Drops dots off the canvas, so callers may plot past its edges, and lets a dot rise in rank but
// not fall: an outline plotted over a place leaves the place. The order of plotting therefore does
// not change the picture.
void Plot(MapDots& dots, int x, int y, MapDot kind) {
    if (x < 0 || y < 0 || x >= MapDotColumns || y >= MapDotRows)
        return;
    MapDot& d = dots.dot[y][x];
    if (static_cast<int>(kind) > static_cast<int>(d))
        d = kind;
}

// A straight line of dots between two canvas points.
void PlotLine(MapDots& dots, double x0, double y0, double x1, double y1,
              MapDot kind = MapDot::Outline) {
    // One step more than the longer side needs, so no step skips a dot, and at least one, so the
    // division by steps is defined. From (0,0) to (3,1) there are 4 steps, and x falls on dots 0,
    // 0, 1, 2, 3.
    const int steps =
        static_cast<int>(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0)))) + 1;
    for (int i = 0; i <= steps; ++i) {
        const double t = static_cast<double>(i) / steps;
        // Rounded down, not towards zero: -0.4 becomes -1, which Plot drops, where a plain cast
        // would put it on the canvas edge at 0.
        Plot(dots, static_cast<int>(std::floor(x0 + (x1 - x0) * t)),
             static_cast<int>(std::floor(y0 + (y1 - y0) * t)), kind);
    }
}

void PlotRings(MapDots& dots, const MapFrame& frame, const StateOutline& s, MapDot kind) {
    for (const auto& ring : s.rings)
        for (size_t i = 0; i < ring.size(); ++i) {
            double x0, y0, x1, y1;
            const bool inA = Project(frame, ring[i], x0, y0);
            // The remainder joins the last point to the first, so a ring closes without repeating
            // its first point.
            const bool inB = Project(frame, ring[(i + 1) % ring.size()], x1, y1);
            // A zoomed frame draws its neighbours' borders up to its edge.
            if (inA || inB)
                PlotLine(dots, x0, y0, x1, y1, kind);
        }
}

void PlotOutlines(MapDots& dots, const MapLayout& layout, const StateOutlines& outlines) {
    for (const MapFrame& frame : layout.frames) {
        for (const StateOutline* s : CountiesIn(layout, frame, outlines)) PlotRings(dots, frame, *s, MapDot::County);
        for (const StateOutline* s : OutlinesIn(layout, frame, outlines)) PlotRings(dots, frame, *s, MapDot::Outline);
    }
}

// The circle of a search around a centre, and an x on its centre (the
// place marked has a +).
void PlotCircle(MapDots& dots, const MapLayout& layout, const MapCircle& circle) {
    const MapFrame& frame = layout.frames.front();
    const std::vector<GeoPoint> ring = CircleRing(circle);
    for (size_t i = 0; i < ring.size(); ++i) {
        double x0, y0, x1, y1;
        // The result of Project is not tested here, since Plot drops the dots of the circle that
        // lie off the canvas.
        Project(frame, ring[i], x0, y0);
        Project(frame, ring[(i + 1) % ring.size()], x1, y1);
        PlotLine(dots, x0, y0, x1, y1, MapDot::Circle);
    }
    double x, y;
    // For a centre outside the frame centreX and centreY stay -1, and the circle has no x.
    if (!Project(frame, circle.centre, x, y))
        return;
    const int px = static_cast<int>(x), py = static_cast<int>(y);
    dots.centreX = px;
    dots.centreY = py;
    const int mark[5][2] = {{0, 0}, {-1, -1}, {1, 1}, {-1, 1}, {1, -1}};
    for (const auto& d : mark) Plot(dots, px + d[0], py + d[1], MapDot::Circle);
}

}  // namespace

MapContent MapContentOf(const MatchList& m, int firstShownSlot) {
    MapContent c;
    // MatchCount may exceed what is stored; the limit keeps the loop within the records, whose
    // slots count from 1.
    const int count = static_cast<int>(std::min<int64_t>(m.MatchCount, MatchCapacity));
    const int first = std::max(1, firstShownSlot);
    for (int i = 1; i <= count; ++i) {
        const StoredMatch& r = m.Records[i];
        // An empty list is browsed as one empty slot: no state, no place.
        if ((r.Kind != MatchKind::Place && r.Kind != MatchKind::County) || r.State.abbreviation.empty())
            continue;
        const std::string& state = r.State.abbreviation;
        // States are kept once each, in the order the list first names them.
        if (std::find(c.states.begin(), c.states.end(), state) == c.states.end())
            c.states.push_back(state);
        if (r.Kind != MatchKind::Place)
            continue;
        // The window shows its top slot and 18 more: with slot 5 on top, a place in slots 5 to 23
        // can be marked. The index is taken before the point is added, so the size of the list is
        // the index it will get.
        if (c.markedPoint < 0 && i >= first && i <= first + 18) {
            c.markedPoint = static_cast<int>(c.points.size());
            c.markedName = state + " " + TrimBlanks(r.Name.substr(0, PlaceNameWidth));
        }
        c.points.push_back({state, PositionDegrees(r.Position)});
    }
    return c;
}

// Uses the same test as MapContentOf, so true means that the content will hold at least one state.
// The two tests must change together.
bool MapCanBeDrawn(const MatchList& m) {
    const int count = static_cast<int>(std::min<int64_t>(m.MatchCount, MatchCapacity));
    for (int i = 1; i <= count; ++i) {
        const StoredMatch& r = m.Records[i];
        if ((r.Kind == MatchKind::Place || r.Kind == MatchKind::County) && !r.State.abbreviation.empty())
            return true;
    }
    return false;
}

MapDots DrawMapDots(const StateOutlines& outlines, const MapContent& content) {
    MapDots dots;
    // A search around a centre is laid out from its circle alone; otherwise the layout is made
    // from the states and points found.
    const MapLayout layout =
        content.circle.shown
            ? LayOutAround(content.circle, MapDotColumns, MapDotRows)
            : LayOutMap(outlines, content.states, content.points, MapDotColumns, MapDotRows);
    PlotOutlines(dots, layout, outlines);
    if (content.circle.shown)
        PlotCircle(dots, layout, content.circle);
    dots.states = static_cast<int>(content.states.size());
    for (size_t i = 0; i < content.points.size(); ++i) {
        double x, y;
        // A place the layout cannot show is neither drawn nor counted, so the status row may give
        // fewer places than the list has.
        if (!ProjectPlace(layout, content.points[i], x, y))
            continue;
        ++dots.places;
        const int px = static_cast<int>(x), py = static_cast<int>(y);
        // Two dot rows share a cell: dot rows 6 and 7 both count in row 3, which is screen row 5.
        // The count stops at 255, since one more would wrap the byte to 0.
        if (px >= 0 && py >= 0 && px < MapDotColumns && py < MapDotRows && dots.shared[py / 2][px] < 255)
            ++dots.shared[py / 2][px];
        Plot(dots, px, py, MapDot::Found);
        if (static_cast<int>(i) == content.markedPoint) {
            // A cross, so that the mark shows without colour too.
            const int cross[5][2] = {{0, 0}, {-1, 0}, {1, 0}, {0, -1}, {0, 1}};
            for (const auto& d : cross) Plot(dots, px + d[0], py + d[1], MapDot::Marked);
            dots.marked = true;
        }
    }
    return dots;
}

bool MonochromeLook(Console& con) {
    if (DetectDisplayKind(con.screen) == DisplayKind::Monochrome)
        return true;
    // One coloured entry settles it. 0x70 (black on white) passes, while 0x1F has background 1 and
    // makes the look a coloured one.
    for (int entry = 1; entry <= 10; ++entry) {
        const int fg = con.Colour(entry) & 0x0F, bg = (con.Colour(entry) >> 4) & 0x07;
        if ((fg != 0 && fg != 7 && fg != 8 && fg != 15) || (bg != 0 && bg != 7))
            return false;
    }
    return true;
}

void DrawResultsMap(Console& con, const MapDots& dots, const MapContent& content, bool monochrome) {
    Print(con, PadTo(MapTitle, ScreenCols), 1, 1, HeaderText);
    for (int row = 2; row <= 24; ++row)
        for (int col = 1; col <= ScreenCols; ++col) {
            // Screen row 2 takes dot rows 0 and 1, and row 24 takes 44 and 45, the last of the 46.
            const MapDot top = dots.dot[2 * (row - 2)][col - 1];
            const MapDot bottom = dots.dot[2 * (row - 2) + 1][col - 1];
            Cell& cell = con.screen.cells[row - 1][col - 1];
            cell = con.screen.narrowGlyphs ? NarrowCell(top, bottom, monochrome)
                                           : HalfBlockCell(top, bottom, monochrome);
            // One mark a cell blurs the centre's x into the circle's marks.
            if (con.screen.narrowGlyphs && cell.ch == ':' && col - 1 == dots.centreX &&
                row - 2 == dots.centreY / 2)
                cell.ch = 'x';
            // Without colour a place is told from an outline by its shape.
            const bool place = top == MapDot::Found || bottom == MapDot::Found;
            if (monochrome && place && top != MapDot::Marked && bottom != MapDot::Marked)
                cell = {'o', static_cast<uint8_t>(DotColour(MapDot::Found, true))};
            // Several places in one cell: their number, unless the mark is there.
            const int shared = dots.shared[row - 2][col - 1];
            // This comes after the "o" above and replaces it: 2 to 9 places show as a digit, 10 or
            // more as "#".
            if (shared >= 2 && top != MapDot::Marked && bottom != MapDot::Marked)
                cell = {static_cast<uint8_t>(shared <= 9 ? '0' + shared : '#'),
                        static_cast<uint8_t>(DotColour(MapDot::Found, monochrome))};
        }
    std::string status = "  " + Digits(dots.places) + (dots.places == 1 ? " place, " : " places, ") +
                         Digits(dots.states) + (dots.states == 1 ? " state" : " states");
    if (dots.marked)
        status += "   + " + content.markedName;
    // The text is padded or cut to the 63 columns the 17 of the hint leave, so a long place name
    // cannot push the hint off the row.
    status = PadTo(status, ScreenCols - std::string(MapKeyHint).size()).substr(0, 63) + MapKeyHint;
    Print(con, PadTo(status, ScreenCols), 25, 1, StatusLine);
}

void ShowResultsMap(Console& con, const std::string& dataDirectory, const MatchList& m,
                    int firstShownSlot, const MapCircle& circle) {
    // A copy of the whole screen, cursor and focus included, so both ways out restore it with one
    // assignment.
    const Screen kept = con.screen;
    StateOutlines outlines;
    std::string why;
    if (!ReadStateOutlines(dataDirectory, outlines, why)) {
        Print(con, PadTo(NoOutlines + why, ScreenCols).substr(0, ScreenCols), 25, 1, WarningLine);
        Chirp(con);
        WaitKey(con);
        con.screen = kept;
        return;
    }
    MapContent content = MapContentOf(m, firstShownSlot);
    // Must be set before DrawMapDots runs, which picks the layout by it.
    content.circle = circle;
    DrawResultsMap(con, DrawMapDots(outlines, content), content, MonochromeLook(con));
    // The focus goes to the status row, which tells in words what the dots show.
    con.screen.focusRow = 25;
    con.screen.focusCol = 1;
    WaitKey(con);
    con.screen = kept;
}

}  // namespace ts
