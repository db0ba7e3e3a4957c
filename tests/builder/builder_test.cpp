#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <tuple>
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "common/text.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/stamps.h"
#include "builder/gnis_reader.h"
#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"

namespace ts {

using test::CollectSink;
using test::TempDir;

namespace {

const char* const DomesticHeader =
    "\xEF\xBB\xBF"
    "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|county_numeric|"
    "map_name|date_created|date_edited|bgn_type|bgn_authority|bgn_date|prim_lat_dms|prim_long_dms|"
    "prim_lat_dec|prim_long_dec|source_lat_dms|source_long_dms|source_lat_dec|source_long_dec\r\n";

std::string DomesticRow(const std::string& name, const std::string& cls, const std::string& state,
                        const std::string& county, const std::string& latDms,
                        const std::string& lonDms, const std::string& latDec = "",
                        const std::string& lonDec = "") {
    return "1|" + name + "|" + cls + "|" + state + "||" + county + "|001|||||||" + latDms + "|" +
           lonDms + "|" + latDec + "|" + lonDec + "||||\r\n";
}

int RunBuilder(const std::string& args) {
    return std::system((std::string(TWS_BUILD) + " " + args + " >/dev/null 2>&1").c_str());
}

std::vector<std::string> SearchAll(const std::string& dir, const std::string& abbr,
                                   const std::string& name, int type, const std::string& key) {
    return test::SearchLines(dir, {abbr, name}, type, key);
}

}  // namespace

// The builder over a DomesticNames fixture: BOM and CRLF, a non-ASCII name, an east
// longitude, rows to skip, a long name; read back with the program's own reader.
TEST(TwsBuild, DomesticNamesLayout) {
    TempDir dir;
    std::string text = DomesticHeader;
    text +=
        DomesticRow("Zeta", "Populated Place", "Alaska", "Kenai Peninsula", "600000N", "1510000W");
    text +=
        DomesticRow("Adak", "Populated Place", "Alaska", "Aleutians West", "515226N", "1763802W");
    text += DomesticRow("Attu Station", "Populated Place", "Alaska", "Aleutians West", "", "",
                        "52.9", "173.2");
    text += DomesticRow("Mount Doom", "Summit", "Alaska", "Kenai Peninsula", "600000N", "1510000W");
    text += DomesticRow("Nowhere", "Populated Place", "Alaska", "Kenai Peninsula", "Unknown",
                        "Unknown", "0", "0");
    text += DomesticRow("Capital", "Populated Place", "District of Columbia", "Washington",
                        "385344N", "0770211W");
    text += DomesticRow("Kolonia", "Populated Place", "Federated States of Micronesia", "Pohnpei",
                        "065750N", "1581230E");
    text += DomesticRow(
        "Do\xC3\xB1"
        "a \xC5\x81ugo\xC2\xA0Town",
        "Populated Place", "Alaska", "Kenai Peninsula", "600100N", "1510100W");
    text += DomesticRow(std::string(40, 'L'), "Populated Place", "Alaska", "Kenai Peninsula",
                        "600200N", "1510200W");
    text += "broken|row\r\n";
    dir.Write("in.txt", text);
    ASSERT_EQ(RunBuilder("-o " + dir.path + "/out " + dir.path + "/in.txt"), 0);
    const std::string bytes = dir.Read("out/TWS.AK");
    ASSERT_GE(bytes.size(), 10u);
    EXPECT_EQ(bytes[0], 2) << "two counties";
    EXPECT_TRUE(dir.Exists("out/TWS.DC")) << "DC is one of the StateTable's";
    EXPECT_FALSE(dir.Exists("out/TWS.FM")) << "Micronesia is not";

    const auto lines = SearchAll(dir.path + "/out", "AK", "Alaska", 3, "A");
    std::vector<std::string> names;
    for (const auto& l : lines) names.push_back(l.substr(3, 31));
    // In name order; the long L name has no A. The accented name keeps its n
    // with tilde (code page 437 has it) and loses the stroke of its L.
    ASSERT_EQ(names, (std::vector<std::string>{PadTo("Adak", 31), PadTo("Attu Station", 31),
                                               PadTo("Do\xA4"
                                                     "a Lugo Town",
                                                     31),
                                               PadTo("Zeta", 31)}));
    EXPECT_EQ(lines[1].substr(64), "525400N 1864800W") << "east of 180 stored as west beyond 180";
    EXPECT_EQ(lines[0].substr(34, 14), "Aleutians West");
    EXPECT_EQ(SearchAll(dir.path + "/out", "AK", "Alaska", 1, std::string(31, 'L')).size(), 1u);
    EXPECT_EQ(SearchAll(dir.path + "/out", "AK", "Alaska", 6, "KENAI PENINSULA").size(), 1u);
    // Limits: the rounded extremes.
    auto word = [&](int off) {
        return static_cast<int16_t>((unsigned char)bytes[off] |
                                    ((unsigned char)bytes[off + 1] << 8));
    };
    EXPECT_EQ(word(2), 60 * 60 + 2);
    EXPECT_EQ(word(4), 51 * 60 + 52);
    EXPECT_EQ(word(6), 151 * 60);
    EXPECT_EQ(word(8), 186 * 60 + 48);
}

// The older NationalFile layout, a class chosen by name, a header without the columns.
TEST(TwsBuild, NationalFileLayoutAndErrors) {
    TempDir dir;
    dir.Write("nf.txt",
              "FEATURE_ID|FEATURE_NAME|FEATURE_CLASS|STATE_ALPHA|STATE_NUMERIC|COUNTY_NAME|COUNTY_"
              "NUMERIC|"
              "PRIMARY_LAT_DMS|PRIM_LONG_DMS|PRIM_LAT_DEC|PRIM_LONG_DEC\n"
              "1|Bald Knob|Summit|AR|05|White|145|351836N|0914025W|35.31|-91.67\n"
              "2|Searcy|Populated Place|AR|05|White|145|351502N|0914410W|35.25|-91.73\n");
    ASSERT_EQ(RunBuilder("-o " + dir.path + " --class summit " + dir.path + "/nf.txt"), 0);
    const auto lines = SearchAll(dir.path, "AR", "Arkansas", 3, "B");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].substr(0, 12), "AR Bald Knob");
    dir.Write("bad.txt", "id|name\n1|x\n");
    EXPECT_NE(RunBuilder("-o " + dir.path + "/b " + dir.path + "/bad.txt"), 0);
    EXPECT_NE(RunBuilder(dir.path + "/does-not-exist.txt"), 0);
}

