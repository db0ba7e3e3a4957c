#include "builder/side_file_writer.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <algorithm>
#include <functional>
#include <future>
#include <iterator>

#include "search/name_index.h"
#include "search/record_reader.h"
#include "search/state_file_format.h"
#include "builder/state_file_writer.h"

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
                           const std::string& bytes, std::vector<SideRecord> records,
                           int threads) {
    const std::string path = dir + "/" + name;
    // A file the search fetches whole by its first read gets no index: a
    // lookup would cost more reads than the file.
    const bool indexed = static_cast<int64_t>(bytes.size()) > SmallFile;
    auto index = [&](IndexKind kind) { return indexed ? IndexBytes(path, kind) : std::string(); };
    const struct {
        const char* suffix;
        std::function<std::string()> make;
    } files[] = {{".ids", [&] { return FeatureIdsBytes(bytes, records); }},
                 {".var", [&] { return VariantsBytes(bytes, records); }},
                 {".nam", [&] { return index(IndexKind::Names); }},
                 {".sdx", [&] { return index(IndexKind::Classic); }},
                 {".nar", [&] { return index(IndexKind::Nara); }},
                 {".dmc", [&] { return index(IndexKind::DaitchMokotoff); }},
                 {".geo", [&] { return index(IndexKind::Cells); }}};
    // Up to threads files made at a time, each written as soon as it and
    // those before it are made: no more than threads are held.
    const size_t count = std::size(files);
    std::vector<std::future<std::string>> made(count);
    size_t started = 0;
    auto start = [&] {
        if (started < count) {
            made[started] = std::async(threads > 1 ? std::launch::async : std::launch::deferred,
                                       files[started].make);
            ++started;
        }
    };
    for (int t = 0; t < std::max(1, threads); ++t) start();
    for (size_t i = 0; i < count; ++i) {
        const std::string content = made[i].get();
        start();
        // The records serve the ids and the variants, the first two; the
        // indexes are made from the written state file alone.
        if (i == 1)
            records = std::vector<SideRecord>();
        const auto& f = files[i];
        if (content.empty()) {
            if (unlink((path + f.suffix).c_str()) != 0 && errno != ENOENT)
                return path + f.suffix + ": " + std::strerror(errno);
            continue;
        }
        const std::string why = WriteFileAtomically(dir, name + f.suffix, content);
        if (!why.empty())
            return why;
    }
    return "";
}

}  // namespace ts
