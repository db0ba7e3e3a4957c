// The SVG picture read as a person looks at it: a search around a centre
// zoomed to its circle, and names that never overlap.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "output/map_formats.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

namespace {

std::string Svg(const std::string& args, const std::string& dir = test::SampleDir()) {
    test::TempDir tmp;
    const int rc = std::system((std::string(TWS_FIND) + " -d " + dir + " --format svg " +
                                args + " >" + tmp.path + "/out 2>/dev/null")
                                   .c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << args;
    return tmp.Read("out");
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

struct Box {
    double left, top, right, bottom;
};

// The place names' boxes: 10-pixel sans-serif, about 5.6 pixels a letter,
// from 8.5 above the baseline to 2.5 below it.
std::vector<Box> LabelBoxes(const std::string& svg) {
    std::vector<Box> boxes;
    const std::regex text("<text x=\"([0-9.]+)\" y=\"([0-9.]+)\"( text-anchor=\"(end|middle)\")?>([^<]*)</text>");
    const size_t group = svg.find("<g font-family=\"sans-serif\" font-size=\"10\"");
    const size_t end = svg.find("</g>", group);
    if (group == std::string::npos)
        return boxes;
    const std::string labels = svg.substr(group, end - group);
    for (auto it = std::sregex_iterator(labels.begin(), labels.end(), text); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        // An entity (&apos;) is one letter on the page.
        const std::string letters = std::regex_replace((*it)[5].str(), std::regex("&[#a-zA-Z0-9]+;"), "x");
        const double w = 5.6 * static_cast<double>(letters.length());
        const std::string anchor = (*it)[4];
        const double left = anchor == "end" ? x - w : anchor == "middle" ? x - w / 2 : x;
        boxes.push_back({left, y - 8.5, left + w, y + 2.5});
    }
    return boxes;
}

}  // namespace

// Around a centre the picture shows the circle whole, dashed, with a cross
// on the centre, and every place inside it; a search by name has none.
TEST(MapSvg, CircleAroundTheCentre) {
    const std::string svg = Svg("near 394800 0893900 15");
    const std::smatch none;
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("<path id=\"circle\" d=\"([^\"]*)\"")));
    const std::string d = m[1];
    double left = 1e9, right = -1e9, top = 1e9, bottom = -1e9;
    const std::regex pair("([ML])([0-9.]+) ([0-9.]+)");
    for (auto it = std::sregex_iterator(d.begin(), d.end(), pair); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[2]), y = std::stod((*it)[3]);
        left = std::min(left, x), right = std::max(right, x);
        top = std::min(top, y), bottom = std::max(bottom, y);
    }
    // Zoomed: the circle fills most of the map's 552 pixels of height.
    EXPECT_GT(bottom - top, 400);
    EXPECT_NE(svg.find("<path id=\"centre\""), std::string::npos);
    int places = 0;
    const std::regex dot("<circle cx=\"([0-9.]+)\" cy=\"([0-9.]+)\" r=\"[0-9.]+\"><title>");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), dot); it != std::sregex_iterator(); ++it) {
        const double x = std::stod((*it)[1]), y = std::stod((*it)[2]);
        EXPECT_TRUE(x > left && x < right && y > top && y < bottom) << x << "," << y;
        ++places;
    }
    EXPECT_EQ(places, 16);
    EXPECT_EQ(Svg("city springfield").find("id=\"circle\""), std::string::npos);
}

// Names that would overlap another are moved beside, above or below their
// dot, or left out, and the legend counts those left out.
TEST(MapSvg, LabelsNeverOverlap) {
    const std::string svg = Svg("city-partial springf");
    const std::vector<Box> boxes = LabelBoxes(svg);
    ASSERT_GT(boxes.size(), 20u);
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << i << " and " << j;
        }
    std::smatch m;
    ASSERT_TRUE(std::regex_search(svg, m, std::regex("([0-9]+) names? left out where they would overlap")));
    // 34 places, all named but those left out.
    EXPECT_EQ(boxes.size() + std::stoul(m[1]), 34u);
}

// A search around a centre with more places than are named: the nearest
// are named, none overlapping, rather than none at all.
TEST(MapSvg, NearestNamedAroundACentre) {
    const std::string svg = Svg("near 394800 0893900 30");
    const int dots = Count(svg, "<circle ") - 1;  // the legend's dot
    ASSERT_GT(dots, SvgLabelLimit);
    const std::vector<Box> boxes = LabelBoxes(svg);
    EXPECT_GE(boxes.size(), static_cast<size_t>(SvgLabelLimit) / 2);
    EXPECT_LE(boxes.size(), static_cast<size_t>(SvgLabelLimit));
    for (size_t i = 0; i < boxes.size(); ++i)
        for (size_t j = i + 1; j < boxes.size(); ++j) {
            const Box& a = boxes[i];
            const Box& b = boxes[j];
            EXPECT_FALSE(a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom)
                << i << " and " << j;
        }
    // Springfield, 3 miles from the centre, is among them.
    EXPECT_NE(svg.find(">Springfield, IL<"), std::string::npos);
}

// With the county outline file beside the state files, a zoomed picture
// draws the county borders; the whole map and a directory without it none.
TEST(MapSvg, CountyBordersWhenZoomed) {
    test::TempDir dir;
    ASSERT_EQ(std::system(("cp " + test::SampleDir() + "/TWS.* " + dir.path).c_str()), 0);
    ASSERT_EQ(std::system(("cp " + std::string(TOWNSCOPE_SOURCE) + "/data/county-outlines.txt " + dir.path).c_str()), 0);
    EXPECT_GT(Count(Svg("near 394800 0893900 15", dir.path), "class=\"counties\""), 0);
    EXPECT_GT(Count(Svg("-s il city springfield", dir.path), "class=\"counties\""), 0);
    EXPECT_EQ(Count(Svg("city springfield", dir.path), "class=\"counties\""), 0);
    EXPECT_EQ(Count(Svg("near 394800 0893900 15"), "class=\"counties\""), 0);
}

// A directory made by tws-build has no county outlines: the program reads
// the ones installed with it, in share/townscope beside its bin directory.
TEST(MapSvg, CountyBordersFromTheInstalledShare) {
    test::TempDir root;
    const std::string bin = root.path + "/bin", share = root.path + "/share/townscope", data = root.path + "/data";
    ASSERT_EQ(std::system(("mkdir -p " + bin + " " + share + " " + data + " && cp " + std::string(TWS_FIND) +
                           " " + bin + "/ && cp " + test::SampleDir() + "/TWS.* " + data)
                              .c_str()),
              0);
    const std::string installed = bin + "/" + std::string(TWS_FIND).substr(std::string(TWS_FIND).rfind('/') + 1);
    const auto svg = [&] {
        test::TempDir tmp;
        const int rc = std::system((installed + " -d " + data + " --format svg near 394800 0893900 15 >" +
                                    tmp.path + "/out 2>/dev/null")
                                       .c_str());
        EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
        return tmp.Read("out");
    };
    EXPECT_EQ(Count(svg(), "class=\"counties\""), 0);
    ASSERT_EQ(std::system(("cp " + std::string(TOWNSCOPE_SOURCE) + "/data/county-outlines.txt " + share).c_str()), 0);
    EXPECT_GT(Count(svg(), "class=\"counties\""), 0);
}

}  // namespace ts
