/*
 * Checks the place resolver's word tables against hand-written examples, in two directions. One
 * test walks each table and looks for its words in the matching example array. The other runs each
 * example through the reading functions, adding a county or state where the rule needs one, and
 * compares the result with the expected text. The two share nothing but the constant arrays, so
 * they can run in either order, and a new rule needs its table entry and its example together.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "common/text.h"
#include "trees/place_rules.h"
#include "trees/place_text.h"

namespace ts {

namespace {

// What read holds depends on the array: a county or division without its word, a town, the county
// above a township, or the remaining parts joined by bars. The loop that uses an array decides
// which, so a row can't be moved between arrays freely.
struct Example {
    const char* text;
    const char* read;  // what the rule makes of it
};

// Written by hand, not from the tables: a word taken out of a table fails
// its example, a word put in without one fails EveryRuleHasAnExample.
constexpr Example CountyWordExamples[] = {
    {"Juneau City and Borough", "Juneau"}, {"Bethel Census Area", "Bethel"},
    {"Anchorage Municipality", "Anchorage"}, {"Sangamon County", "Sangamon"},
    {"Caddo Parish", "Caddo"}, {"Juneau Borough", "Juneau"}, {"Lancaster Co.", "Lancaster"},
    {"Cook Co", "Cook"}, {"Denver Cnty", "Denver"}, {"Denver Cnty.", "Denver"},
    {"Caddo Par.", "Caddo"}, {"Los Angeles (CA)", "Los Angeles"}, {"Caddo Parish County", "Caddo"},
};
constexpr Example DivisionWordExamples[] = {
    {"Ponce Municipio", "Ponce"}, {"St. Thomas Island", "St. Thomas"}, {"Eastern District", "Eastern"},
};
// Spellings with and without the full stop each need a row. The search wants a space, a comma or
// the end after a word, so "nr" isn't found in "nr. Boston", nor "nr." in "nr Boston".
constexpr Example QualifierExamples[] = {
    {"near Boston", "Boston"}, {"nr. Boston", "Boston"},    {"nr Boston", "Boston"},
    {"prob. Boston", "Boston"}, {"prob Boston", "Boston"},  {"probably Boston", "Boston"},
    {"poss. Boston", "Boston"}, {"possibly Boston", "Boston"}, {"of Boston", "Boston"},
    {"abt. Boston", "Boston"}, {"about Boston", "Boston"},
};
// The expected town is the one the test appends after the text, not a piece of the text itself.
constexpr Example InTownExamples[] = {
    {"West Hill Cemetery", "Sherman"}, {"Oak Cemetary", "Sherman"}, {"Oak Cem.", "Sherman"},
    {"Oak Cem", "Sherman"},            {"Old Graveyard", "Sherman"}, {"St. Mary Churchyard", "Sherman"},
    {"First Baptist Church", "Sherman"}, {"Wesley Chapel", "Sherman"}, {"St. Paul Cathedral", "Sherman"},
    {"Beth El Synagogue", "Sherman"},  {"Public Library", "Sherman"}, {"Smith Farm", "Sherman"},
    {"Oak Plantation", "Sherman"},     {"City Hospital", "Sherman"}, {"County Infirmary", "Sherman"},
    {"State Asylum", "Sherman"},       {"Pines Sanitarium", "Sherman"}, {"Oak School", "Sherman"},
    {"Austin University", "Sherman"},  {"Baptist Seminary", "Sherman"}, {"Binkley Hotel", "Sherman"},
    {"State Prison", "Sherman"},       {"State Penitentiary", "Sherman"}, {"Grayson Courthouse", "Sherman"},
    {"12 Elm Street", "Sherman"},      {"Oak Avenue", "Sherman"},    {"Oak Ave.", "Sherman"},
    {"Mill Road", "Sherman"},          {"Mill Rd.", "Sherman"},      {"Lamar Boulevard", "Sherman"},
    {"Lamar Blvd.", "Sherman"},
};
// Here read is the county that answers when the township itself doesn't, hence "Stark" in every
// row.
constexpr Example TownshipExamples[] = {
    {"Perry Township", "Stark"}, {"Perry Twp.", "Stark"},     {"Perry Twp", "Stark"},
    {"Perry Hundred", "Stark"},  {"Perry Precinct", "Stark"}, {"Perry District", "Stark"},
    {"Perry Ward", "Stark"},
};
constexpr Example TownWordExamples[] = {
    {"Town of Acton", "Acton"}, {"City of Acton", "Acton"}, {"Village of Acton", "Acton"},
    {"Borough of Acton", "Acton"},
};
// The place as written, and its parts as read: the colonial part gone.
constexpr Example ColonialExamples[] = {
    {"Shadwell, Albemarle, British Colonial America, Virginia", "Shadwell|Albemarle|Virginia"},
    {"Milford, Bucks, Pennsylvania, Colonial America", "Milford|Bucks|Pennsylvania"},
    {"Somerset, Maryland, British America", "Somerset|Maryland"},
    {"Salem, Essex, Massachusetts, British American Colonies", "Salem|Essex|Massachusetts"},
    {"Salem, Essex, Massachusetts, British Colonies", "Salem|Essex|Massachusetts"},
    {"Salem, Essex, Massachusetts, American Colonies", "Salem|Essex|Massachusetts"},
    {"Salem, Essex, Massachusetts, The Colonies", "Salem|Essex|Massachusetts"},
    {"Salem, Essex, Massachusetts, Thirteen Colonies", "Salem|Essex|Massachusetts"},
    {"Salem, Essex, Massachusetts, Colonies", "Salem|Essex|Massachusetts"},
    {"Salem, Essex, Massachusetts, Colony.", "Salem|Essex|Massachusetts"},
    {"Scituate, Plymouth County, Massachusetts, colony", "Scituate|Plymouth County|Massachusetts"},
};

// Each word of the table stands in one of the examples (as a word).
template <size_t N, size_t M>
void ExpectEachWordHasAnExample(const std::string_view (&words)[N], const Example (&examples)[M]) {
    for (const std::string_view word : words) {
        bool found = false;
        const std::string w = LowerAz(word);
        for (const Example& e : examples) {
            const std::string t = LowerAz(e.text);
            // Goes on past a hit that fails the boundary test. With "co" in "cook co", the hit at
            // 0 is followed by "o" and rejected, and the one at 5 stands after a space and ends
            // the text.
            for (size_t at = t.find(w); at != std::string::npos; at = t.find(w, at + 1)) {
                // A table word that begins or ends with a space carries its own boundary on that
                // side. front and back require that no table word is empty.
                const bool starts = at == 0 || t[at - 1] == ' ' || w.front() == ' ';
                const bool ends = at + w.size() == t.size() || t[at + w.size()] == ' ' ||
                                  t[at + w.size()] == ',' || w.back() == ' ';
                found = found || (starts && ends);
            }
        }
        EXPECT_TRUE(found) << "no example for \"" << word << "\"";
    }
}

}  // namespace

// Every word of the resolver's tables has an example, and every example is
// read as it says.
TEST(PlaceRules, EveryRuleHasAnExample) {
    // Each table is paired by hand with its array, and both must be true arrays, since the helper
    // deduces their lengths. A new table needs a line here and a loop in the next test.
    ExpectEachWordHasAnExample(PlaceRules::CountyWords, CountyWordExamples);
    ExpectEachWordHasAnExample(PlaceRules::DivisionWords, DivisionWordExamples);
    ExpectEachWordHasAnExample(PlaceRules::Qualifiers, QualifierExamples);
    ExpectEachWordHasAnExample(PlaceRules::InTownWords, InTownExamples);
    ExpectEachWordHasAnExample(PlaceRules::TownshipWords, TownshipExamples);
    ExpectEachWordHasAnExample(PlaceRules::TownWords, TownWordExamples);
    ExpectEachWordHasAnExample(PlaceRules::ColonialParts, ColonialExamples);
}

TEST(PlaceRules, ExamplesReadAsTheySay) {
    for (const Example& e : CountyWordExamples) {
        // Reset for each example, so a true left by the one before can't pass for this one.
        bool marked = false;
        EXPECT_EQ(CountyCore(e.text, &marked), e.read) << e.text;
        EXPECT_TRUE(marked) << e.text;
        // "Sangamon County, Illinois" names the county.
        const PlaceText p = ReadPlaceText(std::string(e.text) + ", Illinois");
        EXPECT_EQ(p.scope, PlaceScope::County) << e.text;
    }
    for (const Example& e : DivisionWordExamples) EXPECT_EQ(DivisionCore(e.text), e.read) << e.text;
    for (const Example& e : QualifierExamples) {
        // "near Boston" becomes "near Boston, Suffolk, MA". The flag text is compared whole, so an
        // extra flag fails as well as a missing one.
        const PlaceText p = ReadPlaceText(std::string(e.text) + ", Suffolk, MA");
        EXPECT_EQ(p.town, e.read) << e.text;
        EXPECT_EQ(FlagText(p.flags), "qualifier") << e.text;
    }
    for (const Example& e : InTownExamples) {
        const std::vector<PlaceText> r = PlaceReadings(std::string(e.text) + ", Sherman, Grayson, TX");
        // Reading 0 is the place as written and reading 1 the one with the first part skipped.
        // ASSERT guards the index, and a failure here ends the test before the later arrays are
        // tried.
        ASSERT_GE(r.size(), 2u) << e.text;
        EXPECT_EQ(r[1].town, e.read) << e.text;
        EXPECT_EQ(FlagText(r[1].flags), "part-skipped") << e.text;
    }
    for (const Example& e : TownshipExamples) {
        const std::vector<PlaceText> r = PlaceReadings(std::string(e.text) + ", Stark, Ohio");
        // The county reading is taken from the back because the number of readings before it
        // varies with how the township is written.
        EXPECT_EQ(r.back().scope, PlaceScope::County) << e.text;
        EXPECT_EQ(r.back().county, e.read) << e.text;
        EXPECT_EQ(FlagText(r.back().flags), "township") << e.text;
    }
    for (const Example& e : TownWordExamples)
        EXPECT_EQ(ReadPlaceText(std::string(e.text) + ", Middlesex, MA").town, e.read) << e.text;
    for (const Example& e : ColonialExamples) {
        std::string parts;
        // The loop binds to a member of the returned object, which keeps that whole object alive
        // until the loop ends. A bar goes in only once parts has text: "Salem", then
        // "Salem|Essex".
        for (const std::string& part : ReadPlaceText(e.text).jurisdictions)
            parts += (parts.empty() ? "" : "|") + part;
        EXPECT_EQ(parts, e.read) << e.text;
    }
}

}  // namespace ts
