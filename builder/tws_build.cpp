// tws-build: turns GNIS pipe-delimited downloads into the program's state files.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/command_line.h"
#include "common/states.h"
#include "common/text.h"
#include "common/text_guard.h"
#include "common/unique_fd.h"
#include "search/state_file_format.h"
#include "builder/all_names.h"
#include "builder/archive_input.h"
#include "builder/gnis_reader.h"
#include "builder/line_reader.h"
#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"
#include "builder/builder_options.h"

namespace {

using namespace ts::builder_options;

const char* const Synopsis =
    "usage: tws-build [-o DIR] [--class NAME]... [--all-classes] FILE...\n"
    "Builds one state file (TWS.XX) per state, DC and territory (DC AS GU MP PR VI)\n"
    "from GNIS pipe-delimited text (DomesticNames or NationalFile layout), a .gz or\n"
    "a .zip of them, and AllNames files for the variant names. FILE - reads standard\n"
    "input.\n"
    "Options:\n";

struct Counts {
    long long rows = 0, kept = 0, otherClass = 0, notState = 0, noPosition = 0, malformed = 0;
};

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
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// What the command line asks for.
struct BuildOptions {
    std::string outDir = ".";
    ts::RowFilter filter;
    std::vector<std::string> files;
};

// Every text from outside (file and member names, the system's and the
// archive library's words) as it may reach a terminal: the same guard as
// the finder's, no control sequence in it.
std::string Shown(std::string_view text) {
    return ts::GuardedText(text);
}

std::string Usage() {
    return Synopsis + ts::OptionsHelp(OptionTable);
}

[[noreturn]] void UsageError(const std::string& what) {
    std::fprintf(stderr, "tws-build: %s\n%s", Shown(what).c_str(), Usage().c_str());
    std::exit(2);
}

BuildOptions ReadOptions(int argc, char** argv) {
    const ts::CommandLine line = ts::ReadCommandLine(argc, argv, OptionTable);
    if (line.error == "option --class needs a value")
        UsageError("--class needs a feature class name");
    if (line.error == "option -o needs a value" || line.error == "option --output needs a value")
        UsageError("-o needs a directory");
    if (!line.error.empty())
        UsageError(line.error);
    BuildOptions opt;
    bool classGiven = false;
    for (const ts::GivenOption& o : line.options) {
        switch (o.id) {
            case OptHelp: std::exit(ts::WriteProgramText("tws-build", Usage()));
            case OptVersion:
                std::exit(ts::WriteProgramText(
                    "tws-build",
                    std::string("tws-build ") + TOWNSCOPE_VERSION + "\n" TOWNSCOPE_LICENCE "\n"));
            case OptOut: opt.outDir = o.value; break;
            case OptClass:
                if (!classGiven)
                    opt.filter.classes.clear();
                classGiven = true;
                opt.filter.classes.push_back(ts::LowerAz(o.value));
                break;
            case OptAllClasses: opt.filter.allClasses = true; break;
            default: break;
        }
    }
    opt.files = line.words;
    if (opt.files.empty()) {
        std::fputs(Usage().c_str(), stderr);
        std::exit(2);
    }
    return opt;
}

// The places read so far, by state, and what was passed over.
struct BuildInput {
    std::vector<ts::HeldState> byState = std::vector<ts::HeldState>(ts::StateTableSize + 1);
    Counts counts;
    ts::NameCuts cuts;
    int namedBadRows = 0;
    std::vector<std::string> encodings;
    ts::HeldNames allNames;  // AllNames rows, kept until every places file is read
    int territoriesWritten = 0;  // of the files written, those of DC and the territories
    long long closeTwins = 0;    // places of one name and county a few kilometres apart
    bool progress = false;
};

// What one build holds at most, so that its memory is bounded whatever the
// input (a 3.6 MB zip can unpack to a gigabyte of rows): four times the 2.3
// million features of the national file, and a million a state, far more
// than any state has. A place costs about 50 bytes while the input is read,
// and each place of the largest state about 220 bytes more while its files
// are written: at most about 720 MB.
constexpr size_t MaxPlacesPerState = 1000000;
constexpr long long MaxPlacesPerBuild = 10000000;

// One row counted and, when it is a place of the chosen classes, kept.
void TakeRow(BuildInput& in, const std::string& file, long long lineNo, const std::string& line,
             bool tooLong, const ts::GnisColumns& cols, const ts::RowFilter& filter) {
    Counts& counts = in.counts;
    ++counts.rows;
    ts::PlaceRow row;
    const ts::RowOutcome outcome = tooLong ? ts::RowOutcome::Malformed
                                           : ts::ParseGnisRow(line, cols, filter, row, in.cuts);
    switch (outcome) {
        case ts::RowOutcome::Kept:
            if (in.byState[row.state].places.size() >= MaxPlacesPerState ||
                counts.kept >= MaxPlacesPerBuild || !ts::HoldPlace(in.byState[row.state], row)) {
                std::fprintf(stderr,
                             "tws-build: %s:%lld: more places in %s than one build can hold "
                             "(%zu a state, %lld in all); nothing written\n",
                             file.c_str(), lineNo, ts::StateNames[row.state], MaxPlacesPerState,
                             MaxPlacesPerBuild);
                std::exit(1);
            }
            ++counts.kept;
            break;
        case ts::RowOutcome::OtherClass: ++counts.otherClass; break;
        case ts::RowOutcome::NotAState: ++counts.notState; break;
        case ts::RowOutcome::NoPosition: ++counts.noPosition; break;
        case ts::RowOutcome::Malformed:
            ++counts.malformed;
            if (in.namedBadRows++ < 5)
                std::fprintf(stderr, "tws-build: %s:%lld: malformed row skipped%s\n", file.c_str(),
                             lineNo, tooLong ? " (too long)" : "");
            break;
    }
    if (in.progress && counts.rows % 200000 == 0)
        std::fprintf(stderr, "\rtws-build: %lld rows read", counts.rows);
}

// The rows of one GNIS text: a file, standard input, or a member of a .zip
// or the text of a .gz; false, said, when it cannot be read. An AllNames
// file's names are held until every places file has been read.
bool ReadPart(BuildInput& in, const ts::InputPart& part, const ts::RowFilter& filter,
              ts::ArchiveCursor& cursor) {
    const std::string file = Shown(part.label);
    ts::PartStream stream;
    const int fd = ts::OpenPart(part, stream, &cursor);
    struct stat st {};
    if (fd < 0 || fstat(fd, &st) != 0) {
        std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                     stream.error.empty() ? std::strerror(errno) : Shown(stream.error).c_str());
        return false;
    }
    ts::UniqueFd owned(fd > STDIN_FILENO ? fd : -1);
    if (S_ISDIR(st.st_mode)) {
        std::fprintf(stderr, "tws-build: %s: is a directory, not a GNIS text file\n",
                     file == "-" ? "standard input" : file.c_str());
        return false;
    }
    ts::LineReader reader;
    ts::StartLines(reader, fd);
    std::string line, why;
    bool tooLong = false;
    const bool any = ts::NextLine(reader, line, tooLong);
    auto finished = [&] {
        if (reader.readErrno == 0 && ts::FinishPart(stream, why))
            return true;
        std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                     reader.readErrno ? std::strerror(reader.readErrno) : Shown(why).c_str());
        return false;
    };
    if (any && !tooLong && ts::ReadAllNames(line, reader, in.allNames)) {
        in.encodings.push_back(file + " read as " + reader.encoding + " (AllNames)");
        return finished();
    }
    ts::GnisColumns cols;
    if (!any || tooLong || !ts::ParseGnisHeader(line, cols, why)) {
        std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                     !any      ? (reader.readErrno ? std::strerror(reader.readErrno) : "empty file")
                     : tooLong ? "not a GNIS header: the first line is too long"
                               : Shown(why).c_str());
        return false;
    }
    in.encodings.push_back(file + " read as " + reader.encoding);
    long long lineNo = 1;
    while (ts::NextLine(reader, line, tooLong)) {
        ++lineNo;
        if (!tooLong && line.find_first_not_of("\r\n") == std::string::npos)
            continue;
        TakeRow(in, file, lineNo, line, tooLong, cols, filter);
    }
    if (in.progress && in.counts.rows >= 200000)
        std::fputc('\n', stderr);
    return finished();
}

