// tws-find: the program's searches from the command line, one line per match.
#include <malloc.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "common/command_line.h"
#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/data_directory.h"
#include "platform/output_channel.h"
#include "platform/processors.h"
#include "search/coordinates.h"
#include "search/match_list.h"
#include "search/name_fold.h"
#include "search/offered_states.h"
#include "search/phonetic.h"
#include "search/parallel_search.h"
#include "search/search_type_info.h"
#include "search/state_file_format.h"
#include "search/state_search.h"
#include "tools/class_filter.h"
#include "tools/finder_formats.h"
#include "tools/map_formats.h"
#include "tools/near_miss.h"
#include "tools/nearest.h"
#include "tools/resolve.h"
#include "tools/resolved_maps.h"

namespace {

const char* const Usage =
    "usage: tws-find [-d DIR] [-s STATES] [--format F] [--sort K] [--limit N] [--report] [--cp437] "
    "TYPE NAME\n"
    "       tws-find [-d DIR] [-s STATES] [--format F] [--sort K] [-j N] [--limit N] [--report]\n"
    "                [--cp437] near LATITUDE LONGITUDE RADIUS\n"
    "       tws-find [-d DIR] [-s STATES] [--pick N] [--format F] [--sort K] [-j N] [--limit N]\n"
    "                [--report] [--cp437] near-place NAME RADIUS\n"
    "       tws-find [-d DIR] [--format csv|json|ndjson|webtrees|kml|gpx|svg] [--gedcom-out OUT]\n"
    "                [--accept KINDS] [--review] [--soundex S] resolve FILE\n"
    "       tws-find [-d DIR] [-s STATES] [--class NAME] [--limit N] [--format F]\n"
    "                nearest LATITUDE LONGITUDE [COUNT]\n"
    "       tws-find [--soundex S] code NAME...\n"
    "       tws-find --help | --version\n"
    "TYPE: city, city-sounds, city-partial, county-cities, county, county-sounds, county-partial\n"
    "code: each NAME and its sound code, a tab between\n"
    "--soundex S: the sound code of the sounds-like searches and of code: classic (the\n"
    "program's own, the default), nara (the National Archives') or dm (Daitch-Mokotoff)\n"
    "--fuzzy: a city or county search that finds nothing gives its near misses as the results\n"
    "--limit N: at most N lines; --pick N: the Nth place of that name as the centre\n"
    "--report: the report the program saves; --cp437: names in and out as code page 437\n"
    "--gedcom-out OUT (resolve): a copy of the GEDCOM file with the positions found\n"
    "-s STATES (or --states): comma-separated abbreviations, or all, union, confederate,\n"
    "colonies, east, west; the 50 states and DC, AS, GU, MP, PR, VI: all takes the six where\n"
    "their files are, union and east DC, east PR and VI, west AS, GU and MP\n"
    "LATITUDE ddmmss or ddmm; LONGITUDE dddmmss, dddmm, ddmmss or ddmm; RADIUS 2 to 99 miles;\n"
    "either may end in its hemisphere as the lines print them: 141641S 1704209W\n"
    "--class NAME (repeatable, any case): only places of that GNIS feature class, as the\n"
    "TWS.XX.ids files beside the state files give it; a place without a class is left out\n"
    "-j N (or --jobs N): N states searched at a time (default: the usable processors; fewer\n"
    "when the system gives fewer threads); the output is the same\n"
    "--accept soundex,fuzzy,state: resolve's --gedcom-out also writes those answers;\n"
    "--review: the places of FILE a person should look at, most used first\n"
    "--format text (the lines), csv, json, geojson, kml, gpx or svg (a map picture); --sort\n"
    "distance (near searches), name or state\n"
    "LATITUDE and LONGITUDE may also be decimal degrees: 39.7403 -104.9842, or 39.7403N 104.9842W\n"
    "-h, --help: this text; -V, --version: the version and licence\n"
    "-d DIR (or --data DIR): the state files' directory; otherwise TOWNSCOPE_DATA, the current\n"
    "directory when it holds one, $XDG_DATA_HOME/townscope, ../share/townscope beside the\n"
    "program's bin directory, each townscope folder of $XDG_DATA_DIRS (/usr/local/share:/usr/share).\n"
    "Exit status: 0 something found, 1 nothing found, 2 usage or input error.\n";

const char* const Examples =
    "Examples:\n"
    "  tws-find city-sounds smith -s colonies\n"
    "  tws-find near 400215 1051809 10\n"
    "  tws-find --format csv --sort distance near 39.7403 -104.9842 15\n"
    "  tws-find --format geojson -s co city-partial ville > ville.geojson\n"
    "  tws-find --format svg city springfield > springfield.svg\n"
    "  tws-find -s mn --pick 2 near-place \"Saint Paul\" 10\n";

struct Options {
    std::string dir;  // empty: the data-directory order
    std::string states = "all";
    long long limit = -1;
    long long pick = 0;
    bool report = false;
    bool fuzzy = false;  // an exact search that finds nothing gives its near misses
    bool cp437 = false;
    bool toTerminal = false;  // standard output is a terminal
    std::string format = "text";
    std::string sort;  // empty: the order of the run
    std::string gedcomOut;  // resolve: the GEDCOM copy with positions
    unsigned accept = 0;    // resolve: the kinds of guess the copy may hold too
    bool review = false;    // resolve: the review list instead of the answers
    bool schemeGiven = false;
    int jobs = 0;      // states searched at a time; 0: the processors it may use
    ts::SoundexScheme scheme = ts::SoundexScheme::Classic;
    ts::ClassFilter classes;
    std::vector<std::string> words;
};

[[noreturn]] void Fail(const std::string& message) {
    std::fprintf(stderr, "tws-find: %s\n", message.c_str());
    std::exit(2);
}

// Digits only: no blanks, no sign, nothing the C library would skip.
bool WholeNumber(const std::string& s, long long& out) {
    if (!ts::AllDigits(s))
        return false;
    errno = 0;
    out = std::strtoll(s.c_str(), nullptr, 10);
    return errno == 0;
}

// Output cut short is a failure, never a quiet success. Other threads may
// still be searching: the program ends at once.
[[noreturn]] void CannotWrite(int error) {
    std::fprintf(stderr, "tws-find: cannot write to standard output: %s\n",
                 std::strerror(error != 0 ? error : EIO));
    std::_Exit(2);
}

void WriteOut(std::string_view bytes) {
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size())
        CannotWrite(errno);
}

