// tws-find's command table: --help, the usage errors, "did you mean", the
// man page's synopsis and the completions' words all follow its rows.
#include "finder/finder_commands.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "finder/finder_options.h"
#include "tests/support/fixtures.h"
#include "tests/support/sample_data.h"

namespace ts {

using test::TempDir;

namespace {

std::string SourceFile(const std::string& path) {
    std::ifstream in(std::string(TOWNSCOPE_SOURCE_DIR) + "/" + path);
    return {std::istreambuf_iterator<char>(in), {}};
}

struct Said {
    std::string out, err;
    int status = 0;
};

Said Find(const std::string& args) {
    TempDir tmp;
    const std::string cmd =
        std::string(TWS_FIND) + " " + args + " >" + tmp.path + "/out 2>" + tmp.path + "/err";
    const int rc = std::system(cmd.c_str());
    return {tmp.Read("out"), tmp.Read("err"), WEXITSTATUS(rc)};
}

}  // namespace

// The man page's SYNOPSIS is the table's, line for line; where it is not,
// the table's is written beside the build for pasting in.
TEST(FinderCommands, ManSynopsisIsTheTable) {
    const std::string man = SourceFile("man/tws-find.1");
    const size_t from = man.find(".SH SYNOPSIS\n");
    const size_t to = man.find(".SH DESCRIPTION\n");
    ASSERT_NE(from, std::string::npos);
    ASSERT_NE(to, std::string::npos);
    const std::string synopsis = man.substr(from + 13, to - from - 13);
    if (synopsis != ManSynopsis()) {
        std::ofstream(std::string(TOWNSCOPE_BUILD_DIR) + "/tws-find.synopsis") << ManSynopsis();
        ADD_FAILURE() << "man/tws-find.1's SYNOPSIS differs from the command table's; the "
                         "table's is in "
                      << TOWNSCOPE_BUILD_DIR << "/tws-find.synopsis";
    }
}

// The completions offer the words of the table's rows, in its order, and
// no other.
TEST(FinderCommands, CompletionsOfferEveryCommand) {
    const std::string words = SourceFile("completions/words.cmake");
    const size_t at = words.find("set(TWS_FIND_TYPES ");
    ASSERT_NE(at, std::string::npos);
    std::istringstream list(words.substr(at + 19, words.find(')', at) - at - 19));
    const std::vector<std::string> offered{std::istream_iterator<std::string>(list), {}};
    EXPECT_EQ(offered, CommandWords());
}

// --help begins with the rows' usage lines; each row names options of the
// option table, each only once.
TEST(FinderCommands, HelpShowsEveryRow) {
    const Said help = Find("--help");
    ASSERT_EQ(help.status, 0);
    EXPECT_EQ(help.out.substr(0, CommandUsage().size()), CommandUsage());
    for (const FinderCommand& c : FinderCommands) {
        EXPECT_NE(CommandUsage().find(std::string(c.Word) + " " + c.Arguments), std::string::npos)
            << c.Word;
        std::vector<std::string> seen;
        for (const char* name : c.Options) {
            bool known = false;
            for (const OptionRow& o : finder_options::OptionTable) known |= name == std::string(o.longName);
            EXPECT_TRUE(known) << c.Word << ": --" << name;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), name), 0) << c.Word << ": --" << name;
            seen.emplace_back(name);
        }
    }
}

// A wrong count of words names what the command needs, from its row; a
// word that is no command names those a slip away.
TEST(FinderCommands, UsageErrorsFromTheRows) {
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        {"near 1 2", "tws-find: near needs LATITUDE LONGITUDE RADIUS\n"},
        {"near 1 2 3 4", "tws-find: near needs LATITUDE LONGITUDE RADIUS\n"},
        {"near-place x", "tws-find: near-place needs NAME RADIUS\n"},
        {"nearest 39", "tws-find: nearest needs LATITUDE LONGITUDE and at most a COUNT\n"},
        {"nearest 39 -89 5 6", "tws-find: nearest needs LATITUDE LONGITUDE and at most a COUNT\n"},
        {"resolve",
         "tws-find: resolve needs one FILE (a GEDCOM file or a list of places; - for standard "
         "input)\n"},
        {"code", "tws-find: code needs one NAME or more\n"},
        {"city", "tws-find: city needs one NAME (quote a name with blanks)\n"},
        {"county-sounds a b", "tws-find: county-sounds needs one NAME (quote a name with blanks)\n"},
        {"cty x", "tws-find: unknown search type 'cty'; did you mean city? (see --help)\n"},
        {"county-partal x",
         "tws-find: unknown search type 'county-partal'; did you mean county-partial? (see "
         "--help)\n"},
        {"neer 1 2 3", "tws-find: unknown search type 'neer'; did you mean near? (see --help)\n"},
        {"xyzzy x", "tws-find: unknown search type 'xyzzy' (see --help)\n"},
    };
    for (const auto& c : cases) {
        const Said r = Find(c.args);
        EXPECT_EQ(r.err, c.said) << c.args;
        EXPECT_EQ(r.status, 2) << c.args;
    }
}

}  // namespace ts

namespace ts {

// A tree's option given to a command whose row lacks it, or options that
// contradict each other, are a usage error in one line naming them: never
// taken in silence. Each case is refused before the data or the file is read.
TEST(FinderCommands, OptionsOutsideTheRowRefused) {
    const struct {
        const char* args;
        const char* said;
    } cases[] = {
        {"--choices c.tsv city Boston", "--choices does not go with city"},
        {"--review city Boston", "--review does not go with city"},
        {"--gedcom-out x.ged near 40 -105 5", "--gedcom-out does not go with near"},
        {"--living include resolve t.ged", "--living does not go with resolve"},
        {"--review atlas t.ged", "--review does not go with atlas"},
        {"--accept fuzzy code smith", "--accept does not go with code"},
        {"--review --format json resolve t.ged", "--review writes the review file"},
        {"--gedcom-out - --review resolve t.ged", "both write to standard output"},
        {"--choices '' resolve t.ged", "--choices needs a file name"},
        {"--gedcom-out '' resolve t.ged", "--gedcom-out needs a file name"},
    };
    for (const auto& c : cases) {
        const Said r = Find("-d /nonexistent-townscope " + std::string(c.args));
        EXPECT_EQ(r.status, 2) << c.args;
        EXPECT_NE(r.err.find(c.said), std::string::npos) << c.args << ": " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.args << ": " << r.err;
        EXPECT_EQ(r.out, "") << c.args;
    }
    // What the rows take goes on to the data (here: there is none).
    const Said taken = Find("-d /nonexistent-townscope --review --choices c.tsv resolve t.ged");
    EXPECT_NE(taken.err.find("no such directory"), std::string::npos) << taken.err;
}

}  // namespace ts
