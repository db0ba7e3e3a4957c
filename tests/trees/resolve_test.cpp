#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>

#include "common/states.h"
#include "search/every_place.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "output/finder_formats.h"
#include "finder/nearest.h"
#include "trees/resolve.h"

namespace ts {

using test::TempDir;

namespace {

using test::SampleDir;

struct Result {
    std::string out, err;
    int status = 0;
};

// tws-find with its input from a file of the given bytes.
Result Find(const std::string& args, const std::string& input = "") {
    TempDir tmp;
    tmp.Write("in", input);
    const std::string cmd = std::string(TWS_FIND) + " -d " + SampleDir() + " " + args + " <" +
                            tmp.path + "/in >" + tmp.path + "/out 2>" + tmp.path + "/err";
    const int rc = std::system(cmd.c_str());
    return {tmp.Read("out"), tmp.Read("err"), WEXITSTATUS(rc)};
}

std::vector<std::string> Lines(const std::string& text, const std::string& end = "\n") {
    std::vector<std::string> out;
    size_t start = 0;
    for (size_t at; (at = text.find(end, start)) != std::string::npos; start = at + end.size())
        out.push_back(text.substr(start, at - start));
    if (start < text.size())
        out.push_back(text.substr(start));
    return out;
}

std::string FirstCandidate(const ResolvedPlace& a) {
    if (a.candidates.empty())
        return a.areas.empty() ? ""
                               : std::string(StateAbbreviations[a.areas[0].state]) + " / " +
                                     a.areas[0].county;
    const MatchRecord v = View(a.candidates[0]);
    return v.State->abbreviation + " " + ShownName(v) + " / " + ShownCounty(v);
}

}  // namespace

// Each place text gets the answer its jurisdictions call for on the bundled
// sample: the state in any of its forms, the county narrowing the towns,
// the steps tried in order (exact, sounds-like, near miss), other countries
// outside, a state or county alone none.
TEST(Resolve, PlaceTextsAndTheirAnswers) {
    const struct {
        const char* text;
        const char* status;
        const char* how;
        const char* first;  // the best candidate: state name / county
    } cases[] = {
        {"Akiachak", "unique", "exact", "AK Akiachak / Bethel Census Area"},
        {"Lancaster, Lancaster Co., Penn.", "unique", "exact", "PA Lancaster / Lancaster"},
        {"Lancaster, Pennsylvania", "unique", "exact", "PA Lancaster / Lancaster"},
        {"lancaster, lancaster county, PA, USA", "unique", "exact", "PA Lancaster / Lancaster"},
        {"Lancaster", "ambiguous", "exact", "CA Lancaster / Los Angeles"},
        {"Philadelphia, Philadelphia, Penna., U.S.A.", "unique", "exact",
         "PA Philadelphia / Philadelphia"},
        {"Boulder, Boulder County, Colorado, United States of America", "unique", "exact",
         "CO Boulder / Boulder"},
        {"Paris, Bourbon, Kentucky", "unique", "exact", "KY Paris / Bourbon"},
        {"Baton Rouge, East Baton Rouge Parish, La.", "unique", "exact",
         "LA Baton Rouge / East Baton Rouge Parish"},
        {"Juneau, Juneau Borough, Alaska", "unique", "exact", "AK Juneau / Juneau City and Borough"},
        {"Cleveland, Cuyahoga, O.", "unique", "exact", "OH Cleveland / Cuyahoga"},
        {"Chicago, Cook Co, IL, US", "unique", "exact", "IL Chicago / Cook"},
        {"Santa Fe, Santa Fe, N.Mex.", "unique", "exact", "NM Santa Fe / Santa Fe"},
        {"Fargo, Cass, N. Dak.", "unique", "exact", "ND Fargo / Cass"},
        {"Madison, Dane, Wisc.", "unique", "exact", "WI Madison / Dane"},
        {"Hatch, Doña Ana County, New Mexico", "unique", "exact", "NM Hatch / Doña Ana"},
        {"Bouldar, CO", "unique", "soundex", "CO Boulder / Boulder"},
        {"Nashvile, Davidson, Tenn.", "unique", "soundex", "TN Nashville / Davidson"},
        {"Voulder, Colorado", "unique", "fuzzy", "CO Boulder / Boulder"},
        // No Boulder in Otero County: the county, for a town the data lacks.
        {"Boulder, Otero, Colorado", "unique", "exact", "CO / Otero"},
        {"Berlin, Brandenburg, Germany", "outside", "", ""},
        {"Montreal, Quebec, Canada", "outside", "", ""},
        {"Sangamon County, Illinois", "unique", "exact", "IL / Sangamon"},
        {", , Illinois, USA", "unique", "exact", "IL / "},
        {"Colorado", "unique", "exact", "CO / "},
        {"Washington, D.C.", "none", "", ""},
        {"Qqxqqzz, Colorado", "none", "", ""},
    };
    std::vector<PlaceInput> in;
    for (const auto& c : cases) in.push_back({c.text, ""});
    const std::vector<ResolvedPlace> out = ResolvePlaces(in, SampleDir());
    ASSERT_EQ(out.size(), std::size(cases));
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(out[i].place, cases[i].text);
        EXPECT_STREQ(StatusWord(out[i].status), cases[i].status);
        EXPECT_STREQ(HowWord(out[i].how), cases[i].how);
        EXPECT_EQ(FirstCandidate(out[i]), cases[i].first);
        if (out[i].status == ResolveStatus::Unique) {
            EXPECT_EQ(out[i].candidates.size() + out[i].areas.size(), 1u);
        }
    }
}

