#include "tools/side_file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>

#include "search/name_index.h"
#include "search/state_file_format.h"
#include "tools/state_file_writer.h"

namespace ts {

std::vector<SideRecord> SideRecordsOf(const std::string& bytes, const HeldState& state,
                                      const std::vector<uint32_t>& fileOrder,
                                      const VariantNames& variants, int64_t& variantsKept) {
    std::vector<RecordSpan> spans;
    PlaceRecordSpans(bytes, spans);
    std::vector<SideRecord> out(std::min(spans.size(), fileOrder.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        const HeldPlace& p = state.places[fileOrder[i]];
        const std::string_view id = HeldText(state, p.featureId);
        out[i].featureId = id;
        out[i].featureClass = state.classes[p.featureClass];
        out[i].variants = VariantsOf(HeldText(state, p.name), id, variants);
        variantsKept += static_cast<int64_t>(out[i].variants.size());
    }
    return out;
}

std::string WriteSideFiles(const std::string& dir, const std::string& name,
                           const std::string& bytes, const std::vector<SideRecord>& records) {
    const struct {
        std::string suffix, content;
    } files[] = {{".ids", FeatureIdsBytes(bytes, records)},
                 {".var", VariantsBytes(bytes, records)},
                 {".nam", NameIndexBytes(dir + "/" + name)}};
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
