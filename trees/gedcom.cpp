#include "trees/gedcom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "common/cp437.h"
#include "common/text.h"
#include "common/unique_fd.h"
#include "platform/file_beside.h"
#include "platform/output_channel.h"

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

// Windows-1252's characters for 0x80 to 0x9F (0: not assigned).
constexpr char32_t Windows1252High[0x20] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80-87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,       // 88-8F
    0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90-97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,  // 98-9F
};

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

char32_t Composed(char32_t base, char32_t mark) {
    if (base >= 0x80)
        return 0;
    for (const Composition& c : Compositions) {
        if (c.mark != mark)
            continue;
        const char* at = std::strchr(c.bases, static_cast<char>(base));
        return at && base != 0 ? c.letters[at - c.bases] : 0;
    }
    return 0;
}

bool IsCombining(char32_t c) {
    return (c >= 0x0300 && c <= 0x036F) || (c >= 0xFE20 && c <= 0xFE2F);
}

void AppendUtf16Unit(std::u32string& out, char16_t unit, char16_t& high) {
    if (unit >= 0xD800 && unit <= 0xDBFF) {
        if (high)
            out.push_back(0xFFFD);
        high = unit;
        return;
    }
    if (unit >= 0xDC00 && unit <= 0xDFFF) {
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
    const auto lo = static_cast<unsigned char>(b[e == GedcomEncoding::Utf16Le ? i : i + 1]);
    const auto hi = static_cast<unsigned char>(b[e == GedcomEncoding::Utf16Le ? i + 1 : i]);
    return static_cast<char16_t>(lo | (hi << 8));
}

// The byte order mark and the width of the code units.
void DetectUnits(std::string_view b, GedcomEncoding& e, size_t& bom) {
    bom = 0;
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
        e = GedcomEncoding::Utf16Le;
    } else if (b.size() >= 2 && b[0] == '\0' && b[1] == '0') {
        e = GedcomEncoding::Utf16Be;
    }
}

// The lines' positions: CR LF, LF and CR each end a line.
std::vector<GedcomLine> SplitLines(std::string_view b, size_t from, GedcomEncoding e) {
    std::vector<GedcomLine> lines;
    const size_t unit = Wide(e) ? 2 : 1;
    auto at = [&](size_t i) -> char16_t {
        return Wide(e) ? UnitAt(b, i, e) : static_cast<unsigned char>(b[i]);
    };
    size_t i = from;
    const size_t usable = b.size() - (b.size() - from) % unit;
    while (i < usable) {
        GedcomLine line;
        line.start = i;
        while (i < usable && at(i) != '\r' && at(i) != '\n') i += unit;
        line.end = i;
        if (i < usable) {
            const bool cr = at(i) == '\r';
            i += unit;
            if (cr && i < usable && at(i) == '\n')
                i += unit;
        }
        line.next = i;
        lines.push_back(std::move(line));
    }
    // An odd last byte of a UTF-16 file is in no line: the copy keeps it at
    // the end, and no line end is made of it.
    return lines;
}

// A line's text as Unicode characters, by its encoding.
std::string LineUtf8(std::string_view raw, GedcomEncoding e) {
    switch (e) {
        case GedcomEncoding::Utf16Le:
        case GedcomEncoding::Utf16Be: {
            std::u32string chars;
            char16_t high = 0;
            for (size_t i = 0; i + 1 < raw.size(); i += 2) AppendUtf16Unit(chars, UnitAt(raw, i, e), high);
            if (high)
                chars.push_back(0xFFFD);
            std::string out;
            for (char32_t c : chars) AppendUtf8(out, c);
            return ComposeLatin(out);
        }
        case GedcomEncoding::Ansel: return Utf8FromAnsel(raw);
        case GedcomEncoding::Cp437: return ComposeLatin(Utf8FromCp437(raw));
        case GedcomEncoding::Windows1252: return ComposeLatin(Utf8FromWindows1252(raw));
        case GedcomEncoding::Utf8: break;
    }
    return ComposeLatin(raw);
}

// A level has at most three digits.
constexpr size_t MaxLevelDigits = 3;
constexpr int MaxLevel = 999;