// The output directory made and locked: one build at a time in a directory,
// so that the set of files is one build's; a second one fails at once
// rather than mixing its files in. What a build killed outright left is
// removed, as no other build is writing there now.
bool PrepareOutputDirectory(const std::string& outDir) {
    if (!MakeDirectories(outDir)) {
        std::fprintf(stderr, "tws-build: %s: cannot create directory: %s\n",
                     Shown(outDir).c_str(),
                     std::strerror(errno));
        return false;
    }
    // Held until the program ends.
    const int lock = open(outDir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr, "tws-build: %s: %s\n", Shown(outDir).c_str(),
                     lock >= 0 && errno == EWOULDBLOCK
                         ? "another tws-build is writing into this directory; try again when it "
                           "has finished"
                         : std::strerror(errno));
        return false;
    }
    if (const int stale = ts::RemoveStaleTemporaries(outDir); stale > 0)
        std::printf("removed %d temporary file%s of an earlier build that was stopped\n", stale,
                    stale == 1 ? "" : "s");
    return true;
}

// Each state with places written, with its side files (feature ids and
// classes, variant names); the count of files, and whether any failed.
int WriteStates(BuildInput& in, const ts::VariantNames& variants, int64_t& variantsKept,
                const std::string& outDir, bool& failed) {
    int written = 0;
    for (int s = 1; s <= ts::StateTableSize; ++s) {
        if (in.byState[s].places.empty())
            continue;
        ts::StateFileSummary summary;
        std::vector<uint32_t> fileOrder;
        const std::string bytes = ts::StateFileBytes(in.byState[s], summary, &fileOrder);
        const std::string name = std::string("TWS.") + ts::StateAbbreviations[s];
        if (summary.counties > ts::MaxCounties) {
            std::fprintf(
                stderr,
                "tws-build: %s: %d counties, more than a state file can number (%d); not written\n",
                name.c_str(), summary.counties, ts::MaxCounties);
            failed = true;
            continue;
        }
        std::string why = ts::WriteStateFile(outDir, name, bytes);
        if (why.empty()) {
            // The held places go before the side files are made: the records
            // carry what they need, and a state is held only once at a time.
            std::vector<ts::SideRecord> records =
                ts::SideRecordsOf(bytes, in.byState[s], fileOrder, variants, variantsKept);
            in.byState[s] = ts::HeldState{};
            fileOrder = std::vector<uint32_t>();
            why = ts::WriteSideFiles(outDir, name, bytes, records);
        }
        in.byState[s] = ts::HeldState{};
        if (!why.empty()) {
            std::fprintf(stderr, "tws-build: %s\n", Shown(why).c_str());
            failed = true;
            continue;
        }
        ++written;
        in.closeTwins += summary.closeTwins;
        if (ts::IsTerritory(s))
            ++in.territoriesWritten;
        std::printf("%-7s %-15s %7d places %4d counties\n", name.c_str(), ts::StateShortNames[s],
                    summary.places, summary.counties);
    }
    return written;
}

