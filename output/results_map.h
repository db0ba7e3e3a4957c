#pragma once
// The map of the results (Alt+M in the browser): the state outlines and a
// dot for each stored place, drawn with the half blocks of code page 437 so
// that each of rows 2 to 24 holds two rows of dots; the place of the first
// place line in the window is marked with a cross. Any key gives the browser
// back its screen as it was.
#include <cstdint>
#include <string>
#include <vector>

#include "output/map_layout.h"
#include "search/match_list.h"
#include "output/state_outlines.h"
#include "ui/console.h"

namespace ts {

// The dots of the map: 80 across, 46 down (grid rows 2 to 24).
constexpr int MapDotColumns = ScreenCols;
constexpr int MapDotRows = 2 * (ScreenRows - 2);

// Circle: the circle of a search around a centre, and the centre's mark.
// County: a county border, under the states' outlines.
enum class MapDot : uint8_t { Empty, County, Outline, Circle, Found, Marked };

struct MapDots {
    MapDot dot[MapDotRows][MapDotColumns] = {};
    // How many places fall in each cell of the screen (rows 2 to 24): where
    // several do the cell shows their number.
    uint8_t shared[MapDotRows / 2][MapDotColumns] = {};
    int places = 0;    // the places drawn
    int states = 0;    // the states the results lie in
    bool marked = false;
    int centreX = -1, centreY = -1;  // the dot of a circle's centre; -1: none
};

// What the map shows of a match list: its places and the states of its places
// and counties, and the slot of the place marked (0 for none).
struct MapContent {
    std::vector<MapPoint> points;
    std::vector<std::string> states;
    int markedPoint = -1;  // index into points
    std::string markedName;
    // Around a centre: the map is zoomed to the circle, which it draws.
    MapCircle circle;
};
// markedSlot: the first slot the browser's window shows; the first place
// line from there on, within the window, is the one marked.
MapContent MapContentOf(const MatchList& m, int firstShownSlot);
// Whether the list has a place or a county of a state to draw (the key row
// names Alt+M then).
bool MapCanBeDrawn(const MatchList& m);

// The dots of a map of the content.
MapDots DrawMapDots(const StateOutlines& outlines, const MapContent& content);

// The whole screen of the map into the grid: title, dots, status row.
// monochrome: outlines in normal and places in bright as "o", no colour. On a
// screen of narrow glyphs (no half blocks) each cell shows one mark: "."
// an outline, ":" the circle, "x" its centre (where no place is), "o" a
// place, a digit several, "X" the place marked.
void DrawResultsMap(Console& con, const MapDots& dots, const MapContent& content, bool monochrome);

// True when the colour table or the display has no colour in it.
bool MonochromeLook(Console& con);

// Alt+M: reads the outlines beside the state files, shows the map until a
// key, then puts the screen back as it was. A missing or damaged outline
// file is told on row 25.
void ShowResultsMap(Console& con, const std::string& dataDirectory, const MatchList& m,
                    int firstShownSlot, const MapCircle& circle = {});

}  // namespace ts
