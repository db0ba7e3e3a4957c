#include "common/states.h"

namespace ts {

const char* const StateNames[StateCount + 1] = {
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
};

const char* const StateAbbreviations[StateCount + 1] = {
    "",   "AL", "AK", "AZ", "AR", "CA", "CO", "CT", "DE", "FL", "GA", "HI", "ID",
    "IL", "IN", "IA", "KS", "KY", "LA", "ME", "MD", "MA", "MI", "MN", "MS", "MO",
    "MT", "NE", "NV", "NH", "NJ", "NM", "NY", "NC", "ND", "OH", "OK", "OR", "PA",
    "RI", "SC", "SD", "TN", "TX", "UT", "VT", "VA", "WA", "WV", "WI", "WY",
};

const char* const StateGroupMask[8] = {
    "",
    "00000000000000000000000000000000000000000000000000",
    "11111111111111111111111111111111111111111111111111",
    "00001011000011101011111010001101001011100000100110",
    "10010000110000000100000100000000100000010110010000",
    "00000011010000000001100000000101100001110000110000",
    "10000011110011001011110100001101101001110100110110",
    "01111100001100110000000011110010010110001011001001",
};

int StateIndexOf(std::string_view abbreviation) {
    if (abbreviation.size() != 2)
        return 0;
    auto up = [](char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; };
    for (int i = 1; i <= StateCount; ++i)
        if (up(abbreviation[0]) == StateAbbreviations[i][0] &&
            up(abbreviation[1]) == StateAbbreviations[i][1])
            return i;
    return 0;
}

}  // namespace ts
