#include "tools/side_file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "search/state_file_format.h"
#include "tools/state_file_writer.h"

namespace ts {

std::vector<SideRecord> SideRecordsOf(const std::string& bytes, const std::vector<PlaceRow>& places,
                                      const VariantNames& variants, int64_t& variantsKept) {
    // The county numbers as the bytes give them.
    std::unordered_map<std::string, int> countyNumber;
    const int counties =
        bytes.size() >= 2
            ? (static_cast<unsigned char>(bytes[0]) | (static_cast<unsigned char>(bytes[1]) << 8))
            : 0;
    size_t at = HeaderSize;
    for (int i = 1; i <= counties && at < bytes.size(); ++i) {
        const size_t sep = bytes.find(static_cast<char>(RecordSeparator), at);
        if (sep == std::string::npos)
            break;
        countyNumber.emplace(bytes.substr(at, sep - at), i);
        at = sep + 1;
    }
    // A place is known by the bytes of its record; places whose records are
    // the same bytes take those records in turn.
    std::unordered_map<std::string, std::vector<const PlaceRow*>> byRecord;
    for (auto p = places.rbegin(); p != places.rend(); ++p) {
        std::string key = p->name;
        key.push_back(static_cast<char>(RecordSeparator));
        key.push_back(static_cast<char>(countyNumber[p->county]));
        key.append(reinterpret_cast<const char*>(p->position), 6);
        byRecord[key].push_back(&*p);
    }
    std::vector<RecordSpan> spans;
    PlaceRecordSpans(bytes, spans);
    std::vector<SideRecord> out(spans.size());
    for (size_t i = 0; i < spans.size(); ++i) {
        auto it = byRecord.find(bytes.substr(spans[i].offset, spans[i].length));
        if (it == byRecord.end() || it->second.empty())
            continue;
        const PlaceRow& p = *it->second.back();
        it->second.pop_back();
        out[i].featureId = p.featureId;
        out[i].featureClass = p.featureClass;
        out[i].variants = VariantsOf(p, variants);
        variantsKept += static_cast<int64_t>(out[i].variants.size());
    }
    return out;
}

std::string WriteSideFiles(const std::string& dir, const std::string& name,
                           const std::string& bytes, const std::vector<SideRecord>& records) {
    const struct {
        std::string suffix, content;
    } files[] = {{".ids", FeatureIdsBytes(bytes, records)},
                 {".var", VariantsBytes(bytes, records)}};
    for (const auto& f : files) {
        if (f.content.empty()) {
            const std::string path = dir + "/" + name + f.suffix;
            if (unlink(path.c_str()) != 0 && errno != ENOENT)
                return path + ": " + std::strerror(errno);
            continue;
        }
        const std::string why = WriteFileAtomically(dir, name + f.suffix, f.content);
        if (!why.empty())
            return why;
    }
    return "";
}

}  // namespace ts
