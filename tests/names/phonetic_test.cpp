#include "names/phonetic.h"

#include <gtest/gtest.h>

#include "common/search_types.h"
#include "names/soundex.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

// The National Archives' published examples, and names that set the two
// American codes apart.
TEST(NaraSoundex, PublishedExamples) {
    const struct {
        const char* name;
        const char* nara;
    } cases[] = {
        {"Ashcraft", "A261"}, {"Ashcroft", "A261"},   {"Tymczak", "T522"}, {"Pfister", "P236"},
        {"Lloyd", "L300"},    {"Gutierrez", "G362"},  {"Jackson", "J250"}, {"Washington", "W252"},
        {"Lee", "L000"},      {"Honeyman", "H555"},   {"Rubin", "R150"},   {"Rupert", "R163"},
        {"Robert", "R163"},   {"Campbell", "C514"},   {"Tomzak", "T522"},  {"Roses", "R220"},
        {"Carwruth", "C630"}, {"Christopherson", "C623"}, {"Clausen", "C425"},
        {"Poughkeepsie", "P212"}, {"Pokepsie", "P212"}, {"smith", "S530"}, {"A", "A000"},
        {"'", "'000"},
    };
    for (const auto& c : cases) EXPECT_EQ(NaraSoundex(c.name), c.nara) << c.name;
    // The program's own code stays as it was where the two differ.
    EXPECT_EQ(Soundex("ASHCRAFT"), "A226");
    EXPECT_EQ(Soundex("LLOYD"), "L430");
    EXPECT_EQ(Soundex("POUGHKEEPSIE"), "P221");
}

// Daitch-Mokotoff's published examples: six digits, one code per branch.
TEST(DaitchMokotoff, PublishedExamples) {
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        V codes;
    } cases[] = {
        {"Moskowitz", V{"645740"}},
        {"Moskovitz", V{"645740"}},
        {"Auerbach", V{"097400", "097500"}},
        {"Ohrbach", V{"097400", "097500"}},
        {"Lipshitz", V{"874400"}},
        {"Lewinsky", V{"876450"}},
        {"Levinski", V{"876450"}},
        {"Szlamawicz", V{"486740"}},
        {"Shlamovitz", V{"486740"}},
        {"Peters", V{"734000", "739400"}},
        {"Jackson", V{"145460", "154600", "445460", "454600"}},
        {"Anja", V{"060000", "064000"}},
        {"Schwarz", V{"474000", "479400"}},
        {"Schtolteheim", V{"283560"}},
        {"", V{"000000"}},
        // A group's code is not written again when the code before ends with it.
        {"Akssol", V{"054800"}},
        {"Forestdale", V{"794380"}},
        {"Foreztdale", V{"794380"}},
        {"Gerschfeld", V{"545783", "547830", "594578", "594783"}},
    };
    for (const auto& c : cases) EXPECT_EQ(DaitchMokotoff(c.name), c.codes) << c.name;
}

// A name of branching groups, however long, costs what its six digits cost:
// two hundred CH's give the codes of alternating 4s and 5s, not 2^200 branches.
TEST(DaitchMokotoff, LongBranchingNamesStayBounded) {
    std::string name;
    for (int i = 0; i < 200; ++i) name += "CH";
    const std::vector<std::string> expected{"400000", "450000", "454000", "454500", "454540",
                                            "454545", "500000", "540000", "545000", "545400",
                                            "545450", "545454"};
    EXPECT_EQ(DaitchMokotoff(name), expected);
    EXPECT_EQ(DaitchMokotoff(std::string(100000, 'C')), expected);
    std::string mixed;
    for (int i = 0; i < 5000; ++i) mixed += "JCKRZ";
    EXPECT_FALSE(DaitchMokotoff(mixed).empty());
}

// The edit distance counts a swap of neighbours as one edit.
TEST(EditDistance, CountsInsertionsDeletionsSubstitutionsAndSwaps) {
    const struct {
        const char* a;
        const char* b;
        int distance;
    } cases[] = {
        {"ALBURQUERQUE", "ALBUQUERQUE", 1}, {"ALBUQUERQUE", "ALBUQUERQUE", 0},
        {"BOSTON", "BOTSON", 1},            {"BOSTON", "BSOTNO", 2},
        {"", "ABC", 3},                     {"KITTEN", "SITTING", 3},
        {"CA", "ABC", 3},  // the optimal string alignment does not edit a swapped pair again
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EditDistance(c.a, c.b), c.distance) << c.a << " " << c.b;
        EXPECT_EQ(EditDistance(c.b, c.a), c.distance) << c.b << " " << c.a;
    }
}

// The schemes by name; anything else is refused.
TEST(SoundexScheme, ParsesTheThreeNames) {
    SoundexScheme s = SoundexScheme::Classic;
    EXPECT_TRUE(ParseSoundexScheme("nara", s));
    EXPECT_EQ(s, SoundexScheme::Nara);
    EXPECT_TRUE(ParseSoundexScheme("dm", s));
    EXPECT_EQ(s, SoundexScheme::DaitchMokotoff);
    EXPECT_TRUE(ParseSoundexScheme("classic", s));
    EXPECT_EQ(s, SoundexScheme::Classic);
    for (const char* bad : {"", "NARA", "soundex", "dm "}) EXPECT_FALSE(ParseSoundexScheme(bad, s));
}

// Sounds-like searches of place names under each scheme: NARA finds
// Poughkeepsie for Pokepsie, Daitch-Mokotoff finds a name whose first letter
// differs, the program's own code neither.
TEST(SoundexScheme, SoundsLikeSearchesUnderEachScheme) {
    test::TempDir dir;
    dir.Write("TWS.NY", test::StateFile({"Dutchess"}, {{"Kowalski"}, {"Poughkeepsie"}, {"Rye"},
                                                       {"Schwartz"}, {"Szwarc"}}));
    auto names = [&](SoundexScheme scheme, int type, const char* key) {
        SearchQuery q;
        q.SearchType = type;
        q.SearchKey = key;
        q.Scheme = scheme;
        PrepareQuery(q);
        EngineState engine;
        test::CollectSink sink;
        SearchStateFile(q, {"NY", "New York"}, dir.path, engine, sink);
        std::vector<std::string> out;
        for (const auto& l : sink.lines)
            out.push_back(l.substr(type == CountySounds ? 17 : 3, 12));
        return out;
    };
    using V = std::vector<std::string>;
    EXPECT_EQ(names(SoundexScheme::Classic, CitySounds, "POKEPSIE"), V{});
    EXPECT_EQ(names(SoundexScheme::Nara, CitySounds, "POKEPSIE"), V{"Poughkeepsie"});
    EXPECT_EQ(names(SoundexScheme::Nara, CitySounds, "SZWARC"), V{"Szwarc      "});
    EXPECT_EQ(names(SoundexScheme::DaitchMokotoff, CitySounds, "SZWARC"),
              (V{"Schwartz    ", "Szwarc      "}));
    EXPECT_EQ(names(SoundexScheme::DaitchMokotoff, CitySounds, "CAVALSKY"), V{"Kowalski    "});
    EXPECT_EQ(names(SoundexScheme::DaitchMokotoff, CountySounds, "DUCZES"), V{"Dutchess"});
    dir.Write("TWS.NY", test::StateFile({"Dutchess"}, {{"Forestdale"}}));
    EXPECT_EQ(names(SoundexScheme::DaitchMokotoff, CitySounds, "FOREZTDALE"), V{"Forestdale  "});
}

}  // namespace ts
