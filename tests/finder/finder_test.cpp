#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "output/report.h"
#include "platform/clock.h"
#include "platform/output_channel.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

using test::CollectSink;
using test::TempDir;
using test::TestProgram;

namespace {

using test::SampleDir;

struct Result {
    std::string out, err;
    int status = 0;
};

Result Find(const std::string& args) {
    TempDir tmp;
    const std::string cmd =
        std::string(TWS_FIND) + " " + args + " >" + tmp.path + "/out 2>" + tmp.path + "/err";
    const int rc = std::system(cmd.c_str());
    return {tmp.Read("out"), tmp.Read("err"), WEXITSTATUS(rc)};
}

// The engine's own lines for a search over the states of a mask.
std::vector<std::string> EngineLines(int type, const std::string& key, const char* mask) {
    Tables tab;
    LoadTables(tab);
    std::vector<std::string> lines;
    for (int i = 1; i <= StateCount; ++i) {
        if (mask[i - 1] != '1')
            continue;
        const auto state = test::SearchLines(
            SampleDir(), {tab.StateAbbreviation[i], StateName(tab, i)}, type, key);
        lines.insert(lines.end(), state.begin(), state.end());
    }
    return lines;
}

// The records of the same search, as a run stores them.
std::vector<StoredMatch> EngineRecords(int type, const std::string& key, const char* mask) {
    SearchQuery q;
    q.SearchType = type;
    q.SearchKey = key;
    PrepareQuery(q);
    EngineState engine;
    test::CollectSink sink;
    for (int i = 1; i <= StateCount; ++i)
        if (mask[i - 1] == '1')
            SearchStateFile(q, {StateAbbreviations[i], StateNames[i]}, SampleDir(), engine, sink);
    return sink.records;
}

std::string AsOutput(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& l : lines) out += Utf8FromCp437(l) + "\n";
    return out;
}

}  // namespace

// Each search type prints exactly the engine's lines, in the run's order.
TEST(TwsFind, EveryTypeGivesTheEngineLines) {
    const struct {
        const char* args;
        int type;
        const char* key;
        const char* mask;
    } cases[] = {
        {"city springfield", 1, "SPRINGFIELD", StateGroupMask[2]},
        {"city-sounds smith -s colonies", 2, "SMITH", StateGroupMask[5]},
        {"city-partial ville -s confederate", 3, "VILLE", StateGroupMask[4]},
        {"county-cities 'Doña Ana' -s nm", 4,
         "DO\xA4"
         "A ANA",
         "00000000000000000000000000000010000000000000000000"},
        {"county jefferson -s east", 6, "JEFFERSON", StateGroupMask[6]},
        {"county-sounds jeferson -s west", 7, "JEFERSON", StateGroupMask[7]},
        {"county-partial ver -s CO,nm", 8, "VER",
         "00000100000000000000000000000010000000000000000000"},
    };
    for (const auto& c : cases) {
        const auto lines = EngineLines(c.type, c.key, c.mask);
        ASSERT_FALSE(lines.empty()) << c.args;
        const Result r = Find("-d " + SampleDir() + " " + c.args);
        EXPECT_EQ(r.out, AsOutput(lines)) << c.args;
        EXPECT_EQ(r.status, 0) << c.args;
    }
    // --cp437 keeps the bytes; --limit cuts.
    const Result raw = Find("-d " + SampleDir() +
                            " --cp437 county-cities \"$(printf 'Do\\244a Ana')\" -s nm --limit 2");
    const auto lines = EngineLines(4,
                                   "DO\xA4"
                                   "A ANA",
                                   "00000000000000000000000000000010000000000000000000");
    EXPECT_EQ(raw.out, lines[0] + "\n" + lines[1] + "\n");
}

// --report writes the report the browser's save writes for the same search.
TEST(TwsFind, ReportEqualsTheSavedReport) {
    TestProgram t;
    t.p.out.FixedDate.clear();
    t.p.dlg.Query.SearchType = 1;
    t.p.dlg.SearchText = "springfield";
    for (int i = 1; i <= StateCount; ++i)
        t.p.menu.SelectedStatesText += " " + t.p.tab.StateAbbreviation[i];
    ResetMatchList(t.p.run.Matches);
    for (const StoredMatch& r : EngineRecords(1, "SPRINGFIELD", StateGroupMask[2]))
        StoreMatch(t.p.run.Matches, View(r));
    t.p.out.FixedDate = TodayMmDdYyyy();
    const Result r = Find("-d " + SampleDir() + " --report city springfield");
    EXPECT_EQ(r.out, test::ReportBytes(t.p));
}

// Around a place: the centre first, then the places around it; several
// candidates need --pick.
TEST(TwsFind, NearPlaceAndNear) {
    const Result many = Find("-d " + SampleDir() + " -s mn near-place 'saint paul' 10");
    EXPECT_EQ(many.status, 2);
    EXPECT_NE(many.err.find("4 places are named saint paul"), std::string::npos) << many.err;
    const Result picked = Find("-d " + SampleDir() + " -s mn near-place 'saint paul' 10 --pick 3");
    EXPECT_EQ(picked.status, 0);
    EXPECT_EQ(picked.out.substr(0, 13), "MN Saint Paul");
    EXPECT_GT(std::count(picked.out.begin(), picked.out.end(), '\n'), 3);
    const Result near = Find("-d " + SampleDir() + " near 400215 1051809 5");
    EXPECT_NE(near.out.find("CO Boulder"), std::string::npos);
    EXPECT_EQ(near.status, 0);
}

