#pragma once
// One state's file searched for one query; every match is a record handed
// to a sink, which says whether the search goes on. The interactive run's
// sink shows and stores the records' lines; the finder's prints or collects
// them.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/search_types.h"
#include "search/coordinates.h"
#include "search/match_record.h"
#include "names/phonetic.h"
#include "records/record_reader.h"
#include "records/state_header.h"

namespace ts {

// What a run searches for, fixed for the whole run.
struct SearchQuery {
    int SearchType = CityExact;
    std::string SearchKey;  // trimmed and upper-cased, never empty
    int KeyInitial = 0;
    std::string KeySoundex;
    // The sound code the sounds-like searches compare by.
    SoundexScheme Scheme = SoundexScheme::Classic;
    // The key in folded form: without " (HISTORICAL)" for the exact and
    // sounds-like searches, without the county word for the county searches;
    // empty when nothing of the key is left to compare.
    std::string FoldedKey;
    // Whether FoldedKey is the SearchKey itself: a name that folds to itself
    // then matches folded exactly when its bytes match.
    bool KeyFoldsToItself = false;
    // The folded key's codes under the scheme.
    std::vector<std::string> FoldedCodes;
    // SearchType 5: the centre, its box and the radius; made by
    // AimAtCoordinates or AimAtPlace.
    SearchCenter Center;
    SearchBox Box;
    int SearchRadius = 0;
    int RadiusSquared = 0;
    std::string CoordinateText;  // ddmmssN dddmmssW
    // Around a named place: the chosen place, shown first, which the
    // distance search does not post a second time.
    bool HasCentrePlace = false;
    // The feature ids and classes of the places, from the side files: only
    // for the outputs that print them or filter by them.
    bool WantsFeatureFacts = false;
    StoredMatch CentrePlace;
};

// Whether a place name matches an exact, sounds-like or partial search of
// places as the search compares the names it reads (the initial's group
// included); the variant names are compared by it.
bool PlaceNameMatches(const SearchQuery& q, const uint8_t* name, int length);

// Fills KeyInitial, KeySoundex, FoldedKey and FoldedCodes from the SearchKey,
// the SearchType and the Scheme.
void PrepareQuery(SearchQuery& q);

// The search around a centre, for the program and the finder alike. Around
// typed coordinates (normalised: 6 digits latitude, S after them south of the
// equator; 7 digits longitude):
void AimAtCoordinates(SearchQuery& q, std::string_view latitude, std::string_view longitude,
                      int radius);
// Around a place the user chose:
void AimAtPlace(SearchQuery& q, const StoredMatch& place, int radius);

// How a run over the chosen states ended.
struct SearchTotals {
    bool completed = true;  // false: the sink stopped it
};

// Where the records of a search go, in the order of a search of one state
// after another: Begin as a state's records begin, Matched for each record
// (false stops the search), Missing for a state whose file is missing,
// empty or damaged (with the errno of a file that is there but could not
// be opened), Finish when the run's states are done.
class MatchSink {
public:
    virtual ~MatchSink() = default;
    virtual void Begin(const StateRef&) {}
    // A place or a county; false stops the search.
    virtual bool Matched(const MatchRecord& r) = 0;
    // A sink that lists the not-found lines among the matches (the match
    // list does) takes them as records: that is what it gets unless it says
    // otherwise.
    virtual bool Missing(const StateRef& state, int systemError);
    virtual void Finish(const SearchTotals&) {}
};

// Kept from state to state: the county table of the state being searched and
// the reader's buffer.
struct EngineState {
    std::vector<std::string> CountyTable;  // entry 0 unused
    FileSource file;
    // Bytes fetched from the system, for the measurements: of the state
    // files, and of the side files beside them.
    int64_t bytesRead = 0;
    int64_t sideBytesRead = 0;
    // Of the state files again, to check their bytes where a side file's
    // stamp differs from the file's (a copied data directory).
    int64_t checkBytesRead = 0;
};

// The folded form of the key for a SearchType, as PrepareQuery sets it.
std::string FoldedKeyFor(int searchType, std::string_view key);

// Whether a name matches the query by the rules of its SearchType alone,
// without the sort order of the file: the exact, sounds-like and partial
// comparisons of place and county names (types 1 to 3 and 6 to 8; a county
// name for type 4). The searches give the same answer for every name they
// look at.
bool NameMatches(const SearchQuery& q, std::string_view name);

// Whether a search reads every place record of each state's file (no
// group by initial holds its matches): the searches worth several states at
// a time.
bool ReadsEveryRecord(const SearchQuery& q);

// Searches one state's file; false when the sink stopped the search.
bool SearchStateFile(const SearchQuery& q, const StateRef& state, const std::string& directory,
                     EngineState& engine, MatchSink& sink);

}  // namespace ts