// The rules of a family tree's places against the sample, each answer with
// its level and the flags a person should see: places abroad are never
// given a US position, a guess is never written as a fact, counties and
// states are answers of their own.
TEST(Resolve, WhatTreesWriteAndWhatIsWritten) {
    const struct {
        const char* text;
        const char* status;
        const char* how;
        const char* level;
        const char* flags;
        const char* first;
        bool written;  // --gedcom-out writes a position by default
    } cases[] = {
        {"England", "outside", "", "", "", "", false},
        {"Holland", "outside", "", "", "", "", false},
        {"Paris, France", "outside", "", "", "", "", false},
        {"Tippah, Mississippi", "unique", "exact", "county", "", "MS / Tippah", true},
        {"Tippah Co., MS", "unique", "exact", "county", "", "MS / Tippah", true},
        {"Llano County, Texas, USA", "unique", "exact", "county", "", "TX / Llano", true},
        {"Texas", "unique", "exact", "state", "", "TX / ", false},
        {"West Hill Cem., Sherman, Grayson Co., TX", "unique", "exact", "town", "part-skipped",
         "TX Sherman / Grayson", true},
        {"Truman Library, Independence, Missouri", "unique", "exact", "town", "part-skipped",
         "MO Independence / Jackson", true},
        {"near Sherman, Grayson, TX", "unique", "exact", "town", "qualifier",
         "TX Sherman / Grayson", true},
        {"Losantiville (now Cincinnati), Hamilton, Ohio", "unique", "exact", "town", "qualifier",
         "OH Cincinnati / Hamilton", true},
        {"Walnut Creek, Conta Costa, California", "unique", "exact", "town", "county-differs",
         "CA Walnut Creek / Contra Costa", true},
        // Far from the county written, a town of the same name is not taken
        // for it: the county written answers, only under --accept county.
        {"Brownwood, Harris, Texas", "unique", "exact", "county",
         "county-differs;county-far;town-unknown", "TX / Harris", false},
        {"Ottawa, La Salle, Illinois", "unique", "exact", "town", "", "IL Ottawa / LaSalle", true},
        // Blanks, hyphens and periods aside, a name is the same name.
        {"McLean, Fairfax, Virginia", "unique", "exact", "town", "", "VA Mc Lean / Fairfax", true},
        {"Sycamore, De Kalb, Illinois", "unique", "exact", "town", "", "IL Sycamore / DeKalb", true},
        {"Baltimore, Baltimore City, Maryland", "unique", "exact", "town", "",
         "MD Baltimore / Baltimore (city)", true},
        {"St. Louis, St. Louis City, Missouri", "unique", "exact", "town", "",
         "MO Saint Louis / St. Louis (city)", true},
        {"Pittsburgh, Allegheny, Pennsylva", "unique", "exact", "town", "state-guessed",
         "PA Pittsburgh / Allegheny", true},
        {"Reno, Washoe Co. NV", "unique", "exact", "town", "state-guessed", "NV Reno / Washoe", true},
        {"Pampa Texas USA", "unique", "exact", "town", "state-guessed", "TX Pampa / Gray", true},
        {"Kleberg Texas", "unique", "exact", "county", "state-guessed", "TX / Kleberg", true},
        {"Nashvile, Davidson, Tenn.", "unique", "soundex", "town", "guess",
         "TN Nashville / Davidson", false},
        {"Voulder, Colorado", "unique", "fuzzy", "town", "guess", "CO Boulder / Boulder", false},
        // Charlestown is not Carlisle: a sound alike that far is never unique;
        // the county written answers, only under --accept county.
        {"Charlestwn, Middlesex, Massachusetts", "unique", "exact", "county", "town-unknown",
         "MA / Middlesex", false},
        {"Bauolduoar, Colorado", "ambiguous", "soundex", "town", "guess;far-name",
         "CO Boulder / Boulder", false},
        // Without a state a town may lie abroad: answered, never written.
        {"Akiachak", "unique", "exact", "town", "no-state", "AK Akiachak / Bethel Census Area",
         false},
    };
    std::vector<PlaceInput> in;
    for (const auto& c : cases) in.push_back({c.text, ""});
    const std::vector<ResolvedPlace> out = ResolvePlaces(in, SampleDir());
    ASSERT_EQ(out.size(), std::size(cases));
    for (size_t i = 0; i < out.size(); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_STREQ(StatusWord(out[i].status), cases[i].status);
        EXPECT_STREQ(HowWord(out[i].how), cases[i].how);
        if (out[i].status != ResolveStatus::Outside) {
            EXPECT_STREQ(LevelWord(out[i].level), cases[i].level);
        }
        EXPECT_EQ(FlagText(out[i].flags), cases[i].flags);
        EXPECT_EQ(FirstCandidate(out[i]), cases[i].first);
        double lat = 0, lon = 0;
        EXPECT_EQ(WrittenPosition(out[i], 0, lat, lon), cases[i].written);
    }
    // Guesses carry their feature ids like the others.
    EXPECT_EQ(out[22].candidates[0].FeatureId, "24453");
    EXPECT_EQ(out[23].candidates[0].FeatureId, "2962");
    // --accept adds the kinds asked for, no more.
    double lat = 0, lon = 0;
    EXPECT_TRUE(WrittenPosition(out[22], AcceptSoundex, lat, lon));
    EXPECT_FALSE(WrittenPosition(out[23], AcceptSoundex, lat, lon));
    EXPECT_TRUE(WrittenPosition(out[23], AcceptFuzzy, lat, lon));
    EXPECT_TRUE(WrittenPosition(out[6], AcceptState, lat, lon));
    EXPECT_NEAR(lat, 31.5, 2.0);
    EXPECT_FALSE(WrittenPosition(out[24], AcceptSoundex | AcceptFuzzy, lat, lon));
    EXPECT_TRUE(WrittenPosition(out[24], AcceptCounty, lat, lon));
    EXPECT_FALSE(WrittenPosition(out[25], AcceptSoundex | AcceptFuzzy | AcceptCounty, lat, lon));
    // A town of all the states, with no state written: only under --accept state.
    EXPECT_TRUE(WrittenPosition(out[26], AcceptState, lat, lon));
    // A county's position is the centre of its places.
    EXPECT_EQ(StandardText(out[3]), "Tippah, Mississippi, United States");
    EXPECT_EQ(StandardText(out[7]), "Sherman, Grayson, Texas, United States");
    unsigned accept = 0;
    std::string why;
    EXPECT_TRUE(ParseAccept("soundex,FUZZY, state,county", accept, why));
    EXPECT_EQ(accept, AcceptSoundex | AcceptFuzzy | AcceptState | AcceptCounty);
    EXPECT_FALSE(ParseAccept("soundex,guess", accept, why));
    EXPECT_NE(why.find("guess"), std::string::npos);
}

