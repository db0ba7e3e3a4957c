#include "output/print_save.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>

#include "output/results_browser.h"
#include "tests/support/collect_sink.h"
#include "tests/support/fixtures.h"
#include "ui/keys.h"

namespace ts {

using test::ScriptExhausted;
using test::TempDir;
using test::TestProgram;

namespace {

// A program with a small result, ready to save or print.
void Ready(TestProgram& t) {
    t.p.dlg.Query.SearchType = 1;
    t.p.dlg.SearchText = "Boulder";
    t.p.menu.SelectedStatesText = " CO";
    ResetMatchList(t.p.run.Matches);
    t.p.run.Matches.Lines[1] = "CO Boulder";
    t.p.run.Matches.Lines[2] = "CO Niwot";
    t.p.run.Matches.MatchCount = 2;
}

// Row 25 at each wait for a key.
struct Row25Peek {
    std::vector<std::string> rows;
    explicit Row25Peek(TestProgram& t) {
        t.term.onWait = [this](const Screen& s) { rows.push_back(RowText(s, 25)); };
    }
};

std::string Pad(const std::string& s) {
    return s + std::string(80 - s.size(), ' ');
}

const std::string WaitNotice = Pad(" Printing!  Esc cancels");
const std::string PrinterMessage = Pad("Printer is OFF, OFF-Line, or Out of Paper");

// While the program waits on its printer: row 25 at the first poll, a
// harmless key typed at the second, Esc at the fourth.
struct EscWhileWaiting {
    int polls = 0;
    std::string notice;
    int noticeAttr = -1;
    std::string afterOtherKeys;
    EscWhileWaiting(TestProgram& t) {
        t.term.onIdlePoll = [this, &t] {
            ++polls;
            if (polls == 1) {
                notice = t.Row(25);
                noticeAttr = t.Attr(25, 1);
                t.term.typeAhead.push_back('q');
            } else if (polls == 2) {
                t.term.typeAhead.push_back(KeyEnter);
            } else if (polls == 3) {
                afterOtherKeys = t.Row(25);
                t.term.typeAhead.push_back(KeyEsc);
                t.term.onIdlePoll = nullptr;
            }
        };
    }
};

// True while the process runs (a zombie waiting for its reaper has ended).
bool Running(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    return !s.empty() && s[s.rfind(')') + 2] != 'Z';
}

}  // namespace

// Saving twice: the second prompt offers the first name; replacing the file
// is asked first, and only y replaces it. A save says where it went.
TEST(SaveResults, SaveTwiceAndEsc) {
    TempDir dir;
    test::ScopedChdir here(dir.path);
    TestProgram t;
    Ready(t);
    const std::string name = "report.txt";
    t.term.Type(name + "\r");
    EXPECT_TRUE(test::SaveReport(t));
    const std::string first = dir.Read("report.txt");
    EXPECT_NE(first.find("CO Niwot\r\n"), std::string::npos);
    EXPECT_EQ(t.p.out.SaveFileName, name + std::string(36 - name.size(), ' '));
    EXPECT_EQ(t.Row(25), Pad("  Saved 2 lines to " + dir.path + "/report.txt"));
    EXPECT_EQ(t.Attr(25, 1), t.Entry(StatusLine));

    t.p.run.Matches.Lines[2] = "CO Lyons";
    for (int answer : std::initializer_list<int>{'n', KeyEsc, KeyEnter}) {
        Row25Peek peek(t);
        t.term.Press({KeyEnter, answer});
        EXPECT_FALSE(test::SaveReport(t));
        ASSERT_EQ(peek.rows.size(), 2u);
        EXPECT_EQ(peek.rows[0].substr(20, 36), t.p.out.SaveFileName)
            << "the name left-aligned in the field";
        EXPECT_EQ(peek.rows[1], Pad(std::string(25, ' ') + "File exists. Replace it (y/N)?"));
        EXPECT_EQ(dir.Read("report.txt"), first) << "kept after " << answer;
        t.term.onWait = nullptr;
    }
    t.term.Press({KeyEnter, 'y'});
    EXPECT_TRUE(test::SaveReport(t));
    const std::string second = dir.Read("report.txt");
    EXPECT_EQ(second.find("CO Niwot"), std::string::npos);
    EXPECT_NE(second.find("CO Lyons\r\n"), std::string::npos);

    // Esc: nothing created, the remembered name unchanged.
    t.term.Press({KeyEnd, KeyBackspace, KeyBackspace, KeyBackspace});
    t.term.Type("xyz\x1b");
    test::SaveReport(t);
    EXPECT_FALSE(dir.Exists("report.xyz"));
    EXPECT_EQ(t.p.out.SaveFileName, name + std::string(36 - name.size(), ' '));
}

// A save that fails half-way leaves the old file as it was and nothing else:
// the report is written beside it and renamed over it only when whole. The
// disk fills here by a file size limit.
TEST(SaveResults, AFailedSaveKeepsTheOldFile) {
    TempDir dir;
    test::ScopedChdir here(dir.path);
    dir.Write("report.txt", "the old report\r\n");
    TestProgram t;
    Ready(t);
    for (int i = 1; i <= 200; ++i) t.p.run.Matches.Lines[i] = std::string(78, 'x');
    t.p.run.Matches.MatchCount = 200;
    struct rlimit old {};
    getrlimit(RLIMIT_FSIZE, &old);
    struct sigaction ignore {
    }, previous{};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    struct rlimit small = old;
    small.rlim_cur = 4000;
    setrlimit(RLIMIT_FSIZE, &small);
    Row25Peek peek(t);
    t.term.Type("report.txt\r");
    t.term.Press({'y', 'k'});
    EXPECT_FALSE(test::SaveReport(t));
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &previous, nullptr);
    ASSERT_FALSE(peek.rows.empty());
    EXPECT_EQ(peek.rows.back(), Pad("Disk Full"));
    EXPECT_EQ(dir.Read("report.txt"), "the old report\r\n");
    EXPECT_EQ(test::FileNames(dir.path), std::vector<std::string>{"report.txt"})
        << "no temporary file is left behind";
}

