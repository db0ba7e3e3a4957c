/*
 * Reads a GEDCOM file, finds its places and produces the same bytes with MAP lines added.
 * ReadGedcom works in a fixed order: width of the code units, line offsets, character set,
 * decoding and parsing, and last the places. Decoded text serves only for reading and is not
 * written back; GedcomWithPositions copies the original bytes and inserts at the stored offsets.
 * The bytes and lines of a GedcomFile therefore must not change between the two calls.
 * WriteFileBeside then stores a result through a temporary file.
 */
#include "tools/gedcom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/cp437.h"
#include "common/text.h"
#include "common/unique_fd.h"

namespace ts {

namespace {

// ANSEL's spacing characters from 0xA1 up (0 where the byte has none).
constexpr char32_t AnselSpacing[0xE0 - 0xA0] = {
    0,      0x0141, 0x00D8, 0x0110, 0x00DE, 0x00C6, 0x0152, 0x02B9,  // A0-A7
    0x00B7, 0x266D, 0x00AE, 0x00B1, 0x01A0, 0x01AF, 0x02BC, 0,       // A8-AF
    0x02BB, 0x0142, 0x00F8, 0x0111, 0x00FE, 0x00E6, 0x0153, 0x02BA,  // B0-B7
    0x0131, 0x00A3, 0x00F0, 0,      0x01A1, 0x01B0, 0x25A1, 0x25A0,  // B8-BF
    0x00B0, 0x2113, 0x2117, 0x00A9, 0x266F, 0x00BF, 0x00A1, 0x00DF,  // C0-C7
    0x20AC, 0,      0,      0,      0,      0,      0,      0x00DF,  // C8-CF
    0,      0,      0,      0,      0,      0,      0,      0,       // D0-D7
    0,      0,      0,      0,      0,      0,      0,      0,       // D8-DF
};

// ANSEL's combining marks, 0xE0 to 0xFE, as Unicode combining characters.
constexpr char32_t AnselMarks[0xFF - 0xE0] = {
    0x0309, 0x0300, 0x0301, 0x0302, 0x0303, 0x0304, 0x0306, 0x0307,  // E0-E7
    0x0308, 0x030C, 0x030A, 0xFE20, 0xFE21, 0x0315, 0x030B, 0x0310,  // E8-EF
    0x0327, 0x0328, 0x0323, 0x0324, 0x0325, 0x0333, 0x0332, 0x0326,  // F0-F7
    0x031C, 0x032E, 0xFE22, 0xFE23, 0,      0,      0x0313,          // F8-FE
};

// bases and letters run in parallel: the letter at an index is the base at that index with the
// mark on it. Both strings must stay equally long.
struct Composition {
    char32_t mark;
    const char* bases;
    const char32_t* letters;  // one for each base
};

// The letters of Latin-1 and Latin Extended-A made of a base and one mark.
const Composition Compositions[] = {
    {0x0300, "AEIOUaeiou", U"ÀÈÌÒÙàèìòù"},
    {0x0301, "AEIOUYaeiouyCcLlNnRrSsZz", U"ÁÉÍÓÚÝáéíóúýĆćĹĺŃńŔŕŚśŹź"},
    {0x0302, "AEIOUaeiouCcGgHhJjSsWwYy", U"ÂÊÎÔÛâêîôûĈĉĜĝĤĥĴĵŜŝŴŵŶŷ"},
    {0x0303, "ANOanoIiUu", U"ÃÑÕãñõĨĩŨũ"},
    {0x0304, "AaEeIiOoUu", U"ĀāĒēĪīŌōŪū"},
    {0x0306, "AaEeGgIiOoUu", U"ĂăĔĕĞğĬĭŎŏŬŭ"},
    {0x0307, "CcEeGgIZz", U"ĊċĖėĠġİŻż"},
    {0x0308, "AEIOUaeiouyY", U"ÄËÏÖÜäëïöüÿŸ"},
    {0x030A, "AaUu", U"ÅåŮů"},
    {0x030B, "OoUu", U"ŐőŰű"},
    {0x030C, "CcDdEeNnRrSsTtZzLl", U"ČčĎďĚěŇňŘřŠšŤťŽžĽľ"},
    {0x0327, "CcGgKkLlNnRrSsTt", U"ÇçĢģĶķĻļŅņŖŗŞşŢţ"},
    {0x0328, "AaEeIiUu", U"ĄąĘęĮįŲų"},
};

// Returns 0 when the pair has no single letter. For e with U+0301, e is at index 7 of the bases
// and index 7 of the letters is é.
char32_t Composed(char32_t base, char32_t mark) {
    // The tables hold ASCII bases only, and the cast to char below would turn a larger value into
    // some other letter.
    if (base >= 0x80)
        return 0;
    for (const Composition& c : Compositions) {
        if (c.mark != mark)
            continue;
        const char* at = std::strchr(c.bases, static_cast<char>(base));
        // strchr also finds the closing zero of the string, so a base of 0 has to be excluded
        // here.
        return at && base != 0 ? c.letters[at - c.bases] : 0;
    }
    // Reached only for a mark without a row, as each mark has one row and the search ends there.
    return 0;
}

// The blocks of combining diacritical marks and of combining half marks.
bool IsCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE20 && c <= 0xFE2F);
}