// The sounds-like step codes names under the scheme chosen: Daitch-Mokotoff
// hears Voulder as Boulder, the program's own Soundex does not (V160 against
// B436), and leaves it to the near misses.
TEST(Resolve, SoundsLikeUnderTheSchemeChosen) {
    const std::vector<PlaceInput> in = {{"Voulder, Colorado", ""}, {"Nashvile, Davidson, Tenn.", ""}};
    const auto classic = ResolvePlaces(in, SampleDir(), nullptr, {}, 1, SoundsLikeCodes::Classic);
    EXPECT_EQ(classic[0].how, ResolveHow::Fuzzy);
    EXPECT_EQ(classic[1].how, ResolveHow::Soundex);
    const auto dm = ResolvePlaces(in, SampleDir(), nullptr, {}, 1, SoundsLikeCodes::DaitchMokotoff);
    EXPECT_EQ(dm[0].how, ResolveHow::Soundex);
    EXPECT_EQ(FirstCandidate(dm[0]), "CO Boulder / Boulder");
    const Result r = Find("--soundex dm resolve -", "Voulder, Colorado\n");
    EXPECT_NE(r.out.find(",unique,soundex,CO,Boulder,"), std::string::npos) << r.out;
    // A Romanian t with a comma below or a cedilla is T or TS: Ţims sounds as Sims.
    for (const char* place : {"\xC5\xA2ims, Arkansas", "\xC8\x9Aims, Arkansas"}) {
        const auto t = ResolvePlaces({{place, ""}}, SampleDir(), nullptr, {}, 1, SoundsLikeCodes::DaitchMokotoff);
        EXPECT_EQ(t[0].how, ResolveHow::Soundex) << place;
        EXPECT_EQ(FirstCandidate(t[0]), "AR Sims / Montgomery") << place;
    }
}

