#include "tools/resolve.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_map>
#include <unordered_set>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "search/every_place.h"
#include "search/soundex.h"
#include "search/state_file_format.h"
#include "tools/finder_formats.h"
#include "tools/gedcom.h"
#include "tools/gnis_reader.h"

namespace ts {

namespace {

// The steps in the order they are tried; the first that finds any wins.
enum Step { ExactStep, VariantStep, SoundexStep, FuzzyStep, StepCount };

struct Candidate {
    StoredMatch match;
    int distance = 0;  // from the name looked for, for the order
    int state = 0;
    int64_t ordinal = 0;  // the record's place in its file
};

// One distinct place being looked for.
struct Wanted {
    PlaceText text;
    bool searched = false;  // a town is named: the files are read for it
    std::string key;        // the town's comparison form
    std::string countyKey;  // the county's; empty: any county
    uint32_t soundex = 0;
    int limit = 1;          // near misses: the edit distance allowed
    uint64_t letters = 0;   // which letters the key holds
    bool fuzzyWanted = true;  // no step before the near misses has found any
    std::vector<Candidate> found[StepCount];
    bool stateMissing = false;
};

uint64_t LetterMask(std::string_view s) {
    uint64_t m = 0;
    for (unsigned char c : s) m |= uint64_t{1} << (c >= 'A' && c <= 'Z' ? c - 'A' : 26 + c % 38);
    return m;
}

uint32_t SoundexKey(std::string_view folded) {
    char code[4];
    SoundexInto(reinterpret_cast<const unsigned char*>(folded.data()),
                static_cast<int>(folded.size()), code);
    uint32_t k;
    std::memcpy(&k, code, 4);
    return k;
}

std::string CountyKey(std::string_view cp437County) {
    return ComparisonForm(CountyCore(cp437County));
}

// One state file's pass: every record looked at once for all the places
// that may lie in the state.
struct PassSink : MatchSink {
    int state = 0;
    std::vector<Wanted>& wanted;
    std::unordered_map<std::string, std::vector<int>> exact;
    std::unordered_map<uint32_t, std::vector<int>> sounds;
    std::vector<int> byLength[PlaceNameWidth + 3];
    std::string folded;
    int64_t ordinal = 0;
    bool missing = false;

    PassSink(int s, std::vector<Wanted>& w, const std::vector<int>& here) : state(s), wanted(w) {
        for (int i : here) {
            const Wanted& p = wanted[i];
            exact[p.key].push_back(i);
            if (p.found[ExactStep].empty())
                sounds[p.soundex].push_back(i);
            if (p.fuzzyWanted)
                byLength[std::min<size_t>(p.key.size(), PlaceNameWidth + 2)].push_back(i);
        }
    }

    void Offer(int w, Step step, const MatchRecord& r, int distance) {
        Wanted& p = wanted[w];
        // With a county given only the towns of that county count.
        if (!p.countyKey.empty() && CountyKey(r.County) != p.countyKey)
            return;
        for (int s = ExactStep; s < step; ++s)
            if (!p.found[s].empty())
                return;
        for (int s = step + 1; s < StepCount; ++s) p.found[s].clear();
        if (step < FuzzyStep)
            p.fuzzyWanted = false;
        for (const Candidate& c : p.found[step])
            if (SamePlace(View(c.match), r))
                return;
        p.found[step].push_back({Keep(r), distance, state, ordinal});
    }

    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place) {
            missing = true;
            return true;
        }
        ++ordinal;
        ComparisonFormInto(folded, r.Name);
        if (auto it = exact.find(folded); it != exact.end())
            for (int w : it->second) Offer(w, ExactStep, r, 0);
        // Variant names: when a state's side files give a place's other names,
        // each is looked up in exact here and offered as VariantStep.
        if (!sounds.empty())
            if (auto it = sounds.find(SoundexKey(folded)); it != sounds.end())
                for (int w : it->second)
                    if (wanted[w].found[ExactStep].empty() && wanted[w].found[VariantStep].empty())
                        Offer(w, SoundexStep, r, EditDistance(folded, wanted[w].key, 64));
        const int n = static_cast<int>(folded.size());
        uint64_t mask = 0;
        bool masked = false;
        for (int len = std::max(0, n - 2); len <= std::min(n + 2, PlaceNameWidth + 2); ++len)
            for (int w : byLength[len]) {
                Wanted& p = wanted[w];
                if (!p.fuzzyWanted || std::abs(len - n) > p.limit)
                    continue;
                if (!masked) {
                    mask = LetterMask(folded);
                    masked = true;
                }
                // Each edit changes at most two letters of the set.
                if (std::popcount(mask ^ p.letters) > 2 * p.limit)
                    continue;
                const int d = EditDistance(folded, p.key, p.limit);
                if (d <= p.limit)
                    Offer(w, FuzzyStep, r, d);
            }
        return true;
    }
};

