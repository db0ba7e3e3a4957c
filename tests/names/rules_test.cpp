// The rule tables against what the program does: every fold rule has its
// example and is honoured by every search that folds, every trait of a
// search type shows in its search, and the state file's head is decoded as
// the builder writes it.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/text.h"
#include "names/fold_rules.h"
#include "names/name_fold.h"
#include "search/search_type_info.h"
#include "search/state_header.h"
#include "search/state_search.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "tests/support/fold_rule_words.h"

namespace ts {

namespace {

const StateRef Colorado{"CO", "Colorado"};

// Each rule as a person sees it. A rule added to FoldRules needs its example
// here, and an example here needs its rule.
const struct {
    const char* stored;
    const char* folded;
} ShortFormExamples[] = {
    {"St. Louis", "SAINT LOUIS"}, {"Ste. Genevieve", "SAINTE GENEVIEVE"},
    {"Mt Vernon", "MOUNT VERNON"}, {"Ft. Wayne", "FORT WAYNE"},
    {"Pt Reyes", "POINT REYES"},
};

const struct {
    const char* typed;
    const char* dropped;
} CountyWordExamples[] = {
    {"Linn County", "LINN"},        {"Orleans Parish", "ORLEANS"},
    {"Juneau Borough", "JUNEAU"},   {"Nome Census Area", "NOME"},
    {"St. Louis Co.", "SAINT LOUIS"},
};

std::string FirstWord(std::string_view s) {
    std::string w(s.substr(0, s.find(' ')));
    if (!w.empty() && w.back() == '.')
        w.pop_back();
    return UpperAz(w);
}

std::vector<std::string> FoundNames(const test::CollectSink& sink) {
    std::vector<std::string> out;
    for (const StoredMatch& m : sink.records)
        out.push_back(m.Kind == MatchKind::County ? m.County : m.Name);
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<std::string> Search(const std::string& dir, int type, const std::string& typed) {
    SearchQuery q;
    q.SearchType = type;
    q.SearchKey = UpperAz(typed);
    PrepareQuery(q);
    EngineState engine;
    test::CollectSink sink;
    SearchStateFile(q, Colorado, dir, engine, sink);
    return FoundNames(sink);
}

// Places sorted by their first byte, as the builder writes them.
std::string SortedStateFile(const std::vector<std::string>& counties,
                            std::vector<test::TestPlace> places) {
    std::stable_sort(places.begin(), places.end(), [](const auto& a, const auto& b) {
        return static_cast<unsigned char>(a.name[0]) < static_cast<unsigned char>(b.name[0]);
    });
    return test::StateFile(counties, places);
}

}  // namespace

// Every short form and county word of FoldRules has its example, every
// example its rule, and each example folds as it says.
TEST(FoldRules, EveryRuleHasAnExample) {
    for (const ShortForm& f : FoldRules::ShortForms) {
        const bool shown = std::any_of(std::begin(ShortFormExamples), std::end(ShortFormExamples),
                                       [&](const auto& e) { return FirstWord(e.stored) == f.Short; });
        EXPECT_TRUE(shown) << "the short form " << f.Short << " has no example";
    }
    for (const auto& e : ShortFormExamples) {
        const bool ruled =
            std::any_of(std::begin(FoldRules::ShortForms), std::end(FoldRules::ShortForms),
                        [&](const ShortForm& f) { return FirstWord(e.stored) == f.Short; });
        EXPECT_TRUE(ruled) << e.stored << " shows no rule";
        EXPECT_EQ(FoldName(e.stored), e.folded) << e.stored;
    }
    for (std::string_view w : FoldRules::CountyWords) {
        const bool shown =
            std::any_of(std::begin(CountyWordExamples), std::end(CountyWordExamples),
                        [&](const auto& e) { return FoldName(e.typed).ends_with(w); });
        EXPECT_TRUE(shown) << "the county word '" << w << "' has no example";
    }
    for (const auto& e : CountyWordExamples) {
        std::string folded = FoldName(e.typed);
        DropCountyWord(folded);
        EXPECT_EQ(folded, e.dropped) << e.typed;
    }
    std::string historical = FoldName("Oldtown (historical)");
    DropHistorical(historical);
    EXPECT_EQ(historical, "OLDTOWN");
}

// Each short form, written either way round, finds its place in the exact
// and the partial search, with its full stop or without, in any case: the
// alarms of the partial scan and the shortcut that skips folding follow the
// table.
TEST(FoldRules, EveryShortFormFindsItsPlace) {
    test::TempDir dir;
    for (const ShortForm& f : FoldRules::ShortForms) {
        const std::string title = test::TitleCase(f.Short), longTitle = test::TitleCase(f.Long);
        std::vector<test::TestPlace> places;
        for (const std::string& n : {title + " Placid", std::string(f.Short) + ". Placid",
                                     longTitle + " Harbor", std::string("Placid ") + title,
                                     std::string("Zed")})
            places.push_back({n});
        dir.Write("TWS.CO", SortedStateFile({"Linn"}, places));
        using V = std::vector<std::string>;
        const std::string shortPlacid = title + " Placid", dotted = std::string(f.Short) + ". Placid";
        V both{shortPlacid, dotted};
        std::sort(both.begin(), both.end());
        const std::string longForm(f.Long);
        EXPECT_EQ(Search(dir.path, CityExact, longForm + " PLACID"), both) << f.Short;
        EXPECT_EQ(Search(dir.path, CityPartial, longForm + " PL"), both) << f.Short;
        EXPECT_EQ(Search(dir.path, CityPartial, longForm.substr(1) + " PLA"), both) << f.Short;
        EXPECT_EQ(Search(dir.path, CityPartial, "PLACID " + longForm), V{"Placid " + title})
            << f.Short;
        EXPECT_EQ(Search(dir.path, CityExact, std::string(f.Short) + ". HARBOR"),
                  V{longTitle + " Harbor"})
            << f.Short;
    }
}

// Each county word of FoldRules is dropped from a typed county name by every
// county search, and only by them.
TEST(FoldRules, CountyWordsDropFromTypedCountyNames) {
    test::TempDir dir;
    dir.Write("TWS.CO", SortedStateFile({"Linn", "Otero"}, {{"Linnton", 1}, {"Rocky Ford", 2}}));
    using V = std::vector<std::string>;
    for (std::string_view w : FoldRules::CountyWords) {
        const std::string typed = "Linn" + std::string(w);
        EXPECT_EQ(Search(dir.path, CountyExact, typed), V{"Linn"}) << w;
        EXPECT_EQ(Search(dir.path, CountyCities, typed), V{"Linnton"}) << w;
        EXPECT_EQ(Search(dir.path, CountyPartial, typed), V{"Linn"}) << w;
        EXPECT_EQ(Search(dir.path, CityExact, typed), V{}) << w;
    }
}

// The partial scan raises its alarm on every byte that folding changes.
TEST(FoldRules, AlarmBytesCoverEveryByteThatFolds) {
    for (int b = 0; b < 256; ++b) {
        if (FoldChangesByte(static_cast<unsigned char>(b))) {
            EXPECT_TRUE(FoldAlarmByte[b]) << b;
        }
    }
    for (const LetterFold& l : FoldRules::Letters)
        EXPECT_EQ(FoldedByte(l.Byte), l.Letters) << int{l.Byte};
    for (unsigned char d : FoldRules::Dropped) EXPECT_EQ(FoldedByte(d), "") << int{d};
    // The generated tests' words include every rule.
    const std::vector<std::string> words = test::FoldRuleWords();
    for (const ShortForm& f : FoldRules::ShortForms)
        EXPECT_NE(std::find(words.begin(), words.end(), test::TitleCase(f.Short) + "."),
                  words.end());
}

// Each trait of a search type's row shows in what its search finds: the
// historical suffix dropped, the county word dropped, places or counties.
TEST(SearchTypeInfo, EachTraitShowsInItsSearch) {
    test::TempDir dir;
    dir.Write("TWS.CO", SortedStateFile({"Linn", "Otero"},
                                        {{"Oldtown (historical)", 1}, {"Rocky Ford", 2}}));
    for (const SearchTypeInfo& t : SearchTypes) {
        if (t.Rule == NameRule::None)
            continue;
        EXPECT_EQ(InfoOf(t.Type).Type, t.Type);
        if (t.Subject == SearchSubject::PlaceNames) {
            const bool found = !Search(dir.path, t.Type, "OLDTOWN").empty();
            EXPECT_EQ(found, t.DropsHistorical || t.Rule == NameRule::Partial) << t.Type;
            continue;
        }
        const std::vector<std::string> found = Search(dir.path, t.Type, "LINN COUNTY");
        EXPECT_EQ(!found.empty(), t.DropsCountyWord) << t.Type;
        const std::vector<std::string> expected{t.MatchesPlaces ? "Oldtown (historical)" : "Linn"};
        if (!found.empty()) {
            EXPECT_EQ(found, expected) << t.Type;
        }
    }
    EXPECT_EQ(SearchTypeOfCommand("city-partial"), CityPartial);
    EXPECT_EQ(SearchTypeOfCommand(""), 0);
    EXPECT_EQ(SearchTypeOfCommand("near"), 0);
    EXPECT_EQ(InfoOf(0).Type, 0);
    EXPECT_EQ(InfoOf(SearchTypeCount + 1).Type, 0);
}

// The header as the builder writes it reads back word for word, the limits
// signed; the count loses the southern mark, a count beyond the largest
// reads as damaged, what is missing reads as zeros, and a count of zero or
// below names no county table.
TEST(StateHeader, ReadsWhatIsWritten) {
    const struct {
        int count;
        bool southern;
        StateLimits limits;
        int got;
        int countRead;
        bool hasCounties;
    } cases[] = {
        {3, false, {2400, 1800, 6000, 7200}, HeaderSize, 3, true},
        {1, false, {-5, -32768, 32767, 0}, HeaderSize, 1, true},
        {1, true, {-5, -800, 10000, 0}, HeaderSize, 1, true},
        {MaxCounties, true, {1, 2, 3, 4}, HeaderSize, MaxCounties, true},
        {0, false, {1, 2, 3, 4}, HeaderSize, 0, false},
        {-1, false, {1, 2, 3, 4}, HeaderSize, -1, false},      // every bit set
        {0x100, true, {1, 2, 3, 4}, HeaderSize, -1, false},    // beyond MaxCounties
        {5, false, {1, 2, 3, 4}, 1, 0, false},                 // the count cut short
        {5, false, {1, 2, 3, 4}, 4, 5, true},                  // limits cut short: zeros
    };
    for (const auto& c : cases) {
        std::string bytes;
        PutStateHeader(bytes, c.count, c.limits, c.southern);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(HeaderSize));
        const StateHeader h =
            DecodeStateHeader(reinterpret_cast<const uint8_t*>(bytes.data()), c.got);
        EXPECT_EQ(h.HasCounties(), c.hasCounties) << c.count << " " << c.got;
        EXPECT_EQ(h.CountyCount, c.countRead) << c.count << " " << c.got;
        if (c.got < 2)
            continue;
        EXPECT_EQ(h.Southern, c.southern || c.count < 0) << c.count;
        EXPECT_EQ(h.Limits.NorthLimit, c.limits.NorthLimit);
        EXPECT_EQ(h.Limits.SouthLimit, c.got >= 6 ? c.limits.SouthLimit : 0);
        EXPECT_EQ(h.Limits.EastLimit, c.got >= 8 ? c.limits.EastLimit : 0) << c.got;
        EXPECT_EQ(h.Limits.WestLimit, c.got >= 10 ? c.limits.WestLimit : 0);
    }
    // The test fixtures' writer and the builder's agree on the layout.
    const std::string file = test::StateFile({"Linn"}, {{"Niwot"}}, 2400, 1800, 6000, 7200);
    std::string head;
    PutStateHeader(head, 1, {2400, 1800, 6000, 7200});
    EXPECT_EQ(file.substr(0, HeaderSize), head);
}

}  // namespace ts
