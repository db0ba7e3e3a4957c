/*
 * Turns match records into the finder's text outputs and reads the coordinates a user types for a
 * search centre. One table, RecordFields, holds the name, scope, kind and value function of each
 * field; the CSV, JSON, NDJSON and GeoJSON writers walk it through FieldWanted, so the FormatShape
 * alone decides which columns appear. A second table, Formats, maps a format's name to a factory
 * for its writer. A writer appends to the caller's string and keeps state between calls, so the
 * order is Begin once, Record for each match, then End once; WrittenAll shows the whole sequence.
 * Coordinates pass between typed text, signed decimal degrees and the stored form, which counts
 * longitude in degrees west.
 */
#include "output/finder_formats.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/text.h"
#include "search/coordinates.h"
#include "records/state_file_format.h"
#include "output/map_formats.h"

namespace ts {

namespace {

constexpr double Pi = 3.14159265358979323846;

double Radians(double d) {
    return d * Pi / 180.0;
}


// Blanks are trimmed while the text is still code page 437, one byte a character, and the
// conversion to UTF-8 comes last.
std::string Trimmed(std::string_view cp437) {
    return Utf8FromCp437(TrimBlanks(cp437));
}

// Checks nothing: the caller must make sure that two digits stand at this position. In 394425,
// position 2 gives 44.
int TwoDigits(std::string_view s, size_t at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}



}  // namespace

// Rounded to the decimals printed; a value that rounds to zero is plain 0,
// never -0 (longitude 0 is stored as 0 west).
double Rounded(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    // std::round takes halves away from zero. With one decimal, -0.04 becomes -0.4, then -0; the
    // comparison below holds for -0 too, so plain 0 is returned.
    const double r = std::round(v * f) / f;
    return r == 0 ? 0.0 : r;
}

// A text field: one that a spreadsheet would take for a formula gets a
// single quote before it; then RFC 4180, quoted when it holds a comma, a
// quote or a line end.
std::string CsvText(const std::string& text) {
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    // The single quote goes in before the test for quoting, so a text such as =A,1 gets both: the
    // single quote first, then double quotes around the whole because of its comma.
    const std::string f = formula ? "'" + text : text;
    if (f.find_first_of(",\"\r\n") == std::string::npos)
        return f;
    std::string out = "\"";
    for (char c : f) {
        // A double quote inside a quoted field is written twice, as RFC 4180 asks.
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Number(double v, int decimals) {
    char buf[64];
    // Rounded runs first because printf keeps the sign of a small negative: -0.04 with one decimal
    // would print as -0.0, and here prints as 0.0.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, Rounded(v, decimals));
    return buf;
}

// Reads fixed positions, so the text must have its full length: six digits for a latitude, seven
// for a longitude. 394425 gives 39 + 44/60 + 25/3600 = 39.74028. The longitude 2151504 is
// 215.25111 west, past 180, and becomes 360 - 215.25111 = 144.74889 east.
double DecimalOfDdmmss(std::string_view t, bool latitude) {
    const size_t degreeDigits = latitude ? 2 : 3;
    const double degrees = std::atoi(std::string(t.substr(0, degreeDigits)).c_str()) +
                           TwoDigits(t, degreeDigits) / 60.0 +
                           TwoDigits(t, degreeDigits + 2) / 3600.0;
    // A latitude's text may end in its hemisphere (394425N, 141641S).
    if (latitude)
        return t.size() > 6 && (t[6] == 'S' || t[6] == 's') ? -degrees : degrees;
    // Stored west; a place beyond 180 west lies east of 180.
    return degrees <= 180.0 ? -degrees : 360.0 - degrees;
}

// Replaces byte for byte, so the length stays the same. Bytes above 126 become ? whether char is
// signed or not: as signed values they are negative and fall under the first test. The result is
// plain ASCII, which matters to the JSON writers, since nlohmann's dump throws on invalid UTF-8.
std::string PrintableText(std::string_view t) {
    std::string out(t);
    for (char& c : out)
        if (c < 32 || c > 126)
            c = '?';
    return out;
}

std::string ShownName(const MatchRecord& r) {
    return Trimmed(r.Name.substr(0, PlaceNameWidth));
}

std::string ShownCounty(const MatchRecord& r) {
    return Trimmed(r.County.substr(0, CountyNameWidth));
}

// An empty MatchedName means that no variant name was involved, so the place's own name is shown;
// the name_kind field uses the same test to say official or variant.
std::string ShownMatchedName(const MatchRecord& r) {
    return r.MatchedName.empty() ? ShownName(r) : Trimmed(r.MatchedName.substr(0, PlaceNameWidth));
}

// The direction in which the great circle leaves the first point, in degrees clockwise from north.
// atan2 gives -180 to 180, and adding 360 before fmod brings that to 0 up to 360: due west comes
// out as -90 and is returned as 270.
double ExactBearing(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = Radians(lat1), p2 = Radians(lat2), dl = Radians(lon2 - lon1);
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    const double degrees = std::atan2(y, x) * 180.0 / Pi;
    return std::fmod(degrees + 360.0, 360.0);
}

int InitialBearing(double lat1, double lon1, double lat2, double lon2) {
    // The remainder is taken after rounding, because 359.6 rounds to 360 and must be given as 0.
    return static_cast<int>(std::lround(ExactBearing(lat1, lon1, lat2, lon2))) % 360;
}

const char* CompassPoint(double degrees) {
    static const char* const points[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                           "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    // fmod keeps the sign of its argument, so a negative angle needs the added 360 and a second
    // fmod before it can serve as an index.
    const double d = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    // Each point covers 22.5 degrees centred on its own direction, hence the added half. 350
    // degrees gives 16.06, so 16, and the remainder wraps it to N; 348 gives 15.97, so 15, which
    // is NNW.
    return points[static_cast<int>(std::floor(d / 22.5 + 0.5)) % 16];
}

Measure MeasureFrom(const Centre& centre, double latitude, double longitude) {
    Measure m;
    m.Miles = GreatCircleMiles(centre.Latitude, centre.Longitude, latitude, longitude);
    // A place at the centre itself has no meaningful direction, so it gets bearing 0 and compass
    // point N.
    const double exact =
        m.Miles < 1e-9 ? 0
                       : ExactBearing(centre.Latitude, centre.Longitude, latitude, longitude);
    m.BearingDegrees = static_cast<int>(std::lround(exact)) % 360;
    // Uses the exact bearing, not the rounded one, or places near a boundary would change point:
    // 11.3 degrees is NNE, but rounded to 11 it would be N.
    m.Compass = CompassPoint(exact);
    return m;
}

namespace {

// The lines print a place east of 180 as the files store it, in degrees
// west past 180 (Guam: 2151504W): dddmmss or dddmm from 181 to 359 degrees,
// its minutes and seconds as any longitude's.
bool WestBeyond180(const std::string& digits) {
    if (digits.size() != 7 && digits.size() != 5)
        return false;
    const int degrees = std::atoi(digits.substr(0, 3).c_str());
    // The degrees are replaced by 100, so that the shared check is put to the minutes and seconds
    // alone: 2151504 is tested as 1001504.
    return degrees > 180 && degrees < 360 && CoordinateAccepted("100" + digits.substr(3), 7);
}

// ddmmss digits with the hemisphere after them, as the lines print them
// (141641S, 1704209W): the decimal degrees, north and east positive; false
// for a text of another form.
bool DmsWithHemisphere(const std::string& t, bool latitude, double& decimal, std::string& why) {
    // At least four digits and a letter are needed, so 39N and 39.7N return false here and are
    // read as decimal degrees by the caller.
    if (t.size() < 5 || !AllDigits(std::string_view(t).substr(0, t.size() - 1)))
        return false;
    // Clearing this bit turns a lower-case ASCII letter into its capital, so s and S are treated
    // alike.
    const char h = static_cast<char>(t.back() & ~0x20);
    const std::string digits = t.substr(0, t.size() - 1);
    const int length = latitude ? 6 : 7;
    const bool accepted = CoordinateAccepted(digits, length) ||
                          (h == 'W' && !latitude && WestBeyond180(digits));
    // The first comparison catches a letter of the wrong axis, such as W on a latitude or N on a
    // longitude.
    if ((h == 'N' || h == 'S') != latitude || !accepted) {
        why = latitude ? "ddmmss or ddmm, degrees 0 to 90, then N or S"
                       : "dddmmss, dddmm, ddmmss or ddmm, degrees 0 to 180 (to 359 west, as "
                         "the lines print the places past 180), then E or W";
        return true;
    }
    // Normalised first, because DecimalOfDdmmss needs the digits at fixed positions. Its result
    // for a longitude counts the digits as west: 1704209W stays -170.7025 and 1704209E is turned
    // to 170.7025, while 2151504W is already the positive 144.74889 and is kept.
    const double v = DecimalOfDdmmss(NormaliseCoordinate(digits, length), latitude);
    // The decimal form of a west longitude is already negative.
    decimal = latitude ? (h == 'S' ? -v : v) : (h == 'W' ? v : -v);
    return true;
}

}  // namespace

// Digits too few to be ddmm (39, 104) are whole degrees, read as decimal
// degrees are.
constexpr size_t ShortestDdmm = 4;

bool PlainDdmmssForm(std::string_view text) {
    const std::string t = TrimBlanks(text);
    if (AllDigits(t) && t.size() < ShortestDdmm)
        return false;
    // This looks at the marks of the decimal and hemisphere forms, not at whether the rest is a
    // number: 12X counts as plain, and it is the caller's checks that must refuse it.
    return t.find_first_of(".+-") == std::string::npos &&
           (t.empty() || std::string("NSEWnsew").find(t.back()) == std::string::npos);
}

// On true, ddmmss is set in the form the files store. decimal is set too, except for a plain
// ddmmss text, where it is left as the caller passed it. On false, why holds the reason.
bool ParseCentreCoordinate(std::string_view text, bool latitude, std::string& ddmmss,
                           double& decimal, std::string& why) {
    const std::string t = TrimBlanks(text);
    if (PlainDdmmssForm(t)) {
        // The ddmmss forms, by the program's own checks (done by the caller).
        ddmmss = t;
        return true;
    }
    // why must be emptied before the call, since text left in it from earlier would be taken for a
    // refusal.
    if (why.clear(); DmsWithHemisphere(t, latitude, decimal, why)) {
        if (!why.empty())
            return false;
        // Going through decimal degrees gives the stored form for either hemisphere: 2151504W
        // becomes 144.74889 and then 2151504 again.
        return DdmmssOfDecimal(decimal, latitude, ddmmss);
    }
    std::string number = t;
    int sign = 1;
    if (!number.empty() && std::string("NSEWnsew").find(number.back()) != std::string::npos) {
        const char h = static_cast<char>(number.back() & ~0x20);
        number.pop_back();
        if ((h == 'N' || h == 'S') != latitude) {
            why = latitude ? "a latitude ends in N or S" : "a longitude ends in E or W";
            return false;
        }
        // South and west are negative, matching the signs of a number typed without a letter.
        sign = (h == 'S' || h == 'W') ? -1 : 1;
    }
    const double v = PlainDecimal(number) ? std::strtod(number.c_str(), nullptr) : 0;
    // A minus sign together with S or W would negate twice, so -39.7S is refused rather than read
    // as north.
    if (!PlainDecimal(number) || (sign < 0 && number[0] == '-')) {
        why = "not a number of degrees";
        return false;
    }
    decimal = v * sign;
    if (latitude && (decimal < -90 || decimal > 90)) {
        why = "latitude must be from -90 (south) to 90 degrees";
        return false;
    }
    if (!latitude && (decimal < -180 || decimal > 180)) {
        why = "longitude must be from -180 to 180 degrees";
        return false;
    }
    return DdmmssOfDecimal(decimal, latitude, ddmmss);
}

bool DdmmssOfDecimal(double decimal, bool latitude, std::string& ddmmss) {
    // West is what the files store; an east longitude is 360 - E west. A
    // latitude south of the equator gets its S.
    const double stored =
        latitude ? std::fabs(decimal) : (decimal <= 0 ? -decimal : 360.0 - decimal);
    // Rounded once to whole seconds and split afterwards, so that a carry reaches the minutes and
    // degrees: 39.99999 is 144000 seconds and prints as 400000, never with 60 in the seconds.
    const long seconds = std::lround(stored * 3600);
    char buf[32];
    std::snprintf(buf, sizeof buf, latitude ? "%02ld%02ld%02ld" : "%03ld%02ld%02ld", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    ddmmss = buf;
    // The S depends on the rounded value too: a latitude of -0.0001 rounds to 0 seconds and is
    // written 000000, without a hemisphere.
    if (latitude && seconds > 0 && decimal < 0)
        ddmmss += 'S';
    return true;
}

namespace {

// A match of kind Place that carries no Position does not count either, which keeps PositionOf
// from decoding a missing one.
bool IsPlace(const MatchRecord& r) {
    return r.Kind == MatchKind::Place && r.Position;
}

DecodedPosition PositionOf(const MatchRecord& r) {
    return IsPlace(r) ? DecodePosition(r.Position) : DecodedPosition{};
}

Measure MeasureOf(const MatchRecord& r, const FormatShape& shape) {
    const DecodedPosition p = PositionOf(r);
    return MeasureFrom(shape.From, p.Latitude, p.Longitude);
}

// A FieldValue carries a text and a number, of which one has meaning; the field's Kind tells the
// reader which, so a row's value function and its Kind must agree.
FieldValue Text(std::string t) {
    return {std::move(t), 0};
}

FieldValue NumberValue(double v) {
    return {std::string(), v};
}

// A place's own fields, empty for a county line.
FieldValue PlaceText(const MatchRecord& r, std::string (*text)(const MatchRecord&)) {
    return Text(IsPlace(r) ? text(r) : std::string());
}

}  // namespace

// The names are the CSV header and the JSON keys; the order is theirs.
const std::vector<RecordField> RecordFields = {
    {"state", FieldScope::Every, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape&) {
         // A record without a State gives an empty field rather than following a null pointer.
         return Text(r.State ? r.State->abbreviation : std::string());
     }},
    {"name", FieldScope::Places, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape&) { return PlaceText(r, ShownName); }},
    {"county", FieldScope::Every, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape&) { return Text(ShownCounty(r)); }},
    {"lat_dms", FieldScope::Places, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape&) {
         // PlaceText takes a plain function pointer, so a lambda passed to it may capture nothing;
         // the record comes in as its argument.
         return PlaceText(r, [](const MatchRecord& m) { return LatitudeText(PositionOf(m)); });
     }},
    {"lon_dms", FieldScope::Places, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape&) {
         return PlaceText(r, [](const MatchRecord& m) { return LongitudeText(PositionOf(m)); });
     }},
    {"latitude", FieldScope::Places, FieldKind::Number, 5,
     [](const MatchRecord& r, const FormatShape&) { return NumberValue(PositionOf(r).Latitude); }},
    {"longitude", FieldScope::Places, FieldKind::Number, 5,
     [](const MatchRecord& r, const FormatShape&) {
         return NumberValue(PositionOf(r).Longitude);
     }},
    {"feature_id", FieldScope::Places, FieldKind::TextOrNull, 0,
     [](const MatchRecord& r, const FormatShape&) {
         // An empty id is null in JSON, through TextOrNull, and an empty field in CSV.
         return PlaceText(r, [](const MatchRecord& m) { return PrintableText(m.FeatureId); });
     }},
    {"feature_class", FieldScope::Places, FieldKind::TextOrNull, 0,
     [](const MatchRecord& r, const FormatShape&) {
         return PlaceText(r, [](const MatchRecord& m) { return PrintableText(m.FeatureClass); });
     }},
    {"matched_name", FieldScope::Places, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape&) {
         return PlaceText(r, ShownMatchedName);
     }},
    {"name_kind", FieldScope::Places, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape&) {
         return Text(IsPlace(r) && !r.MatchedName.empty() ? "variant" : "official");
     }},
    {"distance_miles", FieldScope::Near, FieldKind::Number, 1,
     [](const MatchRecord& r, const FormatShape& shape) {
         // The three Near fields each measure anew from shape.From, so the shape's centre must be
         // set before any of them is asked for.
         return NumberValue(MeasureOf(r, shape).Miles);
     }},
    {"bearing_degrees", FieldScope::Near, FieldKind::Whole, 0,
     [](const MatchRecord& r, const FormatShape& shape) {
         return NumberValue(MeasureOf(r, shape).BearingDegrees);
     }},
    {"compass", FieldScope::Near, FieldKind::Text, 0,
     [](const MatchRecord& r, const FormatShape& shape) {
         return Text(MeasureOf(r, shape).Compass);
     }},
};

