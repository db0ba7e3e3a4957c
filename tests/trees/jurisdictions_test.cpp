#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/states.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "trees/jurisdiction_rules.h"
#include "trees/jurisdictions.h"
#include "trees/place_text.h"
#include "trees/resolve.h"

namespace ts {

namespace {

using test::SampleDir;
using test::TempDir;

// How trees write each jurisdiction of the past, and the state of today
// that holds (some of) its land: every row of JurisdictionRules is named
// by one of these.
struct Example {
    const char* written;
    const char* successor;
};
constexpr Example JurisdictionExamples[] = {
    {"Virginia", "KY"}, {"Va.", "WV"}, {"Massachusetts", "ME"}, {"N.C.", "TN"},
    {"Georgia", "AL"}, {"Ga.", "MS"}, {"District of Columbia", "VA"},
    {"Northwest Territory", "OH"}, {"N.W. Territory", "OH"},
    {"Territory Northwest of the River Ohio", "IN"}, {"Northwest Terr.", "IL"},
    {"Northwest Territory", "MI"}, {"Northwest Territory", "WI"}, {"Ohio Territory", "OH"},
    {"Southwest Territory", "TN"}, {"Indiana Terr.", "IN"}, {"Indiana Territory", "IL"},
    {"Territory of Indiana", "MI"}, {"Indiana Territory", "WI"}, {"Illinois Territory", "IL"},
    {"Ill. Terr.", "WI"}, {"Michigan Territory", "MI"}, {"Michigan Terr.", "WI"},
    {"Wisconsin Territory", "WI"}, {"Wisc. Terr.", "IA"}, {"Territory of Wisconsin", "MN"},
    {"Iowa Territory", "IA"}, {"Iowa Terr.", "MN"}, {"Minnesota Territory", "MN"},
    {"Minn. Terr.", "ND"}, {"Minnesota Territory", "SD"}, {"Dakota Terr.", "ND"},
    {"D.T.", "SD"}, {"Nebraska Territory", "NE"}, {"Nebr. Terr.", "CO"},
    {"Kansas Territory", "KS"}, {"Kans. Terr.", "CO"}, {"Indian Territory", "OK"},
    {"I.T.", "OK"}, {"Oklahoma Territory", "OK"}, {"O.T.", "OK"},
    {"Washington Territory", "WA"}, {"W.T.", "ID"}, {"Oregon Territory", "OR"},
    {"Oreg. Terr.", "WA"}, {"Oregon Territory", "ID"}, {"Utah Territory", "UT"},
    {"Utah Terr.", "NV"}, {"New Mexico Territory", "NM"}, {"N. Mex. Terr.", "AZ"},
    {"Arizona Territory", "AZ"}, {"Colorado Territory", "CO"}, {"Idaho Territory", "ID"},
    {"Idaho Terr.", "MT"}, {"Montana Territory", "MT"}, {"Wyoming Territory", "WY"},
    {"Nevada Territory", "NV"}, {"Territory of Orleans", "LA"}, {"Louisiana Territory", "MO"},
    {"District of Louisiana", "AR"}, {"Missouri Territory", "MO"}, {"Missouri Terr.", "AR"},
    {"Mississippi Territory", "MS"}, {"Miss. Terr.", "AL"}, {"Alabama Territory", "AL"},
    {"Arkansas Territory", "AR"}, {"Florida Territory", "FL"}, {"Territory of Alaska", "AK"},
    {"Territory of Hawaii", "HI"}, {"Kingdom of Hawaii", "HI"}, {"Republic of Hawaii", "HI"},
    {"Republic of Texas", "TX"}, {"Colony of Virginia", "VA"}, {"Virginia Colony", "KY"},
    {"Province of Virginia", "WV"}, {"Province of Pennsylvania", "PA"},
    {"Massachusetts Bay", "MA"}, {"Province of Massachusetts Bay", "ME"},
    {"Plymouth Colony", "MA"}, {"New Netherland", "NY"}, {"Nieuw Nederland", "NJ"},
    {"New Netherland", "DE"}, {"New Sweden", "DE"}, {"East Jersey", "NJ"},
    {"West Jersey", "NJ"}, {"Province of New Jersey", "NJ"}, {"Province of New York", "NY"},
    {"Carolina", "NC"}, {"Province of Carolina", "SC"}, {"Province of North Carolina", "NC"},
    {"North Carolina Colony", "TN"}, {"Province of South Carolina", "SC"},
    {"Colony of Georgia", "GA"}, {"Province of Maryland", "MD"}, {"Delaware Colony", "DE"},
    {"Connecticut Colony", "CT"}, {"Colony of Rhode Island", "RI"},
    {"Province of New Hampshire", "NH"}, {"Province of Maine", "ME"},
};

// The rows a written jurisdiction names: by its forms, or as a state of today.
std::vector<int> RowsOf(const char* written) {
    std::vector<int> rows = JurisdictionRowsOf(written);
    if (rows.empty())
        rows = JurisdictionRowsOfState(StateOfText(written));
    return rows;
}

}  // namespace

// Every row of the table is named by an example, and every example names a
// row of its successor: a row removed, or a form of it lost, fails here.
TEST(JurisdictionRules, EveryRowHasAnExample) {
    constexpr int count = static_cast<int>(std::size(JurisdictionRules::Rows));
    std::vector<char> named(count, 0);
    for (const Example& e : JurisdictionExamples) {
        SCOPED_TRACE(e.written);
        bool found = false;
        for (const int r : RowsOf(e.written))
            if (JurisdictionRules::Rows[r].Successor == e.successor) {
                named[r] = 1;
                found = true;
            }
        EXPECT_TRUE(found) << "no row takes " << e.written << " to " << e.successor;
    }
    for (int r = 0; r < count; ++r)
        EXPECT_TRUE(named[r]) << "row " << r << " (" << JurisdictionRules::Rows[r].Forms
                              << JurisdictionRules::Rows[r].WrittenState << " to "
                              << JurisdictionRules::Rows[r].Successor << ") has no example";
    // No form of the table is a country abroad, nor a state of today.
    for (const Example& e : JurisdictionExamples)
        if (!JurisdictionRowsOf(e.written).empty()) {
            EXPECT_FALSE(StateOfText(e.written)) << e.written;
        }
}

// The dates of a place's events against a row's years: all within, all
// outside (before or after), or on both sides of the change.
TEST(JurisdictionRules, DatesAgainstTheYearsOfARow) {
    const std::vector<int> rows = JurisdictionRowsOfState(StateOfText("Virginia"));
    int kentucky = -1;
    for (const int r : rows)
        if (JurisdictionRules::Rows[r].Successor == "KY")
            kentucky = r;
    ASSERT_GE(kentucky, 0);
    const struct {
        int first, last;
        TimeFit fit;
    } cases[] = {
        {0, 0, TimeFit::Undated},     {1785, 1785, TimeFit::Within}, {1780, 1792, TimeFit::Within},
        {1800, 1850, TimeFit::Outside}, {1700, 1700, TimeFit::Outside}, {1785, 1800, TimeFit::Mixed},
        {0, 1790, TimeFit::Within},   {1700, 1800, TimeFit::Mixed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.first) + "-" + std::to_string(c.last));
        EXPECT_EQ(FitOfYears(kentucky, c.first, c.last), c.fit);
    }
    // The kinds' words come to one form however they are written.
    EXPECT_EQ(JurisdictionKey("Terr. of Dakota"), "DAKOTATERRITORY");
    EXPECT_EQ(JurisdictionKey("dakota ter."), "DAKOTATERRITORY");
    EXPECT_EQ(JurisdictionKey("Province of Virginia"), "VIRGINIACOLONY");
    // Canada's territories are not the United States' of the past.
    EXPECT_TRUE(JurisdictionRowsOf("Northwest Territories").empty());
    EXPECT_TRUE(JurisdictionRowsOf("Yukon Territory").empty());
}