// Every error has its one-line message and status 2; nothing found is 1.
TEST(TwsFind, ErrorsAndStatus) {
    const struct {
        std::string args;
        int status;
        const char* message;
    } cases[] = {
        {"city nowhereville", 1, ""},
        {"town springfield", 2, "unknown search type"},
        {"city springfield -s XX", 2, "unknown state"},
        {"near 9100 1050000 5", 2, "bad latitude"},
        {"near 4000 1810000 5", 2, "bad longitude"},
        {"near 4o3000 1050000 5", 2, "bad latitude '4o3000'"},
        {"near 905959 1050000 5", 2, "bad latitude '905959'"},
        {"near 4030 abcdefg 5", 2, "bad longitude 'abcdefg'"},
        {"--limit 0 city springfield", 2, "--limit"},
        {"near 4000 1050000 1", 2, "radius must be"},
        {"near 4000 1050000 100", 2, "radius must be"},
        {"city", 2, "needs one NAME"},
        {"-q city x", 2, "unknown option"},
        {"-j ' 4' city x", 2, "-j needs a number"},
        {"-j +4 city x", 2, "-j needs a number"},
        {"-j 4x city x", 2, "-j needs a number"},
        {"-j 99999999999999999999 city x", 2, "-j needs a number"},
        {"--limit ' 5' city x", 2, "--limit needs"},
        {"--limit +5 city x", 2, "--limit needs"},
        {"--pick ' 1' -s mn near-place 'saint paul' 10", 2, "--pick needs"},
        {"near 4000 1050000 ' 5'", 2, "radius must be"},
        {"near 4000 1050000 0x5", 2, "radius must be"},
        {"near 39.7 -0x68 5", 2, "bad longitude '-0x68'"},
        {"near 3.97e1 -104.9 5", 2, "bad latitude '3.97e1'"},
        {"--class '' city springfield", 2, "--class needs a feature class name"},
        // Too large is said as such; a group word in a list is named with the words.
        {"--limit 99999999999999999999 city x", 2, "--limit 99999999999999999999 is too large"},
        {"--pick 99999999999999999999 -s mn near-place 'saint paul' 10", 2, "is too large"},
        {"-s union,dc city x", 2, "'union' in 'union,dc' (all, union, confederate"},
        {"-s oh,xx city x", 2, "unknown state 'xx' in 'oh,xx' (abbreviations like CO,NM, or one "
                               "group word: all, union"},
    };
    for (const auto& c : cases) {
        const Result r = Find("-d " + SampleDir() + " " + c.args);
        EXPECT_EQ(r.status, c.status) << c.args;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
        if (c.status == 2) {
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args;
        }
    }
    const Result missingDir = Find("-d /nonexistent city x");
    EXPECT_EQ(missingDir.status, 2);
    EXPECT_NE(missingDir.err.find("no such directory"), std::string::npos);
    // A missing state file is a warning, not a line.
    TempDir some;
    some.Write("TWS.CO", test::StateFile({"Boulder"}, {{"Boulder"}}));
    const Result noFiles = Find("-d " + some.path + " -s al city birmingham");
    EXPECT_EQ(noFiles.out, "");
    EXPECT_EQ(noFiles.err, "tws-find: no state file for 1 state: AL\n");
    EXPECT_EQ(noFiles.status, 1);
    // A named directory with no state file at all is an error, not "nothing found".
    TempDir empty;
    const Result emptyDir = Find("-d " + empty.path + " -s al city birmingham");
    EXPECT_EQ(emptyDir.status, 2);
    EXPECT_NE(emptyDir.err.find("no state files (TWS.*) in " + empty.path), std::string::npos)
        << emptyDir.err;
    EXPECT_EQ(Find("--help").status, 0);
}

// The whole command line is read before any data is looked for: with no
// state file anywhere, a bad radius or count is still named as such.
TEST(TwsFind, CommandLineReadBeforeTheData) {
    TempDir nowhere;
    const std::string env = "cd " + nowhere.path +
                            " && env -u TOWNSCOPE_DATA HOME=" + nowhere.path +
                            " XDG_DATA_HOME=" + nowhere.path + " XDG_DATA_DIRS=" + nowhere.path +
                            " ";
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"near 40.0 -105.0 1000", "radius must be"},
        {"near 40.0 -105.0", "near needs LATITUDE LONGITUDE RADIUS"},
        {"near-place Boulder 1", "radius must be"},
        {"nearest 40.0 -105.0 0", "the count of places"},
        {"town boulder", "unknown search type"},
        {"city", "needs one NAME"},
        {"--report nearest 40.0 -105.0", "nearest takes no --report"},
        {"city boulder", "no state files (TWS.*)"},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string cmd = env + TWS_FIND + " " + c.args + " >" + tmp.path + "/out 2>" +
                                tmp.path + "/err";
        const int rc = std::system(cmd.c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 2) << c.args;
        EXPECT_NE(tmp.Read("err").find(c.says), std::string::npos) << c.args << ": " << tmp.Read("err");
    }
}

