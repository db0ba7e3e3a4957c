// tws-generate: a deterministic data set of national size, shaped like the
// bundled sample (first letters, name lengths, blanks, counties and extent of
// every state), written as the program's state files.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "common/tables.h"
#include "tools/gnis_reader.h"
#include "tools/state_file_writer.h"

namespace {

struct StateShape {
    std::vector<std::string> counties;
    int places = 0;
    int latMin = 1 << 30, latMax = 0, lonMin = 1 << 30, lonMax = 0;  // seconds
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tws-generate SAMPLE OUTDIR [TOTAL_PLACES]\n");
        return 2;
    }
    const long long total = argc > 3 ? std::atoll(argv[3]) : 2300000;
    FILE* in = std::fopen(argv[1], "rb");
    if (!in) {
        std::perror(argv[1]);
        return 1;
    }
    std::vector<StateShape> shapes(ts::StateCount + 1);
    std::vector<int> firstBytes, lengths;
    long long letters = 0, blanks = 0;
    char* line = nullptr;
    size_t cap = 0;
    ssize_t len = getline(&line, &cap, in);
    ts::GnisColumns cols;
    std::string why;
    if (len < 0 || !ts::ParseGnisHeader(std::string_view(line, len), cols, why)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], why.c_str());
        return 1;
    }
    ts::RowFilter filter;
    filter.allClasses = true;
    ts::NameCuts cuts;
    long long sampleCount = 0;
    std::map<std::string, bool> seenCounty;
    while ((len = getline(&line, &cap, in)) >= 0) {
        ts::PlaceRow row;
        if (ts::ParseGnisRow(std::string_view(line, len), cols, filter, row, cuts) !=
            ts::RowOutcome::Kept)
            continue;
        StateShape& s = shapes[row.state];
        ++s.places;
        ++sampleCount;
        const std::string key = std::to_string(row.state) + "|" + row.county;
        if (!seenCounty[key]) {
            seenCounty[key] = true;
            s.counties.push_back(row.county);
        }
        const int lat = row.position[0] * 3600 + row.position[1] * 60 + row.position[2];
        const int lon = row.position[3] * 3600 + row.position[4] * 60 + row.position[5];
        s.latMin = std::min(s.latMin, lat);
        s.latMax = std::max(s.latMax, lat);
        s.lonMin = std::min(s.lonMin, lon);
        s.lonMax = std::max(s.lonMax, lon);
        firstBytes.push_back(static_cast<unsigned char>(row.name[0]));
        lengths.push_back(static_cast<int>(row.name.size()));
        for (size_t i = 1; i < row.name.size(); ++i) (row.name[i] == ' ' ? blanks : letters)++;
    }
    std::free(line);
    std::fclose(in);
    if (sampleCount == 0)
        return 1;

    std::mt19937_64 rng(1990);
    std::uniform_int_distribution<size_t> pick(0, firstBytes.size() - 1);
    std::uniform_int_distribution<int> letter('a', 'z');
    std::bernoulli_distribution blank(static_cast<double>(blanks) /
                                      static_cast<double>(letters + blanks));
    ts::Tables tab;
    ts::LoadTables(tab);
    long long written = 0;
    for (int st = 1; st <= ts::StateCount; ++st) {
        const StateShape& s = shapes[st];
        if (s.places == 0)
            continue;
        const long long n = total * s.places / sampleCount;
        std::vector<ts::PlaceRow> rows;
        rows.reserve(n);
        std::uniform_int_distribution<size_t> county(0, s.counties.size() - 1);
        std::uniform_int_distribution<int> lat(s.latMin, s.latMax), lon(s.lonMin, s.lonMax);
        for (long long i = 0; i < n; ++i) {
            ts::PlaceRow r;
            r.state = st;
            r.name.push_back(static_cast<char>(firstBytes[pick(rng)]));
            const int length = lengths[pick(rng)];
            for (int k = 1; k < length; ++k) {
                const bool b = blank(rng) && r.name.back() != ' ' && k + 1 < length;
                r.name.push_back(b ? ' ' : static_cast<char>(letter(rng)));
            }
            r.county = s.counties[county(rng)];
            const int a = lat(rng), o = lon(rng);
            const int pos[6] = {a / 3600, a / 60 % 60, a % 60, o / 3600, o / 60 % 60, o % 60};
            for (int k = 0; k < 6; ++k) r.position[k] = static_cast<uint8_t>(pos[k]);
            rows.push_back(std::move(r));
        }
        ts::StateFileSummary summary;
        const std::string bytes = ts::StateFileBytes(std::move(rows), summary);
        const std::string err =
            ts::WriteStateFile(argv[2], "TWS." + tab.StateAbbreviation[st], bytes);
        if (!err.empty()) {
            std::fprintf(stderr, "tws-generate: %s\n", err.c_str());
            return 1;
        }
        written += summary.places;
    }
    std::printf("%lld places written to %s\n", written, argv[2]);
    return 0;
}
