#include "output/print_save.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "output/results_browser.h"
#include "tests/support/fixtures.h"
#include "ui/keys.h"

namespace ts {

using test::ScriptExhausted;
using test::TempDir;
using test::TestProgram;

namespace {

// A program with a small result, ready to save or print.
void Ready(TestProgram& t) {
    t.p.dlg.SearchType = 1;
    t.p.dlg.SearchText = "Boulder";
    t.p.menu.SelectedStatesText = " CO";
    t.p.run.ColumnHeading = std::string(80, 'H');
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

}  // namespace

// Saving twice: the second prompt offers the first name; Enter replaces the file.
TEST(SaveResults, SaveTwiceAndEsc) {
    TempDir dir;
    test::ScopedChdir here(dir.path);
    TestProgram t;
    Ready(t);
    const std::string name = "report.txt";
    t.term.Type(name + "\r");
    SaveResults(t.p);
    const std::string first = dir.Read("report.txt");
    EXPECT_NE(first.find("CO Niwot\r\n"), std::string::npos);
    EXPECT_EQ(t.p.out.SaveFileName, name + std::string(36 - name.size(), ' '));
    EXPECT_EQ(t.Row(25).substr(2, 17 + 36), "Saving data to:  " + t.p.out.SaveFileName);

    t.p.run.Matches.Lines[2] = "CO Lyons";
    Row25Peek peek(t);
    t.term.Press({KeyEnter});
    SaveResults(t.p);
    ASSERT_EQ(peek.rows.size(), 1u);
    EXPECT_EQ(peek.rows[0].substr(20, 36), t.p.out.SaveFileName)
        << "the name left-aligned in the field";
    const std::string second = dir.Read("report.txt");
    EXPECT_EQ(second.find("CO Niwot"), std::string::npos);
    EXPECT_NE(second.find("CO Lyons\r\n"), std::string::npos);

    // Esc: nothing created, the remembered name unchanged.
    t.term.Press({KeyEnd, KeyBackspace, KeyBackspace, KeyBackspace});
    t.term.Type("xyz\x1b");
    SaveResults(t.p);
    EXPECT_FALSE(dir.Exists("report.xyz"));
    EXPECT_EQ(t.p.out.SaveFileName, name + std::string(36 - name.size(), ' '));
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
        {"missing/report.txt", ""},
        {"", "Bad File Name or File Not Found"},
        {".", ""},
    };
    for (const auto& c : cases) {
        TestProgram t;
        Ready(t);
        t.p.out.SaveFileName = c.name;
        Row25Peek peek(t);
        t.term.Press({KeyEnter, 'k'});
        SaveResults(t.p);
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
        SaveResults(t.p);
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
        PrintResults(t.p);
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

// A command that refuses the job, or no printer at all: the printer message.
TEST(PrintResults, RefusedJobAndNoPrinter) {
    const std::string printerMessage = Pad("Printer is OFF, OFF-Line, or Out of Paper");
    for (const std::string& setting :
         {std::string("|cat >/dev/null; exit 3"), std::string("|exit 1"),
          std::string("/nonexistent/dir/lpt1")}) {
        TestProgram t;
        Ready(t);
        t.p.out.PrinterSetting = setting;
        Row25Peek peek(t);
        t.term.Press({'x', 'k'});
        PrintResults(t.p);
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
    PrintResults(t.p);
    setenv("PATH", path.c_str(), 1);
    ASSERT_EQ(peek.rows.size(), 1u);
    EXPECT_EQ(peek.rows[0], printerMessage);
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
        ResultsBrowser(t.p);
    } catch (const ScriptExhausted&) {
    }
    EXPECT_EQ(t.RowTrim(6), "line 19");
    EXPECT_EQ(t.Row(25).substr(0, 14), "  Active Keys:");
}

}  // namespace ts