// -s chooses the states of near and nearest too; nearest takes --limit and
// --class as the other searches do.
TEST(TwsFind, NearAndNearestHonourTheirOptions) {
    const std::string d = "-d " + SampleDir() + " ";
    auto states = [](const std::string& out) {
        std::set<std::string> s;
        std::istringstream lines(out);
        for (std::string line; std::getline(lines, line);) s.insert(line.substr(0, 2));
        return s;
    };
    // Raton Pass: Colorado and New Mexico within 40 miles.
    EXPECT_EQ(states(Find(d + "near 37.0 -104.5 40").out), (std::set<std::string>{"CO", "NM"}));
    EXPECT_EQ(states(Find(d + "-s nm near 37.0 -104.5 40").out), std::set<std::string>{"NM"});
    EXPECT_EQ(states(Find(d + "nearest 37.0 -104.5 20").out), (std::set<std::string>{"CO", "NM"}));
    EXPECT_EQ(states(Find(d + "-s co nearest 37.0 -104.5 20").out), std::set<std::string>{"CO"});
    const std::string limited = Find(d + "--limit 3 nearest 37.0 -104.5 20").out;
    EXPECT_EQ(std::count(limited.begin(), limited.end(), '\n'), 3);
    const Result populated = Find(d + "--class 'populated place' nearest 37.0 -104.5 5");
    EXPECT_EQ(populated.out, Find(d + "nearest 37.0 -104.5 5").out);
    const Result civil = Find(d + "--class civil nearest 37.0 -104.5 5");
    EXPECT_EQ(civil.out, "");
    EXPECT_EQ(civil.status, 1);
    for (const char* refused : {"--report", "--sort name", "--pick 2", "--fuzzy"}) {
        const Result r = Find(d + refused + " nearest 37.0 -104.5");
        EXPECT_EQ(r.status, 2) << refused;
        EXPECT_EQ(r.out, "") << refused;
    }
}

// A state file or side file that is there but cannot be opened (no
// descriptor left) is an error, status 2, never a quiet part of the answer.
TEST(TwsFind, FilesThereButNotOpenedAreAnError) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    const struct {
        int limit;
        int status;
        const char* says;
    } cases[] = {
        {4, 2, "tws-find: cannot read the files of 1 state (Too many open files), the answer is "
               "not whole: CO\n"},
        {64, 0, ""},
    };
    for (const auto& c : cases)
        for (const char* search : {"city denver", "nearest 39.7 -104.9 3"}) {
            TempDir tmp;
            // Only the three standard descriptors open, then the limit.
            tmp.Write("run.sh", "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&- >" + tmp.path +
                                    "/out 2>" + tmp.path + "/err\nulimit -n " +
                                    std::to_string(c.limit) + "\nexec " + TWS_FIND + " -j 1 -d " +
                                    SampleDir() + " -s co --format csv " + search + "\n");
            const int rc = std::system(("sh " + tmp.path + "/run.sh").c_str());
            EXPECT_EQ(WEXITSTATUS(rc), c.status) << c.limit << " " << search << tmp.Read("err");
            const std::string err = tmp.Read("err");
            if (c.status == 0) {
                EXPECT_EQ(err, "") << search;
            } else {
                EXPECT_NE(err.find("cannot read"), std::string::npos) << search << ": " << err;
            }
            if (std::string(search) == "city denver") {
                EXPECT_EQ(err, c.says);
            }
        }
}

// More threads asked for than the system gives (64 thread stacks do not fit
// the address space): the search goes on with those there are, the same
// output as one thread; never an abort.
TEST(TwsFind, FewerThreadsThanAskedFor) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    const std::string args = " -d " + SampleDir() + " city-partial ville";
    const Result one = Find("-j 1" + args);
    ASSERT_EQ(one.status, 0);
    TempDir tmp;
    for (const char* search : {"city-partial ville", "city alburquerqe"}) {
        const std::string expected = Find("-j 1 -d " + SampleDir() + " " + search).out;
        const std::string cmd = "ulimit -v 150000; exec " + std::string(TWS_FIND) + " -j 64 -d " +
                                SampleDir() + " " + search + " >" + tmp.path + "/out 2>" +
                                tmp.path + "/err";
        const int rc = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(rc)) << search;
        if (WEXITSTATUS(rc) == 127)
            GTEST_SKIP() << "too little address space to load the program here";
        EXPECT_EQ(tmp.Read("out"), expected) << search << ": " << tmp.Read("err");
    }
}

// --help names every option and every command.
TEST(TwsFind, HelpNamesEveryOption) {
    const Result help = Find("--help");
    ASSERT_EQ(help.status, 0);
    for (const char* name :
         {"-d DIR", "--data", "-s STATES", "--states", "--limit", "--pick", "--format", "--sort",
          "-j N", "--jobs", "--report", "--cp437", "-h, --help", "-V, --version", "--soundex",
          "--gedcom-out", "--class", "--fuzzy", " code ", "near ", "near-place", "nearest",
          "resolve", "city-sounds", "county-partial"})
        EXPECT_NE(help.out.find(name), std::string::npos) << name;
}