// The header, the CSV lines and the JSON objects all ask this one function, which keeps the
// columns of a line under the right names.
bool FieldWanted(const RecordField& f, const FormatShape& shape) {
    switch (f.Scope) {
        case FieldScope::Every: return true;
        case FieldScope::Places: return shape.Places;
        case FieldScope::Near: return shape.Near;
    }
    return false;
}

std::string CsvHeader(const FormatShape& shape) {
    std::string out;
    for (const RecordField& f : RecordFields)
        if (FieldWanted(f, shape))
            out.append(out.empty() ? "" : ",").append(f.Name);
    return out + "\r\n";
}

std::string CsvLine(const MatchRecord& r, const FormatShape& shape) {
    std::string out;
    // A flag rather than a test for an empty line, as in CsvHeader: the first field can itself be
    // empty, and its comma would then be lost.
    bool first = true;
    for (const RecordField& f : RecordFields) {
        if (!FieldWanted(f, shape))
            continue;
        if (!first)
            out += ',';
        first = false;
        const std::string text = FieldText(f, f.Value(r, shape));
        // Numbers skip CsvText on purpose: a western longitude starts with a minus sign and would
        // otherwise be taken for a formula and given a single quote.
        out += f.Kind == FieldKind::Text || f.Kind == FieldKind::TextOrNull ? CsvText(text) : text;
    }
    return out + "\r\n";
}

