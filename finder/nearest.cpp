#include "finder/nearest.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/cp437.h"
#include "common/state_notices.h"
#include "common/states.h"
#include "common/text.h"
#include "common/text_guard.h"
#include "search/coordinates.h"
#include "search/every_place.h"
#include "search/name_index.h"
#include "search/side_files.h"
#include "search/offered_states.h"
#include "records/state_file_format.h"
#include "output/finder_formats.h"
#include "output/map_formats.h"
#include "finder/finder_run.h"
#include "finder/typed_centre.h"

namespace ts {

namespace {

constexpr double MilesPerRadian = 3958.8;  // the sphere GreatCircleMiles uses
constexpr double Pi = 3.14159265358979323846;

// Nearer first; equal distances in state order, then file order.
bool Nearer(const NearPlace& a, const NearPlace& b) {
    if (a.miles != b.miles)
        return a.miles < b.miles;
    if (a.state != b.state)
        return a.state < b.state;
    return a.ordinal < b.ordinal;
}

struct NearestSink : MatchSink {
    double latitude, longitude;
    size_t count;
    int state = 0;
    bool missing = false;
    int systemError = 0;  // of a file there but not opened
    const ClassFilter* classes = nullptr;
    std::vector<NearPlace> heap;  // the farthest of those kept on top
    std::string id, featureClass;  // of the record WithFacts last looked up

    // The record with its feature id and class, looked up where the pass
    // over every place left them to be looked up.
    MatchRecord WithFacts(const MatchRecord& r) {
        if (!r.Source || !r.FeatureClass.empty())
            return r;
        FactsOf(*r.Source, id, featureClass);
        MatchRecord out = r;
        out.FeatureId = id;
        out.FeatureClass = featureClass;
        return out;
    }

    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place) {
            missing = true;
            if (r.SystemError != 0)
                systemError = r.SystemError;
            return true;
        }
        // A place once: not again under its variant names.
        if (!r.MatchedName.empty() || !r.Source)
            return true;
        if (classes && !ClassKept(*classes, WithFacts(r)))
            return true;
        const DecodedPosition p = DecodePosition(r.Position);
        const double lat = p.Latitude, lon = p.Longitude;
        const bool full = heap.size() >= count;
        // No place is nearer than its difference of latitude: most records
        // end at this test once the heap is full.
        if (full && std::fabs(lat - latitude) * Pi / 180 * MilesPerRadian - 1e-6 > heap.front().miles)
            return true;
        // The count nearest by distance, then state, then file order,
        // whatever the order the places come in.
        const NearPlace place{{}, GreatCircleMiles(latitude, longitude, lat, lon), state,
                              r.Source->offset};
        if (full && !Nearer(place, heap.front()))
            return true;
        if (full) {
            std::pop_heap(heap.begin(), heap.end(), Nearer);
            heap.pop_back();
        }
        heap.push_back(place);
        heap.back().match = Keep(r);
        std::push_heap(heap.begin(), heap.end(), Nearer);
        return true;
    }
    bool Full() const { return heap.size() >= count; }
    // Before a state is read whole after some of its cells: none of its
    // places counted twice.
    void Forget(int s) {
        heap.erase(std::remove_if(heap.begin(), heap.end(),
                                  [&](const NearPlace& p) { return p.state == s; }),
                   heap.end());
        std::make_heap(heap.begin(), heap.end(), Nearer);
    }
};

