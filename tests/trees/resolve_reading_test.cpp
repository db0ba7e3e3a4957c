#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/states.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "trees/place_text.h"
#include "trees/resolve.h"

namespace ts {

namespace {

using test::SampleDir;
using test::TempDir;

// The best answer as "ST Name / County", or "ST / County" for an area.
std::string Best(const ResolvedPlace& a) {
    if (!a.candidates.empty())
        return a.candidates[0].State.abbreviation + " " + a.candidates[0].Name + " / " +
               a.candidates[0].County;
    if (!a.areas.empty())
        return std::string(StateAbbreviations[a.areas[0].state]) + " / " + a.areas[0].county;
    return "";
}

struct Case {
    const char* text;
    const char* status;
    const char* level;
    const char* flags;
    const char* best;
    bool written;         // by default
    unsigned writtenBy;   // the --accept kinds that write it (0: none, or by default)
};

void ExpectAnswers(const std::vector<Case>& cases, const std::vector<PlaceInput>& extra = {}) {
    std::vector<PlaceInput> in;
    for (const Case& c : cases) in.push_back({c.text, ""});
    in.insert(in.end(), extra.begin(), extra.end());
    const std::vector<ResolvedPlace> out = ResolvePlaces(in, SampleDir());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_STREQ(StatusWord(out[i].status), cases[i].status);
        if (out[i].status != ResolveStatus::Outside) {
            EXPECT_STREQ(LevelWord(out[i].level), cases[i].level);
        }
        EXPECT_EQ(FlagText(out[i].flags), cases[i].flags);
        EXPECT_EQ(Best(out[i]), cases[i].best);
        double lat = 0, lon = 0;
        EXPECT_EQ(WrittenPosition(out[i], 0, lat, lon), cases[i].written);
        if (cases[i].writtenBy != 0) {
            EXPECT_TRUE(WrittenPosition(out[i], cases[i].writtenBy, lat, lon));
        }
    }
}

}  // namespace

// A place is abroad only where one of its parts names a country or realm
// abroad; a place with no state is looked up as town and county across the
// states, and a state misspelt or cut short is read as the state guessed.
TEST(Resolve, AbroadOnlyWhereAPartNamesIt) {
    ExpectAnswers({
        {"Boston, Suffolk", "unique", "town", "no-state", "MA Boston / Suffolk", false, AcceptState},
        {"Springfield, Sangamon", "unique", "town", "no-state", "IL Springfield / Sangamon", false,
         AcceptState},
        {"Philadelphia, Philadelphia Co., Pensylvania", "unique", "town", "state-guessed",
         "PA Philadelphia / Philadelphia", true, 0},
        {"Nashville, Davidson, Tennesee", "unique", "town", "state-guessed",
         "TN Nashville / Davidson", true, 0},
        {"Richmond, Henrico, Virgini", "unique", "town", "state-guessed", "VA Richmond / Henrico",
         true, 0},
        {"Pittsburgh, Allegheny, Pensilvania", "unique", "town", "state-guessed",
         "PA Pittsburgh / Allegheny", true, 0},
        {"Berlin, Brandenburg, Prussia", "outside", "", "", "", false, 0},
        {"Boston, Lincolnshire, England", "outside", "", "", "", false, 0},
        {"Toronto, York, Ontario", "outside", "", "", "", false, 0},
    });
}

// A part naming colonial America is read past; a part that is only a county
// word belongs to the part before it.
TEST(Resolve, ColonialPartsAndLoneCountyWords) {
    ExpectAnswers({
        {"Shadwell, Albemarle, British Colonial America, Virginia, USA", "unique", "county",
         "town-unknown", "VA / Albemarle", false, AcceptCounty},
        {"Milford, Bucks, Pennsylvania, Colonial America", "unique", "county",
         "county-differs;county-far;town-unknown", "PA / Bucks", false, AcceptCounty},
        {"Scituate, Plymouth County, Massachusetts, colony", "unique", "town", "",
         "MA Scituate / Plymouth", true, 0},
        {"Berks, Co., Penn.", "unique", "county", "", "PA / Berks", true, 0},
        {"Rockingham, Co., VA.", "unique", "county", "", "VA / Rockingham", true, 0},
        {"Lancaster, Lancaster, Co., Penn.", "unique", "town", "", "PA Lancaster / Lancaster", true,
         0},
        // Not Amity of Washington County, 366 km off.
        {"Amity, Berks., Co., Penn.", "unique", "county", "county-differs;county-far;town-unknown",
         "PA / Berks", false, AcceptCounty},
    });
}

// A territory's division word names a county only in the territories, or
// where the data's county carries it too.
TEST(Resolve, DivisionWordsOnlyInTheTerritories) {
    ExpectAnswers({
        // Not Long County, Georgia, 1300 km off.
        {"Youngs Mem. Cem.,Oyster Bay,Long Island,", "unique", "town",
         "county-differs;part-skipped;no-state", "NY Oyster Bay / Nassau", false, AcceptState},
        {"Qqzzy, Long Island", "none", "town", "", "", false, 0},
        {"Qqzzy, Rock Island", "unique", "county", "no-state;town-unknown", "IL / Rock Island",
         false, AcceptCounty | AcceptState},
        {"Moline, Rock Island, Illinois, USA", "unique", "town", "", "IL Moline / Rock Island",
         true, 0},
    });
    EXPECT_FALSE(DivisionWordFits("Long Island", StateOfText("GA"), "Long"));
    EXPECT_TRUE(DivisionWordFits("Rock Island", StateOfText("IL"), "Rock Island"));
    EXPECT_TRUE(DivisionWordFits("St. Thomas Island", StateOfText("VI"), "St. Thomas"));
    EXPECT_TRUE(DivisionWordFits("Long", StateOfText("GA"), "Long"));
}

