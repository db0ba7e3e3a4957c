#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>

#include "common/states.h"
#include "trees/place_text.h"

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
    return "?";
}

}  // namespace

// A place text splits into its town, county and state the way family trees
// write them: state names and abbreviations old and new, counties with their
// words, the United States in any form or absent, another country outside.
TEST(PlaceText, ReadsTheWaysTreesWritePlaces) {
    struct Case {
        const char* text;
        const char* form;
        const char* scope;
        const char* town;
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
        {"Colorado", "", "state", "", "", "CO"},
        {"Sangamon County, Illinois", "", "county", "", "Sangamon County", "IL"},
        {", Sangamon, Illinois, USA", "", "county", "", "Sangamon", "IL"},
        {"USA", "", "nothing", "", "", ""},
        {"", "", "nothing", "", "", ""},
        {"Berlin, Brandenburg, Germany", "", "outside", "", "", ""},
        {"Paris, France", "", "outside", "", "", ""},
        {"Washington, D.C.", "", "town", "Washington", "", "DC"},
        {"Sand Island, Midway Islands", "", "not-in-files", "", "", ""},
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
        SCOPED_TRACE(std::string(c.text) + " / " + c.form);
        EXPECT_STREQ(ScopeWord(p.scope), c.scope);
        if (p.scope == PlaceScope::Town || p.scope == PlaceScope::County) {
            EXPECT_EQ(p.town, c.town);
            EXPECT_EQ(p.county, c.county);
        }
        EXPECT_STREQ(p.state ? StateAbbreviations[p.state] : "", c.state);
    }
}

// The ways real trees write places beyond the plain four parts: each rule
// of the reading, with the flags it leaves for a person to see.
TEST(PlaceText, PlacesAsRealTreesWriteThem) {
    const struct {
        const char* text;
        const char* scope;
        const char* town;
        const char* county;
        const char* state;
        const char* flags;
    } cases[] = {
        // Countries and realms abroad, alone or highest, whatever towns share their names.
        {"England", "outside", "", "", "", ""},
        {"Prussia", "outside", "", "", "", ""},
        {"London, , , , England", "outside", "", "", "", ""},
        {"Kingdom of Bavaria", "outside", "", "", "", ""},
        {"Halifax, Nova Scotia", "outside", "", "", "", ""},
        {"Mexico", "outside", "", "", "", ""},
        {"Mexico, Audrain, Missouri", "town", "Mexico", "Audrain", "MO", ""},
        {"Atlanta, Fulton, Georgia", "town", "Atlanta", "Fulton", "GA", ""},
        // Qualifiers come off, flagged; "(now Y)" keeps the name of today.
        {"near Sherman, Grayson, TX", "town", "Sherman", "Grayson", "TX", "qualifier"},
        {"Nr. Sherman?, Grayson, TX", "town", "Sherman", "Grayson", "TX", "qualifier"},
        {"prob. Sherman, Grayson, Texas", "town", "Sherman", "Grayson", "TX", "qualifier"},
        {"Losantiville (now Cincinnati), Hamilton, Ohio", "town", "Losantiville", "Hamilton", "OH",
         "qualifier"},
        // States cut short or glued to the country or the county, and no commas.
        {"Pittsburgh, Allegheny, Pennsylva", "town", "Pittsburgh", "Allegheny", "PA",
         "state-guessed"},
        {"Boston, Suffolk, Massachusett", "town", "Boston", "Suffolk", "MA", "state-guessed"},
        {"Reno, Nevada USA", "town", "Reno", "", "NV", ""},
        {"Reno, Washoe Co. NV", "town", "Reno", "Washoe Co.", "NV", "state-guessed"},
        {"Pampa Texas USA", "town", "Pampa", "", "TX", "state-guessed"},
        {"Kleberg Texas", "town", "Kleberg", "", "TX", "state-guessed"},
        {"Fort Washington", "town", "Fort Washington", "", "", ""},
        {"Orange Co", "county", "", "Orange Co", "", ""},
        // Counties and states alone; a state where the town stands; "Town of".
        {"Tippah Co., MS", "county", "", "Tippah Co.", "MS", ""},
        {"Llano County, Texas, USA", "county", "", "Llano County", "TX", ""},
        {"Maryland, , , USA", "state", "", "", "MD", ""},
        // An old abbreviation alone is a guess at the state; its name or code is not.
        {"Kent", "state", "", "", "KY", "state-guessed"},
        {"Penn.", "state", "", "", "PA", "state-guessed"},
        {"Kent, USA", "state", "", "", "KY", "state-guessed"},
        {"Kentucky", "state", "", "", "KY", ""},
        {"KY", "state", "", "", "KY", ""},
        {"Town of Acton, , Middlesex County, MA, USA", "town", "Acton", "Middlesex County", "MA",
         ""},
        // Direction overrides and zero-width characters are no part of a name.
        {"\xE2\x80\xAELancaster\xE2\x80\x8B, Lancaster, PA", "town", "Lancaster", "Lancaster",
         "PA", ""},
    };
    for (const auto& c : cases) {
        const PlaceText p = ReadPlaceText(c.text);
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(ScopeWord(p.scope), c.scope);
        EXPECT_EQ(p.town, c.town);
        EXPECT_EQ(p.county, c.county);
        EXPECT_STREQ(p.state ? StateAbbreviations[p.state] : "", c.state);
        EXPECT_EQ(FlagText(p.flags), c.flags);
    }
}