// No place of a cell of the spatial index is nearer the point than this: the
// larger of the distance in latitude to the cell's band and, when the point
// lies outside the cell's longitudes, of the distance to the great circle of
// the nearer of its meridians (the cell's nearest point lies on one of them).
double CellBound(double latitude, double longitude, const std::string& key) {
    int latCell = 0, lonCell = 0;
    if (!CellOfKey(key, latCell, lonCell))
        return 0;
    const double la1 = static_cast<double>(latCell) / CellsADegree, la2 = la1 + 1.0 / CellsADegree;
    const double lo1 = static_cast<double>(lonCell) / CellsADegree, lo2 = lo1 + 1.0 / CellsADegree;
    const double perDegree = Pi / 180 * MilesPerRadian;
    double bound = latitude < la1 ? (la1 - latitude) * perDegree
                   : latitude > la2 ? (latitude - la2) * perDegree
                                    : 0;
    if (longitude < lo1 || longitude > lo2) {
        auto across = [&](double meridian) {
            const double d = std::fabs(longitude - meridian) * Pi / 180;
            return std::asin(std::min(1.0, std::fabs(std::sin(d)) * std::cos(latitude * Pi / 180))) *
                   MilesPerRadian;
        };
        bound = std::max(bound, std::min(across(lo1), across(lo2)));
    }
    // What the rounding of the two computations could differ by.
    return bound - 1e-3 - bound * 1e-9;
}

struct Cell {
    double bound;
    int state;
    std::string key;
};

// No place within the limits of a state file's header is nearer the point
// than this, as CellBound reckons it for a cell: the limits are whole
// minutes of west longitude (above 180 degrees: east of 180) the positions
// were rounded to, so a minute is added on every side. Limits that cannot
// be those of any places give 0.
double LimitsBound(double latitude, double longitude, const StateLimits& l) {
    if (l.SouthLimit > l.NorthLimit || l.EastLimit > l.WestLimit || l.SouthLimit < -90 * 60 ||
        l.NorthLimit > 90 * 60 || l.EastLimit < 0 || l.WestLimit >= 360 * 60)
        return 0;
    const double south = (l.SouthLimit - 1) / 60.0, north = (l.NorthLimit + 1) / 60.0;
    const double east = (l.EastLimit - 1) / 60.0, west = (l.WestLimit + 1) / 60.0;
    const double perDegree = Pi / 180 * MilesPerRadian;
    double bound = latitude < south ? (south - latitude) * perDegree
                   : latitude > north ? (latitude - north) * perDegree
                                      : 0;
    // How far west of the eastern limit the point lies, once round the globe.
    const double pointWest = -longitude;
    const double past = std::fmod(std::fmod(pointWest - east, 360.0) + 360.0, 360.0);
    if (west - east < 360 && past > west - east) {
        auto across = [&](double meridian) {
            const double d = (pointWest - meridian) * Pi / 180;
            return std::asin(std::min(1.0, std::fabs(std::sin(d)) * std::cos(latitude * Pi / 180))) *
                   MilesPerRadian;
        };
        bound = std::max(bound, std::min(across(east), across(west)));
    }
    return bound - 1e-3 - bound * 1e-9;
}

struct StateBound {
    double bound;
    int state;
};

// The chosen states, nearest limits first (equal ones in state order); a
// state whose head cannot be read or whose limits do not fit at 0, to be
// read first, as every state is when every place is to be read.
std::vector<StateBound> StatesByBound(double latitude, double longitude,
                                      const std::string& directory, EngineState& engine,
                                      const NearestChoice& choice) {
    std::vector<StateBound> states;
    for (int s = 1; s <= StateTableSize; ++s) {
        if (!StateOffered(directory, s) || (choice.states && !choice.states[s]))
            continue;
        const StateRef ref{StateAbbreviations[s], StateShortNames[s]};
        StateLimits limits;
        const bool known = !choice.readEveryPlace && StatePlaceLimits(ref, directory, engine, limits);
        states.push_back({known ? std::max(0.0, LimitsBound(latitude, longitude, limits)) : 0, s});
    }
    std::stable_sort(states.begin(), states.end(),
                     [](const StateBound& a, const StateBound& b) { return a.bound < b.bound; });
    return states;
}

// What a state read whole left to say: that it could not be read (the
// errno), or that something was not found in it.
struct StateReport {
    int systemError = 0;
    bool missing = false;
};