// A state file the program reads is never written, by its own name, another
// path to it, or a link (dangling or not).
TEST(SaveResults, NeverReplacesAStateFile) {
    TempDir data, work;
    data.Write("TWS.AL", "alabama");
    ASSERT_EQ(symlink((data.path + "/TWS.AL").c_str(), (work.path + "/link").c_str()), 0);
    // A link to the state file that is not there yet.
    ASSERT_EQ(symlink((data.path + "/TWS.AK").c_str(), (work.path + "/dangling-AK").c_str()), 0);
    test::ScopedChdir here(work.path);
    for (const std::string& name :
         {data.path + "/TWS.AL", "../" + data.path.substr(data.path.rfind('/') + 1) + "/TWS.AL",
          std::string("link"), data.path + "/TWS.AK", std::string("dangling-AK")}) {
        TestProgram t(data.path);
        Ready(t);
        t.p.out.DataDirectory = data.path;
        t.p.out.SaveFileName = name;
        Row25Peek peek(t);
        t.term.Press({KeyEnter, 'y', 'k'});
        EXPECT_FALSE(test::SaveReport(t)) << name;
        ASSERT_GE(peek.rows.size(), 2u) << name;
        const std::string state = name.back() == 'K' ? "AK" : "AL";
        EXPECT_EQ(peek.rows[1], Pad(" TWS." + state +
                                    " is a state data file of the program: choose another name"))
            << name;
        EXPECT_EQ(t.term.Chirps(), 1);
    }
    EXPECT_EQ(data.Read("TWS.AL"), "alabama");
    EXPECT_FALSE(data.Exists("TWS.AK"));
}

