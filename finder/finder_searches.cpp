// tws-find's searches: by name (the seven search types), around a point
// (near) and around a named place (near-place). Each match goes out as it
// is found, in the format asked for, or is kept for a sort or the report.
#include "finder/finder_searches.h"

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
#include <vector>

#include "common/cp437.h"
#include "common/state_notices.h"
#include "common/states.h"
#include "common/text.h"
#include "common/text_guard.h"
#include "finder/finder_options.h"
#include "finder/near_miss.h"
#include "output/finder_formats.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/output_channel.h"
#include "records/state_file_format.h"
#include "search/coordinates.h"
#include "search/match_list.h"
#include "search/offered_states.h"
#include "search/parallel_search.h"
#include "search/search_type_info.h"
#include "search/state_search.h"

namespace {

using namespace ts::finder_options;
using ts::CentreText;
using ts::Fail;
using ts::NameArgument;
using ts::Radius;
using ts::Say;
using ts::Spellings;
using ts::WriteOut;

// The states without a usable file, in one line rather than one a state.
void ReportMissingStates(const bool missing[ts::StateTableSize + 1]) {
    const std::string notice = ts::NoStateFileNotice([&](int i) { return missing[i]; });
    if (!notice.empty())
        Say(notice);
}

// The states whose files are there but could not be read, in one line; each
// damaged or cut file on a line of its own, named; true when there was one.
bool ReportUnreadableStates(const int unreadable[ts::StateTableSize + 1], const std::string& dir) {
    std::string names;
    int count = 0, error = 0;
    bool any = false;
    for (int i = 1; i <= ts::StateTableSize; ++i) {
        const int why = unreadable[i];
        any = any || why != 0;
        if (why == ts::NotAStateFile || why == ts::CutStateFile) {
            const ts::StateRef state{ts::StateAbbreviations[i], ts::StateShortNames[i]};
            Say("state file " + (dir.empty() ? std::string(".") : dir) + "/" +
                ts::StateFileName(state) + " is " + ts::StateFileTrouble(why) +
                "; build it again with tws-build, the answer is not whole");
        } else if (why != 0) {
            names += std::string(" ") + ts::StateAbbreviations[i];
            ++count;
            error = error != 0 ? error : why;
        }
    }
    if (count > 0)
        Say("cannot read the files of " + std::to_string(count) + (count == 1 ? " state (" : " states (") +
            std::strerror(error) + "), the answer is not whole:" + names);
    return any;
}

// Writes each match in the chosen format as it comes, or keeps it for a
// report or a sort; only a sort holds the matches.
struct FinderSink : ts::MatchSink {
    const ts::FinderOptions& opt;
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

    explicit FinderSink(const ts::FinderOptions& o) : opt(o) { ts::ResetMatchList(stored); }
    bool Sorting() const { return !opt.sort.empty(); }
    // Sorting needs every match; otherwise the search ends at the limit.
    bool LimitReached() const { return opt.limit >= 0 && !Sorting() && printed >= opt.limit; }

