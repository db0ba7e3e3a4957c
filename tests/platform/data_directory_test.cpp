#include "platform/data_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>

#include "tests/support/fixtures.h"

namespace ts {

namespace {

// Sets environment variables for a scope and puts them back after it.
struct ScopedEnv {
    std::vector<std::pair<std::string, std::string>> saved;
    std::vector<bool> had;
    void Set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? old : "");
        had.push_back(old != nullptr);
        if (value.empty())
            unsetenv(name.c_str());
        else
            setenv(name.c_str(), value.c_str(), 1);
    }
    ~ScopedEnv() {
        for (size_t i = saved.size(); i-- > 0;)
            if (had[i])
                setenv(saved[i].first.c_str(), saved[i].second.c_str(), 1);
            else
                unsetenv(saved[i].first.c_str());
    }
};

}  // namespace

// The order: the command line, TOWNSCOPE_DATA, the current directory when it
// holds a state file, XDG_DATA_HOME, each directory of XDG_DATA_DIRS.
TEST(DataDirectory, TheOrderOfThePlacesLookedAt) {
    test::TempDir root;
    for (const char* d :
         {"/cwd", "/home", "/home/townscope", "/a", "/a/townscope", "/b", "/b/townscope", "/named"})
        mkdir((root.path + d).c_str(), 0755);
    root.Write("b/townscope/TWS.CO", "x");
    test::ScopedChdir here(root.path + "/cwd");
    ScopedEnv env;
    env.Set("TOWNSCOPE_DATA", "");
    env.Set("XDG_DATA_HOME", root.path + "/home");
    env.Set("XDG_DATA_DIRS", root.path + "/a:" + root.path + "/b");

    DataDirectoryChoice c = FindDataDirectory("");
    EXPECT_EQ(c.directory, root.path + "/b/townscope") << "the first that holds a state file";
    EXPECT_EQ(c.searched,
              (std::vector<std::string>{".", root.path + "/home/townscope",
                                        root.path + "/a/townscope", root.path + "/b/townscope"}));
    root.Write("home/townscope/TWS.AL", "x");
    EXPECT_EQ(FindDataDirectory("").directory, root.path + "/home/townscope");
    root.Write("cwd/TWS.AK", "x");
    EXPECT_EQ(FindDataDirectory("").directory, ".");
    env.Set("TOWNSCOPE_DATA", root.path + "/named");
    EXPECT_EQ(FindDataDirectory("").directory, root.path + "/named") << "named, even if empty";
    EXPECT_EQ(FindDataDirectory(root.path + "/a").directory, root.path + "/a");

    env.Set("TOWNSCOPE_DATA", "");
    env.Set("XDG_DATA_DIRS", "");
    unlink((root.path + "/cwd/TWS.AK").c_str());
    unlink((root.path + "/home/townscope/TWS.AL").c_str());
    c = FindDataDirectory("");
    EXPECT_TRUE(c.directory.empty());
    EXPECT_EQ(c.searched.back(), "/usr/share/townscope") << "the default XDG_DATA_DIRS";
}

// A relative XDG_DATA_HOME or XDG_DATA_DIRS entry is ignored: the data home
// falls back to ~/.local/share, the data dirs to their default when none is left.
TEST(DataDirectory, RelativeXdgPathsAreIgnored) {
    test::TempDir root;
    test::ScopedChdir here(root.path);
    ScopedEnv env;
    env.Set("TOWNSCOPE_DATA", "");
    env.Set("HOME", root.path);
    const struct {
        const char* dataHome;
        std::string dataDirs;
        std::vector<std::string> searched;
    } cases[] = {
        {"share", "rel:/abs::other/x",
         {".", root.path + "/.local/share/townscope", "/abs/townscope"}},
        {"./share", "rel", {".", root.path + "/.local/share/townscope",
                            "/usr/local/share/townscope", "/usr/share/townscope"}},
        {"/data", "/abs", {".", "/data/townscope", "/abs/townscope"}},
    };
    for (const auto& c : cases) {
        env.Set("XDG_DATA_HOME", c.dataHome);
        env.Set("XDG_DATA_DIRS", c.dataDirs);
        EXPECT_EQ(FindDataDirectory("").searched, c.searched) << c.dataHome << " " << c.dataDirs;
    }
    mkdir((root.path + "/share").c_str(), 0755);
    mkdir((root.path + "/share/townscope").c_str(), 0755);
    root.Write("share/townscope/TWS.CO", "x");
    env.Set("XDG_DATA_HOME", "share");
    EXPECT_TRUE(FindDataDirectory("").directory.empty()) << "not the relative share/townscope";
}

