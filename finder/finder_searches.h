#pragma once
// tws-find's searches, as rows of its command table run them: each check
// reads the command's words before any data is looked for (a usage error
// ends the program), each run searches and gives the exit status.
#include <string>

#include "common/states.h"
#include "finder/finder_run.h"

namespace ts {

// TYPE NAME: the seven searches by name.
void CheckNamedWords(const FinderOptions& opt);
int RunNamedCommand(FinderOptions& opt);
// near LATITUDE LONGITUDE RADIUS.
void CheckNearWords(const FinderOptions& opt);
int RunNearCommand(FinderOptions& opt);
// near-place NAME RADIUS.
void CheckNearPlaceWords(const FinderOptions& opt);
int RunNearPlaceCommand(FinderOptions& opt);

// The states of -s: a group takes DC and the territories it holds only
// where their files are; a state named is searched, or reported missing,
// either way. An unknown state is a usage error.
void ChooseStates(const std::string& choice, const std::string& dir,
                  bool flags[StateTableSize + 1]);

}  // namespace ts
