#pragma once
// The one line every command gives for the states it could not search for
// want of a file, rather than a line a state.
#include <string>

#include "common/states.h"

namespace ts {

// "no state file for 2 states: AL WY" (in StateTable order), or "" when
// missing(i), i from 1 to StateTableSize, holds for none.
template <typename Missing>
std::string NoStateFileNotice(Missing missing) {
    const std::string names = SelectedStatesText(missing);
    int count = 0;
    for (int i = 1; i <= StateTableSize; ++i) count += missing(i) ? 1 : 0;
    if (count == 0)
        return {};
    return "no state file for " + std::to_string(count) + (count == 1 ? " state:" : " states:") +
           names;
}

}  // namespace ts
