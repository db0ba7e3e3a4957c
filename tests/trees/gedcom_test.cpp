#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "trees/gedcom.h"
#include "trees/resolve.h"

namespace ts {

using test::TempDir;

namespace {

// UTF-16 code units of an ASCII or Latin-1 text, either way round.
std::string Utf16(const std::string& latin1, bool little, bool bom = true) {
    std::string out = bom ? (little ? "\xFF\xFE" : "\xFE\xFF") : "";
    for (unsigned char c : latin1) {
        out.push_back(static_cast<char>(little ? c : 0));
        out.push_back(static_cast<char>(little ? 0 : c));
    }
    return out;
}

std::vector<std::string> Values(const GedcomFile& f) {
    std::vector<std::string> v;
    for (const GedcomPlace& p : f.places) v.push_back(p.value);
    return v;
}

// The places of a file of one PLAC line (or its lines) in a family.
std::vector<std::string> PlacesOf(const std::string& header, const std::string& placLines) {
    GedcomFile g;
    std::string why;
    EXPECT_TRUE(ReadGedcom("0 HEAD\n" + header + "0 @F1@ FAM\n1 MARR\n" + placLines + "0 TRLR\n", g,
                           why))
        << why;
    return Values(g);
}

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

struct Ran {
    std::string out, err;
    int status = 0;
};

// tws-find in dir on the bundled sample (or data), its standard input from
// a file.
Ran TwsFind(const TempDir& dir, const std::string& args, const std::string& input = "/dev/null",
            const std::string& data = test::SampleDir()) {
    const std::string cmd = "cd " + dir.path + " && " + TWS_FIND + " -d " + data + " " + args +
                            " <" + input + " >" + dir.path + "/.stdout 2>" + dir.path + "/.stderr";
    const int rc = std::system(cmd.c_str());
    Ran r{dir.Read(".stdout"), dir.Read(".stderr"), WEXITSTATUS(rc)};
    unlink((dir.path + "/.stdout").c_str());
    unlink((dir.path + "/.stderr").c_str());
    return r;
}

}  // namespace

// ANSEL's combining marks stand before their letter; read, they follow it
// and join it where Unicode has the letter with the mark.
TEST(Gedcom, AnselMarksJoinTheLetterAfterThem) {
    const struct {
        const char* ansel;
        const char* utf8;
    } cases[] = {
        {"Espa\xE4nola", "Española"},
        {"M\xE8unchen", "München"},
        {"Qu\xE2" "ebec", "Québec"},
        {"\xE1" "A la", "À la"},
        {"Gda\xE2nsk", "Gdańsk"},
        {"\xE9" "Cesk\xE2y", "Český"},
        {"\xEA" "Angstr\xE8om", "Ångström"},
        {"Fran\xF0" "cais", "Français"},
        {"\xA1\xF2od\xB8", "Ło\xCC\xA3" "dı"},  // a mark with no precomposed letter stays combining
        {"\xA5gir", "Ægir"},
        // A mark with no letter after it never joins the letter before it.
        {"trailing\xE2", "trailing\xC2\xA0\xCC\x81"},
        {"Jose\xE2", "Jose\xC2\xA0\xCC\x81"},
        {"plain ASCII", "plain ASCII"},
    };
    for (const auto& c : cases) EXPECT_EQ(Utf8FromAnsel(c.ansel), c.utf8) << c.ansel;
}

// The composition table pairs each base with its own letter.
TEST(Gedcom, ComposesDecomposedLatin) {
    EXPECT_EQ(ComposeLatin("Pe\xCC\x81rez"), "Pérez");
    EXPECT_EQ(ComposeLatin("Z\xCC\x8Cilina"), "Žilina");
    EXPECT_EQ(ComposeLatin("n\xCC\x83"), "ñ");
    EXPECT_EQ(ComposeLatin("y\xCC\x88"), "ÿ");
    EXPECT_EQ(ComposeLatin("q\xCC\x81"), "q\xCC\x81");
}

// The places of a file, with their line numbers, levels and forms, in
// every encoding a GEDCOM file comes in.
TEST(Gedcom, ReadsPlacesInEachEncoding) {
    const std::string body =
        "0 HEAD\r\n1 CHAR %s\r\n1 PLAC\r\n2 FORM City, County, State, Country\r\n"
        "0 @I1@ INDI\r\n1 BIRT\r\n2 PLAC Denver, , Colorado, USA\r\n"
        "1 DEAT\r\n2 PLAC Boulder, Boulder,\r\n3 CONC  Colorado\r\n3 FORM City, County, State\r\n"
        "3 MAP\r\n4 LATI N40.0\r\n0 TRLR\r\n";
    auto withChar = [&](const char* c) {
        char buf[512];
        std::snprintf(buf, sizeof buf, body.c_str(), c);
        return std::string(buf);
    };
    const struct {
        std::string bytes;
        GedcomEncoding encoding;
    } files[] = {
        {withChar("UTF-8"), GedcomEncoding::Utf8},
        {"\xEF\xBB\xBF" + withChar("UTF-8"), GedcomEncoding::Utf8},
        {withChar("ASCII"), GedcomEncoding::Utf8},
        {withChar("ANSEL"), GedcomEncoding::Ansel},
        {Utf16(withChar("UNICODE"), true), GedcomEncoding::Utf16Le},
        {Utf16(withChar("UNICODE"), false), GedcomEncoding::Utf16Be},
        {Utf16(withChar("UNICODE"), true, false), GedcomEncoding::Utf16Le},
    };
    for (const auto& f : files) {
        GedcomFile g;
        std::string why;
        ASSERT_TRUE(ReadGedcom(f.bytes, g, why)) << why;
        EXPECT_EQ(g.encoding, f.encoding);
        EXPECT_EQ(g.headerForm, "City, County, State, Country");
        ASSERT_EQ(g.places.size(), 2u);
        EXPECT_EQ(Values(g), (std::vector<std::string>{"Denver, , Colorado, USA",
                                                       "Boulder, Boulder, Colorado"}));
        EXPECT_EQ(g.places[0].lineNumber, 7);
        EXPECT_EQ(g.places[0].level, 2);
        EXPECT_EQ(g.places[0].form, "City, County, State, Country");
        EXPECT_FALSE(g.places[0].hasMap);
        EXPECT_EQ(g.places[1].lineNumber, 9);
        EXPECT_EQ(g.places[1].form, "City, County, State");
        EXPECT_TRUE(g.places[1].hasMap);
    }
}

// Non-ASCII place names come out as UTF-8 from ANSEL, UTF-16 and UTF-8.
TEST(Gedcom, PlaceNamesInUtf8) {
    const std::string ansel = "0 HEAD\n1 CHAR ANSEL\n0 @F1@ FAM\n1 MARR\n2 PLAC Espa\xE4nola, NM\n";
    const std::string latin1 = "0 HEAD\n1 CHAR UNICODE\n0 @F1@ FAM\n1 MARR\n2 PLAC Espa\xF1ola, NM\n";
    const std::string utf8 = "0 HEAD\n1 CHAR UTF-8\n0 @F1@ FAM\n1 MARR\n2 PLAC Espan\xCC\x83ola, NM\n";
    for (const std::string& bytes : {ansel, Utf16(latin1, true), Utf16(latin1, false), utf8}) {
        GedcomFile g;
        std::string why;
        ASSERT_TRUE(ReadGedcom(bytes, g, why)) << why;
        ASSERT_EQ(g.places.size(), 1u);
        EXPECT_EQ(g.places[0].value, "Española, NM");
    }
}

// Only a file that begins with 0 HEAD is a GEDCOM file.
TEST(Gedcom, RecognisedByItsHeadLine) {
    EXPECT_TRUE(LooksLikeGedcom("0 HEAD\n"));
    EXPECT_TRUE(LooksLikeGedcom("\xEF\xBB\xBF" "0 HEAD\r\n1 GEDC\r\n"));
    EXPECT_TRUE(LooksLikeGedcom("  0 HEAD"));
    EXPECT_TRUE(LooksLikeGedcom(Utf16("0 HEAD\r\n", false)));
    EXPECT_FALSE(LooksLikeGedcom("Denver, Colorado\n"));
    EXPECT_FALSE(LooksLikeGedcom("0 HEADER\n"));
    EXPECT_FALSE(LooksLikeGedcom("1 HEAD\n"));
    EXPECT_FALSE(LooksLikeGedcom(""));
    EXPECT_FALSE(LooksLikeGedcom("\xFF\xFE"));
}

// The positions GEDCOM writes: hemisphere first, four decimals.
TEST(Gedcom, MapLines) {
    EXPECT_EQ(MapLines(2, 40.34083, -76.41139),
              (std::vector<std::string>{"3 MAP", "4 LATI N40.3408", "4 LONG W76.4114"}));
    EXPECT_EQ(MapLines(1, -33.9, 151.2),
              (std::vector<std::string>{"2 MAP", "3 LATI S33.9000", "3 LONG E151.2000"}));
    EXPECT_EQ(MapLines(1, 0.00001, -0.00001),
              (std::vector<std::string>{"2 MAP", "3 LATI N0.0000", "3 LONG E0.0000"}));
}

// The copy has the MAP lines after each given place's own lines, at its
// levels, in the file's line ends and encoding; every other line is as it was
// and a place with a MAP already is left alone.
TEST(Gedcom, CopyAddsOnlyThePositions) {
    const std::string lines[] = {"0 HEAD",          "1 CHAR UTF-8",    "0 @I1@ INDI",
                                 "1 BIRT",          "2 DATE 1 JAN 1900", "2 PLAC Denver, Colorado",
                                 "3 NOTE born here", "4 CONT at home", "2 SOUR @S1@",
                                 "1 DEAT",          "2 PLAC Boulder, Colorado", "3 MAP",
                                 "4 LATI N40.0",    "4 LONG W105.0",   "1 BURI",
                                 "2 PLAC Niwot, Colorado"};
    for (const char* end : {"\r\n", "\n", "\r"})
        for (const bool lastEnded : {true, false})
            for (const int encoding : {0, 1, 2}) {
                std::string text;
                for (size_t i = 0; i < std::size(lines); ++i)
                    text += lines[i] + (i + 1 < std::size(lines) || lastEnded ? end : "");
                const std::string bytes = encoding == 0 ? "\xEF\xBB\xBF" + text
                                                        : Utf16(text, encoding == 1);
                SCOPED_TRACE(std::to_string(std::string(end).size()) + " " + std::to_string(lastEnded) + " " +
                             std::to_string(encoding));
                GedcomFile g;
                std::string why;
                ASSERT_TRUE(ReadGedcom(bytes, g, why)) << why;
                ASSERT_EQ(g.places.size(), 3u);
                const std::string copy = GedcomWithPositions(
                    g, {{0, 39.73917, -104.98417}, {1, 40.0, -105.0}, {2, 40.10444, -105.17}});
                std::string expected;
                std::vector<std::string> want(std::begin(lines), std::end(lines));
                want.insert(want.begin() + 16, {"3 MAP", "4 LATI N40.1044", "4 LONG W105.1700"});
                want.insert(want.begin() + 8, {"3 MAP", "4 LATI N39.7392", "4 LONG W104.9842"});
                for (size_t i = 0; i < want.size(); ++i)
                    expected += want[i] + (i + 1 < want.size() || lastEnded ? end : "");
                EXPECT_EQ(copy, encoding == 0 ? "\xEF\xBB\xBF" + expected
                                              : Utf16(expected, encoding == 1));
            }
}

// The copy is written beside OUT and renamed; OUT naming the input, by its
// path or through a link, is refused and the input stays as it was.
TEST(Gedcom, WritesBesideAndNeverOverTheInput) {
    TempDir dir;
    dir.Write("tree.ged", "0 HEAD\n");
    const std::string in = dir.path + "/tree.ged";
    std::string why;
    EXPECT_TRUE(WriteFileBeside(dir.path + "/out.ged", "copy", in, why)) << why;
    EXPECT_EQ(dir.Read("out.ged"), "copy");
    EXPECT_TRUE(WriteFileBeside(dir.path + "/out.ged", "again", in, why)) << why;
    EXPECT_EQ(dir.Read("out.ged"), "again");
    ASSERT_EQ(link(in.c_str(), (dir.path + "/hard.ged").c_str()), 0);
    ASSERT_EQ(symlink(in.c_str(), (dir.path + "/soft.ged").c_str()), 0);
    for (const std::string& out : {in, dir.path + "/hard.ged", dir.path + "/soft.ged",
                                  dir.path + "/./tree.ged"}) {
        EXPECT_FALSE(WriteFileBeside(out, "overwritten", in, why)) << out;
        EXPECT_NE(why.find("input"), std::string::npos) << why;
    }
    EXPECT_EQ(dir.Read("tree.ged"), "0 HEAD\n");
    EXPECT_FALSE(WriteFileBeside(dir.path + "/missing/out.ged", "x", in, why));
    EXPECT_EQ(test::FileNames(dir.path),
              (std::vector<std::string>{"hard.ged", "out.ged", "soft.ged", "tree.ged"}));
}

// Bytes that are not UTF-8 in a file marked UTF-8 or in a list of places
// read as U+FFFD, one for each ill-formed sequence; the text is valid UTF-8
// whatever the bytes (JSON takes it).
TEST(Gedcom, IllFormedUtf8ReadsAsReplacementCharacters) {
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* bytes;
        std::string text;
    } cases[] = {
        {"Boulder\xED\xA0\x80", "Boulder" + r + r + r},      // a surrogate
        {"Boulder\xF4\x90\x80\x80", "Boulder" + r + r + r + r},  // past U+10FFFF
        {"Boulder\xF7\xBF\xBF\xBF", "Boulder" + r + r + r + r},
        {"Boulder\xC0\xAF", "Boulder" + r + r},              // an overlong slash
        {"Boulder\xE0\x80\xAF", "Boulder" + r + r + r},
        {"Boulder\xE2\x82", "Boulder" + r},                  // cut short
        {"Boulder\xE2\x82 CO", "Boulder" + r + " CO"},
        {"Bo\x80ulder\xFF", "Bo" + r + "ulder" + r},         // no lead byte
        {"Espa\xC3\xB1ola \xF0\x9F\x98\x80", "Espa\xC3\xB1ola \xF0\x9F\x98\x80"},  // well formed
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlacesOf("1 CHAR UTF-8\n", std::string("2 PLAC ") + c.bytes + "\n"),
                  std::vector<std::string>{c.text})
            << c.bytes;
        EXPECT_EQ(TextLines(std::string(c.bytes) + "\nx"), (std::vector<std::string>{c.text, "x"}))
            << c.bytes;
        EXPECT_NO_THROW((void)nlohmann::json(TextLines(c.bytes)[0]).dump()) << c.bytes;
    }
}