// The reports of the states read whole, in state order.
void Report(const std::vector<StateReport>& reports, std::vector<std::string>* missing,
            std::vector<std::string>* unreadable) {
    for (int s = 1; s < static_cast<int>(reports.size()); ++s) {
        const StateRef ref{StateAbbreviations[s], StateShortNames[s]};
        if (reports[s].systemError != 0 && unreadable) {
            unreadable->push_back("cannot read TWS." + ref.abbreviation +
                                  " or its side files: " + StateFileTrouble(reports[s].systemError));
        } else if (reports[s].missing && missing) {
            missing->push_back(ref.abbreviation);
        }
    }
}

// Takes state s: the keys of its spatial index's cells into pool (a heap,
// least bound on top), or, with no index that fits, every place of it read
// into the sink and what could not be read kept in reports.
void TakeState(NearestSink& sink, int s, const std::string& directory, EngineState& engine,
               bool everyPlace, std::vector<Cell>& pool, std::vector<StateReport>& reports) {
    auto farther = [](const Cell& a, const Cell& b) { return a.bound > b.bound; };
    const StateRef ref{StateAbbreviations[s], StateShortNames[s]};
    sink.state = s;
    sink.missing = false;
    sink.systemError = 0;
    std::vector<std::string> keys;
    bool readable = false;
    if (!everyPlace && StateCells(ref, directory, engine, keys, readable)) {
        for (std::string& k : keys) {
            pool.push_back({CellBound(sink.latitude, sink.longitude, k), s, std::move(k)});
            std::push_heap(pool.begin(), pool.end(), farther);
        }
        return;
    }
    ForEachPlace(ref, directory, engine, sink);
    reports[s] = {sink.systemError, sink.missing};
}

// The places of cells [from, to), state by state; a state whose index no
// longer fits is read whole, once (readWhole).
void ReadCells(NearestSink& sink, const std::vector<Cell>& cells, size_t from, size_t to,
               const std::string& directory, EngineState& engine, std::vector<bool>& readWhole,
               std::vector<StateReport>& reports) {
    std::vector<std::vector<NameWanted>> byState(StateTableSize + 1);
    for (size_t c = from; c < to; ++c)
        if (!readWhole[cells[c].state])
            byState[cells[c].state].push_back({cells[c].key, 0});
    for (int s = 1; s <= StateTableSize; ++s) {
        if (byState[s].empty())
            continue;
        const StateRef ref{StateAbbreviations[s], StateShortNames[s]};
        sink.state = s;
        sink.missing = false;
        sink.systemError = 0;
        bool used = false;
        ForEachPlaceNamed(ref, directory, engine, byState[s], sink, used, IndexKind::Cells);
        if (!used) {
            sink.Forget(s);
            readWhole[s] = true;
            sink.missing = false;
            sink.systemError = 0;
            ForEachPlace(ref, directory, engine, sink);
        }
        // What the cells' file or the whole file left to say (a file cut short).
        if (sink.missing || sink.systemError != 0)
            reports[s] = {sink.systemError, sink.missing};
    }
}

// The centre as near measures from: to the second, whatever form was typed.
double Coordinate(const std::string& word, bool latitude) {
    TypedCoordinate c;
    std::string message;
    if (!ReadTypedCoordinate(word, latitude, c, message))
        Fail(message);
    return c.degrees;
}

}  // namespace

