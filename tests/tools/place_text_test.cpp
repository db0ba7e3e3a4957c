/*
 * Runs place texts, state words and county names through the place reader and compares the results
 * with tables of expected values. ReadPlaceText splits a whole text, guided by an optional form,
 * while StateOfText and CountyCore are checked alone on single parts. States travel as numbers
 * that index both StateNames and StateAbbreviations, with 0 for no state. The tests share no data,
 * so they can run in any order.
 */
#include <gtest/gtest.h>

#include "common/states.h"
#include "tools/place_text.h"

namespace ts {

namespace {

const char* ScopeWord(PlaceScope s) {
    switch (s) {
        case PlaceScope::Town: return "town";
        case PlaceScope::County: return "county";
        case PlaceScope::State: return "state";
        case PlaceScope::Nothing: return "nothing";
        case PlaceScope::Outside: return "outside";
        case PlaceScope::NotInFiles: return "not-in-files";
    }
    // Reached only by a value the switch has no case for; with no default there, a compiler's
    // switch warning can point out an enumerator added without a word.
    return "?";
}

}  // namespace

// A place text splits into its town, county and state the way family trees
// write them: state names and abbreviations old and new, counties with their
// words, the United States in any form or absent, another country outside.
TEST(PlaceText, ReadsTheWaysTreesWritePlaces) {
    struct Case {
        const char* text;
        // Names for the comma-separated parts of the text, in the same order; "" gives the reader
        // no form to follow.
        const char* form;
        const char* scope;
        const char* town;
        // As the text writes it, its word kept: "Omaha, Douglas County, Nebr." expects "Douglas
        // County", not "Douglas".
        const char* county;
        const char* state;  // abbreviation, "" for none
    } cases[] = {
        {"Denver, Colorado, USA", "", "town", "Denver", "", "CO"},
        {"Denver, , Colorado, USA", "", "town", "Denver", "", "CO"},
        {"Lancaster, Lancaster Co., Penn.", "", "town", "Lancaster", "Lancaster Co.", "PA"},
        {"Lancaster, Lancaster, Pa.", "", "town", "Lancaster", "Lancaster", "PA"},
        {"Lancaster,Lancaster,PENNA", "", "town", "Lancaster", "Lancaster", "PA"},
        {"Albany, Albany, N.Y., U.S.A.", "", "town", "Albany", "Albany", "NY"},
        {"Albany, Albany, n y", "", "town", "Albany", "Albany", "NY"},
        {"Santa Fe, Santa Fe, N. Mex.", "", "town", "Santa Fe", "Santa Fe", "NM"},
        {"Wheeling, Ohio, W.Va., United States of America", "", "town", "Wheeling", "Ohio", "WV"},
        {"Cleveland, Cuyahoga, O.", "", "town", "Cleveland", "Cuyahoga", "OH"},
        {"Fargo, Cass, N.Dak., United States", "", "town", "Fargo", "Cass", "ND"},
        {"Madison, Dane, Wisc.", "", "town", "Madison", "Dane", "WI"},
        {"Mobile, Mobile, Ala., US", "", "town", "Mobile", "Mobile", "AL"},
        {"Omaha, Douglas County, Nebr.", "", "town", "Omaha", "Douglas County", "NE"},
        {"Germantown, Philadelphia, Philadelphia, Pennsylvania", "", "town", "Germantown",
         "Philadelphia", "PA"},
        {"Springfield", "", "town", "Springfield", "", ""},
        {"Springfield, USA", "", "town", "Springfield", "", ""},
        {"Springfield, Sangamon County", "", "town", "Springfield", "Sangamon County", ""},
        {"Colorado", "", "state-only", "", "", "CO"},
        {"Sangamon County, Illinois", "", "state-only", "Sangamon County", "", "IL"},
        {", Sangamon, Illinois, USA", "", "state-only", "", "Sangamon", "IL"},
        {"USA", "", "state-only", "", "", ""},
        {"", "", "state-only", "", "", ""},
        {"Berlin, Brandenburg, Germany", "", "outside", "", "", ""},
        {"Paris, France", "", "outside", "", "", ""},
        {"Washington, D.C.", "", "not-in-files", "", "", ""},
        // A FORM names the jurisdictions, empty ones included.
        {"Denver, , Colorado, USA", "City, County, State, Country", "town", "Denver", "", "CO"},
        {"Boulder, Boulder, Colorado", "City, County, State", "town", "Boulder", "Boulder", "CO"},
        {"Toronto, York, Ontario, Canada", "City, County, State, Country", "outside", "", "", ""},
        {"Toronto, York, Ontario", "City, County, Province", "outside", "", "", ""},
        // A form that does not fit the place is left aside.
        {"Denver, Colorado", "City, County, State, Country", "town", "Denver", "", "CO"},
    };
    for (const Case& c : cases) {
        const PlaceText p = ReadPlaceText(c.text, c.form);
        // Puts the text and form into each failure below, since the checks themselves show only
        // the values that differ.
        SCOPED_TRACE(std::string(c.text) + " / " + c.form);
        EXPECT_STREQ(ScopeWord(p.scope), c.scope);
        // Town and county are compared for towns only; in rows of another scope these two columns
        // are not checked.
        if (p.scope == PlaceScope::Town) {
            EXPECT_EQ(p.town, c.town);
            EXPECT_EQ(p.county, c.county);
        }
        // State 0 means none and is turned into "" here, so entry 0 of the abbreviations is never
        // read.
        EXPECT_STREQ(p.state ? StateAbbreviations[p.state] : "", c.state);
    }
}

// Every state's full name and postal abbreviation name it; words that are
// not states do not.
TEST(PlaceText, StatesByNameAndAbbreviation) {
    // Numbering starts at 1 because 0 is the answer for no state, and the last state is StateCount
    // itself, hence <=.
    for (int i = 1; i <= StateCount; ++i) {
        EXPECT_EQ(StateOfText(StateNames[i]), i) << StateNames[i];
        EXPECT_EQ(StateOfText(StateAbbreviations[i]), i) << StateAbbreviations[i];
    }
    // Near misses count too: "New" only begins some state names, "Co. Cork" starts with letters
    // that abbreviate Colorado, and "XX" merely has the shape of an abbreviation.
    for (const char* not_a_state : {"", "Germany", "Ontario", "New", "Co. Cork", "XX"})
        EXPECT_EQ(StateOfText(not_a_state), 0) << not_a_state;
}

// A county's words come off however many there are.
TEST(PlaceText, CountyCores) {
    const struct {
        const char* text;
        const char* core;
        // Whether a county word was taken off.
        bool marked;
    } cases[] = {
        {"Lancaster", "Lancaster", false},         {"Lancaster County", "Lancaster", true},
        {"Lancaster Co.", "Lancaster", true},      {"lancaster co", "lancaster", true},
        {"Caddo Parish", "Caddo", true},           {"Caddo Parish County", "Caddo", true},
        {"Bethel Census Area", "Bethel", true},    {"Juneau City and Borough", "Juneau", true},
        {"Matanuska-Susitna Borough", "Matanuska-Susitna", true}, {"County", "County", false},
    };
    for (const auto& c : cases) {
        // Set afresh for each row, so a true from the row before cannot pass for this one's
        // answer.
        bool marked = false;
        // "Caddo Parish County" loses both words and leaves "Caddo"; "County" alone stays whole
        // and unmarked, as removing it would leave no name. The letters' case is kept: "lancaster
        // co" gives "lancaster".
        EXPECT_EQ(CountyCore(c.text, &marked), c.core) << c.text;
        EXPECT_EQ(marked, c.marked) << c.text;
    }
}

}  // namespace ts