    // The output goes out in large blocks.
    static constexpr size_t OutputBlock = 256 * 1024;
    std::string out;
    // A write that fails is kept, and the search told to stop: the run
    // says so at its end, never from inside the sink.
    int writeError = 0;
    void Flush() {
        if (writeError == 0 && !WriteOut(out))
            writeError = errno != 0 ? errno : EIO;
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
        return !LimitReached() && writeError == 0;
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

// The words -s takes for the groups: "all, union, ...".
std::string GroupWords() {
    std::string words;
    for (const ts::StateGroupRow& g : ts::StateGroups)
        words += (words.empty() ? "" : ", ") + std::string(g.Word);
    return words;
}

// A group takes DC and the territories it holds only where their files are;
// a state named is searched, or reported missing, either way.
void ChosenStates(const std::string& choice, const std::string& dir,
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
        if (index == 0 && ts::StateGroupOfWord(ts::LowerAz(abbr)))
            Fail("-s takes a group word alone, not in a list: '" + abbr + "' in '" + choice +
                 "' (" + GroupWords() + ", or abbreviations like CO,NM)");
        if (index == 0)
            Fail("unknown state '" + abbr + "' in '" + choice +
                 "' (abbreviations like CO,NM, or one group word: " + GroupWords() + ")");
        flags[index] = true;
        start = comma + 1;
    }
}

// A sounds-like search by Daitch-Mokotoff: the key's codes are those of
// each of its spellings, as the query folds and cuts them.
void TakeCodesOfSpellings(const ts::FinderOptions& opt, const std::string& typed, ts::SearchQuery& q) {
    const std::vector<std::string> spellings = Spellings(opt, typed);
    if (spellings.size() < 2 || q.FoldedCodes.empty())
        return;
    for (const std::string& spelling : spellings) {
        ts::SearchQuery other = q;
        other.SearchKey = ts::UpperAz(NameArgument(opt, spelling));
        ts::PrepareQuery(other);
        for (std::string& c : other.FoldedCodes) q.FoldedCodes.push_back(std::move(c));
    }
    std::sort(q.FoldedCodes.begin(), q.FoldedCodes.end());
    q.FoldedCodes.erase(std::unique(q.FoldedCodes.begin(), q.FoldedCodes.end()), q.FoldedCodes.end());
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
        // Without waiting on a FIFO or a device under the name: only a
        // regular file's head is read.
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd < 0)
            continue;
        struct stat st {};
        uint8_t h[ts::HeaderSize];
        const bool whole = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                           read(fd, h, sizeof h) == static_cast<ssize_t>(sizeof h);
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
        Say(typed + " lies outside every state's limits (west longitudes are negative in "
                    "decimal degrees, positive in the ddmmss form)");
}

// One run of the finder: the query it builds, the sink, what the report says.
struct FinderRun {
    const ts::FinderOptions& opt;
    ts::SearchQuery q;
    ts::ReportContent report;
    FinderSink sink;
    int jobs = 1;
    bool flags[ts::StateTableSize + 1] = {};
    bool allStates[ts::StateTableSize + 1] = {};