// -j 1 is one thread in every pass, the near misses' among them.
TEST(TwsFind, OneJobIsOneThread) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    if (std::system("command -v strace >/dev/null 2>&1 && strace -o /dev/null true 2>/dev/null") != 0)
        GTEST_SKIP() << "strace is not usable here";
    TempDir tmp;
    for (const char* args : {"city alburquerqe", "city-partial ville", "near 37.0 -104.5 40"}) {
        const std::string cmd = "strace -f -qq -e trace=clone,clone3 -o " + tmp.path + "/trace " +
                                TWS_FIND + " -j 1 -d " + SampleDir() + " " + args +
                                " >/dev/null 2>&1";
        EXPECT_NE(std::system(cmd.c_str()), -1);
        EXPECT_EQ(tmp.Read("trace").find("clone"), std::string::npos) << args;
    }
}

// A program installed under PREFIX/bin finds the data make install put in
// PREFIX/share/townscope, with nothing else to point at it.
TEST(TwsFind, FindsTheDataBesideItsInstalledProgram) {
    TempDir prefix;
    mkdir((prefix.path + "/bin").c_str(), 0755);
    mkdir((prefix.path + "/share").c_str(), 0755);
    mkdir((prefix.path + "/share/townscope").c_str(), 0755);
    const std::string copy = "cp " + std::string(TWS_FIND) + " " + prefix.path + "/bin/ && cp " +
                             SampleDir() + "/TWS.CO " + prefix.path + "/share/townscope/";
    ASSERT_EQ(std::system(copy.c_str()), 0);
    TempDir nowhere;
    const std::string cmd = "cd " + nowhere.path + " && env -u TOWNSCOPE_DATA HOME=" +
                            nowhere.path + " XDG_DATA_HOME=" + nowhere.path +
                            " XDG_DATA_DIRS=" + nowhere.path + " " + prefix.path +
                            "/bin/tws-find -s co city boulder > " + nowhere.path + "/out 2>&1";
    EXPECT_EQ(WEXITSTATUS(std::system(cmd.c_str())), 0) << nowhere.Read("out");
    EXPECT_EQ(nowhere.Read("out").substr(0, 10), "CO Boulder");
}

namespace {

// The command with its standard output on a pseudo-terminal: what a terminal
// would receive.
std::string OnATerminal(const std::string& command) {
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid == 0) {
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string out;
    char buf[4096];
    for (ssize_t n; (n = read(master, buf, sizeof buf)) > 0;) out.append(buf, n);
    close(master);
    waitpid(pid, nullptr, 0);
    return out;
}

}  // namespace

// Control bytes of a name never reach a terminal, with --cp437 or --report:
// they show as their glyphs. To a pipe the bytes stay raw. Messages that
// echo a name speak UTF-8.
TEST(TwsFind, NoControlBytesToATerminal) {
    TempDir dir;
    dir.Write("TWS.CO", test::StateFile({"Boulder"}, {{"Evil\x1b]0;owned\x07\x1b[2J", 1, {}},
                                                      {"Evil8\x9b"
                                                       "31m\x90"
                                                       "x\x85",
                                                       1,
                                                       {}}}));
    for (const std::string& option : {std::string("--cp437"), std::string("--report")}) {
        const std::string cmd = std::string(TWS_FIND) + " -d " + dir.path + " -s co " + option +
                                " city-partial evil 2>/dev/null";
        const std::string shown = OnATerminal(cmd);
        EXPECT_EQ(shown.find('\x1b'), std::string::npos) << option;
        EXPECT_EQ(shown.find('\x07'), std::string::npos) << option;
        EXPECT_NE(shown.find("Evil\xE2\x86\x90]0;owned\xE2\x80\xA2"), std::string::npos)
            << option << ": " << shown;
        // 0x9B is the 8-bit CSI of terminals that take 8-bit controls.
        EXPECT_NE(shown.find("Evil8\xC2\xA2"
                             "31m\xC3\x89"
                             "x\xC3\xA0"),
                  std::string::npos)
            << option << ": " << shown;
        EXPECT_EQ(shown.find("Evil8\x9b"), std::string::npos) << option;
        EXPECT_NE(Find("-d " + dir.path + " -s co " + option + " city-partial evil")
                      .out.find("Evil\x1b]0;owned\x07"),
                  std::string::npos)
            << "raw to a pipe with " << option;
        EXPECT_NE(Find("-d " + dir.path + " -s co " + option + " city-partial evil8")
                      .out.find("Evil8\x9b"
                                "31m\x90"
                                "x\x85"),
                  std::string::npos)
            << "raw to a pipe with " << option;
    }
    const Result echoed = Find("-d " + dir.path + " -s co near-place Z\xC3\xBCrich 10");
    EXPECT_NE(echoed.err.find("no place named Z\xC3\xBCrich"), std::string::npos) << echoed.err;
}