// The readings of a place, likeliest first: as written, then with the parts
// that lie in a town skipped, a " City" its record may lack, the name of
// today; a name right under its state may be a county, and in a tree that
// writes four parts a three-part place is the county first.
TEST(PlaceText, ReadingsInTheOrderTheyAreTried) {
    auto towns = [](const std::vector<PlaceText>& r) {
        std::string out;
        for (const PlaceText& p : r)
            out += (out.empty() ? "" : " | ") + p.town + "/" + p.county + "/" + FlagText(p.flags);
        return out;
    };
    EXPECT_EQ(towns(PlaceReadings("West Hill Cem., Sherman, Grayson Co., TX")),
              "West Hill Cem./Grayson Co./ | Sherman/Grayson Co./part-skipped");
    EXPECT_EQ(towns(PlaceReadings("Truman Library, Independence, Missouri")),
              "Truman Library/Independence/ | Independence//part-skipped");
    // A township is skipped only before a town and a county; before only
    // its county it is looked for as the data names townships, then its
    // county answers.
    EXPECT_EQ(towns(PlaceReadings("Lower Merion Township, Montgomery, Pennsylvania")),
              "Lower Merion Township/Montgomery/ | Township of Lower Merion/Montgomery/ | "
              "/Montgomery/township");
    EXPECT_EQ(towns(PlaceReadings("Perry Twp., Stark Co., Ohio")),
              "Perry Twp./Stark Co./ | Perry Township/Stark Co./ | Township of Perry/Stark Co./ | "
              "/Stark Co./township");
    // A town and its county glued to the state: also read as the two.
    EXPECT_EQ(towns(PlaceReadings("Odessa Ector Texas USA")),
              "Odessa Ector//state-guessed | Odessa/Ector/state-guessed");
    EXPECT_EQ(towns(PlaceReadings("Oak Park, Cook, Illinois")), "Oak Park/Cook/");
    EXPECT_EQ(towns(PlaceReadings("New York City, , , NY, USA")),
              "New York City// | New York//");
    EXPECT_EQ(towns(PlaceReadings("Losantiville (now Cincinnati), Hamilton, Ohio")),
              "Losantiville/Hamilton/qualifier | Cincinnati/Hamilton/qualifier");

    const PlaceText plain = ReadPlaceText("Jackson, Missouri, USA");
    EXPECT_EQ(plain.scope, PlaceScope::Town);
    EXPECT_TRUE(plain.mayBeCounty);
    const TreeHabit four = HabitOf({"Sherman, Grayson, Texas, USA", "Boston, Suffolk, MA, USA",
                                    "Lancaster, Lancaster, PA, USA", "Jackson, Missouri, USA"});
    EXPECT_TRUE(four.fourParts);
    const PlaceText habit = ReadPlaceText("Jackson, Missouri, USA", {}, four);
    EXPECT_EQ(habit.scope, PlaceScope::County);
    EXPECT_EQ(habit.county, "Jackson");
    EXPECT_TRUE(habit.mayBeTown);
    EXPECT_EQ(FlagText(habit.flags), "county-by-habit");
    EXPECT_FALSE(HabitOf({"Sherman, Texas, USA", "Boston, MA, USA", "Lancaster, PA, USA",
                          "Jackson, Missouri, USA", "Reno, Washoe, Nevada, USA"})
                     .fourParts);
}

