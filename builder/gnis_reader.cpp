/*
 * Turns GNIS text into places and packs them into per-state storage. ParseGnisHeader must succeed
 * first, because the column numbers it finds are the indexes ParseGnisRow uses on each row split
 * at '|'. ParseGnisRow then tests field count, class, state, position and name in that order and
 * returns at the first failure. A kept PlaceRow goes to HoldPlace, which copies its name and
 * feature id into the state's arena and numbers its county and class; HeldText reads a piece back
 * by its offset.
 */
#include "builder/gnis_reader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "common/cp437.h"
#include "common/states.h"
#include "common/text.h"
#include "records/position.h"
#include "records/state_file_format.h"

namespace ts {

namespace {

// Returns a view into the caller's text, so that text must outlive the result. Line ends go from
// the back only, tabs from neither side.
std::string_view Strip(std::string_view s) {
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n' || s.back() == ' '))
        s.remove_suffix(1);
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    return s;
}

// Splits at '|' into at most limit fields and, when more follow, one more
// holding the rest: a row with too many fields costs no more than one too many.
void SplitFields(std::string_view line, std::vector<std::string_view>& fields,
                 size_t limit = SIZE_MAX) {
    fields.clear();
    size_t start = 0;
    for (;;) {
        const size_t bar = line.find('|', start);
        // With limit 3, "a|b|c|d|e" gives "a", "b", "c" and "d|e": four fields, enough for the
        // caller to see the count is wrong. An empty line gives one empty field.
        if (bar == std::string_view::npos || fields.size() == limit) {
            fields.push_back(line.substr(start));
            return;
        }
        fields.push_back(line.substr(start, bar - start));
        start = bar + 1;
    }
}

// The names other lists give DC and the territories are the rows' aliases.
int StateFromName(std::string_view name) {
    return StateOfListedName(Strip(name));
}

// Total seconds from d m s digits: the last four digits are minutes and seconds.
bool DmsSeconds(std::string_view digits, long& seconds) {
    // Five to seven digits leave one to three for the degrees. "0740023" is 74 degrees, 0 minutes,
    // 23 seconds: 74 * 3600 + 23 = 266423. The degrees are not bounded here.
    if (digits.size() < 5 || digits.size() > 7 || !AllDigits(digits))
        return false;
    const long deg =
        std::strtol(std::string(digits.substr(0, digits.size() - 4)).c_str(), nullptr, 10);
    const long min = (digits[digits.size() - 4] - '0') * 10 + (digits[digits.size() - 3] - '0');
    const long sec = (digits[digits.size() - 2] - '0') * 10 + (digits[digits.size() - 1] - '0');
    if (min > 59 || sec > 59)
        return false;
    seconds = deg * 3600 + min * 60 + sec;
    return true;
}


bool Decimal(std::string_view text, double& value) {
    const std::string s(Strip(text));
    // strtod alone would also read hexadecimal, "inf" and "nan", so the form is tested first. A
    // number too large for a double comes back infinite and fails the last check.
    if (!PlainDecimal(s))
        return false;
    char* end = nullptr;
    value = std::strtod(s.c_str(), &end);
    return end && *end == '\0' && std::isfinite(value);
}

// The feature id and class of a kept row, for the side files.
void KeepFeatureFacts(const std::vector<std::string_view>& f, const GnisColumns& cols,
                      PlaceRow& out) {
    if (cols.featureId >= 0)
        out.featureId = Strip(f[cols.featureId]);
    out.featureClass = Strip(f[cols.featureClass]);
}

}  // namespace

bool ParseGnisHeader(std::string_view line, GnisColumns& cols, std::string& why) {
    if (line.size() >= 3 && std::memcmp(line.data(), "\xEF\xBB\xBF", 3) == 0)
        line.remove_prefix(3);
    line = Strip(line);
    std::vector<std::string_view> fields;
    SplitFields(line, fields);
    // Clears what an earlier header left, so that a column absent from this one reads as -1 and
    // not as an old position.
    cols = GnisColumns{};
    // Columns of no interest count too, since a row must have exactly as many fields as its
    // header.
    cols.fieldCount = static_cast<int>(fields.size());
    for (int i = 0; i < cols.fieldCount; ++i) {
        const std::string f = LowerAz(Strip(fields[i]));
        if (f == "feature_name")
            cols.name = i;
        else if (f == "feature_class")
            cols.featureClass = i;
        else if (f == "feature_id")
            cols.featureId = i;
        else if (f == "state_alpha")
            cols.stateAlpha = i;
        else if (f == "state_name")
            cols.stateName = i;
        else if (f == "county_name")
            cols.county = i;
        else if (f == "prim_lat_dms" || f == "primary_lat_dms")
            cols.latDms = i;
        else if (f == "prim_long_dms" || f == "primary_long_dms")
            cols.lonDms = i;
        else if (f == "prim_lat_dec" || f == "primary_lat_dec")
            cols.latDec = i;
        else if (f == "prim_long_dec" || f == "primary_long_dec")
            cols.lonDec = i;
    }
    std::string missing;
    if (cols.name < 0)
        missing += " feature_name";
    if (cols.featureClass < 0)
        missing += " feature_class";
    if (cols.stateAlpha < 0 && cols.stateName < 0)
        missing += " state_alpha/state_name";
    if (cols.county < 0)
        missing += " county_name";
    // Both halves must come from the same pair: a DMS latitude with only a decimal longitude does
    // not count.
    if (!((cols.latDms >= 0 && cols.lonDms >= 0) || (cols.latDec >= 0 && cols.lonDec >= 0)))
        missing += " prim_lat/prim_long";
    if (!missing.empty()) {
        why = "not a GNIS header: missing column(s)" + missing;
        return false;
    }
    return true;
}

bool ParseDmsLatitude(std::string_view text, uint8_t out[3]) {
    text = Strip(text);
    if (text.size() < 2)
        return false;
    const char h = text.back();
    if (h != 'N' && h != 'n' && h != 'S' && h != 's')
        return false;
    long s = 0;
    // The hemisphere letter is required and cut off before the digits are read: "404251N" is 40 *
    // 3600 + 42 * 60 + 51 = 146571 seconds north.
    return DmsSeconds(text.substr(0, text.size() - 1), s) &&
           EncodeLatitude(s, h == 'S' || h == 's', out);
}

bool ParseDmsLongitude(std::string_view text, uint8_t out[3]) {
    text = Strip(text);
    if (text.size() < 2)
        return false;
    const char h = text.back();
    if (h != 'W' && h != 'w' && h != 'E' && h != 'e')
        return false;
    long s = 0;
    // The bound is tested on the value as written; turned to west, an east longitude comes out
    // between 180 and 360 degrees.
    if (!DmsSeconds(text.substr(0, text.size() - 1), s) || s > 180L * 3600)
        return false;
    // 174 degrees east is 626400 seconds, stored as 1296000 - 626400 = 669600, which is 186
    // degrees west.
    if (h == 'E' || h == 'e')
        s = 360L * 3600 - s;
    return EncodeLongitude(s, out);
}

bool ParseDecimalLatitude(std::string_view text, uint8_t out[3]) {
    double v = 0;
    if (!Decimal(text, v) || v < -90 || v > 90)
        return false;
    // Rounds to the nearest second: 40.7141 * 3600 is 146570.76, so 146571. The sign travels apart
    // from the size, so a southern value that rounds to zero seconds is still passed on as south.
    return EncodeLatitude(std::lround(std::fabs(v) * 3600), v < 0, out);
}

bool ParseDecimalLongitude(std::string_view text, uint8_t out[3]) {
    double v = 0;
    if (!Decimal(text, v) || v < -180 || v > 180)
        return false;
    // Zero takes the first branch, so it stays 0 and does not become 360. West -74.5 gives 74.5,
    // east 174.5 gives 185.5.
    const double west = v <= 0 ? -v : 360 - v;
    return EncodeLongitude(std::lround(west * 3600), out);
}

namespace {

// Whether the text holds bytes that are no UTF-8 (a U+FFFD decoded from
// anything but its own three bytes).
bool MalformedUtf8(std::string_view text) {
    for (size_t pos = 0; pos < text.size();) {
        const size_t at = pos;
        // DecodeUtf8 moves pos on, hence the start kept in at. A replacement character properly
        // spelled in the input is valid text and is not counted.
        if (DecodeUtf8(text, pos) == 0xFFFD && text.substr(at, 3) != "\xEF\xBF\xBD")
            return true;
    }
    return false;
}

}  // namespace

// The order of the tests decides the outcome: a row of an unwanted class that also lacks a
// position is OtherClass. Use out only when the result is Kept; a Malformed row may already have
// changed out.name and cuts.notUtf8.
RowOutcome ParseGnisRow(std::string_view line, const GnisColumns& cols, const RowFilter& filter,
                        PlaceRow& out, NameCuts& cuts) {
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.remove_suffix(1);
    // Kept between calls to reuse its storage. Its views point into line, so they mean nothing
    // once the call is over.
    static thread_local std::vector<std::string_view> f;
    SplitFields(line, f, static_cast<size_t>(cols.fieldCount));
    // This guards each f[...] below: column numbers are less than fieldCount, so a shorter row
    // would be read past its end.
    if (static_cast<int>(f.size()) != cols.fieldCount)
        return RowOutcome::Malformed;
    if (!filter.allClasses) {
        const std::string cls = LowerAz(Strip(f[cols.featureClass]));
        bool wanted = false;
        for (const auto& c : filter.classes) wanted = wanted || c == cls;
        if (!wanted)
            return RowOutcome::OtherClass;
    }
    int state = 0;
    if (cols.stateAlpha >= 0)
        state = StateIndexOf(Strip(f[cols.stateAlpha]));
    // The name is tried both when there is no alpha column and when the code in it is not
    // recognised.
    if (state == 0 && cols.stateName >= 0)
        state = StateFromName(f[cols.stateName]);
    if (state == 0)
        return RowOutcome::NotAState;

    uint8_t lat[3], lon[3];
    bool havePosition = cols.latDms >= 0 && cols.lonDms >= 0 &&
                        ParseDmsLatitude(f[cols.latDms], lat) &&
                        ParseDmsLongitude(f[cols.lonDms], lon);
    // The decimal pair is tried only when the DMS pair failed as a whole, and it overwrites both
    // halves, so a latitude from one pair never joins a longitude from the other.
    if (!havePosition && cols.latDec >= 0 && cols.lonDec >= 0)
        havePosition =
            ParseDecimalLatitude(f[cols.latDec], lat) && ParseDecimalLongitude(f[cols.lonDec], lon);
    // All six bytes must be zero to count as no position; a zero latitude or a zero longitude
    // alone is kept.
    if (havePosition && lat[0] == 0 && lat[1] == 0 && lat[2] == 0 && lon[0] == 0 && lon[1] == 0 &&
        lon[2] == 0)
        havePosition = false;
    if (!havePosition)
        return RowOutcome::NoPosition;

    bool cut = false;
    cuts.notUtf8 += (MalformedUtf8(f[cols.name]) ? 1 : 0) + (MalformedUtf8(f[cols.county]) ? 1 : 0);
    out.name = Cp437Name(f[cols.name], PlaceNameWidth, cut);
    // A place needs a name, but an empty county is accepted.
    if (out.name.empty())
        return RowOutcome::Malformed;
    if (cut)
        ++cuts.places;
    out.county = Cp437Name(f[cols.county], CountyNameWidth, cut);
    if (cut)
        ++cuts.counties;
    out.state = state;
    KeepFeatureFacts(f, cols, out);
    std::memcpy(out.position, lat, 3);
    std::memcpy(out.position + 3, lon, 3);
    return RowOutcome::Kept;
}

}  // namespace ts