// high carries a first surrogate from one call to the next, 0 when none is waiting. The caller
// must check it after the last unit and write U+FFFD for one left over.
void AppendUtf16Unit(std::u32string& out, char16_t unit, char16_t& high) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        // Two first surrogates in a row: the earlier one can no longer be completed.
        if (high)
            out.push_back(0xFFFD);
        high = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
        // D83D then DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600. A second surrogate with none
        // waiting becomes U+FFFD.
        out.push_back(high ? 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00) : 0xFFFD);
        high = 0;
        return;
    }
    if (high)
        out.push_back(0xFFFD);
    high = 0;
    out.push_back(unit);
}

bool Wide(GedcomEncoding e) {
    return e == GedcomEncoding::Utf16Le || e == GedcomEncoding::Utf16Be;
}

// The code unit at byte offset i of a UTF-16 text.
char16_t UnitAt(std::string_view b, size_t i, GedcomEncoding e) {
    // Offset i + 1 must be inside b. The unsigned casts keep bytes from 0x80 up from filling the
    // high bits with ones.
    const auto lo = static_cast<unsigned char>(b[e == GedcomEncoding::Utf16Le ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(b[e == GedcomEncoding::Utf16Le ? i + 1 : i]);
    return static_cast<char16_t>(lo | (hi << 8));
}

// The byte order mark and the width of the code units.
void DetectUnits(std::string_view b, GedcomEncoding& e, size_t& bom) {
    bom = 0;
    // Utf8 is also the answer for any 8-bit file without a mark; ReadGedcom settles the real set
    // later from CHAR.
    e = GedcomEncoding::Utf8;
    if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
        bom = 3;
    } else if (b.size() >= 2 && b.substr(0, 2) == "\xFF\xFE") {
        e = GedcomEncoding::Utf16Le;
        bom = 2;
    } else if (b.size() >= 2 && b.substr(0, 2) == "\xFE\xFF") {
        e = GedcomEncoding::Utf16Be;
        bom = 2;
    } else if (b.size() >= 2 && b[0] == '0' && b[1] == '\0') {
        // A GEDCOM file begins with the digit 0, so a zero byte next to it shows the byte order.
        // There is no mark to skip, and bom stays 0.
        e = GedcomEncoding::Utf16Le;
    } else if (b.size() >= 2 && b[0] == '\0' && b[1] == '0') {
        e = GedcomEncoding::Utf16Be;
    }
}

// The lines' positions: CR LF, LF and CR each end a line.
std::vector<GedcomLine> SplitLines(std::string_view b, size_t from, GedcomEncoding e) {
    // For each line, start to end is the text and end to next its own line end, empty if the text
    // stops there. GedcomWithPositions copies line ends from that second range. A text that closes
    // with a line end gets no extra empty line.
    std::vector<GedcomLine> lines;
    const size_t unit = Wide(e) ? 2 : 1;
    auto at = [&](size_t i) -> char16_t {
        return Wide(e) ? UnitAt(b, i, e) : static_cast<unsigned char>(b[i]);
    };
    size_t i = from;
    // Leaves out half a UTF-16 unit at the end: with 9 bytes from offset 2, 7 % 2 is 1 and usable
    // is 8.
    const size_t usable = b.size() - (b.size() - from) % unit;
    while (i < usable) {
        GedcomLine line;
        line.start = i;
        while (i < usable && at(i) != '\r' && at(i) != '\n') i += unit;
        line.end = i;
        if (i < usable) {
            // LF is joined only to a CR just before it, so LF CR counts as two line ends.
            const bool cr = at(i) == '\r';
            i += unit;
            if (cr && i < usable && at(i) == '\n')
                i += unit;
        }
        line.next = i;
        lines.push_back(std::move(line));
    }
    if (usable < b.size() && !lines.empty())
        lines.back().next = b.size();  // an odd last byte stays with the last line
    return lines;
}

// A line's text as Unicode characters, by its encoding.
std::string LineUtf8(std::string_view raw, GedcomEncoding e) {
    switch (e) {
        case GedcomEncoding::Utf16Le:
        case GedcomEncoding::Utf16Be: {
            std::u32string chars;
            char16_t high = 0;
            // Stops before an odd last byte, which would make UnitAt read past the end.
            for (size_t i = 0; i + 1 < raw.size(); i += 2) AppendUtf16Unit(chars, UnitAt(raw, i, e), high);
            // A pair cannot span two lines, so a first surrogate still waiting here is broken.
            if (high)
                chars.push_back(0xFFFD);
            std::string out;
            for (char32_t c : chars) AppendUtf8(out, c);
            return ComposeLatin(out);
        }
        case GedcomEncoding::Ansel: return Utf8FromAnsel(raw);
        case GedcomEncoding::Cp437: return ComposeLatin(Utf8FromCp437(raw));
        case GedcomEncoding::Latin1: {
            std::string out;
            // Latin-1 byte values are the Unicode code points themselves, so no table is needed.
            for (unsigned char c : raw) AppendUtf8(out, c);
            return ComposeLatin(out);
        }
        case GedcomEncoding::Utf8: break;
    }
    // UTF-8 is composed as well, so a name typed as letter plus mark reads the same as one with
    // the single letter.
    return ComposeLatin(raw);
}

// Level, optional cross-reference, tag and value of a line's UTF-8 text.
void ParseLine(std::string_view t, GedcomLine& line) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    const size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - digits < 3) ++i;
    // At most three digits are taken and a blank must follow, so 1234 PLAC fails here. This return
    // leaves the line as it came in; the later failures set the level to -1, which FindPlaces
    // skips.
    if (i == digits || i >= t.size() || t[i] != ' ')
        return;
    line.level = std::atoi(std::string(t.substr(digits, i - digits)).c_str());
    while (i < t.size() && t[i] == ' ') ++i;
    // The cross-reference is skipped and not kept: 0 @I1@ INDI gives level 0 and tag INDI. One
    // that is never closed spoils the line.
    if (i < t.size() && t[i] == '@') {
        const size_t close = t.find('@', i + 1);
        if (close == std::string_view::npos) {
            line.level = -1;
            return;
        }
        i = close + 1;
        while (i < t.size() && t[i] == ' ') ++i;
    }
    const size_t tagStart = i;
    while (i < t.size() && t[i] != ' ') ++i;
    line.tag = std::string(t.substr(tagStart, i - tagStart));
    if (line.tag.empty()) {
        line.level = -1;
        return;
    }
    // Only the one blank after the tag is dropped. Further blanks belong to the value and matter
    // when a CONC piece is joined on.
    if (i < t.size())
        line.value = std::string(t.substr(i + 1));
}