// The country forms trees write that are not the English name (cut short,
// abbreviated, in French, German, Dutch, Spanish, a realm's province) and the
// counties of the British Isles written highest: each names a place abroad,
// "Tring, Herts" is outside; the counties that the states also have are not.
TEST(PlaceText, CountryFormsAndCountiesOfTheIslesAreAbroad) {
    const char* abroad[] = {
        "Eng", "Eng.", "En", "Engl", "Engla", "Englan", "Scot", "Scot.", "Scotlnd", "Scotld",
        "Ire", "Ire.", "IR", "Irel", "Irld", "Wls", "Gt Britain", "Gt. Britain", "G.B.", "Can",
        "Can.", "Ont", "Ont.", "Que.", "PEI", "P.E.I.", "Nfld", "New Brunswk", "N. Brunswick",
        "Nl", "Nld", "Zh.nld", "Ger", "Ger.", "Germ.", "Deu", "Fra", "Fr.", "Swe", "Nor", "Den",
        "Sw.", "Br West Indies", "Br. West Indies", "B.W.I.", "BWI", "Barbadoes", "Nevis",
        "St Kitts", "St. Kitts", "Saint Kitts", "Saint Kitts and Nevis", "Montserrat",
        "St Vincent", "St. Vincent", "Saint Vincent", "Tobago", "Anguilla", "Tortola",
        "Zuid-Holland", "Noord-Holland", "Gelderland", "Friesland", "Groningen", "Drenthe",
        "Overijssel", "Noord-Brabant", "Utrecht", "Angleterre", "Écosse", "Irlande",
        "Pays de Galles", "Royaume-Uni", "Grande-Bretagne", "Allemagne", "Prusse", "Bavière",
        "Pays-Bas", "Norvège", "Suède", "Danemark", "Finlande", "Islande", "Espagne", "Italie",
        "Pologne", "Autriche", "Hongrie", "Bohême", "Russie", "Roumanie", "Grèce", "Turquie",
        "Tchécoslovaquie", "Nouvelle-Zélande", "Australie", "Mexique", "Brésil", "Argentine",
        "Chine", "Japon", "Inde", "Égypte", "Algérie", "Maroc", "Tunisie", "Antilles",
        "Terre-Neuve", "Nouvelle-Écosse", "Nouveau-Brunswick", "Schottland", "Irland",
        "Großbritannien", "Grossbritannien", "Niederlande", "Frankreich", "Spanien", "Italien",
        "Polen", "Russland", "Rußland", "Schweden", "Norwegen", "Dänemark", "Ungarn",
        "Tschechien", "Belgien", "Kanada", "Mexiko", "Duitsland", "Engeland", "Schotland",
        "Ierland", "Frankrijk", "Spanje", "Italië", "Rusland", "Zweden", "Noorwegen",
        "Denemarken", "Oostenrijk", "Zwitserland", "Pruisen", "Hongarije", "Inglaterra",
        "Escocia", "Irlanda", "Alemania", "Francia", "Países Bajos", "Holanda", "Suecia",
        "Noruega", "Dinamarca", "Polonia", "Rusia", "Suiza", "Bélgica", "Canadá", "Reino Unido",
        "Gran Bretaña",
        "Bedfordshire", "Beds", "Buckinghamshire", "Cambridgeshire", "Cambs", "Cornwall",
        "Derbyshire", "Derbys", "Devon", "Devonshire", "Dorset", "Dorsetshire",
        "Gloucestershire", "Glos", "Gloucs", "Hants", "Herefordshire", "Hertfordshire", "Herts",
        "Huntingdonshire", "Hunts", "Lancashire", "Lancs", "Leicestershire", "Leics",
        "Lincolnshire", "Lincs", "London", "Greater London", "Greater Manchester", "Merseyside",
        "Northamptonshire", "Northants", "Nottinghamshire", "Notts", "Oxfordshire", "Oxon",
        "Shropshire", "Salop", "Somersetshire", "Staffordshire", "Staffs", "Warwickshire",
        "Warks", "Wiltshire", "Wilts", "Worcestershire", "Worcs", "Yorkshire", "Yorks",
        "North Yorkshire", "South Yorkshire", "West Yorkshire", "East Riding of Yorkshire",
        "West Riding of Yorkshire", "North Riding of Yorkshire", "East Sussex", "West Sussex",
        "Cumbria", "Tyne and Wear", "West Midlands", "Aberdeenshire", "Argyll", "Argyllshire",
        "Ayrshire", "Banffshire", "Berwickshire", "Buteshire", "Caithness", "Clackmannanshire",
        "Dumfriesshire", "Dunbartonshire", "Dumbartonshire", "East Lothian", "Midlothian",
        "West Lothian", "Fife", "Forfarshire", "Inverness-shire", "Kincardineshire",
        "Kinross-shire", "Kirkcudbrightshire", "Lanarkshire", "Lanark", "Morayshire",
        "Nairnshire", "Orkney", "Peeblesshire", "Perthshire", "Renfrewshire", "Ross-shire",
        "Ross and Cromarty", "Roxburghshire", "Selkirkshire", "Stirlingshire", "Wigtownshire",
        "Shetland", "Anglesey", "Brecknockshire", "Breconshire", "Caernarvonshire",
        "Carnarvonshire", "Cardiganshire", "Carmarthenshire", "Denbighshire", "Flintshire",
        "Glamorgan", "Glamorganshire", "Merionethshire", "Monmouthshire", "Montgomeryshire",
        "Pembrokeshire", "Radnorshire", "Gwynedd", "Powys", "Dyfed", "Clwyd", "Gwent", "Armagh",
        "Carlow", "Cavan", "Cork", "Donegal", "Fermanagh", "Galway", "Kerry", "Kildare",
        "Kilkenny", "Laois", "Leitrim", "Limerick", "Londonderry", "Longford", "Louth", "Mayo",
        "Meath", "Westmeath", "Monaghan", "Offaly", "Sligo", "Tipperary", "Tyrone", "Waterford",
        "Wexford", "Wicklow",
        "ESPAGNE", "NORVÈGE", "ÉCOSSE", "Co. Cork", "County Kerry",
    };
    for (const char* form : abroad) {
        SCOPED_TRACE(form);
        EXPECT_TRUE(NamesCountryAbroad(form));
        EXPECT_STREQ(ScopeWord(ReadPlaceText(std::string("Somewhere, ") + form).scope), "outside");
    }
    const struct {
        const char* text;
        const char* scope;
    } places[] = {
        {"Tring, Herts", "outside"},
        {"Brielle, Zuid-Holland, Pays-Bas", "outside"},
        {"Nevis, Br West Indies", "outside"},
        {"Bristol, Gloucestershire, Eng", "outside"},
        {"Boston, Suffolk", "town"},
        {"Doylestown, Bucks", "town"},
        {"Dover, Kent", "town"},
        {"Pittsfield, Berkshire", "town"},
        {"Lancaster, Lancaster, Pa.", "town"},
        {"Can, Texas", "town"},
    };
    for (const auto& c : places) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(ScopeWord(ReadPlaceText(c.text).scope), c.scope);
    }
}

