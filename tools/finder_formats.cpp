/*
 * Turns search matches into flat records and writes lists of them as CSV, JSON or GeoJSON.
 * FoundFrom fills a record from a match, and MeasureFrom must then run on it before a list is
 * written with near set, or the distance columns hold only defaults. Typed centres take the other
 * way in, through ParseCentreCoordinate. Two longitude conventions meet here: ddmmss text counts
 * degrees west, past 180 for eastern places, while decimals are positive to the east.
 * DecimalOfDdmmss and DdmmssOfDecimal convert between them.
 */
#include "tools/finder_formats.h"

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "common/cp437.h"
#include "common/text.h"
#include "search/coordinates.h"
#include "search/state_file_format.h"

namespace ts {

namespace {

constexpr double Pi = 3.14159265358979323846;

double Radians(double d) {
    return d * Pi / 180.0;
}


// Blanks go before the conversion. Callers also cut to the column width first, because a CP437
// character is one byte and its UTF-8 form can be longer.
std::string Trimmed(std::string_view cp437) {
    return Utf8FromCp437(TrimBlanks(cp437));
}

// Checks nothing: the caller must make sure that at and at + 1 are inside s and hold digits.
int TwoDigits(std::string_view s, size_t at) {
    return (s[at] - '0') * 10 + (s[at + 1] - '0');
}



// The side files' fields; an id or class the files do not give is null.
void AddFeatureFields(nlohmann::ordered_json& o, const FoundRecord& r) {
    // A default-built json value is null, which keeps an unknown id apart from an empty string.
    auto textOrNull = [](const std::string& t) {
        return t.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(t);
    };
    o["feature_id"] = textOrNull(r.featureId);
    o["feature_class"] = textOrNull(r.featureClass);
    o["matched_name"] = r.matchedName;
    o["name_kind"] = r.variant ? "variant" : "official";
}

// Printable ASCII as it is; anything else of a side file's text as '?'.
std::string PlainText(std::string_view t) {
    std::string out(t);
    // Works byte by byte, so a two-byte UTF-8 letter becomes two question marks. Bytes from 0x80
    // up fail one of the two tests whether char is signed or not.
    for (char& c : out)
        if (c < 32 || c > 126)
            c = '?';
    return out;
}

// The ordered json keeps keys as they are assigned, and the order here matches the columns of
// CsvOf. Change both together.
nlohmann::ordered_json Properties(const FoundRecord& r, bool places, bool near, bool position) {
    nlohmann::ordered_json o;
    o["state"] = r.state;
    if (places)
        o["name"] = r.name;
    o["county"] = r.county;
    if (places) {
        o["lat_dms"] = r.latDms;
        o["lon_dms"] = r.lonDms;
        if (position) {
            o["latitude"] = Rounded(r.latitude, 5);
            o["longitude"] = Rounded(r.longitude, 5);
        }
        AddFeatureFields(o, r);
    }
    if (near) {
        o["distance_miles"] = Rounded(r.distanceMiles, 1);
        o["bearing_degrees"] = r.bearingDegrees;
        o["compass"] = r.compass;
    }
    return o;
}

}  // namespace

// Rounded to the decimals printed; a value that rounds to zero is plain 0,
// never -0 (longitude 0 is stored as 0 west).
double Rounded(double v, int decimals) {
    const double f = std::pow(10.0, decimals);
    // Halves go away from zero: 2.25 to one decimal is 22.5, then 23, then 2.3.
    const double r = std::round(v * f) / f;
    // Negative zero compares equal to 0, so this test catches it too.
    return r == 0 ? 0.0 : r;
}

// A text field: one that a spreadsheet would take for a formula gets a
// single quote before it; then RFC 4180, quoted when it holds a comma, a
// quote or a line end.
std::string CsvText(const std::string& text) {
    const bool formula =
        !text.empty() && std::string_view("=+-@\t\r").find(text[0]) != std::string_view::npos;
    // The single quote goes on before the test for quoting, so =A1,B ends up as '=A1,B inside
    // double quotes.
    const std::string f = formula ? "'" + text : text;
    if (f.find_first_of(",\"\r\n") == std::string::npos)
        return f;
    std::string out = "\"";
    for (char c : f) {
        // A double quote inside a quoted field is written twice.
        if (c == '"')
            out += '"';
        out += c;
    }
    return out + "\"";
}

std::string Number(double v, int decimals) {
    char buf[64];
    // Rounding first keeps the sign off a zero: -0.04 to one decimal prints 0.0, where the format
    // alone would give -0.0.
    std::snprintf(buf, sizeof buf, "%.*f", decimals, Rounded(v, decimals));
    return buf;
}

// Reads fixed positions, so t needs all 6 digits of a latitude or 7 of a longitude. 394425 is 39 +
// 44/60 + 25/3600 = 39.74028. 1045903 gives -104.98417, and 1900000 gives 360 - 190 = 170 east. A
// letter after a longitude is not looked at.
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

FoundRecord FoundFrom(const MatchRecord& r) {
    FoundRecord out;
    out.state = r.State ? r.State->abbreviation : std::string();
    out.county = Trimmed(r.County.substr(0, CountyNameWidth));
    // A county match, or a place without a position, carries only state and county. Its
    // coordinates stay 0 and must not be read as a real point.
    if (r.Kind != MatchKind::Place || !r.Position) {
        out.place = false;
        return out;
    }
    out.name = Trimmed(r.Name.substr(0, PlaceNameWidth));
    // The text is 7 characters of latitude, one separator and 8 of longitude, hence the offsets 0
    // and 8.
    const std::string dms = FormatCoordinates(r.Position);
    out.latDms = dms.substr(0, 7);
    out.lonDms = dms.substr(8, 8);
    // Decimals come from the printed text, so both forms in a record agree to the second.
    out.latitude = DecimalOfDdmmss(out.latDms, true);
    out.longitude = DecimalOfDdmmss(out.lonDms, false);
    // Side file text is not converted from CP437. Reducing it to ASCII keeps it valid for the JSON
    // writer, which throws on broken UTF-8.
    out.featureId = PlainText(r.FeatureId);
    out.featureClass = PlainText(r.FeatureClass);
    // An empty MatchedName means the official name matched, and that name is then reported as the
    // matched one.
    out.variant = !r.MatchedName.empty();
    out.matchedName = out.variant ? Trimmed(r.MatchedName.substr(0, PlaceNameWidth)) : out.name;
    return out;
}

double ExactBearing(double lat1, double lon1, double lat2, double lon2) {
    const double p1 = Radians(lat1), p2 = Radians(lat2), dl = Radians(lon2 - lon1);
    // y is the eastward part and x the northward part, so atan2(y, x) counts clockwise from north.
    // From 0,0 to a point due west it gives -90, which the last line turns into 270.
    const double y = std::sin(dl) * std::cos(p2);
    const double x = std::cos(p1) * std::sin(p2) - std::sin(p1) * std::cos(p2) * std::cos(dl);
    const double degrees = std::atan2(y, x) * 180.0 / Pi;
    return std::fmod(degrees + 360.0, 360.0);
}

int InitialBearing(double lat1, double lon1, double lat2, double lon2) {
    // The remainder is needed after rounding: 359.6 rounds to 360 and must come out as 0.
    return static_cast<int>(std::lround(ExactBearing(lat1, lon1, lat2, lon2))) % 360;
}

const char* CompassPoint(double degrees) {
    static const char* const points[16] = {"N", "NNE", "NE", "ENE", "E", "ESE", "SE", "SSE",
                                           "S", "SSW", "SW", "WSW", "W", "WNW", "NW", "NNW"};
    // fmod keeps the sign of its argument, so a negative bearing needs the added 360 and a second
    // fmod.
    const double d = std::fmod(std::fmod(degrees, 360.0) + 360.0, 360.0);
    // Each point owns 22.5 degrees centred on it. 350 gives floor(16.06) = 16, which wraps to N;
    // 11.25, exactly on an edge, goes to NNE.
    return points[static_cast<int>(std::floor(d / 22.5 + 0.5)) % 16];
}

// The record must already have its decimal position, so this is for places only.
void MeasureFrom(FoundRecord& r, double centreLat, double centreLon) {
    r.near = true;
    // Measured before the bearing, because at practically no distance the direction is only
    // rounding noise and is set to 0, north.
    r.distanceMiles = GreatCircleMiles(centreLat, centreLon, r.latitude, r.longitude);
    // The point from the exact bearing: the rounded one can lie across a
    // point's edge (326.46 is NNW, 326 is NW).
    const double exact =
        r.distanceMiles < 1e-9 ? 0 : ExactBearing(centreLat, centreLon, r.latitude, r.longitude);
    r.bearingDegrees = static_cast<int>(std::lround(exact)) % 360;
    r.compass = CompassPoint(exact);
}

namespace {

// ddmmss digits with the hemisphere after them, as the lines print them
// (141641S, 1704209W): the decimal degrees, north and east positive; false
// for a text of another form.
bool DmsWithHemisphere(const std::string& t, bool latitude, double& decimal, std::string& why) {
    // False means the text has another form and may still be decimal degrees, as 45N is. True with
    // why filled means the form was recognised but the value refused; only true with why empty
    // sets decimal.
    if (t.size() < 5 || !AllDigits(std::string_view(t).substr(0, t.size() - 1)))
        return false;
    const char h = static_cast<char>(t.back() & ~0x20);
    const std::string digits = t.substr(0, t.size() - 1);
    const int length = latitude ? 6 : 7;
    // The first test refuses a letter of the wrong axis, such as E on a latitude.
    if ((h == 'N' || h == 'S') != latitude || !CoordinateAccepted(digits, length)) {
        why = latitude ? "ddmmss or ddmm, degrees 0 to 90, then N or S"
                       : "dddmmss, dddmm, ddmmss or ddmm, degrees 0 to 180, then E or W";
        return true;
    }
    // Normalising comes first because DecimalOfDdmmss needs the full number of digits.
    const double v = DecimalOfDdmmss(NormaliseCoordinate(digits, length), latitude);
    // The decimal form of a west longitude is already negative.
    decimal = latitude ? (h == 'S' ? -v : v) : (h == 'W' ? v : -v);
    return true;
}

}  // namespace

bool PlainDdmmssForm(std::string_view text) {
    const std::string t = TrimBlanks(text);
    // Tests only for what is absent, so empty text and stray letters such as 12x count as plain
    // too and are left to the caller's checks.
    return t.find_first_of(".+-") == std::string::npos &&
           (t.empty() || std::string("NSEWnsew").find(t.back()) == std::string::npos);
}

bool ParseCentreCoordinate(std::string_view text, bool latitude, std::string& ddmmss,
                           double& decimal, std::string& why) {
    const std::string t = TrimBlanks(text);
    // On this path decimal and why are left untouched; the caller has to derive the decimal value
    // once its own checks have passed.
    if (PlainDdmmssForm(t)) {
        // The ddmmss forms, by the program's own checks (done by the caller).
        ddmmss = t;
        return true;
    }
    // why must be cleared first, since text left from an earlier call would be taken for a
    // refusal.
    if (why.clear(); DmsWithHemisphere(t, latitude, decimal, why)) {
        if (!why.empty())
            return false;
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
        // 14.5S becomes -14.5. The letter is already removed, so the rest can be read as a number.
        sign = (h == 'S' || h == 'W') ? -1 : 1;
    }
    const double v = PlainDecimal(number) ? std::strtod(number.c_str(), nullptr) : 0;
    // Text that is not a number was given 0 above and is refused here. So is -14.5S, which would
    // state south twice.
    if (!PlainDecimal(number) || (sign < 0 && number[0] == '-')) {
        why = "not a number of degrees";
        return false;
    }
    decimal = v * sign;
    // The range is checked after the sign is applied, so both ends count.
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
    // Rounded to whole seconds before splitting, so no field can show 60: 39.99999 becomes 144000
    // seconds and prints 400000. An east longitude of 170 is stored as 190 and prints 1900000.
    const long seconds = std::lround(stored * 3600);
    char buf[32];
    std::snprintf(buf, sizeof buf, latitude ? "%02ld%02ld%02ld" : "%03ld%02ld%02ld", seconds / 3600,
                  seconds / 60 % 60, seconds % 60);
    ddmmss = buf;
    // A south latitude that rounds to zero seconds gets no S: -0.0001 is 0.36 seconds and prints
    // 000000.
    if (latitude && seconds > 0 && decimal < 0)
        ddmmss += 'S';
    // There is no failing case; the caller must have checked the range.
    return true;
}

// The two flags shape the header and every row alike, so a column added to one must be added to
// the other at the same place. The near flag of the single records is not consulted.
std::string CsvOf(const std::vector<FoundRecord>& records, bool places, bool near) {
    std::string out =
        places ? "state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,feature_class,"
                 "matched_name,name_kind"
               : "state,county";
    if (near)
        out += ",distance_miles,bearing_degrees,compass";
    out += "\r\n";
    // Each field appended in place: no temporary strings joined by +.
    auto field = [&out](std::string_view text) {
        out += ',';
        out += text;
    };
    for (const FoundRecord& r : records) {
        out += CsvText(r.state);
        if (places)
            field(CsvText(r.name));
        field(CsvText(r.county));
        if (places) {
            field(r.latDms);
            field(r.lonDms);
            // Numbers bypass CsvText on purpose: it would put a single quote before the minus of
            // -104.98417 and make it text.
            field(Number(r.latitude, 5));
            field(Number(r.longitude, 5));
            field(CsvText(r.featureId));
            field(CsvText(r.featureClass));
            field(CsvText(r.matchedName));
            field(r.variant ? "variant" : "official");
        }
        if (near) {
            field(Number(r.distanceMiles, 1));
            field(std::to_string(r.bearingDegrees));
            field(r.compass);
        }
        out += "\r\n";
    }
    return out;
}

std::string JsonOf(const std::vector<FoundRecord>& records, bool places, bool near) {
    // Made an array explicitly, so an empty list prints [] and not null.
    nlohmann::ordered_json all = nlohmann::ordered_json::array();
    for (const FoundRecord& r : records) all.push_back(Properties(r, places, near, true));
    return all.dump(2) + "\n";
}

// Expects places only: the place flag is not checked, and a county record would be drawn at 0, 0.
std::string GeoJsonOf(const std::vector<FoundRecord>& records, bool near) {
    nlohmann::ordered_json features = nlohmann::ordered_json::array();
    for (const FoundRecord& r : records) {
        nlohmann::ordered_json f;
        f["type"] = "Feature";
        // RFC 7946: longitude first.
        f["geometry"] = {{"type", "Point"},
                         {"coordinates", {Rounded(r.longitude, 5), Rounded(r.latitude, 5)}}};
        f["properties"] = Properties(r, true, near, true);
        features.push_back(f);
    }
    nlohmann::ordered_json collection;
    collection["type"] = "FeatureCollection";
    collection["features"] = features;
    return collection.dump(2) + "\n";
}

}  // namespace ts