// DC and the territories, where their files are: their own towns, their
// divisions as counties, southern latitudes and eastern longitudes right.
TEST(Resolve, TheDistrictAndTheTerritories) {
    TempDir dir;
    const char* header =
        "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|"
        "county_numeric|prim_lat_dms|prim_long_dms|prim_lat_dec|prim_long_dec\n";
    dir.Write("places.txt",
              std::string(header) +
                  "900004|Fagatogo|Populated Place|American Samoa||Eastern District|010|141657S|"
                  "1704124W|-14.2825000|-170.6900000\n"
                  "900014|Pago Pago|Populated Place|American Samoa||Eastern District|010|141641S|"
                  "1704209W|-14.2780600|-170.7025000\n"
                  "900028|Washington|Populated Place|District of Columbia||District of Columbia|001|"
                  "385342N|0770211W|38.8951100|-77.0363700\n"
                  "900037|Hag\xC3\xA5t\xC3\xB1""a|Populated Place|Guam||Guam|010|132832N|1444456E|"
                  "13.4756700|144.7488600\n"
                  "900224|Ponce|Populated Place|Puerto Rico||Ponce|113|180037N|0663726W|18.0103100|"
                  "-66.6239800\n"
                  "900254|San Juan|Populated Place|Puerto Rico||San Juan|127|182759N|0660621W|"
                  "18.4663300|-66.1057200\n"
                  "900280|Charlotte Amalie|Populated Place|Virgin Islands||St. Thomas Island|030|"
                  "182031N|0645551W|18.3419000|-64.9307000\n"
                  "17|Washington|Populated Place|Pennsylvania||Washington|125|401027N|0801446W|"
                  "40.1742300|-80.2462200\n");
    ASSERT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + dir.path +
                           "/places.txt >/dev/null 2>&1")
                              .c_str()),
              0);
    const struct {
        const char* text;
        const char* first;
        double latitude, longitude;
    } cases[] = {
        {"Washington, D.C.", "DC Washington / District of Columbia", 38.895, -77.036},
        {"Washington, District of Columbia, USA", "DC Washington / District of Columbia", 38.895,
         -77.036},
        {"Ponce, PR, USA", "PR Ponce / Ponce", 18.010, -66.624},
        {"Ponce, Ponce Municipio, Puerto Rico", "PR Ponce / Ponce", 18.010, -66.624},
        {"San Juan, Puerto Rico", "PR San Juan / San Juan", 18.466, -66.106},
        {"Charlotte Amalie, St. Thomas, Virgin Islands", "VI Charlotte Amalie / St. Thomas Island",
         18.342, -64.931},
        {"Pago Pago, American Samoa", "AS Pago Pago / Eastern District", -14.278, -170.703},
        {"Hagatna, Guam", "GU Hag\xC3\xA5t\xC3\xB1""a / Guam", 13.476, 144.749},
        {"Eastern District, American Samoa", "AS / Eastern District", -14.280, -170.696},
    };
    std::vector<PlaceInput> in;
    for (const auto& c : cases) in.push_back({c.text, ""});
    const auto out = ResolvePlaces(in, dir.path);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].text);
        EXPECT_EQ(out[i].status, ResolveStatus::Unique);
        EXPECT_EQ(FirstCandidate(out[i]), cases[i].first);
        double lat = 0, lon = 0;
        ASSERT_TRUE(WrittenPosition(out[i], 0, lat, lon));
        EXPECT_NEAR(lat, cases[i].latitude, 0.001);
        EXPECT_NEAR(lon, cases[i].longitude, 0.001);
    }
}

// Two overlapping sources hold the same town a little apart: one answer, not
// an ambiguity, and the builder says how many such pairs it saw.
TEST(Resolve, OnePlaceFromOverlappingSources) {
    TempDir dir;
    const std::string header =
        "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|"
        "county_numeric|prim_lat_dms|prim_long_dms|prim_lat_dec|prim_long_dec\n";
    dir.Write("one.txt", header +
                             "1|Sherman|Populated Place|Texas||Grayson|181|333823N|0963631W|"
                             "33.6397|-96.6086\n"
                             "2|Denison|Populated Place|Texas||Grayson|181|334521N|0963212W|"
                             "33.7558|-96.5367\n");
    // The same Sherman 2 km off, and another Sherman in another county.
    dir.Write("two.txt", header +
                             "7|Sherman|Populated Place|Texas||Grayson|181|333904N|0963520W|"
                             "33.6511|-96.5889\n"
                             "8|Sherman|Populated Place|Texas||Sherman|421|362000N|1015100W|"
                             "36.3333|-101.8500\n");
    const std::string out = dir.path + "/build.out";
    ASSERT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + dir.path +
                           "/one.txt " + dir.path + "/two.txt >" + out + " 2>&1")
                              .c_str()),
              0);
    EXPECT_NE(dir.Read("build.out").find("less than 5 km apart (the same place from overlapping "
                                         "sources, most likely): 1 pairs"),
              std::string::npos)
        << dir.Read("build.out");
    const auto a = ResolvePlaces({{"Sherman, Grayson, Texas", ""}, {"Sherman, Texas", ""}}, dir.path);
    EXPECT_EQ(a[0].status, ResolveStatus::Unique);
    EXPECT_EQ(a[0].candidates[0].FeatureId, "1");
    // Without the county the two counties' Shermans are two places still.
    EXPECT_EQ(a[1].status, ResolveStatus::Ambiguous);
    EXPECT_EQ(a[1].candidates.size(), 2u);
}

