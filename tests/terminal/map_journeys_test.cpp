// The map of the results in a real terminal (tmux): Alt+M after a search, at
// 80 x 25 and at 80 x 24, in colour, monochrome and with NO_COLOR.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>

#include "tests/support/fixtures.h"
#include "tests/terminal/tmux_session.h"

namespace ts::test {

namespace {

using namespace std::chrono_literals;

// The sample's state files and the outline file, made once per test process.
const std::string& MapSampleDir() {
    static TempDir dir;
    static bool built = false;
    if (!built) {
        Shell(std::string(TWS_BUILD) + " -o " + dir.path + " " + TOWNSCOPE_SAMPLE + " >/dev/null 2>&1");
        std::ifstream in(TOWNSCOPE_OUTLINES, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        dir.Write("state-outlines.txt", text.str());
        built = true;
    }
    return dir.path;
}

struct MapJourney : ::testing::Test {
    std::unique_ptr<TmuxSession> tmux;
    void SetUp() override {
        if (!TmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
    }
    void See(const std::string& text) {
        ASSERT_TRUE(tmux->WaitFor(text, 5000ms)) << "waiting for \"" << text << "\" on:\n"
                                                 << tmux->Screen();
    }
    // The exact search for Springfield over all states, up to the browser.
    void SearchSpringfield(const std::string& args, int rows, const std::string& env) {
        tmux = std::make_unique<TmuxSession>(
            MapSampleDir(), env + " " + std::string(TOWNSCOPE_BIN) + " " + args + "; sleep 600", 80,
            rows);
        See("T O W N S C O P E");
        tmux->Keys("x");
        See("Search Type");
        tmux->Keys("Enter");
        See("Enter City name (exact):");
        tmux->Text("Springfield");
        tmux->Keys("Enter");
        See("Select State(s)");
        tmux->Keys("Down Enter");
        See("State List");
        tmux->Keys("Enter");
        See("24 items found");
        See("Active Keys:");
    }
};

// Alt+M draws the map, names the marked place on the last row, and any key
// brings the browser back as it was, at either height and in every look.
TEST_F(MapJourney, AltMAndBack) {
    const struct {
        int rows;
        const char* args;
        const char* env;
    } cases[] = {{25, "", ""}, {24, "", ""}, {25, "M", ""}, {24, "", "NO_COLOR=1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows " + c.args + " " + c.env);
        SearchSpringfield(c.args, c.rows, c.env);
        const std::string before = tmux->Screen();
        tmux->Keys("M-m");
        See("Any key returns");
        const std::string map = tmux->Screen();
        // Rows of half blocks, the status row last on the terminal.
        EXPECT_NE(map.find("▀"), std::string::npos) << map;
        EXPECT_NE(map.find("▄"), std::string::npos) << map;
        EXPECT_NE(map.find("24 places, 24 states"), std::string::npos) << map;
        // Marked: the place of the window's top line, as the run left it.
        EXPECT_NE(map.find("+ KY Springfield"), std::string::npos) << map;
        EXPECT_EQ(map.find("Active Keys"), std::string::npos) << map;
        const auto lines = tmux->Lines();
        ASSERT_EQ(lines.size(), static_cast<size_t>(c.rows)) << map;
        EXPECT_NE(lines.back().find("Any key returns"), std::string::npos) << map;
        EXPECT_EQ(map.find("Map of the results") != std::string::npos, c.rows == 25) << map;
        const std::string escapes = tmux->ScreenWithEscapes();
        // Cyan outlines and yellow places in colour; no hue with M's list or NO_COLOR.
        const bool coloured = std::regex_search(escapes, std::regex("\x1b\\[[0-9;]*3[1-6]m"));
        EXPECT_EQ(coloured, std::string(c.args).empty() && std::string(c.env).empty()) << escapes;
        tmux->Keys("c");  // a letter the browser would jump with
        See("Active Keys:");
        EXPECT_EQ(tmux->Screen(), before);
        tmux->Kill();
    }
}

// Without UTF-8 (LANG=C) and on a VT100 the map is drawn in ASCII marks, one
// a cell: outlines as dots, places as o, the place marked as X.
TEST_F(MapJourney, AsciiMapWithoutHalfBlocks) {
    for (const char* env : {"LC_ALL=C LANG=C", "TERM=vt100"}) {
        SCOPED_TRACE(env);
        SearchSpringfield("", 25, env);
        tmux->Keys("M-m");
        See("Any key returns");
        const std::string map = tmux->Screen();
        EXPECT_EQ(map.find("\u2580"), std::string::npos) << map;
        EXPECT_EQ(map.find("\u2584"), std::string::npos) << map;
        EXPECT_EQ(map.find("#"), std::string::npos) << map;
        EXPECT_GT(std::count(map.begin(), map.end(), '.'), 300) << map;
        EXPECT_GT(std::count(map.begin(), map.end(), 'o'), 10) << map;
        EXPECT_NE(map.find('X'), std::string::npos) << map;
        tmux->Kill();
    }
}

// A search around coordinates: the map is zoomed to the circle, drawn in
// light green with an x on its centre, the places spread inside it; the key
// row names the map.
TEST_F(MapJourney, RadiusSearchDrawsItsCircle) {
    tmux = std::make_unique<TmuxSession>(
        MapSampleDir(), std::string(TOWNSCOPE_BIN) + "; sleep 600", 80, 25);
    See("T O W N S C O P E");
    tmux->Keys("x");
    See("Search Type");
    tmux->Keys("Down Down Down Down Enter");
    See("Search List");
    tmux->Keys("Down Enter");
    See("North Latitude");
    tmux->Text("394800");
    tmux->Keys("Enter");
    See("West Longitude");
    tmux->Text("0893900");
    tmux->Keys("Enter");
    See("radius of search");
    tmux->Text("15");
    tmux->Keys("Enter");
    See("16 items found");
    See("Alt + (M)ap");
    tmux->Keys("M-m");
    See("Any key returns");
    const std::string map = tmux->Screen();
    EXPECT_NE(map.find("16 places, 1 state"), std::string::npos) << map;
    const auto lines = tmux->Lines();
    ASSERT_EQ(lines.size(), 25u);
    // The circle's top and bottom rows of half blocks, near the map's edges.
    const auto blocks = [](const std::string& line) { return line.find("\u2584") != std::string::npos || line.find("\u2580") != std::string::npos; };
    EXPECT_TRUE(blocks(lines[2]) || blocks(lines[3])) << map;
    EXPECT_TRUE(blocks(lines[22]) || blocks(lines[21])) << map;
    const std::string escapes = tmux->ScreenWithEscapes();
    EXPECT_TRUE(std::regex_search(escapes, std::regex("\x1b\\[[0-9;]*(92|1;32)m"))) << escapes;
    tmux->Kill();
}

}  // namespace

}  // namespace ts::test
