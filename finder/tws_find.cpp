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
#include <memory>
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
#include "names/name_fold.h"
#include "search/offered_states.h"
#include "names/phonetic.h"
#include "search/parallel_search.h"
#include "search/search_type_info.h"
#include "records/state_file_format.h"
#include "search/state_search.h"
#include "finder/class_filter.h"
#include "output/finder_formats.h"
#include "finder/finder_options.h"
#include "finder/near_miss.h"
#include "finder/nearest.h"
#include "finder/atlas.h"
#include "trees/resolve.h"
#include "trees/resolved_maps.h"

namespace {

using namespace ts::finder_options;

const std::string Usage = std::string(
    "usage: tws-find [-d DIR] [-s STATES] [--format F] [--sort K] [--limit N] [--report] [--cp437] "
    "TYPE NAME\n"
    "       tws-find [-d DIR] [-s STATES] [--format F] [--sort K] [-j N] [--limit N] [--report]\n"
    "                [--cp437] near LATITUDE LONGITUDE RADIUS\n"
    "       tws-find [-d DIR] [-s STATES] [--pick N] [--format F] [--sort K] [-j N] [--limit N]\n"
    "                [--report] [--cp437] near-place NAME RADIUS\n"
    "       tws-find [-d DIR] [--format csv|json|ndjson|webtrees|kml|gpx|svg] [--gedcom-out OUT]\n"
    "                [--accept KINDS] [--review] [--choices CHOICES] [--soundex S] resolve FILE\n"
    "       tws-find [-d DIR] [--format kml|geojson|svg] [--living L] [--family-lines]\n"
    "                [--accept KINDS] [--choices CHOICES] atlas FILE\n"
    "       tws-find [-d DIR] [-s STATES] [--class NAME] [--limit N] [--format F]\n"
    "                nearest LATITUDE LONGITUDE [COUNT]\n"
    "       tws-find [--soundex S] code NAME...\n"
    "       tws-find --help | --version\n"
    "TYPE: city, city-sounds, city-partial, county-cities, county, county-sounds, county-partial\n"
    "code: each NAME and its sound code, a tab between\n") +
    ts::StatesHelpText() +  // the states beyond the 50 and their groups, from the rows
    "LATITUDE ddmmss or ddmm; LONGITUDE dddmmss, dddmm, ddmmss or ddmm; RADIUS 2 to 99 miles;\n"
    "either may end in its hemisphere as the lines print them: 141641S 1704209W\n"
    "LATITUDE and LONGITUDE may also be decimal degrees: 39.7403 -104.9842, or 39.7403N 104.9842W\n"
    "Exit status: 0 something found, 1 nothing found, 2 usage or input error.\n";

const char* const Examples =
    "Examples:\n"
    "  tws-find city-sounds smith -s colonies\n"
    "  tws-find near 400215 1051809 10\n"
    "  tws-find --format csv --sort distance near 39.7403 -104.9842 15\n"
    "  tws-find --format geojson -s co city-partial ville > ville.geojson\n"
    "  tws-find --format svg city springfield > springfield.svg\n"
    "  tws-find -s mn --pick 2 near-place \"Saint Paul\" 10\n"
    "  tws-find --format geojson atlas tree.ged > tree.geojson\n";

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
    std::string choices;    // resolve: the choices file put in
    bool includeLiving = false;  // atlas: the living put in
    bool familyLines = false;    // atlas: parents' birthplaces to the children's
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

// Writes each match in the chosen format as it comes, or keeps it for a
// report or a sort; only a sort holds the matches.
struct FinderSink : ts::MatchSink {
    const Options& opt;
    ts::MatchList stored;
    long long printed = 0;
    long long found = 0;
    bool numbered = false;
    std::vector<ts::StoredMatch> candidates;
    bool missing[ts::StateTableSize + 1] = {};  // states whose file was not there
    ts::FormatShape shape;
    std::unique_ptr<ts::RecordWriter> writer;  // made at the first record
    std::vector<ts::StoredMatch> sorted;       // --sort only: kept to the end
    // The errno of each state whose file, or a side file, is there but could
    // not be opened: the answer is incomplete, which is an error.
    int unreadable[ts::StateTableSize + 1] = {};

    explicit FinderSink(const Options& o) : opt(o) { ts::ResetMatchList(stored); }
    bool Sorting() const { return !opt.sort.empty(); }
    // Sorting needs every match; otherwise the search ends at the limit.
    bool LimitReached() const { return opt.limit >= 0 && !Sorting() && printed >= opt.limit; }