// The whole bundled sample: a file for each of the 50 states, read back completely.
TEST(TwsBuild, BundledSampleBuildsEveryState) {
    TempDir dir;
    ASSERT_EQ(RunBuilder("-o " + dir.path + " " + TOWNSCOPE_SAMPLE), 0);
    Tables t;
    LoadTables(t);
    int64_t all = 0;
    for (int s = 1; s <= StateCount; ++s) {
        SearchQuery q;
        q.SearchType = 5;
        q.SearchKey = "X";
        PrepareQuery(q);
        q.Box = {-32000, 32000, -32000, 32000};
        q.Center = {0, 0};
        q.RadiusSquared = 2000000000;
        EngineState e;
        CollectSink sink;
        SearchStateFile(q, {t.StateAbbreviation[s], StateName(t, s)}, dir.path, e, sink);
        all += static_cast<int64_t>(sink.lines.size());
    }
    EXPECT_EQ(all, 29693) << "every place of the sample is read back";
}

namespace {

struct BuildRun {
    int status = 0;
    std::string out, err;
    long maxRssKb = 0;
};

// The builder through the shell (redirections and umask allowed), with its
// output, errors and peak memory.
BuildRun Builder(const std::string& shellArgs) {
    TempDir tmp;
    const std::string cmd = std::string(TWS_BUILD) + " " + shellArgs;
    const pid_t pid = fork();
    if (pid == 0) {
        const std::string full = "(" + cmd + ") >" + tmp.path + "/out 2>" + tmp.path + "/err";
        execl("/bin/sh", "sh", "-c", full.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    struct rusage ru {};
    wait4(pid, &status, 0, &ru);
    return {WEXITSTATUS(status), tmp.Read("out"), tmp.Read("err"), ru.ru_maxrss};
}

// The temporary-file names of a directory (hidden .TWS. names).
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> names;
    for (const std::string& n : test::FileNames(dir))
        if (n.rfind(".TWS.", 0) == 0)
            names.push_back(n);
    return names;
}

const char* const ShortHeader =
    "feature_name|feature_class|state_alpha|county_name|prim_lat_dms|prim_long_dms\n";

// The ASCII text in UTF-16 with its byte order mark.
std::string Utf16(const std::string& ascii, bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : ascii) {
        out += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
}

}  // namespace

// Bad command lines and inputs get their own clear answers; a summary that
// cannot be written fails the run.
TEST(TwsBuild, SmallFailuresSaySo) {
    TempDir dir;
    dir.Write("ok.txt",
              std::string(ShortHeader) + "Searcy|Populated Place|AR|White|351502N|0914410W\n");
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"-o " + dir.path + " " + dir.path + "/ok.txt >/dev/full", "cannot write the summary"},
        {"-o " + dir.path + " /tmp", "/tmp: is a directory"},
        {"-o " + dir.path + " - </tmp", "standard input: is a directory"},
        {"--class", "--class needs a feature class name"},
        {"--class '' -o " + dir.path + " " + dir.path + "/ok.txt", "--class needs a feature class name"},
        {"--class ' ' -o " + dir.path + " " + dir.path + "/ok.txt", "--class needs a feature class name"},
        {"-o", "-o needs a directory"},
        {"--bogus x", "unknown option --bogus"},
        {"--help >/dev/full", "tws-build: cannot write to standard output: No space left on device"},
        {"--version >/dev/full", "tws-build: cannot write to standard output: No space left on device"},
        // A read that fails gives the system's words, not a bare "read error".
        {"-o " + dir.path + " /proc/self/mem", "/proc/self/mem: Input/output error"},
        // A device is no file of lines; a stream without line feeds ends at the bound.
        {"-o " + dir.path + " /dev/zero", "/dev/zero: is a device, not a GNIS text file"},
        {"-o " + dir.path + " - </dev/zero", "standard input: is a device"},
        {"--version >/dev/null; head -c 17000000 /dev/zero | " + std::string(TWS_BUILD) + " -o " +
             dir.path + " -",
         "-:1: a line longer than 16 MB, without a line feed: not GNIS text"},
        {"--version >/dev/null; (head -1 " + dir.path + "/ok.txt; head -c 17000000 /dev/zero) | " +
             std::string(TWS_BUILD) + " -o " + dir.path + " -",
         "-:2: a line longer than 16 MB"},
    };
    for (const auto& c : cases) {
        const BuildRun r = Builder(c.args);
        EXPECT_NE(r.status, 0) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
    }
}

