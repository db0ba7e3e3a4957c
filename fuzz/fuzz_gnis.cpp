// GNIS text for the builder: the first line as a header, the rest as rows
// under both a fixed header and the fuzzed one.
#include <cstdint>
#include <string>
#include <string_view>

#include "builder/gnis_reader.h"
#include "builder/state_file_writer.h"

// Cuts the input at its first newline, parses the lines after it under up to two column layouts,
// and traps if a kept row breaks the length or byte rules. Kept rows of one state then go through
// the state file writer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const size_t nl = text.find('\n');
    const std::string_view header = text.substr(0, nl);
    const std::string_view rows =
        nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
    ts::GnisColumns fuzzed, fixed;
    std::string why;
    const bool usable = ts::ParseGnisHeader(header, fuzzed, why);
    // Keeps row parsing reachable when the input's own header is refused.
    ts::ParseGnisHeader(
        "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|county_numeric|"
        "map_name|"
        "date_created|date_edited|bgn_type|bgn_authority|bgn_date|prim_lat_dms|prim_long_dms|prim_"
        "lat_dec|"
        "prim_long_dec|source_lat_dms|source_long_dms|source_lat_dec|source_long_dec",
        fixed, why);
    ts::RowFilter filter;
    filter.allClasses = size % 2 == 0;
    ts::NameCuts cuts;
    std::vector<ts::PlaceRow> kept;
    size_t start = 0;
    // With <=, empty text still gives one empty row, as does a final newline; "a\nb" starts rows
    // at 0 and 2, then 4 ends the loop.
    while (start <= rows.size()) {
        size_t end = rows.find('\n', start);
        if (end == std::string_view::npos)
            end = rows.size();
        const std::string_view row = rows.substr(start, end - start);
        for (const ts::GnisColumns* cols : {&fixed, usable ? &fuzzed : nullptr}) {
            if (!cols)
                continue;
            ts::PlaceRow out;
            if (ts::ParseGnisRow(row, *cols, filter, out, cuts) == ts::RowOutcome::Kept) {
                // 0xFF ends a name in a state file, so one inside a name would split it.
                if (out.name.size() > 31 || out.county.size() > 30 ||
                    out.name.find('\xFF') != std::string::npos)
                    __builtin_trap();
                // A row can enter twice, once under each layout; the cap bounds the writer's work.
                if (out.state >= 1 && out.state <= 50 && kept.size() < 1000)
                    kept.push_back(out);
            }
        }
        start = end + 1;
    }
    if (!kept.empty()) {
        std::vector<ts::PlaceRow> one;
        // kept[0] matches itself, so the list is never empty.
        for (const auto& p : kept)
            if (p.state == kept[0].state)
                one.push_back(p);
        ts::StateFileSummary summary;
        ts::StateFileBytes(one, summary);
    }
    return 0;
}
