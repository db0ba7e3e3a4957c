// Each program's --help comes from its option table; the man page and the
// shell completions must name every option of it, and name no other.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/program_options.h"
#include "common/command_line.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"
#include "builder/builder_options.h"
#include "output/finder_formats.h"
#include "finder/finder_options.h"

namespace ts::test {

namespace {

struct HelpOption {
    std::string longName;
    char shortName = 0;
};

// What a command writes on its standard output.
std::string OutputOf(const std::string& command) {
    TempDir tmp;
    const std::string cmd = command + " >" + tmp.path + "/out 2>/dev/null </dev/null";
    if (std::system(cmd.c_str()) != 0)
        return std::string();
    return tmp.Read("out");
}

std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// The options of the "Options:" part of --help: "  -d, --data DIR" or
// "  --report" at the start of a line.
std::vector<HelpOption> OptionsOfHelp(const std::string& help) {
    std::vector<HelpOption> out;
    const std::regex line("^  (-([A-Za-z0-9]), )?--([a-z0-9-]+)");
    std::istringstream in(help.substr(help.find("Options:\n")));
    for (std::string l; std::getline(in, l);) {
        std::smatch m;
        if (std::regex_search(l, m, line))
            out.push_back({m[3], m[2].matched ? m[2].str()[0] : '\0'});
    }
    return out;
}

// The long options a text names, as the pattern finds them.
std::set<std::string> LongNamesIn(const std::string& text, const std::regex& pattern,
                                  bool roff) {
    std::set<std::string> names;
    for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i) {
        std::string name = (*i)[1];
        if (roff)
            name = std::regex_replace(name, std::regex(R"(\\-)"), "-");
        names.insert(name);
    }
    return names;
}

// The man page writes a hyphen as \-.
std::string RoffName(const std::string& name) {
    return std::regex_replace(name, std::regex("-"), R"(\-)");
}

// The completion files of a program that the build made or the tree holds:
// bash's, and zsh's and fish's where there are.
std::vector<std::string> CompletionFiles(const std::string& program) {
    std::vector<std::string> found;
    const std::string built = std::string(TOWNSCOPE_BINARY_DIR) + "/completions/";
    for (const std::string& path :
         {built + "bash/" + program, built + "zsh/_" + program, built + "fish/" + program + ".fish"})
        if (!FileText(path).empty())
            found.push_back(path);
    if (found.empty())
        found.push_back(std::string(TOWNSCOPE_SOURCE_DIR) + "/completions/" + program);
    return found;
}

// Whether a completion names the option: --name or fish's -l name, and its
// short form as -x or fish's -s x.
bool Names(const std::string& completion, const HelpOption& o) {
    const bool longNamed = std::regex_search(
        completion, std::regex("(--" + o.longName + "|-l '?" + o.longName + ")($|[^a-z0-9-])"));
    const std::string x(1, o.shortName);
    const bool shortNamed =
        o.shortName == 0 ||
        std::regex_search(completion,
                          std::regex("(^|[^-A-Za-z0-9])(-" + x + "|-s '?" + x + ")($|[^A-Za-z0-9])"));
    return longNamed && shortNamed;
}

// The text without its comment lines, which may speak of options in general.
std::string WithoutComments(const std::string& text) {
    return std::regex_replace(text, std::regex("(^|\n)[ \t]*#[^\n]*"), "$1");
}

const struct {
    const char* program;
    const char* binary;
    const std::vector<OptionRow>* table;
} Programs[] = {
    {"townscope", TOWNSCOPE_BIN, &program_options::OptionTable},
    {"tws-find", TWS_FIND, &finder_options::OptionTable},
    {"tws-build", TWS_BUILD, &builder_options::OptionTable},
};

}  // namespace