// A name with bytes that are no UTF-8 is kept with ? for them, and the summary
// that says "read as UTF-8" counts such names; well-formed names (a U+FFFD
// written as such included) are not counted.
TEST(TwsBuild, NamesNotInUtf8Counted) {
    const struct {
        std::string rows;
        const char* counted;  // the summary's line, or null for none
    } cases[] = {
        {"Caf\xE9|Populated Place|AR|White|351502N|0914410W\n",
         "names with bytes that are no UTF-8, each such byte kept as ?: 1\n"},
        {"Caf\xE9|Populated Place|AR|Wh\xFFte|351502N|0914410W\n"
         "Searcy|Populated Place|AR|\xC3|351503N|0914410W\n",
         "names with bytes that are no UTF-8, each such byte kept as ?: 3\n"},
        {"Caf\xC3\xA9|Populated Place|AR|White|351502N|0914410W\n"
         "Odd \xEF\xBF\xBD|Populated Place|AR|White|351503N|0914410W\n",
         nullptr},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.Write("in.txt", std::string(ShortHeader) + c.rows);
        const BuildRun r = Builder("-o " + dir.path + "/out " + dir.path + "/in.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        const size_t at = r.out.find("names with bytes that are no UTF-8");
        if (c.counted)
            EXPECT_NE(r.out.find(c.counted), std::string::npos) << r.out;
        else
            EXPECT_EQ(at, std::string::npos) << r.out;
    }
}

// A command line it cannot take gets one line and a hint, not the whole help.
TEST(TwsBuild, UsageErrorIsOneLineAndAHint) {
    for (const char* args : {"--bogus", "--memory x a.txt", "--class", "-o", "--class ''"}) {
        const BuildRun r = Builder(args);
        EXPECT_EQ(r.status, 2) << args;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args << ": " << r.err;
        EXPECT_NE(r.err.find("(see tws-build --help)"), std::string::npos) << args << ": " << r.err;
    }
}

// Out of memory (a limit on the address space) the builder says so, and
// what to do, and exits 2, at every limit: never an abort.
TEST(TwsBuild, OutOfMemorySaysSo) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    TempDir dir;
    std::string sample;
    {
        FILE* in = std::fopen(TOWNSCOPE_SAMPLE, "rb");
        ASSERT_NE(in, nullptr);
        sample.clear();
        char buf[65536];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, in)) > 0;) sample.append(buf, n);
        std::fclose(in);
    }
    const size_t body = sample.find('\n') + 1;
    std::string big = sample;
    for (int i = 0; i < 14; ++i) big.append(sample, body, std::string::npos);
    dir.Write("big.txt", big);
    bool outOfMemory = false;
    for (int megabytes = 40; megabytes <= 160; megabytes += 20) {
        const std::string cmd = "ulimit -v " + std::to_string(megabytes * 1024) + "; exec " +
                                TWS_BUILD + " -o " + dir.path + "/out " + dir.path +
                                "/big.txt >/dev/null 2>" + dir.path + "/err";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << megabytes << " MB: " << dir.Read("err");
        const int status = WEXITSTATUS(rc);
        if (status == 127)
            continue;  // too little even to load the program's libraries
        EXPECT_TRUE(status == 0 || status == 2) << megabytes << " MB: " << dir.Read("err");
        if (status == 2) {
            // With what to do about it: a smaller --memory.
            EXPECT_EQ(dir.Read("err"),
                      "tws-build: out of memory; hold fewer places in memory with a smaller "
                      "--memory (as --memory 16M), or allow more\n")
                << megabytes;
            outOfMemory = true;
        }
    }
    EXPECT_TRUE(outOfMemory) << "no limit was tight enough to run out";
}

// A gigabyte of rows from a small archive (a zip bomb) is refused at four
// million places of one state, in bounded memory (the places beyond the
// bound kept on disk), before anything is written.
TEST(TwsBuild, BoundedMemoryOnAZipBomb) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    TempDir dir;
    {
        FILE* bomb = std::fopen((dir.path + "/bomb.txt").c_str(), "w");
        ASSERT_NE(bomb, nullptr);
        std::fputs(ShortHeader, bomb);
        for (int i = 0; i < 4000001; ++i)
            std::fputs("Springfield|Populated Place|IL|Sangamon|394805N|0893839W\n", bomb);
        ASSERT_EQ(std::fclose(bomb), 0);
    }
    const BuildRun r = Builder("-o " + dir.path + "/out " + dir.path + "/bomb.txt");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("bomb.txt:4000002: more places in Illinois than one build can hold "
                         "(4000000 a state, 80000000 in all); nothing written"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(dir.Exists("out/TWS.IL"));
    EXPECT_EQ(Temporaries(dir.path + "/out"), std::vector<std::string>{});
    EXPECT_LT(r.maxRssKb, 200 * 1024) << "the rows held as they came";
}