// The last buffered bytes and the close itself can fail too (a full disk
// often shows only there).
int FinishOutput(int status) {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        CannotWrite(errno);
    if (std::fclose(stdout) != 0)
        CannotWrite(errno);
    return status;
}

// The states without a usable file, in one line rather than one a state.
void ReportMissingStates(const bool missing[ts::StateTableSize + 1]) {
    std::string names;
    int count = 0;
    for (int i = 1; i <= ts::StateTableSize; ++i)
        if (missing[i]) {
            names += std::string(" ") + ts::StateAbbreviations[i];
            ++count;
        }
    if (count > 0)
        std::fprintf(stderr, "tws-find: no state file for %d state%s:%s\n", count,
                     count == 1 ? "" : "s", names.c_str());
}

// The states whose files are there but could not be read, in one line;
// true when there was one.
bool ReportUnreadableStates(const int unreadable[ts::StateTableSize + 1]) {
    std::string names;
    int count = 0, error = 0;
    for (int i = 1; i <= ts::StateTableSize; ++i)
        if (unreadable[i] != 0) {
            names += std::string(" ") + ts::StateAbbreviations[i];
            ++count;
            error = error != 0 ? error : unreadable[i];
        }
    if (count > 0)
        std::fprintf(stderr,
                     "tws-find: cannot read the files of %d state%s (%s), the answer is not "
                     "whole:%s\n",
                     count, count == 1 ? "" : "s", std::strerror(error), names.c_str());
    return count > 0;
}

// One line as it goes out. Raw code page 437 only to a file or a pipe: a
// terminal would act on the control bytes of a name.
void AppendLine(const Options& opt, std::string& out, std::string_view line) {
    if (!opt.cp437)
        ts::AppendUtf8FromCp437(out, line);
    else if (opt.toTerminal)
        out += ts::ShowControlBytes(line);
    else
        out += line;
    out += '\n';
}

// Prints the matches' lines as they come, or keeps the matches for a report
// or for the formats written at the end.
struct FinderSink : ts::MatchSink {
    const Options& opt;
    ts::MatchList stored;
    long long printed = 0;
    long long found = 0;
    bool numbered = false;
    std::vector<ts::StoredMatch> candidates;
    bool missing[ts::StateTableSize + 1] = {};  // states whose file was not there
    // The errno of each state whose file, or a side file, is there but could
    // not be opened: the answer is incomplete, which is an error.
    int unreadable[ts::StateTableSize + 1] = {};

