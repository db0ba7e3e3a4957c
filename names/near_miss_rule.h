#pragma once
// The one near-miss rule, for tws-find's suggestions (and --fuzzy) and the
// resolver's fuzzy step alike: a folded name is a near miss of a folded key
// when their edit distance (EditDistance, names/phonetic.h) is within the
// key's allowance.
#include <string_view>

namespace ts {

// A key of up to this many letters allows one edit; a longer key two.
inline constexpr int NearMissShortKeyLetters = 8;

// The edit distance allowed for a folded key: its letters A to Z are
// counted (blanks, full stops and the like are not), 1 up to
// NearMissShortKeyLetters, 2 beyond.
int NearMissAllowance(std::string_view foldedKey);

}  // namespace ts