Wanted Prepare(const PlaceInput& in) {
    Wanted w;
    w.text = ReadPlaceText(in.text, in.form);
    if (w.text.scope != PlaceScope::Town)
        return w;
    bool cut = false;
    w.key = ComparisonForm(Cp437Name(w.text.town, w.text.town.size() + 1, cut));
    if (!w.text.county.empty())
        w.countyKey = CountyKey(Cp437Name(w.text.county, w.text.county.size() + 1, cut));
    w.searched = !w.key.empty();
    w.soundex = SoundexKey(w.key);
    w.limit = NearMissLimit(w.key);
    w.letters = LetterMask(w.key);
    return w;
}

ResolvedPlace Answer(const PlaceInput& in, Wanted& w) {
    ResolvedPlace a;
    a.place = in.text;
    a.form = in.form;
    if (w.text.scope == PlaceScope::Outside) {
        a.status = ResolveStatus::Outside;
        return a;
    }
    static const ResolveHow hows[StepCount] = {ResolveHow::Exact, ResolveHow::Variant,
                                               ResolveHow::Soundex, ResolveHow::Fuzzy};
    for (int s = ExactStep; s < StepCount; ++s) {
        std::vector<Candidate>& c = w.found[s];
        if (c.empty())
            continue;
        std::stable_sort(c.begin(), c.end(), [](const Candidate& x, const Candidate& y) {
            if (x.distance != y.distance)
                return x.distance < y.distance;
            if (x.state != y.state)
                return x.state < y.state;
            return x.ordinal < y.ordinal;
        });
        a.how = hows[s];
        a.status = c.size() == 1 ? ResolveStatus::Unique : ResolveStatus::Ambiguous;
        for (Candidate& k : c) a.candidates.push_back(std::move(k.match));
        break;
    }
    return a;
}