    explicit FinderSink(const Options& o) : opt(o) { ts::ResetMatchList(stored); }
    bool Collecting() const { return opt.format != "text" || !opt.sort.empty(); }
    // Sorting needs every match; otherwise the search ends at the limit.
    bool LimitReached() const {
        return opt.limit >= 0 && opt.sort.empty() && printed >= opt.limit;
    }

    // The lines go out in large blocks.
    static constexpr size_t OutputBlock = 256 * 1024;
    std::string out;
    std::string line;
    void Flush() {
        WriteOut(out);
        out.clear();
    }
    // Matches kept for a format other than text or for sorting: written at the end.
    std::vector<ts::StoredMatch> collected;

    bool Emit(const ts::MatchRecord& r) {
        if (LimitReached())
            return false;
        ++printed;
        if (Collecting())
            collected.push_back(ts::Keep(r));
        else if (opt.report)
            ts::StoreMatch(stored, r);
        else {
            ts::MatchLineInto(line, r);
            AppendLine(opt, out, line);
            if (out.size() >= OutputBlock)
                Flush();
        }
        return !LimitReached();
    }
    bool Matched(const ts::MatchRecord& r) override {
        if (r.Kind == ts::MatchKind::StateNotFound && r.SystemError != 0) {
            unreadable[ts::StateIndexOf(r.State->abbreviation)] = r.SystemError;
            return true;
        }
        if (r.Kind == ts::MatchKind::StateNotFound) {
            missing[ts::StateIndexOf(r.State->abbreviation)] = true;
            if (opt.report && !numbered)
                ts::StoreMatch(stored, r);
            return true;
        }
        if (!ts::ClassKept(opt.classes, r))
            return true;
        ++found;
        if (numbered) {
            candidates.push_back(ts::Keep(r));
            return true;
        }
        return Emit(r);
    }
};

// A group takes DC and the territories it holds only where their files are;
// a state named is searched, or reported missing, either way.
void ChooseStates(const std::string& choice, const std::string& dir,
                  bool flags[ts::StateTableSize + 1]) {
    static const struct {
        const char* name;
        int group;
    } groups[] = {{"all", 2},      {"union", 3}, {"confederate", 4},
                  {"colonies", 5}, {"east", 6},  {"west", 7}};
    const std::string lower = ts::LowerAz(choice);
    for (int i = 1; i <= ts::StateTableSize; ++i) flags[i] = false;
    for (const auto& g : groups)
        if (lower == g.name) {
            for (int i = 1; i <= ts::StateTableSize; ++i)
                flags[i] = ts::StateGroupMask[g.group][i - 1] == '1' && ts::StateOffered(dir, i);
            return;
        }
    size_t start = 0;
    while (start <= choice.size()) {
        size_t comma = choice.find(',', start);
        if (comma == std::string::npos)
            comma = choice.size();
        const std::string abbr = ts::TrimBlanks(choice.substr(start, comma - start));
        const int index = ts::StateIndexOf(abbr);
        if (index == 0)
            Fail("unknown state '" + abbr + "' (use abbreviations like CO,NM or a group name)");
        flags[index] = true;
        start = comma + 1;
    }
}

// A name as typed in the shell: UTF-8 turned into the files' code page 437,
// unless --cp437 says the bytes are code page 437 already.
std::string NameArgument(const Options& opt, const std::string& text) {
    if (opt.cp437)
        return ts::TrimBlanks(text);
    bool cut = false;
    return ts::Cp437Name(text, text.size() + 1, cut);
}

int Radius(const std::string& text) {
    long long r = 0;
    if (!WholeNumber(text, r) || r < 2 || r > 99)
        Fail("radius must be a whole number from 2 to 99 miles");
    return static_cast<int>(r);
}

// A KML, GPX or SVG file of the records, titled with the search as typed.
std::string MapFileOut(const Options& opt, const std::vector<ts::FoundRecord>& records) {
    std::string title = "tws-find";
    for (const std::string& w : opt.words) title += " " + w;
    size_t places = 0;
    for (const ts::FoundRecord& r : records) places += r.place ? 1 : 0;
    std::string warning;
    const std::string out = ts::MapFileOf(
        opt.format, records,
        {title, std::to_string(places) + (places == 1 ? " place found" : " places found")},
        ts::OutlinesForFormat(opt.format, opt.dir, warning));
    if (!warning.empty())
        std::fprintf(stderr, "tws-find: %s\n", warning.c_str());
    return out;
}