// What a place text prints as: no control, direction override or ill-formed
// byte reaches a terminal; the C0 controls show their glyphs, the others
// their \u escapes; everything else as it is.
TEST(Gedcom, GuardedTextNeverDrivesATerminal) {
    const struct {
        std::string text, shown;
    } cases[] = {
        {"\x1B]2;owned\x07\x1B[2J", "\xE2\x86\x90]2;owned\xE2\x80\xA2\xE2\x86\x90[2J"},
        {"a\tb\rc\nd", "a\xE2\x97\x8B" "b\xE2\x99\xAA" "c\xE2\x97\x99" "d"},
        {std::string("nul\0!", 5), "nul !"},
        {"del\x7F", "del\xE2\x8C\x82"},
        {"csi\xC2\x9B" "2J nel\xC2\x85", "csi\\u009B2J nel\\u0085"},
        {"\xE2\x80\xAE" "evil\xE2\x80\xAC", "\\u202Eevil\\u202C"},
        {"\xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8F \xD8\x9C \xE2\x80\xA8", "\\u2066x\\u2069 \\u200F \\u061C \\u2028"},
        {"Boulder\xED\xA0\x80", "Boulder\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"Do\xC3\xB1" "a Ana, \xE2\x80\x99 \xE2\x82\xAC", "Do\xC3\xB1" "a Ana, \xE2\x80\x99 \xE2\x82\xAC"},
    };
    for (const auto& c : cases) EXPECT_EQ(GuardedText(c.text), c.shown) << c.text;
}

// CHAR ANSI is Windows-1252: its letters and punctuation at 0x80 to 0x9F,
// the five bytes it leaves unassigned as U+FFFD; Latin-1 above.
TEST(Gedcom, AnsiIsWindows1252) {
    EXPECT_EQ(Utf8FromWindows1252("O\x92" "Brien \x80 \x85 \x8A \x9F \x81\x8D\x8F\x90\x9D \xE9\xFF"),
              "O\xE2\x80\x99" "Brien \xE2\x82\xAC \xE2\x80\xA6 \xC5\xA0 \xC5\xB8 "
              "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD \xC3\xA9\xC3\xBF");
    for (const char* name : {"ANSI", "WINDOWS-1252", "CP1252", "ISO-8859-1"}) {
        GedcomFile g;
        std::string why;
        ASSERT_TRUE(ReadGedcom(std::string("0 HEAD\r\n1 CHAR ") + name +
                                   "\r\n0 @I1@ INDI\r\n1 BIRT\r\n2 PLAC Primghar, O\x92" "Brien, Iowa\r\n",
                               g, why));
        EXPECT_EQ(g.encoding, GedcomEncoding::Windows1252) << name;
        EXPECT_EQ(Values(g), std::vector<std::string>{"Primghar, O\xE2\x80\x99" "Brien, Iowa"}) << name;
    }
}

// An ANSEL mark at the end of a line goes on the first letter of the CONC
// line after it, as the bytes run on; at the end of the place it goes on
// nothing, never on the letter before it.
TEST(Gedcom, AnselMarkAtALineEndGoesOnTheNextLetter) {
    EXPECT_EQ(PlacesOf("1 CHAR ANSEL\n", "2 PLAC Espa\xE4\n3 CONC nola, NM\n"),
              std::vector<std::string>{"Espa\xC3\xB1ola, NM"});
    EXPECT_EQ(PlacesOf("1 CHAR ANSEL\n", "2 PLAC Qu\xE2\n3 CONC ebec, Qu\xE2\n3 CONC ebec\n"),
              std::vector<std::string>{"Qu\xC3\xA9" "bec, Qu\xC3\xA9" "bec"});
    EXPECT_EQ(PlacesOf("1 CHAR ANSEL\n", "2 PLAC Jose\xE2\n"),
              std::vector<std::string>{"Jose\xC2\xA0\xCC\x81"});
}

// A UTF-16 file whose last byte is odd: that byte is no part of the MAP
// lines' ends; it stays, alone, at the end of the copy.
TEST(Gedcom, OddLastByteOfUtf16StaysAtTheEnd) {
    for (const bool little : {true, false}) {
        const std::string text = "0 HEAD\r\n1 CHAR UNICODE\r\n0 @I1@ INDI\r\n1 BIRT\r\n2 PLAC Hatch, NM\r\n";
        const std::string bytes = Utf16(text, little) + "X";
        GedcomFile g;
        std::string why;
        ASSERT_TRUE(ReadGedcom(bytes, g, why)) << why;
        ASSERT_EQ(g.places.size(), 1u);
        EXPECT_EQ(GedcomWithPositions(g, {{0, 32.6, -107.1}}),
                  Utf16(text + "3 MAP\r\n4 LATI N32.6000\r\n4 LONG W107.1000\r\n", little) + "X")
            << little;
    }
}

// A PLAC within another PLAC's lines: each gets its MAP under its own PLAC,
// the inner one's first, and read again each has its MAP.
TEST(Gedcom, NestedPlaceGetsItsOwnMap) {
    const std::string text =
        "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 EVEN\n2 PLAC Boulder, CO\n3 NOTE moved from\n"
        "4 PLAC Niwot, CO\n1 DEAT\n2 PLAC Denver, CO\n0 TRLR\n";
    GedcomFile g;
    std::string why;
    ASSERT_TRUE(ReadGedcom(text, g, why)) << why;
    ASSERT_EQ(Values(g), (std::vector<std::string>{"Boulder, CO", "Niwot, CO", "Denver, CO"}));
    const std::string copy = GedcomWithPositions(g, {{0, 40.0, -105.3}, {1, 40.1, -105.2}, {2, 39.7, -105.0}});
    EXPECT_EQ(copy,
              "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 EVEN\n2 PLAC Boulder, CO\n3 NOTE moved from\n"
              "4 PLAC Niwot, CO\n5 MAP\n6 LATI N40.1000\n6 LONG W105.2000\n"
              "3 MAP\n4 LATI N40.0000\n4 LONG W105.3000\n"
              "1 DEAT\n2 PLAC Denver, CO\n3 MAP\n4 LATI N39.7000\n4 LONG W105.0000\n0 TRLR\n");
    GedcomFile again;
    ASSERT_TRUE(ReadGedcom(copy, again, why)) << why;
    ASSERT_EQ(again.places.size(), 3u);
    for (const GedcomPlace& p : again.places) EXPECT_TRUE(p.hasMap) << p.value;
}

// OUT a link: the file it leads to is replaced (or, dangling, created) and
// the link stays; the file keeps its mode; a new file gets the umask's.
TEST(Gedcom, CopyFollowsALinkAndKeepsTheMode) {
    TempDir dir;
    dir.Write("real.ged", "old");
    ASSERT_EQ(chmod((dir.path + "/real.ged").c_str(), 0600), 0);
    ASSERT_EQ(symlink("real.ged", (dir.path + "/link.ged").c_str()), 0);
    ASSERT_EQ(symlink("made.ged", (dir.path + "/dangling.ged").c_str()), 0);
    std::string why;
    ASSERT_TRUE(WriteFileBeside(dir.path + "/link.ged", "copy", "in.ged", why)) << why;
    EXPECT_EQ(dir.Read("real.ged"), "copy");
    struct stat st {};
    ASSERT_EQ(lstat((dir.path + "/link.ged").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ModeOf(dir.path + "/real.ged") & 07777, 0600u);
    ASSERT_EQ(chmod((dir.path + "/real.ged").c_str(), 0640), 0);
    ASSERT_TRUE(WriteFileBeside(dir.path + "/real.ged", "again", "in.ged", why)) << why;
    EXPECT_EQ(ModeOf(dir.path + "/real.ged") & 07777, 0640u);
    ASSERT_TRUE(WriteFileBeside(dir.path + "/dangling.ged", "new", "in.ged", why)) << why;
    EXPECT_EQ(dir.Read("made.ged"), "new");
    const mode_t mask = umask(022);
    ASSERT_TRUE(WriteFileBeside(dir.path + "/fresh.ged", "new", "in.ged", why)) << why;
    umask(mask);
    EXPECT_EQ(ModeOf(dir.path + "/fresh.ged") & 07777, 0644u);
    EXPECT_EQ(test::FileNames(dir.path),
              (std::vector<std::string>{"dangling.ged", "fresh.ged", "link.ged", "made.ged", "real.ged"}));
}

// A FIFO, a device, a directory, or a link to one of them: refused with what
// it is, left as it was, never waited on.
TEST(Gedcom, CopyRefusesFifosAndDevices) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0644), 0);
    ASSERT_EQ(symlink("/dev/null", (dir.path + "/null").c_str()), 0);
    ASSERT_EQ(mkdir((dir.path + "/sub").c_str(), 0755), 0);
    const struct {
        std::string out, says;
    } cases[] = {
        {dir.path + "/fifo", "is a FIFO"},
        {"/dev/null", "is a device"},
        {dir.path + "/null", "is a device"},
        {dir.path + "/sub", "is a directory"},
    };
    for (const auto& c : cases) {
        std::string why;
        EXPECT_FALSE(CanWriteBeside(c.out, "in.ged", why)) << c.out;
        EXPECT_FALSE(WriteFileBeside(c.out, "copy", "in.ged", why)) << c.out;
        EXPECT_NE(why.find(c.says), std::string::npos) << why;
    }
    EXPECT_TRUE(S_ISFIFO(ModeOf(dir.path + "/fifo")));
    EXPECT_TRUE(S_ISCHR(ModeOf("/dev/null")));
    EXPECT_EQ(test::FileNames(dir.path), (std::vector<std::string>{"fifo", "null", "sub"}));
}

