// A data directory copied whole (cp -r: every file a new inode and a new
// time of writing, as a new disk, an installation or a backup put back
// gives it): the side files and indexes of its state files, whose stamps no
// longer fit, are taken by the check of the state files' bytes, each read
// once; a state file edited in place in the copy loses its own.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "records/file_stamp.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

const StateRef Colorado{"CO", "Colorado"};
const StateRef Pennsylvania{"PA", "Pennsylvania"};

std::string Shell(const std::string& command) {
    TempDir tmp;
    const int rc = std::system((command + " >" + tmp.path + "/out 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0) << command;
    return tmp.Read("out");
}

struct Searched {
    CollectSink sink;
    EngineState engine;
};

void Search(const std::string& dir, const StateRef& state, int type, const std::string& key,
            Searched& out) {
    SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    q.WantsFeatureFacts = true;
    PrepareQuery(q);
    SearchStateFile(q, state, dir, out.engine, out.sink);
}

// The searches that each read an index of their own when it fits.
const struct {
    const StateRef* state;
    int type;
    const char* key;
} Cases[] = {{&Colorado, CityExact, "DENVER"}, {&Colorado, CityPartial, "ENVE"},
             {&Colorado, CitySounds, "DENVER"}, {&Pennsylvania, CityExact, "PHILADELPHIA"},
             {&Pennsylvania, CityPartial, "ADELPH"}};

// A generated set (state files well over what a search reads whole), built,
// copied with cp -r to copy/, and Colorado's and Pennsylvania's state files
// in plain/ with their group indexes alone (which stamp nothing).
void MakeCopy(const TempDir& dir) {
    Shell("mkdir " + dir.path + "/data " + dir.path + "/plain && " + TWS_GENERATE + " " +
          TOWNSCOPE_SAMPLE + " " + dir.path + "/data 300000 && cp -r " + dir.path + "/data " +
          dir.path + "/copy && cd " + dir.path + "/data && cp TWS.CO TWS.CO.idx TWS.PA TWS.PA.idx " +
          dir.path + "/plain/");
    for (const char* name : {"/TWS.CO", "/TWS.PA"}) {
        const FileStamp built = StampAt(dir.path + "/data" + name);
        const FileStamp copied = StampAt(dir.path + "/copy" + name);
        ASSERT_GT(copied.size, SmallFile) << name;
        ASSERT_NE(built.inode, copied.inode) << name;
    }
}

}  // namespace

// The copy answers as the data built, every place with its feature id and
// class, through its indexes (the bytes the built data's search reads, not
// those of the state file alone), the state file's bytes read once more for
// their check.
TEST(CopiedData, KeepsItsIdsAndIndexes) {
    TempDir dir;
    MakeCopy(dir);
    for (const auto& c : Cases) {
        Searched built, copied, plain;
        Search(dir.path + "/data", *c.state, c.type, c.key, built);
        Search(dir.path + "/copy", *c.state, c.type, c.key, copied);
        Search(dir.path + "/plain", *c.state, c.type, c.key, plain);
        ASSERT_FALSE(copied.sink.records.empty()) << c.key;
        EXPECT_EQ(copied.sink.lines, built.sink.lines) << c.key;
        EXPECT_EQ(copied.sink.lines, plain.sink.lines) << c.key;
        ASSERT_EQ(copied.sink.records.size(), built.sink.records.size()) << c.key;
        for (size_t i = 0; i < copied.sink.records.size(); ++i) {
            EXPECT_NE(copied.sink.records[i].FeatureId, "") << c.key;
            EXPECT_EQ(copied.sink.records[i].FeatureId, built.sink.records[i].FeatureId) << c.key;
            EXPECT_EQ(copied.sink.records[i].FeatureClass, built.sink.records[i].FeatureClass);
        }
        // The index read: the bytes of the built data's search, not the
        // plain file's.
        ASSERT_NE(built.engine.bytesRead, plain.engine.bytesRead) << c.key;
        EXPECT_EQ(copied.engine.bytesRead, built.engine.bytesRead) << c.key << ": no index read";
        EXPECT_EQ(copied.engine.sideBytesRead, built.engine.sideBytesRead) << c.key;
        EXPECT_EQ(built.engine.checkBytesRead, 0) << c.key;
        EXPECT_EQ(copied.engine.checkBytesRead, StampAt(dir.path + "/copy/TWS." + c.state->abbreviation).size)
            << c.key;
    }
    const std::string find = std::string(TWS_FIND) + " --format csv -s co,pa -d " + dir.path;
    const std::string answers = Shell(find + "/copy city springfield");
    EXPECT_NE(answers.find(",Populated Place,"), std::string::npos) << answers;
    EXPECT_EQ(answers, Shell(find + "/data city springfield"));
}

// Colorado's state file edited in place in the copy, to the same size (one
// place moved a second): its side files are passed over whole, its answers
// those of the edited file alone and without ids; Pennsylvania's beside it
// keep theirs.
TEST(CopiedData, StateFileEditedInPlacePassesItsSideFilesOver) {
    TempDir dir;
    MakeCopy(dir);
    std::string bytes = dir.Read("copy/TWS.CO");
    // The last byte: the seconds of the last place's longitude.
    bytes.back() = static_cast<char>((bytes.back() + 1) % 60);
    {
        const int fd = open((dir.path + "/copy/TWS.CO").c_str(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, &bytes.back(), 1, static_cast<off_t>(bytes.size() - 1)), 1);
        close(fd);
    }
    ASSERT_EQ(dir.Read("copy/TWS.CO"), bytes);
    dir.Write("plain/TWS.CO", bytes);
    for (const auto& c : Cases) {
        Searched built, copied, plain;
        Search(dir.path + "/data", *c.state, c.type, c.key, built);
        Search(dir.path + "/copy", *c.state, c.type, c.key, copied);
        Search(dir.path + "/plain", *c.state, c.type, c.key, plain);
        ASSERT_FALSE(copied.sink.records.empty()) << c.key;
        EXPECT_EQ(copied.sink.lines, plain.sink.lines) << c.key;
        const bool edited = c.state == &Colorado;
        for (const StoredMatch& m : copied.sink.records)
            EXPECT_EQ(m.FeatureId.empty(), edited) << c.key << " " << m.FeatureId;
        ASSERT_NE(built.engine.bytesRead, plain.engine.bytesRead) << c.key;
        EXPECT_EQ(copied.engine.bytesRead, edited ? plain.engine.bytesRead : built.engine.bytesRead)
            << c.key << (edited ? ": an index read" : ": no index read");
    }
}

}  // namespace ts
