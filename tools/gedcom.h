#pragma once
// A GEDCOM file (5.5.1 or 7.0) read for its places, and its copy written
// with each resolved place's position added under the PLAC and every other
// byte as it was.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace ts {

enum class GedcomEncoding { Utf8, Ansel, Cp437, Latin1, Utf16Le, Utf16Be };

// One line of the file: where its bytes stand, and what it says.
struct GedcomLine {
    size_t start = 0;  // the line's first byte
    size_t end = 0;    // past its text, before the line end
    size_t next = 0;   // past its line end: where the next line begins
    int level = -1;    // -1: not a GEDCOM line
    std::string tag;
    std::string value;  // UTF-8
};

struct GedcomPlace {
    size_t line = 0;        // index into lines
    int lineNumber = 0;     // 1 for the first line
    int level = 0;          // the PLAC line's level
    std::string value;      // UTF-8, CONC lines joined
    std::string form;       // the PLAC's own FORM, else the header's
    bool hasMap = false;    // a MAP under it already
    size_t lastLine = 0;    // the last line of the PLAC's own lines
};

struct GedcomFile {
    std::string bytes;  // the file as read
    GedcomEncoding encoding = GedcomEncoding::Utf8;
    std::string charName;  // the header's CHAR, as written
    std::vector<GedcomLine> lines;
    std::vector<GedcomPlace> places;
    std::string headerForm;  // HEAD PLAC FORM
};

// True when the bytes begin (after any byte order mark and blanks) with a
// 0 HEAD line, in UTF-8 or an 8-bit set, or in UTF-16 either way round.
bool LooksLikeGedcom(std::string_view bytes);

// Reads the lines, the encoding and the places; false with the reason when
// the bytes are not a GEDCOM file.
bool ReadGedcom(std::string bytes, GedcomFile& file, std::string& why);

// The lines of any other text (a list of places): UTF-8, or UTF-16 by its
// byte order mark; without their line ends.
std::vector<std::string> TextLines(std::string_view bytes);

// ANSEL (ANSI Z39.47 with GEDCOM's additions) as UTF-8: a combining mark,
// written before its letter, comes after it, composed where Unicode has the
// letter with the mark.
std::string Utf8FromAnsel(std::string_view bytes);
// A letter followed by a combining mark becomes the one precomposed letter
// where there is one (Latin-1 and Latin Extended-A).
std::string ComposeLatin(std::string_view utf8);

// The lines MAP, LATI and LONG at level+1 and level+2, as GEDCOM writes a
// position: N40.3408, W76.4114 (four decimals).
std::vector<std::string> MapLines(int placLevel, double latitude, double longitude);

struct PlacePosition {
    size_t place = 0;  // index into places
    double latitude = 0, longitude = 0;
};

// The file's bytes with MAP lines after the lines of each given place that
// has no MAP yet, written in the file's encoding and with its line ends.
std::string GedcomWithPositions(const GedcomFile& file, const std::vector<PlacePosition>& add);

// Writes the bytes to outPath under a temporary name beside it, renamed to
// outPath when whole. Refuses an outPath that is the input file (by path or
// by inode); inputPath "-" or empty is standard input.
bool WriteFileBeside(const std::string& outPath, std::string_view bytes,
                     const std::string& inputPath, std::string& why);

}  // namespace ts