// The collected matches sorted, cut to the limit, in the chosen format.
void WriteCollected(const Options& opt, int searchType, const std::string& centre,
                    const std::vector<ts::StoredMatch>& matches) {
    const bool countyLines = !ts::InfoOf(searchType).MatchesPlaces;
    const bool near = ts::InfoOf(searchType).Subject == ts::SearchSubject::Positions;
    struct Item {
        const ts::StoredMatch* match;
        ts::FoundRecord record;
    };
    std::vector<Item> items;
    for (const ts::StoredMatch& m : matches) {
        Item it{&m, ts::FoundFrom(ts::View(m))};
        if (near)
            ts::MeasureFrom(it.record, ts::DecimalOfDdmmss(centre.substr(0, 7), true),
                            ts::DecimalOfDdmmss(centre.substr(8, 7), false));
        items.push_back(std::move(it));
    }
    if (opt.sort == "distance")
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.record.distanceMiles < b.record.distanceMiles;
        });
    else if (opt.sort == "name")
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            const std::string& x = countyLines ? a.record.county : a.record.name;
            const std::string& y = countyLines ? b.record.county : b.record.name;
            return ts::UpperAz(x) < ts::UpperAz(y);
        });
    else if (opt.sort == "state")
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            return a.record.state < b.record.state;
        });
    if (opt.limit >= 0 && static_cast<long long>(items.size()) > opt.limit)
        items.resize(static_cast<size_t>(opt.limit));
    std::string out;
    if (opt.format == "text") {
        for (const Item& it : items) AppendLine(opt, out, ts::MatchLine(ts::View(*it.match)));
    } else {
        std::vector<ts::FoundRecord> records;
        for (const Item& it : items) records.push_back(it.record);
        if (ts::IsMapFormat(opt.format))
            out = MapFileOut(opt, records);
        else
            out = opt.format == "csv"    ? ts::CsvOf(records, !countyLines, near)
                  : opt.format == "json" ? ts::JsonOf(records, !countyLines, near)
                                         : ts::GeoJsonOf(records, near);
    }
    WriteOut(out);
}

// A centre whose search area meets the limits of no state file there is
// (a wrong sign of a decimal longitude is the usual cause).
bool OutsideEveryState(const ts::SearchBox& box, const std::string& dir) {
    bool anyFile = false;
    for (int i = 1; i <= ts::StateTableSize; ++i) {
        const std::string path = dir + "/TWS." + ts::StateAbbreviations[i];
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        uint8_t h[ts::HeaderSize];
        const bool whole = read(fd, h, sizeof h) == static_cast<ssize_t>(sizeof h);
        close(fd);
        const ts::StateHeader header = ts::DecodeStateHeader(h, whole ? ts::HeaderSize : 0);
        if (!header.HasCounties())
            continue;
        anyFile = true;
        if (ts::BoxOverlaps(box, header.Limits))
            return false;
    }
    return anyFile;
}

void SayWhenOutsideEveryState(const ts::SearchBox& box, const std::string& dir,
                              const std::string& typed) {
    if (OutsideEveryState(box, dir))
        std::fprintf(stderr,
                     "tws-find: %s lies outside every state's limits (west longitudes are "
                     "negative in decimal degrees, positive in the ddmmss form)\n",
                     typed.c_str());
}

// The options by name, read the GNU way.
enum OptionId { OptData = 1, OptStates, OptLimit, OptPick, OptFormat, OptSort, OptJobs, OptReport,
                OptCp437, OptHelp, OptVersion, OptSoundex, OptGedcomOut, OptClass, OptFuzzy,
                OptAccept, OptReview };
const std::vector<ts::OptionSpec> OptionTable = {
    {"data", 'd', true, OptData},       {"states", 's', true, OptStates},
    {"limit", 0, true, OptLimit},       {"pick", 0, true, OptPick},
    {"format", 0, true, OptFormat},     {"sort", 0, true, OptSort},
    {"jobs", 'j', true, OptJobs},       {"report", 0, false, OptReport},
    {"cp437", 0, false, OptCp437},      {"help", 'h', false, OptHelp},
    {"version", 'V', false, OptVersion}, {"soundex", 0, true, OptSoundex},
    {"gedcom-out", 0, true, OptGedcomOut}, {"class", 0, true, OptClass},
    {"fuzzy", 0, false, OptFuzzy},      {"accept", 0, true, OptAccept},
    {"review", 0, false, OptReview}};

