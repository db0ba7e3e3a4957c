// tws-build: turns GNIS pipe-delimited downloads into the program's state files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "common/states.h"
#include "common/text.h"
#include "search/state_file_format.h"
#include "tools/all_names.h"
#include "tools/archive_input.h"
#include "tools/gnis_reader.h"
#include "tools/line_reader.h"
#include "tools/side_file_writer.h"
#include "tools/state_file_writer.h"

namespace {

const char* const Usage =
    "usage: tws-build [-o DIR] [--class NAME]... [--all-classes] FILE...\n"
    "Builds one state file (TWS.XX) per state from GNIS pipe-delimited text\n"
    "(DomesticNames, HistoricalFeatures or NationalFile layout); an AllNames file\n"
    "adds the variant names of the places kept. FILE may be .zip (every .txt in\n"
    "it) or .gz; FILE - reads standard input.\n"
    "  -o DIR          write the files into DIR (created if missing; default .)\n"
    "  --class NAME    keep rows of this feature class (default Populated Place)\n"
    "  --all-classes   keep every row\n";

// Each data row adds one to rows and one to exactly one of the other five, so rows is their sum.
// Blank lines and the lines of AllNames files are not counted.
struct Counts {
    long long rows = 0, kept = 0, otherClass = 0, notState = 0, noPosition = 0, malformed = 0;
};

// Makes each leading part of the path in turn: "a/b/c" makes "a", "a/b" and "a/b/c". The search
// for a slash starts one past the last position, so the leading slash of "/x/y" is passed over and
// "/x" is made first.
bool MakeDirectories(const std::string& dir) {
    std::string partial;
    size_t pos = 0;
    while (pos != std::string::npos) {
        pos = dir.find('/', pos + 1);
        partial = dir.substr(0, pos);
        if (partial.empty())
            continue;
        if (mkdir(partial.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    // mkdir also gives EEXIST when the name is a plain file, so the last word is whether the whole
    // path is now a directory.
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

// Reads every input into memory before it touches the output directory, so an unreadable or
// unrecognised input ends the run with nothing written. Returns 2 for a usage error and 1 for a
// failed run.
int main(int argc, char** argv) {
    setlocale(LC_ALL, "C.UTF-8");
    std::string outDir = ".";
    ts::RowFilter filter;
    bool classGiven = false;
    std::vector<std::string> files;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "-h" || a == "--help") {
            std::fputs(Usage, stdout);
            return 0;
        } else if (a == "--version") {
            std::printf("tws-build %s\n", TOWNSCOPE_VERSION);
            return 0;
        } else if (a == "-o") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tws-build: -o needs a directory\n%s", Usage);
                return 2;
            }
            outDir = argv[++i];
        } else if (a == "--class") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "tws-build: --class needs a feature class name\n%s", Usage);
                return 2;
            }
            // The first --class drops the filter's default classes and later ones add to the list,
            // so "--class Lake --class Stream" keeps both and not the default.
            if (!classGiven)
                filter.classes.clear();
            classGiven = true;
            filter.classes.push_back(ts::LowerAz(argv[++i]));
        } else if (a == "--all-classes") {
            filter.allClasses = true;
        } else if (a.size() > 1 && a[0] == '-' && a != "-") {
            std::fprintf(stderr, "tws-build: unknown option %s\n%s", a.c_str(), Usage);
            return 2;
        } else {
            files.push_back(a);
        }
    }
    if (files.empty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    ts::RemoveTemporariesOnSignals();

    // States are numbered from 1, as in the loop that writes them; element 0 is there only so that
    // a state's number can be its index.
    std::vector<std::vector<ts::PlaceRow>> byState(ts::StateCount + 1);
    Counts counts;
    ts::NameCuts cuts;
    int namedBadRows = 0;
    const bool progress = isatty(STDERR_FILENO);

    std::vector<ts::InputPart> parts;
    if (std::string why; !ts::InputParts(files, parts, why)) {
        std::fprintf(stderr, "tws-build: %s\n", why.c_str());
        return 1;
    }
    ts::HeldNames allNames;
    std::vector<std::string> encodings;
    for (const ts::InputPart& part : parts) {
        const std::string& file = part.label;
        ts::PartStream stream;
        const int fd = ts::OpenPart(part, stream);
        struct stat st {};
        if (fd < 0 || fstat(fd, &st) != 0) {
            std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                         stream.error.empty() ? std::strerror(errno) : stream.error.c_str());
            return 1;
        }
        // Closes the descriptor on each way out of this pass, the returns and the continue
        // included. It is declared after stream, so the descriptor is closed before stream is
        // destroyed. Standard input is left open.
        struct Closer {
            int fd;
            ~Closer() {
                if (fd > STDIN_FILENO)
                    close(fd);
            }
        } closer{fd};
        // Opening a directory for reading succeeds and only the read would fail, so it is caught
        // here with a clearer message.
        if (S_ISDIR(st.st_mode)) {
            std::fprintf(stderr, "tws-build: %s: is a directory, not a GNIS text file\n",
                         file == "-" ? "standard input" : file.c_str());
            return 1;
        }
        ts::LineReader in;
        ts::StartLines(in, fd);
        std::string line;
        bool tooLong = false;
        const bool any = ts::NextLine(in, line, tooLong);
        ts::GnisColumns cols;
        std::string why;
        // AllNames is tried first, with the line already read and the reader to go on from. When
        // it is taken, its rows are in allNames and the row loop below is passed over. The inputs
        // may come in any order, since variants are matched to places only after the last part.
        if (any && !tooLong && ts::ReadAllNames(line, in, allNames)) {
            if (in.readError || !ts::FinishPart(stream, why)) {
                std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                             in.readError ? "read error" : why.c_str());
                return 1;
            }
            encodings.push_back(file + " read as " + in.encoding + " (AllNames)");
            continue;
        }
        // The order of the tests matters: line means something only if one was read whole, and why
        // is filled only when the header itself was refused.
        if (!any || tooLong || !ts::ParseGnisHeader(line, cols, why)) {
            std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                         !any      ? (in.readError ? std::strerror(EIO) : "empty file")
                         : tooLong ? "not a GNIS header: the first line is too long"
                                   : why.c_str());
            return 1;
        }
        encodings.push_back(file + " read as " + in.encoding);
        long long lineNo = 1;
        while (ts::NextLine(in, line, tooLong)) {
            ++lineNo;
            if (!tooLong && line.find_first_not_of("\r\n") == std::string::npos)
                continue;
            ++counts.rows;
            ts::PlaceRow row;
            // A line that was too long is counted as malformed without being parsed.
            const ts::RowOutcome outcome = tooLong
                                               ? ts::RowOutcome::Malformed
                                               : ts::ParseGnisRow(line, cols, filter, row, cuts);
            switch (outcome) {
                case ts::RowOutcome::Kept:
                    ++counts.kept;
                    // std::move is only a cast, so row.state is still intact when it picks the
                    // list; the row is emptied inside push_back.
                    byState[row.state].push_back(std::move(row));
                    break;
                case ts::RowOutcome::OtherClass: ++counts.otherClass; break;
                case ts::RowOutcome::NotAState: ++counts.notState; break;
                case ts::RowOutcome::NoPosition: ++counts.noPosition; break;
                case ts::RowOutcome::Malformed:
                    ++counts.malformed;
                    // The count runs over all the inputs together: the first five bad rows of the
                    // run are named, and later ones show only in the total.
                    if (namedBadRows++ < 5)
                        std::fprintf(stderr, "tws-build: %s:%lld: malformed row skipped%s\n",
                                     file.c_str(), lineNo, tooLong ? " (too long)" : "");
                    break;
            }
            if (progress && counts.rows % 200000 == 0)
                std::fprintf(stderr, "\rtws-build: %lld rows read", counts.rows);
        }
        if (progress && counts.rows >= 200000)
            std::fputc('\n', stderr);
        // Rows of this part may already be in byState, but nothing has been written yet, so giving
        // up here leaves the output directory as it was.
        if (in.readError || !ts::FinishPart(stream, why)) {
            std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                         in.readError ? "read error" : why.c_str());
            return 1;
        }
    }
    const ts::VariantNames variants = ts::KeptVariants(allNames, byState);
    int64_t variantsKept = 0;

    if (!MakeDirectories(outDir)) {
        std::fprintf(stderr, "tws-build: %s: cannot create directory: %s\n", outDir.c_str(),
                     std::strerror(errno));
        return 1;
    }
    // One build at a time in a directory, so that the set of files is one
    // build's; a second one fails at once rather than mixing its files in.
    const int lock = open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "tws-build: %s: %s\n", outDir.c_str(),
                     lock >= 0 && errno == EWOULDBLOCK
                         ? "another tws-build is writing into this directory; try again when it "
                           "has finished"
                         : std::strerror(errno));
        return 1;
    }
    // What a build killed outright left; no other build is writing here now.
    if (const int stale = ts::RemoveStaleTemporaries(outDir); stale > 0)
        std::printf("removed %d temporary file%s of an earlier build that was stopped\n", stale,
                    stale == 1 ? "" : "s");
    int written = 0;
    bool failed = false;
    for (int s = 1; s <= ts::StateCount; ++s) {
        if (byState[s].empty())
            continue;
        ts::StateFileSummary summary;
        // The rows are passed by value and sorted in the copy, so byState[s] keeps its input order
        // while the records in bytes are in name order.
        const std::string bytes = ts::StateFileBytes(byState[s], summary);
        const std::string name = std::string("TWS.") + ts::StateAbbreviations[s];
        // A record holds its county's number, counted from 1, in one byte. Number 300 would be
        // stored as 44 and point to another county, so such a state is not written; the other
        // states still are, but the run ends with status 1.
        if (summary.counties > ts::MaxCounties) {
            std::fprintf(
                stderr,
                "tws-build: %s: %d counties, more than a state file can number (%d); not written\n",
                name.c_str(), summary.counties, ts::MaxCounties);
            failed = true;
            continue;
        }
        std::string why = ts::WriteStateFile(outDir, name, bytes);
        // Side files are made only once the state file is in place, and the first error stops the
        // rest of this state's files.
        if (why.empty())
            why = ts::WriteSideFiles(outDir, name, bytes,
                                     ts::SideRecordsOf(bytes, byState[s], variants, variantsKept));
        // Comes before the error check, so the rows are let go whether or not the writing
        // succeeded.
        byState[s].clear();
        if (!why.empty()) {
            std::fprintf(stderr, "tws-build: %s\n", why.c_str());
            failed = true;
            continue;
        }
        // Counts a state only when its state file and side files all went through.
        ++written;
        std::printf("%-7s %-15s %7d places %4d counties\n", name.c_str(), ts::StateNames[s],
                    summary.places, summary.counties);
    }
    std::printf("%d state files written to %s\n", written, outDir.c_str());
    std::printf(
        "rows read %lld, kept %lld; skipped: other class %lld, not one of the 50 states %lld, "
        "no usable position %lld, malformed %lld\n",
        counts.rows, counts.kept, counts.otherClass, counts.notState, counts.noPosition,
        counts.malformed);
    std::printf("names cut to their columns: %lld place, %lld county\n",
                static_cast<long long>(cuts.places), static_cast<long long>(cuts.counties));
    // Left out when no variant was kept and no AllNames row was passed over, as in a run without
    // an AllNames file.
    if (variants.passedOver > 0 || variantsKept > 0)
        std::printf("variant names kept: %lld; AllNames rows of features not kept: %lld\n",
                    static_cast<long long>(variantsKept),
                    static_cast<long long>(variants.passedOver));
    for (const std::string& e : encodings) std::printf("%s\n", e.c_str());
    // A summary that could not be written is a failed run, not a quiet one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::ferror(stderr)) {
        std::fprintf(stderr, "tws-build: cannot write the summary: %s\n", std::strerror(errno));
        return 1;
    }
    // Success needs at least one state written and none failed: 49 written and one refused gives
    // 1, and so does input from which no row was kept.
    return (written > 0 && !failed) ? 0 : 1;
}
