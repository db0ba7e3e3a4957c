/*
 * Builds the files that lie beside a state file. Record i of the state file's bytes is joined to
 * the place that the given order names for it, and the joined records give the .ids and .var
 * contents. The .nam contents are asked for by the state file's path, so that file has to be
 * written first.
 */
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
    // The shorter list sets the length, so fileOrder is not indexed past its end: 10 spans with 8
    // order entries give 8 records.
    std::vector<SideRecord> out(std::min(spans.size(), fileOrder.size()));
    for (size_t i = 0; i < out.size(); ++i) {
        const HeldPlace& p = state.places[fileOrder[i]];
        const std::string_view id = HeldText(state, p.featureId);
        out[i].featureId = id;
        out[i].featureClass = state.classes[p.featureClass];
        out[i].variants = VariantsOf(HeldText(state, p.name), id, variants);
        // Adds to the caller's running total, which is not reset here.
        variantsKept += static_cast<int64_t>(out[i].variants.size());
    }
    return out;
}

std::string WriteSideFiles(const std::string& dir, const std::string& name,
                           const std::string& bytes, const std::vector<SideRecord>& records) {
    // One file's bytes at a time: the ids file is as large as the state file.
    for (const char* suffix : {".ids", ".var", ".nam"}) {
        const std::string_view kind = suffix;
        const std::string content = kind == ".ids"   ? FeatureIdsBytes(bytes, records)
                                    : kind == ".var" ? VariantsBytes(bytes, records)
                                                     : NameIndexBytes(dir + "/" + name);
        // Empty contents mean no file of this kind: one left by an earlier build is removed, and
        // its absence (ENOENT) is no error.
        if (content.empty()) {
            const std::string path = dir + "/" + name + suffix;
            if (unlink(path.c_str()) != 0 && errno != ENOENT)
                return path + ": " + std::strerror(errno);
            continue;
        }
        const std::string why = WriteFileAtomically(dir, name + suffix, content);
        if (!why.empty())
            return why;
    }
    return "";
}

}  // namespace ts