GedcomEncoding EncodingOfChar(const std::string& name) {
    // Case and outer blanks do not count. An empty or unknown name falls through to UTF-8.
    const std::string n = UpperAz(TrimBlanks(name));
    if (n == "ANSEL")
        return GedcomEncoding::Ansel;
    if (n == "IBMPC" || n == "IBM PC" || n == "IBM-PC")
        return GedcomEncoding::Cp437;
    if (n == "ANSI" || n == "WINDOWS" || n == "LATIN1" || n == "ISO-8859-1" || n == "CP1252")
        return GedcomEncoding::Latin1;
    return GedcomEncoding::Utf8;  // UTF-8, ASCII, and GEDCOM 7, which names none
}

// The places, their forms and MAPs, and the header's FORM.
void FindPlaces(GedcomFile& f) {
    bool inHead = false;
    bool inHeadPlac = false;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        const GedcomLine& l = f.lines[i];
        if (l.level < 0)
            continue;
        if (l.level == 0)
            inHead = l.tag == "HEAD";
        // A PLAC inside the header only describes the form of places, so header lines never reach
        // the code that collects them.
        if (inHead) {
            // Set anew at each level 1 line, so a FORM under another header tag is not taken.
            if (l.level == 1)
                inHeadPlac = l.tag == "PLAC";
            else if (inHeadPlac && l.level == 2 && l.tag == "FORM")
                f.headerForm = l.value;
            continue;
        }
        if (l.tag != "PLAC" || l.level == 0)
            continue;
        GedcomPlace p;
        p.line = i;
        p.lineNumber = static_cast<int>(i) + 1;
        p.level = l.level;
        p.value = l.value;
        // A place with nothing under it ends on its own line.
        p.lastLine = i;
        // Walks the lines under the place until one at its level or above. With 2 PLAC, 3 MAP, 4
        // LATI, 4 LONG, 2 DATE it stops at DATE, and lastLine is the LONG line.
        for (size_t k = i + 1; k < f.lines.size(); ++k) {
            const GedcomLine& s = f.lines[k];
            // A line that did not parse neither ends the place nor moves lastLine.
            if (s.level < 0)
                continue;
            if (s.level <= l.level)
                break;
            // Moved before the level test below, so deeper lines count and an insertion cannot
            // split them from their parent.
            p.lastLine = k;
            if (s.level != l.level + 1)
                continue;
            // Joined without a blank between, since CONC continues the text exactly where it broke
            // off. The first FORM that is not empty wins.
            if (s.tag == "CONC")
                p.value += s.value;
            else if (s.tag == "FORM" && p.form.empty())
                p.form = s.value;
            else if (s.tag == "MAP")
                p.hasMap = true;
        }
        f.places.push_back(std::move(p));
    }
    // The header's form is only a fallback for places that gave none themselves.
    for (GedcomPlace& p : f.places)
        if (p.form.empty())
            p.form = f.headerForm;
}