// The no-data message names every place looked at and points at tws-build(1);
// run from a checkout whose build made the sample's state files, it names
// them too, unless the user named a directory.
TEST(DataDirectory, NoStateFilesMessage) {
    const std::string plain =
        "no state files (TWS.*) in ., /a/townscope; build them from GNIS text with tws-build "
        "(see tws-build(1)), or name their directory with --data DIR or TOWNSCOPE_DATA";
    const std::string hint =
        "; the sample's are in build/share/townscope (--data build/share/townscope)";
    const struct {
        const char* builtFile;  // made under build/share/townscope, or none
        bool named;
        bool hinted;
    } cases[] = {{nullptr, false, false},
                 {"TWS.CO", false, true},
                 {"TWS.CO", true, false},
                 {"TWS.TXT", false, false}};
    for (const auto& c : cases) {
        test::TempDir checkout;
        test::ScopedChdir here(checkout.path);
        if (c.builtFile) {
            mkdir("build", 0755);
            mkdir("build/share", 0755);
            mkdir("build/share/townscope", 0755);
            checkout.Write(std::string("build/share/townscope/") + c.builtFile, "x");
        }
        DataDirectoryChoice choice;
        choice.searched = {".", "/a/townscope"};
        choice.named = c.named;
        EXPECT_EQ(NoStateFilesMessage(choice), plain + (c.hinted ? hint : ""))
            << (c.builtFile ? c.builtFile : "no build") << (c.named ? ", named" : "");
    }
}

// What keeps a directory from being read, in the words every program uses.
TEST(DataDirectory, DataDirectoryProblem) {
    test::TempDir root;
    root.Write("TWS.CO", "x");
    root.Write("a-file", "x");
    mkdir((root.path + "/empty").c_str(), 0755);
    test::ScopedChdir here(root.path + "/empty");
    const struct {
        std::string directory;
        bool named;
        std::string says;  // the start of the message; empty for none
    } cases[] = {
        {root.path, true, ""},
        {root.path, false, ""},
        {"/nonexistent-townscope", true, "no such directory: /nonexistent-townscope"},
        {root.path + "/a-file", true, "not a directory: " + root.path + "/a-file"},
        {"/dev/zero", true, "not a directory: /dev/zero"},
        {root.path + "/empty", true, "no state files (TWS.*) in " + root.path + "/empty;"},
        {"", false, "no state files (TWS.*) in .;"},
    };
    for (const auto& c : cases) {
        DataDirectoryChoice choice;
        choice.directory = c.directory;
        choice.named = c.named;
        choice.searched = {c.directory.empty() ? "." : c.directory};
        const std::string problem = DataDirectoryProblem(choice);
        if (c.says.empty())
            EXPECT_EQ(problem, "") << c.directory;
        else
            EXPECT_EQ(problem.substr(0, c.says.size()), c.says) << c.directory;
    }
}

// Only a file named TWS. and one of the abbreviations of the StateTable (the
// 50, DC and the territories), in capitals, makes a directory hold state
// files: other TWS.* names do not.
TEST(DataDirectory, OnlyStateFileNamesCount) {
    const struct {
        const char* name;
        bool counts;
    } cases[] = {
        {"TWS.AL", true},   {"TWS.WY", true},  {"TWS.TXT", false}, {"TWS.AL.idx", false},
        {"TWS.XX", false},  {"TWS.al", false}, {"TWS.", false},    {"TWS.A", false},
        {"TWS.ALX", false}, {"tws.AL", false}, {"TWS.DC", true},   {".TWS.AL.x1", false},
        {"TWS.PR", true},   {"TWS.MP", true},  {"TWS.UM", false},  {"TWS.FM", false},
    };
    for (const auto& c : cases) {
        test::TempDir dir;
        dir.Write(c.name, "x");
        EXPECT_EQ(HoldsStateFiles(dir.path), c.counts) << c.name;
    }
    // The current directory with only a TWS.TXT is passed over for the next.
    test::TempDir root;
    mkdir((root.path + "/cwd").c_str(), 0755);
    mkdir((root.path + "/home").c_str(), 0755);
    mkdir((root.path + "/home/townscope").c_str(), 0755);
    root.Write("cwd/TWS.TXT", "x");
    root.Write("home/townscope/TWS.CO", "x");
    test::ScopedChdir here(root.path + "/cwd");
    ScopedEnv env;
    env.Set("TOWNSCOPE_DATA", "");
    env.Set("XDG_DATA_HOME", root.path + "/home");
    EXPECT_EQ(FindDataDirectory("").directory, root.path + "/home/townscope");
}

}  // namespace ts