// Places written under the jurisdictions of their time, dated and undated,
// answered in the state that holds the land now with the flag that says so,
// and written only where the date allows it or town and county match.
TEST(Resolve, JurisdictionsOfTheTime) {
    const struct {
        const char* text;
        int first, last;
        const char* status;
        const char* first_;  // state, name / county of the best answer
        const char* flags;
        bool written;
    } cases[] = {
        {"Lexington, Fayette, Virginia", 1785, 1785, "unique", "KY Lexington / Fayette",
         "former-jurisdiction", true},
        {"Lexington, Fayette, Virginia", 0, 0, "unique", "KY Lexington / Fayette",
         "former-jurisdiction", true},
        // Kentucky's county named under Virginia after 1792: no far Lexington of Virginia.
        {"Lexington, Fayette, Virginia", 1800, 1800, "ambiguous", "VA Lexington / Lexington (city)",
         "county-differs", false},
        // Used before and after the change, town and county matching: taken.
        {"Lexington, Fayette, Virginia", 1785, 1810, "unique", "KY Lexington / Fayette",
         "former-jurisdiction", true},
        {"Wheeling, Ohio, Virginia", 1850, 1850, "unique", "WV Wheeling / Ohio",
         "former-jurisdiction", true},
        {"Charleston, Kanawha, Va.", 0, 0, "unique", "WV Charleston / Kanawha",
         "former-jurisdiction", true},
        {"Bangor, Penobscot, Massachusetts", 1810, 1810, "unique", "ME Bangor / Penobscot",
         "former-jurisdiction", true},
        {"Alexandria, District of Columbia", 1820, 1820, "unique",
         "VA Alexandria / City of Alexandria", "former-jurisdiction", true},
        {"Chillicothe, Ross, Ohio Territory", 0, 0, "unique", "OH Chillicothe / Ross",
         "former-jurisdiction", true},
        // Undated without its county, or dated long after: answered, held for a person.
        {"Chillicothe, Ohio Territory", 0, 0, "ambiguous", "OH Chillicothe / Ross",
         "former-jurisdiction", false},
        {"Chillicothe, Ross, Ohio Terr.", 1850, 1850, "ambiguous", "OH Chillicothe / Ross",
         "former-jurisdiction", false},
        {"Chillicothe, Ohio Territory", 1801, 1801, "unique", "OH Chillicothe / Ross",
         "former-jurisdiction", true},
        {"Fargo, Cass, Dakota Terr.", 1880, 1880, "unique", "ND Fargo / Cass", "former-jurisdiction",
         true},
        {"Tulsa, Tulsa, I.T.", 1900, 1900, "unique", "OK Tulsa / Tulsa", "former-jurisdiction", true},
        {"Honolulu, Kingdom of Hawaii", 1880, 1880, "unique", "HI Honolulu / Honolulu",
         "former-jurisdiction", true},
        {"Dallas, Republic of Texas", 1842, 1842, "unique", "TX Dallas / Dallas",
         "former-jurisdiction", true},
        {"Philadelphia, Philadelphia, Province of Pennsylvania", 1750, 1750, "unique",
         "PA Philadelphia / Philadelphia", "former-jurisdiction", true},
        {"Fayette, Virginia", 1790, 1790, "unique", "KY / Fayette", "former-jurisdiction", true},
        // The written state's own town wins over its successors'.
        {"Richmond, Henrico, Virginia", 0, 0, "unique", "VA Richmond / Henrico", "", true},
        // A county the written state has keeps the place there, whatever the
        // date: Virginia's Washington County is Virginia's, not Kentucky's.
        {"Springfield, Washington, Virginia", 1785, 1785, "unique", "VA / Washington",
         "county-differs;county-far;town-unknown", false},
    };
    std::vector<PlaceInput> in;
    for (const auto& c : cases) in.push_back({c.text, "", c.first, c.last});
    const std::vector<ResolvedPlace> out = ResolvePlaces(in, SampleDir());
    ASSERT_EQ(out.size(), std::size(cases));
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(std::string(cases[i].text) + " " + std::to_string(cases[i].first));
        EXPECT_STREQ(StatusWord(out[i].status), cases[i].status);
        std::string best;
        if (!out[i].candidates.empty())
            best = out[i].candidates[0].State.abbreviation + " " + out[i].candidates[0].Name + " / " +
                   out[i].candidates[0].County;
        else if (!out[i].areas.empty())
            best = std::string(StateAbbreviations[out[i].areas[0].state]) + " / " +
                   out[i].areas[0].county;
        EXPECT_EQ(best, cases[i].first_);
        EXPECT_EQ(FlagText(out[i].flags), cases[i].flags);
        double lat = 0, lon = 0;
        EXPECT_EQ(WrittenPosition(out[i], 0, lat, lon), cases[i].written);
    }
    EXPECT_EQ(StandardText(out[0]), "Lexington, Fayette, Kentucky, United States");
}