// A link of the chosen name, dangling or not, is asked about first. Only y
// saves: into the file the link leads to, written beside it, the link kept;
// a link into a directory that is not there gives the system's error.
TEST(SaveResults, ALinkIsAskedAboutFirst) {
    const std::string question = Pad(std::string(25, ' ') + "File exists. Replace it (y/N)?");
    const struct {
        std::string link, leadsTo;
        int answer;
        std::string written;  // the file the report went into, or none
        std::string message;  // the error after y, or none
    } cases[] = {
        {"live", "real.txt", 'y', "real.txt", ""},
        {"live", "real.txt", 'n', "", ""},
        {"dangling", "new.txt", 'y', "new.txt", ""},
        {"dangling", "new.txt", KeyEsc, "", ""},
        // Each relative link is read from its own directory: sub/inner names sub/t.txt.
        {"chain", "sub/inner", 'y', "sub/t.txt", ""},
        {"nowhere", "missing/x.txt", 'y', "", "No such file or directory"},
    };
    for (const auto& c : cases) {
        TempDir dir;
        test::ScopedChdir here(dir.path);
        dir.Write("real.txt", "old");
        mkdir("sub", 0755);
        ASSERT_EQ(symlink("t.txt", "sub/inner"), 0);
        ASSERT_EQ(symlink(c.leadsTo.c_str(), c.link.c_str()), 0);
        TestProgram t;
        Ready(t);
        t.p.out.SaveFileName = c.link;
        Row25Peek peek(t);
        t.term.Press({KeyEnter, c.answer, 'k'});
        const bool saved = test::SaveReport(t);
        const std::string what = c.link + " " + std::to_string(c.answer);
        EXPECT_EQ(saved, !c.written.empty()) << what;
        ASSERT_GE(peek.rows.size(), 2u) << what;
        EXPECT_EQ(peek.rows[1], question) << what;
        struct stat st {};
        ASSERT_EQ(lstat(c.link.c_str(), &st), 0) << what;
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << what << ": the link stays a link";
        if (!c.written.empty()) {
            EXPECT_NE(dir.Read(c.written).find("CO Niwot\r\n"), std::string::npos) << what;
            EXPECT_EQ(t.Row(25), Pad("  Saved 2 lines to " + dir.path + "/" + c.written)) << what;
        }
        if (c.written != "real.txt") {
            EXPECT_EQ(dir.Read("real.txt"), "old") << what;
        }
        if (c.written != "new.txt") {
            EXPECT_FALSE(dir.Exists("new.txt")) << what;
        }
        if (!c.message.empty()) {
            ASSERT_EQ(peek.rows.size(), 3u) << what;
            EXPECT_EQ(peek.rows[2], Pad(c.message)) << what;
            EXPECT_EQ(t.term.Chirps(), 1) << what;
            EXPECT_FALSE(dir.Exists("missing")) << what;
        }
        for (const std::string& folder : {dir.path, dir.path + "/sub"})
            for (const std::string& n : test::FileNames(folder))
                EXPECT_NE(n[0], '.') << what << ": no temporary file is left, " << n;
    }
}

// A FIFO with no reader, as a save target or as a state file, never holds the
// program: the save fails at once, the state's file is said to be damaged.
TEST(SaveResults, FifoNeverHangs) {
    TempDir dir;
    ASSERT_EQ(mkfifo((dir.path + "/fifo").c_str(), 0644), 0);
    TestProgram t;
    Ready(t);
    t.p.out.SaveFileName = dir.path + "/fifo";
    t.term.Press({KeyEnter, 'k'});
    EXPECT_FALSE(test::SaveReport(t));
    EXPECT_EQ(t.term.Chirps(), 1);

    ASSERT_EQ(mkfifo((dir.path + "/TWS.AL").c_str(), 0644), 0);
    EXPECT_EQ(test::SearchLines(dir.path, {"AL", "Alabama"}, 1, "X"),
              std::vector<std::string>{"TWS.AL damaged!  Alabama not searched!"});
}