// One option into the options; --help and --version end the program here.
void TakeOption(Options& opt, const ts::GivenOption& o) {
    const std::string& v = o.value;
    switch (o.id) {
        case OptHelp:
            WriteOut(Usage);
            WriteOut(Examples);
            std::exit(FinishOutput(0));
        case OptVersion:
            WriteOut(std::string("tws-find ") + TOWNSCOPE_VERSION + "\n" TOWNSCOPE_LICENCE "\n");
            std::exit(FinishOutput(0));
        case OptData: opt.dir = v; break;
        case OptStates: opt.states = v; break;
        case OptLimit:
            if (!WholeNumber(v, opt.limit) || opt.limit < 1)
                Fail("--limit needs a number of lines from 1");
            break;
        case OptPick:
            if (!WholeNumber(v, opt.pick) || opt.pick < 1)
                Fail("--pick needs a line number from 1");
            break;
        case OptFormat:
            opt.format = v;
            if (v != "text" && v != "csv" && v != "json" && v != "geojson" && v != "ndjson" &&
                !ts::IsResolvedMapFormat(v))
                Fail("--format is text, csv, json, geojson, ndjson, kml, gpx, svg or webtrees");
            break;
        case OptSort:
            opt.sort = v;
            if (v != "distance" && v != "name" && v != "state")
                Fail("--sort is distance, name or state");
            break;
        case OptJobs: {
            long long j = 0;
            if (!WholeNumber(v, j) || j < 1 || j > 64)
                Fail("-j needs a number of threads from 1 to 64");
            opt.jobs = static_cast<int>(j);
            break;
        }
        case OptSoundex:
            if (!ts::ParseSoundexScheme(v, opt.scheme))
                Fail("--soundex is classic, nara or dm");
            opt.schemeGiven = true;
            break;
        case OptAccept: {
            std::string why;
            if (!ts::ParseAccept(v, opt.accept, why))
                Fail(why);
            break;
        }
        case OptReview: opt.review = true; break;
        case OptGedcomOut: opt.gedcomOut = v; break;
        case OptClass: ts::AddClass(opt.classes, v); break;
        case OptReport: opt.report = true; break;
        case OptFuzzy: opt.fuzzy = true; break;
        case OptCp437: opt.cp437 = true; break;
        default: break;
    }
}

// tws-find resolve FILE with the options that apply to it.
int RunResolveCommand(const Options& opt) {
    ts::ResolveOptions r;
    r.format = opt.format == "text" ? "csv" : opt.format;
    if (r.format == "geojson")
        Fail("resolve writes csv, json, ndjson, webtrees, kml, gpx or svg");
    r.gedcomOut = opt.gedcomOut;
    r.accept = opt.accept;
    r.review = opt.review;
    r.jobs = opt.jobs > 0 ? opt.jobs : ts::UsableProcessors();
    if (opt.schemeGiven)
        r.sounds = opt.scheme == ts::SoundexScheme::Nara ? ts::SoundsLikeCodes::Nara
                   : opt.scheme == ts::SoundexScheme::DaitchMokotoff
                       ? ts::SoundsLikeCodes::DaitchMokotoff
                       : ts::SoundsLikeCodes::Classic;
    return ts::RunResolve(opt.words[1], opt.dir, r);
}

Options ReadOptions(int argc, char** argv) {
    const ts::CommandLine line = ts::ReadCommandLine(argc, argv, OptionTable);
    if (!line.error.empty())
        Fail(line.error + " (see --help)");
    Options opt;
    for (const ts::GivenOption& o : line.options) TakeOption(opt, o);
    opt.words = line.words;
    opt.toTerminal = isatty(STDOUT_FILENO);
    return opt;
}