// Copies of one row count their close pairs by their number, not pair by
// pair: 300,000 of them in a second or two, not hours.
TEST(TwsBuild, ManyCopiesOfOneRowCountedAtOnce) {
    TempDir dir;
    std::string text = ShortHeader;
    for (int i = 0; i < 300000; ++i) text += "Springfield|Populated Place|IL|Sangamon|394805N|0893839W\n";
    text += "Springfield|Populated Place|IL|Sangamon|394806N|0893839W\n";
    dir.Write("copies.txt", text);
    const auto start = std::chrono::steady_clock::now();
    const BuildRun r = Builder("-o " + dir.path + "/out " + dir.path + "/copies.txt");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.err;
    // 300,000 * 299,999 / 2 pairs of equal rows, and each with the one a second north.
    EXPECT_NE(r.out.find(": 45000150000 pairs\n"), std::string::npos) << r.out;
    EXPECT_LT(seconds, 60.0);
}

// Places held compactly come back as they were given, over many text blocks,
// and places with the same record take their own feature ids in the order
// they were read.
TEST(TwsBuild, HeldPlacesKeepTheirFacts) {
    std::vector<PlaceRow> rows;
    for (int i = 0; i < 20000; ++i) {
        PlaceRow p;
        p.state = 39;
        p.name = "Twin " + std::to_string((i * 7919) % 10000);  // each name twice
        p.county = i % 3 ? "Lebanon" : "Berks";
        p.position[0] = 40;
        p.position[3] = 76;
        p.featureId = std::to_string(100000 + i);
        p.featureClass = i % 2 ? "Populated Place" : "Locale";
        rows.push_back(p);
    }
    rows[5].featureId = std::string(300, '7');  // the side file keeps 255 bytes
    HeldState held;
    for (const PlaceRow& p : rows) ASSERT_TRUE(HoldPlace(held, p));
    ASSERT_EQ(held.places.size(), rows.size());
    ASSERT_GT(held.text.blocks.size(), 4u);
    for (size_t i = 0; i < rows.size(); ++i) {
        ASSERT_EQ(HeldText(held, held.places[i].name), rows[i].name) << i;
        ASSERT_EQ(HeldText(held, held.places[i].featureId), rows[i].featureId.substr(0, 255)) << i;
        ASSERT_EQ(held.counties[held.places[i].county], rows[i].county) << i;
    }
    StateFileSummary summary;
    std::vector<uint32_t> order;
    const std::string bytes = StateFileBytes(held, summary, &order);
    EXPECT_EQ(bytes, StateFileBytes(rows, summary));
    std::vector<PlaceRow> sorted = rows;
    std::stable_sort(sorted.begin(), sorted.end(), [](const PlaceRow& a, const PlaceRow& b) {
        return std::tie(a.name, a.county) < std::tie(b.name, b.county);
    });
    int64_t variantsKept = 0;
    const std::vector<SideRecord> side =
        SideRecordsOf(bytes, held, order, VariantNames{}, variantsKept);
    ASSERT_EQ(side.size(), sorted.size());
    for (size_t i = 0; i < side.size(); ++i) {
        ASSERT_EQ(side[i].featureId, sorted[i].featureId.substr(0, 255)) << i;
        ASSERT_EQ(side[i].featureClass, sorted[i].featureClass) << i;
    }
}

