#pragma once
// The eight searches by their numbers, which the menus, the tables and the
// reports use as they stand; their traits are the rows of SearchTypes
// (search/search_type_info.h).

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

}  // namespace ts
