// One near-miss rule for tws-find and the resolver, and tws-find's outputs
// derived from the search types' rows.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <nlohmann/json.hpp>

#include "common/states.h"
#include "common/text.h"
#include "names/near_miss_rule.h"
#include "search/search_type_info.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "finder/near_miss.h"
#include "trees/resolve.h"

namespace ts {

namespace {

struct Result {
    std::string out, err;
    int status = 0;
};

Result Find(const std::string& args) {
    test::TempDir tmp;
    const std::string cmd = std::string(TWS_FIND) + " " + args + " >" + tmp.path + "/out 2>" +
                            tmp.path + "/err </dev/null";
    const int rc = std::system(cmd.c_str());
    return {tmp.Read("out"), tmp.Read("err"), WEXITSTATUS(rc)};
}

std::vector<StateRef> AllStates() {
    std::vector<StateRef> out;
    for (int i = 1; i <= StateCount; ++i) out.push_back({StateAbbreviations[i], StateNames[i]});
    return out;
}

}  // namespace

// The allowance counts the folded key's letters, not its bytes: blanks and
// full stops are no letters a person mistypes.
TEST(NearMissRule, AllowanceCountsLetters) {
    const struct {
        const char* key;
        int allowance;
    } cases[] = {
        {"", 1},          {"BOULDER", 1},     {"SPRINGFI", 1},   {"SPRINGFIE", 2},
        {"XA GRANGX", 1}, {"SAINT. X", 1},    {"LA GRANGE X", 2}, {"A B C D E F G H", 1},
        {"ABCDEFGHI", 2}, {"O'NEILL", 1},
    };
    for (const auto& c : cases) EXPECT_EQ(NearMissAllowance(c.key), c.allowance) << c.key;
}

// tws-find's suggestions and the resolver's fuzzy step follow one rule: for
// a name that neither finds exactly nor by its sound, tws-find suggests a
// place exactly when the resolver answers fuzzy.
TEST(NearMissRule, FinderAndResolveAgree) {
    const struct {
        const char* typed;
        bool nearMiss;
    } cases[] = {
        {"Xa Grangx", false},   // two edits in eight letters (nine bytes)
        {"Xa Grange", true},    {"Xlbuquerqxe", true},  // two edits in eleven letters
        {"Xoulder", true},      {"Xoulderxx", false},
    };
    const std::vector<StateRef> states = AllStates();
    for (const auto& c : cases) {
        SearchQuery q;
        q.SearchType = CityExact;
        q.SearchKey = UpperAz(c.typed);
        PrepareQuery(q);
        const bool suggested = !FindNearMisses(q, states, test::SampleDir()).empty();
        const std::vector<ResolvedPlace> answers = ResolvePlaces({{c.typed, ""}}, test::SampleDir());
        ASSERT_EQ(answers.size(), 1u);
        EXPECT_EQ(suggested, c.nearMiss) << c.typed;
        EXPECT_EQ(answers[0].how == ResolveHow::Fuzzy, c.nearMiss) << c.typed;
        EXPECT_NE(answers[0].how, ResolveHow::Exact) << c.typed;
        EXPECT_NE(answers[0].how, ResolveHow::Soundex) << c.typed;
    }
    const Result city = Find("-d " + test::SampleDir() + " city 'xa grangx'");
    EXPECT_EQ(city.status, 1);
    EXPECT_EQ(city.err, "");
}

// tws-find's help names each search of the table by its word.
TEST(TwsFind, HelpNamesEverySearchCommand) {
    const Result help = Find("--help");
    ASSERT_EQ(help.status, 0);
    std::string words;
    for (const SearchTypeInfo& t : SearchTypes)
        if (!t.FinderCommand.empty())
            words += (words.empty() ? "" : ", ") + std::string(t.FinderCommand);
    EXPECT_NE(help.out.find("TYPE: " + words + "\n"), std::string::npos) << help.out;
}

// The completion's search words and the man page's list of types are the
// table's finder commands.
TEST(TwsFind, CompletionAndManPageNameEverySearchCommand) {
    std::ifstream words(std::string(TOWNSCOPE_SOURCE_DIR) + "/completions/words.cmake");
    std::ifstream man(std::string(TOWNSCOPE_SOURCE_DIR) + "/man/tws-find.1");
    const std::string w{std::istreambuf_iterator<char>(words), {}};
    const std::string m{std::istreambuf_iterator<char>(man), {}};
    const size_t types = w.find("set(TWS_FIND_TYPES ");
    ASSERT_NE(types, std::string::npos);
    std::istringstream list(w.substr(types + 19, w.find(')', types) - types - 19));
    std::vector<std::string> offered{std::istream_iterator<std::string>(list), {}};
    // The man page's list: from "is one of" to the next request of its own.
    const size_t from = m.find("is one of\n");
    ASSERT_NE(from, std::string::npos);
    std::string listed = m.substr(from, m.find("\n.B ", from) - from);
    for (char& c : listed)
        if (c == '"' || c == ',' || c == '.' || c == '\n')
            c = ' ';
    std::istringstream manWords(listed);
    std::vector<std::string> named{std::istream_iterator<std::string>(manWords), {}};
    for (const SearchTypeInfo& t : SearchTypes) {
        if (t.FinderCommand.empty())
            continue;
        const std::string command(t.FinderCommand);
        EXPECT_NE(std::find(offered.begin(), offered.end(), command), offered.end()) << command;
        std::string roff;
        for (char c : command) roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_NE(std::find(named.begin(), named.end(), roff), named.end()) << command;
    }
}

// Several states at a time give the same records as one at a time, field by
// field: the feature ids, classes and matched names the lines do not show.
TEST(TwsFind, ParallelSearchGivesTheSameRecords) {
    const std::string d = "-d " + test::SampleDir() + " --format json ";
    for (const std::string args :
         {"city-partial an", "--limit 25 city-partial e", "county-cities jefferson",
          "-s co,ak,nm city-partial o", "city springfield", "near 400215 1051809 60"}) {
        const Result one = Find(d + "-j 1 " + args);
        ASSERT_EQ(one.status, 0) << args << one.err;
        const nlohmann::json a = nlohmann::json::parse(one.out);
        ASSERT_TRUE(a.is_array());
        ASSERT_FALSE(a.empty()) << args;
        for (int jobs : {2, 8}) {
            const Result many = Find(d + "-j " + std::to_string(jobs) + " " + args);
            const nlohmann::json b = nlohmann::json::parse(many.out);
            ASSERT_EQ(b.size(), a.size()) << args << " -j " << jobs;
            for (size_t i = 0; i < a.size(); ++i)
                for (const char* field : {"state", "name", "county", "feature_id", "feature_class",
                                          "matched_name", "name_kind", "lat_dms", "lon_dms"})
                    EXPECT_EQ(b[i].value(field, ""), a[i].value(field, ""))
                        << args << " -j " << jobs << " record " << i << " " << field;
            EXPECT_EQ(many.err, one.err) << args;
        }
        EXPECT_FALSE(a[0].value("feature_id", "").empty()) << args;
    }
}

}  // namespace ts