// Every state's full name and postal abbreviation name it; words that are
// not states do not.
TEST(PlaceText, StatesByNameAndAbbreviation) {
    for (int i = 1; i <= StateCount; ++i) {
        EXPECT_EQ(StateOfText(StateNames[i]), i) << StateNames[i];
        EXPECT_EQ(StateOfText(StateAbbreviations[i]), i) << StateAbbreviations[i];
    }
    for (const char* not_a_state : {"", "Germany", "Ontario", "New", "Co. Cork", "XX"})
        EXPECT_EQ(StateOfText(not_a_state), 0) << not_a_state;
    // A name cut short names its state when no other begins so.
    const struct {
        const char* text;
        const char* state;
    } prefixes[] = {{"Pennsylva", "PA"}, {"Massachusett", "MA"}, {"Connecti", "CT"},
                    {"North", ""},         {"New", ""},
                    {"Miss", ""},        {"Cal", ""},            {"Pennsylvania", ""}};
    for (const auto& c : prefixes) {
        const int s = StateOfPrefix(c.text);
        EXPECT_STREQ(s ? StateAbbreviations[s] : "", c.state) << c.text;
    }
}

// A county's words come off however many there are.
TEST(PlaceText, CountyCores) {
    const struct {
        const char* text;
        const char* core;
        bool marked;
    } cases[] = {
        {"Lancaster", "Lancaster", false},         {"Lancaster County", "Lancaster", true},
        {"Lancaster Co.", "Lancaster", true},      {"lancaster co", "lancaster", true},
        {"Caddo Parish", "Caddo", true},           {"Caddo Parish County", "Caddo", true},
        {"Bethel Census Area", "Bethel", true},    {"Juneau City and Borough", "Juneau", true},
        {"Matanuska-Susitna Borough", "Matanuska-Susitna", true}, {"County", "County", false},
    };
    for (const auto& c : cases) {
        bool marked = false;
        EXPECT_EQ(CountyCore(c.text, &marked), c.core) << c.text;
        EXPECT_EQ(marked, c.marked) << c.text;
    }
}

}  // namespace ts