std::string FieldText(const RecordField& f, const FieldValue& v) {
    switch (f.Kind) {
        case FieldKind::Text:
        case FieldKind::TextOrNull: return v.Text;
        case FieldKind::Number: return Number(v.Number, f.Decimals);
        case FieldKind::Whole: return Number(v.Number, 0);
    }
    return {};
}

std::vector<NamedText> FieldTexts(const MatchRecord& r, const FormatShape& shape) {
    std::vector<NamedText> out;
    for (const RecordField& f : RecordFields)
        if (FieldWanted(f, shape))
            out.push_back({f.Name, FieldText(f, f.Value(r, shape))});
    return out;
}

nlohmann::ordered_json JsonObject(const MatchRecord& r, const FormatShape& shape) {
    // The ordered variant keeps keys as they are inserted, so they come out in the table's order;
    // nlohmann's plain json would sort them.
    nlohmann::ordered_json o;
    for (const RecordField& f : RecordFields) {
        if (!FieldWanted(f, shape))
            continue;
        const FieldValue v = f.Value(r, shape);
        switch (f.Kind) {
            case FieldKind::Text: o[f.Name] = v.Text; break;
            case FieldKind::TextOrNull:
                // A default-constructed json value is null.
                o[f.Name] = v.Text.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(v.Text);
                break;
            // Stays a JSON number, rounded to the field's decimals; trailing zeros are not kept,
            // so 39.70000 in CSV is 39.7 here.
            case FieldKind::Number: o[f.Name] = Rounded(v.Number, f.Decimals); break;
            // Converted to int so that a bearing prints as 90 and not 90.0.
            case FieldKind::Whole: o[f.Name] = static_cast<int>(std::lround(v.Number)); break;
        }
    }
    return o;
}

