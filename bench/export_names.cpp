// tws-names: every place of the state files in a directory, one a line, for
// loading the same places into a peer: the names alone (sqlite's full-text
// index), with --lines as lines like those tws-find prints (for ripgrep), or
// with --codes as rows for sqlite's B-tree and R*Tree tables: the state, the
// name, the county, the decimal degrees, the folded name and its classic and
// National Archives codes, fields separated by 0x1F; each Daitch-Mokotoff code
// goes to a file of its own as a row of the code and the place's number (its
// line in the first file).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/states.h"
#include "names/name_fold.h"
#include "names/phonetic.h"
#include "names/soundex.h"
#include "search/coordinates.h"
#include "search/side_files.h"
#include "records/state_file_format.h"

namespace {

// One place as a row of the sqlite peer's tables (see the head of the file).
void WriteCodes(FILE* rows, FILE* dm, long long number, const char* state,
                const std::string& name, const std::string& county, const unsigned char* position) {
    double latitude = 0, longitude = 0;
    ts::DecimalDegrees(position, latitude, longitude);
    std::string folded = ts::FoldName(name);
    ts::DropHistorical(folded);
    std::fprintf(rows, "%s\037%s\037%s\037%.6f\037%.6f\037%s\037%s\037%s\n", state,
                 name.c_str(), county.c_str(), latitude, longitude, folded.c_str(),
                 ts::Soundex(folded).c_str(), ts::NaraSoundex(folded).c_str());
    for (const std::string& code : ts::DaitchMokotoff(folded))
        std::fprintf(dm, "%s\037%lld\n", code.c_str(), number);
}

}  // namespace

int main(int argc, char** argv) {
    const bool lines = argc == 3 && std::strcmp(argv[1], "--lines") == 0;
    const bool codes = argc == 5 && std::strcmp(argv[1], "--codes") == 0;
    if (argc != 2 && !lines && !codes) {
        std::fprintf(stderr, "usage: tws-names [--lines] DIR\n"
                             "       tws-names --codes DIR ROWS DM_ROWS\n");
        return 2;
    }
    const std::string dir = codes ? argv[2] : argv[argc - 1];
    FILE* rows = codes ? std::fopen(argv[3], "wb") : nullptr;
    FILE* dm = codes ? std::fopen(argv[4], "wb") : nullptr;
    if (codes && (!rows || !dm)) {
        std::perror("tws-names");
        return 1;
    }
    long long places = 0;
    for (int s = 1; s <= ts::StateCount; ++s) {
        std::ifstream in(dir + "/TWS." + ts::StateAbbreviations[s], std::ios::binary);
        if (!in)
            continue;
        const std::string bytes((std::istreambuf_iterator<char>(in)),
                                std::istreambuf_iterator<char>());
        std::vector<ts::RecordSpan> spans;
        const int64_t first = ts::PlaceRecordSpans(bytes, spans);
        std::vector<std::string> counties{""};
        for (size_t at = ts::HeaderSize; static_cast<int64_t>(at) < first;) {
            const size_t sep = bytes.find(static_cast<char>(ts::RecordSeparator), at);
            if (sep == std::string::npos)
                break;
            counties.push_back(bytes.substr(at, sep - at));
            at = sep + 1;
        }
        for (const ts::RecordSpan& r : spans) {
            const size_t stop = static_cast<size_t>(r.offset + r.length);
            const size_t sep = bytes.find(static_cast<char>(ts::RecordSeparator), r.offset);
            if (sep == std::string::npos || sep + 8 > stop) {
                continue;
            }
            const std::string name = bytes.substr(r.offset, sep - r.offset);
            const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + sep + 1);
            const std::string& county = p[0] < counties.size() ? counties[p[0]] : counties[0];
            if (codes) {
                WriteCodes(rows, dm, places + 1, ts::StateAbbreviations[s], name, county, p + 1);
            } else if (!lines) {
                std::printf("%s\n", name.c_str());
            } else {
                std::printf("%s %-30s %-29s %02d%02d%02dN %03d%02d%02dW\n",
                            ts::StateAbbreviations[s], name.c_str(), county.c_str(), p[1], p[2],
                            p[3], p[4], p[5], p[6]);
            }
            ++places;
        }
    }
    std::fprintf(stderr, "%lld places\n", places);
    if (codes)
        return std::fclose(rows) != 0 || std::fclose(dm) != 0 ? 1 : 0;
    return std::ferror(stdout) ? 1 : 0;
}
