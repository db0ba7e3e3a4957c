#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "trees/gedcom.h"
#include "trees/resolve.h"

namespace ts {

using test::TempDir;

namespace {

struct Ran {
    std::string out, err;
    int status = 0;
    bool signalled = false;
};

// tws-find resolve in dir, under a shell's limits when given.
Ran Resolve(const TempDir& dir, const std::string& args, const std::string& limits = "") {
    const std::string cmd = "cd " + dir.path + " && " + limits + " exec " + TWS_FIND + " -d " +
                            test::SampleDir() + " " + args + " </dev/null >.stdout 2>.stderr";
    const int rc = std::system(("sh -c '" + cmd + "'").c_str());
    Ran r{dir.Read(".stdout"), dir.Read(".stderr"), WEXITSTATUS(rc), false};
    // The shell reports a child ended by a signal as 128 and its number.
    r.signalled = WIFSIGNALED(rc) || r.status > 128;
    unlink((dir.path + "/.stdout").c_str());
    unlink((dir.path + "/.stderr").c_str());
    return r;
}

}  // namespace

// A GEDCOM line, a place of CONC lines or a line of a list past its bound:
// refused with the line named, nothing read further.
TEST(ResolveBounds, LongLinesAndPlacesNameTheirLine) {
    const std::string longLine(MaxGedcomLineBytes + 1, 'x');
    const std::string longPlace(MaxPlaceBytes / 2 + 10, 'y');
    const std::pair<std::string, std::string> cases[] = {
        {"0 HEAD\n0 @I1@ INDI\n1 NOTE " + longLine + "\n0 TRLR\n", "line 3 is 1048584 bytes long; a GEDCOM line is at most 1 MB"},
        {"0 HEAD\n0 @I1@ INDI\n1 BIRT\n2 PLAC " + longPlace + "\n3 CONC " + longPlace + "\n0 TRLR\n",
         "line 4: a place of 16404 bytes (its CONC lines joined); a place is at most 16 KB"},
    };
    for (const auto& [bytes, message] : cases) {
        GedcomFile g;
        std::string why;
        EXPECT_FALSE(ReadGedcom(bytes, g, why));
        EXPECT_EQ(why, message);
        EXPECT_TRUE(g.places.empty());
    }
    TempDir dir;
    dir.Write("list.txt", "Boulder, CO\n" + std::string(MaxPlaceBytes + 1, 'z') + "\n");
    const Ran r = Resolve(dir, "resolve list.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("list.txt line 2 is 16385 bytes long; a place is at most 16 KB"), std::string::npos) << r.err;
    dir.Write("tree.ged", "0 HEAD\n0 @I1@ INDI\n1 NOTE " + longLine + "\n0 TRLR\n");
    const Ran g = Resolve(dir, "resolve tree.ged");
    EXPECT_EQ(g.status, 2);
    EXPECT_NE(g.err.find("tree.ged: line 3 is 1048584 bytes long"), std::string::npos) << g.err;
}

// A device is refused before any byte of it; endless bytes from a pipe,
// GEDCOM or not, stop at the first line past its bound (never read whole).
TEST(ResolveBounds, DevicesAndEndlessInputStopAtOnce) {
    TempDir dir;
    // Memory bounded, that an endless read shows; a sanitizer's shadow
    // memory cannot live under such a bound.
    const std::string limit = test::UnderSanitizer ? "" : "ulimit -v 400000;";
    const Ran device = Resolve(dir, "resolve /dev/zero", limit);
    EXPECT_EQ(device.status, 2) << device.err;
    EXPECT_NE(device.err.find("/dev/zero is a device; a tree is read from a file, a pipe or a terminal"),
              std::string::npos)
        << device.err;
    const std::pair<const char*, const char*> pipes[] = {
        {"cat /dev/zero", "standard input line 1 is more than 16 KB long, where reading stopped; a place is at most 16 KB"},
        {"(printf \"0 HEAD\\n\"; cat /dev/zero)",
         "standard input line 2 is more than 1024 KB long, where reading stopped; a GEDCOM line is at most 1 MB"},
        {"yes Boulder | tr -d \"\\n\"", "standard input line 1 is more than 16 KB long"}};
    for (const auto& [source, message] : pipes) {
        const std::string cmd = "cd " + dir.path + " && " + limit + " " + source + " | timeout 60 " + TWS_FIND +
                                " -d " + test::SampleDir() + " resolve - >out.txt 2>err.txt";
        const int rc = std::system(("sh -c '" + cmd + "'").c_str());
        EXPECT_EQ(WEXITSTATUS(rc), 2) << source;
        EXPECT_NE(dir.Read("err.txt").find(message), std::string::npos) << source << ": " << dir.Read("err.txt");
        EXPECT_EQ(dir.Read("out.txt"), "") << source;
    }
}

// Bytes that are not text (a packed tree, a picture) are refused as
// neither a GEDCOM file nor a list of places, not read as places.
TEST(ResolveBounds, BinaryFilesAreNotPlaceLists) {
    TempDir dir;
    std::string noisy;
    for (int i = 0; i < 3000; ++i) noisy += static_cast<char>(0x80 + (i * 37) % 0x7F);
    const std::pair<const char*, std::string> files[] = {
        {"tree.ged.gz", std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xcbH\xcd\xc9\xc9", 15) + "\n"},
        {"noise.bin", "Boulder, CO\n" + noisy + "\n"}};
    for (const auto& [name, bytes] : files) {
        dir.Write(name, bytes);
        const Ran r = Resolve(dir, std::string("resolve ") + name);
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_NE(r.err.find(std::string(name) + ": not a GEDCOM file or a list of places"), std::string::npos)
            << name << ": " << r.err;
    }
    // A list in UTF-16 with its byte order mark is text.
    std::string utf16 = "\xFF\xFE";
    for (char c : std::string("Boulder, CO\n")) {
        utf16 += c;
        utf16 += '\0';
    }
    dir.Write("list16.txt", utf16);
    EXPECT_EQ(Resolve(dir, "resolve list16.txt").status, 0);
}

// More distinct places than one run resolves: refused before any state
// file is read, with the bound and what to do.
TEST(ResolveBounds, TooManyDistinctPlacesAreRefused) {
    TempDir dir;
    std::string list;
    for (size_t i = 0; i <= MaxDistinctPlaces; ++i) list += "P" + std::to_string(i) + ", CO\n";
    dir.Write("list.txt", list);
    const Ran r = Resolve(dir, "resolve list.txt");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("list.txt names 250001 distinct places; one run resolves at most 250000"),
              std::string::npos)
        << r.err;
}

// Memory that runs out on any of several threads: "out of memory", status
// 2, no answers and no copy written; never an abort.
TEST(ResolveBounds, OutOfMemoryOnAnyThreadIsAMessage) {
    if (test::UnderSanitizer)
        GTEST_SKIP() << "the system's limits bind the sanitizer's runtime too";
    TempDir dir;
    std::string tree = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n";
    const char* const states[] = {"CO", "PA", "TX", "OH", "Iowa", "Kent Co., MD", "NY", "CA"};
    for (int i = 0; i < 60000; ++i)
        tree += "1 RESI\n2 PLAC Springfield" + std::to_string(i) + ", " + states[i % 8] + "\n";
    dir.Write("tree.ged", tree + "0 TRLR\n");
    int failed = 0;
    for (int megabytes : {60, 90, 120, 160, 200}) {
        const Ran r = Resolve(dir, "-j 8 --gedcom-out out.ged resolve tree.ged",
                              "ulimit -v " + std::to_string(megabytes * 1024) + ";");
        EXPECT_FALSE(r.signalled) << megabytes << " MB: " << r.status << " " << r.err;
        if (r.status == 127)
            continue;  // too little address space to load the program
        if (r.status == 2) {
            ++failed;
            EXPECT_NE(r.err.find("out of memory"), std::string::npos) << megabytes << " MB: " << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_FALSE(dir.Exists("out.ged")) << megabytes;
        } else {
            EXPECT_EQ(r.status, 0) << megabytes << " MB: " << r.err;
            unlink((dir.path + "/out.ged").c_str());
        }
    }
    EXPECT_GT(failed, 0) << "no limit was tight enough to test";
}

}  // namespace ts
