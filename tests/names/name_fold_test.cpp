#include "names/name_fold.h"

#include <gtest/gtest.h>

#include <random>

#include "common/cp437.h"
#include "common/search_types.h"
#include "common/text.h"
#include "names/soundex.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/fold_rule_words.h"

namespace ts {

namespace {

const StateRef Colorado{"CO", "Colorado"};

// The names of the lines a search of dir's TWS.CO posts.
std::vector<std::string> Names(const std::string& dir, int type, const std::string& typedUtf8,
                               SoundexScheme scheme = SoundexScheme::Classic) {
    SearchQuery q;
    q.SearchType = type;
    q.SearchKey = UpperAz(TrimBlanks(Cp437Closest(typedUtf8)));
    q.Scheme = scheme;
    PrepareQuery(q);
    EngineState engine;
    test::CollectSink sink;
    SearchStateFile(q, Colorado, dir, engine, sink);
    std::vector<std::string> out;
    for (const auto& l : sink.lines) {
        std::string n = l.substr(type >= CountyExact ? 17 : 3, type >= CountyExact ? 30 : 31);
        while (!n.empty() && n.back() == ' ') n.pop_back();
        out.push_back(Utf8FromCp437(n));
    }
    return out;
}

// Places as GNIS writes them, sorted by their first byte as the builder sorts.
std::string NamesFile() {
    std::vector<test::TestPlace> places;
    for (const char* utf8 : {"\xCA\xBB" "Aiea", "Alburquerque Road", "Ca\xC3\xB1on City",
                             "Espa\xC3\xB1ola", "Ft. Wayne", "Linnton", "Mt. Vernon",
                             "Oldtown", "Oldtown (historical)", "Po\xCA\xBBip\xC5\xAB",
                             "Saint Marys", "St. Louis", "\xC3\x89lan"}) {
        test::TestPlace p;
        p.name = Cp437Closest(utf8);
        p.county = p.name[0] == 'S' ? 2 : 1;
        places.push_back(p);
    }
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
        return static_cast<unsigned char>(a.name[0]) < static_cast<unsigned char>(b.name[0]);
    });
    return test::StateFile({"Linn", "St. Louis", "Ste. Genevieve"}, places);
}

}  // namespace

