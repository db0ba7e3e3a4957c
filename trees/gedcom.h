#pragma once
// A GEDCOM file (5.5.1 or 7.0) read for its places, and its copy written
// with each resolved place's position added under the PLAC and every other
// byte as it was.
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_guard.h"

namespace ts {

enum class GedcomEncoding { Utf8, Ansel, Cp437, Windows1252, Utf16Le, Utf16Be };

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
    std::string date;       // the DATE beside it in the same event (UTF-8), if any
    // A place structure, where the file's version of GEDCOM allows a MAP: an
    // event's or an attribute's place in an individual or a family (an
    // extension event's, _MILT, too); in 7.0 also an LDS ordinance's and a
    // source's recorded events' (SOUR.DATA.EVEN.PLAC). Never a PLAC within a
    // note, a citation, a source's publication facts (SOUR.PUBL.PLAC).
    bool mapAllowed = false;
};

struct GedcomFile {
    std::string bytes;  // the file as read
    GedcomEncoding encoding = GedcomEncoding::Utf8;
    std::string charName;  // the header's CHAR, as written
    std::vector<GedcomLine> lines;
    std::vector<GedcomPlace> places;
    std::string headerForm;  // HEAD PLAC FORM
    std::string version;     // HEAD GEDC VERS: "5.5.1", "7.0"...
};

// True when the bytes begin (after any byte order mark and blanks) with a
// 0 HEAD line, in UTF-8 or an 8-bit set, or in UTF-16 either way round.
bool LooksLikeGedcom(std::string_view bytes);

// The longest line read (its bytes, without the line end): GEDCOM 5.5.1
// allows 255 characters, 7.0 sets no bound; a note of a thousand words
// fits many times over.
constexpr size_t MaxGedcomLineBytes = 1u << 20;
// The longest place read (UTF-8, its CONC lines joined), in a GEDCOM file
// or a list: a hundred times a long place text.
constexpr size_t MaxPlaceBytes = 16u << 10;

// Reads the lines, the encoding and the places; false with the reason when
// the bytes are not a GEDCOM file, or when a line is longer than
// MaxGedcomLineBytes or a place than MaxPlaceBytes (the reason names its
// line).
bool ReadGedcom(std::string bytes, GedcomFile& file, std::string& why);

// The lines of any other text (a list of places): UTF-8, or UTF-16 by its
// byte order mark; without their line ends. Bytes that are not UTF-8 (a
// surrogate, a code point beyond U+10FFFF, an overlong form, a cut
// sequence) read as U+FFFD, one for each ill-formed sequence.
std::vector<std::string> TextLines(std::string_view bytes);


// ANSEL (ANSI Z39.47 with GEDCOM's additions) as UTF-8: a combining mark,
// written before its letter, comes after it, composed where Unicode has the
// letter with the mark. Marks at the end with no letter after them stand on
// a no-break space of their own, never on the letter before them.
std::string Utf8FromAnsel(std::string_view bytes);
// Windows-1252 (GEDCOM's CHAR ANSI) as UTF-8; its five unassigned bytes as
// U+FFFD.
std::string Utf8FromWindows1252(std::string_view bytes);
// A letter followed by a combining mark becomes the one precomposed letter
// where there is one (Latin-1 and Latin Extended-A); ill-formed UTF-8 reads
// as U+FFFD.
std::string ComposeLatin(std::string_view utf8);

// The lines MAP, LATI and LONG at level+1 and level+2, as GEDCOM writes a
// position: N40.3408, W76.4114 (four decimals).
std::vector<std::string> MapLines(int placLevel, double latitude, double longitude);

struct PlacePosition {
    size_t place = 0;  // index into places
    double latitude = 0, longitude = 0;
};

// Bytes put into the file at a byte offset.
struct GedcomInsertion {
    size_t at = 0;
    std::string bytes;
};

// Where each given place that has no MAP yet gets its MAP lines, and their
// bytes: after the place's own lines (a place nested in another's lines
// before the outer one's), in the file's encoding and with its line ends;
// in the order of their offsets.
std::vector<GedcomInsertion> PositionInsertions(const GedcomFile& file,
                                                const std::vector<PlacePosition>& add);
// The file's bytes with those insertions: every other byte as it was.
std::string GedcomWithPositions(const GedcomFile& file, const std::vector<PlacePosition>& add);

// Writes the bytes to outPath under a short temporary name beside it
// (".tws-find." and six letters), renamed to outPath when whole and given the
// mode of the file it replaces. A link is followed to the file it names, as
// the screen's save does; a directory, a FIFO, a device or a socket is
// refused, and so is an outPath that is the input file (by path, by inode, or
// standard input's file when inputPath is "-" or empty). Ctrl+C, SIGTERM,
// SIGHUP and a file-size limit (SIGXFSZ) remove the temporary file and end
// the program by the same signal. The temporary files that a run killed
// outright left in that directory (unlocked, older than a few seconds) are
// removed first; staleRemoved, when given, gets their count.
bool WriteFileBeside(const std::string& outPath, std::string_view bytes,
                     const std::string& inputPath, std::string& why,
                     int* staleRemoved = nullptr);

// WriteFileBeside's refusals, before anything is written: true when outPath
// may be written.
bool CanWriteBeside(const std::string& outPath, const std::string& inputPath, std::string& why);

// The name of WriteFileBeside's temporary files: ".tws-find." and six
// letters or digits.
bool IsBesideTemporaryName(std::string_view name);

}  // namespace ts