// With the input on standard input ("-"), an OUT that is standard input's
// file (by device and inode, through any name) is refused.
TEST(Gedcom, CopyNeverOverStandardInput) {
    TempDir dir;
    dir.Write("tree.ged", "0 HEAD\n");
    ASSERT_EQ(link((dir.path + "/tree.ged").c_str(), (dir.path + "/hard.ged").c_str()), 0);
    const int saved = dup(STDIN_FILENO);
    const int in = open((dir.path + "/tree.ged").c_str(), O_RDONLY);
    ASSERT_GE(in, 0);
    ASSERT_EQ(dup2(in, STDIN_FILENO), STDIN_FILENO);
    close(in);
    std::string why;
    for (const char* input : {"-", ""}) {
        for (const std::string& out : {dir.path + "/tree.ged", dir.path + "/hard.ged"}) {
            EXPECT_FALSE(WriteFileBeside(out, "overwritten", input, why)) << out;
            EXPECT_NE(why.find("is the input file"), std::string::npos) << why;
        }
    }
    EXPECT_TRUE(WriteFileBeside(dir.path + "/out.ged", "copy", "-", why)) << why;
    dup2(saved, STDIN_FILENO);
    close(saved);
    EXPECT_EQ(dir.Read("tree.ged"), "0 HEAD\n");
    EXPECT_EQ(dir.Read("out.ged"), "copy");
}