// Level, optional cross-reference, tag and value of a line's UTF-8 text.
void ParseLine(std::string_view t, GedcomLine& line) {
    size_t i = 0;
    while (i < t.size() && (t[i] == ' ' || t[i] == '\t')) ++i;
    const size_t digits = i;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9' && i - digits < MaxLevelDigits) ++i;
    if (i == digits || i >= t.size() || t[i] != ' ')
        return;
    line.level = std::atoi(std::string(t.substr(digits, i - digits)).c_str());
    while (i < t.size() && t[i] == ' ') ++i;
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
    if (i < t.size())
        line.value = std::string(t.substr(i + 1));
}

GedcomEncoding EncodingOfChar(const std::string& name) {
    const std::string n = UpperAz(TrimBlanks(name));
    if (n == "ANSEL")
        return GedcomEncoding::Ansel;
    if (n == "IBMPC" || n == "IBM PC" || n == "IBM-PC")
        return GedcomEncoding::Cp437;
    // Files that say Latin-1 are written by Windows programs too: Windows-1252
    // is Latin-1 with letters and punctuation where Latin-1 has controls.
    if (n == "ANSI" || n == "WINDOWS" || n == "LATIN1" || n == "ISO-8859-1" || n == "CP1252" ||
        n == "WINDOWS-1252")
        return GedcomEncoding::Windows1252;
    return GedcomEncoding::Utf8;  // UTF-8, ASCII, and GEDCOM 7, which names none
}

// A line's value as its bytes stand in the file (an 8-bit set).
std::string RawValue(const GedcomFile& f, size_t i) {
    const GedcomLine& l = f.lines[i];
    GedcomLine probe;
    ParseLine(std::string_view(f.bytes).substr(l.start, l.end - l.start), probe);
    return probe.value;
}

// A place's own lines, those under it up to the next line of its level or
// higher: its CONC lines joined to its value, its FORM and whether it has a
// MAP. In ANSEL the bytes are joined before they are read, so that a mark at
// the end of one line goes on the first letter of the next.
GedcomPlace ReadPlace(const GedcomFile& f, size_t i) {
    const GedcomLine& l = f.lines[i];
    const bool ansel = f.encoding == GedcomEncoding::Ansel;
    GedcomPlace p;
    p.line = i;
    p.lineNumber = static_cast<int>(i) + 1;
    p.level = l.level;
    p.value = l.value;
    p.lastLine = i;
    std::string raw = ansel ? RawValue(f, i) : std::string();
    for (size_t k = i + 1; k < f.lines.size(); ++k) {
        const GedcomLine& s = f.lines[k];
        if (s.level < 0)
            continue;
        if (s.level <= l.level)
            break;
        p.lastLine = k;
        if (s.level != l.level + 1)
            continue;
        if (s.tag == "CONC") {
            p.value += s.value;
            if (ansel)
                raw += RawValue(f, k);
        } else if (s.tag == "FORM" && p.form.empty()) {
            p.form = s.value;
        } else if (s.tag == "MAP") {
            p.hasMap = true;
        }
    }
    if (ansel)
        p.value = Utf8FromAnsel(raw);
    return p;
}

// The tags of the events and attributes of individuals and families, in
// 5.5.1 and 7.0, under which a PLAC is a place structure.
bool EventOrAttribute(const std::string& tag) {
    static const char* const tags[] = {
        "ADOP", "ANUL", "BAPM", "BARM", "BASM", "BIRT", "BLES", "BURI", "CAST", "CENS", "CHR",  "CHRA",
        "CONF", "CREM", "DEAT", "DIV",  "DIVF", "DSCR", "EDUC", "EMIG", "ENGA", "EVEN", "FACT", "FCOM",
        "GRAD", "IDNO", "IMMI", "MARB", "MARC", "MARL", "MARR", "MARS", "NATI", "NATU", "NCHI", "NMR",
        "OCCU", "ORDN", "PROB", "PROP", "RELI", "RESI", "RETI", "SSN",  "TITL", "WILL"};
    for (const char* t : tags)
        if (tag == t)
            return true;
    // An extension event (_MILT, _DEG): a place structure as the program that
    // wrote it means it.
    return tag.size() > 1 && tag[0] == '_';
}

bool Ordinance(const std::string& tag) {
    return tag == "BAPL" || tag == "CONL" || tag == "ENDL" || tag == "INIL" || tag == "SLGC" ||
           tag == "SLGS";
}