// Each format over a small fixture: field values, the quoting of a name with
// a comma or a quote, a place east of 180, not-found lines on standard error.
TEST(TwsFind, Formats) {
    TempDir dir;
    dir.Write("TWS.HI", test::StateFile({"Honolulu", "Maui, \"Valley\""},
                                        {{"Kahului", 2, {20, 53, 22, 156, 28, 13}},
                                         {"Wake Island", 1, {19, 17, 1, 193, 21, 29}},
                                         {"Wai\"anae, West", 1, {21, 26, 13, 158, 11, 9}}}));
    const std::string args = "-d " + dir.path + " -s hi,ak ";
    const struct {
        std::string options;
        std::string expected;
    } cases[] = {
        {"--format csv city-partial a",
         "state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,feature_class,"
         "matched_name,name_kind\r\n"
         "HI,Kahului,\"Maui, \"\"Valley\"\"\",205322N,1562813W,20.88944,-156.47028,,,Kahului,"
         "official\r\n"
         "HI,Wake Island,Honolulu,191701N,1932129W,19.28361,166.64194,,,Wake Island,official\r\n"
         "HI,\"Wai\"\"anae, West\",Honolulu,212613N,1581109W,21.43694,-158.18583,,,"
         "\"Wai\"\"anae, West\",official\r\n"},
        {"--format csv county-partial u",
         "state,county\r\nHI,Honolulu\r\nHI,\"Maui, \"\"Valley\"\"\"\r\n"},
        {"--format json --limit 1 city 'wake island'",
         "[\n  {\n    \"state\": \"HI\",\n    \"name\": \"Wake Island\",\n    \"county\": "
         "\"Honolulu\",\n    \"lat_dms\": \"191701N\",\n    \"lon_dms\": \"1932129W\",\n    "
         "\"latitude\": 19.28361,\n    \"longitude\": 166.64194,\n    \"feature_id\": null,\n    "
         "\"feature_class\": null,\n    \"matched_name\": \"Wake Island\",\n    \"name_kind\": "
         "\"official\"\n  }\n]\n"},
        {"--format geojson city kahului",
         "{\n  \"type\": \"FeatureCollection\",\n  \"features\": [\n    {\n      \"type\": "
         "\"Feature\",\n      \"geometry\": {\n        \"type\": \"Point\",\n        "
         "\"coordinates\": [\n          -156.47028,\n          20.88944\n        ]\n      },\n     "
         " "
         "\"properties\": {\n        \"state\": \"HI\",\n        \"name\": \"Kahului\",\n        "
         "\"county\": \"Maui, \\\"Valley\\\"\",\n        \"lat_dms\": \"205322N\",\n        "
         "\"lon_dms\": \"1562813W\",\n        \"latitude\": 20.88944,\n        "
         "\"longitude\": -156.47028,\n        \"feature_id\": null,\n        \"feature_class\": "
         "null,\n        \"matched_name\": \"Kahului\",\n        \"name_kind\": \"official\"\n "
         "     }\n    }\n  ]\n}\n"},
    };
    for (const auto& c : cases) {
        const Result r = Find(args + c.options);
        EXPECT_EQ(r.status, 0) << c.options;
        EXPECT_EQ(r.out, c.expected) << c.options;
        EXPECT_EQ(r.err, "tws-find: no state file for 1 state: AK\n") << c.options;
    }
}

// Around a centre: distance and bearing fields; --sort distance orders by the
// distance printed; a decimal centre gives what its ddmmss form gives.
TEST(TwsFind, NearInDecimalDegreesSortedByDistance) {
    const std::string args = "-d " + SampleDir() + " --format csv --sort distance near ";
    const Result decimal = Find(args + "39.7403 -104.9842 15");
    const Result suffixed = Find(args + "39.7403N 104.9842W 15");
    const Result dms = Find(args + "394425 1045903 15");
    ASSERT_EQ(decimal.status, 0) << decimal.err;
    EXPECT_EQ(decimal.out, dms.out);
    EXPECT_EQ(suffixed.out, dms.out);
    EXPECT_EQ(Find("-d " + SampleDir() + " near 39.7403 -104.9842 15").out,
              Find("-d " + SampleDir() + " near 394425 1045903 15").out)
        << "the same lines in text";
    std::istringstream lines(decimal.out);
    std::string line;
    std::getline(lines, line);
    EXPECT_EQ(line,
              "state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,feature_class,"
              "matched_name,name_kind,distance_miles,"
              "bearing_degrees,compass\r");
    double previous = -1;
    int count = 0;
    while (std::getline(lines, line)) {
        const size_t third = line.rfind(',', line.rfind(',', line.rfind(',') - 1) - 1);
        const double miles = std::stod(line.substr(third + 1));
        EXPECT_GE(miles, previous) << line;
        previous = miles;
        ++count;
    }
    EXPECT_GT(count, 10);
    EXPECT_EQ(Find("-d " + SampleDir() + " --sort distance city denver").status, 2)
        << "distance only around a centre";
    const Result byName = Find("-d " + SampleDir() + " -s co --sort name city-partial ville");
    std::vector<std::string> names;
    std::istringstream nl(byName.out);
    while (std::getline(nl, line)) names.push_back(UpperAz(line.substr(3, 31)));
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_GT(names.size(), 1u);
}