// Each failure shows its message after the warning sound and waits for a key.
TEST(SaveResults, FailuresAndTheirMessages) {
    TempDir dir;
    test::ScopedChdir here(dir.path);
    mkdir("ro", 0555);
    const struct {
        std::string name;
        std::string message;
    } cases[] = {
        {"/dev/full", "Disk Full"},
        // Errors without a text of their own: the system's description.
        {"missing/report.txt", "No such file or directory"},
        {"", "Bad File Name or File Not Found"},
        {".", "Is a directory"},
    };
    for (const auto& c : cases) {
        TestProgram t;
        Ready(t);
        t.p.out.SaveFileName = c.name;
        Row25Peek peek(t);
        t.term.Press({KeyEnter, 'k'});
        test::SaveReport(t);
        ASSERT_EQ(peek.rows.size(), 2u) << c.name;
        EXPECT_EQ(peek.rows[1], Pad(c.message)) << c.name;
        EXPECT_EQ(t.Attr(25, 1), t.Entry(WarningLine));
        EXPECT_EQ(t.term.Chirps(), 1);
        EXPECT_FALSE(dir.Exists("missing"));
    }
    if (geteuid() != 0) {
        TestProgram t;
        Ready(t);
        t.p.out.SaveFileName = "ro/x";
        t.term.Press({KeyEnter, 'k'});
        test::SaveReport(t);
        EXPECT_EQ(t.term.Chirps(), 1);
        EXPECT_FALSE(dir.Exists("ro/x"));
    }
}

// Printing to a file named by the setting: the report, then a form feed after F only.
TEST(PrintResults, ToAFileWithFormFeed) {
    TempDir dir;
    for (int key : std::initializer_list<int>{'f', 'F', KeyEsc, 'x'}) {
        TestProgram t;
        Ready(t);
        t.p.out.PrinterSetting = dir.path + "/lpt1";
        unlink(t.p.out.PrinterSetting.c_str());
        Row25Peek peek(t);
        t.term.Press({key});
        test::PrintReport(t);
        ASSERT_EQ(peek.rows.size(), 1u);
        EXPECT_EQ(peek.rows[0],
                  "Press F to form feed or any other key to return" + std::string(33, ' '));
        const std::string printed = dir.Read("lpt1");
        EXPECT_EQ(printed.substr(0, 28), "Search done by TOWNSCOPE on ");
        const bool feed = key == 'f' || key == 'F';
        EXPECT_EQ(printed.back() == '\f', feed) << key;
        EXPECT_FALSE(t.p.out.PrintingFlag);
    }
}

// A save name beginning with ~/ is in the home directory, as for the
// printer; ~ elsewhere in a name is a letter like any other.
TEST(SaveResults, HomeDirectoryName) {
    TempDir home, here;
    test::ScopedChdir in(here.path);
    const char* old = getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", home.path.c_str(), 1);
    const struct {
        const char* typed;
        std::string where;
    } cases[] = {{"~/report.txt", home.path + "/report.txt"},
                 {"a~/../b~.txt", here.path + "/b~.txt"},
                 {"~report.txt", here.path + "/~report.txt"}};
    for (const auto& c : cases) {
        TestProgram t;
        Ready(t);
        t.term.Type(std::string(c.typed) + "\r");
        mkdir((here.path + "/a~").c_str(), 0755);
        EXPECT_TRUE(test::SaveReport(t)) << c.typed;
        std::ifstream written(c.where);
        EXPECT_TRUE(written.good()) << c.typed << " is not saved as " << c.where;
        EXPECT_EQ(t.Row(25), Pad("  Saved 2 lines to " + c.where)) << c.typed;
    }
    setenv("HOME", saved.c_str(), 1);
}

// Saving the result of a search that found nothing: the report is written
// (its header and one empty line) and the notice says it holds no places.
TEST(SaveResults, AnEmptyResultSaysSo) {
    TempDir dir;
    test::ScopedChdir here(dir.path);
    TestProgram t;
    Ready(t);
    ResetMatchList(t.p.run.Matches);
    t.p.run.Matches.MatchCount = 1;  // as the browser raises an empty result
    t.term.Type("empty.txt\r");
    EXPECT_TRUE(test::SaveReport(t));
    const std::string notice = "  Saved an empty report (nothing found) to " + dir.path + "/empty.txt";
    EXPECT_EQ(t.Row(25), Pad(notice.substr(0, 80)));
    const std::string report = dir.Read("empty.txt");
    EXPECT_EQ(report.substr(report.size() - 5), "=\r\n\r\n") << "the rule, then one empty line";
}