// A candidate is one place with any candidate kept before it, not only the
// first of its name and county: three Shermans of Grayson, the second 20 km
// from the first and the third 2 km from the second, are two places, found
// exactly or by sound.
TEST(Resolve, TwinOfAnyCandidateKept) {
    TempDir dir;
    const std::string header =
        "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|"
        "county_numeric|prim_lat_dms|prim_long_dms|prim_lat_dec|prim_long_dec\n";
    dir.Write("one.txt", header +
                             "1|Sherman|Populated Place|Texas||Grayson|181|333823N|0963631W|"
                             "33.6397|-96.6086\n"
                             "2|Sherman|Populated Place|Texas||Grayson|181|334912N|0963631W|"
                             "33.8200|-96.6086\n");
    dir.Write("two.txt", header +
                             "7|Sherman|Populated Place|Texas||Grayson|181|335017N|0963631W|"
                             "33.8380|-96.6086\n");
    ASSERT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + " " + dir.path +
                           "/one.txt " + dir.path + "/two.txt >/dev/null 2>&1")
                              .c_str()),
              0);
    const auto a = ResolvePlaces({{"Sherman, Grayson, Texas", ""}, {"Shermen, Texas", ""}},
                                 dir.path);
    for (const ResolvedPlace& p : a) {
        SCOPED_TRACE(p.place);
        EXPECT_EQ(p.status, ResolveStatus::Ambiguous);
        ASSERT_EQ(p.candidates.size(), 2u);
        EXPECT_EQ(p.candidates[0].FeatureId, "1");
    }
    EXPECT_EQ(a[0].how, ResolveHow::Exact);
    EXPECT_EQ(a[1].how, ResolveHow::Soundex);
}

// A tree that writes four parts reads a three-part place as its county; a
// plain list keeps the town.
TEST(Resolve, TheTreesHabitDecidesThreeParts) {
    const std::vector<PlaceInput> tree = {{"Sherman, Grayson, Texas, USA", ""},
                                          {"Boston, Suffolk, Massachusetts, USA", ""},
                                          {"Lancaster, Lancaster, Pennsylvania, USA", ""},
                                          {"Jackson, Missouri, USA", ""}};
    const auto four = ResolvePlaces(tree, SampleDir());
    EXPECT_EQ(four[3].level, ResolveLevel::County);
    EXPECT_EQ(FirstCandidate(four[3]), "MO / Jackson");
    const auto plain = ResolvePlaces({{"Jackson, Missouri, USA", ""}}, SampleDir());
    EXPECT_EQ(plain[0].level, ResolveLevel::Town);
    EXPECT_EQ(FirstCandidate(plain[0]), "MO Jackson / Cape Girardeau");
}

// Ambiguous candidates come best first: the nearest names, then state order.
TEST(Resolve, CandidatesBestFirst) {
    const std::vector<ResolvedPlace> out = ResolvePlaces({{"Lancaster", ""}}, SampleDir());
    ASSERT_EQ(out.size(), 1u);
    ASSERT_GT(out[0].candidates.size(), 2u);
    for (size_t i = 1; i < out[0].candidates.size(); ++i)
        EXPECT_LE(StateIndexOf(out[0].candidates[i - 1].State.abbreviation),
                  StateIndexOf(out[0].candidates[i].State.abbreviation));
}

// Distinct places in the order they first appear, blanks at the ends aside.
TEST(Resolve, DistinctPlacesInFirstOrder) {
    const std::vector<PlaceInput> d =
        DistinctPlaces({{"B", ""}, {"A", ""}, {" B ", ""}, {"", ""}, {"\tA", ""}, {"C", ""}});
    ASSERT_EQ(d.size(), 3u);
    EXPECT_EQ(d[0].text, "B");
    EXPECT_EQ(d[1].text, "A");
    EXPECT_EQ(d[2].text, "C");
}

// Each state file is read once for all its places, and only the states the
// places name (all of them for a place without a state); the answers do not
// depend on how many files are read at a time.
TEST(Resolve, OnePassPerStateFile) {
    const std::vector<PlaceInput> named = {{"Boulder, CO", ""},  {"Niwot, Colorado", ""},
                                           {"Denvr, Colo.", ""}, {"Fargo, ND", ""},
                                           {"Voulder, CO", ""},  {"Bismarck, N. Dak.", ""}};
    ResolveStats stats;
    ResolvePlaces(named, SampleDir(), &stats);
    struct stat co {}, nd {};
    ASSERT_EQ(stat((SampleDir() + "/TWS.CO").c_str(), &co), 0);
    ASSERT_EQ(stat((SampleDir() + "/TWS.ND").c_str(), &nd), 0);
    EXPECT_EQ(stats.statesRead, 2);
    EXPECT_EQ(stats.bytesRead, co.st_size + nd.st_size);

    std::vector<PlaceInput> mixed = named;
    mixed.push_back({"Springfield", ""});
    ResolveStats all;
    const auto one = ResolvePlaces(mixed, SampleDir(), &all, {}, 1);
    const auto many = ResolvePlaces(mixed, SampleDir(), nullptr, {}, 8);
    EXPECT_EQ(all.statesRead, StateCount);
    EXPECT_EQ(ResolvedJson(one), ResolvedJson(many));
    EXPECT_EQ(ResolvedCsv(one), ResolvedCsv(many));
}