// An OUT whose name is as long as a name can be: the temporary name beside
// it is short, so it is written.
TEST(Gedcom, CopyWithANameNearNameMax) {
    TempDir dir;
    const long max = pathconf(dir.path.c_str(), _PC_NAME_MAX);
    ASSERT_GT(max, 20);
    for (const long length : {max, max - 5}) {
        const std::string name(static_cast<size_t>(length - 4), 'n');
        std::string why;
        EXPECT_TRUE(WriteFileBeside(dir.path + "/" + name + ".ged", "copy", "in.ged", why)) << why;
        EXPECT_EQ(dir.Read(name + ".ged"), "copy");
    }
    EXPECT_EQ(test::FileNames(dir.path).size(), 2u);
}

// A write stopped by Ctrl+C, SIGTERM, SIGHUP or a file-size limit removes
// its temporary file and ends by that signal; OUT is as it was.
TEST(Gedcom, StoppedCopyLeavesNoTemporaryFile) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGXFSZ}) {
        TempDir dir;
        dir.Write("out.ged", "old");
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (sig == SIGXFSZ) {
                const rlimit limit{64 * 1024, 64 * 1024};
                setrlimit(RLIMIT_FSIZE, &limit);
            } else {
                // Sent as soon as the temporary file is there, and taken
                // by the writing thread: this one holds the signals off.
                std::thread([&dir, sig] {
                    sigset_t held;
                    sigemptyset(&held);
                    sigaddset(&held, sig);
                    pthread_sigmask(SIG_BLOCK, &held, nullptr);
                    for (;;)
                        for (const std::string& name : test::FileNames(dir.path))
                            if (IsBesideTemporaryName(name))
                                kill(getpid(), sig);
                }).detach();
            }
            const std::string big(64 * 1024 * 1024, 'x');
            std::string why;
            WriteFileBeside(dir.path + "/out.ged", big, "in.ged", why);
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == sig) << sig << " " << status;
        EXPECT_EQ(test::FileNames(dir.path), std::vector<std::string>{"out.ged"}) << sig;
        EXPECT_EQ(dir.Read("out.ged"), "old");
    }
}

