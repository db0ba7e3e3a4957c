#include "builder/all_names.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "tests/support/archives.h"
#include "tests/support/fixtures.h"
#include "tests/support/stamps.h"

namespace ts {

using test::TempDir;

namespace {

struct Ran {
    std::string out, err;
    int status = 0;
};

Ran Exec(const char* program, const std::string& args) {
    TempDir tmp;
    const std::string cmd =
        std::string(program) + " " + args + " >" + tmp.path + "/out 2>" + tmp.path + "/err";
    const int rc = std::system(cmd.c_str());
    return {tmp.Read("out"), tmp.Read("err"), WEXITSTATUS(rc)};
}

const std::string PlacesHeader =
    "feature_id|feature_name|feature_class|state_name|state_numeric|county_name|county_numeric|"
    "map_name|date_created|date_edited|bgn_type|bgn_authority|bgn_date|prim_lat_dms|"
    "prim_long_dms|prim_lat_dec|prim_long_dec|source_lat_dms|source_long_dms|source_lat_dec|"
    "source_long_dec\n";

std::string PlaceRow(const std::string& id, const std::string& name, const std::string& cls,
                     const std::string& state, const std::string& county, const std::string& lat,
                     const std::string& lon) {
    return id + "|" + name + "|" + cls + "|" + state + "||" + county + "|001|||||||" + lat + "|" +
           lon + "||||||\n";
}

// Lebanon, Pennsylvania (once Steitztown), its cemetery, and Rahway, New Jersey
// (once Rahawack and Rawake).
const std::string PennsylvaniaRows = PlaceRow("1179290", "Lebanon", "Populated Place",
                                              "Pennsylvania", "Lebanon", "402027N", "0762441W") +
                                     PlaceRow("1174000", "Lebanon Cemetery", "Cemetery",
                                              "Pennsylvania", "Lebanon", "402000N", "0762400W");
const std::string JerseyRows =
    PlaceRow("881015", "Rahway", "Populated Place", "New Jersey", "Union", "403627N", "0741637W");
const std::string Places = PlacesHeader + PennsylvaniaRows + JerseyRows;

// The older five-column layout and a wider one with its columns in another
// order; the same names in both, among them the official names, a name of a
// feature no place file holds, and a name the searches cannot tell from the
// official one.
const std::string OldAllNames =
    "FEATURE_ID|FEATURE_NAME|FEATURE_NAME_OFFICIAL|CITATION|DATE_CREATED\r\n"
    "1179290|Lebanon|Y|BGN 1890|01/01/1980\r\n"
    "1179290|Steitztown|N|Hist. of Lebanon Co.|01/01/1980\r\n"
    "881015|Rahawack|N||\r\n"
    "881015|Rawake|N||\r\n"
    "881015|RAHWAY|N||\r\n"
    "999999|Nowhere Old|N||\r\n";
const std::string WideAllNames =
    "citation|feature_name|date_created|feature_id|feature_name_official|ending_date|"
    "date_edited|bgn_decision\n"
    "BGN 1890|Lebanon|1980-01-01|1179290|Y|||\n"
    "Hist. of Lebanon Co.|Steitztown|1980-01-01|1179290|N|1821||\n"
    "|Rahawack||881015|N|||\n"
    "|Rawake||881015|N|||\n"
    "|RAHWAY||881015|N|||\n"
    "|Nowhere Old||999999|N|||\n";

}  // namespace

// The AllNames header is told from a places header by its columns, in both layouts.
TEST(AllNames, HeaderByColumnNames) {
    const struct {
        std::string header;
        bool allNames;
    } cases[] = {
        {OldAllNames.substr(0, OldAllNames.find('\n')), true},
        {WideAllNames.substr(0, WideAllNames.find('\n')), true},
        {"\xEF\xBB\xBF"
         "feature_id|feature_name",
         true},
        {PlacesHeader, false},
        {"feature_name|citation", false},
        {"feature_id|citation", false},
    };
    for (const auto& c : cases) {
        AllNamesColumns cols;
        EXPECT_EQ(ParseAllNamesHeader(c.header, cols), c.allNames) << c.header;
    }
}

// Both layouts give the same variants, before or after the places file on the
// command line, and the summary counts the variants kept and the rows passed over.
TEST(AllNames, BothLayoutsInEitherOrder) {
    TempDir dir;
    dir.Write("places.txt", Places);
    dir.Write("old.txt", OldAllNames);
    dir.Write("wide.txt", WideAllNames);
    std::string first;
    int n = 0;
    for (const std::string files : {"places.txt old.txt", "old.txt places.txt",
                                    "places.txt wide.txt", "wide.txt places.txt"}) {
        const std::string name = "out" + std::to_string(n++);
        const std::string out = dir.path + "/" + name;
        std::string args = "--all-classes -o " + out;
        for (size_t at = 0; at < files.size();) {
            const size_t blank = std::min(files.find(' ', at), files.size());
            args += " " + dir.path + "/" + files.substr(at, blank - at);
            at = blank + 1;
        }
        const Ran r = Exec(TWS_BUILD, args);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_NE(r.out.find("variant names kept: 3; AllNames rows of features not kept: 1\n"),
                  std::string::npos)
            << files << "\n"
            << r.out;
        const std::string bytes = test::WithoutStamp(".var", dir.Read(name + "/TWS.PA.var")) +
                                  test::WithoutStamp(".var", dir.Read(name + "/TWS.NJ.var"));
        ASSERT_FALSE(bytes.empty()) << files;
        if (first.empty())
            first = bytes;
        EXPECT_EQ(bytes, first) << files;
    }
}

// The state files are byte for byte those of a build without AllNames, and a
// later build without it leaves no variants behind.
TEST(AllNames, StateFilesUnchangedByVariants) {
    TempDir dir;
    dir.Write("places.txt", Places);
    dir.Write("names.txt", OldAllNames);
    ASSERT_EQ(Exec(TWS_BUILD, "-o " + dir.path + "/plain " + dir.path + "/places.txt").status, 0);
    ASSERT_EQ(Exec(TWS_BUILD, "-o " + dir.path + "/with " + dir.path + "/places.txt " + dir.path +
                                  "/names.txt")
                  .status,
              0);
    for (const std::string state : {"PA", "NJ"}) {
        EXPECT_EQ(dir.Read("with/TWS." + state), dir.Read("plain/TWS." + state)) << state;
        EXPECT_TRUE(dir.Exists("with/TWS." + state + ".var")) << state;
        EXPECT_FALSE(dir.Exists("plain/TWS." + state + ".var")) << state;
        EXPECT_EQ(test::WithoutStamp(".ids", dir.Read("with/TWS." + state + ".ids")),
                  test::WithoutStamp(".ids", dir.Read("plain/TWS." + state + ".ids")))
            << "ids come from the places file alone";
    }
    ASSERT_EQ(Exec(TWS_BUILD, "-o " + dir.path + "/with " + dir.path + "/places.txt").status, 0);
    EXPECT_FALSE(dir.Exists("with/TWS.PA.var")) << "an earlier build's variants are removed";
}

// A variant is kept only when the searches can tell it from the place's own
// name and from the variants before it, folded as they fold: accents, case,
// the short forms and " (historical)" make no new name.
TEST(AllNames, VariantsComparedFolded) {
    VariantNames names;
    // The names are code page 437: an i acute is 0xA1.
    names.byFeature["1"] = {"Saint Louis",       "ST. LOUIS",        "St Louis (historical)",
                            "Pain Court",        "Pa\xA1n Court",    "PAIN COURT",
                            "Laclede's Village", "Lacledes Village", "St. Louis"};
    const std::vector<std::string> expected{"Pain Court", "Laclede's Village"};
    EXPECT_EQ(VariantsOf("St. Louis", "1", names), expected);
    EXPECT_EQ(VariantsOf("St. Louis", "2", names), std::vector<std::string>{});
}

// A feature with hundreds of thousands of names costs what as many rows of
// different features cost: each name is looked up once, not against every
// name before it.
TEST(AllNames, ManyVariantsOfOneFeatureCostLittle) {
    VariantNames names;
    std::vector<std::string>& all = names.byFeature["7"];
    for (int i = 0; i < 400000; ++i) all.push_back("Name " + std::to_string(i));
    for (int i = 0; i < 1000; ++i) all.push_back("NAME " + std::to_string(i));
    const auto start = std::chrono::steady_clock::now();
    const std::vector<std::string> kept = VariantsOf("Official", "7", names);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(kept.size(), 400000u);
    EXPECT_LT(seconds, 20.0) << "a name looked up against every name before it";
}

// .gz and .zip inputs give the state files of their text; a zip's every .txt
// member is read with its own header, other members are passed over.
TEST(TwsBuildArchives, ZipAndGzipReadAsTheirText) {
    TempDir dir;
    dir.Write("places.txt", Places);
    dir.Write("places.gz", test::GzipBytes(Places));
    dir.Write("DomesticNames.zip",
              test::ZipBytes({{"Text/DomesticNames_PA.txt", PlacesHeader + PennsylvaniaRows},
                              {"ReadMe.pdf", "%PDF-1.4 not text"},
                              {"Text/DomesticNames_NJ.TXT", PlacesHeader + JerseyRows}}));
    ASSERT_EQ(Exec(TWS_BUILD, "--all-classes -o " + dir.path + "/plain " + dir.path + "/places.txt")
                  .status,
              0);
    for (const std::string input : {"places.gz", "DomesticNames.zip"}) {
        const std::string out = dir.path + "/" + input + ".out";
        const Ran r = Exec(TWS_BUILD, "--all-classes -o " + out + " " + dir.path + "/" + input);
        ASSERT_EQ(r.status, 0) << input << ": " << r.err;
        for (const std::string name : {"TWS.PA", "TWS.NJ", "TWS.PA.ids", "TWS.NJ.ids"})
            EXPECT_EQ(test::WithoutStamp(name, dir.Read(input + ".out/" + name)),
                      test::WithoutStamp(name, dir.Read("plain/" + name)))
                << input << " " << name;
    }
    const Ran zip =
        Exec(TWS_BUILD, "--all-classes -o " + dir.path + "/z " + dir.path + "/DomesticNames.zip");
    EXPECT_NE(zip.out.find("DomesticNames.zip:Text/DomesticNames_PA.txt read as UTF-8"),
              std::string::npos)
        << zip.out;
    EXPECT_EQ(zip.out.find("ReadMe.pdf"), std::string::npos) << zip.out;
}

namespace {

std::string TownRow(int i) {
    return PlaceRow(std::to_string(100000 + i), "Town " + std::to_string(i), "Populated Place",
                    "Pennsylvania", "Lebanon", "402027N", "0762441W");
}

}  // namespace

// A zip of ten thousand one-row members costs about what the same rows cost
// in one file: the archive is read in one pass, not from its start for each
// member; the state files are those of the rows in one file.
TEST(TwsBuildArchives, ManyMembersReadInOnePass) {
    TempDir dir;
    std::vector<std::pair<std::string, std::string>> members;
    std::string all = PlacesHeader;
    for (int i = 0; i < 10000; ++i) {
        const std::string row = TownRow(i);
        members.emplace_back("Text/Part" + std::to_string(i) + ".txt", PlacesHeader + row);
        all += row;
    }
    dir.Write("many.zip", test::ZipBytes(members));
    dir.Write("all.txt", all);
    ASSERT_EQ(Exec(TWS_BUILD, "-o " + dir.path + "/one " + dir.path + "/all.txt").status, 0);
    const auto start = std::chrono::steady_clock::now();
    const Ran r = Exec(TWS_BUILD, "-o " + dir.path + "/zip " + dir.path + "/many.zip");
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(dir.Read("zip/TWS.PA"), dir.Read("one/TWS.PA"));
    EXPECT_EQ(test::WithoutStamp(".ids", dir.Read("zip/TWS.PA.ids")),
              test::WithoutStamp(".ids", dir.Read("one/TWS.PA.ids")));
    EXPECT_LT(seconds, 30.0) << "each member read from the archive's start";
}

// Member names and file names reach the terminal through the finder's guard:
// a name holding ESC ] 2 ; ... BEL or U+202E retitles and turns nothing.
TEST(TwsBuildArchives, NamesPrintedThroughTheGuard) {
    TempDir dir;
    const std::string evil = "Text/\x1b]2;pwned\x07\xE2\x80\xAE" "evil.txt";
    dir.Write("good.zip", test::ZipBytes({{evil, PlacesHeader + JerseyRows}}));
    dir.Write("bad.zip", test::ZipBytes({{"Text/bad\x1b[2J.txt", "no header here\n"}}));
    const Ran good = Exec(TWS_BUILD, "-o " + dir.path + "/out " + dir.path + "/good.zip");
    const Ran bad = Exec(TWS_BUILD, "-o " + dir.path + "/out " + dir.path + "/bad.zip");
    ASSERT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(bad.status, 1);
    for (const std::string& text : {good.out, good.err, bad.out, bad.err}) {
        EXPECT_EQ(text.find('\x1b'), std::string::npos) << text;
        EXPECT_EQ(text.find('\x07'), std::string::npos) << text;
        EXPECT_EQ(text.find("\xE2\x80\xAE"), std::string::npos) << text;
    }
    // The escape as its glyph, the bidirectional control as \u202E.
    EXPECT_NE(good.out.find("Text/\xE2\x86\x90]2;pwned"), std::string::npos) << good.out;
    EXPECT_NE(good.out.find("\\u202Eevil.txt"), std::string::npos) << good.out;
    EXPECT_NE(bad.err.find("Text/bad\xE2\x86\x90[2J.txt"), std::string::npos) << bad.err;
}

// Files of other compressed kinds, a zip without text and a damaged archive
// each get a clear answer and exit 1.
TEST(TwsBuildArchives, WhatCannotBeReadSaysWhy) {
    TempDir dir;
    const std::string zip = test::ZipBytes({{"DomesticNames.txt", Places + Places + Places}});
    std::string cut = test::GzipBytes(Places + Places);
    cut.resize(cut.size() / 2);
    const struct {
        std::string bytes;
        std::string says;
    } cases[] = {
        {std::string("BZh91AY&SY") + std::string(20, 'x'),
         "bzip2-compressed; tws-build reads plain text, .zip and .gz files: unpack it first "
         "(bunzip2 -k "},
        {std::string("\xFD"
                     "7zXZ\0\0\x04",
                     8) +
             std::string(20, 'x'),
         "xz-compressed; "},
        {std::string("7z\xBC\xAF\x27\x1C\0\x04", 8) + std::string(20, 'x'), "a 7z archive; "},
        {std::string("Rar!\x1A\x07\x01\0", 8) + std::string(20, 'x'), "a RAR archive; "},
        {std::string("\x28\xB5\x2F\xFD\0\0", 6) + std::string(20, 'x'), "zstd-compressed; "},
        {test::ZipBytes({{"ReadMe.pdf", "not text"}}), "a .zip archive without a .txt file in it"},
        {zip.substr(0, zip.size() / 2), "damaged"},
        {cut, "damaged"},
    };
    for (const auto& c : cases) {
        dir.Write("input", c.bytes);
        const Ran r = Exec(TWS_BUILD, "-o " + dir.path + "/out " + dir.path + "/input");
        EXPECT_EQ(r.status, 1) << c.says;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_FALSE(dir.Exists("out/TWS.PA")) << c.says;
    }
}

// A DomesticNames and an AllNames download, each as a .zip: tws-find finds the
// town by its former name with the official name beside it; JSON gives the
// id, class and matched name; --class keeps the classes asked for.
TEST(TwsFind, FormerNameFromZippedDownloads) {
    TempDir dir;
    dir.Write("DomesticNames_National_Text.zip",
              test::ZipBytes({{"Text/DomesticNames_National.txt", Places}}));
    dir.Write("AllNames_National.zip",
              test::ZipBytes({{"Text/AllNames_National.txt", OldAllNames}}));
    const Ran build = Exec(TWS_BUILD, "--all-classes -o " + dir.path + "/data " + dir.path +
                                          "/DomesticNames_National_Text.zip " + dir.path +
                                          "/AllNames_National.zip");
    ASSERT_EQ(build.status, 0) << build.err;
    const std::string d = "-d " + dir.path + "/data -s PA,NJ ";
    const std::string steitztown =
        "PA Steitztown (Lebanon)           Lebanon                       402027N 0762441W\n";
    EXPECT_EQ(Exec(TWS_FIND, d + "city steitztown").out, steitztown);
    EXPECT_EQ(Exec(TWS_FIND, d + "city-sounds stitstown").out, steitztown);
    EXPECT_EQ(Exec(TWS_FIND, d + "city-partial eitz").out, steitztown);
    EXPECT_EQ(Exec(TWS_FIND, d + "city rahway").out,
              "NJ Rahway                         Union                         403627N 0741637W\n")
        << "the official name, once";

    const auto json = nlohmann::json::parse(Exec(TWS_FIND, d + "--format json city Rawake").out);
    ASSERT_EQ(json.size(), 1u);
    EXPECT_EQ(json[0]["name"], "Rahway");
    EXPECT_EQ(json[0]["feature_id"], "881015");
    EXPECT_EQ(json[0]["feature_class"], "Populated Place");
    EXPECT_EQ(json[0]["matched_name"], "Rawake");
    EXPECT_EQ(json[0]["name_kind"], "variant");

    const struct {
        std::string classes;
        std::string lines;
    } cases[] = {
        {"",
         "PA Lebanon                        Lebanon                       402027N 0762441W\n"
         "PA Lebanon Cemetery               Lebanon                       402000N 0762400W\n"},
        {"--class cemetery ",
         "PA Lebanon Cemetery               Lebanon                       402000N 0762400W\n"},
        {"--class 'POPULATED PLACE' ",
         "PA Lebanon                        Lebanon                       402027N 0762441W\n"},
        {"--class summit --class Cemetery ",
         "PA Lebanon Cemetery               Lebanon                       402000N 0762400W\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Exec(TWS_FIND, d + c.classes + "city-partial lebanon").out, c.lines) << c.classes;
}

// Without an ids file no place has a class: --class keeps none of them.
TEST(TwsFind, ClassWithoutIdsKeepsNoPlace) {
    TempDir dir;
    dir.Write("TWS.PA", test::StateFile({"Lebanon"}, {{"Lebanon", 1, {40, 20, 27, 76, 24, 41}}}));
    const Ran r =
        Exec(TWS_FIND, "-d " + dir.path + " -s PA --class 'populated place' city lebanon");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(Exec(TWS_FIND, "-d " + dir.path + " -s PA city lebanon").status, 0);
}

}  // namespace ts
