/*
 * Checks the text of a finished report and the translation of system errors into message numbers.
 * Each report case starts from a fresh program, fills the query and match list directly instead of
 * running a search, then compares the bytes produced with hand-built lines. The search text and
 * selected states must be set before the bytes are taken, because the report header is built from
 * them.
 */
#include "output/report.h"

#include <gtest/gtest.h>

#include "output/print_save.h"
#include "platform/output_channel.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::TempDir;
using test::TestProgram;

namespace {

// Both headings fill 80 columns; here 3 for the state, 31 for the city, 30 for the county and 16
// for the position, the same widths as the place line in the test below.
const std::string PlaceHeading =
    "St City                           County                        Lat     Long    ";
const std::string CountyHeading = "State            County" + std::string(57, ' ');

std::string Crlf(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += l + "\r\n";
    return out;
}

std::string ReportBytes(TestProgram& t) {
    return test::ReportBytes(t.p);
}

// Stores the lines from index 1. An empty list still gets a count of 1, so the report prints one
// blank line after the rule.
void Prepare(TestProgram& t, int type, const std::string& heading, std::vector<std::string> lines) {
    EXPECT_EQ(ColumnHeadingFor(type), heading) << "the heading of type " << type;
    t.p.dlg.Query.SearchType = type;
    ResetMatchList(t.p.run.Matches);
    for (size_t i = 0; i < lines.size(); ++i) t.p.run.Matches.Lines[i + 1] = lines[i];
    t.p.run.Matches.MatchCount = std::max<int64_t>(1, static_cast<int64_t>(lines.size()));
}

}  // namespace

// The report for each kind of search, byte for byte.
TEST(WriteReport, LayoutByKindOfSearch) {
    const std::string place = "AL " + std::string("Springfield") + std::string(20, ' ') + "Greene" +
                              std::string(24, ' ') + "325000N 0875000W";
    {
        TestProgram t;
        Prepare(t, 1, PlaceHeading, {place, "TWS.AK not found!  Alaska not searched!"});
        t.p.dlg.SearchText = "springfield";
        t.p.menu.SelectedStatesText = " AL AK";
        EXPECT_EQ(ReportBytes(t),
                  Crlf({"Search done by TOWNSCOPE on 12-22-2026",
                        "Searching for:  springfield (City)", "In:  AL AK", "", "", PlaceHeading,
                        std::string(80, '='), place, "TWS.AK not found!  Alaska not searched!"}));
    }
    {
        TestProgram t;
        Prepare(t, 7, CountyHeading, {"Alabama          Jefferson"});
        // Spelled differently from the stored match on purpose: the header must repeat what was
        // typed, not what was found.
        t.p.dlg.SearchText = "Jeferson";
        t.p.menu.SelectedStatesText = " AL";
        EXPECT_EQ(ReportBytes(t),
                  Crlf({"Search done by TOWNSCOPE on 12-22-2026",
                        "Searching for:  Jeferson (County)", "In:  AL", "", "", CountyHeading,
                        std::string(40, '='), "Alabama          Jefferson"}));
    }
    {
        TestProgram t;
        Prepare(t, 4, PlaceHeading, {place});
        t.p.dlg.SearchText = "Greene";
        std::string all;
        for (int i = 1; i <= StateCount; ++i) all += " " + t.p.tab.StateAbbreviation[i];
        t.p.menu.SelectedStatesText = all;
        const std::string bytes = ReportBytes(t);
        // The selected states text begins with a space, which is why the other cases show two
        // spaces after the colon.
        EXPECT_NE(bytes.find("Searching for:  Greene (County)\r\nIn: " + all + "\r\n"),
                  std::string::npos);
        // Four characters plus 50 states at three each make 154, so the line runs past 80 columns
        // without being wrapped.
        EXPECT_EQ(("In: " + all).size(), 154u);
        // The line break before the rule matters: without it, the last 40 signs of an 80-wide rule
        // would match too.
        EXPECT_NE(bytes.find("\r\n" + std::string(40, '=') + "\r\n" + place + "\r\n"),
                  std::string::npos);
    }
    {
        TestProgram t;
        Prepare(t, 5, PlaceHeading, {});
        t.p.dlg.ProximityCaption = "Cities within 5 miles of 403000N 0890000W";
        // Set although this kind of search prints no line of states, so the comparison proves it
        // is left out.
        t.p.menu.SelectedStatesText = " AL";
        EXPECT_EQ(ReportBytes(t), Crlf({"Search done by TOWNSCOPE on 12-22-2026",
                                        "Searching for:  Cities within 5 miles of 403000N 0890000W",
                                        "", "", PlaceHeading, std::string(80, '='), ""}))
            << "an empty result ends with the rule and one empty line";
    }
}

// The errno of each failure becomes the number the messages know.
TEST(OutputErrors, ErrnoMapping) {
    EXPECT_EQ(ErrorFromErrno(ENOSPC, false), 61);
    EXPECT_EQ(ErrorFromErrno(EDQUOT, false), 61);
    EXPECT_EQ(ErrorFromErrno(EROFS, false), 71);
    EXPECT_EQ(ErrorFromErrno(EIO, false), 71);
    EXPECT_EQ(ErrorFromErrno(ENAMETOOLONG, false), 53);
    // These need only a nonzero number distinct from the three above; the exact value is left
    // open.
    for (int other : {ENOENT, EACCES, EISDIR, ENOTDIR}) {
        EXPECT_NE(ErrorFromErrno(other, false), 0);
        EXPECT_NE(ErrorFromErrno(other, false), 53);
        EXPECT_NE(ErrorFromErrno(other, false), 61);
        EXPECT_NE(ErrorFromErrno(other, false), 71);
    }
    EXPECT_EQ(ErrorFromErrno(ENOENT, true), 71) << "a printer that is not there is not ready";
}

}  // namespace ts
