// tws-generate: a deterministic data set of national size made of the
// bundled sample's real names, each state's own names again and again with a
// number ("Springfield 12"), in the state's own counties, near the sample's
// positions and within the state's extent, the states in the sample's
// proportions. Written as the program's state files, or with --gnis as one
// GNIS DomesticNames text for tws-build. Every place has a feature id, as
// in GNIS, so the state files have their side files.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "common/states.h"
#include "records/state_file_format.h"
#include "builder/gnis_reader.h"
#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"

namespace {

struct SamplePlace {
    std::string name, county;        // code page 437, as tws-build keeps them
    std::string nameText, countyText;  // the sample's own (UTF-8)
    int lat = 0, lon = 0;              // seconds
};

struct StateShape {
    std::vector<SamplePlace> places;
    int latMin = 1 << 30, latMax = -(1 << 30), lonMin = 1 << 30, lonMax = -(1 << 30);
};

// Empty fields are kept, so n bars give n + 1 fields. The views point into line and last only as
// long as its buffer.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> out;
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        out.push_back(line.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos)
            return out;
        start = bar + 1;
    }
}

// The name with its number, cut before the number so that it fits.
std::string Numbered(const std::string& name, long long copy, size_t width) {
    if (copy == 0)
        return name.substr(0, width);
    std::string suffix(1, ' ');
    suffix += std::to_string(copy);
    // With a width of 30 and copy 12 the suffix takes 3 characters, leaving 27 for the name; a
    // suffix as wide as the width leaves none.
    const size_t keep = std::min(name.size(), width > suffix.size() ? width - suffix.size() : 0);
    std::string base = name.substr(0, keep);
    // Never half a UTF-8 letter.
    while (!base.empty() && keep < name.size() &&
           (static_cast<unsigned char>(name[base.size()]) & 0xC0) == 0x80)
        base.pop_back();
    while (!base.empty() && base.back() == ' ') base.pop_back();
    return base + suffix;
}

// A stored latitude in seconds, south below zero.
int SignedLatitude(const uint8_t* position) {
    const int seconds = (position[0] & ~ts::SouthLatitudeBit) * 3600 + position[1] * 60 + position[2];
    return (position[0] & ts::SouthLatitudeBit) != 0 ? -seconds : seconds;
}

// Takes whole seconds apart: 144135 with two degree digits and 'N' gives 400215N, since 40 * 3600
// + 2 * 60 + 15 = 144135.
std::string Dms(int seconds, int degreeDigits, char hemisphere) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%0*d%02d%02d%c", degreeDigits, seconds / 3600,
                  seconds / 60 % 60, seconds % 60, hemisphere);
    return buf;
}

// The rows of a GNIS text that tws-build keeps, by state (the 50, DC and the
// territories); false with a message when the file cannot be read.
bool ReadSample(const char* path, std::vector<StateShape>& shapes, long long& count) {
    FILE* in = std::fopen(path, "rb");
    if (!in) {
        std::perror(path);
        return false;
    }
    char* line = nullptr;
    size_t cap = 0;
    ssize_t len = getline(&line, &cap, in);
    ts::GnisColumns cols;
    std::string why;
    const bool header = len >= 0 && ts::ParseGnisHeader(std::string_view(line, len), cols, why);
    if (!header)
        std::fprintf(stderr, "%s: %s\n", path, len < 0 ? "empty" : why.c_str());
    ts::RowFilter filter;
    filter.allClasses = true;
    ts::NameCuts cuts;
    while (header && (len = getline(&line, &cap, in)) >= 0) {
        std::string_view text(line, len);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        ts::PlaceRow row;
        if (ts::ParseGnisRow(text, cols, filter, row, cuts) != ts::RowOutcome::Kept ||
            row.state < 1 || row.state > ts::StateTableSize)
            continue;
        const std::vector<std::string_view> f = Fields(text);
        StateShape& s = shapes[row.state];
        SamplePlace p;
        p.name = row.name;
        p.county = row.county;
        p.nameText = f[cols.name];
        p.countyText = f[cols.county];
        p.lat = SignedLatitude(row.position);
        p.lon = row.position[3] * 3600 + row.position[4] * 60 + row.position[5];
        s.latMin = std::min(s.latMin, p.lat);
        s.latMax = std::max(s.latMax, p.lat);
        s.lonMin = std::min(s.lonMin, p.lon);
        s.lonMax = std::max(s.lonMax, p.lon);
        s.places.push_back(std::move(p));
        ++count;
    }
    std::free(line);
    std::fclose(in);
    return header;
}

}  // namespace

