/*
 * Supplies tests with small state files built byte by byte, throwaway directories to hold them and
 * a program wired to a test terminal. StateFile assembles a whole file in memory, and TempDir puts
 * it on disk and removes it at the end of its scope. ReportBytes takes a report through a real
 * save target and channel, then returns the bytes read back from disk.
 */
#include "tests/support/fixtures.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "app/colour_lists.h"
#include "platform/output_channel.h"

namespace ts::test {

namespace {

// Low byte first: 1970 is 0x07B2 and goes out as B2 07. Bits above the lower sixteen are dropped.
void PutWord(std::string& out, int v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

}  // namespace

std::string PlaceRecordBytes(const TestPlace& p) {
    std::string out = p.name;
    // The 0xFF ends the name, so a name cannot contain that byte. Birmingham takes 10 + 1 + 1 + 6
    // = 18 bytes.
    out.push_back('\xFF');
    out.push_back(static_cast<char>(p.county));
    out.append(reinterpret_cast<const char*>(p.position), 6);
    return out;
}

// Five words lead, the county count and the four bounds, so the county names start at byte 10.
// Places follow in the order given; nothing is sorted here.
std::string StateFile(const std::vector<std::string>& counties,
                      const std::vector<TestPlace>& places, int16_t north, int16_t south,
                      int16_t east, int16_t west) {
    std::string out;
    PutWord(out, static_cast<int>(counties.size()));
    PutWord(out, north);
    PutWord(out, south);
    PutWord(out, east);
    PutWord(out, west);
    for (const auto& c : counties) {
        out += c;
        out.push_back('\xFF');
    }
    for (const auto& p : places) out += PlaceRecordBytes(p);
    return out;
}

// A place's county number counts from 1 in its own state's list, so Birmingham's 2 is Jefferson.
// Springfield occurs twice in Alabama and once in Colorado, giving one name several matches within
// and across files.
void WriteAlabamaAndColorado(const TempDir& dir) {
    dir.Write("TWS.AL", StateFile({"Greene", "Jefferson"},
                                  {{"Birmingham", 2, {33, 31, 15, 86, 48, 35}},
                                   {"Springfield", 1, {32, 50, 0, 87, 50, 0}},
                                   {"Springfield", 2, {33, 40, 0, 86, 40, 0}}},
                                  1970, 1800, 5100, 5300));
    dir.Write("TWS.CO", StateFile({"Boulder", "Otero"},
                                  {{"Boulder", 1, {40, 0, 53, 105, 16, 14}},
                                   {"Niwot", 1, {40, 6, 14, 105, 10, 15}},
                                   {"Springfield", 2, {37, 24, 0, 102, 37, 0}}},
                                  2460, 2200, 6100, 6400));
}

TempDir::TempDir() {
    char tmpl[] = "/tmp/townscope-test-XXXXXX";
    // mkdtemp overwrites the X's in place, so the template has to be a writable array.
    if (!mkdtemp(tmpl))
        throw std::runtime_error("mkdtemp failed");
    path = tmpl;
}

TempDir::~TempDir() {
    if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..")
                continue;
            const std::string full = path + "/" + n;
            struct stat st {};
            // lstat does not follow links, so a link to a directory is unlinked and its target is
            // left alone.
            if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
                // A test may have taken away the directory's permissions; without them rm could
                // not empty it.
                chmod(full.c_str(), 0755);
                std::string cmd = "rm -rf '" + full + "'";
                if (std::system(cmd.c_str()) != 0) {
                }
            } else {
                unlink(full.c_str());
            }
        }
        closedir(d);
    }
    rmdir(path.c_str());
}

void TempDir::Write(const std::string& name, const std::string& bytes) const {
    std::ofstream f(path + "/" + name, std::ios::binary);
    f << bytes;
}

std::string TempDir::Read(const std::string& name) const {
    // A file that cannot be opened reads as an empty string; use Exists to tell it from an empty
    // one.
    std::ifstream f(path + "/" + name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

bool TempDir::Exists(const std::string& name) const {
    return access((path + "/" + name).c_str(), F_OK) == 0;
}

ScopedChdir::ScopedChdir(const std::string& dir) {
    char buf[4096];
    // Taken before the change of directory, for the destructor to return to; if it cannot be had,
    // "." makes that return a no-op.
    previous = getcwd(buf, sizeof buf) ? buf : ".";
    if (chdir(dir.c_str()) != 0)
        throw std::runtime_error("chdir " + dir);
}

ScopedChdir::~ScopedChdir() {
    if (chdir(previous.c_str()) != 0) {
    }
}

TestProgram::TestProgram(const std::string& dataDir) {
    p.con.terminal = &term;
    FillColourTable(p.con.ColourTable, ColourList);
    LoadTables(p.tab);
    p.run.DataDirectory = dataDir;
    // A constant date keeps dated output the same from run to run.
    p.out.FixedDate = "12-22-2026";
}

std::string TestProgram::RowTrim(int row) const {
    std::string s = Row(row);
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

std::vector<std::string> FileNames(const std::string& dir) {
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (const dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir promises no order, so sorting lets tests compare the names with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReportBytes(const Program& p) {
    TempDir dir;
    SaveTarget target;
    int systemError = 0;
    if (ResolveSaveTarget(dir.path + "/report", target, systemError) != 0)
        throw std::runtime_error("no report file");
    OutputChannel ch;
    ReportContent r = CurrentReport(p);
    r.Date = p.out.FixedDate;
    // The steps run left to right and stop at the first failure; the channel is closed before the
    // file is read back.
    if (OpenSaveFile(ch, target) != 0 || WriteReport(r, p.run.Matches, ch) != 0 ||
        CloseChannel(ch) != 0)
        throw std::runtime_error("the report could not be written");
    return dir.Read("report");
}

}  // namespace ts::test
