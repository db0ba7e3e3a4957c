/*
 * Carries matches between borrowed and owned form and turns them into text. Keep copies a record
 * whose views are about to expire, and View lends the copy back in the borrowed form that the
 * formatters take. MatchLineInto picks a layout by the record's kind; the place layout is put
 * together from fixed-width columns and a 16-character coordinate field. The Into functions write
 * to the caller's buffer, and their string-returning partners wrap them.
 */
#include "search/match_record.h"

#include <cstring>

#include "common/text.h"
#include "search/side_files.h"
#include "records/record_reader.h"
#include "records/state_file_format.h"

namespace ts {

const char* const OverflowLine = "More than 300 matches found!  Last stored line of matches!";

namespace {

// Cuts or fills to exactly width bytes, so the columns after it stay in place: 3 bytes at width 5
// get 2 blanks, 8 bytes lose their last 3.
void AppendPadded(std::string& out, std::string_view text, size_t width) {
    const size_t n = text.size() < width ? text.size() : width;
    out.append(text.data(), n);
    out.append(width - n, ' ');
}

// Used for a place without a position, because the line layout decodes its pointer without a null
// test.
const uint8_t NoPosition[PositionBytes] = {};

}  // namespace

// A null State or Position leaves the copy's empty state or zero bytes.
StoredMatch Keep(const MatchRecord& r) {
    StoredMatch s;
    s.Kind = r.Kind;
    if (r.State)
        s.State = *r.State;
    if (r.Position)
        std::memcpy(s.Position, r.Position, PositionBytes);
    ForEachTextField([&](const char*, auto view, auto kept) { s.*kept = r.*view; });
    // Looked up only when both facts are empty, so a record that brought either one keeps what it
    // has.
    if (r.Source && r.FeatureId.empty() && r.FeatureClass.empty())
        FactsOf(*r.Source, s.FeatureId, s.FeatureClass);
    return s;
}

// State and Position point into s and are not null, even if the record first kept had none. Source
// stays null, so keeping a view again looks nothing up.
MatchRecord View(const StoredMatch& s) {
    MatchRecord r;
    r.Kind = s.Kind;
    r.State = &s.State;
    r.Position = s.Position;
    ForEachTextField([&](const char*, auto view, auto kept) { r.*view = s.*kept; });
    return r;
}

// Name and county are compared only up to their column widths, since bytes beyond them don't reach
// the line. A record lacking a state or position equals nothing, not even itself.
bool SamePlace(const MatchRecord& a, const MatchRecord& b) {
    auto cut = [](std::string_view s, size_t width) { return s.substr(0, width); };
    return a.Kind == MatchKind::Place && b.Kind == MatchKind::Place && a.State && b.State &&
           a.State->abbreviation == b.State->abbreviation &&
           cut(a.Name, PlaceNameWidth) == cut(b.Name, PlaceNameWidth) &&
           cut(a.County, CountyNameWidth) == cut(b.County, CountyNameWidth) && a.Position &&
           b.Position && std::memcmp(a.Position, b.Position, PositionBytes) == 0;
}

namespace {

// The remainder keeps both characters digits for any v from 0 up: 7 gives 07, 123 gives 23.
void TwoDigits(int v, char* p) {
    v %= 100;
    p[0] = static_cast<char>('0' + v / 10);
    p[1] = static_cast<char>('0' + v % 10);
}

// ddmmssN (or S) into out[0..6]: each part zero-filled, its last two digits.
void LatitudeInto(const DecodedPosition& p, char* out) {
    TwoDigits(p.LatitudeDegrees, out);
    TwoDigits(p.LatitudeMinutes, out + 2);
    TwoDigits(p.LatitudeSeconds, out + 4);
    out[6] = p.South ? 'S' : 'N';
}

// dddmmssW into out[0..7]: the degrees' last three digits.
void LongitudeInto(const DecodedPosition& p, char* out) {
    // 97 degrees gives 0 and then 97, written 097.
    const int d = p.LongitudeDegrees % 1000;
    out[0] = static_cast<char>('0' + d / 100);
    TwoDigits(d % 100, out + 1);
    TwoDigits(p.LongitudeMinutes, out + 3);
    TwoDigits(p.LongitudeSeconds, out + 5);
    out[7] = 'W';
}

}  // namespace

// Seven characters of latitude, a blank and eight of longitude fill all 16 bytes. No terminating
// null is written, so callers must pass the length.
void FormatCoordinatesInto(const uint8_t* b, char out[16]) {
    const DecodedPosition p = DecodePosition(b);
    LatitudeInto(p, out);
    out[7] = ' ';
    LongitudeInto(p, out + 8);
}

std::string LatitudeText(const DecodedPosition& p) {
    char out[7];
    LatitudeInto(p, out);
    return std::string(out, 7);
}

std::string LongitudeText(const DecodedPosition& p) {
    char out[8];
    LongitudeInto(p, out);
    return std::string(out, 8);
}

std::string FormatCoordinates(const uint8_t* b) {
    char out[16];
    FormatCoordinatesInto(b, out);
    return std::string(out, 16);
}

// The line is cleared first, so name and county must not be views into it. The position must not
// be null.
void PlaceLineInto(std::string& line, const StateRef& state, std::string_view name,
                   std::string_view county, const uint8_t* position) {
    line.clear();
    line += state.abbreviation;
    line += ' ';
    AppendPadded(line, name, PlaceNameWidth);
    AppendPadded(line, county, CountyNameWidth);
    char coordinates[16];
    FormatCoordinatesInto(position, coordinates);
    line.append(coordinates, 16);
}

std::string PlaceLine(const StateRef& state, std::string_view name, std::string_view county,
                      const uint8_t* position) {
    std::string line;
    PlaceLineInto(line, state, name, county, position);
    return line;
}

// The county is cut but not padded, as nothing follows it.
std::string CountyLine(const StateRef& state, std::string_view county) {
    return PadTo(state.name, 17) + std::string(county.substr(0, CountyNameWidth));
}

std::string StateFileName(const StateRef& state) {
    return "TWS." + state.abbreviation;
}

// The two file-state codes are tested first, since strerror has words only for system errors.
std::string StateFileTrouble(int systemError) {
    if (systemError == NotAStateFile)
        return "damaged (not a state file)";
    if (systemError == CutStateFile)
        return "cut short (searched as far as it goes)";
    return std::strerror(systemError);
}

std::string NotFoundLine(const StateRef& state, int systemError) {
    if (systemError == NotAStateFile)
        return StateFileName(state) + " damaged!  " + state.name + " not searched!";
    if (systemError == CutStateFile)
        return StateFileName(state) + " cut short!  " + state.name + " searched in part!";
    return StateFileName(state) + " not found!  " + state.name + " not searched!";
}

void MatchLineInto(std::string& line, const MatchRecord& r) {
    // Lets the layouts take a reference when the record has no state; the abbreviation and name
    // then come out empty.
    static const StateRef none;
    const StateRef& state = r.State ? *r.State : none;
    switch (r.Kind) {
        case MatchKind::Place:
            if (r.MatchedName.empty()) {
                PlaceLineInto(line, state, r.Name, r.County, r.Position ? r.Position : NoPosition);
            } else {
                // A variant name shows with the official name after it.
                std::string both;
                // The 3 extra bytes are the blank and the two parentheses. The joined text is
                // still cut to the name column, so a long variant can push out part of the
                // official name.
                both.reserve(r.MatchedName.size() + r.Name.size() + 3);
                both.append(r.MatchedName).append(" (").append(r.Name).append(")");
                PlaceLineInto(line, state, both, r.County, r.Position ? r.Position : NoPosition);
            }
            return;
        case MatchKind::County: line = CountyLine(state, r.County); return;
        case MatchKind::StateNotFound: line = NotFoundLine(state, r.SystemError); return;
        case MatchKind::Overflow: line = OverflowLine; return;
    }
}

std::string MatchLine(const MatchRecord& r) {
    std::string line;
    MatchLineInto(line, r);
    return line;
}

}  // namespace ts