namespace {

// A value dumped with two-blank indents, shifted right by depth blanks: an
// element of an array dumped whole looks so. JSON text holds no raw line
// end inside a string, so every line end is one of the layout's.
void AppendIndented(std::string& out, const nlohmann::ordered_json& v, int depth) {
    // dump ends without a line end, so the last line is left open and the caller can add a comma
    // or the closing bracket.
    const std::string text = v.dump(2);
    const std::string pad(static_cast<size_t>(depth), ' ');
    out += pad;
    for (char c : text) {
        out += c;
        if (c == '\n')
            out += pad;
    }
}

class TextWriter : public RecordWriter {
public:
    explicit TextWriter(const FormatShape& shape) : shape_(shape) {}
    // Raw code page 437 only to a file or a pipe: a terminal would act on
    // the control bytes of a name.
    void Record(std::string& out, const MatchRecord& r) override {
        MatchLineInto(line_, r);
        if (!shape_.Cp437)
            AppendUtf8FromCp437(out, line_);
        else if (shape_.ToTerminal)
            out += ShowControlBytes(line_);
        else
            out += line_;
        out += '\n';
    }

private:
    FormatShape shape_;
    // The buffer for one match line, kept as a member so that its storage can be used again from
    // record to record.
    std::string line_;
};

class CsvWriter : public RecordWriter {
public:
    explicit CsvWriter(const FormatShape& shape) : shape_(shape) {}
    // The header does not wait for a record, so a search without matches still gives a CSV with
    // its column names.
    void Begin(std::string& out) override { out += CsvHeader(shape_); }
    void Record(std::string& out, const MatchRecord& r) override { out += CsvLine(r, shape_); }

private:
    FormatShape shape_;
};

// A JSON array of objects, as a whole array dumped with two-blank indents.
class JsonWriter : public RecordWriter {
public:
    explicit JsonWriter(const FormatShape& shape) : shape_(shape) {}
    void Record(std::string& out, const MatchRecord& r) override {
        // The separator goes before each record but the first, since the writer cannot know which
        // record is the last.
        out += any_ ? ",\n" : "[\n";
        any_ = true;
        AppendIndented(out, JsonObject(r, shape_), 2);
    }
    // With no record the opening bracket was never written, so the whole empty array is written
    // here.
    void End(std::string& out) override { out += any_ ? "\n]\n" : "[]\n"; }

private:
    FormatShape shape_;
    // Set by the first record and never cleared, so a writer serves for one document.
    bool any_ = false;
};

// One object a line, each line whole as it is written.
class NdjsonWriter : public RecordWriter {
public:
    explicit NdjsonWriter(const FormatShape& shape) : shape_(shape) {}
    void Record(std::string& out, const MatchRecord& r) override {
        // dump without an indent puts the object on a single line, and line ends inside strings
        // are escaped, so the one added below is the record's end.
        out += JsonObject(r, shape_).dump();
        out += '\n';
    }

private:
    FormatShape shape_;
};

// A FeatureCollection of points (RFC 7946: longitude first), the record's
// fields as each feature's properties.
class GeoJsonWriter : public RecordWriter {
public:
    // Changes the writer's own copy: the properties hold the place fields even when the caller's
    // shape leaves them out.
    explicit GeoJsonWriter(const FormatShape& shape) : shape_(shape) { shape_.Places = true; }
    void Record(std::string& out, const MatchRecord& r) override {
        out += any_ ? ",\n" : "{\n  \"type\": \"FeatureCollection\",\n  \"features\": [\n";
        any_ = true;
        const DecodedPosition p = PositionOf(r);
        nlohmann::ordered_json f;
        f["type"] = "Feature";
        // nlohmann reads a braced list of pairs that each start with a string as an object, and
        // the two numbers as an array. Both are rounded to 5 decimals, as the latitude and
        // longitude fields are.
        f["geometry"] = {{"type", "Point"},
                         {"coordinates", {Rounded(p.Longitude, 5), Rounded(p.Latitude, 5)}}};
        f["properties"] = JsonObject(r, shape_);
        // Four blanks, because a feature lies inside both the features array and the outer object.
        AppendIndented(out, f, 4);
    }
    void End(std::string& out) override {
        out += any_ ? "\n  ]\n}\n" : "{\n  \"type\": \"FeatureCollection\",\n  \"features\": []\n}\n";
    }

private:
    FormatShape shape_;
    bool any_ = false;
};

// Gives each writer's constructor the same signature, so that the Formats table can hold them as
// plain function pointers.
template <class Writer>
std::unique_ptr<RecordWriter> Make(const FormatShape& shape) {
    return std::make_unique<Writer>(shape);
}

}  // namespace