// A distinct place spans the years of all its dated uses.
TEST(Resolve, DistinctPlacesSpanTheirYears) {
    const std::vector<PlaceInput> all = {{"Wheeling, Ohio, Virginia", "", 1850, 1850},
                                         {"Boston", "", 0, 0},
                                         {" Wheeling, Ohio, Virginia", "", 1790, 1795},
                                         {"Wheeling, Ohio, Virginia", "", 0, 0},
                                         {"Wheeling, Ohio, Virginia", "", 1870, 1870}};
    const std::vector<PlaceInput> d = DistinctPlaces(all);
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].firstYear, 1790);
    EXPECT_EQ(d[0].lastYear, 1870);
    EXPECT_EQ(d[1].firstYear, 0);
}

// Townships: where the data holds them (GNIS class Civil, which tws-build
// keeps) the township answers; where it does not, its county, flagged.
TEST(Resolve, TownshipsAndTheirCounties) {
    TempDir dir;
    dir.Write("places.txt",
              "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|"
              "county_numeric|prim_lat_dms|prim_long_dms|prim_lat_dec|prim_long_dec\n"
              "1|Canton|Populated Place|Ohio||Stark|151|404754N|0812242W|40.79|-81.37\n"
              "2|Perry Township|Civil|Ohio||Stark|151|404700N|0812900W|40.78|-81.48\n"
              "3|Ironton|Populated Place|Ohio||Lawrence|087|383200N|0824100W|38.53|-82.68\n"
              "4|Perry|Populated Place|Ohio||Perry|127|394400N|0821200W|39.73|-82.20\n");
    ASSERT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + dir.path +
                           "/places.txt >/dev/null 2>&1")
                              .c_str()),
              0);
    const struct {
        const char* text;
        const char* level;
        const char* flags;
        const char* best;
        bool written;  // by default
    } cases[] = {
        {"Perry Twp., Stark Co., Ohio", "town", "", "Perry Township / Stark", true},
        {"Perry Township, Stark, Ohio", "town", "", "Perry Township / Stark", true},
        {"Lake Twp., Stark Co., Ohio", "county", "township", " / Stark", true},
        // A four-part tree's township, no town of its name in its county.
        {"Perry, Lawrence, Ohio, USA", "county", "county-differs;county-far;town-unknown",
         " / Lawrence", false},
        {"Hanging Rock, Lawrence, Ohio, USA", "county", "town-unknown", " / Lawrence", false},
    };
    std::vector<PlaceInput> in;
    for (const auto& c : cases) in.push_back({c.text, ""});
    const std::vector<ResolvedPlace> out = ResolvePlaces(in, dir.path);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(out[i].status, ResolveStatus::Unique);
        EXPECT_STREQ(LevelWord(out[i].level), cases[i].level);
        EXPECT_EQ(FlagText(out[i].flags), cases[i].flags);
        const std::string best = out[i].candidates.empty()
                                     ? " / " + (out[i].areas.empty() ? "" : out[i].areas[0].county)
                                     : out[i].candidates[0].Name + " / " + out[i].candidates[0].County;
        EXPECT_EQ(best, cases[i].best);
        double lat = 0, lon = 0;
        EXPECT_EQ(WrittenPosition(out[i], 0, lat, lon), cases[i].written);
        EXPECT_TRUE(WrittenPosition(out[i], AcceptCounty, lat, lon));
    }
}

}  // namespace ts

