#include "builder/state_file_writer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cctype>
#include <cstring>
#include <string_view>

#include "common/states.h"
#include "common/unique_fd.h"
#include "platform/file_beside.h"
#include "records/group_index.h"
#include "records/position.h"
#include "records/state_file_format.h"
#include "records/state_header.h"

namespace ts {

namespace {

// The files a build writes beside each state file TWS.XX: the state file
// itself, its group index and its side files.
constexpr std::string_view WrittenSuffixes[] = {"",     ".idx", ".ids", ".var", ".nam",
                                                 ".sdx", ".nar", ".dmc", ".geo", ".tri"};

// ".TWS.XX.", or ".TWS.XX.idx." (the same for each suffix above), and the
// six letters or digits of mkostemp.
bool TemporaryName(std::string_view name) {
    if ((name.size() != 14 && name.size() != 18) || name.substr(0, 5) != ".TWS.")
        return false;
    bool state = false;
    for (int i = 1; i <= StateTableSize; ++i)
        state = state || name.substr(5, 2) == StateAbbreviations[i];
    const std::string_view middle = name.substr(7, name.size() - 14);
    const std::string_view letters = name.substr(name.size() - 6);
    const bool written = std::find(std::begin(WrittenSuffixes), std::end(WrittenSuffixes),
                                   middle) != std::end(WrittenSuffixes);
    return state && written && name[name.size() - 7] == '.' &&
           std::all_of(letters.begin(), letters.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

}  // namespace

int RemoveStaleTemporaries(const std::string& dir) {
    // Under the directory lock no other build writes here: every file of
    // the naming is a leftover.
    return RemoveLeftTemporaries(dir, {TemporaryName, false});
}

namespace {

double Degrees(const uint8_t* p, bool latitude) {
    const DecodedPosition d = DecodePosition(p);
    return latitude ? d.Latitude : d.West;
}

double TwinDistanceKm(const uint8_t* a, const uint8_t* b) {
    const double la = Degrees(a, true) * M_PI / 180, lb = Degrees(b, true) * M_PI / 180;
    const double dl = (Degrees(a, false) - Degrees(b, false)) * M_PI / 180;
    const double h = std::sin((lb - la) / 2) * std::sin((lb - la) / 2) +
                     std::cos(la) * std::cos(lb) * std::sin(dl / 2) * std::sin(dl / 2);
    return 2 * 6371.0 * std::asin(std::min(1.0, std::sqrt(h)));
}

// The pairs of places of one name and county (neighbours in the sorted
// order) that lie within TwinKilometres of each other. Places at one
// position count by their number, and a place is compared only with those
// whose latitude is near enough: a file of a million copies of one row (a
// zip bomb) costs what its distinct positions cost, not a million squared.
int64_t CloseTwins(const HeldState& state, const std::vector<uint32_t>& order) {
    constexpr double KmPerDegree = 6371.0 * M_PI / 180;
    int64_t pairs = 0;
    struct Spot {
        double latitude;
        const uint8_t* position;
        int64_t count;
    };
    std::vector<Spot> spots;
    for (size_t start = 0, end = 0; start < order.size(); start = end) {
        const HeldPlace& first = state.places[order[start]];
        end = start + 1;
        while (end < order.size() && state.places[order[end]].county == first.county &&
               HeldText(state, state.places[order[end]].name) == HeldText(state, first.name))
            ++end;
        if (end - start < 2)
            continue;
        // The group is in position order: equal positions stand together.
        spots.clear();
        for (size_t i = start; i < end; ++i) {
            const uint8_t* p = state.places[order[i]].position;
            if (!spots.empty() && std::memcmp(spots.back().position, p, 6) == 0)
                ++spots.back().count;
            else
                spots.push_back({Degrees(p, true), p, 1});
        }
        std::sort(spots.begin(), spots.end(),
                  [](const Spot& a, const Spot& b) { return a.latitude < b.latitude; });
        for (size_t i = 0; i < spots.size(); ++i) {
            pairs += spots[i].count * (spots[i].count - 1) / 2;
            for (size_t j = i + 1; j < spots.size() &&
                                   (spots[j].latitude - spots[i].latitude) * KmPerDegree <
                                       TwinKilometres;
                 ++j)
                if (TwinDistanceKm(spots[i].position, spots[j].position) < TwinKilometres)
                    pairs += spots[i].count * spots[j].count;
        }
    }
    return pairs;
}

}  // namespace

std::vector<int> CountyNumbers(const HeldState& state, std::vector<uint32_t>* byName) {
    // The county numbers are the places of the names in sorted order.
    std::vector<uint32_t> sorted(state.counties.size());
    for (uint32_t i = 0; i < sorted.size(); ++i) sorted[i] = i;
    std::sort(sorted.begin(), sorted.end(),
              [&](uint32_t a, uint32_t b) { return state.counties[a] < state.counties[b]; });
    std::vector<int> countyNumber(state.counties.size());
    for (size_t i = 0; i < sorted.size(); ++i) countyNumber[sorted[i]] = static_cast<int>(i) + 1;
    if (byName)
        *byName = std::move(sorted);
    return countyNumber;
}

bool PlaceBefore(const HeldState& state, const std::vector<int>& countyNumber, const HeldPlace& a,
                 const HeldPlace& b) {
    const std::string_view an = HeldText(state, a.name), bn = HeldText(state, b.name);
    if (an != bn)
        return an < bn;
    if (a.county != b.county)
        return countyNumber[a.county] < countyNumber[b.county];
    return std::memcmp(a.position, b.position, 6) < 0;
}

namespace {

// The places' numbers in the order of their records. Places with the same
// record keep the order they were read in, so that each takes its own facts
// in the side files.
std::vector<uint32_t> RecordOrder(const HeldState& state, const std::vector<int>& countyNumber,
                                  bool placesInOrder) {
    std::vector<uint32_t> order(state.places.size());
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    if (!placesInOrder)
        std::stable_sort(order.begin(), order.end(), [&](uint32_t ia, uint32_t ib) {
            return PlaceBefore(state, countyNumber, state.places[ia], state.places[ib]);
        });
    return order;
}

// The limits are the extremes of the positions rounded as the distance
// test rounds them, so the box pre-test never passes over a place in range.
// Readers that know no south see a negative count: a damaged file.
void PutLimits(std::string& out, const HeldState& state) {
    int north = 0, south = 0, east = 0, west = 0;
    bool first = true;
    bool southern = false;
    for (const HeldPlace& p : state.places) {
        const int lat = LatitudeMinutes(p.position);
        const DecodedPosition d = DecodePosition(p.position);
        southern = southern || d.South;
        const int lon = RoundedMinutes(d.LongitudeDegrees, d.LongitudeMinutes, d.LongitudeSeconds);
        if (first) {
            north = south = lat;
            east = west = lon;
            first = false;
        }
        north = std::max(north, lat);
        south = std::min(south, lat);
        east = std::min(east, lon);
        west = std::max(west, lon);
    }
    PutStateHeader(out, static_cast<int>(state.counties.size()),
                   {static_cast<int16_t>(north), static_cast<int16_t>(south),
                    static_cast<int16_t>(east), static_cast<int16_t>(west)},
                   southern);
}

}  // namespace

std::string StateFileBytes(const HeldState& state, StateFileSummary& summary,
                           std::vector<uint32_t>* fileOrder, bool placesInOrder) {
    std::vector<uint32_t> byName;
    const std::vector<int> countyNumber = CountyNumbers(state, &byName);
    std::vector<uint32_t> order = RecordOrder(state, countyNumber, placesInOrder);
    summary.closeTwins = CloseTwins(state, order);
    std::string out;
    PutLimits(out, state);
    for (uint32_t c : byName) {
        out += state.counties[c];
        out.push_back(static_cast<char>(RecordSeparator));
    }
    for (uint32_t i : order) {
        const HeldPlace& p = state.places[i];
        out += HeldText(state, p.name);
        out.push_back(static_cast<char>(RecordSeparator));
        out.push_back(static_cast<char>(countyNumber[p.county]));
        out.append(reinterpret_cast<const char*>(p.position), 6);
    }
    summary.places = static_cast<int>(state.places.size());
    summary.counties = static_cast<int>(state.counties.size());
    if (fileOrder)
        *fileOrder = std::move(order);
    return out;
}

std::string StateFileBytes(std::vector<PlaceRow> places, StateFileSummary& summary) {
    HeldState state;
    for (const PlaceRow& p : places) HoldPlace(state, p);
    return StateFileBytes(state, summary, nullptr);
}

std::string WriteFileAtomically(const std::string& dir, const std::string& name,
                                const std::string& bytes) {
    // A name of its own each time, created exclusively: a link planted under
    // it is never followed, and two builds never write into one file.
    std::string failed;
    const int err = WriteBeside(dir + "/." + name + ".XXXXXX", dir + "/" + name, bytes, 0644, failed);
    return err == 0 ? "" : failed + ": " + std::strerror(err);
}

std::string StageFile(const std::string& dir, const std::string& name, const std::string& bytes,
                      FileBeside& staged) {
    std::string failed;
    int err = OpenBeside(staged, dir + "/." + name + ".XXXXXX", dir + "/" + name, 0644, failed);
    if (err == 0 && (err = WriteAll(staged.fd.Get(), bytes.data(), bytes.size())) == 0 &&
        fsync(staged.fd.Get()) != 0)
        err = errno;
    if (err == 0)
        return "";
    if (staged.fd.Valid())
        failed = staged.tempPath;
    AbandonBeside(staged);
    return failed + ": " + std::strerror(err);
}

std::string WriteStateFile(const std::string& dir, const std::string& name,
                           const std::string& bytes) {
    const std::string why = WriteFileAtomically(dir, name, bytes);
    if (!why.empty())
        return why;
    // The index is made by reading the written file as a search reads it, and
    // names it by its size only: a copy keeps its index, two builds of one
    // input give the same bytes, and the search checks each jump in the file.
    GroupIndex index;
    if (!BuildGroupIndex(dir + "/" + name, index))
        return dir + "/" + name + ": " + std::strerror(errno);
    return WriteFileAtomically(dir, name + ".idx", GroupIndexBytes(index));
}

}  // namespace ts
