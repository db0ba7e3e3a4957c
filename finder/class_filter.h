#pragma once
// tws-find --class: the feature classes a search keeps, from the ids side
// file beside each state file. A place without a class (no side file, or
// one that does not fit) is not of any class asked for.
#include <string>
#include <string_view>
#include <vector>

#include "search/match_record.h"

namespace ts {

struct ClassFilter {
    std::vector<std::string> classes;  // lower case; empty: every place
};

void AddClass(ClassFilter& filter, std::string_view name);
// Whether the record goes out: counties and not-found states always do.
bool ClassKept(const ClassFilter& filter, const MatchRecord& r);

}  // namespace ts
