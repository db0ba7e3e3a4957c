#pragma once
// The traits of the eight searches, one row each. The engine, the search
// run, the dialogue, the report and tws-find read their search's row instead
// of naming search numbers, so a trait is one edit here.
#include <array>
#include <string_view>

#include "common/search_types.h"
#include "names/phonetic.h"

namespace ts {

// What a search compares: the names of the places, the names of the
// counties (and, for CountyCities, then posts the places of the county it
// found), or the places' positions.
enum class SearchSubject { PlaceNames, CountyNames, Positions };

// How a name is compared with the key.
enum class NameRule { None, Exact, SoundsLike, Partial };

struct SearchTypeInfo {
    int Type = 0;
    // tws-find's word for it; empty where tws-find has commands of its own
    // (near, near-place).
    std::string_view FinderCommand;
    SearchSubject Subject = SearchSubject::PlaceNames;
    NameRule Rule = NameRule::None;
    // Whether the matches are places (the place lines, the place report
    // heading, positions for GeoJSON) or counties.
    bool MatchesPlaces = true;
    // Whether a stored place name is compared without " (HISTORICAL)".
    bool DropsHistorical = false;
    // Whether the typed county name is compared without its county word.
    bool DropsCountyWord = false;
    // Whether the places' variant names (from the side files) are compared too.
    bool ComparesVariants = false;
    // Whether the search reads only the groups of names beginning with the
    // candidate initials (the place groups with the group index beside the
    // file, when there is one) rather than every name; a sound code that
    // does not keep the first letter makes it read every name.
    bool ReadsInitialGroups = false;
    // Whether it looks its folded key up in the name index beside the file
    // (when there is one that fits) before it reads any group.
    bool UsesNameIndex = false;
    // Whether it looks the key's sound codes up in the code index of its
    // scheme beside the file (when there is one that fits) before it reads
    // any name.
    bool UsesCodeIndex = false;
    // Whether it reads the whole of each file, in large blocks.
    bool ReadsWholeFile = false;
    // Whether the states are searched several at a time.
    bool RunsInParallel = false;
    // Whether tws-find offers the names a slip away when it finds nothing.
    bool OffersNearMisses = false;
    // The caption words: the noun of what is typed ("Enter City name
    // (exact):") and the report's subject, and the qualifier after it.
    std::string_view EntryNoun;
    std::string_view EntryQualifier;
    // The width of the rule under the report's column heading.
    int ReportRuleWidth = 80;
};

inline constexpr SearchTypeInfo SearchTypes[] = {
    {.Type = CityExact, .FinderCommand = "city", .Subject = SearchSubject::PlaceNames,
     .Rule = NameRule::Exact, .DropsHistorical = true, .ComparesVariants = true,
     .ReadsInitialGroups = true, .UsesNameIndex = true, .OffersNearMisses = true,
     .EntryNoun = "City", .EntryQualifier = "exact)"},
    {.Type = CitySounds, .FinderCommand = "city-sounds", .Subject = SearchSubject::PlaceNames,
     .Rule = NameRule::SoundsLike, .DropsHistorical = true, .ComparesVariants = true,
     .ReadsInitialGroups = true, .UsesCodeIndex = true, .EntryNoun = "City",
     .EntryQualifier = "sound)"},
    {.Type = CityPartial, .FinderCommand = "city-partial", .Subject = SearchSubject::PlaceNames,
     .Rule = NameRule::Partial, .ComparesVariants = true, .ReadsWholeFile = true,
     .RunsInParallel = true, .EntryNoun = "City", .EntryQualifier = "partial)"},
    {.Type = CountyCities, .FinderCommand = "county-cities", .Subject = SearchSubject::CountyNames,
     .Rule = NameRule::Exact, .DropsCountyWord = true, .ReadsWholeFile = true,
     .RunsInParallel = true, .EntryNoun = "County", .EntryQualifier = "exact)",
     .ReportRuleWidth = 40},
    {.Type = CitiesNear, .FinderCommand = "", .Subject = SearchSubject::Positions, .ReadsWholeFile = true,
     .EntryNoun = "City", .EntryQualifier = "exact)"},
    {.Type = CountyExact, .FinderCommand = "county", .Subject = SearchSubject::CountyNames,
     .Rule = NameRule::Exact, .MatchesPlaces = false, .DropsCountyWord = true,
     .ReadsInitialGroups = true, .OffersNearMisses = true, .EntryNoun = "County",
     .EntryQualifier = "exact)", .ReportRuleWidth = 40},
    {.Type = CountySounds, .FinderCommand = "county-sounds", .Subject = SearchSubject::CountyNames,
     .Rule = NameRule::SoundsLike, .MatchesPlaces = false, .DropsCountyWord = true,
     .ReadsInitialGroups = true, .EntryNoun = "County", .EntryQualifier = "sound)",
     .ReportRuleWidth = 40},
    {.Type = CountyPartial, .FinderCommand = "county-partial",
     .Subject = SearchSubject::CountyNames, .Rule = NameRule::Partial, .MatchesPlaces = false,
     .DropsCountyWord = true, .EntryNoun = "County", .EntryQualifier = "partial)",
     .ReportRuleWidth = 40},
};

inline constexpr int SearchTypeCount = static_cast<int>(std::size(SearchTypes));

namespace search_type_detail {
constexpr bool RowsInOrder() {
    for (int i = 0; i < SearchTypeCount; ++i)
        if (SearchTypes[i].Type != i + 1)
            return false;
    return true;
}
}  // namespace search_type_detail
static_assert(search_type_detail::RowsInOrder(), "row i holds search type i + 1");

// The row of a search type (1 to SearchTypeCount); a number outside has the
// traits of no search at all.
inline const SearchTypeInfo& InfoOf(int type) {
    static constexpr SearchTypeInfo none{};
    return type >= 1 && type <= SearchTypeCount ? SearchTypes[type - 1] : none;
}

// The search whose tws-find word this is, or 0.
inline int SearchTypeOfCommand(std::string_view word) {
    for (const SearchTypeInfo& t : SearchTypes)
        if (!t.FinderCommand.empty() && t.FinderCommand == word)
            return t.Type;
    return 0;
}

// Whether the search reads only its initials' groups under this sound code:
// Daitch-Mokotoff codes do not keep the first letter, so no group holds all
// the names that sound like the key.
inline bool ReadsGroupsUnder(const SearchTypeInfo& t, SoundexScheme scheme) {
    return t.ReadsInitialGroups &&
           (t.Rule != NameRule::SoundsLike || scheme != SoundexScheme::DaitchMokotoff);
}

// Whether the group index beside a state file can speed the search.
inline bool UsesGroupIndex(const SearchTypeInfo& t) {
    return t.ReadsInitialGroups && t.Subject == SearchSubject::PlaceNames;
}

// Whether the states are searched several at a time under this sound code:
// the searches that read every place record of each file, by their nature
// or because the code makes a search of the groups read every name.
inline bool RunsInParallelUnder(const SearchTypeInfo& t, SoundexScheme scheme) {
    return t.RunsInParallel || (UsesGroupIndex(t) && !ReadsGroupsUnder(t, scheme));
}

}  // namespace ts