// One row a format; a new format is a writer and a row.
const std::vector<FormatInfo> Formats = {
    {"text", "text", "the match lines", false, true, Make<TextWriter>},
    {"csv", "CSV", "a spreadsheet's rows (RFC 4180, a header line)", false, true, Make<CsvWriter>},
    {"json", "JSON", "one JSON array of objects", false, true, Make<JsonWriter>},
    {"geojson", "GeoJSON", "a GeoJSON FeatureCollection of points", true, true, Make<GeoJsonWriter>},
    {"ndjson", "NDJSON", "one JSON object a line, written as found", false, true, Make<NdjsonWriter>},
    {"kml", "KML", "KML placemarks (Google Earth)", true, false, MakeKmlFormat},
    {"gpx", "GPX", "GPX waypoints", true, false, MakeGpxFormat},
    {"svg", "SVG", "a picture of the places on the state outlines", false, false, MakeSvgFormat},
    {"webtrees", "webtrees", "resolve: webtrees' place-location CSV", false, false, nullptr},
};

// The name must match exactly, case included. The pointer leads into the Formats table, so the
// caller does not own it; it is null for an unknown name.
const FormatInfo* FindFormat(std::string_view name) {
    for (const FormatInfo& f : Formats)
        if (name == f.Name)
            return &f;
    return nullptr;
}

std::string WrittenAll(const std::string& format, const FormatShape& shape,
                    const std::vector<StoredMatch>& records) {
    const FormatInfo* f = FindFormat(format);
    // An unknown format and one without a factory, such as webtrees, both give an empty string, so
    // the caller cannot tell them apart by the result.
    if (!f || !f->Make)
        return std::string();
    const std::unique_ptr<RecordWriter> w = f->Make(shape);
    std::string out;
    w->Begin(out);
    for (const StoredMatch& m : records) w->Record(out, View(m));
    w->End(out);
    return out;
}

}  // namespace ts