// Whether the PLAC whose lines above it, nearest first, bear these tags is a
// place structure that may hold a MAP in this version.
bool MapAllowedUnder(const std::vector<const std::string*>& above, bool seven) {
    if (above.size() == 2 && (*above[1] == "INDI" || *above[1] == "FAM"))
        return EventOrAttribute(*above[0]) || (seven && Ordinance(*above[0]));
    return seven && above.size() == 3 && *above[0] == "EVEN" && *above[1] == "DATA" &&
           *above[2] == "SOUR";
}

// The DATE that stands beside each PLAC (a line of the PLAC's level under
// the same line above, "1 BIRT / 2 DATE 1785 / 2 PLAC ...", before or after
// it; the first where there are several) and whether a MAP may stand under
// it. One pass over the lines.
void PlacesInTheirStructures(GedcomFile& f) {
    std::vector<size_t> open;  // the open lines, each of a lower level than the next
    std::vector<size_t> parentOf(f.lines.size(), SIZE_MAX);
    std::unordered_map<uint64_t, std::string> dates;  // (parent, level) -> its DATE
    auto key = [](size_t parent, int level) {
        return (static_cast<uint64_t>(parent) << 10) | static_cast<uint64_t>(level);
    };
    for (size_t i = 0; i < f.lines.size(); ++i) {
        const GedcomLine& l = f.lines[i];
        if (l.level < 0)
            continue;
        while (!open.empty() && f.lines[open.back()].level >= l.level) open.pop_back();
        parentOf[i] = open.empty() ? SIZE_MAX : open.back();
        open.push_back(i);
        if (l.tag == "DATE" && parentOf[i] != SIZE_MAX)
            dates.emplace(key(parentOf[i], l.level), l.value);
    }
    const bool seven = f.version.rfind('7', 0) == 0;
    std::vector<const std::string*> above;
    for (GedcomPlace& p : f.places) {
        const size_t parent = parentOf[p.line];
        const auto it = parent == SIZE_MAX ? dates.end() : dates.find(key(parent, p.level));
        if (it != dates.end())
            p.date = it->second;
        above.clear();
        for (size_t k = parent; k != SIZE_MAX && above.size() < 4; k = parentOf[k]) above.push_back(&f.lines[k].tag);
        p.mapAllowed = MapAllowedUnder(above, seven);
    }
}

// The places, their forms and MAPs, and the header's FORM.
void FindPlaces(GedcomFile& f) {
    bool inHead = false;
    bool inHeadPlac = false;
    bool inGedc = false;
    for (size_t i = 0; i < f.lines.size(); ++i) {
        const GedcomLine& l = f.lines[i];
        if (l.level < 0)
            continue;
        if (l.level == 0)
            inHead = l.tag == "HEAD";
        if (inHead) {
            if (l.level == 1) {
                inHeadPlac = l.tag == "PLAC";
                inGedc = l.tag == "GEDC";
            } else if (inHeadPlac && l.level == 2 && l.tag == "FORM") {
                f.headerForm = l.value;
            } else if (inGedc && l.level == 2 && l.tag == "VERS" && f.version.empty()) {
                f.version = TrimBlanks(l.value);
            }
            continue;
        }
        if (l.tag == "PLAC" && l.level != 0) {
            f.places.push_back(ReadPlace(f, i));
        }
    }
    for (GedcomPlace& p : f.places)
        if (p.form.empty())
            p.form = f.headerForm;
    PlacesInTheirStructures(f);
}

