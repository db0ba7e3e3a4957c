#pragma once
// The jurisdictions of the past that trees write ("Ohio Territory",
// "Dakota Terr.", "Colony of Virginia", "Lexington, Fayette, Virginia" for
// Kentucky before 1792), read against the rows of JurisdictionRules, and
// whether the dates of a place's events fall within a row's years.
#include <string>
#include <string_view>
#include <vector>

namespace ts {

// The rows whose old jurisdiction the text names by one of its forms (not a
// state of today), in table order.
std::vector<int> JurisdictionRowsOf(std::string_view text);
// The rows whose old jurisdiction is the state of today of that StateTable
// index (Virginia: Kentucky to 1792, West Virginia to 1863).
std::vector<int> JurisdictionRowsOfState(int state);
// The StateTable index of the row's successor.
int JurisdictionSuccessor(int row);

// Whether a county of the successor (its key as the resolver compares
// counties) was of the row's old land.
bool InFormerLand(int row, std::string_view countyKey);

// Whether the row's old jurisdiction had no counties (the District of
// Columbia): a town written under it says all a place there can say.
bool FormerHasNoCounties(int row);

// How the years of a place's events (0: undated) stand to a row's years.
enum class TimeFit {
    Undated,  // no dated event
    Within,   // every dated event within the years the old name held the land
    Outside,  // every dated event outside them
    Mixed,    // some within and some not
};
TimeFit FitOfYears(int row, int firstYear, int lastYear);

// The letters key a text is compared to the forms by: letters only, upper
// case, its kind's words brought to one form ("Terr. of Dakota" is
// DAKOTATERRITORY, "Province of Virginia" VIRGINIACOLONY).
std::string JurisdictionKey(std::string_view text);

}  // namespace ts