// What a run killed outright left beside OUT is removed by the next run:
// only unlocked files of the temporary naming that no one has written to for
// some seconds.
TEST(Gedcom, NextCopyClearsWhatAKilledOneLeft) {
    TempDir dir;
    const char* names[] = {".tws-find.a1B2c3", ".tws-find.Locked", ".tws-find.fresh1",
                           ".tws-find.toolong", ".other.a1B2c3"};
    for (const char* n : names) dir.Write(n, "left");
    const timespec old[2] = {{time(nullptr) - 3600, 0}, {time(nullptr) - 3600, 0}};
    for (const char* n : {".tws-find.a1B2c3", ".tws-find.Locked", ".tws-find.toolong", ".other.a1B2c3"})
        ASSERT_EQ(utimensat(AT_FDCWD, (dir.path + "/" + n).c_str(), old, 0), 0);
    const int held = open((dir.path + "/.tws-find.Locked").c_str(), O_RDONLY);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    std::string why;
    int removed = -1;
    ASSERT_TRUE(WriteFileBeside(dir.path + "/out.ged", "copy", "in.ged", why, &removed)) << why;
    close(held);
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(test::FileNames(dir.path),
              (std::vector<std::string>{".other.a1B2c3", ".tws-find.Locked", ".tws-find.fresh1",
                                        ".tws-find.toolong", "out.ged"}));
}

