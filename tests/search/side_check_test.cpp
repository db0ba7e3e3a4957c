// The check every side file and index stores: side files of the layouts
// made with the earlier, byte-at-a-time check bear the magic before the
// current one and are passed over, even where their checks would fit.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "records/index_layout.h"
#include "search/name_index.h"
#include "search/partial_index.h"
#include "search/side_files.h"
#include "tests/support/fixtures.h"

namespace ts {

using test::TempDir;

namespace {

void PutWord(std::string& bytes, size_t at, uint64_t v) {
    for (size_t i = 0; i < 8; ++i) bytes[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::string Shell(const std::string& command) {
    TempDir tmp;
    const int rc = std::system((command + " >" + tmp.path + "/out 2>&1").c_str());
    EXPECT_TRUE(WIFEXITED(rc));
    return tmp.Read("out");
}

// Whether the index of that suffix beside the state file at path is one the
// searches open (the ids: true, they are tried by the searches themselves).
bool Opens(const std::string& path, const std::string& suffix) {
    PlaceRecordsOf at;
    EXPECT_TRUE(OpenPlaceRecords(path, at));
    const int64_t firstPlace = ReaderOffset(at.reader);
    if (suffix == ".tri") {
        PartialIndex index;
        return OpenPartialIndex(index, path, at.file.length, at.headCheck, firstPlace);
    }
    const struct {
        const char* suffix;
        IndexKind kind;
    } kinds[] = {{".nam", IndexKind::Names}, {".sdx", IndexKind::Classic}, {".nar", IndexKind::Nara},
                 {".dmc", IndexKind::DaitchMokotoff}, {".geo", IndexKind::Cells}};
    for (const auto& k : kinds)
        if (suffix == k.suffix) {
            NameIndex index;
            return OpenIndex(index, path, k.kind, at.file.length, at.headCheck);
        }
    return true;
}

}  // namespace

// The check is of the bytes, whatever their alignment, and a seed gives
// another check.
TEST(SideCheck, OfTheBytesAlone) {
    const std::string text = "xSpringfield 12 Township of the county";
    const std::string copy = text.substr(1);
    EXPECT_EQ(BytesCheck(text.data() + 1, text.size() - 1), BytesCheck(copy.data(), copy.size()));
    EXPECT_NE(BytesCheck(copy.data(), copy.size()), BytesCheck(copy.data(), copy.size(), 1));
    EXPECT_NE(BytesCheck(copy.data(), copy.size()), BytesCheck(copy.data(), copy.size() - 1));
}

// Each side file and index tws-build writes, its magic set back to the layout before
// (its head's check, where it has one, made again): the searches answer as
// without it, and read it no further.
TEST(SideCheck, EarlierLayoutsPassedOver) {
    TempDir dir;
    // Large enough for every index (a small state file gets none).
    Shell("mkdir " + dir.path + "/data && " + TWS_GENERATE + " " + TOWNSCOPE_SAMPLE + " " + dir.path +
          "/data 300000");
    const std::string find = std::string(TWS_FIND) + " -d " + dir.path + "/data -s co --format csv ";
    const std::string asBuilt = Shell(find + "city denver") + Shell(find + "city-partial enve") +
                                Shell(find + "city-sounds denver") + Shell(find + "city denvr");
    ASSERT_NE(asBuilt.find("CO,Denver,Adams,395237N,1045832W,39.87694,-104.97556,"), std::string::npos)
        << asBuilt;
    // The suffix, the digit of its magic now, and where its head's check is.
    const struct {
        const char* suffix;
        char now;
        int headCheckAt;
    } files[] = {{".nam", '4', NameHeadCheckAt}, {".sdx", '4', NameHeadCheckAt},
                 {".nar", '4', NameHeadCheckAt}, {".dmc", '4', NameHeadCheckAt},
                 {".geo", '4', NameHeadCheckAt}, {".tri", '3', TriHeadCheckAt},
                 {".ids", '4', SideHeadCheckAt}};
    for (const auto& f : files) {
        const std::string name = std::string("data/TWS.CO") + f.suffix;
        const std::string bytes = dir.Read(name);
        ASSERT_GT(bytes.size(), 8u) << name;
        EXPECT_EQ(bytes[6], f.now) << name;
        EXPECT_TRUE(Opens(dir.path + "/data/TWS.CO", f.suffix)) << name;
        std::string earlier = bytes;
        earlier[6] = static_cast<char>(f.now - 1);
        if (f.headCheckAt > 0)
            PutWord(earlier, static_cast<size_t>(f.headCheckAt),
                    BytesCheck(earlier.data(), static_cast<size_t>(f.headCheckAt)));
        dir.Write(name, earlier);
        if (std::string(f.suffix) != ".ids") {
            EXPECT_FALSE(Opens(dir.path + "/data/TWS.CO", f.suffix)) << name;
        }
        const std::string answers = Shell(find + "city denver") + Shell(find + "city-partial enve") +
                                    Shell(find + "city-sounds denver") + Shell(find + "city denvr");
        if (std::string(f.suffix) == ".ids") {
            // Without its ids a place has no feature id or class to show.
            EXPECT_EQ(answers.find(",Populated Place,"), std::string::npos) << name;
        } else {
            EXPECT_EQ(answers, asBuilt) << name;
        }
        dir.Write(name, bytes);
    }
}

}  // namespace ts