// A radius is a distance: every place listed around a centre lies within it
// along the great circle, at 38.6 N as at 45 N where the older flat test let
// places half as far again through.
TEST(TwsFind, NearKeepsOnlyPlacesWithinTheRadius) {
    for (const char* centre : {"38.6 -90.2 10", "45.0 -93.2 20", "61.2 -149.9 30"}) {
        const Result r = Find("-d " + SampleDir() + " --format csv near " + centre);
        ASSERT_EQ(r.status, 0) << centre << r.err;
        const double radius = std::stod(std::string(centre).substr(std::string(centre).rfind(' ')));
        std::istringstream lines(r.out);
        std::string line;
        std::getline(lines, line);
        int count = 0;
        while (std::getline(lines, line)) {
            const size_t third = line.rfind(',', line.rfind(',', line.rfind(',') - 1) - 1);
            EXPECT_LE(std::stod(line.substr(third + 1)), radius) << centre << ": " << line;
            ++count;
        }
        EXPECT_GT(count, 3) << centre;
    }
}

// A typed name is compared as the builder stored the name: cut to its column
// when longer, and a county folded on both sides with its county word dropped.
TEST(TwsFind, TypedNamesMeetStoredNamesAlike) {
    TempDir dir;
    dir.Write("places.txt",
              "feature_name|feature_class|state_alpha|county_name|prim_lat_dms|prim_long_dms\n"
              "Leisure Village West-Pine Lake Park|Populated Place|NJ|Ocean|400200N|0741500W\n"
              "Delta Junction|Populated Place|AK|Southeast Fairbanks Census Area|640217N|1454357W\n"
              "Shreveport|Populated Place|LA|Caddo Parish|323131N|0934502W\n"
              "Gretna|Populated Place|LA|Jefferson Parish|295451N|0900315W\n"
              "Anadarko|Populated Place|OK|Caddo|350421N|0981436W\n");
    const std::string build =
        std::string(TWS_BUILD) + " -o " + dir.path + "/data " + dir.path + "/places.txt >/dev/null";
    ASSERT_EQ(std::system(build.c_str()), 0);
    const struct {
        const char* args;
        const char* first;  // the start of the first line
        int lines;
    } cases[] = {
        {"city 'Leisure Village West-Pine Lake Park'", "NJ Leisure Village West-Pine Lake", 1},
        {"city-partial 'Leisure Village West-Pine Lake Park'", "NJ Leisure Village West-Pine Lake", 1},
        {"county 'Southeast Fairbanks Census Area'", "Alaska           Southeast Fairbanks", 1},
        {"county-cities 'Southeast Fairbanks Census Area'", "AK Delta Junction", 1},
        {"county 'C\xC3\xA1" "ddo Parish'", "Louisiana        Caddo Parish", 2},
        {"county 'Caddo Parish'", "Louisiana        Caddo Parish", 2},
        {"county caddo", "Louisiana        Caddo Parish", 2},
        {"-s la county-cities 'Jefferson Parish'", "LA Gretna", 1},
        {"-s la county-cities 'Jeffers\xC3\xB3n Parish'", "LA Gretna", 1},
        {"-s la county-cities jeffers\xC3\xB3n", "LA Gretna", 1},
    };
    for (const auto& c : cases) {
        const Result r = Find("-d " + dir.path + "/data " + c.args);
        EXPECT_EQ(r.status, 0) << c.args << ": " << r.err;
        EXPECT_EQ(r.out.substr(0, std::strlen(c.first)), c.first) << c.args << ": " << r.out;
        EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), c.lines) << c.args << ": " << r.out;
    }
}

// Several states at a time write exactly what one at a time writes: the same
// lines in the same order, the same warnings, limits and status.
TEST(TwsFind, ParallelSearchWritesTheSameOutput) {
    TempDir empty;
    empty.Write("TWS.CO", test::StateFile({"Boulder"}, {{"Boulder"}}));
    for (const std::string& args :
         {std::string("city-partial an"), std::string("--limit 25 city-partial e"),
          std::string("county-cities jefferson"), std::string("near 400215 1051809 60"),
          std::string("city springfield"), std::string("-s co,ak,nm city-partial o"),
          std::string("--cp437 county-partial a"), std::string("city nowhereville")}) {
        const Result one = Find("-d " + SampleDir() + " -j 1 " + args);
        for (int jobs : {2, 3, 8}) {
            const Result many =
                Find("-d " + SampleDir() + " -j " + std::to_string(jobs) + " " + args);
            EXPECT_EQ(many.out, one.out) << args << " -j " << jobs;
            EXPECT_EQ(many.err, one.err) << args << " -j " << jobs;
            EXPECT_EQ(many.status, one.status) << args << " -j " << jobs;
        }
    }
    const Result missing = Find("-d " + empty.path + " -j 4 -s al,ak city x");
    EXPECT_EQ(missing.err, "tws-find: no state file for 2 states: AL AK\n");
}