// resolve --format json of bytes that are not UTF-8 (a surrogate, a code
// point past U+10FFFF, a GEDCOM file marked UTF-8 that is not) and of a
// feature id with a byte that is not: JSON that parses, U+FFFD where the
// bytes were, the id as the finder's formats show it.
TEST(GedcomCommand, JsonOfAnyBytesNeverAborts) {
    TempDir dir;
    dir.Write("tree.ged", "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 BIRT\n2 PLAC Boulder\xED\xA0\x80, CO\n"
                          "1 DEAT\n2 PLAC Denver\xF4\x90\x80\x80\xE9, CO\n0 TRLR\n");
    dir.Write("list.txt", "Fargo\xF5\x80, ND\nBoulder, CO\xC0\n");
    for (const char* input : {"tree.ged", "list.txt"}) {
        const Ran r = TwsFind(dir, std::string("--format json resolve ") + input);
        EXPECT_EQ(r.status, 0) << r.err;
        nlohmann::json j;
        ASSERT_NO_THROW(j = nlohmann::json::parse(r.out)) << r.out;
        ASSERT_EQ(j.size(), 2u);
        for (const auto& place : j)
            EXPECT_NE(place["place"].get<std::string>().find("\xEF\xBF\xBD"), std::string::npos) << place;
    }
    // A state file whose ids side file has an id that is not UTF-8.
    dir.Write("places.txt",
              "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|"
              "county_numeric|map_name|date_created|date_edited|bgn_type|bgn_authority|bgn_date|"
              "prim_lat_dms|prim_long_dms|prim_lat_dec|prim_long_dec\n"
              "99\xFF" "7|Zedville|Populated Place|Colorado|08|Boulder|013|||||||400000N|1050000W|40|-105\n");
    ASSERT_EQ(std::system((std::string(TWS_BUILD) + " -o " + dir.path + "/data " + dir.path +
                           "/places.txt >/dev/null 2>&1").c_str()),
              0);
    dir.Write("zed.txt", "Zedville, CO\n");
    const Ran json = TwsFind(dir, "--format json resolve zed.txt", "/dev/null", dir.path + "/data");
    EXPECT_EQ(json.status, 0) << json.err;
    nlohmann::json j;
    ASSERT_NO_THROW(j = nlohmann::json::parse(json.out)) << json.out;
    EXPECT_EQ(j[0]["feature_id"], "99?7");
    const Ran csv = TwsFind(dir, "resolve zed.txt", "/dev/null", dir.path + "/data");
    EXPECT_NE(csv.out.find(",99?7,town,"), std::string::npos) << csv.out;
}

// Place texts holding terminal controls (a title change, a clear, an 8-bit
// CSI, a direction override) come out in CSV, JSON, NDJSON and the review
// list as glyphs and \u escapes: no ESC, BEL, C1 or direction control byte
// reaches the terminal.
TEST(GedcomCommand, ControlsInPlacesNeverReachTheTerminal) {
    TempDir dir;
    const std::string places[] = {"\x1B]2;owned\x07\x1B[2J Boulder, CO", "Fargo\xC2\x9B" "2J, ND",
                                  "\xE2\x80\xAE" "OC ,redluoB", "Niwot\x7F, CO"};
    std::string tree = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n";
    std::string list;
    for (const std::string& p : places) {
        tree += "1 RESI\n2 PLAC " + p + "\n";
        list += p + "\n";
    }
    dir.Write("tree.ged", tree + "0 TRLR\n");
    dir.Write("list.txt", list);
    for (const char* args : {"resolve tree.ged", "--format json resolve tree.ged", "resolve list.txt",
                             "--format json resolve list.txt", "--format ndjson resolve list.txt",
                             "--review resolve tree.ged"}) {
        const Ran r = TwsFind(dir, args);
        EXPECT_LE(r.status, 1) << r.err;
        for (const char* raw : {"\x1B", "\x07", "\x7F", "\xC2\x9B", "\xE2\x80\xAE"})
            EXPECT_EQ(r.out.find(raw), std::string::npos) << args << ": " << r.out;
        EXPECT_NE(r.out.find("u009B2J, ND"), std::string::npos) << args << ": " << r.out;
        EXPECT_NE(r.out.find("\xE2\x86\x90]2;owned\xE2\x80\xA2\xE2\x86\x90[2J"), std::string::npos)
            << args << ": " << r.out;
    }
}