// One table of the folding rules: accents, case, apostrophes and the okina,
// the short forms as words, the suffix " (HISTORICAL)" and the county words.
TEST(NameFold, FoldsNamesAsPeopleWriteThem) {
    const struct {
        const char* utf8;  // converted to code page 437 as the builder stores it
        const char* folded;
        const char* historicalDropped;
        const char* countyDropped;
    } cases[] = {
        {"Ca\xC3\xB1on City", "CANON CITY", "CANON CITY", "CANON CITY"},
        {"Espa\xC3\xB1ola", "ESPANOLA", "ESPANOLA", "ESPANOLA"},
        {"\xC3\x87\xC3\xBC\xC3\xA9\xC3\xA2\xC3\xA4\xC3\xA0\xC3\xA5\xC3\xA7", "CUEAAAAC", "CUEAAAAC",
         "CUEAAAAC"},
        {"\xC3\xA6gir \xC3\x86 Stra\xC3\x9F" "e", "AEGIR AE STRASSE", "AEGIR AE STRASSE",
         "AEGIR AE STRASSE"},
        {"\xCA\xBB" "Aiea", "AIEA", "AIEA", "AIEA"},
        {"Po\xCA\xBBip\xC5\xAB", "POIPU", "POIPU", "POIPU"},
        {"O\xE2\x80\x99Neill D`Arcy \xE2\x80\x98X\xCA\xBC", "ONEILL DARCY X", "ONEILL DARCY X",
         "ONEILL DARCY X"},
        {"St. Louis", "SAINT LOUIS", "SAINT LOUIS", "SAINT LOUIS"},
        {"st louis", "SAINT LOUIS", "SAINT LOUIS", "SAINT LOUIS"},
        {"Ste. Genevieve", "SAINTE GENEVIEVE", "SAINTE GENEVIEVE", "SAINTE GENEVIEVE"},
        {"Mt. Vernon", "MOUNT VERNON", "MOUNT VERNON", "MOUNT VERNON"},
        {"Ft Wayne", "FORT WAYNE", "FORT WAYNE", "FORT WAYNE"},
        {"Pt. Reyes", "POINT REYES", "POINT REYES", "POINT REYES"},
        {"Lake St.", "LAKE SAINT", "LAKE SAINT", "LAKE SAINT"},
        {"West Stone", "WEST STONE", "WEST STONE", "WEST STONE"},       // not words of their own
        {"St.Louis Mts", "ST.LOUIS MTS", "ST.LOUIS MTS", "ST.LOUIS MTS"},  // nor these
        {"Oldtown (historical)", "OLDTOWN (HISTORICAL)", "OLDTOWN", "OLDTOWN (HISTORICAL)"},
        {" (historical)", " (HISTORICAL)", " (HISTORICAL)", " (HISTORICAL)"},  // nothing left
        {"Linn County", "LINN COUNTY", "LINN COUNTY", "LINN"},
        {"Orleans Parish", "ORLEANS PARISH", "ORLEANS PARISH", "ORLEANS"},
        {"Nome Census Area", "NOME CENSUS AREA", "NOME CENSUS AREA", "NOME"},
        {"Ketchikan Gateway Borough", "KETCHIKAN GATEWAY BOROUGH", "KETCHIKAN GATEWAY BOROUGH",
         "KETCHIKAN GATEWAY"},
        {"St. Louis Co.", "SAINT LOUIS CO.", "SAINT LOUIS CO.", "SAINT LOUIS"},
        {"County", "COUNTY", "COUNTY", "COUNTY"},
        {"Countyline", "COUNTYLINE", "COUNTYLINE", "COUNTYLINE"},
        {"\xCE\xB1 \xE2\x96\x91", "\xE0 \xB0", "\xE0 \xB0", "\xE0 \xB0"},  // kept as they are
        {"", "", "", ""},
    };
    for (const auto& c : cases) {
        const std::string stored = Cp437Closest(c.utf8);
        std::string folded = FoldName(stored);
        EXPECT_EQ(folded, c.folded) << c.utf8;
        std::string h = folded, k = folded;
        DropHistorical(h);
        DropCountyWord(k);
        EXPECT_EQ(h, c.historicalDropped) << c.utf8;
        EXPECT_EQ(k, c.countyDropped) << c.utf8;
    }
    // Every letter of code page 437 with a mark folds to plain letters.
    for (int b = 0x80; b <= 0xA5; ++b) {
        if (b >= 0x9B && b <= 0x9E)
            continue;  // currency signs
        for (char letter : FoldedByte(static_cast<unsigned char>(b)))
            EXPECT_TRUE(letter >= 'A' && letter <= 'Z') << b;
    }
    EXPECT_EQ(FoldedByte('\''), "");
    EXPECT_EQ(FoldedByte('`'), "");
}

// The typed text becomes code page 437 as the builder converts names: a
// letter that code page 437 lacks becomes its closest ASCII.
TEST(NameFold, TypedTextConvertsAsTheBuilderConverts) {
    EXPECT_EQ(Cp437Closest("Po\xCA\xBBip\xC5\xAB"), "Po'ipu");
    EXPECT_EQ(Cp437Closest("Ca\xC3\xB1on"), "Ca\xA4on");
    EXPECT_EQ(Cp437Closest("\xC5\x81\xC3\xB3" "d\xC5\xBA"), "L\xA2" "dz");
    EXPECT_EQ(Cp437Closest("a\tb\xC2\xA0" "c\x01"), "a b c");
    EXPECT_EQ(Cp437Closest("\xC3\xBF"), "\x98");
}