// The edit distance counts swaps of neighbours as one edit, and stops past
// its limit.
TEST(Resolve, EditDistance) {
    const struct {
        const char* a;
        const char* b;
        int limit, distance;
    } cases[] = {
        {"BOULDER", "BOULDER", 2, 0}, {"BOULDER", "BOLUDER", 2, 1}, {"BOULDER", "BOULDR", 2, 1},
        {"BOULDER", "VOULDER", 2, 1}, {"BOULDER", "BOULDERS", 2, 1}, {"BOULDER", "BLUODER", 2, 2},
        {"BOULDER", "DENVER", 2, 3},  {"BOULDER", "DENVER", 9, 5},  {"", "ABC", 5, 3},
        {"CA", "AC", 1, 1},           {"ABC", "CA", 3, 3},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EditDistance(c.a, c.b, c.limit), c.distance) << c.a << " " << c.b;
}

// The CSV has one row a place in RFC 4180 form; JSON lists an ambiguous
// place's candidates.
TEST(Resolve, CsvAndJson) {
    const auto out = ResolvePlaces({{"Boulder, Boulder, CO", ""}, {"Lancaster", ""},
                                    {"Paris, France", ""}},
                                   SampleDir());
    const std::vector<std::string> rows = Lines(ResolvedCsv(out), "\r\n");
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0],
              "place,status,how,state,name,county,latitude,longitude,feature_id,level,flags,"
              "standard");
    // The feature id is the sample's own, from its ids side file.
    EXPECT_EQ(rows[1],
              "\"Boulder, Boulder, CO\",unique,exact,CO,Boulder,Boulder,40.03750,-105.30250,2962,"
              "town,,\"Boulder, Boulder, Colorado, United States\"");
    EXPECT_EQ(rows[2], "Lancaster,ambiguous,exact,,,,,,,town,,");
    EXPECT_EQ(rows[3], "\"Paris, France\",outside,,,,,,,,,,");
    const auto json = nlohmann::json::parse(ResolvedJson(out));
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["name"], "Boulder");
    EXPECT_DOUBLE_EQ(json[0]["latitude"].get<double>(), 40.0375);
    EXPECT_EQ(json[1]["candidates"].size(), out[1].candidates.size());
    EXPECT_EQ(json[1]["candidates"][0]["state"], "CA");
    EXPECT_FALSE(json[2].contains("candidates"));
    EXPECT_EQ(json[2]["status"], "outside");
}

// A list of places on standard input, one a line, any line ends.
TEST(ResolveCommand, PlaceListFromStandardInput) {
    const Result r = Find("resolve -", "Boulder, CO\r\nBerlin, Germany\n\nBoulder, CO\rFargo, ND");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = Lines(r.out, "\r\n");
    ASSERT_EQ(rows.size(), 4u) << r.out;
    EXPECT_EQ(rows[1].substr(0, 28), "\"Boulder, CO\",unique,exact,C");
    EXPECT_EQ(rows[2], "\"Berlin, Germany\",outside,,,,,,,,,,");
    EXPECT_EQ(rows[3].substr(0, 25), "\"Fargo, ND\",unique,exact,");
    const Result none = Find("resolve -", "Paris, France\n");
    EXPECT_EQ(none.status, 1);
    const Result json = Find("--format json resolve -", "Boulder, CO\n");
    EXPECT_EQ(nlohmann::json::parse(json.out)[0]["county"], "Boulder");
    // A place text a spreadsheet would run as a formula is quoted as such.
    const Result formula = Find("resolve -", "=HYPERLINK(\"x\")\n");
    EXPECT_EQ(Lines(formula.out, "\r\n")[1].substr(0, 4), "\"'=H") << formula.out;
}

