// Journeys a user makes through the built program in a real terminal (tmux),
// on the bundled sample. A failing journey prints the screen it saw.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include "common/cp437.h"
#include "common/text.h"
#include "names/soundex.h"
#include "tests/support/fixtures.h"
#include "tests/terminal/tmux_session.h"

namespace ts::test {

namespace {

using namespace std::chrono_literals;

// The bundled sample built into state files once per test process.
const std::string& SampleDir() {
    static TempDir dir;
    static bool built = false;
    if (!built) {
        Shell(std::string(TWS_BUILD) + " -o " + dir.path + " " + TOWNSCOPE_SAMPLE +
              " >/dev/null 2>&1");
        built = true;
    }
    return dir.path;
}

struct Journey : ::testing::Test {
    std::unique_ptr<TmuxSession> tmux;
    void SetUp() override {
        if (!TmuxAvailable())
            GTEST_SKIP() << "tmux is not installed";
    }
    // The program in a fresh window, past its title screen; env goes before it
    // on the command line (VAR=value ...).
    void Start(const std::string& args = "", int cols = 80, int rows = 25,
               const std::string& env = "") {
        tmux = std::make_unique<TmuxSession>(
            SampleDir(),
            env + " " + std::string(TOWNSCOPE_BIN) + " " + args + "; echo EXITED:$?; sleep 600",
            cols, rows);
        ASSERT_TRUE(tmux->WaitFor("T O W N S C O P E")) << tmux->Screen();
        tmux->Keys("x");
        ASSERT_TRUE(tmux->WaitFor("Search Type")) << tmux->Screen();
    }
    // Waits for text or fails with the screen.
    void See(const std::string& text, std::chrono::milliseconds limit = 5000ms) {
        ASSERT_TRUE(tmux->WaitFor(text, limit)) << "waiting for \"" << text << "\" on:\n"
                                                << tmux->Screen();
    }
    std::string Row(int row) {
        const auto lines = tmux->Lines();
        return row <= static_cast<int>(lines.size()) ? lines[row - 1] : std::string();
    }
    void Quit() {
        tmux->Keys("Escape");
        See("Really want to Quit (y/N)?");
        tmux->Keys("y");
        See("EXITED:0");
    }
    // Waits until row (1-based) begins with text.
    bool WaitForRow(int row, const std::string& text) {
        const auto until = std::chrono::steady_clock::now() + 5s;
        while (std::chrono::steady_clock::now() < until) {
            if (Row(row).compare(0, text.size(), text) == 0)
                return true;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // Waits until the program waits for a key in poll(): a warning sound, during
    // which typed keys are thrown away, has then ended.
    void WaitUntilReadingKeys() {
        const int pid = tmux->ProgramPid();
        auto polling = [&] {
            std::ifstream wchan("/proc/" + std::to_string(pid) + "/wchan");
            std::string w;
            wchan >> w;
            return w.find("poll") != std::string::npos;
        };
        const auto until = std::chrono::steady_clock::now() + 3s;
        while (pid > 0 && !polling() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(10ms);
    }
    // The terminal as the program found it: normal screen, cursor visible, no keypad mode.
    void ExpectTerminalGivenBack() {
        EXPECT_EQ(tmux->Format("#{alternate_on}"), "0");
        EXPECT_EQ(tmux->Format("#{cursor_flag}"), "1");
        EXPECT_EQ(tmux->Format("#{keypad_cursor_flag}"), "0");
    }
};

// Result lines of the screen: rows 6 to 24 that hold a place line.
std::vector<std::string> PlaceLines(const std::vector<std::string>& lines) {
    std::vector<std::string> out;
    for (size_t r = 5; r < 24 && r < lines.size(); ++r)
        if (lines[r].size() > 60 && lines[r][2] == ' ' && lines[r][0] >= 'A' && lines[r][0] <= 'Z')
            out.push_back(lines[r]);
    return out;
}

}  // namespace

// An exact search over all states, browsed, then another search and quit.
TEST_F(Journey, ExactSearchBrowseAndQuit) {
    Start();
    tmux->Keys("Enter");
    See("Enter City name (exact):");
    tmux->Text("Springfield");
    tmux->Keys("Enter");
    See("Select State(s)");
    tmux->Keys("Down Enter");
    See("State List");
    tmux->Keys("Enter");
    See("Finished!");
    See("24 items found");
    EXPECT_EQ(Row(5).substr(0, 7), "St City") << tmux->Screen();
    EXPECT_EQ(Row(25).substr(0, 14), "  Active Keys:");
    EXPECT_EQ(Row(24).substr(0, 14), "WI Springfield");
    tmux->Keys("Home");
    See("AR Springfield");
    EXPECT_EQ(Row(6).substr(0, 14), "AR Springfield");
    tmux->Keys("PageDown");  // 24 lines: the next page is the last, lines 6 to 24
    ASSERT_TRUE(tmux->WaitGone("AR Springfield")) << tmux->Screen();
    EXPECT_EQ(Row(6).substr(0, 14), "KY Springfield") << tmux->Screen();
    tmux->Keys("c");  // the first line beginning with C: Colorado's Springfield
    See("CO Springfield");
    EXPECT_EQ(Row(6).substr(0, 14), "CO Springfield") << tmux->Screen();
    tmux->Keys("Enter");
    See("Esc - to Exit program");
    Quit();
    ExpectTerminalGivenBack();
}

// Soundex over the original colonies: states in table order, every name with the code.
TEST_F(Journey, SoundsLikeInTheColonies) {
    Start();
    tmux->Keys("Down Enter");
    See("Enter City name (sound):");
    tmux->Text("smith");
    tmux->Keys("Enter");
    See("Select State(s)");
    tmux->Keys("Down Down Down Down");
    See("Selected:  CT DE GA MD MA NJ NY NC PA RI SC VT VA");
    tmux->Keys("Enter Enter");
    See("Finished!");
    const auto lines = PlaceLines(tmux->Lines());
    ASSERT_FALSE(lines.empty()) << tmux->Screen();
    const std::string order = " CT DE GA MD MA NJ NY NC PA RI SC VT VA";
    size_t last = 0;
    for (const auto& l : lines) {
        std::string key = " ";
        key += l.substr(0, 2);
        const size_t at = order.find(key);
        ASSERT_NE(at, std::string::npos) << l;
        EXPECT_GE(at, last) << "states in table order: " << l;
        last = at;
        std::string name = l.substr(3, 31);
        while (!name.empty() && name.back() == ' ') name.pop_back();
        EXPECT_EQ(Soundex(UpperAz(name)), "S530") << l;
    }
}

// The sample with DC and the territories: the State List ends with them, and
// Washington over All States ends with DC's.
TEST_F(Journey, WashingtonOverAllStatesWithTheTerritories) {
    static TempDir withTerritories;
    Shell(std::string(TWS_BUILD) + " -o " + withTerritories.path + " " + TOWNSCOPE_SAMPLE + " " +
          TOWNSCOPE_TERRITORIES + " >/dev/null 2>&1");
    Start("--data " + withTerritories.path);
    tmux->Keys("Enter");
    See("Enter City name (exact):");
    tmux->Text("Washington");
    tmux->Keys("Enter");
    See("Select State(s)");
    tmux->Keys("Down Enter");
    See("State List");
    tmux->Keys("End");
    See("Virgin Islands");
    EXPECT_NE(tmux->Screen().find("Washington DC"), std::string::npos) << tmux->Screen();
    tmux->Keys("Enter");
    See("Finished!");
    EXPECT_EQ(Row(24), "DC Washington                     District of Columbia          "
                       "385342N 0770211W")
        << tmux->Screen();
    EXPECT_EQ(Row(23).substr(0, 13), "WV Washington") << tmux->Screen();
}

// Around a real town's coordinates: all states, no State List, the town among the lines.
TEST_F(Journey, AroundGivenCoordinates) {
    Start();
    tmux->Keys("Down Down Down Down Enter");
    See("Given Coordinates");
    tmux->Keys("Down Enter");
    See("Enter Coordinate (North Latitude):");
    tmux->Text("400215");
    tmux->Keys("Enter");
    See("Enter Coordinate (West Longitude):");
    tmux->Text("1051809");
    tmux->Keys("Enter");
    See("Enter radius of search (miles):");
    tmux->Text("5");
    tmux->Keys("Enter");
    See("Finished!");
    EXPECT_EQ(tmux->Screen().find("State List"), std::string::npos);
    EXPECT_NE(tmux->Screen().find("Cities within 5 miles of 400215N 1051809W"), std::string::npos);
    EXPECT_NE(tmux->Screen().find("CO Boulder"), std::string::npos) << tmux->Screen();
}

// Around a place the sample holds four times in one state: numbered lines, the
// question, a refused number, a good one, then the places around it.
TEST_F(Journey, AroundANamedPlaceChoosingTheCentre) {
    Start();
    tmux->Keys("Down Down Down Down Enter");
    See("City name");
    tmux->Keys("Enter");
    See("Enter City name (exact):");
    tmux->Text("Saint Paul");
    tmux->Keys("Enter");
    See("Enter radius of search (miles):");
    tmux->Text("10");
    tmux->Keys("Enter");
    See("State List");
    tmux->Keys("m Down Down Down Down");  // Minnesota
    See("Minnesota");
    tmux->Keys("Space");
    See("Select the desired city by number:");
    EXPECT_EQ(Row(6).substr(0, 16), "1  Saint Paul   ") << tmux->Screen();
    EXPECT_EQ(Row(9).substr(0, 4), "4  S");
    WaitUntilReadingKeys();  // keys typed during the warning sound are thrown away
    tmux->Text("9");
    ASSERT_TRUE(tmux->WaitFor("number:  9")) << tmux->Screen();
    tmux->Keys("Enter");  // there are only four: refused, and asked again
    ASSERT_TRUE(tmux->WaitGone("number:  9")) << tmux->Screen();
    See("Select the desired city by number:");
    WaitUntilReadingKeys();
    const std::string chosen = Row(8).substr(2);
    tmux->Text("3");
    tmux->Keys("Enter");
    See("Finished!", 10000ms);
    EXPECT_EQ(Row(6).substr(2), chosen) << tmux->Screen();
    EXPECT_EQ(Row(6).substr(0, 2), "MN");
    EXPECT_NE(Row(2).find("Cities within 10 miles of Saint Paul, MN"), std::string::npos)
        << tmux->Screen();
    EXPECT_NE(Row(7).find("MN "), std::string::npos) << "the places around it follow";
}

// Saving: the file holds the report of the screen's lines, row 25 says where it
// went; a missing directory is named in the system's words.
TEST_F(Journey, SaveTheResults) {
    Start();
    tmux->Keys("Enter");
    See("Enter City name (exact):");
    tmux->Text("Boulder");
    tmux->Keys("Enter Down Enter Enter");
    See("Finished!");
    tmux->Keys("M-s");
    See("Enter Filename:");
    const std::string name = "journey-save-" + std::to_string(getpid()) + ".txt";
    tmux->Text(name);
    tmux->Keys("Enter");
    See("Saved ");
    EXPECT_NE(Row(25).find("Saved "), std::string::npos);
    EXPECT_NE(Row(25).find("/" + name), std::string::npos) << "the full path: " << Row(25);
    TempDir reader;
    std::ifstream f(SampleDir() + "/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << f.rdbuf();
    const std::string saved = bytes.str();
    std::vector<std::string> screenLines = PlaceLines(tmux->Lines());
    ASSERT_FALSE(screenLines.empty());
    std::string expectedList;
    for (const auto& l : screenLines) expectedList += l + "\r\n";
    EXPECT_EQ(saved.substr(0, 28), "Search done by TOWNSCOPE on ");
    EXPECT_NE(saved.find("\r\nSearching for:  Boulder (City)\r\nIn: "), std::string::npos);
    EXPECT_NE(saved.find(std::string(80, '=') + "\r\n" + expectedList), std::string::npos) << saved;
    EXPECT_EQ(saved.size() - saved.find(expectedList), expectedList.size())
        << "the list ends the report";
    unlink((SampleDir() + "/" + name).c_str());

    tmux->Keys("M-s");
    See("Enter Filename:");
    EXPECT_EQ(Row(25).find("Saved "), std::string::npos) << "the next key ends the notice";
    tmux->Keys("Home");
    tmux->Text("no-such-dir/");
    tmux->Keys("Enter");
    ASSERT_TRUE(tmux->WaitGone("Saving data to:")) << tmux->Screen();
    WaitUntilReadingKeys();  // keys typed during the warning sound are thrown away
    const std::string esc = tmux->ScreenWithEscapes();
    const std::string lastRow = esc.substr(esc.rfind('\n', esc.size() - 2) + 1);
    EXPECT_NE(lastRow.find("\x1b[41m"), std::string::npos) << "a red bar";
    EXPECT_EQ(TrimBlanks(Row(25)), "No such file or directory") << "the system's own words";
    tmux->Keys("x");
    See("Active Keys:");
}

// The header and the help line in the colours of both lists.
TEST_F(Journey, ColoursOfBothLists) {
    Start();
    std::string esc = tmux->ScreenWithEscapes();
    EXPECT_NE(esc.find("\x1b[37m\x1b[44m\xE2\x95\x94"), std::string::npos)
        << "header: grey on blue";
    EXPECT_NE(esc.find("\x1b[97m\x1b[42m  Find exact City"), std::string::npos)
        << "help line: white on green";
    Quit();

    Start("M");
    esc = tmux->ScreenWithEscapes();
    EXPECT_EQ(esc.find("\x1b[44m"), std::string::npos) << "no blue in monochrome";
    EXPECT_NE(esc.find("\x1b[30m\x1b[47m  Find exact City"), std::string::npos)
        << "help line: black on grey";
}

// Resizes keep the screen; too small shows the notice; closing the terminal and
// Ctrl+C end the program with the terminal given back.
TEST_F(Journey, TerminalChanges) {
    Start();
    // A larger window: the screen in the middle, the rest blank.
    tmux->Resize(100, 30);
    ASSERT_TRUE(WaitForRow(3, std::string(10, ' ') + "\xE2\x95\x94")) << tmux->Screen();
    EXPECT_EQ(TrimBlanks(Row(1)), "");
    EXPECT_EQ(Row(27).substr(0, 10), std::string(10, ' '));
    EXPECT_NE(Row(27).find("Find exact City spelling"), std::string::npos) << tmux->Screen();
    // 24 rows: grid rows 2 to 25, the top border left out; everything works.
    tmux->Resize(80, 24);
    ASSERT_TRUE(WaitForRow(1, "\xE2\x95\x91 Esc - to Exit program")) << tmux->Screen();
    EXPECT_NE(Row(24).find("Find exact City spelling"), std::string::npos) << tmux->Screen();
    tmux->Keys("Down");
    See("Find Soundex match");
    tmux->Keys("Up");
    See("Find exact City spelling");
    // Too small: the notice, keys thrown away (Esc y would quit unseen), Ctrl+C quits.
    tmux->Resize(70, 20);
    See("needs a terminal of 80 x 24");
    See("this one is 70 x 20");
    See("Ctrl+C quits");
    tmux->Keys("Escape");
    tmux->Keys("y");
    WaitUntilReadingKeys();
    tmux->Resize(80, 25);
    See("Search Type");
    EXPECT_EQ(tmux->Screen().find("EXITED"), std::string::npos)
        << "keys at the notice act on nothing";
    EXPECT_NE(Row(25).find("Find exact City spelling"), std::string::npos);
    EXPECT_EQ(Row(25).find("Really want to Quit"), std::string::npos);

    tmux->Keys("C-c");
    See("EXITED:");
    ExpectTerminalGivenBack();

    Start();
    const int pid = tmux->ProgramPid();
    ASSERT_GT(pid, 0);
    tmux->Kill();
    // Gone, or ended and waiting to be reaped by whoever inherited it.
    auto running = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        return !s.empty() && s[s.rfind(')') + 2] != 'Z';
    };
    const auto until = std::chrono::steady_clock::now() + 1s;
    while (running() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(running()) << "the program outlived its terminal";
}

// A print command that never ends does not hold the program: SIGTERM ends it
// at once, and its command with it. The command inherits no descriptor of the
// program's own: only its standard input, output and error.
TEST_F(Journey, PrintCommandsAndSignals) {
    TempDir out;
    const std::string fds = out.path + "/fds";
    // Boulder in all states, printed, the form feed declined.
    auto printBoulder = [&] {
        tmux->Keys("Enter");
        See("Enter City name (exact):");
        tmux->Text("Boulder");
        tmux->Keys("Enter Down Enter Enter");
        See("Finished!");
        tmux->Keys("M-p");
        See("Press F to form feed");
        tmux->Keys("x");
    };
    Start("", 80, 25, "TOWNSCOPE_PRINTER='|ls /proc/self/fd >" + fds + "'");
    printBoulder();
    See("Active Keys:");
    std::ifstream listed(fds);
    std::string names((std::istreambuf_iterator<char>(listed)), std::istreambuf_iterator<char>());
    EXPECT_EQ(names, "0\n1\n2\n3\n") << "3 is ls's own look at the directory";
    Quit();

    // A sleep no other process runs: its length names it.
    const std::string marker = "sleep 1000." + std::to_string(getpid());
    const std::string findCommand = "pgrep -f '^" + marker + "$'";
    Start("", 80, 25, "TOWNSCOPE_PRINTER='|" + marker + "'");
    printBoulder();
    const int pid = tmux->ProgramPid();
    ASSERT_GT(pid, 0);
    // The program now waits for its command to end, and says so.
    See(" Printing!  Esc cancels");
    EXPECT_FALSE(Shell(findCommand).empty()) << "the command is still running";
    kill(pid, SIGTERM);
    See("EXITED:143", 2000ms);
    ExpectTerminalGivenBack();
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!Shell(findCommand).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Shell(findCommand).empty()) << "the print command ended with the program";
}

// A print command that never ends is left with Esc: the wait notice, then
// the printer message after Esc, a key, and the results as they were; the
// command has gone.
TEST_F(Journey, EscLeavesAPrintCommandThatNeverEnds) {
    const std::string marker = "sleep 1001." + std::to_string(getpid());
    const std::string findCommand = "pgrep -f '^" + marker + "$'";
    Start("", 80, 25, "TOWNSCOPE_PRINTER='|" + marker + "'");
    tmux->Keys("Enter");
    See("Enter City name (exact):");
    tmux->Text("Boulder");
    tmux->Keys("Enter Down Enter Enter");
    See("Finished!");
    const std::string firstLine = Row(6);
    tmux->Keys("M-p");
    See("Press F to form feed");
    tmux->Keys("x");
    See(" Printing!  Esc cancels");
    EXPECT_FALSE(Shell(findCommand).empty()) << "the command runs while the notice shows";
    tmux->Keys("Escape");
    See("Printer is OFF, OFF-Line, or Out of Paper");
    WaitUntilReadingKeys();  // keys typed during the warning sound are thrown away
    tmux->Keys("k");
    See("Active Keys:");
    EXPECT_EQ(Row(6), firstLine) << "the results are kept";
    const auto until = std::chrono::steady_clock::now() + 2s;
    while (!Shell(findCommand).empty() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(Shell(findCommand).empty()) << "Esc ended the print command";
    Quit();
}

// NO_COLOR picks the monochrome list; the hidden cursor stands where screen
// readers read (the bar, the top result line); Ctrl+U clears a pre-filled
// field; Alt+S sent as a meta character (o acute) saves from the browser.
TEST_F(Journey, TerminalKindsAndKeys) {
    Start("", 80, 25, "NO_COLOR=1");
    EXPECT_EQ(tmux->ScreenWithEscapes().find("\x1b[44m"), std::string::npos)
        << "no blue with NO_COLOR";
    tmux->Keys("Down");
    See("Find Soundex match");
    EXPECT_EQ(tmux->Format("#{cursor_y},#{cursor_x}"), "6,2") << "on the bar of item 2";
    tmux->Keys("Up Enter");
    See("Enter City name (exact):");
    tmux->Text("Springfield");
    tmux->Keys("Enter Escape");
    See("Search Type Menu");
    tmux->Keys("Enter");
    See("Springfield");
    tmux->Keys("C-u");
    tmux->Text("Boulder");
    tmux->Keys("Enter");
    See("Search List");
    tmux->Keys("Down Enter Enter");
    See("Finished!");
    EXPECT_NE(Row(2).find("Boulder (City)"), std::string::npos) << "not Boulderield";
    EXPECT_EQ(tmux->Format("#{cursor_y},#{cursor_x}"), "5,0") << "on the top result line";
    tmux->Text("\xC3\xB3");
    See("Enter Filename:");
    tmux->Keys("Escape");
    See("Active Keys:");
    Quit();
}

// The mouse as the terminal reports it (X10 encoding of tmux): a click on a
// menu item moves the bar, a second click chooses; the wheel scrolls results.
TEST_F(Journey, MouseClicksAndWheel) {
    Start();
    auto mouse = [&](int button, int row, int col) {
        const std::string report = std::string("\x1b[M") + static_cast<char>(32 + button) +
                                   static_cast<char>(32 + col) + static_cast<char>(32 + row);
        tmux->Text(report);
    };
    mouse(0, 8, 5);  // press on "City - partial name"
    See("Find partial City name");
    mouse(3, 8, 5);  // release
    mouse(0, 8, 5);
    See("Enter City name (partial):");
    tmux->Text("ville");
    tmux->Keys("Enter Down Enter Enter");
    See("Finished!", 10000ms);
    tmux->Keys("Home");
    ASSERT_TRUE(tmux->WaitFor("Active Keys:")) << tmux->Screen();
    const std::string top = Row(6);
    const std::string fourth = Row(9);
    mouse(65, 12, 10);  // wheel down a notch
    ASSERT_TRUE(WaitForRow(6, fourth.substr(0, 40))) << "three lines down:\n" << tmux->Screen();
    mouse(64, 12, 10);  // and up again
    ASSERT_TRUE(WaitForRow(6, top.substr(0, 40))) << tmux->Screen();
    Quit();
}

// With TERM=xterm-256color inside tmux, Home and End come as ESC [1~ and
// ESC [4~: they still move to the start of a field and to the top and the
// end of the results, and the typed text is kept.
TEST_F(Journey, HomeAndEndUnderAnotherTerm) {
    Start("", 80, 25, "TERM=xterm-256color");
    tmux->Keys("Enter");
    See("Enter City name (exact):");
    tmux->Text("Xpringfield");
    tmux->Keys("Home");
    tmux->Text("S");
    tmux->Keys("End");
    tmux->Text("!");
    See("Springfield!");
    tmux->Keys("BSpace Enter Down Enter Enter");
    See("Finished!", 10000ms);
    See("Active Keys:");
    WaitUntilReadingKeys();
    const std::string lastPage = Row(6).substr(0, 40);
    tmux->Keys("Home");
    ASSERT_TRUE(WaitForRow(6, "AR Springfield")) << "Home: the first result\n" << tmux->Screen();
    WaitUntilReadingKeys();
    tmux->Keys("End");
    ASSERT_TRUE(WaitForRow(6, lastPage)) << "End: the last page\n" << tmux->Screen();
    EXPECT_EQ(Row(24).substr(0, 14), "WI Springfield");
    Quit();
}

// Waiting at a menu costs no processor time to speak of.
TEST_F(Journey, IdleAtAMenu) {
    Start();
    const int pid = tmux->ProgramPid();
    ASSERT_GT(pid, 0);
    auto cpuTicks = [&] {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string s((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        std::istringstream in(s.substr(s.rfind(')') + 2));
        std::string field;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && in >> field; ++i) {
            if (i == 14)
                utime = std::stoll(field);
            if (i == 15)
                stime = std::stoll(field);
        }
        return utime + stime;
    };
    const long long before = cpuTicks();
    std::this_thread::sleep_for(3s);
    EXPECT_LE(cpuTicks() - before, 3) << "clock ticks used in 3 s of waiting";
}

}  // namespace ts::test

namespace ts::test {

// Without a terminal the program says so in one line and ends with status 1.
// The program on a pseudo-terminal of its own, with the environment given:
// every byte it writes, and its exit status. Each step waits for a text in the
// output (a few seconds at most), then types its keys.
struct PtyRun {
    std::string output;
    int status = -1;
};
PtyRun OnPseudoTerminal(const std::string& env, const std::string& args,
                        const std::vector<std::pair<std::string, std::string>>& steps) {
    PtyRun run;
    int master = -1;
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid == 0) {
        const std::string cmd = "exec env " + env + " " + TOWNSCOPE_BIN + " " + args;
        execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    auto readFor = [&](const std::string& text, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (run.output.find(text) == std::string::npos &&
               std::chrono::steady_clock::now() < until) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 20) > 0) {
                char buf[4096];
                const ssize_t n = read(master, buf, sizeof buf);
                if (n <= 0)
                    return;
                run.output.append(buf, static_cast<size_t>(n));
            }
        }
    };
    for (const auto& [waitFor, keys] : steps) {
        readFor(waitFor, 5000ms);
        if (!keys.empty() && write(master, keys.data(), keys.size()) < 0)
            break;
    }
    readFor("\x01never\x01", 300ms);
    int status = 0;
    const auto until = std::chrono::steady_clock::now() + 3s;
    while (waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < until)
        readFor("\x01never\x01", 50ms);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    close(master);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// In a locale without UTF-8 no byte above 127 reaches the terminal: the boxes
// come from the terminal's line-drawing set. A terminal that cannot place the
// cursor is refused with one line.
TEST(PseudoTerminal, NoUtf8AndDumbTerminals) {
    const std::string data = "--data " + SampleDir();
    const PtyRun latin = OnPseudoTerminal("LANG=C LC_ALL=C TERM=xterm", data,
                                          {{"T O W N S C O P E", "x"},
                                           {"Search Type", "\r"},
                                           {"Enter City name", "Boulder\r"},
                                           {"Search List", "\x1bOB\r"},
                                           {"State List", "\r"},
                                           {"items found", "\x1b"},
                                           {"Quit", "y"}});
    EXPECT_EQ(latin.status, 0) << latin.output;
    EXPECT_NE(latin.output.find("items found"), std::string::npos) << "the search ran";
    size_t high = 0;
    for (unsigned char c : latin.output) high += c > 127;
    EXPECT_EQ(high, 0u) << "bytes above 127 reached the terminal";
    EXPECT_NE(latin.output.find("\x1b(0"), std::string::npos) << "the line-drawing set is used";

    const PtyRun dumb = OnPseudoTerminal("TERM=dumb", data, {});
    EXPECT_EQ(dumb.status, 1);
    EXPECT_NE(dumb.output.find("cannot place the cursor"), std::string::npos) << dumb.output;
}

// The colour codes among what the program wrote: each SGR parameter that sets
// or resets a foreground or background colour (30-49, 90-107).
std::vector<std::string> ColourCodes(const std::string& out) {
    std::vector<std::string> found;
    for (size_t at = out.find("\x1b["); at != std::string::npos; at = out.find("\x1b[", at + 1)) {
        size_t end = at + 2;
        while (end < out.size() && (std::isdigit(static_cast<unsigned char>(out[end])) ||
                                    out[end] == ';' || out[end] == ':'))
            ++end;
        if (end >= out.size() || out[end] != 'm')
            continue;
        std::stringstream params(out.substr(at + 2, end - at - 2));
        for (std::string p; std::getline(params, p, ';');) {
            const int n = p.empty() ? 0 : std::atoi(p.c_str());
            if ((n >= 30 && n <= 49) || (n >= 90 && n <= 107)) {
                found.push_back(out.substr(at + 1, end - at));
                break;
            }
        }
    }
    return found;
}

// With NO_COLOR the program sends no colour code at all, not even white on
// black, on a terminal that has 256 colours; bold and reverse still mark the
// bar and the headers. Without it the same terminal gets colours.
TEST(PseudoTerminal, NoColorSendsNoColourCodes) {
    const std::string data = "--data " + SampleDir();
    const std::vector<std::pair<std::string, std::string>> journey = {
        {"T O W N S C O P E", "x"},  {"Search Type", "\r"}, {"Enter City name", "Boulder\r"},
        {"Search List", "\x1bOB\r"}, {"State List", "\r"},  {"items found", "\x1b"},
        {"Quit", "y"}};
    const PtyRun plain = OnPseudoTerminal("NO_COLOR=1 TERM=xterm-256color", data, journey);
    EXPECT_EQ(plain.status, 0) << plain.output;
    EXPECT_NE(plain.output.find("items found"), std::string::npos) << "the search ran";
    const std::vector<std::string> codes = ColourCodes(plain.output);
    EXPECT_TRUE(codes.empty()) << codes.size() << " colour codes, the first "
                               << (codes.empty() ? "" : codes[0]);
    EXPECT_NE(plain.output.find("\x1b[0;7m"), std::string::npos) << "reverse marks the bar";

    const PtyRun coloured = OnPseudoTerminal("NO_COLOR= TERM=xterm-256color", data, journey);
    EXPECT_EQ(coloured.status, 0) << coloured.output;
    EXPECT_FALSE(ColourCodes(coloured.output).empty()) << "an empty NO_COLOR keeps the colours";
}

// A terminal type without a terminfo entry is named; so is a TERM not set.
TEST(PseudoTerminal, UnknownTerminalTypeIsNamed) {
    const std::string data = "--data " + SampleDir();
    const struct {
        const char* env;
        const char* says;
    } cases[] = {
        {"TERM=no-such-terminal-9", "cannot drive this terminal: TERM=no-such-terminal-9 is unknown"},
        {"-u TERM", "cannot drive this terminal: TERM is not set"},
        {"TERM=", "cannot drive this terminal: TERM is not set"},
    };
    for (const auto& c : cases) {
        const PtyRun run = OnPseudoTerminal(c.env, data, {});
        EXPECT_EQ(run.status, 1) << c.env << ": " << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << c.env << ": " << run.output;
    }
}

TEST(NotATerminal, SaysSoAndExits) {
    const std::string bin = std::string(TOWNSCOPE_BIN) + " --data " + SampleDir();
    const std::string out = Shell(bin + " </dev/null >/dev/null 2>&1; echo status:$?; " + bin +
                                  " </dev/null 2>&1 >/dev/null");
    EXPECT_EQ(out.substr(0, 9), "status:1\n");
    const std::string message = out.substr(9);
    EXPECT_NE(message.find("needs a terminal"), std::string::npos) << out;
    EXPECT_EQ(std::count(message.begin(), message.end(), '\n'), 1);
}

// --help and --version answer without a terminal; with no state file
// anywhere the program says where it looked, before any screen.
TEST(StartUpMessages, HelpVersionAndNoData) {
    int status = 0;
    const std::string version =
        Shell(std::string(TOWNSCOPE_BIN) + " --version </dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(version.substr(0, 10), "townscope ");
    const std::string help = Shell(std::string(TOWNSCOPE_BIN) + " --help </dev/null", &status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(help.find("--data DIR"), std::string::npos);
    // Text that cannot be written is a failure, never a quiet success.
    for (const char* option : {"--help", "--version"}) {
        const std::string full =
            Shell(std::string(TOWNSCOPE_BIN) + " " + option + " </dev/null 2>&1 >/dev/full", &status);
        EXPECT_EQ(WEXITSTATUS(status), 2) << option;
        EXPECT_EQ(full, "townscope: cannot write to standard output: No space left on device\n");
    }
    TempDir empty;
    const std::string none =
        Shell("cd " + empty.path + " && HOME=" + empty.path + " XDG_DATA_HOME= XDG_DATA_DIRS=" +
                  empty.path + "/share TOWNSCOPE_DATA= " + TOWNSCOPE_BIN + " 2>&1 </dev/null",
              &status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(none.find("no state files (TWS.*) in ., " + empty.path + "/.local/share/townscope, " +
                        empty.path + "/share/townscope"),
              std::string::npos)
        << none;
    EXPECT_NE(none.find("tws-build"), std::string::npos);
    EXPECT_EQ(std::count(none.begin(), none.end(), '\n'), 1);
}

}  // namespace ts::test

namespace ts::test {

// The command line the GNU way: an unknown option or a word other than M is
// a usage error with status 2, before any screen; --data=DIR and -d DIR
// name the data directory.
TEST(StartUpMessages, CommandLineErrors) {
    const struct {
        const char* args;
        int status;
        const char* says;
    } cases[] = {
        {"--bogus", 2, "unknown option --bogus"},
        {"extra words", 2, "unexpected word 'extra'"},
        {"M M", 2, "unexpected word 'M'"},
        {"--data", 2, "option --data needs a value"},
        {"--help=yes", 2, "option --help takes no value"},
        {"--data=/nonexistent-townscope m", 1, "townscope: no such directory: /nonexistent-townscope"},
        {"-d /nonexistent-townscope", 1, "townscope: no such directory: /nonexistent-townscope"},
        {"-d /proc/self/status", 1, "townscope: not a directory: /proc/self/status"},
        {"-d /", 1, "townscope: no state files (TWS.*) in /;"},
    };
    for (const auto& c : cases) {
        int status = 0;
        const std::string out =
            Shell(std::string(TOWNSCOPE_BIN) + " " + c.args + " 2>&1 </dev/null", &status);
        EXPECT_EQ(WEXITSTATUS(status), c.status) << c.args << ": " << out;
        EXPECT_NE(out.find(c.says), std::string::npos) << c.args << ": " << out;
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 1) << c.args << ": " << out;
    }
}

}  // namespace ts::test

namespace ts::test {

// A data directory that is not there, or is no directory, is refused in the
// same words by the program and the finder, before any screen or search.
TEST(StartUpMessages, NoSuchDataDirectoryAlike) {
    const struct {
        const char* dir;
        const char* says;
    } cases[] = {{"/nonexistent-townscope", "no such directory: "},
                 {"/etc/passwd", "not a directory: "},
                 {"/dev/zero", "not a directory: "}};
    for (const auto& c : cases) {
        const std::string dir = c.dir;
        int status = 0;
        const std::string program =
            Shell(std::string(TOWNSCOPE_BIN) + " --data " + dir + " 2>&1 </dev/null", &status);
        EXPECT_EQ(WEXITSTATUS(status), 1) << program;
        const std::string finder =
            Shell(std::string(TWS_FIND) + " --data " + dir + " city Boulder 2>&1 </dev/null", &status);
        EXPECT_EQ(WEXITSTATUS(status), 2) << finder;
        EXPECT_EQ(program, "townscope: " + std::string(c.says) + dir + "\n");
        EXPECT_EQ(finder, "tws-find: " + std::string(c.says) + dir + "\n");
    }
}

}  // namespace ts::test
