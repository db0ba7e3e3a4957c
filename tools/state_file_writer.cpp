#include "tools/state_file_writer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "search/coordinates.h"
#include "search/group_index.h"
#include "search/state_file_format.h"

namespace ts {

namespace {

void PutWord(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::string StateFileBytes(std::vector<PlaceRow> places, StateFileSummary& summary) {
    std::vector<std::string> counties;
    for (const auto& p : places) counties.push_back(p.county);
    std::sort(counties.begin(), counties.end());
    counties.erase(std::unique(counties.begin(), counties.end()), counties.end());
    auto countyNumber = [&](const std::string& c) {
        return static_cast<int>(std::lower_bound(counties.begin(), counties.end(), c) -
                                counties.begin()) +
               1;
    };
    std::sort(places.begin(), places.end(), [](const PlaceRow& a, const PlaceRow& b) {
        if (a.name != b.name)
            return a.name < b.name;
        if (a.county != b.county)
            return a.county < b.county;
        return std::memcmp(a.position, b.position, 6) < 0;
    });

    // The limits are the extremes of the positions rounded as the distance
    // test rounds them, so the box pre-test never passes over a place in range.
    int north = 0, south = 0, east = 0, west = 0;
    bool first = true;
    for (const auto& p : places) {
        const int lat = RoundedMinutes(p.position[0], p.position[1], p.position[2]);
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
    std::string out;
    PutWord(out, static_cast<int>(counties.size()));
    PutWord(out, north);
    PutWord(out, south);
    PutWord(out, east);
    PutWord(out, west);
    for (const auto& c : counties) {
        out += c;
        out.push_back(static_cast<char>(RecordSeparator));
    }
    for (const auto& p : places) {
        out += p.name;
        out.push_back(static_cast<char>(RecordSeparator));
        out.push_back(static_cast<char>(countyNumber(p.county)));
        out.append(reinterpret_cast<const char*>(p.position), 6);
    }
    summary.places = static_cast<int>(places.size());
    summary.counties = static_cast<int>(counties.size());
    return out;
}

std::string WriteFileAtomically(const std::string& dir, const std::string& name,
                                const std::string& bytes) {
    const std::string path = dir + "/" + name;
    // A name of its own each time, created exclusively: a link planted under
    // it is never followed, and two builds never write into one file.
    std::string temp = dir + "/." + name + ".XXXXXX";
    const int fd = mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return dir + "/." + name + ".XXXXXX: " + std::strerror(errno);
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
