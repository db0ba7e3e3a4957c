#include "common/states.h"

namespace ts {

const char* const StateNames[StateTableSize + 1] = {
    "",
    "Alabama",
    "Alaska",
    "Arizona",
    "Arkansas",
    "California",
    "Colorado",
    "Connecticut",
    "Delaware",
    "Florida",
    "Georgia",
    "Hawaii",
    "Idaho",
    "Illinois",
    "Indiana",
    "Iowa",
    "Kansas",
    "Kentucky",
    "Louisiana",
    "Maine",
    "Maryland",
    "Massachusetts",
    "Michigan",
    "Minnesota",
    "Mississippi",
    "Missouri",
    "Montana",
    "Nebraska",
    "Nevada",
    "New Hampshire",
    "New Jersey",
    "New Mexico",
    "New York",
    "North Carolina",
    "North Dakota",
    "Ohio",
    "Oklahoma",
    "Oregon",
    "Pennsylvania",
    "Rhode Island",
    "South Carolina",
    "South Dakota",
    "Tennessee",
    "Texas",
    "Utah",
    "Vermont",
    "Virginia",
    "Washington",
    "West Virginia",
    "Wisconsin",
    "Wyoming",
    "District of Columbia",
    "American Samoa",
    "Guam",
    "Northern Mariana Islands",
    "Puerto Rico",
    "Virgin Islands",
};

// The names a 16-column State List shows, and the lines print: the six
// beyond the 50 whose names are longer get a short form.
const char* const StateShortNames[StateTableSize + 1] = {
    "",
    "Alabama",        "Alaska",        "Arizona",        "Arkansas",     "California",
    "Colorado",       "Connecticut",   "Delaware",       "Florida",      "Georgia",
    "Hawaii",         "Idaho",         "Illinois",       "Indiana",      "Iowa",
    "Kansas",         "Kentucky",      "Louisiana",      "Maine",        "Maryland",
    "Massachusetts",  "Michigan",      "Minnesota",      "Mississippi",  "Missouri",
    "Montana",        "Nebraska",      "Nevada",         "New Hampshire", "New Jersey",
    "New Mexico",     "New York",      "North Carolina", "North Dakota", "Ohio",
    "Oklahoma",       "Oregon",        "Pennsylvania",   "Rhode Island", "South Carolina",
    "South Dakota",   "Tennessee",     "Texas",          "Utah",         "Vermont",
    "Virginia",       "Washington",    "West Virginia",  "Wisconsin",    "Wyoming",
    "Washington DC",  "American Samoa", "Guam",          "N. Mariana Is.", "Puerto Rico",
    "Virgin Islands",
};

const char* const StateAbbreviations[StateTableSize + 1] = {
    "",   "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY",
    "DC", "AS", "GU", "MP", "PR", "VI",
};

// The 50 in table order, then DC, AS, GU, MP, PR, VI: DC stayed with the
// Union and lies east of the Mississippi; Puerto Rico and the Virgin Islands
// lie east of it too, the three Pacific territories west; none was a
// colony or a Confederate state.
const char* const StateGroupMask[8] = {
    "",
    "00000000000000000000000000000000000000000000000000" "000000",
    "11111111111111111111111111111111111111111111111111" "111111",
    "00001011000011101011111010001101001011100000100110" "100000",
    "10010000110000000100000100000000100000010110010000" "000000",
    "00000011010000000001100000000101100001110000110000" "000000",
    "10000011110011001011110100001101101001110100110110" "100011",
    "01111100001100110000000011110010010110001011001001" "011100",
};

int StateIndexOf(std::string_view abbreviation) {
    if (abbreviation.size() != 2)
        return 0;
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (int i = 1; i <= StateTableSize; ++i)
        if (up(abbreviation[0]) == StateAbbreviations[i][0] &&
            up(abbreviation[1]) == StateAbbreviations[i][1])
            return i;
    return 0;
}

}  // namespace ts
