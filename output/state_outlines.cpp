/*
 * Reads the outlines of states and counties from text files into rings of points, each state with
 * a box around its rings, and answers questions about them. ReadStateOutlines is the way in: it
 * loads the file or falls back to the built-in text, parses it, then adds the counties through the
 * same reader and parser. State outlines are required and their failure ends the call with a
 * reason; county outlines are optional, and their failure is noted beside the result.
 */
#include "output/state_outlines.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <charconv>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/unique_fd.h"
#include "platform/data_directory.h"
#include "records/position.h"
#include "records/state_file_format.h"

namespace ts {

const char* const OutlineFileName = "state-outlines.txt";
const char* const CountyOutlineFileName = "county-outlines.txt";

// The first point sets all four sides. Without that, the zeros of a new box would count as a
// point, and a box around longitude -100 would reach east to 0.
void GeoBox::Add(GeoPoint p) {
    if (empty) {
        west = east = p.lon;
        south = north = p.lat;
        empty = false;
        return;
    }
    west = std::min(west, p.lon);
    east = std::max(east, p.lon);
    south = std::min(south, p.lat);
    north = std::max(north, p.lat);
}

// Two opposite corners are enough to take in the whole box. An empty one is skipped, as its zeros
// are no real place.
void GeoBox::Add(const GeoBox& b) {
    if (b.empty)
        return;
    Add(GeoPoint{b.west, b.south});
    Add(GeoPoint{b.east, b.north});
}

namespace {

// The numbers of one ring line, after its abbreviation.
bool ReadRing(std::string_view rest, std::vector<GeoPoint>& ring, bool alaska) {
    std::vector<long> numbers;
    const char* p = rest.data();
    const char* end = p + rest.size();
    while (p < end) {
        while (p < end && *p == ' ') ++p;
        if (p == end)
            break;
        long v = 0;
        const auto [next, ec] = std::from_chars(p, end, v);
        // The number must end at a blank or at the end of the line: "12.5" stops at the point and
        // is refused, as is a number too large for a long.
        if (ec != std::errc() || (next < end && *next != ' '))
            return false;
        numbers.push_back(v);
        p = next;
    }
    // Six numbers are three points, the fewest that enclose an area.
    if (numbers.size() % 2 != 0 || numbers.size() < 6)
        return false;
    for (size_t i = 0; i < numbers.size(); i += 2) {
        GeoPoint g{numbers[i] / 100.0, numbers[i + 1] / 100.0};
        // The range is tested before the shift for Alaska, which goes below -180 on purpose: 17750
        // is read as 177.50 and kept as -182.50.
        if (g.lon < -180 || g.lon > 180 || g.lat < -90 || g.lat > 90)
            return false;
        // The Aleutians west of 180 degrees: kept beside the rest of Alaska.
        if (alaska && g.lon > 0)
            g.lon -= 360;
        ring.push_back(g);
    }
    return true;
}

}  // namespace

// Replaces the states in out and leaves its counties alone. After a failure out may still hold the
// states read before the bad line, so callers must go by the result.
bool ParseStateOutlines(std::string_view text, StateOutlines& out, std::string& why) {
    out.states.clear();
    int lineNumber = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t stop = text.find('\n', start);
        if (stop == std::string_view::npos)
            stop = text.size();
        std::string_view line = text.substr(start, stop - start);
        start = stop + 1;
        ++lineNumber;
        // Lines ending in CR LF are read like those ending in LF.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.empty() || line[0] == '#')
            continue;
        const size_t blank = line.find(' ');
        const std::string_view abbreviation = line.substr(0, blank);
        if (blank == std::string_view::npos || abbreviation.size() != 2 ||
            !std::isupper(static_cast<unsigned char>(abbreviation[0])) ||
            !std::isupper(static_cast<unsigned char>(abbreviation[1]))) {
            why = "line " + std::to_string(lineNumber) + ": no state abbreviation";
            return false;
        }
        std::vector<GeoPoint> ring;
        if (!ReadRing(line.substr(blank), ring, abbreviation == "AK")) {
            why = "line " + std::to_string(lineNumber) +
                  ": a ring is pairs of whole numbers, hundredths of a degree, three pairs or more";
            return false;
        }
        // The rings of a state must stand on lines next to each other. An abbreviation that
        // returns after another's lines opens a second entry, and OutlineOf finds the first.
        if (out.states.empty() || out.states.back().abbreviation != abbreviation) {
            out.states.push_back({});
            out.states.back().abbreviation = std::string(abbreviation);
        }
        StateOutline& s = out.states.back();
        // The box is widened before the ring is moved away, after which its points can no longer
        // be relied on.
        for (const GeoPoint& g : ring) s.box.Add(g);
        s.rings.push_back(std::move(ring));
    }
    if (out.states.empty()) {
        why = "no outlines in it";
        return false;
    }
    return true;
}

