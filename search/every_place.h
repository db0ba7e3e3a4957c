#pragma once
// Every place record of one state's file handed to a sink, in file order:
// for the passes that look at every place once for many questions at a time
// (a family tree's places, the places nearest a point).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/name_index.h"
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

// The county number and the position bytes of each place record of the
// state's file, in file order, for the passes that sum positions (the
// centre of a county or a state); the county table is engine.CountyTable's
// until the next call. False when the file is missing, empty or damaged.
bool ForEachPosition(const StateRef& state, const std::string& directory, EngineState& engine,
                     const std::function<void(int county, const uint8_t* position)>& each);

// A name a pass looks for: the places whose names, folded as the exact
// search folds them (FoldStoredName of CityExact), are foldedKey, or within
// nearLimit edits of it (EditDistance) when nearLimit is above 0.
// With match Spelled, the places whose names so folded are foldedKey once
// their blanks, hyphens and periods are left out ("MC LEAN" and "MCLEAN"
// for MCLEAN); with Beginning, those whose names so folded begin with it;
// with NearTrimmed, those within nearLimit edits of it once the blanks that
// end them are left out.
struct NameWanted {
    enum class Match { Equal, Spelled, Beginning, NearTrimmed };
    std::string foldedKey;
    int nearLimit = 0;
    Match match = Match::Equal;
};

// For the passes that look for a few names in a state (a family tree's
// places): hands the sink, in the order ForEachPlace would, the places that
// bear one of the names, found by the name index, then every place under
// each of its variant names (the sink compares those itself); used says
// whether the index fitted. When it did not, the sink has been handed
// nothing: call ForEachPlace. False when the sink stopped.
// With kind Cells, the names are the keys of the spatial index's cells.
bool ForEachPlaceNamed(const StateRef& state, const std::string& directory, EngineState& engine,
                       const std::vector<NameWanted>& names, MatchSink& sink, bool& used,
                       IndexKind kind = IndexKind::Names);

// The names a pass looks up in one of a state's indexes.
struct IndexLookup {
    IndexKind kind = IndexKind::Names;
    std::vector<NameWanted> names;
};

// As ForEachPlaceNamed, the places that the lookups find in their indexes
// (each once, however many find it), then every place under each of its
// variant names; used says whether every index fitted (and the records it
// names are few enough to be read one by one). A side file that is
// there but could not be read is reported after them, as ForEachPlace
// reports it.
bool ForEachPlaceLookedUp(const StateRef& state, const std::string& directory, EngineState& engine,
                          const std::vector<IndexLookup>& lookups, MatchSink& sink, bool& used);

// The keys of the cells of a state's spatial index that hold places, when
// the index fits; readable says whether the state's file could be read.
bool StateCells(const StateRef& state, const std::string& directory, EngineState& engine,
                std::vector<std::string>& cells, bool& readable);

// The limits of a state's places as its file's header gives them: false
// unless the file, its county table and its side files all open and the
// header was there whole (a pass over the state would then report nothing).
bool StatePlaceLimits(const StateRef& state, const std::string& directory, EngineState& engine,
                      StateLimits& limits);

// For the passes that look for names near a key: hands the sink, in the
// order ForEachPlace would, the places whose names folded as the exact
// search folds them are within limit edits of foldedKey (EditDistance),
// found by the name index, then every place under each of its variant
// names; used says whether the index fitted. When it did not, the sink has
// been handed nothing: call ForEachPlace. False when the sink stopped.
bool ForEachPlaceNear(const StateRef& state, const std::string& directory, EngineState& engine,
                      std::string_view foldedKey, int limit, MatchSink& sink, bool& used);

}  // namespace ts
