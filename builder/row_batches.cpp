/*
 * Packs lines into one string and parses them into per-line outcomes and rows. AddLine fills the
 * batch, ParseBatch splits its line numbers into contiguous ranges for the helpers and the calling
 * thread, and ClearBatch readies it for the next fill. Threads share the batch without a lock,
 * since each writes only its own range of elements.
 */
#include "builder/row_batches.h"

#include <algorithm>
#include <system_error>
#include <thread>

#include "common/signal_free_thread.h"

namespace ts {

void AddLine(RowBatch& batch, std::string_view line, long long lineNumber, bool tooLong) {
    batch.text += line;
    batch.ends.push_back(batch.text.size());
    batch.lineNumbers.push_back(lineNumber);
    batch.tooLong.push_back(tooLong ? 1 : 0);
}

std::string_view LineOf(const RowBatch& batch, size_t i) {
    const size_t start = i == 0 ? 0 : batch.ends[i - 1];
    return std::string_view(batch.text).substr(start, batch.ends[i] - start);
}

namespace {

// The lines [first, last) parsed.
void ParseLines(RowBatch& batch, size_t first, size_t last, const GnisColumns& cols,
                const RowFilter& filter, NameCuts& cuts) {
    for (size_t i = first; i < last; ++i) {
        // ParseBatch's resize keeps rows of an earlier batch, so each is reset before parsing.
        batch.rows[i] = PlaceRow{};
        batch.outcomes[i] = batch.tooLong[i] ? RowOutcome::Malformed
                                             : ParseGnisRow(LineOf(batch, i), cols, filter,
                                                            batch.rows[i], cuts);
    }
}

// Fewer lines than this a thread are parsed by fewer threads.
constexpr size_t LeastLinesAThread = 1024;

}  // namespace

void ParseBatch(RowBatch& batch, const GnisColumns& cols, const RowFilter& filter, int threads,
                NameCuts& cuts) {
    const size_t lines = batch.ends.size();
    batch.outcomes.assign(lines, RowOutcome::Malformed);
    batch.rows.resize(lines);
    // With 8 threads, 3000 lines make 2 parts and 500 make 1.
    const size_t parts = std::clamp<size_t>(lines / LeastLinesAThread, 1,
                                            static_cast<size_t>(std::max(threads, 1)));
    // One counter a part, so that threads never add to the same one.
    std::vector<NameCuts> cutsOf(parts);
    std::vector<std::thread> helpers;
    auto span = [&](size_t part) { return lines * part / parts; };
    // Threads only make it faster: a part no thread could be started for is
    // parsed by the calling thread.
    size_t started = 1;
    try {
        for (; started < parts; ++started)
            helpers.push_back(SignalFreeThread([&, started] {
                ParseLines(batch, span(started), span(started + 1), cols, filter, cutsOf[started]);
            }));
    } catch (const std::system_error&) {
    }
    ParseLines(batch, 0, span(1), cols, filter, cutsOf[0]);
    // Empty when every helper started, as span(parts) equals lines.
    ParseLines(batch, span(started), lines, cols, filter, cutsOf[0]);
    // The counters and rows are complete only after the joins.
    for (std::thread& t : helpers) t.join();
    for (const NameCuts& c : cutsOf) {
        cuts.places += c.places;
        cuts.counties += c.counties;
        cuts.notUtf8 += c.notUtf8;
    }
}

void ClearBatch(RowBatch& batch) {
    batch.text.clear();
    batch.ends.clear();
    batch.lineNumbers.clear();
    batch.tooLong.clear();
}

}  // namespace ts