// ASCII text in the file's code units.
std::string Encoded(std::string_view ascii, GedcomEncoding e) {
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
    for (size_t pos = 0; pos < utf8.size();) chars.push_back(StrictUtf8(utf8, pos));
    std::string out;
    for (size_t i = 0; i < chars.size(); ++i) {
        char32_t c = chars[i];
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
    auto put = [&](char32_t c) {
        AppendUtf8(out, c);
        for (char32_t m : marks) AppendUtf8(out, m);
        marks.clear();
    };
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
    // Marks with no letter after them stand on their own: on a no-break
    // space, so that they do not join the letter before them.
    if (!marks.empty())
        put(0x00A0);
    return ComposeLatin(out);
}

std::string Utf8FromWindows1252(std::string_view bytes) {
    std::string out;
    for (unsigned char b : bytes) {
        if (b >= 0x80 && b <= 0x9F)
            AppendUtf8(out, Windows1252High[b - 0x80] ? Windows1252High[b - 0x80] : 0xFFFD);
        else
            AppendUtf8(out, b);
    }
    return out;
}

std::vector<std::string> TextLines(std::string_view b) {
    GedcomEncoding e;
    size_t bom = 0;
    DetectUnits(b, e, bom);
    // Without a byte order mark a list is UTF-8, whatever its first bytes.
    if (bom == 0)
        e = GedcomEncoding::Utf8;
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
    for (size_t i = bom; i + unit <= b.size() && head.size() < 16; i += unit) {
        const char16_t c = Wide(e) ? UnitAt(b, i, e) : static_cast<unsigned char>(b[i]);
        if (c == '\r' || c == '\n')
            break;
        head.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    GedcomLine line;
    ParseLine(head, line);
    return line.level == 0 && line.tag == "HEAD";
}

bool ReadGedcom(std::string bytes, GedcomFile& f, std::string& why) {
    f = GedcomFile();
    f.bytes = std::move(bytes);
    if (!LooksLikeGedcom(f.bytes)) {
        why = "not a GEDCOM file (it does not begin with 0 HEAD)";
        return false;
    }
    size_t bom = 0;
    DetectUnits(f.bytes, f.encoding, bom);
    f.lines = SplitLines(f.bytes, bom, f.encoding);
    for (size_t i = 0; i < f.lines.size(); ++i)
        if (f.lines[i].end - f.lines[i].start > MaxGedcomLineBytes) {
            why = "line " + std::to_string(i + 1) + " is " + std::to_string(f.lines[i].end - f.lines[i].start) +
                  " bytes long; a GEDCOM line is at most " + std::to_string(MaxGedcomLineBytes >> 20) + " MB";
            f = GedcomFile();
            return false;
        }
    const std::string_view all(f.bytes);
    // The header's CHAR is ASCII in every 8-bit set: found before decoding.
    if (!Wide(f.encoding)) {
        for (const GedcomLine& l : f.lines) {
            GedcomLine probe;
            ParseLine(all.substr(l.start, l.end - l.start), probe);
            if (probe.level == 0 && probe.tag != "HEAD")
                break;
            if (probe.level == 1 && probe.tag == "CHAR") {
                f.charName = TrimBlanks(probe.value);
                break;
            }
        }
        if (bom == 0)
            f.encoding = EncodingOfChar(f.charName);
    }
    for (GedcomLine& l : f.lines) ParseLine(LineUtf8(all.substr(l.start, l.end - l.start), f.encoding), l);
    if (Wide(f.encoding))
        for (const GedcomLine& l : f.lines)
            if (l.level == 1 && l.tag == "CHAR") {
                f.charName = TrimBlanks(l.value);
                break;
            }
    FindPlaces(f);
    for (const GedcomPlace& p : f.places)
        if (p.value.size() > MaxPlaceBytes) {
            why = "line " + std::to_string(p.lineNumber) + ": a place of " + std::to_string(p.value.size()) +
                  " bytes (its CONC lines joined); a place is at most " + std::to_string(MaxPlaceBytes >> 10) +
                  " KB";
            f = GedcomFile();
            return false;
        }
    return true;
}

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

std::vector<GedcomInsertion> PositionInsertions(const GedcomFile& f,
                                                const std::vector<PlacePosition>& add) {
    const std::string_view all(f.bytes);
    // The file's own line end, for a last line that has none.
    std::string fileEnd;
    for (const GedcomLine& l : f.lines)
        if (l.next > l.end) {
            fileEnd = std::string(all.substr(l.end, l.next - l.end));
            break;
        }
    if (fileEnd.empty())
        fileEnd = Encoded("\r\n", f.encoding);
    struct Placed {
        GedcomInsertion insertion;
        size_t line;
    };
    std::vector<Placed> placed;
    for (const PlacePosition& pp : add) {
        if (pp.place >= f.places.size() || f.places[pp.place].hasMap)
            continue;
        const GedcomPlace& p = f.places[pp.place];
        // LATI and LONG two levels down must still be a level of three digits.
        if (p.level + 2 > MaxLevel)
            continue;
        const GedcomLine& last = f.lines[p.lastLine];
        const bool ended = last.next > last.end;
        const std::string end = ended ? std::string(all.substr(last.end, last.next - last.end))
                                      : fileEnd;
        std::string text;
        // After a last line with no line end, the lines go before their ends.
        for (const std::string& line : MapLines(p.level, pp.latitude, pp.longitude))
            text += ended ? Encoded(line, f.encoding) + end : end + Encoded(line, f.encoding);
        placed.push_back({{last.next, std::move(text)}, p.line});
    }
    // Where a place lies within another's lines both end at the same line:
    // the inner one, the later, has its MAP first, under its own PLAC.
    std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
        return a.insertion.at != b.insertion.at ? a.insertion.at < b.insertion.at
                                                : a.line > b.line;
    });
    std::vector<GedcomInsertion> out;
    out.reserve(placed.size());
    for (Placed& p : placed) out.push_back(std::move(p.insertion));
    return out;
}

