#include "builder/state_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cctype>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <string_view>

#include "common/states.h"
#include "search/coordinates.h"
#include "search/group_index.h"
#include "search/state_file_format.h"
#include "search/state_header.h"

namespace ts {

namespace {

// The temporary files being written, where a signal handler can reach them
// without allocating: a build stopped by a signal removes what it started.
struct TemporaryFile {
    volatile sig_atomic_t used = 0;
    char path[PATH_MAX] = {};
};
TemporaryFile Temporaries[4];
const int CleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

sigset_t CleanupSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : CleanupSignals) sigaddset(&set, sig);
    return set;
}

// Only async-signal-safe calls: unlink, sigaction, raise, sigprocmask.
extern "C" void RemoveTemporariesAndStop(int sig) {
    for (const TemporaryFile& t : Temporaries)
        if (t.used)
            unlink(t.path);
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // Ended by the signal itself, as the caller expects of an interrupted run.
    raise(sig);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
}

// A fresh temporary file, created and entered in the table with the signals
// held, so that none can come between the two.
int CreateTemporary(std::string& temp, int& slot) {
    const sigset_t set = CleanupSignalSet();
    sigset_t old;
    sigprocmask(SIG_BLOCK, &set, &old);
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    slot = -1;
    for (int i = 0; fd >= 0 && slot < 0 && i < static_cast<int>(std::size(Temporaries)); ++i)
        if (!Temporaries[i].used && temp.size() < sizeof Temporaries[i].path) {
            std::memcpy(Temporaries[i].path, temp.c_str(), temp.size() + 1);
            Temporaries[i].used = 1;
            slot = i;
        }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return fd;
}

// After the file is renamed or removed.
void ForgetTemporary(int slot) {
    if (slot >= 0)
        Temporaries[slot].used = 0;
}

}  // namespace

int CreateTemporaryFile(std::string& pathTemplate, int& slot) {
    return CreateTemporary(pathTemplate, slot);
}

void ForgetTemporaryFile(int slot) {
    ForgetTemporary(slot);
}

namespace {

// The files a build writes beside each state file TWS.XX: the state file
// itself, its group index and its side files.
constexpr std::string_view WrittenSuffixes[] = {"", ".idx", ".ids", ".var", ".nam"};

// ".TWS.XX.", or ".TWS.XX.idx." (.ids., .var., .nam.), and the six letters
// or digits of mkostemp.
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

void RemoveTemporariesOnSignals() {
    for (int sig : CleanupSignals) {
        struct sigaction old {};
        sigaction(sig, nullptr, &old);
        // A signal ignored by whoever started the build (nohup, a background
        // job) stays ignored.
        if (old.sa_handler == SIG_IGN)
            continue;
        struct sigaction sa {};
        sa.sa_handler = RemoveTemporariesAndStop;
        sa.sa_mask = CleanupSignalSet();
        sigaction(sig, &sa, nullptr);
    }
}

int RemoveStaleTemporaries(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d)
        return 0;
    int removed = 0;
    while (const dirent* e = readdir(d)) {
        struct stat st {};
        if (TemporaryName(e->d_name) &&
            fstatat(dirfd(d), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
            unlinkat(dirfd(d), e->d_name, 0) == 0)
            ++removed;
    }
    closedir(d);
    return removed;
}

namespace {

double Degrees(const uint8_t* p, bool latitude) {
    const int first = latitude ? (p[0] & ~SouthLatitudeBit) : p[3];
    const double d = first + p[latitude ? 1 : 4] / 60.0 + p[latitude ? 2 : 5] / 3600.0;
    return latitude && (p[0] & SouthLatitudeBit) ? -d : d;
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
        southern = southern || (p.position[0] & SouthLatitudeBit) != 0;
        const int lon = RoundedMinutes(p.position[3], p.position[4], p.position[5]);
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
    const std::string path = dir + "/" + name;
    // A name of its own each time, created exclusively: a link planted under
    // it is never followed, and two builds never write into one file.
    std::string temp = dir + "/." + name + ".XXXXXX";
    int slot = -1;
    const int fd = CreateTemporary(temp, slot);
    if (fd < 0)
        return dir + "/." + name + ".XXXXXX: " + std::strerror(errno);
    struct Held {
        int slot;
        ~Held() { ForgetTemporary(slot); }
    } held{slot};
    if (fchmod(fd, 0644) != 0) {
        const std::string why = temp + ": " + std::strerror(errno);
        close(fd);
        unlink(temp.c_str());
        return why;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = write(fd, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0) {
            const std::string why = temp + ": " + std::strerror(w < 0 ? errno : ENOSPC);
            close(fd);
            unlink(temp.c_str());
            return why;
        }
        done += static_cast<size_t>(w);
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        const std::string why = temp + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return why;
    }
    if (rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = path + ": " + std::strerror(errno);
        unlink(temp.c_str());
        return why;
    }
    return "";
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
