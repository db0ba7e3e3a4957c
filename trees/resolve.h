#pragma once
// Many places at once, as family trees write them, each answered with the
// one town it names, the towns it may name, or none: each state's places
// looked up in the indexes beside its file, or its file read once for all
// the places where they do not fit, with the same answers either way.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "search/match_record.h"
#include "trees/place_text.h"

namespace ts {

enum class ResolveStatus { Unique, Ambiguous, None, Outside };
// The step that found the answer; Empty when none was found; Chosen: the
// person's own choice, read from a choices file.
enum class ResolveHow { Empty, Exact, Variant, Soundex, Fuzzy, Chosen };
// What the answer is: a town, a county, a state, or (chosen) a position of
// the person's own.
enum class ResolveLevel { Town, County, State, Position };

// A county's or a state's answer: its position is the centre of its places.
struct AreaAnswer {
    int state = 0;       // StateTable index
    std::string county;  // as stored (code page 437); empty for a state
    double latitude = 0, longitude = 0;
    int places = 0;      // how many places its centre is taken over
};

struct ResolvedPlace {
    std::string place;  // as written (UTF-8)
    std::string form;   // the FORM that names its jurisdictions, if any
    ResolveStatus status = ResolveStatus::None;
    ResolveHow how = ResolveHow::Empty;
    ResolveLevel level = ResolveLevel::Town;
    unsigned flags = 0;                   // PlaceFlag bits: what a person should know
    std::vector<StoredMatch> candidates;  // towns, best first; one when unique
    std::vector<AreaAnswer> areas;        // counties or states, best first
    int uses = 1;                         // how often the file names the place
};

// The kinds of answer --gedcom-out writes beside those found exactly or by
// a former name: --accept soundex,fuzzy,state,county (state: a state's
// centre, or the one town of a name written without its state; county: the
// county of a town the data lacks).
enum AcceptKind : unsigned { AcceptSoundex = 1, AcceptFuzzy = 2, AcceptState = 4, AcceptCounty = 8 };
// A comma-separated list of kinds; false with the reason for a word that is none.
bool ParseAccept(std::string_view list, unsigned& accept, std::string& why);

// The sounds-like codes the resolver compares: by default the program's own
// Soundex and the National Archives' (a census index may have coded a name
// either way); one scheme when it is chosen.
enum class SoundsLikeCodes { ClassicAndNara, Classic, Nara, DaitchMokotoff };

// Whether --gedcom-out writes the answer's position, and the position.
bool WrittenPosition(const ResolvedPlace& a, unsigned accept, double& latitude,
                     double& longitude);
// A place text with the blanks and tabs at its ends trimmed, as the answers
// hold it.
std::string TrimmedPlace(std::string_view s);

// The place as a standard four-part text ("Sherman, Grayson, Texas, United
// States"; a county or a state with the parts above it); empty when the
// answer is not unique.
std::string StandardText(const ResolvedPlace& a);

const char* StatusWord(ResolveStatus s);
const char* LevelWord(ResolveLevel l);
const char* HowWord(ResolveHow h);

// The form in which the resolver compares two names (a town's or a
// county's, code page 437): every comparison of names goes through it.
void ComparisonFormInto(std::string& out, std::string_view cp437Name);
std::string ComparisonForm(std::string_view cp437Name);


// A place as it stands in a file, and its FORM.
struct PlaceInput {
    std::string text;
    std::string form;
    // The years of the dated events the place is written for, earliest and
    // latest (0: no dated event); a distinct place spans all its uses.
    int firstYear = 0;
    int lastYear = 0;
};

struct GedcomFile;
// The places of a GEDCOM file in file order, each with its FORM and the
// years of the DATE beside it in its event (ReadGedcomDate's earliest and
// latest; a date open at one end, BEF 1820, gives its one year to both).
std::vector<PlaceInput> GedcomPlaceInputs(const GedcomFile& file);

// The distinct places (by their text, blanks trimmed, empty ones left out) in
// the order they first appear.
std::vector<PlaceInput> DistinctPlaces(const std::vector<PlaceInput>& all);

struct ResolveStats {
    int statesRead = 0;
    int64_t bytesRead = 0;
    std::vector<int> missingStates;  // the states (StateTable index) whose file is missing
    std::vector<std::string> unreadable;     // files there that could not be opened, and why
};

// Resolves each place, jobs states at a time (the answers are the same for
// any number). A state whose indexes fit is read by lookups: the tree's
// names, then the sound codes and the near names of those not found; its
// file is read whole only for the centres of the counties or of the state
// that an answer may take. A state whose indexes do not fit (or would name
// more records than the file holds bytes to read) is read once, whole.
// progress, when given, hears of each state done (done, total).
std::vector<ResolvedPlace> ResolvePlaces(const std::vector<PlaceInput>& places,
                                         const std::string& directory,
                                         ResolveStats* stats = nullptr,
                                         const std::function<void(int, int)>& progress = {},
                                         int jobs = 1,
                                         SoundsLikeCodes sounds = SoundsLikeCodes::ClassicAndNara);

// How near two names are, 0 to 1 (Jaro-Winkler over their comparison
// forms); a name found by sound or as a near miss below NearNameSimilarity
// is never unique.
double NameSimilarity(std::string_view a, std::string_view b);
constexpr double NearNameSimilarity = 0.84;

// The answers as CSV (RFC 4180, CRLF) and as a JSON array; a state's
// centre is given only when accept has AcceptState.
std::string ResolvedCsv(const std::vector<ResolvedPlace>& answers, unsigned accept = 0);
std::string ResolvedJson(const std::vector<ResolvedPlace>& answers, unsigned accept = 0);
// One JSON object a line.
std::string ResolvedNdjson(const std::vector<ResolvedPlace>& answers, unsigned accept = 0);
// The review file of the answers, no choices kept (ReviewTable in
// trees/review.h).
std::string ReviewList(const std::vector<ResolvedPlace>& answers, unsigned accept = 0);

// The most distinct places one run resolves: resolve holds about 2.5 KB
// for each (its readings, keys and candidates), so this bounds it near
// 600 MB; a tree of a million people names far fewer places.
constexpr size_t MaxDistinctPlaces = 250000;

// The states without a file in one line, and each file that could not be
// read, on standard error; false when the answers are not whole.
bool ReportResolveStats(const ResolveStats& stats);

struct ResolveOptions {
    std::string format = "csv";  // csv, json or ndjson
    std::string gedcomOut;       // the GEDCOM copy with positions, if wanted
    int jobs = 1;                // state files read at a time
    unsigned accept = 0;         // AcceptKind bits
    bool review = false;         // the review list instead of the answers
    std::string choices;         // the choices file to apply (and keep, with review)
    SoundsLikeCodes sounds = SoundsLikeCodes::ClassicAndNara;
};

// tws-find resolve: FILE (a GEDCOM file or a list of places, - for standard
// input), the answers on standard output, and with a gedcomOut the GEDCOM
// file's copy with positions. The exit status.
int RunResolve(const std::string& file, const std::string& directory, const ResolveOptions& options);

}  // namespace ts