// Every option in a program's --help is in its man page, long name and short
// one; every long option the man page names is in --help.
TEST(OptionTables, ManPagesNameEveryOptionAndNoOther) {
    for (const auto& p : Programs) {
        const std::string help = OutputOf(std::string(p.binary) + " --help");
        const std::vector<HelpOption> options = OptionsOfHelp(help);
        ASSERT_FALSE(options.empty()) << p.program << ": " << help;
        const std::string page =
            FileText(std::string(TOWNSCOPE_SOURCE_DIR) + "/man/" + p.program + ".1");
        ASSERT_FALSE(page.empty()) << p.program;
        std::set<std::string> inHelp;
        for (const HelpOption& o : options) {
            inHelp.insert(o.longName);
            EXPECT_NE(page.find(R"(\-\-)" + RoffName(o.longName)), std::string::npos)
                << p.program << ".1 lacks --" << o.longName;
            if (o.shortName) {
                EXPECT_TRUE(std::regex_search(
                    page, std::regex(std::string(R"((^|[^-A-Za-z0-9])\\-)") + o.shortName +
                                     "($|[^A-Za-z0-9])")))
                    << p.program << ".1 lacks -" << o.shortName;
            }
        }
        for (const std::string& name :
             LongNamesIn(page, std::regex(R"(\\-\\-([a-z0-9]+(\\-[a-z0-9]+)*))"), true))
            EXPECT_TRUE(inHelp.count(name)) << p.program << ".1 names --" << name
                                            << ", which --help lacks";
    }
}

// Each option heads one item of a man page's OPTIONS, not two that drift apart.
TEST(OptionTables, ManPagesDescribeEachOptionOnce) {
    for (const auto& p : Programs) {
        const std::string page =
            FileText(std::string(TOWNSCOPE_SOURCE_DIR) + "/man/" + p.program + ".1");
        const size_t from = page.find("\n.SH OPTIONS");
        ASSERT_NE(from, std::string::npos) << p.program;
        const size_t to = page.find("\n.SH ", from + 1);
        const std::string options = page.substr(from, to - from);
        std::map<std::string, int> items;
        const std::regex heading(R"(\n\.TP\n\.B[IR]? "?\\-\\-([a-z0-9]+(\\-[a-z0-9]+)*))");
        for (auto it = std::sregex_iterator(options.begin(), options.end(), heading);
             it != std::sregex_iterator(); ++it)
            ++items[(*it)[1].str()];
        EXPECT_FALSE(items.empty()) << p.program;
        for (const auto& [name, count] : items)
            EXPECT_EQ(count, 1) << p.program << ".1 describes --" << name << " " << count
                                << " times";
    }
}

// Every option in a program's --help is offered by each of its completions,
// and each completion offers no option the program lacks.
TEST(OptionTables, CompletionsOfferEveryOptionAndNoOther) {
    for (const auto& p : Programs) {
        const std::vector<HelpOption> options =
            OptionsOfHelp(OutputOf(std::string(p.binary) + " --help"));
        std::set<std::string> inHelp;
        for (const HelpOption& o : options) inHelp.insert(o.longName);
        for (const std::string& path : CompletionFiles(p.program)) {
            const std::string completion = WithoutComments(FileText(path));
            ASSERT_FALSE(completion.empty()) << path;
            for (const HelpOption& o : options)
                EXPECT_TRUE(Names(completion, o)) << path << " does not offer --" << o.longName
                                                        << (o.shortName ? " or its short form" : "");
            for (const std::string& name :
                 LongNamesIn(completion, std::regex("(?:^|[\\s\"'(|])--([a-z0-9]+(-[a-z0-9]+)*)"),
                             false))
                EXPECT_TRUE(inHelp.count(name)) << path << " offers --" << name
                                                << ", which " << p.program << " lacks";
        }
    }
}

// tws-find's formats, as its formats table has them, are each offered after
// --format by every completion of tws-find and named in its man page.
TEST(OptionTables, EveryFormatIsOfferedAndDocumented) {
    const std::string page = FileText(std::string(TOWNSCOPE_SOURCE_DIR) + "/man/tws-find.1");
    for (const FormatInfo& f : Formats) {
        EXPECT_NE(page.find(std::string(".B ") + f.Name), std::string::npos)
            << "tws-find.1 does not describe --format " << f.Name;
        for (const std::string& path : CompletionFiles("tws-find"))
            EXPECT_TRUE(std::regex_search(FileText(path),
                                          std::regex(std::string("\\b") + f.Name + "\\b")))
                << path << " does not offer --format " << f.Name;
    }
}