// A row of ten million '|' is one malformed row, read in bounded memory.
TEST(TwsBuild, AHugeRowCostsLittle) {
    TempDir dir;
    dir.Write("big.txt", std::string(ShortHeader) + std::string(10000000, '|') + "\n" +
                             "Searcy|Populated Place|AR|White|351502N|0914410W\n");
    const BuildRun r = Builder("-o " + dir.path + " " + dir.path + "/big.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("malformed 1"), std::string::npos) << r.out;
    EXPECT_EQ(SearchAll(dir.path, "AR", "Arkansas", 1, "SEARCY").size(), 1u);
    // The peak counts the test program forked before the builder starts, so
    // the bound is over a run that reads nothing.
    const BuildRun idle = Builder("--version");
    EXPECT_LT(r.maxRssKb, idle.maxRssKb + 20 * 1024) << "peak memory in KB";
}

// The summary counts the state files written: one file in the singular.
TEST(TwsBuild, SummaryCountsTheFilesWritten) {
    TempDir dir;
    const std::string searcy = "Searcy|Populated Place|AR|White|351502N|0914410W\n";
    const std::string boulder = "Boulder|Populated Place|CO|Boulder|400150N|1051614W\n";
    const struct {
        std::string rows;
        const char* summary;
    } cases[] = {{searcy, "\n1 state file written to "},
                 {searcy + boulder, "\n2 state files written to "}};
    for (const auto& c : cases) {
        dir.Write("in.txt", std::string(ShortHeader) + c.rows);
        const BuildRun r = Builder("-o " + dir.path + " " + dir.path + "/in.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(c.summary), std::string::npos) << r.out;
    }
}

// GNIS state files in UTF-16, either byte order, with a byte order mark.
TEST(TwsBuild, Utf16Files) {
    for (bool little : {true, false}) {
        TempDir dir;
        dir.Write("u16.txt", Utf16(std::string(ShortHeader) +
                                       "Searcy|Populated Place|AR|White|351502N|0914410W\r\n",
                                   little));
        const BuildRun r = Builder("-o " + dir.path + " " + dir.path + "/u16.txt");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find(little ? "read as UTF-16LE" : "read as UTF-16BE"), std::string::npos)
            << r.out;
        EXPECT_EQ(SearchAll(dir.path, "AR", "Arkansas", 1, "SEARCY").size(), 1u) << little;
    }
}

// The temporary files are new each time: a link planted where one would go
// is never followed; the state files are 0644 whatever the umask; a second
// build into a directory being written fails at once.
TEST(TwsBuild, SafeInASharedDirectory) {
    TempDir dir, other;
    dir.Write("ok.txt",
              std::string(ShortHeader) + "Searcy|Populated Place|AR|White|351502N|0914410W\n");
    other.Write("victim", "someone else's file");
    ASSERT_EQ(symlink((other.path + "/victim").c_str(), (dir.path + "/.TWS.AR.part").c_str()), 0);
    const BuildRun r = Builder("-o " + dir.path + " " + dir.path + "/ok.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(other.Read("victim"), "someone else's file");
    struct stat st {};
    ASSERT_EQ(stat((dir.path + "/TWS.AR").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);

    TempDir strict;
    const mode_t mask = umask(077);
    const BuildRun masked = Builder("-o " + strict.path + " " + dir.path + "/ok.txt");
    umask(mask);
    EXPECT_EQ(masked.status, 0) << masked.err;
    ASSERT_EQ(stat((strict.path + "/TWS.AR").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u) << "0644 under umask 077";
    const int held = open(dir.path.c_str(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    const BuildRun second = Builder("-o " + dir.path + " " + dir.path + "/ok.txt");
    EXPECT_NE(second.status, 0);
    EXPECT_NE(second.err.find("another tws-build is writing into this directory"),
              std::string::npos)
        << second.err;
    close(held);
}

// Decimal degrees are an optional sign, digits and at most one point: the
// C library's hexadecimal floats, exponents, inf and nan are not positions.
TEST(TwsBuild, DecimalDegreesArePlainNumbers) {
    const struct {
        const char* text;
        bool accepted;
    } latitudes[] =
        {
            {"39.5", true},   {"+39", true},   {" 35.31 ", true}, {".5", true},   {"40.", true},
            {"0x1p4", false}, {"0X10", false}, {"inf", false},    {"nan", false}, {"1e1", false},
            {"4.5E1", false}, {"", false},     {".", false},      {"+", false},   {"1.2.3", false},
            {"+-1", false},   {"1,5", false},  {"\t39.5", false},
        },
      longitudes[] = {
          {"-104.98", true}, {"-.5", true},  {"-0x1p4", false}, {"-inf", false},   {"-nan", false},
          {"-1e1", false},   {"--1", false}, {"-", false},      {"-1.2.3", false},
      };
    for (const auto& c : latitudes) {
        uint8_t out[3];
        EXPECT_EQ(ParseDecimalLatitude(c.text, out), c.accepted) << "'" << c.text << "'";
    }
    for (const auto& c : longitudes) {
        uint8_t out[3];
        EXPECT_EQ(ParseDecimalLongitude(c.text, out), c.accepted) << "'" << c.text << "'";
    }
    uint8_t out[3];
    ASSERT_TRUE(ParseDecimalLongitude("-104.9842", out));
    EXPECT_EQ(out[0] * 3600 + out[1] * 60 + out[2], 377943) << "104.9842 W in seconds";
}

namespace {

// One state of many places: its file is large enough that the build is
// still writing it when a test stops the build.
std::string ManyPlaces(int count) {
    std::string text = ShortHeader;
    char row[96];
    for (int i = 0; i < count; ++i) {
        std::snprintf(row, sizeof row, "Place%06d|Populated Place|AK|Kenai|600000N|1510000W\n", i);
        text += row;
    }
    return text;
}

// Rows of three states for a build that keeps its places on disk: names
// from a few words, so that many are alike; counties met in no order;
// places of one name, county and position told apart only by their feature
// id and class (their records' order is the order read); enough places in
// Ohio for its name, code and spatial indexes. An AllNames file names some
// of the features, in every state, and one feature no place has.
struct SpillInput {
    std::string places, allNames;
};

SpillInput SpillFixture() {
    const char* const words[] = {"Salem", "Dover", "Clinton", "Fairview", "Union", "Zoar"};
    const char* const counties[] = {"Wayne", "Adams", "Logan", "Butler", "Clark"};
    const char* const states[] = {"Ohio", "Ohio", "Ohio", "Delaware", "Alaska"};
    const char* const classes[] = {"Populated Place", "Locale"};
    SpillInput in{DomesticHeader, "feature_id|feature_name\n"};
    char row[256];
    for (int i = 0; i < 9000; ++i) {
        const int twin = i % 7 == 0 && i > 0 ? i - 1 : i;  // the record of the row before
        const int n = twin * 7919 % 6007;
        std::snprintf(row, sizeof row,
                      "%d|%s %d|%s|%s||%s|001|||||||%02d%02d%02dN|%03d%02d%02dW||||||\r\n", 1000 + i,
                      words[n % 6], n % 40, classes[i % 2], states[n % 5], counties[n / 5 % 5],
                      39 + n % 3, n % 60, n * 7 % 60, 82 + n % 4, n * 11 % 60, n % 60);
        in.places += row;
        if (i % 97 == 0) {
            std::snprintf(row, sizeof row, "%d|Old %s %d\n%d|%s Mills\n", 1000 + i,
                          words[(i + 1) % 6], i, 1000 + i, words[(i + 2) % 6]);
            in.allNames += row;
        }
    }
    in.allNames += "999999|Nowhere Old\n";
    return in;
}

// The builder started into out, stopped (SIGSTOP) the moment its first
// temporary file appears there. False when it finished first.
struct StoppedBuild {
    pid_t pid = -1;
    std::string temporary;  // its name, present while the build is stopped
};

bool StopAtTemporaryFile(const std::string& input, const std::string& out, StoppedBuild& b) {
    const int watch = inotify_init1(IN_CLOEXEC);
    inotify_add_watch(watch, out.c_str(), IN_CREATE);
    b.pid = fork();
    if (b.pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        execl(TWS_BUILD, TWS_BUILD, "-o", out.c_str(), input.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    b.temporary.clear();
    alignas(inotify_event) char buf[4096];
    pollfd p{watch, POLLIN, 0};
    while (b.temporary.empty() && poll(&p, 1, 60000) == 1) {
        const ssize_t n = read(watch, buf, sizeof buf);
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buf + at);
            if (e->len > 0 && std::string(e->name).rfind(".TWS.", 0) == 0 && b.temporary.empty()) {
                kill(b.pid, SIGSTOP);
                b.temporary = e->name;
            }
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    close(watch);
    int status = 0;
    waitpid(b.pid, &status, WUNTRACED);
    if (WIFSTOPPED(status) && access((out + "/" + b.temporary).c_str(), F_OK) == 0)
        return true;
    kill(b.pid, SIGCONT);
    waitpid(b.pid, &status, 0);
    return false;
}

// Retried until the build is caught with a temporary file (it usually is at
// once). A build that was missed has run to its end and replaced the files
// of the directory, so the directory is put back as it was before each retry.
bool CaughtWriting(const std::string& input, const TempDir& out, StoppedBuild& b) {
    std::vector<std::pair<std::string, std::string>> before;
    for (const std::string& name : test::FileNames(out.path)) before.emplace_back(name, out.Read(name));
    for (int attempt = 0; attempt < 20; ++attempt) {
        if (attempt > 0) {
            for (const std::string& name : test::FileNames(out.path))
                unlink((out.path + "/" + name).c_str());
            for (const auto& [name, bytes] : before) out.Write(name, bytes);
        }
        if (StopAtTemporaryFile(input, out.path, b))
            return true;
    }
    return false;
}

}  // namespace


// A build held to a tiny memory bound keeps its places in sorted runs on
// disk and merges them back: every file it writes (state files, group
// indexes, ids, variants, name, code and spatial indexes) is byte for byte
// that of a build that holds them all, its summary says the same, and no
// scratch file is left in the output directory.
TEST(TwsBuild, PlacesKeptOnDiskGiveTheSameFiles) {
    TempDir dir;
    const SpillInput input = SpillFixture();
    dir.Write("places.txt", input.places);
    dir.Write("names.txt", input.allNames);
    const std::string files = " " + dir.path + "/places.txt " + dir.path + "/names.txt";
    const BuildRun whole = Builder("--all-classes -o " + dir.path + "/whole" + files);
    ASSERT_EQ(whole.status, 0) << whole.err;
    const std::vector<std::string> names = test::FileNames(dir.path + "/whole");
    for (const char* expected : {"TWS.OH", "TWS.OH.nam", "TWS.OH.sdx", "TWS.OH.nar", "TWS.OH.dmc",
                                 "TWS.OH.geo", "TWS.OH.var", "TWS.DE.ids", "TWS.AK"})
        ASSERT_NE(std::find(names.begin(), names.end(), expected), names.end()) << expected;
    ASSERT_NE(whole.out.find("AllNames rows of features not kept: 1\n"), std::string::npos)
        << whole.out;
    for (const std::string bound : {"0", "1K", "40K", "100k", "64M", "4G"}) {
        const std::string out = dir.path + "/bound" + bound;
        const BuildRun spilled =
            Builder("--memory " + bound + " --all-classes -o " + out + files);
        ASSERT_EQ(spilled.status, 0) << bound << ": " << spilled.err;
        std::string summary = spilled.out;
        summary.replace(summary.find(out), out.size(), dir.path + "/whole");
        EXPECT_EQ(summary, whole.out) << bound;
        EXPECT_EQ(test::FileNames(out), names) << bound;
        for (const std::string& name : names)
            EXPECT_TRUE(test::WithoutStamp(name, dir.Read("bound" + bound + "/" + name)) ==
                        test::WithoutStamp(name, dir.Read("whole/" + name)))
                << name << " differs with --memory " << bound;
    }
}

// --memory takes a number of bytes, K, M or G; anything else is a usage
// error (status 2) that names the option.
TEST(TwsBuild, MemoryBoundMustBeASize) {
    TempDir dir;
    dir.Write("ok.txt",
              std::string(ShortHeader) + "Searcy|Populated Place|AR|White|351502N|0914410W\n");
    const struct {
        const char* value;
        int status;
    } cases[] = {{"64M", 0}, {"1g", 0}, {"4096", 0}, {"2K", 0},     {"", 2},
                 {"M", 2},   {"12X", 2}, {"-1", 2},  {"1.5G", 2},   {"64MB", 2},
                 {"2000G", 2}, {"99999999999999", 2}};
    for (const auto& c : cases) {
        const BuildRun r = Builder("--memory '" + std::string(c.value) + "' -o " + dir.path +
                                   "/out " + dir.path + "/ok.txt");
        EXPECT_EQ(r.status, c.status) << c.value << ": " << r.err;
        if (c.status == 2) {
            EXPECT_NE(r.err.find("--memory needs a size"), std::string::npos) << r.err;
        }
    }
}

// A build stopped by Ctrl+C, SIGTERM or SIGHUP while writing removes its
// temporary file and ends by that signal; the old state files are untouched.
TEST(TwsBuild, StoppedBuildRemovesItsTemporaryFiles) {
    TempDir dir;
    dir.Write("big.txt", ManyPlaces(100000));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir out;
        out.Write("TWS.AK", "the old state file");
        out.Write("TWS.AK.idx", "the old index");
        StoppedBuild b;
        ASSERT_TRUE(CaughtWriting(dir.path + "/big.txt", out, b)) << strsignal(sig);
        kill(b.pid, sig);
        kill(b.pid, SIGCONT);
        int status = 0;
        waitpid(b.pid, &status, 0);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
        EXPECT_EQ(Temporaries(out.path), std::vector<std::string>{})
            << strsignal(sig) << " while " << b.temporary << " was written";
        EXPECT_EQ(out.Read("TWS.AK"), "the old state file") << strsignal(sig);
        if (b.temporary.find(".idx.") == std::string::npos) {
            EXPECT_EQ(out.Read("TWS.AK.idx"), "the old index") << strsignal(sig);
        }
    }
}

// A build killed outright leaves its temporary file; the next build into the
// directory removes it and every other file of that naming, and nothing else.
TEST(TwsBuild, NextBuildRemovesWhatAKilledBuildLeft) {
    TempDir dir, out;
    dir.Write("big.txt", ManyPlaces(100000));
    dir.Write("ok.txt",
              std::string(ShortHeader) + "Searcy|Populated Place|AR|White|351502N|0914410W\n");
    out.Write("TWS.AK", "the old state file");
    StoppedBuild b;
    ASSERT_TRUE(CaughtWriting(dir.path + "/big.txt", out, b));
    kill(b.pid, SIGKILL);
    waitpid(b.pid, nullptr, 0);
    ASSERT_EQ(Temporaries(out.path), std::vector<std::string>{b.temporary});
    const struct {
        const char* name;
        bool removed;
    } planted[] = {
        {".TWS.CO.Ab12Cd", true},      {".TWS.WY.idx.Zz9999", true}, {".TWS.XX.abc123", false},
        {".TWS.ak.abc123", false},     {".TWS.CO.abc12", false},     {".TWS.CO.abc12!", false},
        {".TWS.CO.part", false},       {".TWS.CO.idx", false},       {"TWS.CO.abc123", false},
        {".TWS.CO.tmp.abc123", false},  {".TWS.CO.ids.a1B2c3", true}, {".TWS.TX.var.zZ0099", true},
        {".TWS.CO.ids", false},        {".TWS.CO.sdx.a1B2c3", true}, {".TWS.CO.nar.a1B2c3", true},
        {".TWS.CO.dmc.a1B2c3", true}, {".TWS.CO.geo.a1B2c3", true}, {".TWS.CO.nam.a1B2c3", true},
    };
    for (const auto& p : planted) out.Write(p.name, "planted");
    ASSERT_EQ(mkdir((out.path + "/.TWS.NM.abcdef").c_str(), 0755), 0);
    const BuildRun r = Builder("-o " + out.path + " " + dir.path + "/ok.txt");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("removed 10 temporary files of an earlier build that was stopped"),
              std::string::npos)
        << r.out;
    EXPECT_FALSE(out.Exists(b.temporary));
    for (const auto& p : planted) EXPECT_EQ(out.Exists(p.name), !p.removed) << p.name;
    EXPECT_TRUE(out.Exists(".TWS.NM.abcdef")) << "a directory is not a temporary file";
    EXPECT_EQ(out.Read("TWS.AK"), "the old state file");
    EXPECT_EQ(SearchAll(out.path, "AR", "Arkansas", 1, "SEARCY").size(), 1u);
}

// A file-size limit makes a build's write fail: reported, status 1, its
// temporary file gone, whether or not SIGXFSZ was ignored when it started.
// The old state files stay in both. The limit is met by the state file
// (38 KB), written by the main thread, or only by the feature ids (66 KB),
// written by a side file's thread.
TEST(TwsBuild, FileSizeLimitLeavesNoTemporaryFile) {
    TempDir dir;
    dir.Write("big.txt", ManyPlaces(2000));
    for (const rlim_t size : {4096, 50000})
    for (bool ignored : {false, true}) {
        SCOPED_TRACE("limit " + std::to_string(size));
        TempDir out;
        out.Write("TWS.AK", "the old state file");
        TempDir logs;
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit limit{size, size};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
            const int null = open("/dev/null", O_WRONLY);
            const int err = open((logs.path + "/err").c_str(), O_WRONLY | O_CREAT, 0644);
            dup2(null, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execl(TWS_BUILD, TWS_BUILD, "-o", out.path.c_str(), (dir.path + "/big.txt").c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // Whether or not the signal was ignored when it started, the build
        // ignores it: the write fails and says so.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(logs.Read("err").find("File too large"), std::string::npos) << logs.Read("err");
        EXPECT_EQ(Temporaries(out.path), std::vector<std::string>{}) << "ignored " << ignored;
        EXPECT_EQ(out.Read("TWS.AK"), "the old state file") << "ignored " << ignored;
    }
}

}  // namespace ts

namespace ts {

namespace {

// Whether the process holds its scratch file of places, unnamed.
bool HoldsScratchFile(pid_t pid) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    for (const std::string& fd : test::FileNames(fds)) {
        char target[4096];
        const ssize_t n = readlink((fds + "/" + fd).c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, n).find("/.TWS.runs.") != std::string::npos &&
            std::string(target, n).find("(deleted)") != std::string::npos)
            return true;
    }
    return false;
}

}  // namespace

// A build that keeps its places on disk, stopped by Ctrl+C, SIGTERM or
// SIGHUP, ends by that signal and leaves nothing in the directory: its
// scratch file has no name there from the moment it is made.
TEST(TwsBuild, StoppedWhileKeepingPlacesOnDiskLeavesNothing) {
    TempDir dir;
    dir.Write("big.txt", ManyPlaces(200000));
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        TempDir out;
        out.Write("TWS.AK", "the old state file");
        const pid_t pid = fork();
        if (pid == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            execl(TWS_BUILD, TWS_BUILD, "--memory", "4K", "-o", out.path.c_str(),
                  (dir.path + "/big.txt").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        bool held = false;
        for (int i = 0; i < 20000 && !held; ++i) {
            held = HoldsScratchFile(pid);
            if (!held)
                usleep(500);
        }
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(held) << "the build never kept its places on disk";
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << strsignal(sig);
        EXPECT_EQ(test::FileNames(out.path), std::vector<std::string>{"TWS.AK"}) << strsignal(sig);
        EXPECT_EQ(out.Read("TWS.AK"), "the old state file") << strsignal(sig);
    }
}

// A disk that fills while the places are kept on it (a file-size limit
// here) stops the build with a clear error and status 1, SIGXFSZ ignored
// or not; nothing is written and nothing is left.
TEST(TwsBuild, FullDiskWhileKeepingPlacesStopsTheBuild) {
    TempDir dir;
    // More places than the least bound holds (--memory 1K is raised to it).
    dir.Write("big.txt", ManyPlaces(20000));
    for (bool ignored : {false, true}) {
        TempDir out, logs;
        out.Write("TWS.AK", "the old state file");
        const pid_t pid = fork();
        if (pid == 0) {
            const rlimit limit{8192, 8192};
            setrlimit(RLIMIT_FSIZE, &limit);
            signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
            const int null = open("/dev/null", O_WRONLY);
            const int err = open((logs.path + "/err").c_str(), O_WRONLY | O_CREAT, 0644);
            dup2(null, STDOUT_FILENO);
            dup2(err, STDERR_FILENO);
            execl(TWS_BUILD, TWS_BUILD, "--memory", "1K", "-o", out.path.c_str(),
                  (dir.path + "/big.txt").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
        EXPECT_NE(logs.Read("err").find(out.path + ": cannot keep the places read in a "
                                        "scratch file there: File too large; nothing written"),
                  std::string::npos)
            << logs.Read("err");
        EXPECT_EQ(test::FileNames(out.path), std::vector<std::string>{"TWS.AK"})
            << "ignored " << ignored;
        EXPECT_EQ(out.Read("TWS.AK"), "the old state file") << "ignored " << ignored;
    }
}

}  // namespace ts