std::string CsvField(const std::string& f) {
    if (f.find_first_of(",\"\r\n") == std::string::npos)
        return f;
    std::string out = "\"";
    for (char c : f) {
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Fixed(double v, int decimals) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    return buf;
}

double Rounded5(double v) {
    return std::round(v * 1e5) / 1e5;
}

void AddPlaceFields(nlohmann::ordered_json& o, const StoredMatch& m) {
    const FoundRecord r = FoundFrom(View(m));
    o["state"] = r.state;
    o["name"] = r.name;
    o["county"] = r.county;
    o["latitude"] = Rounded5(r.latitude);
    o["longitude"] = Rounded5(r.longitude);
    o["feature_id"] = m.FeatureId;
}

bool ReadAll(const std::string& file, std::string& bytes, std::string& why) {
    UniqueFd own;
    int fd = STDIN_FILENO;
    if (file != "-") {
        own.Reset(open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!own.Valid()) {
            why = "cannot read " + file + ": " + std::strerror(errno);
            return false;
        }
        fd = own.Get();
    }
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ReadRetrying(fd, buf, sizeof buf);
        if (n < 0) {
            why = "cannot read " + (file == "-" ? std::string("standard input") : file) + ": " +
                  std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        bytes.append(buf, static_cast<size_t>(n));
    }
}

std::string TrimmedPlace(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

}  // namespace

const char* StatusWord(ResolveStatus s) {
    switch (s) {
        case ResolveStatus::Unique: return "unique";
        case ResolveStatus::Ambiguous: return "ambiguous";
        case ResolveStatus::Outside: return "outside";
        case ResolveStatus::None: break;
    }
    return "none";
}

const char* HowWord(ResolveHow h) {
    switch (h) {
        case ResolveHow::Exact: return "exact";
        case ResolveHow::Variant: return "variant";
        case ResolveHow::Soundex: return "soundex";
        case ResolveHow::Fuzzy: return "fuzzy";
        case ResolveHow::Empty: break;
    }
    return "";
}

// For now upper-casing a to z with the blanks at the ends trimmed; the one
// place where the folding of accents and short forms goes.
void ComparisonFormInto(std::string& out, std::string_view name) {
    size_t b = 0, e = name.size();
    while (b < e && name[b] == ' ') ++b;
    while (e > b && name[e - 1] == ' ') --e;
    out.assign(name.data() + b, e - b);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
}

std::string ComparisonForm(std::string_view name) {
    std::string out;
    ComparisonFormInto(out, name);
    return out;
}

int EditDistance(std::string_view a, std::string_view b, int limit) {
    const int n = static_cast<int>(a.size()), m = static_cast<int>(b.size());
    if (std::abs(n - m) > limit)
        return limit + 1;
    // Three rows of the table: two back for the swaps.
    std::vector<int> back2(m + 1), back1(m + 1), row(m + 1);
    for (int j = 0; j <= m; ++j) back1[j] = j;
    for (int i = 1; i <= n; ++i) {
        row[0] = i;
        int best = row[0];
        for (int j = 1; j <= m; ++j) {
            const int cost = a[i - 1] == b[j - 1] ? 0 : 1;
            int v = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                v = std::min(v, back2[j - 2] + 1);
            row[j] = v;
            best = std::min(best, v);
        }
        if (best > limit)
            return limit + 1;
        std::swap(back2, back1);
        std::swap(back1, row);
    }
    return std::min(back1[m], limit + 1);
}

int NearMissLimit(std::string_view key) {
    return key.size() <= 8 ? 1 : 2;
}

std::vector<PlaceInput> DistinctPlaces(const std::vector<PlaceInput>& all) {
    std::vector<PlaceInput> out;
    std::unordered_set<std::string> seen;
    for (const PlaceInput& p : all) {
        std::string t = TrimmedPlace(p.text);
        if (t.empty() || !seen.insert(t).second)
            continue;
        out.push_back({std::move(t), p.form});
    }
    return out;
}

std::vector<ResolvedPlace> ResolvePlaces(const std::vector<PlaceInput>& places,
                                         const std::string& directory, ResolveStats* stats,
                                         const std::function<void(int, int)>& progress) {
    std::vector<Wanted> wanted;
    wanted.reserve(places.size());
    for (const PlaceInput& p : places) wanted.push_back(Prepare(p));
    // The places of each state; those without a state are looked for in all.
    std::vector<int> byState[StateCount + 1];
    for (int i = 0; i < static_cast<int>(wanted.size()); ++i)
        if (wanted[i].searched)
            byState[wanted[i].text.state].push_back(i);
    int total = 0;
    for (int s = 1; s <= StateCount; ++s)
        if (!byState[s].empty() || !byState[0].empty())
            ++total;
    EngineState engine;
    int done = 0;
    for (int s = 1; s <= StateCount; ++s) {
        std::vector<int> here = byState[s];
        here.insert(here.end(), byState[0].begin(), byState[0].end());
        if (here.empty())
            continue;
        const StateRef ref{StateAbbreviations[s], StateNames[s]};
        PassSink sink(s, wanted, here);
        ForEachPlace(ref, directory, engine, sink);
        if (sink.missing) {
            for (int i : byState[s]) wanted[i].stateMissing = true;
            if (stats) {
                MatchRecord m;
                m.Kind = MatchKind::StateNotFound;
                m.State = &ref;
                stats->missingStates.push_back(MatchLine(m));
            }
        }
        ++done;
        if (progress)
            progress(done, total);
    }
    if (stats) {
        stats->statesRead = done;
        stats->bytesRead = engine.bytesRead;
    }
    std::vector<ResolvedPlace> out;
    out.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i) out.push_back(Answer(places[i], wanted[i]));
    return out;
}

std::string ResolvedCsv(const std::vector<ResolvedPlace>& answers) {
    std::string out = "place,status,how,state,name,county,latitude,longitude,feature_id\r\n";
    for (const ResolvedPlace& a : answers) {
        out += CsvField(a.place) + "," + StatusWord(a.status) + "," + HowWord(a.how);
        if (a.status == ResolveStatus::Unique) {
            const StoredMatch& m = a.candidates[0];
            const FoundRecord r = FoundFrom(View(m));
            out += "," + CsvField(r.state) + "," + CsvField(r.name) + "," + CsvField(r.county) +
                   "," + Fixed(r.latitude, 5) + "," + Fixed(r.longitude, 5) + "," +
                   CsvField(m.FeatureId);
        } else {
            out += ",,,,,,";
        }
        out += "\r\n";
    }
    return out;
}

