#pragma once
// The rows of a GNIS text parsed a batch at a time on several threads: the
// lines are read and the places taken in order by the calling thread, the
// parsing between (most of the reading's work) shared out.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "builder/gnis_reader.h"

namespace ts {

// Lines read and not yet parsed, one after another in text.
struct RowBatch {
    std::string text;
    std::vector<size_t> ends;  // where each line ends in text
    std::vector<long long> lineNumbers;
    std::vector<uint8_t> tooLong;
    // Parsed: each line's outcome and, when kept, its place.
    std::vector<RowOutcome> outcomes;
    std::vector<PlaceRow> rows;
};
// The lines a batch holds before it is parsed.
constexpr size_t RowBatchLines = 8192;

void AddLine(RowBatch& batch, std::string_view line, long long lineNumber, bool tooLong);
std::string_view LineOf(const RowBatch& batch, size_t i);
// Every line of the batch parsed (a line too long is malformed), on up to
// threads threads, into its outcomes and rows; cuts counts the names cut.
void ParseBatch(RowBatch& batch, const GnisColumns& cols, const RowFilter& filter, int threads,
                NameCuts& cuts);
// The lines forgotten, the room kept.
void ClearBatch(RowBatch& batch);

}  // namespace ts
