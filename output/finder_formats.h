#pragma once
// The finder's formats for spreadsheets, maps and pipelines: a match's
// fields in UTF-8 and decimal degrees, distance and bearing from a centre,
// and a writer for each format that writes each record as it arrives.
#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "search/coordinates.h"
#include "search/match_record.h"

namespace ts {

// A record's names as the match line shows them (cut to their columns,
// blanks trimmed), in UTF-8.
std::string ShownName(const MatchRecord& r);
std::string ShownCounty(const MatchRecord& r);
// The name that matched: the variant, or the official name.
std::string ShownMatchedName(const MatchRecord& r);
// A side file's text (an id, a class) as every format prints it: printable
// ASCII as it is, anything else as '?'.
std::string PrintableText(std::string_view text);

// The initial bearing from the first point to the second (GreatCircleMiles
// gives the distance): exact (0 to under 360) and in whole degrees 0 to 359.
double ExactBearing(double lat1, double lon1, double lat2, double lon2);
int InitialBearing(double lat1, double lon1, double lat2, double lon2);
// N, NNE, NE, ... NNW for a bearing in degrees.
const char* CompassPoint(double degrees);

// The centre a search around a point measures from, decimal degrees.
struct Centre {
    double Latitude = 0, Longitude = 0;
};
// How far a point lies from the centre and which way: the whole degrees and
// the compass point both from the exact bearing (the rounded one can lie
// across a point's edge: 326.46 is NNW, 326 is NW).
struct Measure {
    double Miles = 0;
    int BearingDegrees = 0;
    const char* Compass = "N";
};
Measure MeasureFrom(const Centre& centre, double latitude, double longitude);

// A typed centre coordinate: ddmmss forms as the program takes them, the
// same with the hemisphere after them as the lines print them (141641S,
// 1704209W), or decimal degrees (a decimal point or a sign), with N, S, E or
// W after it. Gives the normalised ddmmss (6 digits latitude, 7 longitude,
// west; a latitude south of the equator with S after it) and the decimal
// degrees (north, east positive). False with the reason on a bad text.
bool ParseCentreCoordinate(std::string_view text, bool latitude, std::string& ddmmss,
                           double& decimal, std::string& why);
// Digits alone, without sign, point or hemisphere: the program's own forms,
// which ParseCentreCoordinate passes on for the caller's checks.
bool PlainDdmmssForm(std::string_view text);
// The ddmmss text of decimal degrees, as ParseCentreCoordinate gives it.
bool DdmmssOfDecimal(double decimal, bool latitude, std::string& ddmmss);
// Decimal degrees of a normalised ddmmss text: north latitude (south when
// an S follows it), or west longitude as an east-positive value (beyond 180
// west is east).
double DecimalOfDdmmss(std::string_view ddmmss, bool latitude);

// The pieces of every CSV and JSON the finder writes: a number rounded to
// the decimals printed (never -0), its text, and a CSV text field (one a
// spreadsheet would take for a formula gets a single quote before it, then
// RFC 4180 quoting).
double Rounded(double v, int decimals);
std::string Number(double v, int decimals);
std::string CsvText(const std::string& text);

// What a format writes for a search: place fields or county fields only,
// and the distance fields around a centre; the text lines as raw code page
// 437 (shown safely on a terminal) or in UTF-8.
struct FormatShape {
    bool Places = true;
    bool Near = false;
    Centre From;
    int RadiusMiles = 0;  // around a centre: the circle a picture draws
    bool Cp437 = false;
    bool ToTerminal = false;
    // For the formats that are documents with a title (a map file): the
    // search as typed, and the data directory for what lies beside the
    // state files.
    std::string Title;
    std::string DataDirectory;
    // The places nearest a point, which a map file's description counts so.
    bool NearestPlaces = false;
};

// The fields of a record in the spreadsheet and JSON formats, in their
// order: the CSV columns and the JSON keys are these names. Each field is
// one row; a format writes the rows its shape asks for.
enum class FieldScope : uint8_t { Every, Places, Near };
enum class FieldKind : uint8_t {
    Text,        // a string
    TextOrNull,  // a string, or null in JSON where there is none
    Number,      // a decimal number with Decimals places
    Whole,       // a whole number
};
struct FieldValue {
    std::string Text;
    double Number = 0;
};
struct RecordField {
    const char* Name;
    FieldScope Scope;
    FieldKind Kind;
    int Decimals;
    FieldValue (*Value)(const MatchRecord& r, const FormatShape& shape);
};
extern const std::vector<RecordField> RecordFields;
bool FieldWanted(const RecordField& f, const FormatShape& shape);

// A field's text as CSV writes it (before the quoting), numbers to their
// decimals; and every field the shape wants of a record, by name, in the
// order of RecordFields: what a map file's data of a place holds.
std::string FieldText(const RecordField& f, const FieldValue& v);
struct NamedText {
    std::string name, text;
};
std::vector<NamedText> FieldTexts(const MatchRecord& r, const FormatShape& shape);

// One record's fields: its CSV line (CRLF at the end) and its JSON object.
std::string CsvHeader(const FormatShape& shape);
std::string CsvLine(const MatchRecord& r, const FormatShape& shape);
nlohmann::ordered_json JsonObject(const MatchRecord& r, const FormatShape& shape);

// A format writes each record as it comes: Begin before the first, End
// after the last; whatever it writes it appends to out. Nothing is held
// but what the format's own brackets need.
class RecordWriter {
public:
    virtual ~RecordWriter() = default;
    virtual void Begin(std::string& out) { (void)out; }
    virtual void Record(std::string& out, const MatchRecord& r) = 0;
    virtual void End(std::string& out) { (void)out; }
};

// The formats by name, one row each: the name --format takes, what it is
// for --help, whether it needs places with positions, and its writer (none
// for a format only resolve writes, which writes it itself).
struct FormatInfo {
    const char* Name;
    const char* Title;  // as messages name it
    const char* Help;
    bool PlacesOnly;
    // Whether it writes each record as it comes; a map file counts its
    // places in its head and lays them out together, so it holds them.
    bool Streams;
    std::unique_ptr<RecordWriter> (*Make)(const FormatShape& shape);
};
extern const std::vector<FormatInfo> Formats;
const FormatInfo* FindFormat(std::string_view name);

// A whole list of records in one format, as a writer streams it.
std::string WrittenAll(const std::string& format, const FormatShape& shape,
                    const std::vector<StoredMatch>& records);

}  // namespace ts