// --help lists each program's table, row for row in its order; every row
// has its help text, and a value's name exactly when it takes one.
TEST(OptionTables, HelpListsEveryRow) {
    for (const auto& p : Programs) {
        const std::vector<HelpOption> options =
            OptionsOfHelp(OutputOf(std::string(p.binary) + " --help"));
        ASSERT_EQ(options.size(), p.table->size()) << p.program;
        for (size_t i = 0; i < options.size(); ++i) {
            const OptionRow& row = (*p.table)[i];
            EXPECT_EQ(options[i].longName, row.longName) << p.program;
            EXPECT_EQ(options[i].shortName, row.shortName) << p.program << " --" << row.longName;
            EXPECT_TRUE(row.help && *row.help) << p.program << " --" << row.longName;
            EXPECT_EQ(row.argument != nullptr, row.takesValue) << p.program << " --" << row.longName;
            EXPECT_EQ(row.words != nullptr, row.help && std::strchr(row.help, '@') != nullptr)
                << p.program << " --" << row.longName << ": words and an @ go together";
        }
    }
}

// Every word of a row is offered by each completion of its program.
TEST(OptionTables, CompletionsOfferEveryWord) {
    for (const auto& p : Programs)
        for (const OptionRow& row : *p.table) {
            if (!row.words)
                continue;
            for (const std::string& path : CompletionFiles(p.program))
                for (const std::string& word : row.words())
                    EXPECT_TRUE(std::regex_search(FileText(path),
                                                  std::regex("(^|[^a-z0-9-])" + word + "($|[^a-z0-9-])")))
                        << path << " does not offer --" << row.longName << " " << word;
        }
}

// The words of a row are the values the program takes: each is accepted,
// and a value that is none of them is refused by its message.
TEST(OptionTables, ProgramsTakeTheWordsOfTheirRows) {
    const std::string d = "-d " + SampleDir() + " ";
    test::TempDir tree;
    tree.Write("places.txt", "Boulder, Boulder, Colorado\n");
    const struct {
        const char* option;
        std::string command;  // the word goes where the @ is
    } uses[] = {
        // code runs on what the options' parser took, before any search.
        {"format", "--format @ code smith"},
        {"sort", "--sort @ code smith"},
        {"soundex", "--soundex @ code smith"},
        // --accept is a tree's option: given to code it is refused whatever its word.
        {"accept", d + "--accept @ resolve " + tree.path + "/places.txt"},
        {"states", d + "-s @ city denver"},
    };
    for (const auto& u : uses) {
        const OptionRow* row = nullptr;
        for (const OptionRow& o : finder_options::OptionTable)
            if (u.option == std::string(o.longName))
                row = &o;
        ASSERT_TRUE(row && row->words) << u.option;
        for (const std::string& word : row->words()) {
            std::string command = u.command;
            command.replace(command.find('@'), 1, word);
            const int status = std::system((std::string(TWS_FIND) + " " + command +
                                            " >/dev/null 2>&1 </dev/null").c_str());
            EXPECT_NE(WEXITSTATUS(status), 2) << "tws-find " << command;
        }
        std::string refused = u.command;
        refused.replace(refused.find('@'), 1, "nosuchword");
        const int status = std::system(
            (std::string(TWS_FIND) + " " + refused + " >/dev/null 2>&1 </dev/null").c_str());
        EXPECT_EQ(WEXITSTATUS(status), 2) << "tws-find " << refused;
    }
}

// --help is the table: every row with its value's name, its text wrapped
// from column 25, and the words of a row where its text asks for them.
TEST(OptionTables, HelpComesFromTheTable) {
    const std::vector<OptionRow> table = {
        {"data", 'd', true, 1, "DIR", "the directory"},
        {"format", 0, true, 2, "F", "written as @",
         [] { return std::vector<std::string>{"text", "csv", "json"}; }},
        {"a-very-long-option", 0, true, 3, "VALUE",
         "a text long enough that it must be broken at a blank before the seventy-ninth "
         "column of the terminal"},
        {"report", 0, false, 4, nullptr, "the report"},
    };
    EXPECT_EQ(OptionsHelp(table),
              "  -d, --data DIR        the directory\n"
              "  --format F            written as text, csv or json\n"
              "  --a-very-long-option VALUE\n"
              "                        a text long enough that it must be broken at a blank\n"
              "                        before the seventy-ninth column of the terminal\n"
              "  --report              the report\n");
    EXPECT_TRUE(AmongWords(table[1], "csv"));
    EXPECT_FALSE(AmongWords(table[1], "xml"));
    EXPECT_FALSE(AmongWords(table[0], "DIR")) << "a value typed freely has no words";
    EXPECT_EQ(OptionById(table, 4).longName, std::string("report"));
}

}  // namespace ts::test