// A GEDCOM file of its own: its places resolved in the order they appear,
// and the copy has MAP lines under each place resolved unique without one,
// every other line as it was.
TEST(ResolveCommand, GedcomFileAndItsCopy) {
    TempDir dir;
    const std::vector<std::string> lines = {
        "0 HEAD",
        "1 GEDC",
        "2 VERS 5.5.1",
        "1 CHAR UTF-8",
        "1 PLAC",
        "2 FORM City, County, State, Country",
        "0 @I1@ INDI",
        "1 NAME Ann /Smith/",
        "1 BIRT",
        "2 DATE 3 MAR 1850",
        "2 PLAC Lancaster, Lancaster, Pennsylvania, USA",
        "3 NOTE the old farm",
        "1 RESI",
        "2 PLAC Denver, , Colorado, USA",
        "3 FORM City, County, State, Country",
        "1 DEAT",
        "2 PLAC Lancaster, Lancaster, Pennsylvania, USA",
        "3 MAP",
        "4 LATI N40.0",
        "4 LONG W76.3",
        "1 BURI",
        "2 PLAC Berlin, , Brandenburg, Germany",
        "0 @I2@ INDI",
        "1 BIRT",
        "2 PLAC Lancaster",
        "1 DEAT",
        "2 PLAC Voulder, Boulder, Colo., USA",
        "1 BAPL",
        "2 PLAC Lancaster, Lancaster, Pennsylvania, USA",
        "0 @S1@ SOUR",
        "1 DATA",
        "2 EVEN BIRT",
        "3 PLAC Lancaster, Lancaster, Pennsylvania, USA",
        "0 TRLR",
    };
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    dir.Write("tree.ged", text);
    const Result r =
        Find("resolve --gedcom-out " + dir.path + "/out.ged " + dir.path + "/tree.ged");
    EXPECT_EQ(r.status, 0) << r.err;
    const std::vector<std::string> rows = Lines(r.out, "\r\n");
    ASSERT_EQ(rows.size(), 6u) << r.out;
    EXPECT_EQ(rows[1].substr(0, 61),
              "\"Lancaster, Lancaster, Pennsylvania, USA\",unique,exact,PA,Lan");
    EXPECT_EQ(rows[2].substr(0, 41), "\"Denver, , Colorado, USA\",ambiguous,exact");
    EXPECT_EQ(rows[3], "\"Berlin, , Brandenburg, Germany\",outside,,,,,,,,,,");
    EXPECT_EQ(rows[4], "Lancaster,ambiguous,exact,,,,,,,town,,");
    EXPECT_EQ(rows[5].substr(0, 57), "\"Voulder, Boulder, Colo., USA\",unique,fuzzy,CO,Boulder,Bo");

    // A guess (the near miss Voulder) is not written, nor a MAP where GEDCOM
    // allows none (an LDS ordinance, the events a source records).
    std::vector<std::string> want = lines;
    want.insert(want.begin() + 12, {"3 MAP", "4 LATI N40.0408", "4 LONG W76.3092"});
    EXPECT_EQ(Lines(dir.Read("out.ged"), "\r\n"), want);
    EXPECT_EQ(dir.Read("tree.ged"), text);
    // --accept fuzzy writes the near miss too.
    const Result fuzzy = Find("resolve --accept fuzzy --gedcom-out " + dir.path + "/out.ged " +
                              dir.path + "/tree.ged");
    EXPECT_EQ(fuzzy.status, 0) << fuzzy.err;
    want.insert(want.begin() + 30, {"3 MAP", "4 LATI N40.0375", "4 LONG W105.3025"});
    EXPECT_EQ(Lines(dir.Read("out.ged"), "\r\n"), want);

    // OUT naming the input is refused and the input is left as it was.
    const Result same =
        Find("resolve --gedcom-out " + dir.path + "/tree.ged " + dir.path + "/tree.ged");
    EXPECT_EQ(same.status, 2);
    EXPECT_NE(same.err.find("input"), std::string::npos) << same.err;
    EXPECT_EQ(dir.Read("tree.ged"), text);
    // A place list has no copy to write.
    const Result list = Find("resolve --gedcom-out " + dir.path + "/x.ged -", "Boulder, CO\n");
    EXPECT_EQ(list.status, 2);
    EXPECT_FALSE(dir.Exists("x.ged"));
}

// A state file that is there but cannot be opened (no descriptor left)
// leaves the answers short: an error, and nothing written from them.
TEST(ResolveCommand, StateFileThatCannotBeOpenedIsAnError) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    for (const int limit : {4, 64}) {
        TempDir tmp;
        tmp.Write("in", "Boulder, CO\n");
        // Only the three standard descriptors open, then the limit.
        tmp.Write("run.sh", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- <" + tmp.path + "/in >" +
                                tmp.path + "/out 2>" + tmp.path + "/err\nulimit -n " +
                                std::to_string(limit) + "\nexec " + TWS_FIND + " -j 1 -d " +
                                SampleDir() + " resolve -\n");
        const int rc = std::system(("sh " + tmp.path + "/run.sh").c_str());
        SCOPED_TRACE(limit);
        if (limit == 4) {
            EXPECT_EQ(WEXITSTATUS(rc), 2) << tmp.Read("err");
            EXPECT_NE(tmp.Read("err").find("TWS.CO: Too many open files"), std::string::npos)
                << tmp.Read("err");
            EXPECT_EQ(tmp.Read("out"), "");
        } else {
            EXPECT_EQ(WEXITSTATUS(rc), 0) << tmp.Read("err");
            EXPECT_NE(tmp.Read("out").find(",unique,exact,CO,Boulder,Boulder,"), std::string::npos);
        }
    }
}