// A printer path beginning with ~/ is in the home directory.
TEST(PrintResults, HomeDirectoryPath) {
    TempDir home;
    const char* old = getenv("HOME");
    const std::string saved = old ? old : "";
    setenv("HOME", home.path.c_str(), 1);
    TestProgram t;
    Ready(t);
    t.p.out.PrinterSetting = "~/printout.txt";
    t.term.Press({'x'});
    test::PrintReport(t);
    setenv("HOME", saved.c_str(), 1);
    EXPECT_EQ(home.Read("printout.txt").substr(0, 28), "Search done by TOWNSCOPE on ");
}

// A command that refuses the job: the printer message; no print command at
// all: a message that says what to set up.
TEST(PrintResults, RefusedJobAndNoPrinter) {
    const std::string printerMessage = Pad("Printer is OFF, OFF-Line, or Out of Paper");
    for (const std::string& setting :
         {std::string("|cat >/dev/null; exit 3"), std::string("|exit 1")}) {
        TestProgram t;
        Ready(t);
        t.p.out.PrinterSetting = setting;
        Row25Peek peek(t);
        t.term.Press({'x', 'k'});
        test::PrintReport(t);
        ASSERT_FALSE(peek.rows.empty()) << setting;
        EXPECT_EQ(peek.rows.back(), printerMessage) << setting;
        EXPECT_EQ(t.term.Chirps(), 1) << setting;
        EXPECT_FALSE(t.p.out.PrintingFlag);
    }
    // No setting and no spooler on the path: no printer.
    TestProgram t;
    Ready(t);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", "/nonexistent", 1);
    Row25Peek peek(t);
    t.term.Press({'k'});
    test::PrintReport(t);
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(peek.rows.size(), 1u);
    EXPECT_EQ(peek.rows[0], Pad("No printer set up (TOWNSCOPE_PRINTER or lp)"));
    EXPECT_EQ(t.term.Chirps(), 1);
    EXPECT_FALSE(t.p.out.PrintingFlag);
}

// A printer file or device that cannot be opened is named with the reason
// and the hint that a command begins with |; a command written without its
// | ("cat > file") is not made into a file of that name.
TEST(PrintResults, AFileThatCannotBeOpenedIsNamed) {
    TempDir dir;
    const test::ScopedChdir here(dir.path);
    const struct {
        const char* setting;
        const char* row;
    } cases[] = {
        {"/nonexistent/dir/lpt1",
         "Cannot print to ...dir/lpt1: No such file or directory (a command begins with |)"},
        {"cat > file", "Cannot print to cat > file: No such file or directory (a command begins with |)"},
        {"lpr -P x | tee y",
         "Cannot print to ... | tee y: No such file or directory (a command begins with |)"},
    };
    for (const auto& c : cases) {
        TestProgram t;
        Ready(t);
        t.p.out.PrinterSetting = c.setting;
        Row25Peek peek(t);
        t.term.Press({'x'});
        test::PrintReport(t);
        ASSERT_FALSE(peek.rows.empty()) << c.setting;
        EXPECT_EQ(peek.rows.back(), Pad(c.row)) << c.setting;
        EXPECT_EQ(t.term.Chirps(), 1) << c.setting;
    }
    EXPECT_EQ(test::FileNames(dir.path), std::vector<std::string>{});
}

