#pragma once
#include <string>

namespace ts {

// Today's local date as MM-DD-YYYY.
std::string TodayMmDdYyyy();

}  // namespace ts
