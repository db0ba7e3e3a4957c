#pragma once
// Every place record of one state's file handed to a sink, in file order:
// for the passes that look at every place once for many questions at a time
// (a family tree's places, the places nearest a point).
#include <string>

#include "search/state_search.h"

namespace ts {

// Reads the state's file once and hands the sink a place record for each
// place, or a not-found record when the file is missing, empty or damaged.
// The places leave their feature ids and classes to Keep, which looks them
// up in the side files that fit for the places a sink keeps; after them, each place that has variant names comes again under
// each of them (MatchedName set).
// The records' county views point into engine.CountyTable, which keeps the
// state's counties until the next call. False when the sink stopped.
bool ForEachPlace(const StateRef& state, const std::string& directory, EngineState& engine,
                  MatchSink& sink);

}  // namespace ts
