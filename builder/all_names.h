#pragma once
// The GNIS AllNames file: for each feature id, its official name and every
// other name it has borne (former names, other spellings). The columns are
// found by name, so the older five-column layout
// (FEATURE_ID|FEATURE_NAME|FEATURE_NAME_OFFICIAL|CITATION|DATE_CREATED) and
// the newer wider one read alike. Its rows are held until every places file
// of the build has been read, since the files may come in any order; then
// every name of a kept feature that differs from the place's own name is a
// variant of that place.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "builder/gnis_reader.h"
#include "builder/line_reader.h"

namespace ts {

struct AllNamesColumns {
    int fieldCount = 0;
    int featureId = -1, name = -1;  // needed
    int official = -1, citation = -1, endingDate = -1;
};

// An AllNames header: feature_id and feature_name, and none of the columns
// of a places file (feature_class, the positions). A byte order mark is allowed.
bool ParseAllNamesHeader(std::string_view line, AllNamesColumns& cols);

// The names read, held compactly: the feature ids and the names (code page
// 437, cut to a place name's width) one after another.
struct HeldNames {
    std::string text;
    struct Row {
        uint64_t at;
        uint16_t idLength, nameLength;
    };
    std::vector<Row> rows;
    int64_t rowsRead = 0, malformed = 0;
};

// Holds the rows of an AllNames file whose header line has been read. False
// when the line is not an AllNames header; the caller looks at in.readErrno.
bool ReadAllNames(std::string_view header, LineReader& in, HeldNames& held);

// The variant names by feature id, of the features some place holds; rows of
// other features are passed over and counted.
struct VariantNames {
    std::unordered_map<std::string, std::vector<std::string>> byFeature;
    int64_t passedOver = 0;
    bool failed = false;  // the kept ids could not all be read
};
VariantNames KeptVariants(HeldNames& held, const std::vector<HeldState>& byState);
// The same with the kept places' feature ids given one at a time to the
// function eachKeptId is handed; false from it (the ids could not be read)
// leaves the names failed.
using KeptIds = std::function<bool(const std::function<void(std::string_view)>&)>;
VariantNames KeptVariants(HeldNames& held, const KeptIds& eachKeptId);

// The variants of one place: its feature's names that differ from the
// place's own (as the searches compare names), each once.
std::vector<std::string> VariantsOf(std::string_view name, std::string_view featureId,
                                    const VariantNames& names);

}  // namespace ts