namespace {

// The finder with its standard output on fd, SIGPIPE ignored as script
// runners often leave it; its standard error and status.
Result FindInto(int fd, const std::string& args) {
    TempDir tmp;
    const pid_t pid = fork();
    if (pid == 0) {
        signal(SIGPIPE, SIG_IGN);
        dup2(fd, STDOUT_FILENO);
        const std::string cmd = std::string(TWS_FIND) + " " + args + " 2>" + tmp.path + "/err";
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return {"", tmp.Read("err"), WEXITSTATUS(status)};
}

}  // namespace

// Output cut short by a full disk or a closed pipe is a failure with its
// reason, whatever the format: never status 0 and silence.
TEST(TwsFind, OutputCutShortFails) {
    const std::string d = "-d " + SampleDir() + " ";
    const std::string searches[] = {
        d + "--format csv city-partial ville",
        d + "--format json city-partial ville",
        d + "--format geojson city-partial ville",
        d + "--sort name city-partial ville",
        d + "city-partial a",
        d + "-j 4 city-partial e",
        d + "city springfield",
        d + "--report city springfield",
        d + "--format csv near 394425 1045903 20",
        "--help",
    };
    const int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    int closed[2];
    ASSERT_EQ(pipe(closed), 0);
    close(closed[0]);
    for (const std::string& args : searches) {
        const struct {
            int fd;
            int error;
        } targets[] = {{full, ENOSPC}, {closed[1], EPIPE}};
        for (const auto& t : targets) {
            const Result r = FindInto(t.fd, args);
            EXPECT_EQ(r.status, 2) << args << " to " << std::strerror(t.error);
            EXPECT_EQ(r.err, std::string("tws-find: cannot write to standard output: ") +
                                 std::strerror(t.error) + "\n")
                << args;
        }
    }
    close(full);
    close(closed[1]);
}

// With only some state files there, one line names the states without one,
// in table order, however many threads search, for every command (nearest
// and resolve too); the report keeps its own not-found lines; a search
// around a place says it once, not per pass.
TEST(TwsFind, MissingStatesInOneLine) {
    TempDir dir;
    dir.Write("TWS.CO", test::StateFile({"Boulder"},
                                        {{"Boulder", 1, {40, 1, 0, 105, 17, 0}},
                                         {"Niwot", 1, {40, 6, 0, 105, 10, 0}}},
                                        40 * 60 + 6, 40 * 60 + 1, 105 * 60 + 10, 105 * 60 + 17));
    std::string all;
    for (int i = 1; i <= StateCount; ++i)
        if (std::string(StateAbbreviations[i]) != "CO")
            all += std::string(" ") + StateAbbreviations[i];
    const std::string expected = "tws-find: no state file for 49 states:" + all + "\n";
    EXPECT_EQ(expected.substr(0, 45), "tws-find: no state file for 49 states: AL AK ");
    const std::string d = "-d " + dir.path + " ";
    TempDir tree;
    tree.Write("places.txt", "Boulder\nSpringfield, Illinois\n");
    for (const std::string& args :
         {std::string("city boulder"), std::string("-j 4 city-partial o"),
          std::string("-j 1 city-partial o"), std::string("--format csv city niwot"),
          std::string("near-place niwot 10"), std::string("near 400100 1051700 10"),
          std::string("city nowhere"), std::string("--report city boulder"),
          std::string("nearest 400100 1051700 2"), std::string("nearest 30 -90 2"),
          "resolve " + tree.path + "/places.txt"}) {
        const Result r = Find(d + args);
        EXPECT_EQ(r.err, expected) << args;
    }
    EXPECT_EQ(Find(d + "-s co,wy,al city boulder").err,
              "tws-find: no state file for 2 states: AL WY\n");
    EXPECT_EQ(Find(d + "-s co city boulder").err, "");
    const Result report = Find(d + "--report city boulder");
    EXPECT_NE(report.out.find("TWS.AL not found!  Alabama not searched!"), std::string::npos)
        << report.out;
    EXPECT_NE(report.out.find("TWS.WY not found!  Wyoming not searched!"), std::string::npos);
}

// A centre whose area meets no state's limits (a decimal west longitude
// without its minus, a ddmmss centre in Africa) says so with the hint;
// a centre among the states does not.
TEST(TwsFind, CentreOutsideEveryState) {
    const std::string hint =
        "lies outside every state's limits (west longitudes are negative in decimal degrees, "
        "positive in the ddmmss form)";
    const struct {
        const char* centre;
        bool outside;
    } cases[] = {
        {"39.7403 104.9842 10", true},   {"100000 0100000 10", true},
        {"39.7403N 104.9842E 99", true}, {"39.7403 -104.9842 10", false},
        {"394425 1045903 10", false},
    };
    for (const auto& c : cases) {
        const Result r = Find("-d " + SampleDir() + " near " + c.centre);
        EXPECT_EQ(r.err.find(hint) != std::string::npos, c.outside) << c.centre << ": " << r.err;
        EXPECT_EQ(r.status, c.outside ? 1 : 0) << c.centre;
        if (c.outside) {
            EXPECT_EQ(r.err.rfind("tws-find: ", 0), 0u) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        }
    }
}

}  // namespace ts

