/*
 * Sets a folded key's edit allowance by its letter count: SPRINGFIELD has 11 letters and gets 2.
 */
#include "names/near_miss_rule.h"

#include <algorithm>

namespace ts {

int NearMissAllowance(std::string_view foldedKey) {
    const auto letters = std::count_if(foldedKey.begin(), foldedKey.end(),
                                       [](char c) { return c >= 'A' && c <= 'Z'; });
    return letters <= NearMissShortKeyLetters ? 1 : 2;
}

}  // namespace ts