// The data directory found, and the options that do not go together refused.
void CheckOptions(Options& opt) {
    const ts::DataDirectoryChoice data = ts::FindDataDirectory(opt.dir);
    if (data.directory.empty())
        Fail(ts::NoStateFilesMessage(data));
    opt.dir = data.directory;
    struct stat st {};
    if (stat(opt.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        Fail("no such directory: " + opt.dir);
    // A named directory without one state file is a mistake, not "nothing found".
    if (!ts::HoldsStateFiles(opt.dir))
        Fail(ts::NoStateFilesMessage(data));
    const std::string& kind = opt.words[0];
    const bool aroundCentre = kind == "near" || kind == "near-place";
    if (opt.sort == "distance" && !aroundCentre)
        Fail("--sort distance is for near and near-place");
    if (opt.report && (opt.format != "text" || !opt.sort.empty()))
        Fail("--report writes the report as it is: no --format or --sort with it");
    const int named = ts::SearchTypeOfCommand(kind);
    if ((opt.format == "geojson" || opt.format == "kml" || opt.format == "gpx") && named != 0 &&
        !ts::InfoOf(named).MatchesPlaces)
        Fail("county searches have no positions for GeoJSON, KML or GPX; use csv, json or svg");
    if (opt.format == "webtrees" && kind != "resolve")
        Fail("--format webtrees is for resolve: the places of a tree");
}

int Jobs(const Options& opt) {
    return opt.jobs > 0 ? opt.jobs : ts::UsableProcessors();
}

// One run of the finder: the query it builds, the sink, what the report says.
struct FinderRun {
    const Options& opt;
    ts::SearchQuery q;
    ts::ReportContent report;
    FinderSink sink;
    int jobs = 1;
    bool flags[ts::StateTableSize + 1] = {};
    bool allStates[ts::StateTableSize + 1] = {};

    explicit FinderRun(const Options& o) : opt(o), sink(o) {
        q.Scheme = opt.scheme;
        // The lines show no ids or classes: only the records and --class need them.
        q.WantsFeatureFacts = opt.format != "text" || !opt.classes.classes.empty();
        jobs = Jobs(opt);
        ChooseStates(opt.states, opt.dir, flags);
        for (int i = 1; i <= ts::StateTableSize; ++i) allStates[i] = ts::StateOffered(opt.dir, i);
    }
};

// The chosen states searched in table order; the searches that read whole
// files several states at a time, the sink seeing the records in the same
// order. The others read a window or two a state: threads would not pay.
void SearchStates(FinderRun& run, const bool* chosen) {
    const ts::SearchQuery& q = run.q;
    std::vector<ts::StateRef> states;
    for (int i = 1; i <= ts::StateTableSize; ++i)
        if (chosen[i])
            states.push_back({ts::StateAbbreviations[i], ts::StateShortNames[i]});
    // A limit ends the search at its last line: one state after another, so
    // that no state after it is read at all.
    const bool parallel = ts::ReadsEveryRecord(q) && run.opt.limit < 0;
    ts::SearchStatesInParallel(q, states, run.opt.dir, parallel ? run.jobs : 1, run.sink);
}

// A typed centre coordinate in either form, as the ddmmss text the program's
// own forms give.
std::string CentreText(const std::string& typed, bool latitude) {
    std::string ddmmss, why;
    double ignored = 0;
    const std::string text = ts::TrimBlanks(typed);
    const char* what = latitude ? "latitude" : "longitude";
    if (!ts::ParseCentreCoordinate(text, latitude, ddmmss, ignored, why))
        Fail(std::string("bad ") + what + " '" + text + "' (" + why + ")");
    if (ts::PlainDdmmssForm(text) && !ts::CoordinateAccepted(ddmmss, latitude ? 6 : 7))
        Fail(std::string("bad ") + what + " '" + ddmmss +
             (latitude ? "' (ddmmss or ddmm, degrees 0 to 90)"
                       : "' (dddmmss, dddmm, ddmmss or ddmm, degrees 0 to 180)"));
    return ts::NormaliseCoordinate(ddmmss, latitude ? 6 : 7);
}

void RunNear(FinderRun& run) {
    const auto& words = run.opt.words;
    if (words.size() != 4)
        Fail("near needs LATITUDE LONGITUDE RADIUS");
    const std::string lat = CentreText(words[1], true), lon = CentreText(words[2], false);
    const int radius = Radius(words[3]);
    run.q.SearchKey = lon;
    ts::PrepareQuery(run.q);
    ts::AimAtCoordinates(run.q, lat, lon, radius);
    run.report.SearchText = run.q.SearchKey;
    run.report.ProximityCaption = run.q.ProximityCaption;
    SearchStates(run, run.flags);
    if (run.sink.found == 0)
        SayWhenOutsideEveryState(run.q.Box, run.opt.dir,
                                 ts::TrimBlanks(words[1]) + " " + ts::TrimBlanks(words[2]));
}

// The candidates of a centre: none is status 1, several without --pick 2.
// Otherwise the chosen one, numbered from 1.
const ts::StoredMatch& PickCentre(FinderRun& run, const std::string& name) {
    const auto& c = run.sink.candidates;
    if (ReportUnreadableStates(run.sink.unreadable))
        std::exit(FinishOutput(2));
    if (c.empty()) {
        ReportMissingStates(run.sink.missing);
        std::fprintf(stderr, "tws-find: no place named %s in the chosen states\n",
                     ts::Utf8FromCp437(name).c_str());
        std::exit(FinishOutput(1));
    }
    long long pick = run.opt.pick;
    if (pick == 0 && c.size() > 1) {
        ReportMissingStates(run.sink.missing);
        std::fprintf(stderr, "tws-find: %zu places are named %s; choose one with --pick N:\n",
                     c.size(), ts::Utf8FromCp437(name).c_str());
        for (size_t i = 0; i < c.size(); ++i)
            std::fprintf(stderr, "%zu %s\n", i + 1,
                         ts::Utf8FromCp437(ts::MatchLine(ts::View(c[i]))).c_str());
        std::exit(FinishOutput(2));
    }
    if (pick == 0)
        pick = 1;
    if (pick > static_cast<long long>(c.size()))
        Fail("--pick " + ts::Digits(pick) + " is past the last of " + ts::Digits(c.size()) +
             " places");
    return c[pick - 1];
}

void RunNearPlace(FinderRun& run) {
    const auto& words = run.opt.words;
    if (words.size() != 3)
        Fail("near-place needs NAME RADIUS");
    const std::string name = NameArgument(run.opt, words[1]);
    if (name.empty())
        Fail("the place name is empty");
    const int radius = Radius(words[2]);
    run.q.SearchType = ts::CityExact;
    run.q.SearchKey = ts::UpperAz(name);
    ts::PrepareQuery(run.q);
    run.sink.numbered = true;
    SearchStates(run, run.flags);
    run.sink.numbered = false;
    ts::AimAtPlace(run.q, PickCentre(run, name), name, radius);
    run.report.SearchText = name;
    run.report.ProximityCaption = run.q.ProximityCaption;
    run.sink.found = 0;
    if (run.sink.Matched(ts::View(run.q.CentrePlace)))
        SearchStates(run, run.allStates);
}

// An exact search that found nothing: the names a slip away, as up to five
// suggestions on standard error, or with --fuzzy as the results.
void OfferNearMisses(FinderRun& run, const std::string& typed) {
    std::vector<ts::StateRef> states;
    for (int i = 1; i <= ts::StateTableSize; ++i)
        if (run.flags[i])
            states.push_back({ts::StateAbbreviations[i], ts::StateShortNames[i]});
    const std::vector<ts::NearMiss> misses =
        ts::FindNearMisses(run.q, states, run.opt.dir, run.jobs);
    if (misses.empty())
        return;
    if (run.opt.fuzzy) {
        for (const ts::NearMiss& m : misses)
            if (!run.sink.Matched(ts::View(m.match)))
                break;
        return;
    }
    std::vector<std::string> offered;
    for (const ts::NearMiss& m : misses) {
        const bool county = m.match.Kind == ts::MatchKind::County;
        const std::string& name = county ? m.match.County : m.match.Name;
        const std::string text =
            ts::Utf8FromCp437(ts::TrimBlanks(name)) + " " + m.match.State.abbreviation;
        if (std::find(offered.begin(), offered.end(), text) == offered.end())
            offered.push_back(text);
        if (offered.size() == 5)
            break;
    }
    std::string joined;
    for (const std::string& t : offered) joined += (joined.empty() ? "" : ", ") + t;
    std::fprintf(stderr, "tws-find: no %s named %s; did you mean: %s?\n",
                 ts::InfoOf(run.q.SearchType).MatchesPlaces ? "place" : "county",
                 ts::TrimBlanks(typed).c_str(), joined.c_str());
}

void RunNamed(FinderRun& run) {
    const std::string& kind = run.opt.words[0];
    const int type = ts::SearchTypeOfCommand(kind);
    if (type == 0)
        Fail("unknown search type '" + kind + "' (see --help)");
    if (run.opt.words.size() != 2)
        Fail(kind + " needs one NAME (quote a name with blanks)");
    const std::string name = NameArgument(run.opt, run.opt.words[1]);
    if (name.empty())
        Fail("the name is empty");
    run.q.SearchType = type;
    run.q.SearchKey = ts::UpperAz(name);
    ts::PrepareQuery(run.q);
    run.report.SearchText = name;
    SearchStates(run, run.flags);
    if (run.sink.found == 0)
        OfferNearMisses(run, run.opt.words[1]);
}

// Each name's code under the chosen scheme, of the name folded as the
// searches fold it (" (historical)" dropped): NAME, a tab, the code
// (Daitch-Mokotoff's codes joined by |).
void PrintCodes(const Options& opt) {
    if (opt.words.size() < 2)
        Fail("code needs one NAME or more");
    std::string out;
    for (size_t i = 1; i < opt.words.size(); ++i) {
        std::string folded = ts::FoldName(NameArgument(opt, opt.words[i]));
        ts::DropHistorical(folded);
        const std::vector<std::string> codes = ts::SoundCodes(opt.scheme, folded);
        std::string joined;
        for (const std::string& c : codes) joined += (joined.empty() ? "" : "|") + c;
        out += opt.words[i] + "\t" + joined + "\n";
    }
    WriteOut(out);
}

// The words after the options read whole, before any data is looked for: a
// bad radius or coordinate is a usage error whether or not there is data.
void CheckWords(const Options& opt) {
    const auto& w = opt.words;
    const std::string& kind = w[0];
    if (kind == "near") {
        if (w.size() != 4)
            Fail("near needs LATITUDE LONGITUDE RADIUS");
        CentreText(w[1], true);
        CentreText(w[2], false);
        Radius(w[3]);
    } else if (kind == "near-place") {
        if (w.size() != 3)
            Fail("near-place needs NAME RADIUS");
        if (NameArgument(opt, w[1]).empty())
            Fail("the place name is empty");
        Radius(w[2]);
    } else if (kind == "nearest") {
        ts::ReadNearestWords(w);
        if (opt.report || !opt.sort.empty() || opt.pick != 0 || opt.fuzzy)
            Fail("nearest takes no --report, --sort, --pick or --fuzzy: it lists the places "
                 "nearest first");
    } else if (kind == "resolve") {
        if (w.size() != 2)
            Fail("resolve needs one FILE (a GEDCOM file or a list of places; - for standard input)");
    } else {
        if (ts::SearchTypeOfCommand(kind) == 0)
            Fail("unknown search type '" + kind + "' (see --help)");
        if (w.size() != 2)
            Fail(kind + " needs one NAME (quote a name with blanks)");
        if (NameArgument(opt, w[1]).empty())
            Fail("the name is empty");
    }
}

// The report the program's save writes, to standard output.
void WriteReportOut(FinderRun& run) {
    ts::ReportContent& report = run.report;
    report.SearchType = run.q.SearchType;
    report.SelectedStatesText = ts::SelectedStatesText([&](int i) { return run.flags[i]; });
    report.Date = ts::TodayMmDdYyyy();
    if (run.opt.toTerminal) {
        for (auto& line : run.sink.stored.Lines) line = ts::ShowControlBytes(line);
        report.SearchText = ts::ShowControlBytes(report.SearchText);
        report.ProximityCaption = ts::ShowControlBytes(report.ProximityCaption);
    }
    ts::OutputChannel out;
    ts::AttachStream(out, STDOUT_FILENO);
    if (ts::WriteReport(report, run.sink.stored, out) != 0)
        CannotWrite(out.systemError);
}

}  // namespace

int FindMain(int argc, char** argv) {
    // Worker threads share the allocator's arenas: memory stays flat, however many.
    mallopt(M_ARENA_MAX, 1);
    Options opt = ReadOptions(argc, argv);
    if (opt.words.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    if (opt.words[0] == "code") {
        PrintCodes(opt);
        return FinishOutput(0);
    }
    CheckWords(opt);
    CheckOptions(opt);
    if (opt.words[0] == "resolve")
        return RunResolveCommand(opt);
    if (opt.words[0] == "nearest") {
        bool chosen[ts::StateTableSize + 1] = {};
        ChooseStates(opt.states, opt.dir, chosen);
        ts::NearestChoice choice;
        choice.states = chosen;
        if (!opt.classes.classes.empty())
            choice.classes = &opt.classes;
        return ts::RunNearest(opt.words, opt.dir, opt.format, opt.limit, choice);
    }
    FinderRun run(opt);
    const std::string& kind = opt.words[0];
    if (kind == "near")
        RunNear(run);
    else if (kind == "near-place")
        RunNearPlace(run);
    else
        RunNamed(run);
    if (opt.report)
        WriteReportOut(run);
    if (run.sink.Collecting())
        WriteCollected(opt, run.q.SearchType, run.q.CoordinateText, run.sink.collected);
    run.sink.Flush();
    ReportMissingStates(run.sink.missing);
    if (ReportUnreadableStates(run.sink.unreadable))
        return FinishOutput(2);
    return FinishOutput(run.sink.found > 0 ? 0 : 1);
}

int main(int argc, char** argv) {
    return ts::RunReportingExhaustion("tws-find", FindMain, argc, argv);
}
