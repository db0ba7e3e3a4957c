// tws-find resolve: the places of a tree read, resolved, the choices of a
// choices file put in, and the answers, the review file and the GEDCOM copy
// written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>

#include "common/cp437.h"
#include "common/state_notices.h"
#include "common/text_guard.h"
#include "common/unique_fd.h"
#include "trees/choices.h"
#include "trees/gedcom.h"
#include "trees/gedcom_date.h"
#include "trees/resolve.h"
#include "trees/resolved_maps.h"
#include "trees/review.h"

namespace ts {

namespace {

// The years a DATE can mean, earliest and latest: a date open at one end
// (BEF 1820, AFT 1790) gives its one year to both; an unreadable one, none.
void YearsOf(const std::string& date, int& first, int& last) {
    const GedcomDate d = ReadGedcomDate(date);
    first = last = 0;
    if (d.kind == DateKind::None || d.kind == DateKind::Unreadable)
        return;
    first = d.start.year != 0 ? d.start.year : d.end.year;
    last = d.end.year != 0 ? d.end.year : d.start.year;
}

}  // namespace

std::vector<PlaceInput> GedcomPlaceInputs(const GedcomFile& file) {
    std::vector<PlaceInput> all;
    all.reserve(file.places.size());
    for (const GedcomPlace& p : file.places) {
        int first = 0, last = 0;
        YearsOf(p.date, first, last);
        all.push_back({p.value, p.form, first, last});
    }
    return all;
}

namespace {

// A terminal, a pipe or a regular file is read; a device (/dev/zero, a
// disk) is refused before any byte of it.
bool ReadableKind(int fd, const std::string& name, std::string& why) {
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISREG(st.st_mode) || S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ||
        isatty(fd) != 0)
        return true;
    why = name + (S_ISDIR(st.st_mode) ? " is a directory" : " is a device") +
          "; a tree is read from a file, a pipe or a terminal";
    return false;
}

// The bound of the line being read: a GEDCOM line's, or (the bytes read so
// far not a GEDCOM file's beginning) a place's.
size_t LineBound(std::string_view bytes) {
    return LooksLikeGedcom(bytes) ? MaxGedcomLineBytes : MaxPlaceBytes;
}

// Reads FILE whole, its bounds applied while reading: a line past its bound
// stops the read at once, whatever follows it.
bool ReadAll(const std::string& file, std::string& bytes, std::string& why) {
    UniqueFd own;
    int fd = STDIN_FILENO;
    const std::string name = file == "-" ? std::string("standard input") : file;
    if (file != "-") {
        own.Reset(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (!own.Valid()) {
            why = "cannot read " + file + ": " + std::strerror(errno);
            return false;
        }
        fd = own.Get();
    }
    if (!ReadableKind(fd, name, why))
        return false;
    char buf[64 * 1024];
    size_t lineStart = 0, lines = 1, bound = 0;
    for (;;) {
        const ssize_t n = ReadRetrying(fd, buf, sizeof buf);
        if (n < 0) {
            why = "cannot read " + name + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        const size_t from = bytes.size();
        bytes.append(buf, static_cast<size_t>(n));
        if (bound == 0 && bytes.size() >= 64)
            bound = LineBound(bytes);
        for (size_t nl = bytes.find('\n', from); nl != std::string::npos; nl = bytes.find('\n', nl + 1)) {
            lineStart = nl + 1;
            ++lines;
        }
        // Past the bound by more than one read: a line that ends within it
        // is named with its length after the read.
        const size_t limit = std::max(bound, MaxPlaceBytes);
        if (bytes.size() - lineStart > limit + sizeof buf) {
            why = name + " line " + std::to_string(lines) + " is more than " + std::to_string(limit >> 10) +
                  " KB long, where reading stopped; " +
                  (limit == MaxGedcomLineBytes ? "a GEDCOM line is at most 1 MB" : "a place is at most 16 KB");
            return false;
        }
    }
}

// Bytes that are not text: a NUL byte, or more than a quarter of the first
// 4 KB not UTF-8 or control bytes (a .gz, a picture). UTF-16 with its byte
// order mark is text.
bool NotText(std::string_view b) {
    if (b.substr(0, 2) == "\xFF\xFE" || b.substr(0, 2) == "\xFE\xFF")
        return false;
    if (b.find('\0') != std::string_view::npos)
        return true;
    const std::string_view head = b.substr(0, 4096);
    size_t bad = 0;
    for (size_t pos = 0; pos < head.size();) {
        const size_t at = pos;
        const auto c = static_cast<unsigned char>(head[at]);
        const char32_t u = StrictUtf8(head, pos);
        bad += (c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F ||
               (u == 0xFFFD && head.substr(at, 3) != "\xEF\xBF\xBD");
    }
    return bad * 4 > head.size();
}

std::vector<PlacePosition> PositionsToWrite(const GedcomFile& gedcom,
                                            const std::vector<ResolvedPlace>& answers,
                                            unsigned accept) {
    std::unordered_map<std::string, size_t> answerOf;
    for (size_t i = 0; i < answers.size(); ++i) answerOf.emplace(answers[i].place, i);
    std::vector<PlacePosition> positions;
    for (size_t i = 0; i < gedcom.places.size(); ++i) {
        const auto it = answerOf.find(TrimmedPlace(gedcom.places[i].value));
        double lat = 0, lon = 0;
        if (it == answerOf.end() || !WrittenPosition(answers[it->second], accept, lat, lon) ||
            !gedcom.places[i].mapAllowed)
            continue;
        positions.push_back({i, lat, lon});
    }
    return positions;
}

// A message of several lines (a choices file's every bad line) is printed
// a line each.
int Fail(const std::string& why) {
    for (size_t at = 0; at <= why.size();) {
        const size_t nl = std::min(why.find('\n', at), why.size());
        std::fprintf(stderr, "tws-find: %s\n", GuardedText(why.substr(at, nl - at)).c_str());
        at = nl + 1;
    }
    return 2;
}

bool WriteOut(const std::string& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), stdout) == bytes.size() &&
           std::fflush(stdout) == 0;
}

// Read from a pipe, standard input has no file to compare OUT with: an OUT
// that holds exactly the bytes read is taken for the file piped in.
bool PipedFrom(const std::string& file, const std::string& gedcomOut, const std::string& bytes) {
    struct stat in {}, out {};
    if (file != "-" || fstat(STDIN_FILENO, &in) != 0 || S_ISREG(in.st_mode) ||
        stat(gedcomOut.c_str(), &out) != 0 || !S_ISREG(out.st_mode) ||
        static_cast<size_t>(out.st_size) != bytes.size())
        return false;
    std::string held, why;
    return ReadAll(gedcomOut, held, why) && held == bytes;
}

// The GEDCOM file's copy with the positions of the places answered so that
// they are written: beside gedcomOut, or to standard output for -.
int WriteCopy(const GedcomFile& gedcom, const std::string& copy, const std::string& file,
              const ResolveOptions& options) {
    if (options.gedcomOut == "-")
        return WriteOut(copy) ? 0 : Fail("cannot write to standard output");
    if (PipedFrom(file, options.gedcomOut, gedcom.bytes))
        return Fail(options.gedcomOut + " holds the very bytes read from standard input: it is taken for "
                                "the input file, which is never written");
    std::string why;
    int stale = 0;
    if (!WriteFileBeside(options.gedcomOut, copy, file, why, &stale))
        return Fail(why);
    if (stale > 0)
        std::fprintf(stderr, "tws-find: removed %d temporary file%s of an earlier run that was stopped\n",
                     stale, stale == 1 ? "" : "s");
    return 0;
}

// The places of FILE: a GEDCOM file's (kept in gedcom for its copy), or
// one a line.
bool ReadPlaces(const std::string& file, const ResolveOptions& options, GedcomFile& gedcom,
                std::vector<PlaceInput>& all, std::string& why) {
    std::string bytes;
    if (!ReadAll(file, bytes, why))
        return false;
    if (LooksLikeGedcom(bytes)) {
        if (!ReadGedcom(std::move(bytes), gedcom, why)) {
            why = file + ": " + why;
            return false;
        }
        all = GedcomPlaceInputs(gedcom);
        return true;
    }
    if (NotText(bytes)) {
        why = file + ": not a GEDCOM file or a list of places (its bytes are not text; a .gz is "
                     "unpacked first)";
        return false;
    }
    if (!options.gedcomOut.empty()) {
        why = "--gedcom-out needs a GEDCOM file (one that begins with 0 HEAD)";
        return false;
    }
    std::vector<std::string> lines = TextLines(bytes);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].size() > MaxPlaceBytes) {
            why = file + " line " + std::to_string(i + 1) + " is " + std::to_string(lines[i].size()) +
                  " bytes long; a place is at most " + std::to_string(MaxPlaceBytes >> 10) + " KB";
            return false;
        }
        all.push_back({std::move(lines[i]), {}, 0, 0});
    }
    return true;
}