std::string GedcomWithPositions(const GedcomFile& f, const std::vector<PlacePosition>& add) {
    const std::vector<GedcomInsertion> insertions = PositionInsertions(f, add);
    const std::string_view all(f.bytes);
    size_t added = 0;
    for (const GedcomInsertion& ins : insertions) added += ins.bytes.size();
    std::string out;
    out.reserve(f.bytes.size() + added);
    size_t from = 0;
    for (const GedcomInsertion& ins : insertions) {
        out.append(all.substr(from, ins.at - from));
        out += ins.bytes;
        from = ins.at;
    }
    out.append(all.substr(from));
    return out;
}

namespace {

constexpr std::string_view TemporaryPrefix = ".tws-find.";

const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode))
        return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode))
        return "a device";
    if (S_ISSOCK(mode))
        return "a socket";
    return "not a regular file";
}

// Where the copy goes, or why it may not go there.
bool CopyTarget(const std::string& outPath, const std::string& inputPath, SaveTarget& target,
                std::string& why) {
    int err = 0;
    if (ResolveSaveTarget(outPath, target, err) != 0) {
        why = outPath + ": " + (err ? std::strerror(err) : "not a usable file name");
        return false;
    }
    struct stat st {};
    if (target.directory) {
        why = outPath + " is a directory";
        return false;
    }
    if (target.exists && !target.regular) {
        stat(target.path.c_str(), &st);
        why = outPath + " is " + KindOf(st.st_mode) +
              "; the copy is written to a regular file, or to standard output with -";
        return false;
    }
    const bool fromFile = !inputPath.empty() && inputPath != "-";
    const bool sameAsInput =
        fromFile ? outPath == inputPath || IsSameFile(inputPath, target)
                 : target.exists && fstat(STDIN_FILENO, &st) == 0 &&
                       st.st_dev == target.device && st.st_ino == target.inode;
    if (sameAsInput) {
        why = outPath + " is the input file; the input is never written";
        return false;
    }
    return true;
}

}  // namespace

bool IsBesideTemporaryName(std::string_view name) {
    if (name.size() != TemporaryPrefix.size() + 6 || name.substr(0, TemporaryPrefix.size()) != TemporaryPrefix)
        return false;
    return std::all_of(name.begin() + TemporaryPrefix.size(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

bool CanWriteBeside(const std::string& outPath, const std::string& inputPath, std::string& why) {
    SaveTarget target;
    return CopyTarget(outPath, inputPath, target, why);
}

bool WriteFileBeside(const std::string& outPath, std::string_view bytes,
                     const std::string& inputPath, std::string& why, int* staleRemoved) {
    SaveTarget target;
    if (!CopyTarget(outPath, inputPath, target, why))
        return false;
    const size_t slash = target.path.rfind('/');
    const std::string dir = slash == std::string::npos ? "./" : target.path.substr(0, slash + 1);
    // Another run may be writing beside a file of the same directory.
    const int removed = RemoveLeftTemporaries(dir, {IsBesideTemporaryName, true});
    if (staleRemoved)
        *staleRemoved = removed;
    const mode_t mode = ReplacementMode(target.path);
    const CleanupOnSignals cleanup;
    const std::string pattern = dir + std::string(TemporaryPrefix) + "XXXXXX";
    std::string failed;
    if (const int err = WriteBeside(pattern, target.path, bytes, mode, failed); err != 0) {
        // No temporary file could be made: nothing was written.
        why = (failed == pattern ? "cannot write beside " : "cannot write ") + outPath + ": " +
              std::strerror(err);
        return false;
    }
    return true;
}

}  // namespace ts