namespace {

// The file's text: a regular file of at most OutlineFileLimit bytes, opened
// so that a FIFO or a device cannot keep the open or the read waiting. missing:
// there is no file of that name.
bool ReadOutlineFile(const std::string& path, std::string& text, std::string& why, bool& missing) {
    missing = false;
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.Valid()) {
        // Taken from errno at once, before another call can change it. Any other error, such as a
        // refused permission, does not count as missing and so leads to no fallback.
        missing = errno == ENOENT;
        why = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    // Asks about the open descriptor, not the path, so the file tested is the file read even if
    // the name is replaced meanwhile.
    if (::fstat(fd.Get(), &st) != 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        why = path + ": not a regular file";
        return false;
    }
    if (st.st_size > static_cast<off_t>(OutlineFileLimit)) {
        why = path + ": larger than " + std::to_string(OutlineFileLimit >> 20) + " MB";
        return false;
    }
    // Read no further than the limit even if the file grows meanwhile.
    text.assign(static_cast<size_t>(st.st_size) + 1, '\0');
    // The buffer is one byte larger than the file was. For a size of 1000, reading 1001 bytes
    // shows that it grew; a shorter read is accepted and the text cut to it.
    const ssize_t got = PreadFully(fd.Get(), text.data(), text.size(), 0);
    if (got < 0) {
        why = path + ": " + std::strerror(errno);
        return false;
    }
    if (static_cast<size_t>(got) > static_cast<size_t>(st.st_size)) {
        why = path + ": changed while it was read";
        return false;
    }
    text.resize(static_cast<size_t>(got));
    return true;
}

}  // namespace

namespace {

// The county outline file beside the state files, else the one installed
// with the program (a directory made by tws-build has none of its own): a
// file that cannot be read leaves the counties out, with the reason.
void ReadCountyOutlines(const std::string& directory, StateOutlines& out) {
    std::string path = directory + "/" + CountyOutlineFileName;
    std::string text, why;
    bool missing = false;
    StateOutlines counties;
    bool read = ReadOutlineFile(path, text, why, missing);
    const std::string share = InstalledShareDirectory();
    // The installed copy is tried when the first file does not exist, not when it is there but
    // unreadable, and not when both paths are the same.
    if (!read && missing && !share.empty() && share != directory) {
        path = share + "/" + CountyOutlineFileName;
        read = ReadOutlineFile(path, text, why, missing);
    }
    if (!read) {
        // A file found in neither place is no error, so countiesWhy stays as it was.
        if (!missing)
            out.countiesWhy = why;
        return;
    }
    // Parsed into a separate object because the parser clears the states it is given, and so that
    // a bad file leaves no part of its counties in out.
    if (!ParseStateOutlines(text, counties, why)) {
        out.countiesWhy = path + ": " + why;
        return;
    }
    out.counties = std::move(counties.states);
}

}  // namespace

bool ReadStateOutlines(const std::string& directory, StateOutlines& out, std::string& why) {
    const std::string path = directory + "/" + OutlineFileName;
    std::string text;
    bool missing = false;
    if (!ReadOutlineFile(path, text, why, missing)) {
        // No file beside the state files (a directory made by tws-build):
        // the copy built into the program.
        if (!missing || !ParseStateOutlines(BuiltInOutlineText(), out, why))
            return false;
    } else if (!ParseStateOutlines(text, out, why)) {
        why = path + ": " + why;
        return false;
    }
    // Comes after the states are in place; trouble with the counties does not change the result.
    ReadCountyOutlines(directory, out);
    return true;
}

// The pointer leads into outlines and holds while its states are not changed; null when there is
// no such state.
const StateOutline* OutlineOf(const StateOutlines& outlines, std::string_view abbreviation) {
    for (const StateOutline& s : outlines.states)
        if (s.abbreviation == abbreviation)
            return &s;
    return nullptr;
}

// Counts the edges that a line from the point towards the east crosses; an odd number means
// inside. In a square from 0 to 4, the point (1,2) has one edge to its east, at 4, and is inside.
// A hole around it adds a second crossing and puts it outside.
bool InsideRings(const std::vector<std::vector<GeoPoint>>& rings, GeoPoint p) {
    bool inside = false;
    for (const auto& ring : rings)
        for (size_t i = 0, j = ring.size() - 1; i < ring.size(); j = i++) {
            const GeoPoint& a = ring[i];
            const GeoPoint& b = ring[j];
            // One end must lie above the latitude and the other not, so a corner shared by two
            // edges is not counted twice, and level edges, which would divide by zero, are passed
            // over.
            if ((a.lat > p.lat) != (b.lat > p.lat) &&
                p.lon < (b.lon - a.lon) * (p.lat - a.lat) / (b.lat - a.lat) + a.lon)
                inside = !inside;
        }
    return inside;
}

GeoPoint PositionDegrees(const uint8_t* position) {
    const DecodedPosition p = DecodePosition(position);
    return {p.Longitude, p.Latitude};
}

}  // namespace ts