// How often each distinct place is named.
void CountUses(const std::vector<PlaceInput>& all, std::vector<ResolvedPlace>& answers) {
    std::unordered_map<std::string, int> uses;
    for (const PlaceInput& p : all) ++uses[TrimmedPlace(p.text)];
    for (ResolvedPlace& a : answers) a.uses = std::max(1, uses[a.place]);
}

std::string AnswersText(const std::vector<ResolvedPlace>& answers, const ResolveOptions& o,
                        const ChoicesFile& choices, const std::string& file) {
    if (o.review)
        return ReviewTable(answers, o.accept, o.choices.empty() ? nullptr : &choices,
                           file == "-" ? std::string("standard input") : file);
    if (o.format == "json")
        return ResolvedJson(answers, o.accept);
    if (o.format == "ndjson")
        return ResolvedNdjson(answers, o.accept);
    return ResolvedCsv(answers, o.accept);
}

// Standard output that is the choices file (tws-find --review --choices F
// ... > F, or >> F): never read while it is being written.
bool OutputIsTheChoicesFile(const std::string& choices) {
    struct stat out {}, in {};
    return !choices.empty() && fstat(STDOUT_FILENO, &out) == 0 && stat(choices.c_str(), &in) == 0 &&
           S_ISREG(out.st_mode) && out.st_dev == in.st_dev && out.st_ino == in.st_ino;
}