std::vector<NearPlace> NearestPlaces(double latitude, double longitude, int count,
                                     const std::string& directory,
                                     std::vector<std::string>* missing,
                                     const NearestChoice& choice,
                                     std::vector<std::string>* unreadable) {
    NearestSink sink;
    sink.latitude = latitude;
    sink.longitude = longitude;
    sink.count = static_cast<size_t>(std::max(count, 0));
    sink.classes = choice.classes;
    if (sink.count == 0)
        return {};
    EngineState engine;
    const std::vector<StateBound> states =
        StatesByBound(latitude, longitude, directory, engine, choice);
    std::vector<StateReport> reports(StateTableSize + 1);
    std::vector<Cell> pool;  // the cells of the states taken, least bound on top
    std::vector<bool> readWhole(StateTableSize + 1);
    auto farther = [](const Cell& a, const Cell& b) { return a.bound > b.bound; };
    constexpr double None = 1e300;
    // States and cells nearest bound first, more cells at each round, until
    // neither a state left nor a cell can hold a place nearer than the
    // farthest kept.
    for (size_t next = 0, step = 16;;) {
        const double stateBound = next < states.size() ? states[next].bound : None;
        const double cellBound = pool.empty() ? None : pool.front().bound;
        const double least = std::min(stateBound, cellBound);
        if (least == None || (sink.Full() && least > sink.heap.front().miles))
            break;
        if (stateBound <= cellBound) {
            TakeState(sink, states[next++].state, directory, engine, choice.readEveryPlace, pool,
                      reports);
            continue;
        }
        std::vector<Cell> round;
        while (round.size() < step && !pool.empty() && pool.front().bound < stateBound) {
            std::pop_heap(pool.begin(), pool.end(), farther);
            round.push_back(std::move(pool.back()));
            pool.pop_back();
        }
        ReadCells(sink, round, 0, round.size(), directory, engine, readWhole, reports);
        step *= 2;
    }
    Report(reports, missing, unreadable);
    std::sort_heap(sink.heap.begin(), sink.heap.end(), Nearer);
    return std::move(sink.heap);
}

NearestWords ReadNearestWords(const std::vector<std::string>& words) {
    if (words.size() != 3 && words.size() != 4)
        Fail("nearest needs LATITUDE LONGITUDE and at most a COUNT");
    NearestWords w;
    w.latitude = Coordinate(words[1], true);
    w.longitude = Coordinate(words[2], false);
    if (words.size() == 4) {
        char* end = nullptr;
        w.count = std::strtoll(words[3].c_str(), &end, 10);
        if (words[3].empty() || *end != '\0' || w.count < 1 || w.count > 100000)
            Fail("the count of places must be a whole number from 1 to 100000");
    }
    return w;
}

int RunNearest(const std::vector<std::string>& words, const std::string& directory,
               const std::string& format, long long limit, const NearestChoice& choice,
               const NearestLook& look) {
    const NearestWords w = ReadNearestWords(words);
    const double latitude = w.latitude, longitude = w.longitude;
    const long long count = limit >= 0 ? std::min(w.count, limit) : w.count;
    std::vector<std::string> missing, unreadable;
    const std::vector<NearPlace> places = NearestPlaces(
        latitude, longitude, static_cast<int>(count), directory, &missing, choice, &unreadable);
    // A file there but not read leaves the answer incomplete: an error.
    for (const std::string& why : unreadable) Say(why);
    if (!unreadable.empty())
        return 2;
    const std::string notice = NoStateFileNotice([&](int i) {
        return std::find(missing.begin(), missing.end(), StateAbbreviations[i]) != missing.end();
    });
    if (!notice.empty())
        Say(notice);
    FormatShape shape;
    shape.Near = true;
    shape.From = {latitude, longitude};
    shape.Title = "Nearest places to " + words[1] + " " + words[2];
    shape.DataDirectory = directory;
    shape.NearestPlaces = true;
    shape.Cp437 = look.cp437;
    shape.ToTerminal = look.toTerminal;
    std::vector<StoredMatch> nearest;
    nearest.reserve(places.size());
    for (const NearPlace& p : places) nearest.push_back(p.match);
    const std::string out = WrittenAll(format, shape, nearest);
    if (!WriteOut(out))
        return OutputFailure(errno);
    return FinishOutput(places.empty() ? 1 : 0);
}

}  // namespace ts