namespace ts {

// The finder's command line the GNU way: --opt=value as --opt value, options
// after the words, "--" before a name that begins with a minus, negative
// decimal degrees as words.
TEST(TwsFind, GnuCommandLine) {
    const std::string d = "-d " + SampleDir() + " ";
    EXPECT_EQ(Find(d + "--format=csv -s co city-partial ville").out,
              Find(d + "--format csv -s co city-partial ville").out);
    EXPECT_EQ(Find("--data=" + SampleDir() + " city-partial ville --states=co").out,
              Find(d + "-s co city-partial ville").out);
    const Result dash = Find(d + "city-partial -- -ville");
    EXPECT_EQ(dash.status, 1) << dash.err;
    const Result option = Find(d + "city-partial -ville");
    EXPECT_EQ(option.status, 2);
    EXPECT_NE(option.err.find("unknown option -v"), std::string::npos) << option.err;
    const Result west = Find(d + "--format=csv near 39.7403 -104.9842 5");
    EXPECT_EQ(west.status, 0) << west.err;
    EXPECT_NE(west.out.find("CO,Denver,Denver"), std::string::npos);
}

}  // namespace ts

namespace ts {

// tws-find code prints each name's code under the chosen scheme, and
// --soundex chooses the scheme of a sounds-like search: by the National
// Archives' rules Pokepsie finds Poughkeepsie, by the program's own it does not.
TEST(TwsFind, CodesAndSchemes) {
    const Result nara = Find("--soundex nara code Ashcraft Tymczak Pfister Lloyd 'Cañon City'");
    EXPECT_EQ(nara.status, 0) << nara.err;
    EXPECT_EQ(nara.out, "Ashcraft\tA261\nTymczak\tT522\nPfister\tP236\nLloyd\tL300\n"
                        "Cañon City\tC552\n");
    const Result dm = Find("--soundex=dm code Moskowitz Moskovitz");
    EXPECT_EQ(dm.out, "Moskowitz\t645740\nMoskovitz\t645740\n");
    const Result classic = Find("code Ashcraft");
    EXPECT_EQ(classic.out, "Ashcraft\tA226\n") << "the program's own Soundex by default";
    const std::string d = "-d " + SampleDir() + " -s ny ";
    EXPECT_NE(Find(d + "--soundex nara city-sounds pokepsie").out.find("NY Poughkeepsie"),
              std::string::npos);
    EXPECT_EQ(Find(d + "city-sounds pokepsie").out.find("Poughkeepsie"), std::string::npos);
    EXPECT_EQ(Find("--soundex soundex code x").status, 2);
    EXPECT_EQ(Find("code").status, 2);
    // The code a search compares: " (historical)" dropped as the searches drop it.
    EXPECT_EQ(Find("--soundex nara code 'Lloyd (historical)'").out, "Lloyd (historical)\tL300\n");
    EXPECT_EQ(Find("code 'Lee (Historical)'").out, "Lee (Historical)\tL000\n");
}

}  // namespace ts

namespace ts {

// An exact search that finds nothing suggests the names a slip away (one
// edit up to 8 letters, two beyond), closest first, at most five, and exits
// 1; --fuzzy makes them the results.
TEST(TwsFind, NearMisses) {
    const std::string d = "-d " + SampleDir() + " ";
    const struct {
        const char* args;
        const char* says;
    } cases[] = {
        {"city alburquerque", "tws-find: no place named alburquerque; did you mean: Albuquerque NM?"},
        {"-s co city bouldr", "tws-find: no place named bouldr; did you mean: Boulder CO?"},
        {"-s al county jeffersonn", "tws-find: no county named jeffersonn; did you mean: Jefferson AL?"},
        {"-s co city bxxxder", ""},
    };
    for (const auto& c : cases) {
        const Result r = Find(d + c.args);
        EXPECT_EQ(r.status, 1) << c.args;
        EXPECT_EQ(r.out, "") << c.args;
        EXPECT_EQ(r.err, std::string(c.says) + (*c.says ? "\n" : "")) << c.args;
    }
    const Result many = Find(d + "city 'saint pual'");
    EXPECT_EQ(std::count(many.err.begin(), many.err.end(), ','), 4) << "five at most: " << many.err;
    const Result fuzzy = Find(d + "--fuzzy --format csv city alburquerque");
    EXPECT_EQ(fuzzy.status, 0) << fuzzy.err;
    EXPECT_NE(fuzzy.out.find("NM,Albuquerque,Bernalillo"), std::string::npos) << fuzzy.out;
    EXPECT_EQ(Find(d + "--fuzzy city albuquerque").out, Find(d + "city albuquerque").out)
        << "a name that is found is found as it is";
}

}  // namespace ts

namespace ts {

// --limit ends the search at its last line: the states after it are not
// even opened (none of the 48 missing files is reported), whatever -j says.
TEST(TwsFind, LimitEndsTheSearch) {
    TempDir dir;
    test::WriteAlabamaAndColorado(dir);
    const std::string d = "-d " + dir.path + " ";
    const Result all = Find(d + "city-partial i");
    EXPECT_NE(all.err.find("no state file for 48 states"), std::string::npos) << all.err;
    for (const char* jobs : {"-j 1 ", "-j 8 "}) {
        const Result one = Find(d + jobs + "--limit 1 city-partial i");
        EXPECT_EQ(one.status, 0);
        EXPECT_EQ(one.out, all.out.substr(0, all.out.find('\n') + 1));
        EXPECT_EQ(one.err, "") << jobs << "the states after the first line were searched";
    }
}

}  // namespace ts