// What the run reads before it resolves anything: the choices file, and
// the places of FILE.
bool ReadInputs(const std::string& file, const ResolveOptions& options, ChoicesFile& choices,
                GedcomFile& gedcom, std::vector<PlaceInput>& all, std::string& why) {
    if (OutputIsTheChoicesFile(options.choices)) {
        why = "standard output is the choices file " + options.choices +
              " (a > empties it before the run begins, a >> adds the review to its end); write "
              "the review to another file, then rename it";
        return false;
    }
    // A file whose rows are read but for some: those named with the rows
    // the choices cannot stand for, after the lookup.
    if (!options.choices.empty() && !ReadChoices(options.choices, choices, why) && choices.badRows.empty())
        return false;
    return ReadPlaces(file, options, gedcom, all, why);
}


// A progress line, on a terminal only, once the run has taken a second.
struct Progress {
    size_t places = 0;
    bool show = isatty(STDERR_FILENO) != 0;
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    bool shown = false;
    void operator()(int done, int total) {
        if (!show || std::chrono::steady_clock::now() - started < std::chrono::seconds(1))
            return;
        std::fprintf(stderr, "\rtws-find: %zu places, %d of %d state files read", places, done, total);
        std::fflush(stderr);
        shown = true;
    }
    ~Progress() {
        if (shown)
            std::fputs("\r\033[K", stderr);
    }
};

