#pragma once
// The words by which the resolver reads a place text, as data: the county
// words and the territories' division words, the qualifiers a writer was
// unsure with, the parts that lie in a town, the township words, the words
// that name a town's kind, the parts that name colonial America. Each is read by the code that needs it and has
// its examples in tests/trees/place_rules_test.cpp, where
// PlaceRules.EveryRuleHasAnExample fails until a new word has one.
#include <string_view>

namespace ts {

struct PlaceRules {
    // What a county's name may end in, in any case, after a blank; taken
    // off as often as they end it ("Caddo Parish County"): such a word makes
    // "Sangamon County, Illinois" name a county.
    static constexpr std::string_view CountyWords[] = {
        "City and Borough", "Census Area", "Municipality", "County", "Parish", "Borough",
        "Co.",              "Co",          "Cnty",         "Cnty.",  "Par.",   "(CA)",
    };
    // The divisions of the territories, whose word their counties' names in
    // the files carry and trees may leave off: compared without it.
    static constexpr std::string_view DivisionWords[] = {" municipio", " island", " district"};
    // What a writer unsure of a part puts before it (lower case, a blank after).
    static constexpr std::string_view Qualifiers[] = {
        "near", "nr.", "nr", "prob.", "prob", "probably", "poss.", "possibly", "of", "abt.", "about",
    };
    // The last words of a part that lies in a town rather than being one.
    static constexpr std::string_view InTownWords[] = {
        "cemetery",   "cemetary",   "cem.",         "cem",         "graveyard", "churchyard",
        "church",     "chapel",     "cathedral",    "synagogue",   "library",   "farm",
        "plantation", "hospital",   "infirmary",    "asylum",      "sanitarium", "school",
        "university", "seminary",   "hotel",        "prison",      "penitentiary", "courthouse",
        "street",     "avenue",     "ave.",         "road",        "rd.",       "boulevard",
        "blvd.",
    };
    // The last words of a township or a like division of a county.
    static constexpr std::string_view TownshipWords[] = {"township", "twp.",     "twp", "hundred",
                                                         "precinct", "district", "ward"};
    // The parts that name the country before 1776 rather than a place
    // ("Shadwell, Albemarle, British Colonial America, Virginia, USA"): read
    // past, in lower case, a period after them aside.
    static constexpr std::string_view ColonialParts[] = {
        "british colonial america", "colonial america", "british america",
        "british american colonies", "british colonies", "american colonies", "the colonies",
        "thirteen colonies", "colonies", "colony",
    };
    // The words before a town's own name ("Town of Acton").
    static constexpr std::string_view TownWords[] = {"town of ", "city of ", "village of ",
                                                     "borough of "};
};

namespace place_rules_detail {
constexpr bool LowerWords(const std::string_view* words, size_t n) {
    for (size_t i = 0; i < n; ++i)
        for (char c : words[i])
            if (c >= 'A' && c <= 'Z')
                return false;
    return true;
}
}  // namespace place_rules_detail

// The words compared in lower case are written so.
static_assert(place_rules_detail::LowerWords(PlaceRules::Qualifiers, std::size(PlaceRules::Qualifiers)) &&
                  place_rules_detail::LowerWords(PlaceRules::InTownWords, std::size(PlaceRules::InTownWords)) &&
                  place_rules_detail::LowerWords(PlaceRules::TownshipWords,
                                                 std::size(PlaceRules::TownshipWords)) &&
                  place_rules_detail::LowerWords(PlaceRules::TownWords, std::size(PlaceRules::TownWords)) &&
                  place_rules_detail::LowerWords(PlaceRules::DivisionWords,
                                                 std::size(PlaceRules::DivisionWords)) &&
                  place_rules_detail::LowerWords(PlaceRules::ColonialParts,
                                                 std::size(PlaceRules::ColonialParts)),
              "the resolver's words compared in lower case are written in lower case");

}  // namespace ts