// --gedcom-out - writes the copy, and only the copy, to standard output.
TEST(GedcomCommand, CopyToStandardOutput) {
    TempDir dir;
    const std::string tree = "0 HEAD\r\n1 CHAR UTF-8\r\n0 @I1@ INDI\r\n1 BIRT\r\n2 PLAC Fargo, ND\r\n0 TRLR\r\n";
    dir.Write("tree.ged", tree);
    const Ran r = TwsFind(dir, "--gedcom-out - resolve tree.ged");
    EXPECT_EQ(r.status, 0) << r.err;
    ASSERT_GT(r.out.size(), tree.size());
    EXPECT_EQ(r.out.substr(0, 52), tree.substr(0, 52));
    EXPECT_NE(r.out.find("2 PLAC Fargo, ND\r\n3 MAP\r\n4 LATI N46."), std::string::npos) << r.out;
    EXPECT_EQ(r.out.substr(r.out.size() - 8), "0 TRLR\r\n");
    EXPECT_EQ(test::FileNames(dir.path), std::vector<std::string>{"tree.ged"});
}

// --gedcom-out naming the file standard input is read from: refused before
// anything is read or written; the tree stays as it was.
TEST(GedcomCommand, OutThatIsStandardInputIsRefused) {
    TempDir dir;
    const std::string tree = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n1 BIRT\n2 PLAC Fargo, ND\n0 TRLR\n";
    dir.Write("tree.ged", tree);
    ASSERT_EQ(symlink("tree.ged", (dir.path + "/link.ged").c_str()), 0);
    for (const char* out : {"tree.ged", "link.ged", "./tree.ged"}) {
        const Ran r = TwsFind(dir, std::string("--gedcom-out ") + out + " resolve -", dir.path + "/tree.ged");
        EXPECT_EQ(r.status, 2) << out;
        EXPECT_NE(r.err.find("is the input file"), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << out;
        EXPECT_EQ(dir.Read("tree.ged"), tree);
    }
    // Through a pipe: an OUT holding the very bytes piped in is taken for the input.
    const int rc = std::system(("cd " + dir.path + " && cat tree.ged | " + TWS_FIND + " -d " +
                                test::SampleDir() + " --gedcom-out link.ged resolve - >/dev/null 2>&1")
                                   .c_str());
    EXPECT_EQ(WEXITSTATUS(rc), 2);
    EXPECT_EQ(dir.Read("tree.ged"), tree);
}

// A file-size limit stops the copy: no temporary file is left, OUT is as it
// was.
TEST(GedcomCommand, FileSizeLimitLeavesNoTemporaryFile) {
    TempDir dir;
    std::string tree = "0 HEAD\n1 CHAR UTF-8\n0 @I1@ INDI\n";
    while (tree.size() < 200 * 1024) tree += "1 RESI\n2 PLAC Fargo, ND\n";
    dir.Write("tree.ged", tree + "0 TRLR\n");
    dir.Write("out.ged", "old");
    const std::string cmd = "cd " + dir.path + " && ulimit -f 64 && " + TWS_FIND + " -d " +
                            test::SampleDir() + " --gedcom-out out.ged resolve tree.ged >/dev/null 2>&1";
    const int rc = std::system(cmd.c_str());
    EXPECT_NE(rc, 0);
    EXPECT_EQ(test::FileNames(dir.path), (std::vector<std::string>{"out.ged", "tree.ged"}));
    EXPECT_EQ(dir.Read("out.ged"), "old");
}

// CHAR ANSI: O'Brien written with Windows-1252's apostrophe (0x92) is the
// county of that name.
TEST(GedcomCommand, AnsiApostropheFindsTheCounty) {
    TempDir dir;
    dir.Write("tree.ged", "0 HEAD\r\n1 CHAR ANSI\r\n0 @I1@ INDI\r\n1 BIRT\r\n2 PLAC Primghar, O\x92" "Brien, Iowa\r\n0 TRLR\r\n");
    const Ran r = TwsFind(dir, "resolve tree.ged");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("\"Primghar, O\xE2\x80\x99" "Brien, Iowa\",unique,exact,IA,Primghar,O'Brien,"),
              std::string::npos)
        << r.out;
}

}  // namespace ts

