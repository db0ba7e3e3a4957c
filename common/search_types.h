#pragma once
// The eight searches by their numbers, which the menus, the tables and the
// reports use as they stand.

namespace ts {

enum SearchType : int {
    CityExact = 1,
    CitySounds = 2,
    CityPartial = 3,
    CountyCities = 4,
    CitiesNear = 5,
    CountyExact = 6,
    CountySounds = 7,
    CountyPartial = 8,
};

// The searches whose subject is a place ("City"): the name searches and the
// search around a centre.
inline bool IsPlaceSearch(int t) {
    return t <= CityPartial || t == CitiesNear;
}

}  // namespace ts
