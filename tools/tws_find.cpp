// tws-find: the program's searches from the command line, one line per match.
#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/data_directory.h"
#include "platform/output_channel.h"
#include "search/coordinates.h"
#include "search/match_list.h"
#include "search/state_file_format.h"
#include "search/state_search.h"
#include "tools/class_filter.h"
#include "tools/finder_formats.h"
#include "tools/gnis_reader.h"

namespace {

const char* const Usage =
    "usage: tws-find [-d DIR] [-s STATES] [--format F] [--sort K] [--limit N] [--report] [--cp437] "
    "TYPE NAME\n"
    "       tws-find [-d DIR] [--limit N] [--report] [--cp437] near LATITUDE LONGITUDE RADIUS\n"
    "       tws-find [-d DIR] [-s STATES] [--pick N] [--limit N] [--report] [--cp437] near-place "
    "NAME RADIUS\n"
    "TYPE: city, city-sounds, city-partial, county-cities, county, county-sounds, county-partial\n"
    "STATES: comma-separated abbreviations, or all, union, confederate, colonies, east, west\n"
    "LATITUDE ddmmss or ddmm; LONGITUDE dddmmss, dddmm, ddmmss or ddmm; RADIUS 2 to 99 miles\n"
    "--class NAME (repeatable, any case): only places of that GNIS feature class, as the\n"
    "TWS.XX.ids files beside the state files give it; a place without a class is left out\n"
    "-j N: N states searched at a time (default: the processors); the output is the same\n"
    "--format text (the lines), csv, json or geojson; --sort distance (near searches), name or "
    "state\n"
    "LATITUDE and LONGITUDE may also be decimal degrees: 39.7403 -104.9842, or 39.7403N 104.9842W\n"
    "-d DIR (or --data DIR): the state files' directory; otherwise TOWNSCOPE_DATA, the current\n"
    "directory when it holds one, $XDG_DATA_HOME/townscope, each townscope folder of\n"
    "$XDG_DATA_DIRS (/usr/local/share:/usr/share).\n"
    "Exit status: 0 something found, 1 nothing found, 2 usage or input error.\n";

struct Options {
    std::string dir;  // empty: the data-directory order
    std::string states = "all";
    long long limit = -1;
    long long pick = 0;
    bool report = false;
    bool cp437 = false;
    bool toTerminal = false;  // standard output is a terminal
    std::string format = "text";
    std::string sort;  // empty: the order of the run
    int jobs = 0;      // states searched at a time; 0: the number of processors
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
void ReportMissingStates(const bool missing[ts::StateCount + 1]) {
    std::string names;
    int count = 0;
    for (int i = 1; i <= ts::StateCount; ++i)
        if (missing[i]) {
            names += std::string(" ") + ts::StateAbbreviations[i];
            ++count;
        }
    if (count > 0)
        std::fprintf(stderr, "tws-find: no state file for %d state%s:%s\n", count,
                     count == 1 ? "" : "s", names.c_str());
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
    bool missing[ts::StateCount + 1] = {};  // states whose file was not there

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

void ChooseStates(const std::string& choice, bool flags[ts::StateCount + 1]) {
    static const struct {
        const char* name;
        int group;
    } groups[] = {{"all", 2},      {"union", 3}, {"confederate", 4},
                  {"colonies", 5}, {"east", 6},  {"west", 7}};
    const std::string lower = ts::LowerAz(choice);
    for (int i = 1; i <= ts::StateCount; ++i) flags[i] = false;
    for (const auto& g : groups)
        if (lower == g.name) {
            for (int i = 1; i <= ts::StateCount; ++i)
                flags[i] = ts::StateGroupMask[g.group][i - 1] == '1';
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

int TypeNumber(const std::string& word) {
    static const char* const names[9] = {
        "", "city",   "city-sounds",   "city-partial",  "county-cities",
        "", "county", "county-sounds", "county-partial"};
    for (int t = 1; t <= 8; ++t)
        if (t != 5 && word == names[t])
            return t;
    return 0;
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

// The states searched several at a time, their lines written in exactly the
// order of a search of one state after another. A state's lines are held
// until its turn, at most a bounded amount of them: a worker that has that
// much waiting stops until the writer has taken it.
void SearchInParallel(const ts::SearchQuery& q, const bool* chosen, const Options& opt,
                      FinderSink& sink, int jobs) {
    constexpr size_t Held = 64 * 1024;
    struct StateOutput {
        std::string text;
        long long lines = 0;
        bool done = false, missing = false;
    };
    std::vector<int> states;
    for (int i = 1; i <= ts::StateCount; ++i)
        if (chosen[i])
            states.push_back(i);
    std::vector<StateOutput> outputs(states.size());
    std::mutex mutex;
    std::condition_variable changed;
    size_t head = 0;  // the state being written
    std::atomic<size_t> nextTask{0};

    struct WorkerSink : ts::MatchSink {
        const Options& opt;
        StateOutput& output;
        size_t index;
        std::mutex& mutex;
        std::condition_variable& changed;
        const size_t& head;
        std::string chunk, line;
        WorkerSink(const Options& o, StateOutput& out, size_t i, std::mutex& m,
                   std::condition_variable& c, const size_t& h)
            : opt(o), output(out), index(i), mutex(m), changed(c), head(h) {}
        void Hand(bool last) {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return index == head || output.text.size() < Held; });
            output.text += chunk;
            chunk.clear();
            output.done = last;
            changed.notify_all();
        }
        bool Matched(const ts::MatchRecord& r) override {
            if (r.Kind == ts::MatchKind::StateNotFound) {
                output.missing = true;
                return true;
            }
            if (!ts::ClassKept(opt.classes, r))
                return true;
            ts::MatchLineInto(line, r);
            AppendLine(opt, chunk, line);
            ++output.lines;
            if (chunk.size() >= Held / 4)
                Hand(false);
            return true;
        }
    };

    auto work = [&] {
        ts::EngineState engine;
        for (size_t t; (t = nextTask++) < states.size();) {
            // No further ahead of the writer than there are workers: the lines
            // of finished states wait in memory only that far.
            {
                std::unique_lock<std::mutex> lock(mutex);
                changed.wait(lock, [&] { return t < head + static_cast<size_t>(jobs); });
            }
            const int st = states[t];
            WorkerSink ws(opt, outputs[t], t, mutex, changed, head);
            ts::SearchStateFile(q, {ts::StateAbbreviations[st], ts::StateNames[st]}, opt.dir,
                                engine, ws);
            ws.Hand(true);
        }
    };
    // The workers share the allocator's arenas: memory stays flat, however many.
    mallopt(M_ARENA_MAX, 1);
    std::vector<std::thread> workers;
    for (int w = 0; w < jobs; ++w) workers.emplace_back(work);
    for (; head < states.size();) {
        std::string text;
        bool done = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return !outputs[head].text.empty() || outputs[head].done; });
            text.swap(outputs[head].text);
            done = outputs[head].done;
            if (done) {
                sink.found += outputs[head].lines;
                sink.missing[states[head]] |= outputs[head].missing;
            }
            changed.notify_all();
        }
        WriteOut(text);
        if (done) {
            std::lock_guard<std::mutex> lock(mutex);
            ++head;
            changed.notify_all();
        }
    }
    for (std::thread& t : workers) t.join();
}

// The collected matches sorted, cut to the limit, in the chosen format.
void WriteCollected(const Options& opt, int searchType, const std::string& centre,
                    const std::vector<ts::StoredMatch>& matches) {
    const bool countyLines = searchType >= ts::CountyExact;
    const bool near = searchType == ts::CitiesNear;
    struct Item {
        const ts::StoredMatch* match;
        ts::FoundRecord record;
    };
    std::vector<Item> items;
    for (const ts::StoredMatch& m : matches) {
        Item it{&m, ts::FoundFrom(ts::View(m))};
        if (near)
            ts::MeasureFrom(it.record, ts::DecimalOfDdmmss(centre.substr(0, 6), true),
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
    for (int i = 1; i <= ts::StateCount; ++i) {
        const std::string path = dir + "/TWS." + ts::StateAbbreviations[i];
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        unsigned char h[ts::HeaderSize];
        const bool whole = read(fd, h, sizeof h) == static_cast<ssize_t>(sizeof h);
        close(fd);
        auto word = [&](int at) { return static_cast<int16_t>(h[at] | (h[at + 1] << 8)); };
        if (!whole || word(0) <= 0)
            continue;
        anyFile = true;
        if (ts::BoxOverlaps(box, {word(2), word(4), word(6), word(8)}))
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

}  // namespace

int main(int argc, char** argv) {
    Options opt;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                Fail("option " + a + " needs a value");
            return argv[++i];
        };
        if (a == "-h" || a == "--help") {
            std::fputs(Usage, stdout);
            return FinishOutput(0);
        } else if (a == "--version") {
            std::printf("tws-find %s\n", TOWNSCOPE_VERSION);
            return FinishOutput(0);
        } else if (a == "-d" || a == "--data") {
            opt.dir = value();
        } else if (a == "-s") {
            opt.states = value();
        } else if (a == "--limit") {
            if (!WholeNumber(value(), opt.limit) || opt.limit < 1)
                Fail("--limit needs a number of lines from 1");
        } else if (a == "--pick") {
            if (!WholeNumber(value(), opt.pick) || opt.pick < 1)
                Fail("--pick needs a line number from 1");
        } else if (a == "--format") {
            opt.format = value();
            if (opt.format != "text" && opt.format != "csv" && opt.format != "json" &&
                opt.format != "geojson")
                Fail("--format is text, csv, json or geojson");
        } else if (a == "--sort") {
            opt.sort = value();
            if (opt.sort != "distance" && opt.sort != "name" && opt.sort != "state")
                Fail("--sort is distance, name or state");
        } else if (a == "-j") {
            long long j = 0;
            if (!WholeNumber(value(), j) || j < 1 || j > 64)
                Fail("-j needs a number of threads from 1 to 64");
            opt.jobs = static_cast<int>(j);
        } else if (a == "--class") {
            ts::AddClass(opt.classes, value());
        } else if (a == "--report") {
            opt.report = true;
        } else if (a == "--cp437") {
            opt.cp437 = true;
        } else if (a.size() > 1 && a[0] == '-' && !(a[1] >= '0' && a[1] <= '9')) {
            Fail("unknown option " + a + " (see --help)");
        } else {
            opt.words.push_back(a);
        }
    }
    opt.toTerminal = isatty(STDOUT_FILENO);
    if (opt.words.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    const ts::DataDirectoryChoice data = ts::FindDataDirectory(opt.dir);
    if (data.directory.empty())
        Fail(ts::NoStateFilesMessage(data));
    opt.dir = data.directory;
    struct stat st {};
    if (stat(opt.dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        Fail("no such directory: " + opt.dir);

    const bool aroundCentre = opt.words[0] == "near" || opt.words[0] == "near-place";
    if (opt.sort == "distance" && !aroundCentre)
        Fail("--sort distance is for near and near-place");
    if (opt.report && (opt.format != "text" || !opt.sort.empty()))
        Fail("--report writes the report as it is: no --format or --sort with it");
    if (opt.format == "geojson" && opt.words[0].rfind("county", 0) == 0 &&
        opt.words[0] != "county-cities")
        Fail("county searches have no positions for GeoJSON; use csv or json");

    bool flags[ts::StateCount + 1];
    ChooseStates(opt.states, flags);

    const std::string& kind = opt.words[0];
    ts::SearchQuery q;
    ts::ReportContent report;
    std::string centre;  // ddmmssN dddmmssW of a search around a centre
    FinderSink sink(opt);
    ts::EngineState engine;
    const int jobs = opt.jobs > 0
                         ? opt.jobs
                         : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
    auto searchStates = [&](const bool* chosen) {
        // Lines printed as they come can be searched for in parallel; the
        // candidates of a centre, a report and collected records keep one thread.
        // Only the searches that read whole files gain from it; the others
        // read a window or two per state.
        // (around a centre most states end after their header).
        const bool wholeFiles = q.SearchType == ts::CityPartial || q.SearchType == ts::CountyCities;
        // A limit ends the search at its last line: one state after another.
        if (jobs > 1 && wholeFiles && !sink.numbered && !opt.report && !sink.Collecting() &&
            opt.limit < 0) {
            sink.Flush();
            SearchInParallel(q, chosen, opt, sink, jobs);
            return;
        }
        for (int i = 1; i <= ts::StateCount; ++i)
            if (chosen[i] &&
                !ts::SearchStateFile(q, {ts::StateAbbreviations[i], ts::StateNames[i]}, opt.dir,
                                     engine, sink))
                return;
    };
    bool allStates[ts::StateCount + 1];
    for (int i = 0; i <= ts::StateCount; ++i) allStates[i] = true;
    const std::string selected = ts::SelectedStatesText([&](int i) { return flags[i]; });

    if (kind == "near") {
        if (opt.words.size() != 4)
            Fail("near needs LATITUDE LONGITUDE RADIUS");
        // Decimal degrees become the ddmmss text the program's own forms give.
        std::string lat, lon, why;
        double ignored = 0;
        const std::string latText = ts::TrimBlanks(opt.words[1]),
                          lonText = ts::TrimBlanks(opt.words[2]);
        if (!ts::ParseCentreCoordinate(latText, true, lat, ignored, why))
            Fail("bad latitude '" + latText + "' (" + why + ")");
        if (!ts::ParseCentreCoordinate(lonText, false, lon, ignored, why))
            Fail("bad longitude '" + lonText + "' (" + why + ")");
        if (lat == latText && !ts::CoordinateAccepted(lat, 6))
            Fail("bad latitude '" + lat + "' (ddmmss or ddmm, degrees 0 to 90)");
        if (lon == lonText && !ts::CoordinateAccepted(lon, 7))
            Fail("bad longitude '" + lon + "' (dddmmss, dddmm, ddmmss or ddmm, degrees 0 to 180)");
        const int radius = Radius(opt.words[3]);
        q.SearchKey = ts::NormaliseCoordinate(lon, 7);
        ts::PrepareQuery(q);
        ts::AimAtCoordinates(q, ts::NormaliseCoordinate(lat, 6), ts::NormaliseCoordinate(lon, 7),
                             radius);
        centre = q.CoordinateText;
        report.SearchText = q.SearchKey;
        report.ProximityCaption = q.ProximityCaption;
        searchStates(allStates);
        if (sink.found == 0)
            SayWhenOutsideEveryState(q.Box, opt.dir, latText + " " + lonText);
    } else if (kind == "near-place") {
        if (opt.words.size() != 3)
            Fail("near-place needs NAME RADIUS");
        const std::string name = NameArgument(opt, opt.words[1]);
        if (name.empty())
            Fail("the place name is empty");
        const int radius = Radius(opt.words[2]);
        q.SearchType = ts::CityExact;
        q.SearchKey = ts::UpperAz(name);
        ts::PrepareQuery(q);
        sink.numbered = true;
        searchStates(flags);
        sink.numbered = false;
        const auto& c = sink.candidates;
        if (c.empty()) {
            ReportMissingStates(sink.missing);
            std::fprintf(stderr, "tws-find: no place named %s in the chosen states\n",
                         ts::Utf8FromCp437(name).c_str());
            return 1;
        }
        long long pick = opt.pick;
        if (pick == 0 && c.size() > 1) {
            ReportMissingStates(sink.missing);
            std::fprintf(stderr, "tws-find: %zu places are named %s; choose one with --pick N:\n",
                         c.size(), ts::Utf8FromCp437(name).c_str());
            for (size_t i = 0; i < c.size(); ++i)
                std::fprintf(stderr, "%zu %s\n", i + 1,
                             ts::Utf8FromCp437(ts::MatchLine(ts::View(c[i]))).c_str());
            return 2;
        }
        if (pick == 0)
            pick = 1;
        if (pick > static_cast<long long>(c.size()))
            Fail("--pick " + ts::Digits(pick) + " is past the last of " + ts::Digits(c.size()) +
                 " places");
        ts::AimAtPlace(q, c[pick - 1], name, radius);
        centre = q.CoordinateText;
        report.SearchText = name;
        report.ProximityCaption = q.ProximityCaption;
        sink.found = 0;
        if (sink.Matched(ts::View(q.CentrePlace)))
            searchStates(allStates);
    } else {
        const int type = TypeNumber(kind);
        if (type == 0)
            Fail("unknown search type '" + kind + "' (see --help)");
        if (opt.words.size() != 2)
            Fail(kind + " needs one NAME (quote a name with blanks)");
        const std::string name = NameArgument(opt, opt.words[1]);
        if (name.empty())
            Fail("the name is empty");
        q.SearchType = type;
        q.SearchKey = ts::UpperAz(name);
        ts::PrepareQuery(q);
        report.SearchText = name;
        searchStates(flags);
    }

    if (opt.report) {
        report.SearchType = q.SearchType;
        report.SelectedStatesText = selected;
        report.Date = ts::TodayMmDdYyyy();
        if (opt.toTerminal) {
            for (auto& line : sink.stored.Lines) line = ts::ShowControlBytes(line);
            report.SearchText = ts::ShowControlBytes(report.SearchText);
            report.ProximityCaption = ts::ShowControlBytes(report.ProximityCaption);
        }
        ts::OutputChannel out;
        ts::AttachStream(out, STDOUT_FILENO);
        if (ts::WriteReport(report, sink.stored, out) != 0)
            CannotWrite(out.systemError);
    }
    if (sink.Collecting())
        WriteCollected(opt, q.SearchType, centre, sink.collected);
    sink.Flush();
    ReportMissingStates(sink.missing);
    return FinishOutput(sink.found > 0 ? 0 : 1);
}