// ANSEL and UTF-16 files: the names with diacritics read as written.
TEST(ResolveCommand, AnselAndUtf16Files) {
    const std::string ansel =
        "0 HEAD\n1 CHAR ANSEL\n0 @I1@ INDI\n1 BIRT\n2 PLAC Hatch, Do\xE4na Ana, N.M.\n0 TRLR\n";
    std::string utf16 = "\xFE\xFF";
    for (char32_t c : U"0 HEAD\r\n1 CHAR UNICODE\r\n0 @I1@ INDI\r\n1 BIRT\r\n2 PLAC Hatch, Doña Ana, "
                      U"New Mexico\r\n0 TRLR\r\n") {
        if (c == 0)
            break;
        utf16.push_back(static_cast<char>(c >> 8));
        utf16.push_back(static_cast<char>(c & 0xFF));
    }
    for (const std::string& bytes : {ansel, utf16}) {
        TempDir dir;
        dir.Write("tree.ged", bytes);
        const Result r = Find("resolve --gedcom-out " + dir.path + "/out.ged -", bytes);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(",unique,exact,NM,Hatch,Doña Ana,"), std::string::npos) << r.out;
        const std::string copy = dir.Read("out.ged");
        ASSERT_GT(copy.size(), bytes.size());
        // The added lines are in the file's own encoding, the rest byte for byte.
        EXPECT_EQ(copy.find(bytes.substr(0, bytes.size() - (bytes == ansel ? 7 : 16))), 0u);
        const std::string added = copy.substr(bytes.size() - (bytes == ansel ? 7 : 16),
                                              copy.size() - bytes.size());
        std::string plain;
        for (char c : added)
            if (c != '\0')
                plain.push_back(c);
        EXPECT_EQ(plain.substr(0, 6), "3 MAP" + std::string(bytes == ansel ? "\n" : "\r"));
    }
}

// The nearest places are those a look at every place finds, nearest first,
// across state lines, whatever the count.
TEST(Nearest, EqualsBruteForce) {
    struct Every : MatchSink {
        int state = 0;
        int64_t ordinal = 0;
        std::vector<NearPlace> all;
        double lat = 0, lon = 0;
        bool Matched(const MatchRecord& r) override {
            if (r.Kind == MatchKind::Place) {
                const DecodedPosition p = DecodePosition(r.Position);
                all.push_back({Keep(r), GreatCircleMiles(lat, lon, p.Latitude, p.Longitude),
                               state, ++ordinal});
            }
            return true;
        }
    };
    std::mt19937 rng(24);
    std::uniform_real_distribution<double> lat(18, 72), lon(-180, -60);
    std::vector<std::pair<double, double>> points = {{39.7392, -104.9903}, {41.0, -102.05},
                                                     {64.8, -147.7},      {21.3, -157.8}};
    for (int i = 0; i < 6; ++i) points.push_back({lat(rng), lon(rng)});
    for (const auto& [la, lo] : points) {
        Every every;
        every.lat = la;
        every.lon = lo;
        EngineState engine;
        for (int s = 1; s <= StateCount; ++s) {
            every.state = s;
            every.ordinal = 0;
            ForEachPlace({StateAbbreviations[s], StateNames[s]}, SampleDir(), engine, every);
        }
        ASSERT_GT(every.all.size(), 20000u);
        std::stable_sort(every.all.begin(), every.all.end(),
                         [](const NearPlace& a, const NearPlace& b) { return a.miles < b.miles; });
        for (const int n : {1, 10, 250}) {
            SCOPED_TRACE(std::to_string(la) + " " + std::to_string(lo) + " n=" + std::to_string(n));
            const std::vector<NearPlace> got = NearestPlaces(la, lo, n, SampleDir());
            ASSERT_EQ(got.size(), static_cast<size_t>(n));
            for (int k = 0; k < n; ++k) {
                EXPECT_EQ(got[k].miles, every.all[k].miles);
                EXPECT_EQ(MatchLine(View(got[k].match)), MatchLine(View(every.all[k].match)));
            }
        }
    }
}

// tws-find nearest takes either form of coordinates near does, and gives the
// distance and bearing in the formats that carry them.
TEST(NearestCommand, FormsAndFormats) {
    const Result text = Find("nearest 39.7392 -104.9903 3");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(Lines(text.out).size(), 3u);
    const Result dms = Find("nearest 394421 1045925 3");
    EXPECT_EQ(dms.out, text.out);
    const Result csv = Find("--format csv nearest 39.7392N 104.9903W");
    const std::vector<std::string> rows = Lines(csv.out, "\r\n");
    ASSERT_EQ(rows.size(), 11u);
    EXPECT_EQ(rows[0], "state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,"
                       "feature_class,matched_name,name_kind,distance_miles,bearing_degrees,"
                       "compass");
    const auto json = nlohmann::json::parse(Find("--format json nearest 39.7392 -104.9903 2").out);
    ASSERT_EQ(json.size(), 2u);
    EXPECT_LE(json[0]["distance_miles"].get<double>(), json[1]["distance_miles"].get<double>());
    EXPECT_EQ(Find("nearest 91.0 0.0").status, 2);
    EXPECT_EQ(Find("nearest 39.0 -104.0 0").status, 2);
    EXPECT_EQ(Find("nearest 39.0 -104.0 ten").status, 2);
    EXPECT_EQ(Find("nearest 39.0").status, 2);
}

}  // namespace ts