namespace ts {

// Each PLAC takes the DATE of its own event, before or after it; a DATE of
// another event, of a source cited under the event, or under the PLAC
// itself is not its date.
TEST(Gedcom, EachPlaceTakesTheDateOfItsEvent) {
    GedcomFile g;
    std::string why;
    ASSERT_TRUE(ReadGedcom("0 HEAD\n1 DATE 1 JAN 2020\n1 PLAC\n2 FORM City, County, State\n"
                           "0 @I1@ INDI\n1 BIRT\n2 DATE 12 MAR 1785\n2 PLAC Lexington, Fayette, Virginia\n"
                           "1 DEAT\n2 PLAC Bangor, Penobscot, Massachusetts\n2 DATE BEF 1820\n"
                           "1 RESI\n2 SOUR @S1@\n3 DATA\n4 DATE 1900\n2 PLAC Wheeling\n3 DATE 1850\n"
                           "1 BURI\n2 PLAC Denver, CO\n"
                           "0 @F1@ FAM\n1 MARR\n2 DATE\n2 PLAC Boulder, CO\n0 TRLR\n",
                           g, why))
        << why;
    ASSERT_EQ(g.places.size(), 5u);
    const std::vector<std::string> dates = {"12 MAR 1785", "BEF 1820", "", "", ""};
    for (size_t i = 0; i < dates.size(); ++i) EXPECT_EQ(g.places[i].date, dates[i]) << g.places[i].value;
}

// A distinct place spans the years of all its uses: the earliest first
// year and the latest last one, undated uses (0) aside.
TEST(Gedcom, DistinctPlaceSpansTheYearsOfItsUses) {
    const std::vector<PlaceInput> d = DistinctPlaces({{"Lexington, Fayette, Virginia", "", 1790, 1790},
                                                      {"Boulder, CO", "", 0, 0},
                                                      {" Lexington, Fayette, Virginia", "", 1785, 1786},
                                                      {"Lexington, Fayette, Virginia", "", 0, 0},
                                                      {"Lexington, Fayette, Virginia", "", 1781, 1800},
                                                      {"Boulder, CO", "", 1900, 1910}});
    ASSERT_EQ(d.size(), 2u);
    EXPECT_EQ(d[0].firstYear, 1781);
    EXPECT_EQ(d[0].lastYear, 1800);
    EXPECT_EQ(d[1].firstYear, 1900);
    EXPECT_EQ(d[1].lastYear, 1910);
}

// The places of a tree carry the years of their events' dates: a day, a
// range, a date open at one end, a Julian dual year; none for no date or an
// unreadable one.
TEST(Gedcom, PlacesCarryTheYearsOfTheirDates) {
    struct Case {
        const char* date;
        int first, last;
    } cases[] = {{"12 MAR 1785", 1785, 1785}, {"BET 1790 AND 1801", 1790, 1801},
                 {"FROM 1801 TO 1846", 1801, 1846}, {"BEF 1820", 1820, 1820},
                 {"AFT 1863", 1863, 1863},     {"@#DJULIAN@ 11 FEB 1731/32", 1732, 1732},
                 {"Abt. 1785", 1785, 1785},    {"", 0, 0},
                 {"(a long time ago)", 0, 0}};
    for (const Case& c : cases) {
        GedcomFile g;
        std::string why;
        const std::string date = *c.date ? std::string("2 DATE ") + c.date + "\n" : "";
        ASSERT_TRUE(ReadGedcom("0 HEAD\n0 @I1@ INDI\n1 BIRT\n" + date +
                                   "2 PLAC Lexington, Fayette, Virginia\n0 TRLR\n",
                               g, why));
        const std::vector<PlaceInput> in = GedcomPlaceInputs(g);
        ASSERT_EQ(in.size(), 1u);
        EXPECT_EQ(in[0].firstYear, c.first) << c.date;
        EXPECT_EQ(in[0].lastYear, c.last) << c.date;
    }
}

// MAP only where the file's GEDCOM puts a place structure: the places of
// events and attributes (and extension events) everywhere; an LDS
// ordinance's and a source's recorded events' only in 7.0; never a source's
// publication place, a place in a note or a citation.
TEST(Gedcom, MapOnlyUnderPlaceStructures) {
    const std::string body =
        "0 @I1@ INDI\n1 BIRT\n2 PLAC Birth\n1 RESI\n2 PLAC Residence\n1 _MILT\n2 PLAC Military\n"
        "1 BAPL\n2 PLAC Ordinance\n1 NOTE a note\n2 PLAC InANote\n"
        "1 DEAT\n2 SOUR @S1@\n3 DATA\n4 PLAC InACitation\n"
        "0 @F1@ FAM\n1 MARR\n2 PLAC Marriage\n1 SLGS\n2 PLAC Sealing\n"
        "0 @S1@ SOUR\n1 PUBL Ancestry.com\n2 PLAC Provo, UT\n1 DATA\n2 EVEN BIRT\n3 PLAC Recorded\n"
        "0 @N1@ NOTE text\n1 PLAC NoteRecord\n0 TRLR\n";
    const std::vector<std::string> places = {"Birth",       "Residence",  "Military", "Ordinance",
                                             "InANote",     "InACitation", "Marriage", "Sealing",
                                             "Provo, UT",   "Recorded",   "NoteRecord"};
    const std::vector<bool> in551 = {true, true, true, false, false, false, true, false, false, false, false};
    const std::vector<bool> in70 = {true, true, true, true, false, false, true, true, false, true, false};
    for (const auto& [head, allowed] : {std::pair{std::string("0 HEAD\n1 GEDC\n2 VERS 5.5.1\n"), in551},
                                        std::pair{std::string("0 HEAD\n1 GEDC\n2 VERS 7.0\n"), in70},
                                        std::pair{std::string("0 HEAD\n"), in551}}) {
        GedcomFile g;
        std::string why;
        ASSERT_TRUE(ReadGedcom(head + body, g, why)) << why;
        ASSERT_EQ(Values(g), places);
        for (size_t i = 0; i < places.size(); ++i)
            EXPECT_EQ(g.places[i].mapAllowed, allowed[i]) << head << places[i];
    }
}

// The copy of an Ancestry tree puts no MAP under a source's publication
// place (SOUR.PUBL.PLAC), though its text is a town found exactly.
TEST(GedcomCommand, NoMapUnderAPublicationPlace) {
    TempDir dir;
    dir.Write("tree.ged", "0 HEAD\n1 GEDC\n2 VERS 5.5.1\n0 @I1@ INDI\n1 BIRT\n2 PLAC Fargo, ND\n"
                          "0 @S1@ SOUR\n1 PUBL Ancestry\n2 PLAC Fargo, ND\n0 TRLR\n");
    const Ran r = TwsFind(dir, "--gedcom-out - resolve tree.ged");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("1 BIRT\n2 PLAC Fargo, ND\n3 MAP\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("1 PUBL Ancestry\n2 PLAC Fargo, ND\n0 TRLR\n"), std::string::npos) << r.out;
}

}  // namespace ts
