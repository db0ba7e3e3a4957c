#pragma once
// Which entries of the StateTable a data directory offers: the 50 states
// always (a missing file is a state not searched, and says so), DC and each
// territory only when its file is there, so that data of the 50 alone is
// searched and shown as it always was.
#include <string>

namespace ts {

// Whether the search of "all states" (and of any group) takes entry index.
bool StateOffered(const std::string& directory, int index);

}  // namespace ts
