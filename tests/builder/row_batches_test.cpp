// The rows of a batch parsed on several threads are those parsed one by one,
// in order: each outcome, each place and the names cut.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "builder/row_batches.h"

namespace ts {

TEST(RowBatches, ParsedOnThreadsAsOneByOne) {
    GnisColumns cols;
    std::string why;
    ASSERT_TRUE(ParseGnisHeader(
        "feature_id|feature_name|feature_class|state_alpha|county_name|prim_lat_dms|prim_long_dms",
        cols, why))
        << why;
    // Kept, cut (a name and a county past their columns), another class, no
    // state, no position, too few fields, and a line too long to read.
    const char* const kinds[] = {
        "%d|Place %d|Populated Place|AK|Kenai|600000N|1510000W",
        ("%d|A Name Far Longer Than Its Column Holds %d|Populated Place|OH|A County Longer "
         "Than Its Column Holds Here|400000N|0830000W"),
        "%d|Creek %d|Stream|AK|Kenai|600000N|1510000W",
        "%d|Place %d|Populated Place|ZZ|Kenai|600000N|1510000W",
        "%d|Place %d|Populated Place|AK|Kenai|x|y",
        "%d|Place %d|Populated Place",
        "%d|Place %d|too long",
    };
    RowBatch batch;
    char line[256];
    for (int i = 0; i < 5000; ++i) {
        const int kind = i % 7;
        std::snprintf(line, sizeof line, kinds[kind], i, i);
        AddLine(batch, line, i + 2, kind == 6);
    }
    NameCuts cuts;
    ParseBatch(batch, cols, RowFilter{}, 4, cuts);
    ASSERT_EQ(batch.outcomes.size(), 5000u);
    NameCuts oneByOne;
    int kept = 0;
    for (size_t i = 0; i < 5000; ++i) {
        PlaceRow row;
        const RowOutcome outcome = batch.tooLong[i] ? RowOutcome::Malformed
                                                    : ParseGnisRow(LineOf(batch, i), cols,
                                                                   RowFilter{}, row, oneByOne);
        ASSERT_EQ(batch.outcomes[i], outcome) << i;
        EXPECT_EQ(batch.lineNumbers[i], static_cast<long long>(i) + 2);
        if (outcome != RowOutcome::Kept)
            continue;
        ++kept;
        const PlaceRow& got = batch.rows[i];
        EXPECT_EQ(got.name, row.name) << i;
        EXPECT_EQ(got.county, row.county) << i;
        EXPECT_EQ(got.featureId, row.featureId) << i;
        EXPECT_EQ(got.state, row.state) << i;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(got.position), 6),
                  std::string(reinterpret_cast<const char*>(row.position), 6))
            << i;
    }
    EXPECT_GT(kept, 1000);
    EXPECT_GT(oneByOne.places, 0);
    EXPECT_EQ(cuts.places, oneByOne.places);
    EXPECT_EQ(cuts.counties, oneByOne.counties);
    // A batch parsed again after it is cleared holds the new lines only.
    ClearBatch(batch);
    AddLine(batch, "1|Solo|Populated Place|AK|Kenai|600000N|1510000W", 2, false);
    ParseBatch(batch, cols, RowFilter{}, 4, cuts);
    ASSERT_EQ(batch.outcomes.size(), 1u);
    EXPECT_EQ(batch.outcomes[0], RowOutcome::Kept);
    EXPECT_EQ(batch.rows[0].name, "Solo");
}

}  // namespace ts