// The misspellings read as a state, and the texts that are none.
TEST(PlaceText, StateOfMisspelling) {
    const struct {
        const char* text;
        const char* state;
    } cases[] = {
        {"Pensylvania", "PA"}, {"Tennesee", "TN"},  {"Missisippi", "MS"}, {"Kentuckey", "KY"},
        {"Virgina", "VA"},     {"Indianna", "IN"},  {"Conneticut", "CT"}, {"Mass", ""},
        {"Texus", ""},         {"Kansas City", ""}, {"", ""},             {"Dakota", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const int s = StateOfMisspelling(c.text);
        EXPECT_STREQ(s ? StateAbbreviations[s] : "", c.state);
    }
}

// A town the data lacks in a county it has answers the county, written only
// under --accept county; "Ector Texas", the county's name without commas in
// a tree that writes Ector as a county, is the county, not the far town.
TEST(Resolve, CountiesForTownsUnknownAndWithoutCommas) {
    ExpectAnswers(
        {
            {"Qqzzy, Fayette, Kentucky", "unique", "county", "town-unknown", "KY / Fayette", false,
             AcceptCounty},
            {"Qqzzy, Fayette Co., Ky., USA", "unique", "county", "town-unknown", "KY / Fayette", false,
             AcceptCounty},
            {"Ector Texas", "unique", "county", "state-guessed;county-by-habit", "TX / Ector", true, 0},
            {"Rutherford Tennessee", "unique", "county", "state-guessed;county-by-habit",
             "TN / Rutherford", true, 0},
            // With commas, and a city: the town still.
            {"Houston, Texas", "unique", "town", "", "TX Houston / Harris", true, 0},
            // With no state written, the county of the name in all of them.
            {"Ka'uiki, Hana, Maui", "unique", "county", "no-state;town-unknown", "HI / Maui", false,
             AcceptCounty | AcceptState},
            // A county the state lacks: no county to answer with.
            {"Qqzzy, Nocounty, Kentucky", "none", "town", "", "", false, 0},
        },
        {{"Odessa Ector Texas USA", ""}, {"Murfreesboro, Rutherford, Tennessee", ""},
         {"Crockett, Houston, Texas", ""}});
    // Without the tree's word for it, the town of the name in another county
    // or the county: both offered, neither written, whatever is accepted.
    const struct {
        const char* text;
        const char* town;
        const char* county;
    } alone[] = {
        {"Ector Texas", "TX Ector / Fannin", "Ector"},
        {"Rutherford Tennessee", "TN Rutherford / Gibson", "Rutherford"},
        {"Crittenden Kentucky", "KY Crittenden / Grant", "Crittenden"},
        {"Kiowa Oklahoma", "OK Kiowa / Pittsburg", "Kiowa"},
    };
    for (const auto& c : alone) {
        SCOPED_TRACE(c.text);
        const auto out = ResolvePlaces({{c.text, ""}}, SampleDir());
        EXPECT_STREQ(StatusWord(out[0].status), "ambiguous");
        EXPECT_EQ(Best(out[0]), c.town);
        ASSERT_EQ(out[0].areas.size(), 1u);
        EXPECT_EQ(out[0].areas[0].county, c.county);
        double lat = 0, lon = 0;
        EXPECT_FALSE(WrittenPosition(out[0], AcceptSoundex | AcceptFuzzy | AcceptState | AcceptCounty,
                                     lat, lon));
    }
    // In a county of its own name, the town.
    const auto dallas = ResolvePlaces({{"Dallas Texas", ""}}, SampleDir());
    EXPECT_EQ(Best(dallas[0]), "TX Dallas / Dallas");
    EXPECT_STREQ(StatusWord(dallas[0].status), "unique");
}

// Two sources of one town: the same GNIS feature, or one name and county
// less than 12 km apart, are one answer, the earlier record's.
TEST(Resolve, OverlappingSourcesAreOneAnswer) {
    TempDir dir;
    const std::string header =
        "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|"
        "county_numeric|prim_lat_dms|prim_long_dms|prim_lat_dec|prim_long_dec\n";
    dir.Write("one.txt", header +
                             "1|Sherman|Populated Place|Texas||Grayson|181|333823N|0963631W|"
                             "33.6397|-96.6086\n"
                             "5|Denison|Populated Place|Texas||Grayson|181|334521N|0963212W|"
                             "33.7558|-96.5367\n");
    // Sherman 9 km off; Denison under the same id 30 km off.
    dir.Write("two.txt", header +
                             "7|Sherman|Populated Place|Texas||Grayson|181|334300N|0963400W|"
                             "33.7167|-96.5667\n"
                             "5|Denison|Populated Place|Texas||Grayson|181|340200N|0963212W|"
                             "34.0333|-96.5367\n");
    ASSERT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + dir.path +
                           "/one.txt " + dir.path + "/two.txt >/dev/null 2>&1")
                              .c_str()),
              0);
    const auto a = ResolvePlaces({{"Sherman, Grayson, Texas", ""}, {"Denison, Texas", ""}}, dir.path);
    EXPECT_EQ(a[0].status, ResolveStatus::Unique);
    EXPECT_EQ(a[0].candidates.size(), 1u);
    EXPECT_EQ(a[0].candidates[0].FeatureId, "1");
    EXPECT_EQ(a[1].status, ResolveStatus::Unique);
    EXPECT_EQ(a[1].candidates.size(), 1u);
    // The earlier record of the file (by county, then the southernmost) answers.
    EXPECT_EQ(a[1].candidates[0].Position[0], 33);
}

}  // namespace ts
