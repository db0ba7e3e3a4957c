#pragma once
// Test support: fresh programs over a scripted terminal, state files written
// from bytes, temporary directories, and screen reading.
#include <cstdint>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/search_run.h"
#include "output/print_save.h"
#include "output/results_browser.h"
#include "tests/support/script_terminal.h"
#include "ui/quit_prompt.h"

namespace ts::test {

// Built with a sanitizer: limits on memory, descriptors and threads then
// bind its runtime as much as the program, and such tests are skipped.
#ifdef TOWNSCOPE_SANITIZED
constexpr bool UnderSanitizer = true;
#else
constexpr bool UnderSanitizer = false;
#endif


// A place record's fields; the county number and the six position bytes.
struct TestPlace {
    std::string name;
    int county = 1;
    uint8_t position[6] = {40, 0, 0, 90, 0, 0};
};

// The bytes of a state file: the header words, the county names each with
// 0xFF, the place records as given (in the given order).
std::string StateFile(const std::vector<std::string>& counties,
                      const std::vector<TestPlace>& places, int16_t north = 0, int16_t south = 0,
                      int16_t east = 0, int16_t west = 0);
std::string PlaceRecordBytes(const TestPlace& p);

struct TempDir;
// Alabama (two Springfields and Birmingham, counties Greene and Jefferson) and
// Colorado (Boulder, Niwot, Springfield; counties Boulder and Otero); the
// other states have no file.
void WriteAlabamaAndColorado(const TempDir& dir);

// A fresh directory, removed with its files when the object goes.
struct TempDir {
    std::string path;
    TempDir();
    ~TempDir();
    void Write(const std::string& name, const std::string& bytes) const;
    std::string Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
};

// Runs in another directory for its lifetime.
struct ScopedChdir {
    std::string previous;
    explicit ScopedChdir(const std::string& dir);
    ~ScopedChdir();
};

// A program with the colour list loaded, as start-up leaves it, on a script.
struct TestProgram {
    ScriptTerminal term;
    Program p;
    explicit TestProgram(const std::string& dataDir = ".");
    std::string Row(int row) const { return RowText(p.con.screen, row); }
    // Trailing blanks removed.
    std::string RowTrim(int row) const;
    int Attr(int row, int col) const { return CellAt(p.con.screen, row, col).attr; }
    int Entry(int k) const { return p.con.ColourTable[k]; }
};

// The output operations over a test program's state, as the run and the
// browser call them.
inline bool Browse(TestProgram& t) {
    return ResultsBrowser(t.p.con, t.p.out, t.p.run.Matches, CurrentReport(t.p), t.p.StartCursor);
}
inline void PrintReport(TestProgram& t) {
    PrintResults(t.p.con, t.p.out, CurrentReport(t.p), t.p.run.Matches);
}
inline bool SaveReport(TestProgram& t) {
    return SaveResults(t.p.con, t.p.out, CurrentReport(t.p), t.p.run.Matches);
}
// The names in a directory, sorted, without . and ..
std::vector<std::string> FileNames(const std::string& dir);
// The bytes of the program's report, dated as its output state says.
std::string ReportBytes(const Program& p);

// The lines of the list and browser tests: county matches of Alabama named
// "line N", so that each row says which match it shows.
inline std::string LabelledLine(int n) {
    return "Alabama          line " + std::to_string(n);
}
inline void PostLabelled(TestProgram& t, int from, int to) {
    static const StateRef alabama{"AL", "Alabama"};
    for (int i = from; i <= to; ++i) {
        const std::string county = "line " + std::to_string(i);
        MatchRecord r;
        r.Kind = MatchKind::County;
        r.State = &alabama;
        r.County = county;
        PostLine(t.p.con, t.p.run, r);
    }
}

}  // namespace ts::test
