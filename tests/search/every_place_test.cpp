#include <gtest/gtest.h>

#include "search/every_place.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

// Every place record of a state's file comes to the sink once, in file
// order, with its county; a missing or damaged file is one not-found record;
// a sink that says stop stops the pass.
TEST(EveryPlace, EachRecordOnceInFileOrder) {
    test::TempDir dir;
    test::WriteAlabamaAndColorado(dir);
    dir.Write("TWS.AK", std::string("\x05\x00", 2) + "only one county\xFF");
    EngineState engine;
    test::CollectSink sink;
    EXPECT_TRUE(ForEachPlace({"CO", "Colorado"}, dir.path, engine, sink));
    ASSERT_EQ(sink.records.size(), 3u);
    EXPECT_EQ(sink.records[0].Name, "Boulder");
    EXPECT_EQ(sink.records[1].Name, "Niwot");
    EXPECT_EQ(sink.records[2].Name, "Springfield");
    EXPECT_EQ(sink.records[2].County, "Otero");
    EXPECT_EQ(sink.records[1].Position[5], 15);
    EXPECT_EQ(engine.bytesRead, static_cast<int64_t>(dir.Read("TWS.CO").size()));

    for (const char* state : {"AK", "WY"}) {
        test::CollectSink missing;
        EXPECT_TRUE(ForEachPlace({state, state}, dir.path, engine, missing));
        ASSERT_EQ(missing.records.size(), 1u) << state;
        EXPECT_EQ(missing.records[0].Kind, MatchKind::StateNotFound);
    }
    test::CollectSink stopping;
    stopping.stopAfter = 2;
    EXPECT_FALSE(ForEachPlace({"AL", "Alabama"}, dir.path, engine, stopping));
    EXPECT_EQ(stopping.records.size(), 2u);
}

}  // namespace ts