// A print command that never ends: row 25 says the program waits and that
// Esc cancels; other keys do nothing; Esc ends the command and all it started
// and gives the printer message, after the warning sound and before a key.
TEST(PrintResults, EscEndsACommandThatNeverEnds) {
    TempDir dir;
    TestProgram t;
    Ready(t);
    const std::string pids = dir.path + "/pids";
    t.p.out.PrinterSetting = "|echo $$ >" + pids + "; sleep 300 & echo $! >>" + pids + "; wait";
    Row25Peek peek(t);
    EscWhileWaiting esc(t);
    t.term.Press({'x', 'k'});
    const auto start = std::chrono::steady_clock::now();
    test::PrintReport(t);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(esc.notice, WaitNotice);
    EXPECT_EQ(esc.noticeAttr, t.Entry(BusyNotice));
    EXPECT_EQ(esc.afterOtherKeys, WaitNotice) << "q and Enter change nothing";
    ASSERT_EQ(peek.rows.size(), 2u);
    EXPECT_EQ(peek.rows[0].substr(0, 47), "Press F to form feed or any other key to return");
    EXPECT_EQ(peek.rows[1], PrinterMessage);
    EXPECT_EQ(t.term.Chirps(), 1);
    EXPECT_TRUE(t.term.keys.empty()) << "the message waited for its key";
    EXPECT_FALSE(t.p.out.PrintingFlag);
    std::ifstream in(pids);
    std::vector<pid_t> started;
    for (pid_t pid; in >> pid;) started.push_back(pid);
    ASSERT_EQ(started.size(), 2u) << "the shell and its sleep";
    for (pid_t pid : started) {
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
             Running(pid) && std::chrono::steady_clock::now() < until;)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_FALSE(Running(pid)) << pid;
    }
}

// A printer that takes no more of the report (a FIFO whose reader never
// reads) never blocks the program: Esc gives the write up, with the printer
// message and no form-feed offer.
TEST(PrintResults, EscEndsAWriteThatCannotGoOn) {
    TempDir dir;
    const std::string fifo = dir.path + "/lpt1";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_GE(fcntl(reader, F_SETPIPE_SZ, 4096), 0);
    TestProgram t;
    Ready(t);
    for (int i = 1; i <= 300; ++i) t.p.run.Matches.Lines[i] = std::string(78, 'x');
    t.p.run.Matches.MatchCount = 300;
    t.p.out.PrinterSetting = fifo;
    Row25Peek peek(t);
    EscWhileWaiting esc(t);
    t.term.Press({'k'});
    test::PrintReport(t);
    close(reader);
    EXPECT_EQ(esc.notice, WaitNotice);
    EXPECT_EQ(esc.afterOtherKeys, WaitNotice);
    EXPECT_EQ(peek.rows, std::vector<std::string>{PrinterMessage});
    EXPECT_EQ(t.term.Chirps(), 1);
}

// A command that ends by itself after a while prints as any other: the wait
// notice meanwhile, then the form-feed offer; no error.
TEST(PrintResults, ASlowCommandThatEnds) {
    TempDir dir;
    TestProgram t;
    Ready(t);
    t.p.out.PrinterSetting = "|sleep 0.3; cat >" + dir.path + "/out";
    Row25Peek peek(t);
    std::vector<std::string> seen;
    t.term.onIdlePoll = [&] { seen.push_back(t.Row(25)); };
    t.term.Press({'f'});
    test::PrintReport(t);
    EXPECT_EQ(peek.rows.size(), 1u);
    EXPECT_EQ(t.term.Chirps(), 0);
    EXPECT_EQ(t.p.out.LastError, 0);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), WaitNotice);
    const std::string printed = dir.Read("out");
    EXPECT_EQ(printed.substr(0, 28), "Search done by TOWNSCOPE on ");
    EXPECT_EQ(printed.back(), '\f');
}

// After a print or save, failed or not, the browser's page is the same.
TEST(ResultsBrowser, PageSurvivesPrintAndSave) {
    TempDir dir;
    TestProgram t;
    Ready(t);
    for (int i = 1; i <= 100; ++i) t.p.run.Matches.Lines[i] = "line " + std::to_string(i);
    t.p.run.Matches.MatchCount = 100;
    t.p.out.PrinterSetting = dir.path + "/lpt1";
    test::ScopedChdir here(dir.path);
    t.term.Press({KeyHome, KeyPgDn, KeyAltS});
    t.term.Type("missing/x\r");
    t.term.Press({'k', KeyAltP, 'x'});
    try {
        test::Browse(t);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(t.RowTrim(6), "line 19");
    EXPECT_EQ(t.Row(25).substr(0, 14), "  Active Keys:");
}

}  // namespace ts
