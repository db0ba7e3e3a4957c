// What the programs answer to the limits and slips a user meets from outside:
// a file-size limit, whole degrees, a line's own coordinates typed back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "finder/typed_centre.h"
#include "names/phonetic.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

using test::SampleDir;
using test::TempDir;

namespace {

struct Ran {
    std::string out, err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

// Runs argv with standard output into a file of the directory, under a
// file-size limit of limitBytes (0: none).
Ran RunInto(const TempDir& dir, std::vector<std::string> argv, rlim_t limitBytes = 0) {
    const std::string out = dir.path + "/out", err = dir.path + "/err";
    const pid_t pid = fork();
    if (pid == 0) {
        if (limitBytes > 0) {
            const rlimit limit{limitBytes, limitBytes};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        signal(SIGXFSZ, SIG_DFL);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(o, STDOUT_FILENO);
        dup2(e, STDERR_FILENO);
        std::vector<char*> args;
        for (std::string& a : argv) args.push_back(a.data());
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    Ran r{dir.Read("out"), dir.Read("err"), -1};
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

}  // namespace

// A write past the file-size limit (ulimit -f) is "cannot write", status 2,
// as a full disk is: never a death by SIGXFSZ without a word.
TEST(FileSizeLimit, EveryProgramSaysItCannotWrite) {
    const std::string d = SampleDir();
    const struct {
        std::vector<std::string> argv;
        const char* said;
    } cases[] = {
        {{TWS_FIND, "-d", d, "city-partial", "e"},
         "tws-find: cannot write to standard output: File too large\n"},
        {{TWS_FIND, "-d", d, "--format", "csv", "city-partial", "e"},
         "tws-find: cannot write to standard output: File too large\n"},
        {{TWS_FIND, "-d", d, "--format", "kml", "nearest", "39.7", "-104.9", "200"},
         "tws-find: cannot write to standard output: File too large\n"},
        {{TWS_FIND, "--help"}, "tws-find: cannot write to standard output: File too large\n"},
        {{TOWNSCOPE_BIN, "--help"},
         "townscope: cannot write to standard output: File too large\n"},
        {{TWS_BUILD, "--help"}, "tws-build: cannot write to standard output: File too large\n"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Ran r = RunInto(dir, c.argv, 512);
        EXPECT_EQ(r.status, 2) << c.argv[0] << " " << c.argv.back();
        EXPECT_EQ(r.err, c.said) << c.argv[0] << " " << c.argv.back();
        EXPECT_LE(r.out.size(), 512u);
    }
}

// Every form a coordinate may be typed in reads to the ddmmss the search box
// takes and the centre to the second that distances are measured from:
// whole degrees are degrees, and a line's own coordinates (Guam's longitude
// printed past 180 west) can be typed back.
TEST(TypedCentre, EveryFormReadsToOneCentre) {
    const struct {
        const char* typed;
        bool latitude;
        const char* ddmmss;  // nullptr: refused
        double degrees;
    } cases[] = {
        {"39", true, "390000", 39.0},
        {"7", true, "070000", 7.0},
        {"39S", true, "390000S", -39.0},
        {"-89", false, "0890000", -89.0},
        {"89", false, "2710000", 89.0},  // east, as decimal degrees are
        {"3944", true, "394400", 39.0 + 44 / 60.0},
        {"394425", true, "394425", 39.0 + 44 / 60.0 + 25 / 3600.0},
        {"39.7403", true, "394425", 39.0 + 44 / 60.0 + 25 / 3600.0},
        {"-104.98419", false, "1045903", -(104.0 + 59 / 60.0 + 3 / 3600.0)},
        {"132832N", true, "132832", 13.0 + 28 / 60.0 + 32 / 3600.0},
        {"2151504W", false, "2151504", 360.0 - (215.0 + 15 / 60.0 + 4 / 3600.0)},
        {"21515W", false, "2151500", 360.0 - 215.25},
        {"1444456E", false, "2151504", 144.0 + 44 / 60.0 + 56 / 3600.0},
        {"1045903W", false, "1045903", -(104.0 + 59 / 60.0 + 3 / 3600.0)},
        {"2151504", false, nullptr, 0},   // the ddmmss form stops at 180
        {"3601504W", false, nullptr, 0},
        {"2156004W", false, nullptr, 0},
        {"2151504E", false, nullptr, 0},
        {"91", true, nullptr, 0},
        {"181", false, nullptr, 0},
        {"9100", true, nullptr, 0},
        {"", true, nullptr, 0},
    };
    for (const auto& c : cases) {
        TypedCoordinate got;
        std::string message;
        const bool read = ReadTypedCoordinate(c.typed, c.latitude, got, message);
        ASSERT_EQ(read, c.ddmmss != nullptr) << c.typed << ": " << message;
        if (!read) {
            EXPECT_EQ(message.find(std::string("bad ") + (c.latitude ? "latitude" : "longitude") +
                                   " '" + c.typed + "' ("),
                      0u)
                << message;
            continue;
        }
        EXPECT_EQ(got.ddmmss, c.ddmmss) << c.typed;
        EXPECT_NEAR(got.degrees, c.degrees, 1e-9) << c.typed;
    }
}

namespace {

Ran Find(const std::vector<std::string>& words) {
    TempDir dir;
    std::vector<std::string> argv = {TWS_FIND, "-d", test::SampleWithTerritoriesDir()};
    argv.insert(argv.end(), words.begin(), words.end());
    return RunInto(dir, argv);
}

// distance_miles,bearing_degrees,compass of each place of a CSV answer.
std::map<std::string, std::string> MeasuresByPlace(const std::string& csv) {
    std::map<std::string, std::string> out;
    std::istringstream in(csv);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string x; std::getline(fields, x, ',');) f.push_back(x);
        if (f.size() >= 14)
            out[f[0] + " " + f[1] + " " + f[7]] = f[11] + "," + f[12] + "," + f[13];
    }
    return out;
}

}  // namespace

// near and nearest measure from one centre, the typed point to the second:
// the places both list have the same distance, bearing and compass point,
// over centres typed in decimal degrees to five places.
TEST(TypedCentre, NearAndNearestMeasureAlike) {
    std::mt19937 random(4021);
    std::uniform_real_distribution<double> lat(38.5, 41.0), lon(-106.0, -103.0);
    size_t compared = 0;
    for (int i = 0; i < 12; ++i) {
        char la[32], lo[32];
        std::snprintf(la, sizeof la, "%.5f", lat(random));
        std::snprintf(lo, sizeof lo, "%.5f", lon(random));
        const Ran near = Find({"--format", "csv", "near", la, lo, "40"});
        const Ran nearest = Find({"--format", "csv", "nearest", la, lo, "8"});
        ASSERT_EQ(nearest.status, 0) << la << " " << lo << ": " << nearest.err;
        const auto a = MeasuresByPlace(near.out), b = MeasuresByPlace(nearest.out);
        for (const auto& [place, measure] : b) {
            const auto there = a.find(place);
            if (there == a.end())
                continue;
            EXPECT_EQ(there->second, measure) << place << " from " << la << " " << lo;
            ++compared;
        }
    }
    EXPECT_GT(compared, 40u);
}

// Whole degrees and a line's own coordinates are taken on the command line,
// by near and nearest alike.
TEST(TypedCentre, WholeDegreesAndPrintedFormsSearch) {
    const struct {
        std::vector<std::string> words;
        const char* line;  // a line the answer holds
    } cases[] = {
        {{"near", "39", "-89", "10"}, "IL Brownstown"},
        {{"nearest", "39", "-89", "2"}, "IL Brownstown"},
        {{"near", "132832N", "2151504W", "5"}, "GU Hagåtña                        Guam"},
        {{"nearest", "132832N", "2151504W", "1"}, "GU Hagåtña                        Guam"},
    };
    for (const auto& c : cases) {
        const Ran r = Find(c.words);
        EXPECT_EQ(r.status, 0) << c.words[0] << " " << c.words[1] << ": " << r.err;
        EXPECT_NE(r.out.find(c.line), std::string::npos) << c.words[0] << ": " << r.out;
    }
}

namespace {

// The fields of CSV lines (RFC 4180 quotes; a formula guard's quote kept).
std::vector<std::vector<std::string>> CsvRows(const std::string& csv) {
    std::vector<std::vector<std::string>> rows(1);
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < csv.size(); ++i) {
        const char c = csv[i];
        if (quoted) {
            if (c == '"' && i + 1 < csv.size() && csv[i + 1] == '"')
                field += csv[++i];
            else if (c == '"')
                quoted = false;
            else
                field += c;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (c == '\n') {
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else if (c != '\r') {
            field += c;
        }
    }
    rows.pop_back();
    return rows;
}

std::string XmlUnescaped(std::string t) {
    const std::pair<const char*, const char*> entities[] = {
        {"&lt;", "<"}, {"&gt;", ">"}, {"&quot;", "\""}, {"&apos;", "'"}, {"&amp;", "&"}};
    for (const auto& [from, to] : entities)
        for (size_t at = t.find(from); at != std::string::npos; at = t.find(from, at + 1))
            t.replace(at, std::string(from).size(), to);
    return t;
}

// Each placemark's data as name=value lines.
std::vector<std::string> KmlData(const std::string& kml) {
    std::vector<std::string> out;
    const std::string open = "<Data name=\"", mid = "\"><value>", close = "</value></Data>";
    for (size_t at = kml.find("<ExtendedData>"); at != std::string::npos;
         at = kml.find("<ExtendedData>", at + 1)) {
        const size_t end = kml.find("</ExtendedData>", at);
        std::string fields;
        for (size_t d = kml.find(open, at); d != std::string::npos && d < end;
             d = kml.find(open, d + 1)) {
            const size_t m = kml.find(mid, d), c = kml.find(close, d);
            fields += kml.substr(d + open.size(), m - d - open.size()) + "=" +
                      XmlUnescaped(kml.substr(m + mid.size(), c - m - mid.size())) + "\n";
        }
        out.push_back(fields);
    }
    return out;
}

}  // namespace

// A KML placemark's data are the CSV record's fields: the same names, in
// the same order, the same values to the same decimals (the empty ones
// left out, as KML has no empty data), for each kind of search.
TEST(MapFields, KmlCarriesTheCsvFields) {
    const std::vector<std::vector<std::string>> searches = {
        {"near", "39.74031", "-104.98419", "12"},
        {"nearest", "13.4756", "144.749", "4"},
        {"city", "springfield"},
        {"-s", "co", "city-partial", "ville"},
    };
    for (const auto& words : searches) {
        std::vector<std::string> csvWords = {"--format", "csv"}, kmlWords = {"--format", "kml"};
        csvWords.insert(csvWords.end(), words.begin(), words.end());
        kmlWords.insert(kmlWords.end(), words.begin(), words.end());
        const Ran csv = Find(csvWords), kml = Find(kmlWords);
        ASSERT_EQ(csv.status, 0) << words[0] << ": " << csv.err;
        ASSERT_EQ(kml.status, 0) << words[0] << ": " << kml.err;
        const auto rows = CsvRows(csv.out);
        const auto data = KmlData(kml.out);
        ASSERT_EQ(data.size() + 1, rows.size()) << words[0];
        for (size_t i = 0; i < data.size(); ++i) {
            std::string expected;
            for (size_t f = 0; f < rows[0].size(); ++f)
                if (!rows[i + 1][f].empty())
                    expected += rows[0][f] + "=" + rows[i + 1][f] + "\n";
            EXPECT_EQ(data[i], expected) << words[0] << " " << words.back() << " #" << i;
        }
    }
}

// Daitch-Mokotoff codes the Romanian t with a cedilla or a comma below as T
// or TS, as the published tables do: the code command gives both codes, and
// a sounds-like search finds the names of either (code page 437 has no ţ:
// the stored names hold t).
TEST(DaitchMokotoffTComma, TypedNamesCodeAsTOrTs) {
    const struct {
        const char* typed;
        const char* codes;
    } cases[] = {
        {"ţamas", "364000|464000"},  // the published vector
        {"Ţamas", "364000|464000"},
        {"țamas", "364000|464000"},
        {"Țamas", "364000|464000"},
        {"tamas", "364000"},
        {"ţaţa", "330000|340000|430000|440000"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        const Ran r = RunInto(dir, {TWS_FIND, "--soundex", "dm", "code", c.typed});
        EXPECT_EQ(r.out, std::string(c.typed) + "\t" + c.codes + "\n") << r.err;
        EXPECT_EQ(r.status, 0);
    }
    // However many of the letters, the spellings stay bounded.
    std::string many;
    for (int i = 0; i < 200; ++i) many += "ţa";
    EXPECT_EQ(TCommaSpellings(many).size(), size_t{1} << TCommaBranchLimit);

    TempDir data;
    data.Write("TWS.CO", test::StateFile({"Boulder"}, {{"Tamas"}, {"Zamas"}, {"Mamas"}}));
    TempDir dir;
    const Ran r = RunInto(dir, {TWS_FIND, "-d", data.path, "-s", "co", "--soundex", "dm",
                                "city-sounds", "ţamas"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("CO Tamas "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("CO Zamas "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("Mamas"), std::string::npos) << r.out;
}

// Whatever a program echoes of its command line or environment in a message
// (a directory, a state list, a coordinate, an unknown option, code's names)
// goes through the one text guard: ESC, BEL and the 8-bit CSI never reach
// the terminal (their glyphs stand in their place, or the name as code page
// 437 keeps it), the rest of the text is shown.
TEST(EchoedText, NeverDrivesTheTerminal) {
    const std::string esc = "\x1b[2J\x1b]2;owned\x07\xc2\x9b" "31m";
    const std::string d = SampleDir();
    const std::vector<std::vector<std::string>> runs = {
        {TWS_FIND, "-d", "/nowhere" + esc, "city", "x"},
        {"/usr/bin/env", "TOWNSCOPE_DATA=/nowhere" + esc, TWS_FIND, "city", "x"},
        {TWS_FIND, "-d", d, "-s", "co" + esc, "city", "x"},
        {TWS_FIND, "-d", d, "near", "39" + esc, "-105", "5"},
        {TWS_FIND, "-d", d, "nearest", "39", "-105" + esc},
        {TWS_FIND, "--bogus" + esc, "city", "x"},
        {TWS_FIND, "-d", d, "near-place", "Nowhere" + esc, "10"},
        {TWS_FIND, "-d", d, "code", "Smith" + esc},
        {TWS_FIND, "-d", d, "town" + esc, "x"},
        {TOWNSCOPE_BIN, "--data", "/nowhere" + esc},
        {TOWNSCOPE_BIN, "--bogus" + esc},
        {TOWNSCOPE_BIN, "word" + esc},
        {TWS_BUILD, "--bogus" + esc},
    };
    for (const auto& argv : runs) {
        TempDir dir;
        const Ran r = RunInto(dir, argv);
        const std::string said = r.err + r.out;
        const std::string which = argv[argv.size() - 2] + " " + argv.back();
        EXPECT_NE(said, "") << which;
        EXPECT_EQ(said.find('\x1b'), std::string::npos) << which << ": " << said;
        EXPECT_EQ(said.find('\x07'), std::string::npos) << which << ": " << said;
        EXPECT_EQ(said.find("\xc2\x9b"), std::string::npos) << which << ": " << said;
        EXPECT_NE(said.find("[2J"), std::string::npos) << which << ": " << said;
    }
}

// --cp437 writes the state files' bytes for every command, nearest among
// them: Hagåtña as code page 437 spells it, never in UTF-8.
TEST(Cp437Option, EveryCommandWritesTheBytes) {
    const std::vector<std::vector<std::string>> runs = {
        {"--cp437", "-s", "gu", "city-partial", "hag"},
        {"--cp437", "near", "132832N", "2151504W", "2"},
        {"--cp437", "nearest", "132832N", "2151504W", "1"},
    };
    for (const auto& words : runs) {
        const Ran r = Find(words);
        EXPECT_EQ(r.status, 0) << words[1] << ": " << r.err;
        EXPECT_NE(r.out.find("GU Hag\x86t\xa4" "a "), std::string::npos) << words[1] << ": " << r.out;
        EXPECT_EQ(r.out.find("Hag\xc3\xa5t"), std::string::npos) << words[1];
    }
}

}  // namespace ts
