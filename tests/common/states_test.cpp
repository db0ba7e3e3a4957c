// The states are one table of rows; what the programs say of them, and
// what their manuals and completions list, comes from the rows or is held
// against them here.
#include "common/states.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/tables.h"
#include "common/text.h"
#include "output/map_layout.h"
#include "tests/support/fixtures.h"

namespace ts::test {

namespace {

// One example of each alias as an old record writes it, the state it names
// first: every alias of the rows needs one, and each must name its state.
const struct {
    const char* state;
    const char* text;
} AliasExamples[] = {
    {"AL", "Ala."},
    {"AK", "Alas."},
    {"AZ", "Ariz."},
    {"AR", "Ark."},
    {"CA", "Cal."},
    {"CA", "calif"},
    {"CO", "Col."},
    {"CO", "Colo"},
    {"CT", "Conn."},
    {"DE", "Del."},
    {"FL", "Fla."},
    {"FL", "Flor."},
    {"ID", "Ida."},
    {"IL", "Ill."},
    {"IL", "Ills."},
    {"IN", "Ind."},
    {"KS", "Kan."},
    {"KS", "Kans"},
    {"KY", "Ken."},
    {"KY", "Kent."},
    {"MA", "Mass."},
    {"MI", "Mich."},
    {"MN", "Minn."},
    {"MS", "Miss."},
    {"MT", "Mont."},
    {"NE", "Neb."},
    {"NE", "Nebr."},
    {"NV", "Nev."},
    {"NM", "N.Mex."},
    {"NC", "N. Car."},
    {"ND", "N Dak"},
    {"OH", "O."},
    {"OK", "Okla."},
    {"OR", "Ore."},
    {"OR", "Oreg."},
    {"PA", "Penn."},
    {"PA", "Penna."},
    {"SC", "S.Car."},
    {"SD", "S. Dak."},
    {"TN", "Tenn."},
    {"TX", "Tex."},
    {"VA", "Virg."},
    {"WA", "Wash."},
    {"WV", "W.Va."},
    {"WI", "Wis."},
    {"WI", "Wisc."},
    {"WY", "Wyo."},
    {"DC", "Dist. Col."},
    {"DC", "District Columbia"},
    {"AS", "Territory of American Samoa"},
    {"GU", "Territory of Guam"},
    {"MP", "Northern Marianas"},
    {"MP", "C.N.M.I."},
    {"MP", "Mariana Islands"},
    {"MP", "Commonwealth of the Northern Mariana Islands"},
    {"PR", "Porto Rico"},
    {"PR", "Commonwealth of Puerto Rico"},
    {"VI", "USVI"},
};

// One example of each name a gazetteer lists a state under, as it writes it.
const struct {
    const char* state;
    const char* text;
} ListedExamples[] = {
    {"DC", "Washington DC"},
    {"DC", "washington, d.c."},
    {"MP", "COMMONWEALTH OF THE NORTHERN MARIANA ISLANDS"},
    {"PR", "Commonwealth of Puerto Rico"},
    {"VI", "U.S. Virgin Islands"},
    {"VI", "united states virgin islands"},
    {"VI", "Virgin Islands of the United States"},
    {"VI", "Virgin Islands, U.S."},
};

// The letters of a text, upper-cased.
std::string Letters(std::string_view text) {
    std::string out;
    for (char c : text)
        if (std::isalpha(static_cast<unsigned char>(c)))
            out.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    return out;
}

std::vector<std::string> Split(const char* list) {
    std::vector<std::string> out;
    ForEachListed(list, [&](std::string_view a) { out.emplace_back(a); });
    return out;
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A man page's source with its lines joined by single blanks.
std::string ManPage(const std::string& name) {
    const std::string text = FileText(std::string(TOWNSCOPE_SOURCE_DIR) + "/man/" + name);
    return std::regex_replace(text, std::regex("[ \t\n]+"), " ");
}

std::vector<std::string> Beyond50(bool lowerCase) {
    std::vector<std::string> out;
    for (int s = StateCount + 1; s <= StateTableSize; ++s)
        out.push_back(lowerCase ? LowerAz(StateAbbreviations[s]) : StateAbbreviations[s]);
    return out;
}

std::string Joined(const std::vector<std::string>& items, const std::string& between) {
    std::string out;
    for (const std::string& i : items) out += (out.empty() ? "" : between) + i;
    return out;
}

// A file the build made.
std::string BuiltFile(const std::string& path) {
    return FileText(std::string(TOWNSCOPE_BINARY_DIR) + "/" + path);
}

}  // namespace

// Old records' abbreviations and names of a state name it, however they are
// stopped, spaced and cased; each alias of the rows has its example here.
TEST(StateRows, EveryAliasHasAnExampleThatNamesItsState) {
    for (const auto& e : AliasExamples) {
        EXPECT_STREQ(StateAbbreviations[StateNamedBy(e.text)], e.state) << e.text;
        EXPECT_STREQ(StateAbbreviations[StateNamedBy(LowerAz(e.text))], e.state) << e.text;
    }
    for (int s = 1; s <= StateTableSize; ++s)
        for (const std::string& alias : Split(StateRows[s].Aliases)) {
            bool found = false;
            for (const auto& e : AliasExamples)
                found = found || (e.state == std::string(StateAbbreviations[s]) &&
                                  Letters(e.text) == Letters(alias));
            EXPECT_TRUE(found) << StateAbbreviations[s] << "'s alias \"" << alias
                               << "\" has no example in AliasExamples";
        }
}

// The names gazetteers list a state under name it, for tws-build as they
// are written (case aside) and for the resolver by their letters; each has
// its example here.
TEST(StateRows, EveryListedNameHasAnExampleThatNamesItsState) {
    for (const auto& e : ListedExamples) {
        EXPECT_STREQ(StateAbbreviations[StateOfListedName(e.text)], e.state) << e.text;
        EXPECT_STREQ(StateAbbreviations[StateNamedBy(e.text)], e.state) << e.text;
    }
    for (int s = 1; s <= StateTableSize; ++s)
        for (const std::string& listed : Split(StateRows[s].ListedAs)) {
            bool found = false;
            for (const auto& e : ListedExamples)
                found = found || (e.state == std::string(StateAbbreviations[s]) &&
                                  LowerAz(e.text) == LowerAz(listed));
            EXPECT_TRUE(found) << StateAbbreviations[s] << " listed as \"" << listed
                               << "\" has no example in ListedExamples";
        }
}

// A name, postal code, alias or listed name names its own state and no
// other, and one that has no letters names none: the order of the rows
// decides nothing. tws-build takes names and listed names only.
TEST(StateRows, EachNameCodeAndAliasNamesOneState) {
    for (int s = 1; s <= StateTableSize; ++s) {
        EXPECT_EQ(StateNamedBy(StateNames[s]), s) << StateNames[s];
        EXPECT_EQ(StateNamedBy(StateAbbreviations[s]), s) << StateAbbreviations[s];
        EXPECT_EQ(StateOfListedName(StateNames[s]), s) << StateNames[s];
        EXPECT_EQ(StateOfListedName(UpperAz(StateNames[s])), s) << StateNames[s];
        EXPECT_EQ(StateOfListedName(StateAbbreviations[s]), 0) << StateAbbreviations[s];
        for (const std::string& alias : Split(StateRows[s].Aliases)) {
            EXPECT_FALSE(Letters(alias).empty()) << StateAbbreviations[s];
            EXPECT_EQ(StateNamedBy(alias), s) << alias;
            EXPECT_EQ(StateOfListedName(alias), 0) << alias;
        }
        for (const std::string& listed : Split(StateRows[s].ListedAs)) {
            EXPECT_EQ(StateNamedBy(listed), s) << listed;
            EXPECT_EQ(StateOfListedName(listed), s) << listed;
        }
    }
    for (const char* none : {"", "...", "Germany", "New", "XX", "Pennsylva", "Co. Cork"})
        EXPECT_EQ(StateNamedBy(none), 0) << none;
    for (const char* none : {"NewYork", "Washington  DC", " Ohio", "Pennsylva", ""})
        EXPECT_EQ(StateOfListedName(none), 0) << none;
}

// The rows keep the shapes the files and screens take for granted: a
// postal code of two capitals, a FIPS code of two digits, a shown name that fits the State List's
// 16 columns beside the tick and its blank, the 50 shown by their names.
TEST(StateRows, CodesAndShownNamesFitTheirPlaces) {
    for (int s = 1; s <= StateTableSize; ++s) {
        const std::string code = StateAbbreviations[s];
        EXPECT_TRUE(code.size() == 2 && UpperAz(code) == code && Letters(code) == code) << code;
        EXPECT_EQ(StateIndexOf(LowerAz(code)), s) << code;
        const std::string fips = StateRows[s].Fips;
        EXPECT_TRUE(fips.size() == 2 && AllDigits(fips)) << code << " " << fips;
        for (int other = 1; other < s; ++other)
            EXPECT_NE(fips, StateRows[other].Fips) << code << " " << StateAbbreviations[other];
        EXPECT_LE((TwoBlanks + StateShortNames[s]).size(), 16u) << code;
        if (!IsTerritory(s)) {
            EXPECT_STREQ(StateShortNames[s], StateNames[s]) << code;
        }
    }
    EXPECT_EQ(StateIndexOf("XX"), 0);
    EXPECT_EQ(StateIndexOf("C"), 0);
}

// Each group is one item of the state group menu, its mask the rows that
// name its bit; all is every state, Select State(s) none.
TEST(StateGroups, MenuItemsAndMasksFollowTheRows) {
    Tables t;
    LoadTables(t);
    std::vector<int> items;
    for (const StateGroupRow& g : StateGroups) {
        ASSERT_GE(g.MenuItem, 2) << g.Word;
        ASSERT_LE(g.MenuItem, StateGroupItems) << g.Word;
        EXPECT_FALSE(t.StateGroupName[g.MenuItem].empty()) << g.Word;
        EXPECT_EQ(std::count(items.begin(), items.end(), g.MenuItem), 0) << g.Word;
        items.push_back(g.MenuItem);
        EXPECT_EQ(StateGroupOfWord(g.Word), &g);
        const std::string mask = StateGroupMask[g.MenuItem];
        ASSERT_EQ(mask.size(), static_cast<size_t>(StateTableSize)) << g.Word;
        for (int s = 1; s <= StateTableSize; ++s)
            EXPECT_EQ(mask[s - 1] == '1',
                      g.Members == EveryState || (StateRows[s].Groups & g.Members))
                << g.Word << " " << StateAbbreviations[s];
    }
    EXPECT_EQ(std::string(StateGroupMask[1]), std::string(StateTableSize, '0'));
    EXPECT_EQ(std::string(StateGroupMask[StateGroupOfWord("all")->MenuItem]),
              std::string(StateTableSize, '1'));
    EXPECT_EQ(StateGroupOfWord("ALL"), nullptr) << "the caller lower-cases";
    EXPECT_EQ(StateGroupOfWord("north"), nullptr);
}

// Every state is drawn in a frame of the map of the whole country, the one
// of its row's region: the middle of its outline falls inside that frame.
TEST(StateRows, EachStateLiesInTheFrameOfItsRegion) {
    StateOutlines outlines;
    std::string why;
    ASSERT_TRUE(ParseStateOutlines(FileText(TOWNSCOPE_OUTLINES), outlines, why)) << why;
    for (int s = 1; s <= StateTableSize; ++s) {
        const std::string code = StateAbbreviations[s];
        EXPECT_EQ(RegionOf(code), StateRows[s].Region) << code;
        const StateOutline* o = OutlineOf(outlines, code);
        ASSERT_NE(o, nullptr) << code << " has no outline in data/state-outlines.txt";
        const MapPoint middle{code,
                              {(o->box.west + o->box.east) / 2, (o->box.south + o->box.north) / 2}};
        // Two states of other regions, so that the map is not zoomed to one.
        const MapLayout layout = LayOutMap(outlines, {code, "AK", "HI", "CO"}, {middle}, 800, 600);
        ASSERT_FALSE(layout.zoomed);
        double x = 0, y = 0;
        EXPECT_TRUE(ProjectPlace(layout, middle, x, y)) << code << " falls outside its frame";
    }
    EXPECT_EQ(RegionOf("ak"), MapRegion::Lower48) << "the codes as the records hold them";
    EXPECT_EQ(RegionOf("ZZ"), MapRegion::Lower48);
}

// "A", "A and B", "A, B and C".
TEST(StateRows, ListsJoinedWithAnd) {
    EXPECT_EQ(JoinedWithAnd({}), "");
    EXPECT_EQ(JoinedWithAnd({"DC"}), "DC");
    EXPECT_EQ(JoinedWithAnd({"PR", "VI"}), "PR and VI");
    EXPECT_EQ(JoinedWithAnd({"AS", "GU", "MP"}), "AS, GU and MP");
}

// tws-find --help says what the rows say of the states beyond the 50 and
// the groups that take them.
TEST(StateRows, HelpFollowsTheTable) {
    TempDir tmp;
    ASSERT_EQ(std::system((std::string(TWS_FIND) + " --help >" + tmp.path + "/help").c_str()), 0);
    const std::string help = tmp.Read("help");
    EXPECT_NE(help.find(StatesHelpText()), std::string::npos) << "tws-find --help should say:\n"
                                                              << StatesHelpText() << "it says:\n"
                                                              << help;
}

// The man pages name every group and each state beyond the 50 with the
// groups that take it, as the rows have them.
TEST(StateRows, ManPagesFollowTheTable) {
    const std::string find = ManPage("tws-find.1");
    std::vector<std::string> words;
    for (const StateGroupRow& g : StateGroups) words.push_back(g.Word);
    std::string groups = ".BR " + words.front() + " \" (the default), \"";
    for (size_t i = 1; i + 1 < words.size(); ++i)
        groups += " " + words[i] + (i + 2 < words.size() ? " \", \"" : "");
    groups += " and .BR " + words.back() + " .";
    EXPECT_NE(find.find(groups), std::string::npos) << "tws-find.1 lacks: " << groups;
    const std::string beyond = ".RB ( " + Joined(Beyond50(true), " \", \" ") + " ):";
    EXPECT_NE(find.find(beyond), std::string::npos) << "tws-find.1 lacks: " << beyond;
    for (const StateGroupRow& g : StateGroups) {
        std::vector<std::string> taken;
        for (int s = StateCount + 1; s <= StateTableSize; ++s)
            if (InStateGroup(g, s))
                taken.push_back(StateAbbreviations[s]);
        if (g.Members == EveryState || taken.empty())
            continue;
        const std::regex says("\\.B " + std::string(g.Word) + " " + JoinedWithAnd(taken) + "[,.]");
        EXPECT_TRUE(std::regex_search(find, says))
            << "tws-find.1 should say that " << g.Word << " takes " << JoinedWithAnd(taken);
    }
    const std::string build = ManPage("tws-build.1");
    EXPECT_NE(build.find("(" + Joined(Beyond50(false), ", ") + ";"), std::string::npos)
        << "tws-build.1 should list " << Joined(Beyond50(false), ", ");
    const std::string screen = ManPage("townscope.1");
    for (int s = StateCount + 1; s <= StateTableSize; ++s)
        EXPECT_NE(screen.find(StateNames[s]), std::string::npos)
            << "townscope.1 should name " << StateNames[s];
}

// The shells complete -s with the rows' codes, in table order, and the
// groups' words (completions/words.cmake reads them from common/states.h).
TEST(StateRows, CompletionsFollowTheTable) {
    std::vector<std::string> codes, words;
    for (int s = 1; s <= StateTableSize; ++s) codes.push_back(LowerAz(StateAbbreviations[s]));
    for (const StateGroupRow& g : StateGroups) words.emplace_back(g.Word);
    const std::string zsh = BuiltFile("completions/zsh/_tws-find");
    EXPECT_NE(zsh.find("states=(\"" + Joined(codes, "\" \"") + "\")\n"), std::string::npos) << zsh;
    EXPECT_NE(zsh.find("groups=(\"" + Joined(words, "\" \"") + "\")\n"), std::string::npos) << zsh;
    const std::string bash = BuiltFile("completions/bash/tws-find");
    EXPECT_NE(bash.find("offered=\"" + Joined(codes, " ") + " " + Joined(words, " ") + "\""),
              std::string::npos)
        << bash;
    const std::string fish = BuiltFile("completions/fish/tws-find.fish");
    EXPECT_NE(fish.find("for state in \"" + Joined(codes, "\" \"") + "\"\n"), std::string::npos)
        << fish;
}

}  // namespace ts::test
