#pragma once
// Many places at once, as family trees write them, each answered with the
// one town it names, the towns it may name, or none: the state files read
// once each for all the places.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/match_record.h"
#include "tools/place_text.h"

namespace ts {

enum class ResolveStatus { Unique, Ambiguous, None, Outside };
// The step that found the towns; Empty when none was found.
enum class ResolveHow { Empty, Exact, Variant, Soundex, Fuzzy };

struct ResolvedPlace {
    std::string place;  // as written (UTF-8)
    std::string form;   // the FORM that names its jurisdictions, if any
    ResolveStatus status = ResolveStatus::None;
    ResolveHow how = ResolveHow::Empty;
    std::vector<StoredMatch> candidates;  // best first; one when unique
};

const char* StatusWord(ResolveStatus s);
const char* HowWord(ResolveHow h);

// The form in which the resolver compares two names (a town's or a
// county's, code page 437): every comparison of names goes through it.
void ComparisonFormInto(std::string& out, std::string_view cp437Name);
std::string ComparisonForm(std::string_view cp437Name);

// The distance within which a name counts as a near miss of key.
int NearMissLimit(std::string_view key);

// A place as it stands in a file, and its FORM.
struct PlaceInput {
    std::string text;
    std::string form;
};

// The distinct places (by their text, blanks trimmed, empty ones left out) in
// the order they first appear.
std::vector<PlaceInput> DistinctPlaces(const std::vector<PlaceInput>& all);

struct ResolveStats {
    int statesRead = 0;
    int64_t bytesRead = 0;
    std::vector<std::string> missingStates;  // the not-found lines of missing files
};

// Resolves each place; every state file is read at most once, jobs of them
// at a time (the answers are the same for any number). progress, when given,
// hears of each state file read (done, total).
std::vector<ResolvedPlace> ResolvePlaces(const std::vector<PlaceInput>& places,
                                         const std::string& directory,
                                         ResolveStats* stats = nullptr,
                                         const std::function<void(int, int)>& progress = {},
                                         int jobs = 1);

// The answers as CSV (RFC 4180, CRLF) and as a JSON array.
std::string ResolvedCsv(const std::vector<ResolvedPlace>& answers);
std::string ResolvedJson(const std::vector<ResolvedPlace>& answers);

// tws-find resolve: FILE (a GEDCOM file or a list of places, - for standard
// input), the answers in format (csv or json) on standard output, and with
// gedcomOut the GEDCOM file's copy with positions; jobs state files read at
// a time. The exit status.
int RunResolve(const std::string& file, const std::string& directory, const std::string& format,
               const std::string& gedcomOut, int jobs);

}  // namespace ts
