// The resolver with the indexes beside the state files gives the answers it
// gives without them, byte for byte, in every output; whatever bytes the
// indexes hold, a state whose index does not fit is read whole.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>

#include "common/cp437.h"
#include "common/unique_fd.h"
#include "common/states.h"
#include "search/every_place.h"
#include "search/name_index.h"
#include "search/side_files.h"
#include "records/state_file_format.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "trees/gedcom.h"
#include "trees/resolve.h"

namespace ts {

using test::SampleDir;
using test::TempDir;

namespace {

constexpr IndexKind AllKinds[] = {IndexKind::Names, IndexKind::Classic, IndexKind::Nara,
                                  IndexKind::DaitchMokotoff, IndexKind::Cells};

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string StateName(int s) {
    return std::string("TWS.") + StateAbbreviations[s];
}

// A place of the sample as the tests write it.
struct SamplePlace {
    int state = 0;
    std::string name, county;  // UTF-8
};

// Every place of the sample, in file order, each state's after the one before.
std::vector<SamplePlace> SamplePlaces() {
    struct Every : MatchSink {
        int state = 0;
        std::vector<SamplePlace> all;
        bool Matched(const MatchRecord& r) override {
            if (r.Kind == MatchKind::Place && r.MatchedName.empty())
                all.push_back({state, Utf8FromCp437(r.Name), Utf8FromCp437(r.County)});
            return true;
        }
    } every;
    EngineState engine;
    for (int s = 1; s <= StateCount; ++s) {
        every.state = s;
        ForEachPlace({StateAbbreviations[s], StateNames[s]}, SampleDir(), engine, every);
    }
    return every.all;
}

// The sample's files copied into dir, with former names for some of the
// places of a few states (the variant step), and with every index beside
// each state file when indexed.
void SampleCopy(const TempDir& dir, bool indexed) {
    for (int s = 1; s <= StateTableSize; ++s) {
        const std::string name = StateName(s);
        const std::string path = SampleDir() + "/" + name;
        struct stat st {};
        if (stat(path.c_str(), &st) != 0)
            continue;
        const std::string bytes = FileBytes(path);
        dir.Write(name, bytes);
        if (stat((path + ".ids").c_str(), &st) == 0)
            dir.Write(name + ".ids", FileBytes(path + ".ids"));
        if (s % 7 == 3) {
            std::vector<RecordSpan> spans;
            PlaceRecordSpans(bytes, spans);
            std::vector<SideRecord> records(spans.size());
            for (size_t i = 0; i < records.size(); i += 5) {
                const std::string own = bytes.substr(static_cast<size_t>(spans[i].offset),
                                                     static_cast<size_t>(spans[i].length - ShortestPlaceRecord));
                records[i].variants.push_back(("Old " + own).substr(0, 31));
            }
            dir.Write(name + ".var", VariantsBytes(bytes, StampAt(dir.path + "/" + name), records));
        }
        if (!indexed)
            continue;
        for (const IndexKind kind : AllKinds) {
            const std::string index = IndexBytes(dir.path + "/" + name, kind);
            if (!index.empty())
                dir.Write(name + IndexPath("", kind), index);
        }
    }
}

// The place texts of the tree bundled as the documentation's example, and
// those of the trees the resolver's own tests write.
std::vector<std::string> TreeTexts() {
    std::vector<std::string> out = {
        "Lancaster, Lancaster Co., Penn.", "Lancaster", "Boulder, Otero, Colorado",
        "Bouldar, CO", "Nashvile, Davidson, Tenn.", "Voulder, Colorado",
        "Sangamon County, Illinois", ", , Illinois, USA", "Colorado", "Washington, D.C.",
        "Qqxqqzz, Colorado", "Berlin, Brandenburg, Germany", "Springfield", "Baltimore",
        "Mc Lean, Virginia", "McLean, VA", "Wilkes Barre, Luzerne, Pennsylvania",
        "St. Louis, Missouri", "Saint Paul, Minnesota", "Hatch, Doña Ana County, New Mexico",
        "Juneau, Juneau Borough, Alaska", "Baton Rouge, East Baton Rouge Parish, La.",
        "Jefferson", "Jefferson County", "Jefferson, Kentucky", "Grayson, Texas",
        "Sherman, Grayson, Texas, United States", "Paris, Bourbon, Kentucky"};
    GedcomFile tree;
    std::string why;
    EXPECT_TRUE(ReadGedcom(FileBytes(std::string(TOWNSCOPE_SOURCE_DIR) + "/doc/example-tree.ged"),
                           tree, why))
        << why;
    for (const GedcomPlace& p : tree.places) out.push_back(p.value);
    return out;
}

// A place's text as a family tree may write it, by the seed: exactly, in
// another case, with its blanks or hyphens changed, with a slip of the pen,
// without its county or its state, with another county, its county or its
// state alone.
std::string WrittenAs(const SamplePlace& p, const SamplePlace& other, std::mt19937& rng) {
    std::string name = p.name;
    const auto pick = [&](size_t n) { return static_cast<size_t>(rng() % std::max<size_t>(n, 1)); };
    const std::string state = (rng() % 2) ? StateAbbreviations[p.state] : StateNames[p.state];
    switch (rng() % 12) {
        case 0: name.erase(pick(name.size()), 1); break;
        case 1: name.insert(pick(name.size() + 1), 1, static_cast<char>('a' + pick(26))); break;
        case 2:
            if (name.size() > 2)
                std::swap(name[1], name[2]);
            break;
        case 3: {
            const size_t blank = name.find(' ');
            if (blank != std::string::npos)
                name[blank] = (rng() % 2) ? '-' : '.';
            else
                name.insert(1 + pick(name.size()), 1, ' ');
            break;
        }
        case 4: name.erase(std::remove(name.begin(), name.end(), ' '), name.end()); break;
        case 5:
            for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            break;
        case 6: return name;
        case 7: return name + ", " + other.county + ", " + state;
        case 8: return p.county + " County, " + state;
        case 9: return state;
        case 10: return p.county + ", " + state;
        default: break;
    }
    return (rng() % 3) ? name + ", " + p.county + ", " + state : name + ", " + state;
}

// The seeded places: every tree text, then places of the sample as trees
// write them.
std::vector<PlaceInput> SeededPlaces(unsigned seed, size_t count) {
    static const std::vector<SamplePlace> sample = SamplePlaces();
    std::vector<PlaceInput> out;
    for (const std::string& t : TreeTexts()) out.push_back({t, ""});
    std::mt19937 rng(seed);
    for (size_t i = 0; i < count && !sample.empty(); ++i) {
        const SamplePlace& p = sample[rng() % sample.size()];
        const SamplePlace& other = sample[rng() % sample.size()];
        if (rng() % 9 == 0) {
            out.push_back({"Old " + p.name + ", " + StateAbbreviations[p.state], ""});
            continue;
        }
        out.push_back({WrittenAs(p, other, rng), ""});
    }
    return DistinctPlaces(out);
}

// Every output of the answers, one after the other.
std::string AllOutputs(const std::vector<ResolvedPlace>& answers) {
    std::string out;
    for (const unsigned accept : {0u, unsigned{AcceptSoundex | AcceptFuzzy | AcceptState}})
        out += ResolvedCsv(answers, accept) + ResolvedJson(answers, accept) +
               ResolvedNdjson(answers, accept) + ReviewList(answers, accept);
    return out;
}

void ExpectSameAnswers(const std::vector<PlaceInput>& places, const std::string& plain,
                       const std::string& other, const std::string& what) {
    for (const SoundsLikeCodes codes : {SoundsLikeCodes::ClassicAndNara, SoundsLikeCodes::Classic,
                                        SoundsLikeCodes::Nara, SoundsLikeCodes::DaitchMokotoff})
        for (const int jobs : {1, 4}) {
            SCOPED_TRACE(what + " codes " + std::to_string(static_cast<int>(codes)) + " jobs " +
                         std::to_string(jobs));
            const std::string a = AllOutputs(ResolvePlaces(places, plain, nullptr, {}, jobs, codes));
            const std::string b = AllOutputs(ResolvePlaces(places, other, nullptr, {}, jobs, codes));
            ASSERT_EQ(a.size(), b.size());
            EXPECT_TRUE(a == b);
            if (a != b) {
                size_t at = 0;
                while (at < a.size() && a[at] == b[at]) ++at;
                ADD_FAILURE() << "first difference near: " << a.substr(at > 200 ? at - 200 : 0, 400)
                              << "\n----\n" << b.substr(at > 200 ? at - 200 : 0, 400);
            }
        }
}

}  // namespace

// The tree's places resolved over the sample with every index beside its
// state files, and without: the same answers in every output, under every
// scheme of sounds and any number of files read at a time; and the indexes
// are used (far fewer bytes of the state files read).
TEST(ResolveIndexed, SameAnswersAsWithoutTheIndexes) {
    TempDir plain, indexed;
    SampleCopy(plain, false);
    SampleCopy(indexed, true);
    ASSERT_TRUE(indexed.Exists("TWS.CA.nam"));
    for (const unsigned seed : {1u, 20261225u})
        ExpectSameAnswers(SeededPlaces(seed, 700), plain.path, indexed.path,
                          "seed " + std::to_string(seed));


    // A state far larger than one read of the engine's, looked up.
    std::vector<test::TestPlace> many;
    for (int i = 0; i < 6000; ++i)
        many.push_back({"Town " + std::to_string(100000 + i), 1 + i % 2});
    TempDir large, largeIndexed;
    for (const TempDir* d : {&large, &largeIndexed})
        d->Write("TWS.OH", test::StateFile({"Adams", "Brown"}, many));
    for (const IndexKind kind : AllKinds)
        largeIndexed.Write("TWS.OH" + IndexPath("", kind), IndexBytes(largeIndexed.path + "/TWS.OH", kind));
    const std::vector<PlaceInput> exact = {{"Town 100007, Brown, OH", ""}, {"Town 102000, Ohio", ""}};
    ResolveStats without, with;
    std::string a = AllOutputs(ResolvePlaces(exact, large.path, &without));
    std::string b = AllOutputs(ResolvePlaces(exact, largeIndexed.path, &with));
    EXPECT_EQ(a, b);
    EXPECT_NE(a.find("Town 100007"), std::string::npos);
    EXPECT_EQ(with.statesRead, without.statesRead);
    EXPECT_GT(without.bytesRead, 100000);
    EXPECT_LT(with.bytesRead * 10, without.bytesRead);
    // A code that every town of the state shares: the file is read once,
    // not record by record.
    const std::vector<PlaceInput> sounds = {{"Town 10300, Ohio", ""}};
    ResolveStats allWithout, allWith;
    a = AllOutputs(ResolvePlaces(sounds, large.path, &allWithout));
    b = AllOutputs(ResolvePlaces(sounds, largeIndexed.path, &allWith));
    EXPECT_EQ(a, b);
    EXPECT_LT(allWith.bytesRead, allWithout.bytesRead + 20000);
}

// Indexes that do not fit their state files (a byte changed, cut short,
// lengthened, another state's, another kind's, empty) change no answer,
// alone or beside indexes that fit.
TEST(ResolveIndexed, IndexesThatDoNotFitChangeNoAnswer) {
    TempDir plain;
    SampleCopy(plain, false);
    const std::vector<PlaceInput> places = SeededPlaces(77, 400);
    for (const unsigned seed : {3u, 4u, 5u}) {
        TempDir damaged;
        SampleCopy(damaged, true);
        std::mt19937 rng(seed);
        for (int s = 1; s <= StateTableSize; ++s)
            for (const IndexKind kind : AllKinds) {
                const std::string name = StateName(s) + IndexPath("", kind);
                if (!damaged.Exists(name) || rng() % 3 == 0)
                    continue;
                std::string bytes = damaged.Read(name);
                switch (rng() % 6) {
                    case 0: bytes[rng() % bytes.size()] ^= static_cast<char>(1 + rng() % 255); break;
                    case 1: bytes.resize(rng() % bytes.size()); break;
                    case 2: bytes += std::string(1 + rng() % 40, static_cast<char>(rng() % 256)); break;
                    case 3: {
                        const std::string foreign = StateName(1 + (s % StateCount)) + IndexPath("", kind);
                        if (damaged.Exists(foreign))
                            bytes = damaged.Read(foreign);
                        break;
                    }
                    case 4: {
                        const IndexKind otherKind = AllKinds[(static_cast<int>(kind) + 1) % 5];
                        if (damaged.Exists(StateName(s) + IndexPath("", otherKind)))
                            bytes = damaged.Read(StateName(s) + IndexPath("", otherKind));
                        break;
                    }
                    default: bytes.clear(); break;
                }
                damaged.Write(name, bytes);
            }
        ExpectSameAnswers(places, plain.path, damaged.path, "damage seed " + std::to_string(seed));
    }
}

// tws-find resolve writes the same bytes with the indexes and without, in
// each of its formats and in the GEDCOM copy.
TEST(ResolveIndexed, SameFilesWritten) {
    TempDir plain, indexed, out;
    SampleCopy(plain, false);
    SampleCopy(indexed, true);
    const std::string tree = std::string(TOWNSCOPE_SOURCE_DIR) + "/doc/example-tree.ged";
    for (const char* format : {"csv", "json", "ndjson", "kml"}) {
        std::string written[2];
        for (int i = 0; i < 2; ++i) {
            const std::string copy = out.path + "/copy" + std::to_string(i) + ".ged";
            const std::string cmd = std::string(TWS_FIND) + " -d " + (i ? indexed.path : plain.path) +
                                    " --format " + format + " --accept soundex,fuzzy,state --gedcom-out " +
                                    copy + " resolve " + tree + " >" + out.path + "/answers 2>/dev/null";
            const int rc = std::system(cmd.c_str());
            EXPECT_EQ(WEXITSTATUS(rc), 0) << cmd;
            written[i] = out.Read("answers") + FileBytes(copy);
        }
        EXPECT_FALSE(written[0].empty());
        EXPECT_TRUE(written[0] == written[1]) << format;
    }
}

// Names stored with blanks at their ends are compared trimmed, with the
// indexes as without: found by sound and as near misses alike.
TEST(ResolveIndexed, NamesWithBlanksAtTheirEnds) {
    std::vector<test::TestPlace> places;
    for (const char* name : {" Smyth", "  Bolder", "Qarbo ", "Qoulder  ", "Denver"})
        places.push_back({name});
    std::sort(places.begin(), places.end(),
              [](const test::TestPlace& a, const test::TestPlace& b) { return a.name < b.name; });
    // Enough places that the file is read by lookups.
    for (int i = 0; i < 3000; ++i) places.push_back({"Zz " + std::to_string(10000 + i)});
    TempDir plain, indexed;
    for (const TempDir* d : {&plain, &indexed})
        d->Write("TWS.OH", test::StateFile({"Adams"}, places));
    for (const IndexKind kind : AllKinds) {
        const std::string index = IndexBytes(indexed.path + "/TWS.OH", kind);
        ASSERT_FALSE(index.empty());
        indexed.Write("TWS.OH" + IndexPath("", kind), index);
    }
    // Warbo and Coulder code apart from Qarbo and Qoulder: near misses.
    const std::vector<PlaceInput> wanted = {{"Warbo, Ohio", ""}, {"Coulder, Ohio", ""},
                                            {"Boulder, Ohio", ""}, {"Smyth, Adams, OH", ""},
                                            {"Smith, OH", ""}};
    ExpectSameAnswers(wanted, plain.path, indexed.path, "blanks at the ends");
    const std::string answers = ResolvedCsv(ResolvePlaces(wanted, indexed.path));
    for (const char* found : {"Warbo, Ohio\",unique,fuzzy,OH,Qarbo", "Coulder, Ohio\",unique,fuzzy,OH,Qoulder",
                              "Boulder, Ohio\",unique,soundex,OH,Bolder",
                              "Smyth, Adams, OH\",unique,exact", "Smith, OH\",unique,soundex"})
        EXPECT_NE(answers.find(found), std::string::npos) << found << "\n" << answers;
}

// The keys spelled alike once their blanks, hyphens and periods are left
// out are found, and only they.
TEST(ResolveIndexed, KeysSpelledAlike) {
    TempDir dir;
    std::vector<test::TestPlace> places;
    for (const char* name : {"Mc Lean", "McLean", "Mc-Lean", "M.C. Lean", "McLeans", "Mc Leam",
                             "Lean", "MCL EAN", "Smith", "S M I T H", "Smithe", "Smyth"})
        places.push_back({name});
    std::sort(places.begin(), places.end(),
              [](const test::TestPlace& a, const test::TestPlace& b) { return a.name < b.name; });
    dir.Write("TWS.OH", test::StateFile({"Adams"}, places));
    const std::string path = dir.path + "/TWS.OH";
    dir.Write("TWS.OH.nam", IndexBytes(path, IndexKind::Names));
    SideFiles side;
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    const std::string bytes = FileBytes(path);
    {
        const UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        OpenSideFiles(side, path, fd.Get(), st.st_size, reinterpret_cast<const uint8_t*>(bytes.data()),
                      {"", "Adams"});
    }
    NameIndex index;
    ASSERT_TRUE(OpenIndex(index, path, IndexKind::Names, st.st_size, side.headCheck));
    const struct {
        std::vector<std::string> spellings;
        std::vector<std::string> keys;
    } cases[] = {
        {{"MCLEAN"}, {"M.C. LEAN", "MC LEAN", "MC-LEAN", "MCL EAN", "MCLEAN"}},
        {{"SMITH"}, {"S M I T H", "SMITH"}},
        {{"SMITH", "LEAN"}, {"LEAN", "S M I T H", "SMITH"}},
        {{"MCLEANS", "SMYTH", "ZZZ"}, {"MCLEANS", "SMYTH"}},
        {{"LEA"}, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> keys;
        EXPECT_TRUE(KeysSpelled(index, c.spellings, " -.", keys));
        EXPECT_EQ(keys, c.keys) << c.spellings[0];
    }
    std::vector<std::string> keys;
    EXPECT_TRUE(KeysBeginning(index, "SM", keys));
    EXPECT_EQ(keys, (std::vector<std::string>{"SMITH", "SMITHE", "SMYTH"}));
}

}  // namespace ts