int Resolve(const std::string& file, const std::string& directory, const ResolveOptions& options) {
    std::string why;
    // Refused before the long part of the run: a copy that could not be written.
    if (!options.gedcomOut.empty() && options.gedcomOut != "-" &&
        !CanWriteBeside(options.gedcomOut, file, why))
        return Fail(why);
    ChoicesFile choices;
    GedcomFile gedcom;
    std::vector<PlaceInput> all;
    if (!ReadInputs(file, options, choices, gedcom, all, why))
        return Fail(why);
    const std::vector<PlaceInput> places = DistinctPlaces(all);
    if (places.size() > MaxDistinctPlaces)
        return Fail((file == "-" ? std::string("standard input") : file) + " names " +
                    std::to_string(places.size()) + " distinct places; one run resolves at most " +
                    std::to_string(MaxDistinctPlaces) + " (about 2.5 KB of memory each): split the list");
    ResolveStats stats;
    std::vector<ResolvedPlace> answers;
    {
        Progress progress;
        progress.places = places.size();
        answers = ResolvePlaces(places, directory, &stats, std::ref(progress), options.jobs, options.sounds);
    }
    CountUses(all, answers);
    // A file that is there but could not be read leaves the answers short:
    // nothing is written from them.
    if (!ReportResolveStats(stats))
        return Fail("state files could not be read; nothing written");
    if (!options.choices.empty() && !ApplyChoices(choices, answers, directory, why))
        return Fail(why + "; nothing written");
    // Both outputs made before either is written: a run that cannot make
    // one (out of memory) writes neither.
    const std::string out = IsResolvedMapFormat(options.format) && !options.review
                                ? ResolvedMapOut(options.format, answers, file, directory, options.accept)
                                : AnswersText(answers, options, choices, file);
    const std::string copy =
        options.gedcomOut.empty()
            ? std::string()
            : GedcomWithPositions(gedcom, PositionsToWrite(gedcom, answers, options.accept));
    // With the copy on standard output the answers are left out: the status
    // still says whether any place was found.
    if (options.gedcomOut != "-" && !WriteOut(out))
        return Fail("cannot write to standard output");
    if (!options.gedcomOut.empty())
        if (const int status = WriteCopy(gedcom, copy, file, options); status != 0)
            return status;
    const bool any = std::any_of(answers.begin(), answers.end(), [](const ResolvedPlace& a) {
        return a.status == ResolveStatus::Unique || a.status == ResolveStatus::Ambiguous;
    });
    return any ? 0 : 1;
}

}  // namespace

int RunResolve(const std::string& file, const std::string& directory, const ResolveOptions& options) {
    if (options.format != "csv" && options.format != "json" && options.format != "ndjson" &&
        !IsResolvedMapFormat(options.format))
        return Fail("resolve writes csv, json, ndjson, webtrees, kml, gpx or svg");
    // Memory that runs out on any thread ends the run with its word, before
    // anything is written.
    try {
        return Resolve(file, directory, options);
    } catch (const std::bad_alloc&) {
        return Fail("out of memory; nothing written");
    }
}

// The answers' problems reported; false when the answers are not whole.
bool ReportResolveStats(const ResolveStats& stats) {
    // One line for the states without a file, as every search gives it.
    const std::string notice = NoStateFileNotice([&](int i) {
        return std::find(stats.missingStates.begin(), stats.missingStates.end(), i) !=
               stats.missingStates.end();
    });
    if (!notice.empty())
        std::fprintf(stderr, "tws-find: %s\n", notice.c_str());
    for (const std::string& line : stats.unreadable)
        std::fprintf(stderr, "tws-find: %s\n", GuardedText(line).c_str());
    return stats.unreadable.empty();
}

}  // namespace ts