std::string ResolvedJson(const std::vector<ResolvedPlace>& answers) {
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const ResolvedPlace& a : answers) {
        nlohmann::ordered_json o;
        o["place"] = a.place;
        o["status"] = StatusWord(a.status);
        o["how"] = HowWord(a.how);
        if (a.status == ResolveStatus::Unique) {
            AddPlaceFields(o, a.candidates[0]);
        } else if (a.status == ResolveStatus::Ambiguous) {
            nlohmann::ordered_json c = nlohmann::ordered_json::array();
            for (const StoredMatch& m : a.candidates) {
                nlohmann::ordered_json one;
                AddPlaceFields(one, m);
                c.push_back(one);
            }
            o["candidates"] = c;
        }
        all.push_back(o);
    }
    return all.dump(2) + "\n";
}

int RunResolve(const std::string& file, const std::string& directory, const std::string& format,
               const std::string& gedcomOut) {
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "tws-find: %s\n", why.c_str());
        return 2;
    };
    if (format != "csv" && format != "json")
        return fail("resolve writes csv or json");
    std::string bytes, why;
    if (!ReadAll(file, bytes, why))
        return fail(why);
    GedcomFile gedcom;
    const bool isGedcom = LooksLikeGedcom(bytes);
    std::vector<PlaceInput> all;
    if (isGedcom) {
        if (!ReadGedcom(std::move(bytes), gedcom, why))
            return fail(file + ": " + why);
        for (const GedcomPlace& p : gedcom.places) all.push_back({p.value, p.form});
    } else {
        if (!gedcomOut.empty())
            return fail("--gedcom-out needs a GEDCOM file (one that begins with 0 HEAD)");
        for (std::string& line : TextLines(bytes)) all.push_back({std::move(line), {}});
    }
    const std::vector<PlaceInput> places = DistinctPlaces(all);

    // A progress line, on a terminal only, once the run has taken a second.
    const bool showProgress = isatty(STDERR_FILENO);
    const auto started = std::chrono::steady_clock::now();
    bool shown = false;
    auto progress = [&](int done, int total) {
        if (!showProgress ||
            std::chrono::steady_clock::now() - started < std::chrono::seconds(1))
            return;
        std::fprintf(stderr, "\rtws-find: %zu places, %d of %d state files read", places.size(),
                     done, total);
        std::fflush(stderr);
        shown = true;
    };
    ResolveStats stats;
    const std::vector<ResolvedPlace> answers = ResolvePlaces(places, directory, &stats, progress);
    if (shown)
        std::fputs("\r\033[K", stderr);
    for (const std::string& line : stats.missingStates)
        std::fprintf(stderr, "tws-find: %s\n", Utf8FromCp437(line).c_str());

    const std::string out = format == "json" ? ResolvedJson(answers) : ResolvedCsv(answers);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0)
        return fail("cannot write to standard output");

    if (!gedcomOut.empty()) {
        std::unordered_map<std::string, size_t> answerOf;
        for (size_t i = 0; i < answers.size(); ++i) answerOf.emplace(answers[i].place, i);
        std::vector<PlacePosition> positions;
        for (size_t i = 0; i < gedcom.places.size(); ++i) {
            const auto it = answerOf.find(TrimmedPlace(gedcom.places[i].value));
            if (it == answerOf.end() || answers[it->second].status != ResolveStatus::Unique)
                continue;
            const FoundRecord r = FoundFrom(View(answers[it->second].candidates[0]));
            positions.push_back({i, r.latitude, r.longitude});
        }
        if (!WriteFileBeside(gedcomOut, GedcomWithPositions(gedcom, positions), file, why))
            return fail(why);
    }
    const bool any = std::any_of(answers.begin(), answers.end(), [](const ResolvedPlace& a) {
        return a.status == ResolveStatus::Unique || a.status == ResolveStatus::Ambiguous;
    });
    return any ? 0 : 1;
}

}  // namespace ts
