// tws-build: turns GNIS pipe-delimited downloads into the program's state files.
#include <fcntl.h>
#include <malloc.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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
#include "records/state_file_format.h"
#include "builder/all_names.h"
#include "builder/archive_input.h"
#include "builder/gnis_reader.h"
#include "builder/line_reader.h"
#include "builder/memory_share.h"
#include "builder/place_runs.h"
#include "builder/row_batches.h"
#include "platform/processors.h"
#include "builder/side_file_writer.h"
#include "builder/state_file_writer.h"
#include "builder/builder_options.h"

namespace {

using namespace ts::builder_options;

const char* const Synopsis =
    "usage: tws-build [-o DIR] [--class NAME]... [--all-classes] [--memory SIZE] FILE...\n"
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

// A size as --memory gives it: digits, then K, M or G (or nothing: bytes);
// false for anything else, or more than a terabyte.
bool ReadSize(const std::string& text, uint64_t& bytes) {
    size_t digits = 0;
    while (digits < text.size() && digits < 13 && text[digits] >= '0' && text[digits] <= '9')
        ++digits;
    if (digits == 0 || text.size() > digits + 1)
        return false;
    const uint64_t number = std::strtoull(text.substr(0, digits).c_str(), nullptr, 10);
    int shift = 0;
    if (text.size() > digits) {
        const char unit = static_cast<char>(text[digits] | 0x20);
        shift = unit == 'k' ? 10 : unit == 'm' ? 20 : unit == 'g' ? 30 : -1;
    }
    if (shift < 0 || number > (uint64_t{1} << 40) >> shift)
        return false;
    bytes = number << shift;
    return true;
}

// What the command line asks for.
struct BuildOptions {
    std::string outDir = ".";
    uint64_t memoryBound = 0;
    std::string memoryText;  // as given; empty: the default bound, DefaultMemoryBound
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
    // One line and a hint, as the other programs give: the help is asked for.
    std::fprintf(stderr, "tws-build: %s (see tws-build --help)\n", Shown(what).c_str());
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
                // An empty class would keep no row: a build of nothing.
                if (ts::TrimBlanks(o.value).empty())
                    UsageError("--class needs a feature class name");
                if (!classGiven)
                    opt.filter.classes.clear();
                classGiven = true;
                opt.filter.classes.push_back(ts::LowerAz(o.value));
                break;
            case OptAllClasses: opt.filter.allClasses = true; break;
            case OptMemory:
                opt.memoryText = o.value;
                if (!ReadSize(o.value, opt.memoryBound))
                    UsageError("--memory needs a size: a number of bytes, or of K, M or G, as "
                               "--memory 64M");
                break;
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
    std::vector<size_t> placesOf = std::vector<size_t>(ts::StateTableSize + 1);
    // The places beyond the memory bound, in sorted runs on disk.
    ts::PlaceRuns runs;
    uint64_t memoryBound = 0, held = 0;  // held: what the held places cost
    std::string outDir;
    bool outDirReady = false;
    Counts counts;
    ts::NameCuts cuts;
    int namedBadRows = 0;
    std::vector<std::string> encodings;
    ts::HeldNames allNames;  // AllNames rows, kept until every places file is read
    int territoriesWritten = 0;  // of the files written, those of DC and the territories
    long long closeTwins = 0;    // places of one name and county a few kilometres apart
    bool progress = false;
    int parseThreads = 1;  // that parse the rows read
};

// What one build holds at most, so that its memory and its scratch file are
// bounded whatever the input (a 3.6 MB zip can unpack to a gigabyte of
// rows): 32 times the 2.3 million features of the national file, and four
// million a state, far more than any state has. The places read are held
// up to the memory bound and kept on disk beyond it; the places of the
// state being written are held with its files, about 270 bytes a place:
// at most about a gigabyte for the largest state.
constexpr size_t MaxPlacesPerState = 4000000;
constexpr long long MaxPlacesPerBuild = 80000000;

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

// The output directory made and locked once, before the first scratch file
// or the first state file; false, said, when it cannot be.
bool OutputDirectoryReady(BuildInput& in) {
    if (!in.outDirReady)
        in.outDirReady = PrepareOutputDirectory(in.outDir);
    return in.outDirReady;
}

// Every state's held places written to disk as a sorted run: the build
// stops, nothing written, when they cannot be.
void SpillAll(BuildInput& in) {
    if (!OutputDirectoryReady(in))
        std::exit(1);
    in.runs.dir = in.outDir;
    for (int s = 1; s <= ts::StateTableSize; ++s)
        if (const std::string why = ts::SpillState(in.runs, s, in.byState[s]); !why.empty()) {
            std::fprintf(stderr, "tws-build: %s; nothing written\n", Shown(why).c_str());
            std::exit(1);
        }
    in.held = 0;
}


// One row, parsed, counted and, when it is a place of the chosen classes,
// kept.
void TakeRow(BuildInput& in, const std::string& file, long long lineNo, bool tooLong,
             ts::RowOutcome outcome, const ts::PlaceRow& row) {
    Counts& counts = in.counts;
    ++counts.rows;
    switch (outcome) {
        case ts::RowOutcome::Kept:
            if (in.placesOf[row.state] >= MaxPlacesPerState ||
                counts.kept >= MaxPlacesPerBuild || !ts::HoldPlace(in.byState[row.state], row)) {
                std::fprintf(stderr,
                             "tws-build: %s:%lld: more places in %s than one build can hold "
                             "(%zu a state, %lld in all); nothing written\n",
                             file.c_str(), lineNo, ts::StateNames[row.state], MaxPlacesPerState,
                             MaxPlacesPerBuild);
                std::exit(1);
            }
            ++counts.kept;
            ++in.placesOf[row.state];
            in.held += ts::HeldCost(row);
            if (in.held > in.memoryBound)
                SpillAll(in);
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

// A line past the bound ends the reading of its file: said, naming it.
bool EndlessLine(const std::string& file, long long lineNo) {
    std::fprintf(stderr,
                 "tws-build: %s:%lld: a line longer than %zu MB, without a line feed: not GNIS "
                 "text\n",
                 file.c_str(), lineNo, ts::EndlessLineBytes >> 20);
    return false;
}

// The rows after the header, each taken in the order read; they are parsed
// a batch at a time, on as many threads as there are processors.
bool TakeRows(BuildInput& in, const std::string& file, ts::LineReader& reader,
              const ts::GnisColumns& cols, const ts::RowFilter& filter) {
    ts::RowBatch batch;
    auto takeBatch = [&] {
        ts::ParseBatch(batch, cols, filter, in.parseThreads, in.cuts);
        for (size_t i = 0; i < batch.ends.size(); ++i)
            TakeRow(in, file, batch.lineNumbers[i], batch.tooLong[i] != 0, batch.outcomes[i],
                    batch.rows[i]);
        ts::ClearBatch(batch);
    };
    std::string line;
    bool tooLong = false;
    long long lineNo = 1;
    while (ts::NextLine(reader, line, tooLong)) {
        ++lineNo;
        if (!tooLong && line.find_first_not_of("\r\n") == std::string::npos)
            continue;
        ts::AddLine(batch, tooLong ? std::string_view() : std::string_view(line), lineNo, tooLong);
        if (batch.ends.size() >= ts::RowBatchLines)
            takeBatch();
    }
    takeBatch();
    return !reader.endless || EndlessLine(file, lineNo);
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
    if (S_ISDIR(st.st_mode) || S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode)) {
        // A device (/dev/zero) is no file of lines: a regular file, a pipe
        // or the stream of an archive's member is read.
        std::fprintf(stderr, "tws-build: %s: is a %s, not a GNIS text file\n",
                     file == "-" ? "standard input" : file.c_str(),
                     S_ISDIR(st.st_mode) ? "directory" : "device");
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
    if (reader.endless)
        return EndlessLine(file, 1);
    if (!any || tooLong || !ts::ParseGnisHeader(line, cols, why)) {
        std::fprintf(stderr, "tws-build: %s: %s\n", file.c_str(),
                     !any      ? (reader.readErrno ? std::strerror(reader.readErrno) : "empty file")
                     : tooLong ? "not a GNIS header: the first line is too long"
                               : Shown(why).c_str());
        return false;
    }
    in.encodings.push_back(file + " read as " + reader.encoding);
    const bool whole = TakeRows(in, file, reader, cols, filter);
    if (in.progress && in.counts.rows >= 200000)
        std::fputc('\n', stderr);
    return whole && finished();
}

// The variant names of the places kept, held or on disk; the build stops,
// nothing written, when the places on disk cannot be read.
ts::VariantNames KeptVariants(BuildInput& in) {
    std::string why;
    ts::VariantNames variants =
        ts::KeptVariants(in.allNames, [&](const std::function<void(std::string_view)>& take) {
            for (const ts::HeldState& state : in.byState)
                for (const ts::HeldPlace& p : state.places) take(ts::HeldText(state, p.featureId));
            why = ts::ForEachRunId(in.runs, take);
            return why.empty();
        });
    if (variants.failed) {
        std::fprintf(stderr, "tws-build: %s; nothing written\n", Shown(why).c_str());
        std::exit(1);
    }
    return variants;
}

// What the written states add to the summary.
struct WrittenStates {
    int written = 0;
    bool failed = false;
};

// The state's files: its state file and group index now, its side files
// (feature ids and classes, variant names, the indexes) handed to the
// pipeline, which reports the state when they are written.
void WriteState(BuildInput& in, int s, const ts::VariantNames& variants, int64_t& variantsKept,
                ts::SideFilePipeline& pipeline, WrittenStates& states) {
    const std::string name = std::string("TWS.") + ts::StateAbbreviations[s];
    // The state's places are held (merged back) only when the side files
    // of the states before leave room for them.
    pipeline.MakeRoom(in.placesOf[s]);
    const bool merged = ts::HasRuns(in.runs, s);
    std::string why = ts::MergeRuns(in.runs, s, in.byState[s], in.memoryBound);
    if (!why.empty() || in.byState[s].places.empty()) {
        if (!why.empty())
            std::fprintf(stderr, "tws-build: %s; %s not written\n", Shown(why).c_str(),
                         name.c_str());
        states.failed = states.failed || !why.empty();
        in.byState[s] = ts::HeldState{};
        return;
    }
    ts::StateFileSummary summary;
    std::vector<uint32_t> fileOrder;
    std::string bytes = ts::StateFileBytes(in.byState[s], summary, &fileOrder, merged);
    if (summary.counties > ts::MaxCounties) {
        std::fprintf(
            stderr,
            "tws-build: %s: %d counties, more than a state file can number (%d); not written\n",
            name.c_str(), summary.counties, ts::MaxCounties);
        states.failed = true;
        in.byState[s] = ts::HeldState{};
        return;
    }
    // Written under a temporary name, renamed into place with its side
    // files by the pipeline.
    ts::FileBeside stateFile;
    why = ts::StageFile(in.outDir, name, bytes, stateFile);
    // The held places go before the side files are made: the records carry
    // what they need.
    std::vector<ts::SideRecord> records;
    if (why.empty())
        records = ts::SideRecordsOf(bytes, in.byState[s], fileOrder, variants, variantsKept);
    in.byState[s] = ts::HeldState{};
    auto report = [&in, &states, s, name, summary](const std::string& failure) {
        if (!failure.empty()) {
            std::fprintf(stderr, "tws-build: %s\n", Shown(failure).c_str());
            states.failed = true;
            return;
        }
        ++states.written;
        in.closeTwins += summary.closeTwins;
        if (ts::IsTerritory(s))
            ++in.territoriesWritten;
        std::printf("%-7s %-15s %7d places %4d counties\n", name.c_str(), ts::StateShortNames[s],
                    summary.places, summary.counties);
    };
    if (!why.empty())
        report(why);
    else
        pipeline.Add(in.outDir, name, std::move(stateFile), std::move(bytes), std::move(records),
                     report);
}

// Each state with places written, with its side files; the count of files,
// and whether any failed. The side files of a state are made on threads,
// as many as the processors can run, while the next states are written,
// as many states at once as the memory bound has room for.
int WriteStates(BuildInput& in, const ts::VariantNames& variants, int64_t& variantsKept,
                bool& failed) {
    WrittenStates states;
    {
        const int threads = ts::UsableProcessors();
        ts::SideFilePipeline pipeline(
            threads, static_cast<size_t>(in.memoryBound / ts::SideFileBytesAPlace));
        for (int s = 1; s <= ts::StateTableSize; ++s)
            WriteState(in, s, variants, variantsKept, pipeline, states);
        pipeline.Finish();
    }
    failed = failed || states.failed;
    return states.written;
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
    if (in.cuts.notUtf8 > 0)
        std::printf("names with bytes that are no UTF-8, each such byte kept as ?: %lld\n",
                    static_cast<long long>(in.cuts.notUtf8));
}

}  // namespace

int BuildMain(int argc, char** argv) {
    setlocale(LC_ALL, "C.UTF-8");
    // The side files' threads allocate from the one heap the places read
    // were freed to, not from heaps of their own that the bound cannot see.
    mallopt(M_ARENA_MAX, 1);
    const BuildOptions opt = ReadOptions(argc, argv);
    ts::RemoveTemporariesOnSignals();
    BuildInput in;
    in.progress = isatty(STDERR_FILENO);
    in.parseThreads = ts::UsableProcessors();
    std::vector<ts::InputPart> parts;
    if (std::string why; !ts::InputParts(opt.files, parts, why)) {
        std::fprintf(stderr, "tws-build: %s\n", Shown(why).c_str());
        return 1;
    }
    in.outDir = opt.outDir;
    // Without --memory, a share of the machine's memory that the input can
    // fill: the side files of more states are made at once.
    in.memoryBound = opt.memoryText.empty()
                         ? ts::DefaultMemoryBound(ts::PhysicalMemory(), ts::PlainInputBytes(opt.files))
                         : opt.memoryBound;
    if (in.memoryBound < ts::LeastMemoryBound()) {
        in.memoryBound = ts::LeastMemoryBound();
        std::fprintf(stderr, "tws-build: --memory %s is less than a build can work in; it works in %lluK\n",
                     Shown(opt.memoryText).c_str(),
                     static_cast<unsigned long long>(in.memoryBound / 1024));
    }
    ts::ArchiveCursor cursor;
    for (const ts::InputPart& part : parts)
        if (!ReadPart(in, part, opt.filter, cursor))
            return 1;
    // A build that kept places on disk keeps them all there: the held
    // places go before any state is written.
    if (in.runs.fd.Valid())
        SpillAll(in);
    const ts::VariantNames variants = KeptVariants(in);
    int64_t variantsKept = 0;
    if (!OutputDirectoryReady(in))
        return 1;
    bool failed = false;
    const int written = WriteStates(in, variants, variantsKept, failed);
    PrintSummary(in, written, opt.outDir, variants, variantsKept);
    // A summary that could not be written is a failed run, not a quiet one.
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || std::ferror(stderr)) {
        std::fprintf(stderr, "tws-build: cannot write the summary: %s\n", std::strerror(errno));
        return 1;
    }
    return (written > 0 && !failed) ? 0 : 1;
}

int main(int argc, char** argv) {
    return ts::RunReportingExhaustion(
        "tws-build", BuildMain, argc, argv,
        "hold fewer places in memory with a smaller --memory (as --memory 16M), or allow more");
}