namespace ts {

// A place text of any length is read in time linear in it: long repeats of
// county words, short forms, qualifiers and parts take about eight times as
// long at eight times the length (each took minutes when every word removed
// copied the rest), however slow the machine or the build.
TEST(PlaceText, LongRepeatedTextsReadInLinearTime) {
    const char* repeats[] = {"Co. ", "Saint St. Ste. Mt. Ft. ", "near ", "? ", "Co Co. County Parish ",
                             "Twp. ", "x, "};
    // The least of three runs, in seconds: a busy machine only adds.
    auto fastest = [](const std::string& place) {
        double best = 1e9;
        for (int run = 0; run < 3; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<PlaceText> readings = PlaceReadings(place);
            best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            EXPECT_FALSE(readings.empty());
        }
        return best;
    };
    for (const char* r : repeats) {
        std::string text;
        while (text.size() < 200000) text += r;
        std::string longer;
        while (longer.size() < 8 * text.size()) longer += text;
        for (const std::string& tail : {std::string(), std::string("Boston, MA")}) {
            const double shorter = fastest(text + tail), eight = fastest(longer + tail);
            // Linear gives 8, quadratic 64: a busy machine stays far below the second.
            EXPECT_LT(eight, 24 * std::max(shorter, 0.01))
                << "\"" << r << "\" repeated: " << shorter << " s at " << text.size() << " bytes, "
                << eight << " s at " << longer.size();
        }
    }
}

}  // namespace ts