int main(int argc, char** argv) {
    bool gnis = false;
    // The samples: the first positional argument and each --also FILE (the
    // territories' text, say), read as one.
    std::vector<const char*> samples, args;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--gnis") == 0)
            gnis = true;
        else if (std::strcmp(argv[i], "--also") == 0 && i + 1 < argc)
            samples.push_back(argv[++i]);
        else
            args.push_back(argv[i]);
    }
    if (args.size() < 2 || args.size() > 3) {
        std::fprintf(stderr,
                     "usage: tws-generate [--also SAMPLE2]... SAMPLE OUTDIR [TOTAL_PLACES]\n"
                     "       tws-generate --gnis [--also SAMPLE2]... SAMPLE OUTFILE [TOTAL_PLACES]\n");
        return 2;
    }
    samples.insert(samples.begin(), args[0]);
    const char* out = args[1];
    const long long total = args.size() > 2 ? std::atoll(args[2]) : 2300000;
    std::vector<StateShape> shapes(ts::StateTableSize + 1);
    long long sampleCount = 0;
    for (const char* path : samples)
        if (!ReadSample(path, shapes, sampleCount))
            return 1;
    if (sampleCount == 0)
        return 1;

    FILE* text = nullptr;
    if (gnis) {
        text = std::fopen(out, "wb");
        if (!text) {
            std::perror(out);
            return 1;
        }
        std::fputs(
            "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|"
            "county_numeric|map_name|date_created|date_edited|bgn_type|bgn_authority|bgn_date|"
            "prim_lat_dms|prim_long_dms|prim_lat_dec|prim_long_dec|source_lat_dms|"
            "source_long_dms|source_lat_dec|source_long_dec\n",
            text);
    }
    std::mt19937_64 rng(1990);
    std::uniform_int_distribution<int> jitter(-1800, 1800);  // half a degree
    long long written = 0;
    for (int st = 1; st <= ts::StateTableSize; ++st) {
        const StateShape& s = shapes[st];
        if (s.places.empty())
            continue;
        const long long k = static_cast<long long>(s.places.size());
        const long long n = total * k / sampleCount;
        ts::HeldState held;
        for (long long i = 0; i < n; ++i) {
            const SamplePlace& p = s.places[i % k];
            const long long copy = i / k;
            const int lat = copy == 0 ? p.lat : std::clamp(p.lat + jitter(rng), s.latMin, s.latMax);
            const int lon = copy == 0 ? p.lon : std::clamp(p.lon + jitter(rng), s.lonMin, s.lonMax);
            if (gnis) {
                const std::string lonText =
                    lon <= 180 * 3600 ? Dms(lon, 3, 'W') : Dms(360 * 3600 - lon, 3, 'E');
                std::fprintf(text, "%lld|%s|Populated Place|%s||%s|001|||||||%s|%s||||||\n",
                             written + i + 1, Numbered(p.nameText, copy, ts::PlaceNameWidth).c_str(),
                             ts::StateNames[st], p.countyText.c_str(),
                             Dms(std::abs(lat), 2, lat < 0 ? 'S' : 'N').c_str(),
                             lonText.c_str());
                continue;
            }
            ts::PlaceRow r;
            r.state = st;
            r.name = Numbered(p.name, copy, ts::PlaceNameWidth);
            r.county = p.county;
            const int a = std::abs(lat);
            const int pos[6] = {a / 3600, a / 60 % 60, a % 60, lon / 3600, lon / 60 % 60, lon % 60};
            for (int m = 0; m < 6; ++m) r.position[m] = static_cast<uint8_t>(pos[m]);
            if (lat < 0)
                r.position[0] |= ts::SouthLatitudeBit;
            r.featureId = std::to_string(written + i + 1);
            r.featureClass = "Populated Place";
            if (!ts::HoldPlace(held, r)) {
                std::fprintf(stderr, "tws-generate: too many places for one state\n");
                return 1;
            }
        }
        written += n;
        if (gnis)
            continue;
        // As tws-build writes them: the state file, its index, its feature ids.
        ts::StateFileSummary summary;
        std::vector<uint32_t> order;
        const std::string bytes = ts::StateFileBytes(held, summary, &order);
        const std::string name = std::string("TWS.") + ts::StateAbbreviations[st];
        int64_t variants = 0;
        const std::string err = ts::WriteSideFiles(
            out, name, bytes,
            ts::SideRecordsOf(bytes, held, order, ts::VariantNames{}, variants));
        if (!err.empty()) {
            std::fprintf(stderr, "tws-generate: %s\n", err.c_str());
            return 1;
        }
    }
    if (text && std::fclose(text) != 0) {
        std::perror(out);
        return 1;
    }
    std::printf("%lld places written to %s\n", written, out);
    return 0;
}
