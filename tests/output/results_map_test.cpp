#include "output/results_map.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "app/colour_lists.h"
#include "common/cp437.h"
#include "common/tables.h"
#include "records/state_file_format.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "ui/keys.h"

namespace ts {

using test::TempDir;
using test::TestProgram;

namespace {

const std::string OutlineSource = TOWNSCOPE_OUTLINES;
const std::string OutlineDir = OutlineSource.substr(0, OutlineSource.rfind('/'));

StateOutlines Bundled() {
    StateOutlines o;
    std::string why;
    EXPECT_TRUE(ReadStateOutlines(OutlineDir, o, why)) << why;
    return o;
}

// The stored matches of an exact search of every state of the sample.
void SearchSample(MatchList& m, const std::string& key) {
    Tables tab;
    LoadTables(tab);
    ResetMatchList(m);
    for (int i = 1; i <= StateCount; ++i) {
        SearchQuery q;
        q.SearchType = 1;
        q.SearchKey = key;
        PrepareQuery(q);
        EngineState engine;
        test::CollectSink sink;
        const StateRef state{tab.StateAbbreviation[i], StateName(tab, i)};
        SearchStateFile(q, state, test::SampleDir(), engine, sink);
        for (const StoredMatch& r : sink.records) StoreMatch(m, View(r));
    }
}

// A place of a state at a position, stored as a search stores it.
void StorePlace(MatchList& m, const StateRef& state, const std::string& name, int latD, int latM,
                int lonD, int lonM) {
    const uint8_t position[6] = {static_cast<uint8_t>(latD), static_cast<uint8_t>(latM), 0,
                                 static_cast<uint8_t>(lonD), static_cast<uint8_t>(lonM), 0};
    MatchRecord r;
    r.Kind = MatchKind::Place;
    r.State = &state;
    r.Name = name;
    r.County = "County";
    r.Position = position;
    StoreMatch(m, r);
}

// The grid's rows as UTF-8, as a person reads them.
std::string GridText(const Screen& s) {
    std::string out;
    for (int row = 1; row <= ScreenRows; ++row) out += Utf8FromCp437(RowText(s, row)) + "\n";
    return out;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A data directory with the outline file beside the sample's state files.
struct MapData {
    TempDir dir;
    MapData() {
        dir.Write(OutlineFileName, FileText(OutlineSource));
    }
};

}  // namespace

// The map of the exact search for Springfield over the sample is the stored
// one, cell for cell (TOWNSCOPE_UPDATE_MAPS=1 writes it anew after a wanted change).
TEST(ResultsMap, SpringfieldGridAsStored) {
    MatchList m;
    SearchSample(m, "SPRINGFIELD");
    ASSERT_GT(m.MatchCount, 20);
    TestProgram t;
    const MapContent content = MapContentOf(m, 1);
    DrawResultsMap(t.p.con, DrawMapDots(Bundled(), content), content, false);
    const std::string stored = std::string(TOWNSCOPE_SOURCE) + "/tests/output/springfield_map.txt";
    if (std::getenv("TOWNSCOPE_UPDATE_MAPS"))
        std::ofstream(stored, std::ios::binary) << GridText(t.p.con.screen);
    EXPECT_EQ(GridText(t.p.con.screen), FileText(stored));
}

// A place's dot lies inside its own state's outline as the map draws it, and
// the cell there shows it in the places' colour.
TEST(ResultsMap, DotsInsideTheirStates) {
    static const StateRef co{"CO", "Colorado"}, ks{"KS", "Kansas"}, ut{"UT", "Utah"},
        tx{"TX", "Texas"}, ak{"AK", "Alaska"}, ne{"NE", "Nebraska"}, ga{"GA", "Georgia"};
    MatchList m;
    ResetMatchList(m);
    StorePlace(m, ak, "Fairbanks", 64, 50, 147, 43);
    StorePlace(m, co, "Denver", 39, 44, 104, 59);
    StorePlace(m, ks, "Wichita", 37, 41, 97, 20);
    StorePlace(m, ut, "Salt Lake City", 40, 45, 111, 53);
    StorePlace(m, tx, "Abilene", 32, 27, 99, 44);
    StorePlace(m, ne, "North Platte", 41, 8, 100, 46);
    StorePlace(m, ga, "Macon", 32, 50, 83, 38);
    const StateOutlines o = Bundled();
    const MapContent content = MapContentOf(m, 1);
    const MapDots dots = DrawMapDots(o, content);
    const MapLayout layout = LayOutMap(o, content.states, content.points, MapDotColumns, MapDotRows);
    ASSERT_FALSE(layout.zoomed);
    for (size_t i = 0; i < content.points.size(); ++i) {
        const MapPoint& p = content.points[i];
        double x, y;
        ASSERT_TRUE(ProjectPlace(layout, p, x, y)) << p.state;
        const MapFrame& frame = layout.frames[static_cast<size_t>(FrameOf(layout, p.state))];
        std::vector<std::vector<GeoPoint>> drawn;
        for (const auto& ring : OutlineOf(o, p.state)->rings) {
            drawn.emplace_back();
            for (const GeoPoint& g : ring) {
                double gx, gy;
                Project(frame, g, gx, gy);
                drawn.back().push_back({gx, gy});
            }
        }
        const int dx = static_cast<int>(x), dy = static_cast<int>(y);
        EXPECT_TRUE(InsideRings(drawn, {dx + 0.5, dy + 0.5})) << p.state << " dot " << dx << "," << dy;
        const MapDot expected = i == 0 ? MapDot::Marked : MapDot::Found;
        EXPECT_EQ(dots.dot[dy][dx], expected) << p.state;
    }
    EXPECT_EQ(dots.places, 7);
    EXPECT_TRUE(dots.marked);
}

// Places south of the equator and east of 180 degrees are drawn in their
// territories' insets, which the map has only when such a place is there.
TEST(ResultsMap, TerritoriesInTheirInsets) {
    static const StateRef as{"AS", "American Samoa"}, gu{"GU", "Guam"}, co{"CO", "Colorado"};
    MatchList m;
    ResetMatchList(m);
    StorePlace(m, co, "Denver", 39, 44, 104, 59);
    StorePlace(m, as, "Pago Pago", 14 | SouthLatitudeBit, 16, 170, 42);
    StorePlace(m, gu, "Hagatna", 13, 28, 215, 15);  // 144 45' E
    const StateOutlines o = Bundled();
    const MapContent content = MapContentOf(m, 1);
    ASSERT_EQ(content.points.size(), 3u);
    EXPECT_LT(content.points[1].at.lat, 0);
    EXPECT_GT(content.points[2].at.lon, 144);
    const MapLayout layout = LayOutMap(o, content.states, content.points, MapDotColumns, MapDotRows);
    EXPECT_EQ(layout.frames.size(), 5u) << "the lower 48, Alaska, Hawaii, the Marianas, Samoa";
    EXPECT_EQ(DrawMapDots(o, content).places, 3);
}

// Few states are zoomed: Colorado's places fill the map, the other states'
// borders run to its edge.
TEST(ResultsMap, FewStatesZoomed) {
    static const StateRef co{"CO", "Colorado"};
    MatchList m;
    ResetMatchList(m);
    StorePlace(m, co, "Denver", 39, 44, 104, 59);
    StorePlace(m, co, "Durango", 37, 16, 107, 53);
    const MapContent content = MapContentOf(m, 1);
    const MapLayout layout = LayOutMap(Bundled(), content.states, content.points, 80, 46);
    ASSERT_TRUE(layout.zoomed);
    double x1, y1, x2, y2;
    ASSERT_TRUE(ProjectPlace(layout, content.points[0], x1, y1));
    ASSERT_TRUE(ProjectPlace(layout, content.points[1], x2, y2));
    // Colorado is about 7 degrees across: some 40 dots apart on a zoomed map.
    EXPECT_GT(x2 > x1 ? x2 - x1 : x1 - x2, 10.0) << "not zoomed";
}

// A search around a centre: the map is zoomed to its circle, which it draws
// whole with an x on the centre, and the places lie inside it; without the
// circle the same places are drawn on Illinois' whole outline.
TEST(ResultsMap, RadiusSearchShowsItsCircle) {
    static const StateRef il{"IL", "Illinois"};
    MatchList m;
    ResetMatchList(m);
    StorePlace(m, il, "Springfield", 39, 46, 89, 37);
    StorePlace(m, il, "Chatham", 39, 40, 89, 42);
    StorePlace(m, il, "Athens", 39, 59, 89, 40);
    MapContent content = MapContentOf(m, 1);
    content.circle = {true, {-89.65, 39.8}, 15};
    const MapDots dots = DrawMapDots(Bundled(), content);
    int circleDots = 0, left = MapDotColumns, right = -1, top = MapDotRows, bottom = -1;
    for (int y = 0; y < MapDotRows; ++y)
        for (int x = 0; x < MapDotColumns; ++x)
            if (dots.dot[y][x] == MapDot::Circle) {
                ++circleDots;
                left = std::min(left, x), right = std::max(right, x);
                top = std::min(top, y), bottom = std::max(bottom, y);
            }
    // The circle fills most of the height and lies whole on the map.
    EXPECT_GT(circleDots, 60);
    EXPECT_GT(bottom - top, MapDotRows * 3 / 4);
    EXPECT_GT(top, 0);
    EXPECT_LT(bottom, MapDotRows - 1);
    EXPECT_GT(left, 0);
    EXPECT_LT(right, MapDotColumns - 1);
    // The centre's x in the middle of the circle.
    const int cx = (left + right) / 2, cy = (top + bottom) / 2;
    EXPECT_EQ(dots.dot[cy][cx], MapDot::Circle) << cx << "," << cy;
    EXPECT_EQ(dots.places, 3);
    // The places are spread over the circle, not in a blob of a few cells.
    const MapLayout layout = LayOutAround(content.circle, MapDotColumns, MapDotRows);
    double x1, y1, x2, y2;
    ASSERT_TRUE(ProjectPlace(layout, content.points[1], x1, y1));
    ASSERT_TRUE(ProjectPlace(layout, content.points[2], x2, y2));
    EXPECT_GT(y1 - y2, 15.0);
    content.circle = {};
    const MapDots plain = DrawMapDots(Bundled(), content);
    for (const auto& row : plain.dot)
        for (const MapDot d : row) EXPECT_NE(d, MapDot::Circle);
}

// County borders are drawn on a zoomed map (a few states, a circle) under
// the state borders, never on the whole map.
TEST(ResultsMap, CountyBordersWhenZoomed) {
    static const StateRef il{"IL", "Illinois"};
    MatchList m;
    ResetMatchList(m);
    StorePlace(m, il, "Springfield", 39, 46, 89, 37);
    MapContent content = MapContentOf(m, 1);
    const auto counted = [](const MapDots& dots) {
        int n = 0;
        for (const auto& row : dots.dot)
            for (const MapDot d : row) n += d == MapDot::County;
        return n;
    };
    EXPECT_GT(counted(DrawMapDots(Bundled(), content)), 200);
    content.circle = {true, {-89.65, 39.8}, 15};
    EXPECT_GT(counted(DrawMapDots(Bundled(), content)), 20);
    MatchList all;
    SearchSample(all, "SPRINGFIELD");
    EXPECT_EQ(counted(DrawMapDots(Bundled(), MapContentOf(all, 1))), 0);
}

// Alt+M shows the map; any key (a letter that would jump the list too) gives
// the browser back its screen and its window unchanged, without a warning.
TEST(ResultsMap, AltMAndBackUnchanged) {
    MapData data;
    for (const int key : {static_cast<int>('S'), static_cast<int>(KeyDown), static_cast<int>(KeyEsc),
                          static_cast<int>(KeyEnter)}) {
        TestProgram t;
        t.p.out.DataDirectory = data.dir.path;
        SearchSample(t.p.run.Matches, "SPRINGFIELD");
        DrawPage(t.p.con, t.p.run.Matches, 1);
        std::vector<Screen> seen;
        t.term.onWait = [&](const Screen& s) { seen.push_back(s); };
        // Alt+M as the PC sends it, or as a meta character (i acute).
        t.term.Press({key == KeyEsc ? KeyMetaM : KeyAltM, key, KeyEnter});
        EXPECT_TRUE(test::Browse(t));
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_NE(RowText(seen[1], 1).find("Map of the results"), std::string::npos);
        EXPECT_NE(RowText(seen[1], 25).find("Any key returns"), std::string::npos);
        for (int row = 1; row <= ScreenRows; ++row)
            EXPECT_EQ(RowText(seen[2], row), RowText(seen[0], row)) << "row " << row << " key " << key;
        EXPECT_EQ(t.term.Chirps(), 0);
    }
}

// The place marked is the first place line of the window, named on row 25.
TEST(ResultsMap, MarksTheWindowsFirstPlace) {
    MatchList m;
    SearchSample(m, "SPRINGFIELD");
    const MapContent fromTop = MapContentOf(m, 1);
    EXPECT_EQ(fromTop.markedPoint, 0);
    const MapContent fromFifth = MapContentOf(m, 5);
    EXPECT_EQ(fromFifth.markedPoint, 4);
    EXPECT_EQ(fromFifth.markedName, m.Records[5].State.abbreviation + " Springfield");
    TestProgram t;
    DrawResultsMap(t.p.con, DrawMapDots(Bundled(), fromFifth), fromFifth, false);
    EXPECT_NE(t.Row(25).find("+ " + fromFifth.markedName), std::string::npos) << t.Row(25);
}

// An empty result (browsed as one empty line) draws the outlines alone, and
// a list past its capacity leaves its overflow line out.
TEST(ResultsMap, EmptyAndOverflowingLists) {
    MatchList empty;
    ResetMatchList(empty);
    empty.MatchCount = 1;
    const MapContent none = MapContentOf(empty, 1);
    EXPECT_TRUE(none.points.empty());
    EXPECT_TRUE(none.states.empty());
    TestProgram t;
    const MapDots dots = DrawMapDots(Bundled(), none);
    DrawResultsMap(t.p.con, dots, none, false);
    EXPECT_EQ(t.Row(25).substr(0, 22), "  0 places, 0 states  ");
    EXPECT_FALSE(dots.marked);

    static const StateRef co{"CO", "Colorado"};
    MatchList full;
    ResetMatchList(full);
    for (int i = 0; i < MatchCapacity + 5; ++i) StorePlace(full, co, "Denver", 39, 44, 104, 59);
    const MapContent kept = MapContentOf(full, 1);
    EXPECT_EQ(kept.points.size(), static_cast<size_t>(MatchCapacity - 1));
    EXPECT_EQ(kept.states, std::vector<std::string>{"CO"});
}

// Without the outline file the map is not drawn: row 25 says why, with the
// warning, and a key gives the browser back its screen.
TEST(ResultsMap, UnreadableOutlinesTold) {
    TempDir dir;
    // A FIFO nobody writes to: told at once, not waited on.
    ASSERT_EQ(::mkfifo((dir.path + "/" + OutlineFileName).c_str(), 0600), 0);
    TestProgram t;
    t.p.out.DataDirectory = dir.path;
    SearchSample(t.p.run.Matches, "SPRINGFIELD");
    std::vector<Screen> seen;
    t.term.onWait = [&](const Screen& s) { seen.push_back(s); };
    t.term.Press({KeyAltM, 'x', KeyEnter});
    EXPECT_TRUE(test::Browse(t));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(RowText(seen[1], 25).rfind("  No map: ", 0), 0u) << RowText(seen[1], 25);
    EXPECT_NE(RowText(seen[1], 25).find(OutlineFileName), std::string::npos);
    EXPECT_NE(RowText(seen[1], 25).find("not a regular file"), std::string::npos);
    EXPECT_EQ(CellAt(seen[1], 25, 1).attr, t.Entry(WarningLine));
    EXPECT_EQ(t.term.Chirps(), 1);
    EXPECT_EQ(RowText(seen[2], 25), RowText(seen[0], 25));
}

// Where the data directory has no outline file the map is drawn from the
// outlines built into the program.
TEST(ResultsMap, DrawnWithoutAnOutlineFile) {
    TempDir empty;
    TestProgram t;
    t.p.out.DataDirectory = empty.path;
    SearchSample(t.p.run.Matches, "SPRINGFIELD");
    std::vector<Screen> seen;
    t.term.onWait = [&](const Screen& s) { seen.push_back(s); };
    t.term.Press({KeyAltM, 'x', KeyEnter});
    EXPECT_TRUE(test::Browse(t));
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(RowText(seen[1], 1).rfind("  Townscope Explorer   Map of the results", 0), 0u);
    EXPECT_NE(RowText(seen[1], 25).find(" places, "), std::string::npos) << RowText(seen[1], 25);
    EXPECT_EQ(t.term.Chirps(), 0);
}

// Several places in one cell: the cell shows how many, in the places'
// colour; a cell of one place keeps its half block.
TEST(ResultsMap, SharedCellsShowTheirCount) {
    static const StateRef il{"IL", "Illinois"};
    MatchList m;
    ResetMatchList(m);
    StorePlace(m, il, "Springfield", 39, 47, 89, 39);
    StorePlace(m, il, "Leland Grove", 39, 47, 89, 39);
    StorePlace(m, il, "Jerome", 39, 47, 89, 39);
    StorePlace(m, il, "Chicago", 41, 53, 87, 38);
    const MapContent content = MapContentOf(m, 30);  // no place marked
    const MapDots dots = DrawMapDots(Bundled(), content);
    TestProgram t;
    DrawResultsMap(t.p.con, dots, content, false);
    int threes = 0, twos = 0;
    for (int row = 2; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            const Cell& c = CellAt(t.p.con.screen, row, col);
            threes += c.ch == '3';
            twos += c.ch == '2';
            if (c.ch == '3') {
                EXPECT_EQ(c.attr & 0x0F, 14);
            }
        }
    EXPECT_EQ(threes, 1);
    EXPECT_EQ(twos, 0);
}

// Without half blocks (no UTF-8, a VT100) each cell is one ASCII mark: the
// outlines dots, the places o, the place marked X; no byte above 127.
TEST(ResultsMap, NarrowGlyphsDrawAsciiMarks) {
    MatchList m;
    SearchSample(m, "SPRINGFIELD");
    const MapContent content = MapContentOf(m, 1);
    const MapDots dots = DrawMapDots(Bundled(), content);
    TestProgram t;
    t.p.con.screen.narrowGlyphs = true;
    DrawResultsMap(t.p.con, dots, content, false);
    int outline = 0, places = 0, marked = 0;
    for (int row = 2; row <= 24; ++row)
        for (int col = 1; col <= 80; ++col) {
            const uint8_t ch = CellAt(t.p.con.screen, row, col).ch;
            EXPECT_LT(ch, 128) << row << "," << col;
            outline += ch == '.';
            places += ch == 'o' || (ch >= '2' && ch <= '9');
            marked += ch == 'X';
        }
    EXPECT_GT(outline, 300);
    EXPECT_GE(places, 15);
    EXPECT_GE(marked, 1);
}

// A circle's centre without a place on it is an x in ASCII too, told from
// the circle's own marks; where a place lies on the centre, its o.
TEST(ResultsMap, NarrowGlyphsMarkTheCentre) {
    static const StateRef il{"IL", "Illinois"};
    const struct {
        int latM, lonM;  // a place at 39 latM N, 89 lonM W
        char centre;
    } cases[] = {{10, 10, 'x'}, {48, 39, 'o'}};
    for (const auto& c : cases) {
        MatchList m;
        ResetMatchList(m);
        StorePlace(m, il, "Somewhere", 39, c.latM, 89, c.lonM);
        MapContent content = MapContentOf(m, 2);  // no place marked
        content.circle = {true, {-(89 + 39 / 60.0), 39 + 48 / 60.0}, 15};
        const MapDots dots = DrawMapDots(Bundled(), content);
        ASSERT_GE(dots.centreX, 0);
        TestProgram t;
        t.p.con.screen.narrowGlyphs = true;
        DrawResultsMap(t.p.con, dots, content, false);
        EXPECT_EQ(CellAt(t.p.con.screen, dots.centreY / 2 + 2, dots.centreX + 1).ch, c.centre)
            << GridText(t.p.con.screen);
        int xs = 0;
        for (int row = 2; row <= 24; ++row)
            for (int col = 1; col <= 80; ++col) xs += CellAt(t.p.con.screen, row, col).ch == 'x';
        EXPECT_EQ(xs, c.centre == 'x' ? 1 : 0);
    }
}

// In colour the outlines are cyan and the places yellow on black; with the
// monochrome list only normal and bright cells, no colour and no reverse.
TEST(ResultsMap, ColourAndMonochrome) {
    MatchList m;
    SearchSample(m, "SPRINGFIELD");
    const MapContent content = MapContentOf(m, 1);
    const MapDots dots = DrawMapDots(Bundled(), content);
    for (const bool mono : {false, true}) {
        TestProgram t;
        if (mono)
            FillColourTable(t.p.con.ColourTable, MonochromeList);
        EXPECT_EQ(MonochromeLook(t.p.con), mono);
        DrawResultsMap(t.p.con, dots, content, MonochromeLook(t.p.con));
        bool sawOutline = false, sawPlace = false;
        for (int row = 2; row <= 24; ++row)
            for (int col = 1; col <= 80; ++col) {
                const Cell& c = CellAt(t.p.con.screen, row, col);
                if (c.ch == ' ')
                    continue;
                // Half blocks, or the number of places that share a cell.
                const bool shared = dots.shared[row - 2][col - 1] >= 2;
                // Without colour a place's cell is an o, told from the outlines by its shape.
                const MapDot top = dots.dot[2 * (row - 2)][col - 1], bottom = dots.dot[2 * (row - 2) + 1][col - 1];
                const bool place = (top == MapDot::Found || bottom == MapDot::Found) &&
                                   top != MapDot::Marked && bottom != MapDot::Marked;
                EXPECT_TRUE(shared   ? c.ch == '0' + dots.shared[row - 2][col - 1]
                            : mono && place ? c.ch == 'o'
                                            : c.ch == 220 || c.ch == 223 || c.ch == 219)
                    << row << "," << col;
                if (mono) {
                    EXPECT_TRUE(c.attr == 0x07 || c.attr == 0x0F) << row << "," << col << " " << c.attr;
                } else {
                    sawOutline = sawOutline || (c.attr & 0x0F) == 3;
                    sawPlace = sawPlace || (c.attr & 0x0F) == 14;
                }
            }
        if (!mono) {
            EXPECT_TRUE(sawOutline);
            EXPECT_TRUE(sawPlace);
        }
    }
}

}  // namespace ts
