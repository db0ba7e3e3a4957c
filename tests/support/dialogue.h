#pragma once
#include "tests/support/fixtures.h"

namespace ts::test {

// Runs the main loop until the script runs out (false) or the user quits (true).
inline bool RunDialogue(TestProgram& t) {
    try {
        SearchDialogue(t.p);
        return true;
    } catch (const ScriptExhausted&) {
        return false;
    }
}

}  // namespace ts::test
