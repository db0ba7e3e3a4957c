// tws-names: every place of the state files in a directory, one a line, for
// loading the same places into a peer: the names alone (sqlite's full-text
// index), or with --lines as lines like those tws-find prints (for ripgrep).
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/states.h"
#include "search/side_files.h"
#include "search/state_file_format.h"

int main(int argc, char** argv) {
    const bool lines = argc == 3 && std::strcmp(argv[1], "--lines") == 0;
    if (argc != 2 && !lines) {
        std::fprintf(stderr, "usage: tws-names [--lines] DIR\n");
        return 2;
    }
    const std::string dir = argv[argc - 1];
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
            if (!lines) {
                std::printf("%s\n", name.c_str());
            } else {
                const auto* p = reinterpret_cast<const unsigned char*>(bytes.data() + sep + 1);
                const std::string& county = p[0] < counties.size() ? counties[p[0]] : counties[0];
                std::printf("%s %-30s %-29s %02d%02d%02dN %03d%02d%02dW\n",
                            ts::StateAbbreviations[s], name.c_str(), county.c_str(), p[1], p[2],
                            p[3], p[4], p[5], p[6]);
            }
            ++places;
        }
    }
    std::fprintf(stderr, "%lld places\n", places);
    return std::ferror(stdout) ? 1 : 0;
}