    // The output goes out in large blocks.
    static constexpr size_t OutputBlock = 256 * 1024;
    std::string out;
    void Flush() {
        WriteOut(out);
        out.clear();
    }
    ts::RecordWriter& Writer() {
        if (!writer) {
            writer = ts::FindFormat(opt.format)->Make(shape);
            writer->Begin(out);
        }
        return *writer;
    }
    void Write(const ts::MatchRecord& r) {
        Writer().Record(out, r);
        if (out.size() >= OutputBlock)
            Flush();
    }

    bool Emit(const ts::MatchRecord& r) {
        if (LimitReached())
            return false;
        ++printed;
        if (Sorting())
            sorted.push_back(ts::Keep(r));
        else if (opt.report)
            ts::StoreMatch(stored, r);
        else
            Write(r);
        return !LimitReached();
    }
    bool Matched(const ts::MatchRecord& r) override {
        if (!ts::ClassKept(opt.classes, r))
            return true;
        ++found;
        if (numbered) {
            candidates.push_back(ts::Keep(r));
            return true;
        }
        return Emit(r);
    }
    bool Missing(const ts::StateRef& state, int systemError) override {
        if (systemError != 0) {
            unreadable[ts::StateIndexOf(state.abbreviation)] = systemError;
            return true;
        }
        missing[ts::StateIndexOf(state.abbreviation)] = true;
        // The report lists a missing state's line among the matches.
        if (opt.report && !numbered) {
            ts::MatchRecord m;
            m.Kind = ts::MatchKind::StateNotFound;
            m.State = &state;
            ts::StoreMatch(stored, m);
        }
        return true;
    }
    void Finish(const ts::SearchTotals&) override { Flush(); }
    // The sorted matches cut to the limit, then what the format closes with.
    void Close(bool countyLines);
};

// A group takes DC and the territories it holds only where their files are;
// a state named is searched, or reported missing, either way.
void ChooseStates(const std::string& choice, const std::string& dir,
                  bool flags[ts::StateTableSize + 1]) {
    for (int i = 1; i <= ts::StateTableSize; ++i) flags[i] = false;
    if (const ts::StateGroupRow* group = ts::StateGroupOfWord(ts::LowerAz(choice))) {
        for (int i = 1; i <= ts::StateTableSize; ++i)
            flags[i] = ts::InStateGroup(*group, i) && ts::StateOffered(dir, i);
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

void FinderSink::Close(bool countyLines) {
    if (Sorting()) {
        struct Item {
            const ts::StoredMatch* match;
            double miles;
            std::string name;
        };
        std::vector<Item> items;
        items.reserve(sorted.size());
        for (const ts::StoredMatch& m : sorted) {
            const ts::MatchRecord v = ts::View(m);
            const ts::DecodedPosition p = ts::DecodePosition(v.Position);
            items.push_back({&m, ts::MeasureFrom(shape.From, p.Latitude, p.Longitude).Miles,
                             ts::UpperAz(countyLines ? ts::ShownCounty(v) : ts::ShownName(v))});
        }
        auto by = [&](auto key) {
            std::stable_sort(items.begin(), items.end(),
                             [&](const Item& a, const Item& b) { return key(a) < key(b); });
        };
        if (opt.sort == "distance")
            by([](const Item& i) { return i.miles; });
        else if (opt.sort == "name")
            by([](const Item& i) -> const std::string& { return i.name; });
        else
            by([](const Item& i) -> const std::string& { return i.match->State.abbreviation; });
        if (opt.limit >= 0 && static_cast<long long>(items.size()) > opt.limit)
            items.resize(static_cast<size_t>(opt.limit));
        for (const Item& it : items) Write(ts::View(*it.match));
    }
    if (!opt.report)
        Writer().End(out);
    Flush();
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

// One option into the options; --help and --version end the program here.
// --living: true for include.
bool IncludeLiving(const std::string& v) {
    if (v != "include" && v != "leave-out")
        Fail("--living is leave-out or include");
    return v == "include";
}

void TakeOption(Options& opt, const ts::GivenOption& o) {
    const std::string& v = o.value;
    switch (o.id) {
        case OptHelp:
            WriteOut(Usage);
            WriteOut("Options:\n" + ts::OptionsHelp(OptionTable));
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
            if (!ts::FindFormat(v))
                Fail("--format is " + ts::JoinedWords(FormatWords()));
            break;
        case OptSort:
            opt.sort = v;
            if (!ts::AmongWords(ts::OptionById(OptionTable, OptSort), v))
                Fail("--sort is " + ts::JoinedWords(ts::OptionById(OptionTable, OptSort).words()));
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
        case OptChoices: opt.choices = v; break;
        case OptLiving: opt.includeLiving = IncludeLiving(v); break;
        case OptFamilyLines: opt.familyLines = true; break;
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
    r.choices = opt.choices;
    r.jobs = opt.jobs > 0 ? opt.jobs : ts::UsableProcessors();
    if (opt.schemeGiven)
        r.sounds = opt.scheme == ts::SoundexScheme::Nara ? ts::SoundsLikeCodes::Nara
                   : opt.scheme == ts::SoundexScheme::DaitchMokotoff
                       ? ts::SoundsLikeCodes::DaitchMokotoff
                       : ts::SoundsLikeCodes::Classic;
    return ts::RunResolve(opt.words[1], opt.dir, r);
}

// tws-find atlas FILE: the tree's events on the map.
int RunAtlasCommand(const Options& opt) {
    ts::AtlasOptions a;
    a.format = opt.format == "text" ? "kml" : opt.format;
    a.choice.accept = opt.accept;
    a.choice.includeLiving = opt.includeLiving;
    a.choice.familyLines = opt.familyLines;
    a.choices = opt.choices;
    a.jobs = opt.jobs > 0 ? opt.jobs : ts::UsableProcessors();
    // The sound codes resolve would use, so that the answers are resolve's.
    if (opt.schemeGiven)
        a.sounds = opt.scheme == ts::SoundexScheme::Nara ? ts::SoundsLikeCodes::Nara
                   : opt.scheme == ts::SoundexScheme::DaitchMokotoff
                       ? ts::SoundsLikeCodes::DaitchMokotoff
                       : ts::SoundsLikeCodes::Classic;
    return ts::RunAtlas(opt.words[1], opt.dir, a);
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
    const ts::FormatInfo* format = ts::FindFormat(opt.format);
    const int named = ts::SearchTypeOfCommand(kind);
    if (format->PlacesOnly && named != 0 && !ts::InfoOf(named).MatchesPlaces) {
        std::vector<std::string> placesOnly, others;
        for (const ts::FormatInfo& f : ts::Formats)
            if (f.PlacesOnly)
                placesOnly.push_back(f.Title);
            else if (f.Make && std::string(f.Name) != "text")
                others.push_back(f.Name);
        Fail("county searches have no positions for " + ts::JoinedWords(placesOnly) + "; use " +
             ts::JoinedWords(others));
    }
    if (!format->Make && kind != "resolve" && kind != "atlas")
        Fail(std::string("--format ") + format->Name + " is for resolve: the places of a tree");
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
        sink.shape.Cp437 = opt.cp437;
        sink.shape.ToTerminal = opt.toTerminal;
        sink.shape.Title = "tws-find";
        for (const std::string& w : opt.words) sink.shape.Title += " " + w;
        sink.shape.DataDirectory = opt.dir;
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
    run.sink.shape.Near = true;
    run.sink.shape.From = {ts::DecimalOfDdmmss(lat, true), ts::DecimalOfDdmmss(lon, false)};
    run.sink.shape.RadiusMiles = radius;
    run.report.SearchText = run.q.SearchKey;
    run.report.ProximityCaption = ts::CaptionAroundCoordinates(run.q.CoordinateText, radius);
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
    const ts::StoredMatch& chosen = PickCentre(run, name);
    ts::AimAtPlace(run.q, chosen, radius);
    const ts::DecodedPosition centre = ts::DecodePosition(run.q.CentrePlace.Position);
    run.sink.shape.Near = true;
    run.sink.shape.From = {centre.Latitude, centre.Longitude};
    run.sink.shape.RadiusMiles = radius;
    run.report.SearchText = name;
    run.report.ProximityCaption = ts::CaptionAroundPlace(name, radius, chosen.State);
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
    run.sink.shape.Places = type < ts::CountyExact;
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
    } else if (kind == "atlas") {
        if (w.size() != 2)
            Fail("atlas needs one FILE (a GEDCOM file; - for standard input)");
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
        std::fputs(Usage.c_str(), stderr);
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
    if (opt.words[0] == "atlas")
        return RunAtlasCommand(opt);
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
    run.sink.Close(run.q.SearchType >= ts::CountyExact);
    ReportMissingStates(run.sink.missing);
    if (ReportUnreadableStates(run.sink.unreadable))
        return FinishOutput(2);
    return FinishOutput(run.sink.found > 0 ? 0 : 1);
}

int main(int argc, char** argv) {
    return ts::RunReportingExhaustion("tws-find", FindMain, argc, argv);
}