void PrintSummary(const BuildInput& in, int written, const std::string& outDir,
                  const ts::VariantNames& variants, int64_t variantsKept) {
    const Counts& counts = in.counts;
    std::printf("%d state file%s written to %s", written, written == 1 ? "" : "s",
                Shown(outDir).c_str());
    if (in.territoriesWritten > 0)
        std::printf(" (%d of DC and the territories)", in.territoriesWritten);
    std::printf("\n");
    std::printf(
        "rows read %lld, kept %lld; skipped: other class %lld, not a state, DC or territory %lld, "
        "no usable position %lld, malformed %lld\n",
        counts.rows, counts.kept, counts.otherClass, counts.notState, counts.noPosition,
        counts.malformed);
    std::printf("names cut to their columns: %lld place, %lld county\n",
                static_cast<long long>(in.cuts.places), static_cast<long long>(in.cuts.counties));
    if (in.closeTwins > 0)
        std::printf("places of the same name and county less than %.0f km apart (the same place "
                    "from overlapping sources, most likely): %lld pairs\n",
                    ts::TwinKilometres, in.closeTwins);
    if (variants.passedOver > 0 || variantsKept > 0)
        std::printf("variant names kept: %lld; AllNames rows of features not kept: %lld\n",
                    static_cast<long long>(variantsKept),
                    static_cast<long long>(variants.passedOver));
    for (const std::string& e : in.encodings) std::printf("%s\n", e.c_str());
}

}  // namespace

int BuildMain(int argc, char** argv) {
    setlocale(LC_ALL, "C.UTF-8");
    const BuildOptions opt = ReadOptions(argc, argv);
    ts::RemoveTemporariesOnSignals();
    BuildInput in;
    in.progress = isatty(STDERR_FILENO);
    std::vector<ts::InputPart> parts;
    if (std::string why; !ts::InputParts(opt.files, parts, why)) {
        std::fprintf(stderr, "tws-build: %s\n", Shown(why).c_str());
        return 1;
    }
    ts::ArchiveCursor cursor;
    for (const ts::InputPart& part : parts)
        if (!ReadPart(in, part, opt.filter, cursor))
            return 1;
    const ts::VariantNames variants = ts::KeptVariants(in.allNames, in.byState);
    int64_t variantsKept = 0;
    if (!PrepareOutputDirectory(opt.outDir))
        return 1;
    bool failed = false;
    const int written = WriteStates(in, variants, variantsKept, opt.outDir, failed);
    PrintSummary(in, written, opt.outDir, variants, variantsKept);
    // A summary that could not be written is a failed run, not a quiet one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::ferror(stderr)) {
        std::fprintf(stderr, "tws-build: cannot write the summary: %s\n", std::strerror(errno));
        return 1;
    }
    return (written > 0 && !failed) ? 0 : 1;
}

int main(int argc, char** argv) {
    return ts::RunReportingExhaustion("tws-build", BuildMain, argc, argv);
}