// ASCII text in the file's code units.
std::string Encoded(std::string_view ascii, GedcomEncoding e) {
    // The 8-bit sets handled here share the ASCII range, so one copy fits them all. UTF-16 needs a
    // zero byte beside each character, which is right for ASCII input only.
    if (!Wide(e))
        return std::string(ascii);
    std::string out;
    for (char c : ascii) {
        if (e == GedcomEncoding::Utf16Le) {
            out.push_back(c);
            out.push_back('\0');
        } else {
            out.push_back('\0');
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

std::string ComposeLatin(std::string_view utf8) {
    std::u32string chars;
    // The loop has no step of its own: DecodeUtf8 moves pos.
    for (size_t pos = 0; pos < utf8.size();) chars.push_back(DecodeUtf8(utf8, pos));
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
        // Looks at one mark after each character. With a second mark on the same letter, the first
        // is composed and the second follows as it is; a pair without a single letter is written
        // unchanged.
        if (i + 1 < chars.size() && IsCombining(chars[i + 1])) {
            const char32_t composed = Composed(c, chars[i + 1]);
            if (composed) {
                c = composed;
                ++i;
            }
        }
        AppendUtf8(out, c);
    }
    return out;
}

std::string Utf8FromAnsel(std::string_view bytes) {
    std::string out;
    std::u32string marks;  // written before the letter they go on
    // ANSEL puts marks before their letter and Unicode after it, so waiting marks are written once
    // the letter is out. ComposeLatin at the end can then join them.
    auto put = [&](char32_t c) {
        AppendUtf8(out, c);
        for (char32_t m : marks) AppendUtf8(out, m);
        marks.clear();
    };
    // A zero in either table means the byte has no character; it fails the tests that follow and
    // becomes U+FFFD. The skipped control bytes leave waiting marks waiting.
    for (unsigned char b : bytes) {
        if (b < 0x80)
            put(b);
        else if (b >= 0xE0 && b <= 0xFE && AnselMarks[b - 0xE0])
            marks.push_back(AnselMarks[b - 0xE0]);
        else if (b >= 0xA0 && b < 0xE0 && AnselSpacing[b - 0xA0])
            put(AnselSpacing[b - 0xA0]);
        else if (b == 0x88 || b == 0x89 || b == 0x8D || b == 0x8E)
            continue;  // sorting and joining controls: nothing to show
        else
            put(0xFFFD);
    }
    // Marks with no letter after them stand on their own.
    for (char32_t m : marks) AppendUtf8(out, m);
    return ComposeLatin(out);
}

std::vector<std::string> TextLines(std::string_view b) {
    GedcomEncoding e;
    size_t bom = 0;
    DetectUnits(b, e, bom);
    // Without a byte order mark a list is UTF-8, whatever its first bytes.
    if (bom == 0)
        e = GedcomEncoding::Utf8;
    // Blank lines stay in the list as empty strings, so an index still matches the line in the
    // file.
    std::vector<std::string> out;
    for (const GedcomLine& l : SplitLines(b, bom, e))
        out.push_back(LineUtf8(b.substr(l.start, l.end - l.start), e));
    return out;
}

bool LooksLikeGedcom(std::string_view b) {
    GedcomEncoding e;
    size_t bom = 0;
    DetectUnits(b, e, bom);
    std::string head;
    const size_t unit = Wide(e) ? 2 : 1;
    // Takes at most 16 characters of the first line, enough for 0 HEAD, so a large file costs no
    // more than a small one.
    for (size_t i = bom; i + unit <= b.size() && head.size() < 16; i += unit) {
        const char16_t c = Wide(e) ? UnitAt(b, i, e) : static_cast<unsigned char>(b[i]);
        if (c == '\r' || c == '\n')
            break;
        // The character set is not known yet, and the exact letter does not matter: a question
        // mark cannot make the tag match.
        head.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    GedcomLine line;
    ParseLine(head, line);
    return line.level == 0 && line.tag == "HEAD";
}

bool ReadGedcom(std::string bytes, GedcomFile& f, std::string& why) {
    // Clears what an earlier read left. If the check below fails, f holds the bytes but no lines
    // or places.
    f = GedcomFile();
    f.bytes = std::move(bytes);
    if (!LooksLikeGedcom(f.bytes)) {
        why = "not a GEDCOM file (it does not begin with 0 HEAD)";
        return false;
    }
    size_t bom = 0;
    DetectUnits(f.bytes, f.encoding, bom);
    f.lines = SplitLines(f.bytes, bom, f.encoding);
    // Taken after the move, as a view of f.bytes; the lines hold offsets into the same string.
    const std::string_view all(f.bytes);
    // The header's CHAR is ASCII in every 8-bit set: found before decoding.
    if (!Wide(f.encoding)) {
        for (const GedcomLine& l : f.lines) {
            GedcomLine probe;
            ParseLine(all.substr(l.start, l.end - l.start), probe);
            // The next record at level 0 ends the header, and a CHAR beyond it does not count.
            if (probe.level == 0 && probe.tag != "HEAD")
                break;
            if (probe.level == 1 && probe.tag == "CHAR") {
                f.charName = TrimBlanks(probe.value);
                break;
            }
        }
        // A byte order mark outweighs CHAR; the name is still kept in charName.
        if (bom == 0)
            f.encoding = EncodingOfChar(f.charName);
    }
    // The real parse, now with the encoding known. The probes above were thrown away because their
    // values were not decoded.
    for (GedcomLine& l : f.lines) ParseLine(LineUtf8(all.substr(l.start, l.end - l.start), f.encoding), l);
    // In UTF-16 the CHAR line is readable only after decoding. It supplies just the name, since
    // the encoding is settled.
    if (Wide(f.encoding))
        for (const GedcomLine& l : f.lines)
            if (l.level == 1 && l.tag == "CHAR") {
                f.charName = TrimBlanks(l.value);
                break;
            }
    FindPlaces(f);
    return true;
}

// Gives the lines without line ends and in plain ASCII; the caller adds both for its file. Level 2
// with -14.278 and -170.7025 gives 3 MAP, 4 LATI S14.2780 and 4 LONG W170.7025.
std::vector<std::string> MapLines(int placLevel, double latitude, double longitude) {
    auto coordinate = [](char positive, char negative, double v) {
        char buf[32];
        const double a = std::fabs(v);
        // A value that rounds to zero has no sign to show.
        const char h = (v < 0 && a >= 0.00005) ? negative : positive;
        std::snprintf(buf, sizeof buf, "%c%.4f", h, a);
        return std::string(buf);
    };
    const std::string one = Digits(placLevel + 1), two = Digits(placLevel + 2);
    return {one + " MAP", two + " LATI " + coordinate('N', 'S', latitude),
            two + " LONG " + coordinate('E', 'W', longitude)};
}

std::string GedcomWithPositions(const GedcomFile& f, const std::vector<PlacePosition>& add) {
    const std::string_view all(f.bytes);
    // The file's own line end, for a last line that has none.
    std::string fileEnd;
    // The first line end found stands for the whole file. CR LF is used only when there is none at
    // all.
    for (const GedcomLine& l : f.lines)
        if (l.next > l.end) {
            fileEnd = std::string(all.substr(l.end, l.next - l.end));
            break;
        }
    if (fileEnd.empty())
        fileEnd = Encoded("\r\n", f.encoding);
    struct Insertion {
        size_t at;
        std::string bytes;
    };
    std::vector<Insertion> insertions;
    for (const PlacePosition& pp : add) {
        // Positions for an unknown place or one that already has a MAP are dropped silently, so no
        // place gets a second MAP.
        if (pp.place >= f.places.size() || f.places[pp.place].hasMap)
            continue;
        const GedcomPlace& p = f.places[pp.place];
        const GedcomLine& last = f.lines[p.lastLine];
        const bool ended = last.next > last.end;
        const std::string end = ended ? std::string(all.substr(last.end, last.next - last.end))
                                      : fileEnd;
        std::string text;
        const std::vector<std::string> lines = MapLines(p.level, pp.latitude, pp.longitude);
        // After a last line with no line end, the lines go before their ends.
        for (const std::string& line : lines)
            text += ended ? Encoded(line, f.encoding) + end : end + Encoded(line, f.encoding);
        // The offset is just past the last line under the place, counted in the original bytes, so
        // insertions do not shift each other.
        insertions.push_back({last.next, std::move(text)});
    }
    // The positions may come in any order, but the copying below only moves forward; an offset
    // smaller than from would make the length wrap around. A stable sort keeps the given order at
    // equal offsets.
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const Insertion& a, const Insertion& b) { return a.at < b.at; });
    std::string out;
    // 64 bytes for each insertion is only an estimate to save reallocations; longer text still
    // fits.
    out.reserve(f.bytes.size() + insertions.size() * 64);
    size_t from = 0;
    for (const Insertion& ins : insertions) {
        out.append(all.substr(from, ins.at - from));
        out += ins.bytes;
        from = ins.at;
    }
    // Copies the rest after the last insertion, or the whole file when there was none.
    out.append(all.substr(from));
    return out;
}

bool WriteFileBeside(const std::string& outPath, std::string_view bytes,
                     const std::string& inputPath, std::string& why) {
    struct stat out {}, in {};
    const bool fromFile = !inputPath.empty() && inputPath != "-";
    // Comparing names misses other spellings and links, so device and inode are compared too. An
    // empty input path or - means there is no input file to protect.
    if (fromFile && (outPath == inputPath ||
                     (stat(outPath.c_str(), &out) == 0 && stat(inputPath.c_str(), &in) == 0 &&
                      out.st_dev == in.st_dev && out.st_ino == in.st_ino))) {
        why = outPath + " is the input file; the input is never written";
        return false;
    }
    if (stat(outPath.c_str(), &out) == 0 && S_ISDIR(out.st_mode)) {
        why = outPath + " is a directory";
        return false;
    }
    const size_t slash = outPath.rfind('/');
    // The temporary file goes into the target's own directory, because rename cannot move a file
    // to another file system. A path without a slash uses the current directory.
    const std::string dir = slash == std::string::npos ? "." : outPath.substr(0, slash + 1);
    const std::string base = slash == std::string::npos ? outPath : outPath.substr(slash + 1);
    std::string temp;
    UniqueFd fd;
    // Only a name already in use is worth another try; any other error ends the loop at once. For
    // x.ged the first name is ./.x.ged.tmp, the process id and -0.
    for (int attempt = 0; attempt < 100 && !fd.Valid(); ++attempt) {
        temp = dir + (slash == std::string::npos ? "/" : "") + "." + base + ".tmp" +
               Digits(getpid()) + "-" + Digits(attempt);
        // O_EXCL makes open fail rather than reuse an existing file or follow a link. The mode is
        // cut by the umask, and the output gets it even when it replaces a file with other
        // permissions.
        fd.Reset(open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (!fd.Valid() && errno != EEXIST)
            break;
    }
    if (!fd.Valid()) {
        why = "cannot write beside " + outPath + ": " + std::strerror(errno);
        return false;
    }
    int err = WriteAll(fd.Get(), bytes.data(), bytes.size());
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // incomplete file.
    if (err == 0 && fsync(fd.Get()) != 0)
        err = errno;
    // Closed even after a failed write. Its error can be the first sign of lost data, but an
    // earlier error is the one reported.
    const int closeErr = fd.Close();
    if (err == 0)
        err = closeErr;
    // Until this succeeds, an older file at outPath is untouched; the rename replaces it in one
    // step.
    if (err == 0 && rename(temp.c_str(), outPath.c_str()) != 0)
        err = errno;
    if (err != 0) {
        // No failure after the open leaves the temporary file behind on purpose; err was saved
        // earlier, so unlink cannot change the message.
        unlink(temp.c_str());
        why = "cannot write " + outPath + ": " + std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace ts