namespace ts {

namespace {

uint32_t Intern(std::vector<std::string>& list, std::unordered_map<std::string, uint32_t>& index,
                const std::string& s) {
    // The number offered is the list's size, the index a new string will get: with two strings
    // held, a third gets 2, and a repeat of the first gets 0. SpillState leaves these lists in
    // place, since the numbers written in its runs refer to them.
    const auto [it, added] = index.emplace(s, static_cast<uint32_t>(list.size()));
    if (added)
        list.push_back(s);
    return it->second;
}

}  // namespace

// The offset of the piece added, or false when the arena is full.
bool AddText(TextArena& arena, std::string_view s, uint32_t& at) {
    const uint64_t need = 1 + std::min<uint64_t>(s.size(), 255);
    uint64_t start = arena.used;
    // A piece must not straddle two blocks, as HeldText reads it from one. With used at 65530 and
    // need 11, the last byte would fall at 65540 in the next block, so the piece starts at 65536
    // and six bytes stay unused. At 256 bytes at most, a piece fits any block.
    if (start / ArenaBlockSize != (start + need - 1) / ArenaBlockSize)
        start = (start + ArenaBlockSize - 1) / ArenaBlockSize * ArenaBlockSize;
    // Refused before anything is changed, because offsets are held in 32 bits.
    if (start + need > UINT32_MAX)
        return false;
    while (arena.blocks.size() * ArenaBlockSize < start + need)
        arena.blocks.push_back(std::make_unique<char[]>(ArenaBlockSize));
    char* p = arena.blocks[start / ArenaBlockSize].get() + start % ArenaBlockSize;
    p[0] = static_cast<char>(need - 1);
    std::memcpy(p + 1, s.data(), need - 1);
    arena.used = start + need;
    at = static_cast<uint32_t>(start);
    return true;
}

bool HoldPlace(HeldState& state, const PlaceRow& place) {
    HeldPlace h;
    // The texts go first, so a full arena adds neither a place nor a county or class.
    if (!AddText(state.text, place.name, h.name) ||
        !AddText(state.text, place.featureId, h.featureId))
        return false;
    h.county = Intern(state.counties, state.countyIndex, place.county);
    h.featureClass = Intern(state.classes, state.classIndex, place.featureClass);
    std::memcpy(h.position, place.position, 6);
    state.places.push_back(h);
    return true;
}

std::string_view HeldText(const HeldState& state, uint32_t at) {
    const char* p = state.text.blocks[at / ArenaBlockSize].get() + at % ArenaBlockSize;
    // The length is read as unsigned: as a signed char, 200 would turn negative and then into a
    // huge size. The view lasts until the state's arena is replaced, as SpillState does.
    return {p + 1, static_cast<unsigned char>(p[0])};
}

}  // namespace ts