// Each example of names as people write them finds its place, and what the
// plain comparison finds is still found; the line shows the name as stored.
TEST(NameFold, SearchesFindNamesAsPeopleWriteThem) {
    test::TempDir dir;
    dir.Write("TWS.CO", NamesFile());
    using V = std::vector<std::string>;
    const struct {
        int type;
        const char* typed;
        V names;
    } cases[] = {
        {CityExact, "Canon City", V{"Ca\xC3\xB1on City"}},
        {CityExact, "ca\xC3\xB1on city", V{"Ca\xC3\xB1on City"}},
        {CityExact, "Espanola", V{"Espa\xC3\xB1ola"}},
        {CityExact, "Aiea", V{"'Aiea"}},
        {CityExact, "\xCA\xBB" "Aiea", V{"'Aiea"}},
        {CityExact, "Poipu", V{"Po'ipu"}},
        {CityExact, "Po\xCA\xBBip\xC5\xAB", V{"Po'ipu"}},
        {CityExact, "Saint Louis", V{"St. Louis"}},
        {CityExact, "St Louis", V{"St. Louis"}},
        {CityExact, "Mt. Vernon", V{"Mt. Vernon"}},
        {CityExact, "Mount Vernon", V{"Mt. Vernon"}},
        {CityExact, "Fort Wayne", V{"Ft. Wayne"}},
        {CityExact, "Ft. Wayne", V{"Ft. Wayne"}},
        {CityExact, "St. Marys", V{"Saint Marys"}},
        {CityExact, "Oldtown", V{"Oldtown", "Oldtown (historical)"}},
        {CityExact, "Oldtown (historical)", V{"Oldtown", "Oldtown (historical)"}},
        {CityExact, "Elan", V{"\xC3\x89lan"}},
        {CityExact, "Saint", V{}},
        {CityExact, "'", V{}},
        {CitySounds, "Canyon City", V{"Ca\xC3\xB1on City"}},
        {CitySounds, "Aya", V{"'Aiea"}},
        {CitySounds, "Oldtowne", V{"Oldtown", "Oldtown (historical)"}},
        {CityPartial, "canon", V{"Ca\xC3\xB1on City"}},
        {CityPartial, "aint lou", V{"St. Louis"}},
        {CityPartial, "SAINT", V{"Saint Marys", "St. Louis"}},
        {CityPartial, "st", V{"Oldtown (historical)", "Saint Marys", "St. Louis"}},
        {CityPartial, "historical", V{"Oldtown (historical)"}},
        {CityPartial, "'ip", V{"Po'ipu"}},
        {CityPartial, "oip", V{"Po'ipu"}},
        {CountyCities, "Linn County", V{"'Aiea", "Alburquerque Road", "Ca\xC3\xB1on City",
                                        "Espa\xC3\xB1ola", "Ft. Wayne", "Linnton", "Mt. Vernon",
                                        "Oldtown", "Oldtown (historical)", "Po'ipu",
                                        "\xC3\x89lan"}},
        {CountyCities, "Saint Louis County", V{"Saint Marys", "St. Louis"}},
        {CountyExact, "Linn Co.", V{"Linn"}},
        {CountyExact, "Sainte Genevieve", V{"Ste. Genevieve"}},
        {CountySounds, "Lin County", V{"Linn"}},
        {CountyPartial, "Louis County", V{"St. Louis"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Names(dir.path, c.type, c.typed), c.names) << c.type << " " << c.typed;
}

}  // namespace ts

namespace ts {

// The partial search's window scan (the key, the folded key, and the bytes
// where only a folded name can match) against the folded comparison of every
// name, over generated names with accents, apostrophes and short forms and
// data bytes that look like them (fixed seed; a failure names the round);
// the words include every rule of FoldRules.
TEST(NameFold, PartialSearchAgreesWithEveryFoldedName) {
    test::TempDir dir;
    std::mt19937 rng(22);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::string> words = {
        "St.",  "St",    "ST",    "st.",   "Ste.", "Ste",    "Mt",     "Mt.",   "Ft.",
        "Pt",   "Saint", "Sainte", "Mount", "Fort", "Point",  "West",   "Stone", "Ca\xA4on",
        "Espa\xA4ola", "'Aiea", "Po'ipu", "O`Neil", "D'Arcy", "Ha`ena", "Ke'ei", "\x90lan", "\x91gir", "Stra\xE1" "e",
        "(historical)", "Lake", "Tee", "MTE", "sT.", "Pte", "a", "s", "t", ".", "'", "`",
        "\x82", "\xA4", "\xE0"};
    for (const std::string& w : test::FoldRuleWords()) words.push_back(w);
    const std::string bytes = "sStTmMfFpPeE. '`\x82\xA4\x27\x60\x90\xFF\x01";
    auto name = [&] {
        std::string n;
        const int parts = pick(0, 4);
        for (int i = 0; i < parts; ++i) {
            if (!n.empty() && pick(0, 3) > 0)
                n += ' ';
            n += pick(0, 2) ? words[pick(0, static_cast<int>(words.size()) - 1)]
                            : std::string(1, bytes[pick(0, static_cast<int>(bytes.size()) - 3)]);
        }
        return n.substr(0, 31);
    };
    for (int round = 0; round < 300; ++round) {
        std::vector<test::TestPlace> places(pick(1, 1200));
        for (auto& p : places) {
            p.name = name();
            p.county = pick(1, 2);
            for (auto& b : p.position)
                b = pick(0, 5) ? static_cast<uint8_t>(pick(0, 255))
                               : static_cast<uint8_t>(bytes[pick(0, static_cast<int>(bytes.size()) - 1)]);
        }
        dir.Write("TWS.CO", test::StateFile({"Linn", "St. Louis"}, places));
        std::string key;
        do {
            const int mode = pick(0, 2);
            if (mode < 2) {
                // A piece of a stored name, half the time as folding writes it.
                // Folded, it comes preferably from around a byte that folding
                // changes (an accent, an apostrophe).
                const std::string* n = &places[pick(0, static_cast<int>(places.size()) - 1)].name;
                int from = n->empty() ? 0 : pick(0, static_cast<int>(n->size()) - 1);
                for (int tries = 0; mode == 1 && tries < 30; ++tries) {
                    size_t at = 0;
                    while (at < n->size() && !FoldChangesByte(static_cast<unsigned char>((*n)[at])))
                        ++at;
                    if (at < n->size()) {
                        from = std::max(0, static_cast<int>(at) - pick(0, 3));
                        break;
                    }
                    n = &places[pick(0, static_cast<int>(places.size()) - 1)].name;
                }
                key = n->substr(from, pick(2, 8));
                if (mode == 1)
                    key = FoldName(key);
            } else {
                key = name().substr(0, pick(1, 10));
            }
            key = UpperAz(TrimBlanks(key));
        } while (key.empty());
        SearchQuery q;
        q.SearchType = CityPartial;
        q.SearchKey = key;
        PrepareQuery(q);
        std::vector<std::string> expected;
        // A record whose position bytes are out of range is damaged and not
        // shown; the records around it are.
        for (const auto& p : places)
            if (NameMatches(q, p.name) && PositionInRange(p.position))
                expected.push_back(p.name);
        EngineState engine;
        test::CollectSink sink;
        SearchStateFile(q, Colorado, dir.path, engine, sink);
        std::vector<std::string> found;
        for (const auto& l : sink.lines) {
            std::string n = l.substr(3, 31);
            while (!n.empty() && n.back() == ' ') n.pop_back();
            found.push_back(n);
        }
        // Names may end in blanks the line cannot show; compare them trimmed.
        for (auto& e : expected)
            while (!e.empty() && e.back() == ' ') e.pop_back();
        ASSERT_EQ(found, expected) << "round " << round << " key '" << key << "'";
    }
}

}  // namespace ts

namespace ts {

// The partial search's window scan where the names move one byte at a time
// across the 64-byte words and the window's end: names with accents,
// apostrophes and short forms between plain ones, data bytes that look like
// alarms, keys that stand in names or span a blank; each shift compared with
// the folded comparison of every name (a failure names the shift and key).
TEST(NameFold, PartialSearchAgreesAtEveryAlignment) {
    test::TempDir dir;
    const std::vector<std::string> targets = {"Ca\xA4on City", "Po'ipu",     "St. Louis",
                                              "O`Neil",         "Espa\xA4ola", "Mt Vernon",
                                              "Villeneuve",     "Qzxville",   "Ke'ei`"};
    const uint8_t lookAlikes[] = {0x27, 0x60, 0x82, 0xA4, 'S', 'T', 't', 0x90, 'p'};
    // The names repeat every 18 records (under 300 bytes): the shifts move
    // each of them over every byte of a word and of the window's end.
    for (int shift = 0; shift < 300; ++shift) {
        // Records of 31 bytes and one shorter put the rest shift bytes on.
        std::vector<test::TestPlace> places(shift / 31, test::TestPlace{std::string(23, 'B')});
        places.push_back({std::string(shift % 31, 'B')});
        for (int i = 0; i < 600; ++i) {
            test::TestPlace p;
            p.name = i % 2 == 0 ? targets[(i / 2) % targets.size()]
                                : "Springs" + std::string(static_cast<size_t>(i * 7 % 13), 'a');
            p.county = 1 + i % 2;
            // The longitude degrees may be any byte; a fifth of the records
            // have look-alikes in every position byte (damaged, not shown).
            for (int b = 0; b < 6; ++b)
                p.position[b] = b == 3 || i % 5 == 1
                                    ? lookAlikes[(i + b + shift) % sizeof lookAlikes]
                                    : static_cast<uint8_t>((i + b + shift) % 60);
            places.push_back(p);
        }
        dir.Write("TWS.CO", test::StateFile({"Linn", "St. Louis"}, places));
        for (const std::string key :
             {"CANON", "OIP", "'IP", "ONEIL", "SAINT L", "MOUNT", "VILLE", "QZX", "N C", "EI"}) {
            SearchQuery q;
            q.SearchType = CityPartial;
            q.SearchKey = key;
            PrepareQuery(q);
            std::vector<std::string> expected;
            for (const auto& p : places)
                if (NameMatches(q, p.name) && PositionInRange(p.position))
                    expected.push_back(p.name);
            EngineState engine;
            test::CollectSink sink;
            SearchStateFile(q, Colorado, dir.path, engine, sink);
            std::vector<std::string> found;
            for (const auto& l : sink.lines) {
                std::string n = l.substr(3, 31);
                while (!n.empty() && n.back() == ' ') n.pop_back();
                found.push_back(n);
            }
            ASSERT_FALSE(expected.empty()) << key;
            ASSERT_EQ(found, expected) << "shift " << shift << " key '" << key << "'";
        }
    }
}

// The shortcut that skips folding (a name that folds to itself, against a
// key that does) against folding every name: FoldsToItself agrees with
// FoldName, and the exact, sounds-like and partial comparisons give the
// answer of the folded comparison, over generated names with every rule of
// FoldRules among their words (fixed seed; a failure names the round).
TEST(NameFold, FoldingShortcutAgreesWithFolding) {
    std::mt19937 rng(25);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    std::vector<std::string> words = {
        "St.", "St", "sT", "Ste", "ste.", "Mt", "Ft.", "Pt", "Stx", "Saint", "Mount", "West",
        "Ca\xA4on", "'Aiea", "O`Neil", "\xE1", "(historical)", "(HISTORICAL)", "Tee", "T",
        "at", "Smith", "Smyth", "Oldtown", "a", "t"};
    for (const std::string& w : test::FoldRuleWords()) words.push_back(w);
    auto name = [&] {
        std::string n;
        const int parts = pick(0, 4);
        for (int i = 0; i < parts; ++i) {
            if (!n.empty())
                n += pick(0, 4) ? " " : "";
            n += words[pick(0, static_cast<int>(words.size()) - 1)];
        }
        return n;
    };
    for (int round = 0; round < 4000; ++round) {
        const std::string n = name();
        const auto* bytes = reinterpret_cast<const uint8_t*>(n.data());
        const int length = static_cast<int>(n.size());
        for (bool dropsHistorical : {false, true}) {
            std::string folded = FoldName(n);
            const bool same = folded == UpperAz(n);
            if (dropsHistorical)
                DropHistorical(folded);
            EXPECT_EQ(FoldsToItself(bytes, length, dropsHistorical),
                      same && folded == UpperAz(n))
                << "round " << round << " name '" << n << "'";
        }
        const std::string key = UpperAz(name());
        if (key.empty())
            continue;
        for (int type : {CityExact, CitySounds, CityPartial, CountyExact}) {
            SearchQuery q;
            q.SearchType = type;
            q.SearchKey = key;
            PrepareQuery(q);
            std::string folded = FoldName(n);
            if (type == CityExact || type == CitySounds)
                DropHistorical(folded);
            // A stored county name loses its county word, as the typed one does.
            if (type == CountyExact)
                DropCountyWord(folded);
            bool expected = false;
            if (type == CityExact || type == CountyExact)
                expected = UpperAz(n) == key || (!q.FoldedKey.empty() && folded == q.FoldedKey);
            else if (type == CityPartial)
                expected = UpperAz(n).find(key) != std::string::npos ||
                           (!q.FoldedKey.empty() && folded.find(q.FoldedKey) != std::string::npos);
            else
                expected = (!n.empty() && Soundex(n) == q.KeySoundex) ||
                           (!q.FoldedKey.empty() && !folded.empty() &&
                            Soundex(folded) == q.FoldedCodes[0]);
            EXPECT_EQ(NameMatches(q, n), expected)
                << "round " << round << " type " << type << " name '" << n << "' key '" << key
                << "'";
        }
    }
}

}  // namespace ts
