#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/support/fixtures.h"
#include "tools/gedcom.h"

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

}  // namespace ts