    explicit FinderRun(const ts::FinderOptions& o) : opt(o), sink(o) {
        sink.shape.Cp437 = opt.cp437;
        sink.shape.ToTerminal = opt.toTerminal;
        sink.shape.Title = "tws-find";
        for (const std::string& w : opt.words) sink.shape.Title += " " + w;
        sink.shape.DataDirectory = opt.dir;
        q.Scheme = opt.scheme;
        // The lines show no ids or classes: only the records and --class need them.
        q.WantsFeatureFacts = opt.format != "text" || !opt.classes.classes.empty();
        jobs = Jobs(opt);
        ChosenStates(opt.states, opt.dir, flags);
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

void RunNear(FinderRun& run) {
    const auto& words = run.opt.words;
    const ts::TypedCoordinate lat = CentreText(words[1], true), lon = CentreText(words[2], false);
    const int radius = Radius(words[3]);
    run.q.SearchKey = lon.ddmmss;
    ts::PrepareQuery(run.q);
    ts::AimAtCoordinates(run.q, lat.ddmmss, lon.ddmmss, radius);
    run.sink.shape.Near = true;
    run.sink.shape.From = {lat.degrees, lon.degrees};
    run.sink.shape.RadiusMiles = radius;
    run.report.SearchText = run.q.SearchKey;
    run.report.ProximityCaption = ts::CaptionAroundCoordinates(run.q.CoordinateText, radius);
    SearchStates(run, run.flags);
    if (run.sink.found == 0)
        SayWhenOutsideEveryState(run.q.Box, run.opt.dir,
                                 ts::TrimBlanks(words[1]) + " " + ts::TrimBlanks(words[2]));
}

// The candidates of a centre: the chosen one, numbered from 1; or none,
// with the status the run ends with (none found: 1; several without --pick,
// or files that could not be read: 2).
const ts::StoredMatch* PickCentre(FinderRun& run, const std::string& name, int& status) {
    const auto& c = run.sink.candidates;
    status = 2;
    if (ReportUnreadableStates(run.sink.unreadable, run.opt.dir))
        return nullptr;
    if (c.empty()) {
        ReportMissingStates(run.sink.missing);
        Say("no place named " + ts::Utf8FromCp437(name) + " in the chosen states");
        status = 1;
        return nullptr;
    }
    long long pick = run.opt.pick;
    if (pick == 0 && c.size() > 1) {
        ReportMissingStates(run.sink.missing);
        Say(ts::Digits(c.size()) + " places are named " + ts::Utf8FromCp437(name) +
            "; choose one with --pick N:");
        for (size_t i = 0; i < c.size(); ++i)
            std::fprintf(stderr, "%zu %s\n", i + 1,
                         ts::GuardedText(ts::Utf8FromCp437(ts::MatchLine(ts::View(c[i])))).c_str());
        return nullptr;
    }
    if (pick == 0)
        pick = 1;
    if (pick > static_cast<long long>(c.size()))
        Fail("--pick " + ts::Digits(pick) + " is past the last of " + ts::Digits(c.size()) +
             " places");
    return &c[pick - 1];
}

// The search around the place; false, with the status to end with, when no
// one place is its centre.
bool RunNearPlace(FinderRun& run, int& status) {
    const auto& words = run.opt.words;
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
    const ts::StoredMatch* picked = PickCentre(run, name, status);
    if (!picked)
        return false;
    const ts::StoredMatch& chosen = *picked;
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
    return true;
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
    Say(std::string("no ") + (ts::InfoOf(run.q.SearchType).MatchesPlaces ? "place" : "county") +
        " named " + ts::TrimBlanks(typed) + "; did you mean: " + joined + "?");
}

void RunNamed(FinderRun& run) {
    const std::string& kind = run.opt.words[0];
    const int type = ts::SearchTypeOfCommand(kind);
    const std::string name = NameArgument(run.opt, run.opt.words[1]);
    if (name.empty())
        Fail("the name is empty");
    run.q.SearchType = type;
    run.sink.shape.Places = ts::InfoOf(type).MatchesPlaces;
    run.q.SearchKey = ts::UpperAz(name);
    ts::PrepareQuery(run.q);
    if (ts::InfoOf(type).Rule == ts::NameRule::SoundsLike)
        TakeCodesOfSpellings(run.opt, run.opt.words[1], run.q);
    run.report.SearchText = name;
    SearchStates(run, run.flags);
    if (run.sink.found == 0)
        OfferNearMisses(run, run.opt.words[1]);
}

// The report the program's save writes, to standard output: false, the
// sink's write error set, when it could not all be written.
bool WriteReportOut(FinderRun& run) {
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
    if (ts::WriteReport(report, run.sink.stored, out) == 0)
        return true;
    run.sink.writeError = out.systemError != 0 ? out.systemError : EIO;
    return false;
}

}  // namespace

namespace ts {

namespace {

// The end of a search: the report or what the format closes with, the
// states left out, the status.
int FinishSearch(FinderRun& run) {
    if (run.opt.report && !WriteReportOut(run))
        return OutputFailure(run.sink.writeError);
    run.sink.Close(!InfoOf(run.q.SearchType).MatchesPlaces);
    if (run.sink.writeError != 0)
        return OutputFailure(run.sink.writeError);
    ReportMissingStates(run.sink.missing);
    if (ReportUnreadableStates(run.sink.unreadable, run.opt.dir))
        return FinishOutput(2);
    return FinishOutput(run.sink.found > 0 ? 0 : 1);
}

}  // namespace

void CheckNamedWords(const FinderOptions& opt) {
    if (SearchTypeOfCommand(opt.words[0]) == 0)
        Fail("unknown search type '" + opt.words[0] + "' (see --help)");
    if (NameArgument(opt, opt.words[1]).empty())
        Fail("the name is empty");
}

void CheckNearWords(const FinderOptions& opt) {
    CentreText(opt.words[1], true);
    CentreText(opt.words[2], false);
    Radius(opt.words[3]);
}

void CheckNearPlaceWords(const FinderOptions& opt) {
    if (NameArgument(opt, opt.words[1]).empty())
        Fail("the place name is empty");
    Radius(opt.words[2]);
}

int RunNamedCommand(FinderOptions& opt) {
    FinderRun run(opt);
    RunNamed(run);
    return FinishSearch(run);
}

int RunNearCommand(FinderOptions& opt) {
    FinderRun run(opt);
    RunNear(run);
    return FinishSearch(run);
}

int RunNearPlaceCommand(FinderOptions& opt) {
    FinderRun run(opt);
    int status = 0;
    if (!RunNearPlace(run, status))
        return FinishOutput(status);
    return FinishSearch(run);
}

void ChooseStates(const std::string& choice, const std::string& dir,
                  bool flags[StateTableSize + 1]) {
    ChosenStates(choice, dir, flags);
}

}  // namespace ts