namespace ts {

// A GEDCOM file's dates decide: Chillicothe under "Ohio Territory" in 1801
// is written, in 1850 (the old name long after the change) it is not; an
// undated Lexington of Fayette under Virginia is Kentucky's.
TEST(ResolveCommand, TheDatesOfATreeDecideItsJurisdictions) {
    test::TempDir dir;
    dir.Write("tree.ged",
              "0 HEAD\n1 CHAR UTF-8\n1 GEDC\n2 VERS 5.5.1\n"
              "0 @I1@ INDI\n1 BIRT\n2 DATE 12 MAR 1801\n2 PLAC Chillicothe, Ohio Territory\n"
              "0 @I2@ INDI\n1 BIRT\n2 DATE 1850\n2 PLAC Chillicothe, Ohio Terr.\n"
              "0 @I3@ INDI\n1 BIRT\n2 PLAC Lexington, Fayette, Virginia\n0 TRLR\n");
    const std::string out = dir.path + "/out.ged";
    const std::string cmd = std::string(TWS_FIND) + " -d " + test::SampleDir() + " --gedcom-out " +
                            out + " resolve " + dir.path + "/tree.ged >" + dir.path + "/answers 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << dir.Read("answers");
    const std::string copy = dir.Read("out.ged");
    const auto mapAfter = [&](const std::string& plac) {
        const size_t at = copy.find(plac);
        if (at == std::string::npos)
            return std::string("missing");
        const size_t next = copy.find("\n0 ", at);
        const std::string rest = copy.substr(at, next - at);
        return rest.find("3 MAP") != std::string::npos ? std::string("map") : std::string("none");
    };
    EXPECT_EQ(mapAfter("PLAC Chillicothe, Ohio Territory"), "map") << copy;
    EXPECT_EQ(mapAfter("PLAC Chillicothe, Ohio Terr."), "none") << copy;
    EXPECT_EQ(mapAfter("PLAC Lexington, Fayette, Virginia"), "map") << copy;
    EXPECT_NE(copy.find("LATI N38.0294"), std::string::npos) << copy;  // Kentucky's, not Virginia's
}

}  // namespace ts
