// tws-find atlas: the tree read, its places resolved, the atlas written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/text_guard.h"
#include "common/unique_fd.h"
#include "finder/atlas.h"
#include "trees/choices.h"

namespace ts {

namespace {

// Returns the exit code 2, so that RunAtlas can report and leave in one statement. The reason may
// quote file names, hence GuardedText before it reaches the terminal.
int AtlasFail(const std::string& why) {
    std::fprintf(stderr, "tws-find: %s\n", GuardedText(why).c_str());
    return 2;
}

// The file (- for standard input), at most AtlasFileLimit bytes.
bool ReadTree(const std::string& file, std::string& bytes, std::string& why) {
    // own takes only a descriptor opened here. Standard input is used through fd alone, so it is
    // not closed on return.
    UniqueFd own;
    int fd = STDIN_FILENO;
    const std::string shown = file == "-" ? std::string("standard input") : file;
    if (file != "-") {
        own.Reset(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
        if (!own.Valid()) {
            why = "cannot read " + file + ": " + std::strerror(errno);
            return false;
        }
        fd = own.Get();
    }
    char buffer[64 * 1024];
    // The size is found by reading and not asked beforehand, as a pipe on standard input has none
    // to give.
    for (;;) {
        const ssize_t n = ReadRetrying(fd, buffer, sizeof buffer);
        if (n < 0) {
            why = "cannot read " + shown + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0)
            return true;
        // Tested before the append, so bytes never grows past the limit; a file of exactly
        // AtlasFileLimit bytes still passes.
        if (bytes.size() + static_cast<size_t>(n) > AtlasFileLimit) {
            // Shifting by 20 turns bytes into units of 1048576, so 67108864 would be shown as 64.
            why = shown + " is larger than " + std::to_string(AtlasFileLimit >> 20) +
                  " MB, more than the atlas reads";
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
}

std::string BaseName(const std::string& file) {
    if (file == "-")
        return "standard input";
    // data/tree.ged gives tree.ged, and a name without a slash is returned whole.
    const size_t slash = file.find_last_of('/');
    return slash == std::string::npos ? file : file.substr(slash + 1);
}

// The places of the tree resolved as resolve resolves them: every PLAC of
// the file, each distinct text once.
bool ResolveTree(const GedcomFile& gedcom, const std::string& directory, const AtlasOptions& o,
                 std::vector<ResolvedPlace>& answers, std::string& why) {
    const std::vector<PlaceInput> places = DistinctPlaces(GedcomPlaceInputs(gedcom));
    // The limit applies after equal texts are merged: 5000 mentions of 300 places count as 300.
    if (places.size() > MaxDistinctPlaces) {
        why = "the tree names " + std::to_string(places.size()) + " distinct places; one run resolves at most " +
              std::to_string(MaxDistinctPlaces);
        return false;
    }
    ResolveStats stats;
    answers = ResolvePlaces(places, directory, &stats, {}, o.jobs, o.sounds);
    // One unreadable state file fails the whole run, since an atlas missing that state's places
    // would look complete.
    if (ReportResolveStats(stats))
        return true;
    why = "state files could not be read; nothing written";
    return false;
}

// The atlas on standard output; false when it could not be written.
bool WriteAtlas(const Atlas& atlas, const AtlasOptions& o, const std::string& directory) {
    // An empty text writes 0 of 0 bytes and counts as success, which WriteAtlasGeoJson needs. As
    // stdout is buffered, a full disk may not show until RunAtlas flushes.
    const AtlasSink put = [](std::string_view s) {
        return std::fwrite(s.data(), 1, s.size(), stdout) == s.size();
    };
    if (o.format == "geojson")
        return WriteAtlasGeoJson(atlas, put);
    if (o.format == "svg") {
        std::string warning;
        auto outlines = OutlinesForFormat("svg", directory, warning);
        // The warning goes to standard error and the picture is still drawn; standard output
        // carries nothing but the atlas.
        if (!warning.empty())
            std::fprintf(stderr, "tws-find: %s\n", GuardedText(warning).c_str());
        return put(AtlasSvg(atlas, std::move(outlines)));
    }
    // Everything else is kml, because RunAtlas has already refused other formats.
    return WriteAtlasKml(atlas, put);
}

}  // namespace

// Returns 0 for an atlas with events, 1 for one without and 2 for a failure. All reading and
// resolving is done before the first byte is written, so a failure in those steps leaves standard
// output empty.
int RunAtlas(const std::string& file, const std::string& directory, const AtlasOptions& o) {
    if (o.format != "kml" && o.format != "geojson" && o.format != "svg")
        return AtlasFail("atlas writes kml, geojson or svg");
    std::string bytes, why;
    // The choices are read first: a file that cannot be read costs no run.
    ChoicesFile choices;
    if (!o.choices.empty() && !ReadChoices(o.choices, choices, why))
        return AtlasFail(why);
    if (!ReadTree(file, bytes, why))
        return AtlasFail(why);
    // Must look at bytes before ReadGedcom is handed them by move.
    if (!LooksLikeGedcom(bytes))
        return AtlasFail(BaseName(file) + ": the atlas needs a GEDCOM file (one that begins with 0 HEAD)");
    GedcomFile gedcom;
    if (!ReadGedcom(std::move(bytes), gedcom, why))
        return AtlasFail(file + ": " + why);
    const GedcomTree tree = ReadGedcomTree(gedcom);
    std::vector<ResolvedPlace> answers;
    if (!ResolveTree(gedcom, directory, o, answers, why))
        return AtlasFail(why);
    // The choices change the answers, so they are applied before BuildAtlas takes its positions
    // from them.
    if (!o.choices.empty() && !ApplyChoices(choices, answers, directory, why))
        return AtlasFail(why + "; nothing written");
    Atlas atlas = BuildAtlas(gedcom, tree, answers, o.choice);
    atlas.title = "Atlas of " + BaseName(file);
    // The flush is part of the check: without it, an error met on writing out the last buffer
    // would end in a success code.
    if (!WriteAtlas(atlas, o, directory) || std::fflush(stdout) != 0)
        return AtlasFail(std::string("cannot write to standard output: ") + std::strerror(errno));
    if (atlas.livingLeftOut > 0 && !o.choice.includeLiving)
        std::fprintf(stderr, "tws-find: %d living %s left out (--living include puts them in)\n",
                     atlas.livingLeftOut, atlas.livingLeftOut == 1 ? "person" : "people");
    // The document has been written even when this gives 1; it merely holds no events.
    return atlas.events.empty() ? 1 : 0;
}

}  // namespace ts
