// Any bytes as a GEDCOM file or a list of places. Every text read must be
// valid UTF-8 (JSON takes it) and, through the guard, free of controls; the
// copy with a position for every place must hold every byte of the file as
// it was, with only whole MAP, LATI and LONG lines added at line boundaries
// in the file's encoding, and read back it must give the same places, each
// with its MAP.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "trees/gedcom.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

// Valid UTF-8 by the JSON library's own strict reading.
void CheckUtf8(const std::string& text) {
    try {
        (void)nlohmann::json(text).dump();
    } catch (const nlohmann::json::exception&) {
        std::abort();
    }
}

// Nothing a terminal acts on: C0, DEL, C1 (C2 80-9F), the direction
// controls and the separators (D8 9C, E2 80 8E/8F/A8-AE, E2 81 A6-A9).
void CheckGuarded(const std::string& raw) {
    const std::string t = ts::GuardedText(raw);
    CheckUtf8(t);
    for (size_t i = 0; i < t.size(); ++i) {
        const auto b = static_cast<unsigned char>(t[i]);
        const auto next = i + 1 < t.size() ? static_cast<unsigned char>(t[i + 1]) : 0;
        const auto third = i + 2 < t.size() ? static_cast<unsigned char>(t[i + 2]) : 0;
        Check(b >= 0x20 && b != 0x7F);
        Check(!(b == 0xC2 && next >= 0x80 && next <= 0x9F));
        Check(!(b == 0xD8 && next == 0x9C));
        Check(!(b == 0xE2 && next == 0x80 &&
                (third == 0x8E || third == 0x8F || (third >= 0xA8 && third <= 0xAE))));
        Check(!(b == 0xE2 && next == 0x81 && third >= 0xA6 && third <= 0xA9));
    }
}

void CheckText(const std::string& text) {
    CheckUtf8(text);
    CheckGuarded(text);
}

bool Wide(ts::GedcomEncoding e) {
    return e == ts::GedcomEncoding::Utf16Le || e == ts::GedcomEncoding::Utf16Be;
}

// The inserted bytes as ASCII: every code unit must be ASCII.
std::string AsciiOf(const std::string& bytes, ts::GedcomEncoding e) {
    if (!Wide(e))
        return bytes;
    Check(bytes.size() % 2 == 0);
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 2) {
        const char lo = bytes[e == ts::GedcomEncoding::Utf16Le ? i : i + 1];
        const char hi = bytes[e == ts::GedcomEncoding::Utf16Le ? i + 1 : i];
        Check(hi == 0 && static_cast<unsigned char>(lo) < 0x80);
        out.push_back(lo);
    }
    return out;
}

bool IsLineEnd(std::string_view s) {
    return s == "\r\n" || s == "\n" || s == "\r";
}

// Three lines "L MAP", "L+1 LATI Hd.dddd", "L+1 LONG Hd.dddd" with one line
// end each, before (a last line that had none) or after every line.
void CheckMapLines(const std::string& ascii) {
    std::vector<std::string> lines, ends;
    size_t i = 0;
    while (i < ascii.size()) {
        const size_t stop = ascii.find_first_of("\r\n", i);
        if (stop == std::string::npos) {
            lines.push_back(ascii.substr(i));
            break;
        }
        if (stop > i)
            lines.push_back(ascii.substr(i, stop - i));
        const size_t after = ascii.compare(stop, 2, "\r\n") == 0 ? stop + 2 : stop + 1;
        ends.push_back(ascii.substr(stop, after - stop));
        i = after;
    }
    Check(lines.size() == 3 && ends.size() == 3);
    for (const std::string& e : ends) Check(IsLineEnd(e) && e == ends[0]);
    const int level = std::atoi(lines[0].c_str());
    Check(level >= 1 && lines[0] == std::to_string(level) + " MAP");
    Check(lines[1].rfind(std::to_string(level + 1) + " LATI ", 0) == 0);
    Check(lines[2].rfind(std::to_string(level + 1) + " LONG ", 0) == 0);
}

void CheckCopy(const ts::GedcomFile& f, const std::vector<ts::PlacePosition>& add) {
    const std::vector<ts::GedcomInsertion> ins = ts::PositionInsertions(f, add);
    const std::string copy = ts::GedcomWithPositions(f, add);
    // The file's bytes, each as it was, with the insertions between them.
    size_t from = 0, at = 0, added = 0;
    for (const ts::GedcomInsertion& i : ins) {
        Check(i.at >= from && i.at <= f.bytes.size());
        Check(copy.compare(at, i.at - from, f.bytes, from, i.at - from) == 0);
        at += i.at - from;
        Check(copy.compare(at, i.bytes.size(), i.bytes) == 0);
        at += i.bytes.size();
        added += i.bytes.size();
        from = i.at;
        // At a line boundary: where some line's end ends.
        bool boundary = false;
        for (const ts::GedcomLine& l : f.lines) boundary = boundary || l.next == i.at;
        Check(boundary);
        CheckMapLines(AsciiOf(i.bytes, f.encoding));
    }
    Check(copy.compare(at, std::string::npos, f.bytes, from, std::string::npos) == 0);
    Check(copy.size() == f.bytes.size() + added);

    ts::GedcomFile again;
    std::string why;
    Check(ts::ReadGedcom(copy, again, why));
    Check(again.places.size() == f.places.size());
    for (size_t i = 0; i < f.places.size(); ++i) {
        Check(again.places[i].value == f.places[i].value);
        Check(again.places[i].hasMap || f.places[i].level + 2 > 999);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    for (const std::string& line : ts::TextLines(bytes)) CheckText(line);
    ts::GedcomFile f;
    std::string why;
    if (!ts::ReadGedcom(bytes, f, why))
        return 0;
    std::vector<ts::PlacePosition> add;
    for (size_t i = 0; i < f.places.size(); ++i) {
        CheckText(f.places[i].value);
        CheckText(f.places[i].form);
        add.push_back({i, i % 2 ? 40.0375 : -33.8688, i % 3 ? -105.3025 : 151.2093});
    }
    CheckCopy(f, add);
    return 0;
}
