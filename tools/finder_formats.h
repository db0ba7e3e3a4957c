#pragma once
// The finder's records for spreadsheets and maps: a match's fields in UTF-8
// and decimal degrees, distance and bearing from a centre, and the CSV, JSON
// and GeoJSON forms of a list of records.
#include <string>
#include <string_view>
#include <vector>

#include "search/coordinates.h"
#include "search/match_record.h"

namespace ts {

struct FoundRecord {
    bool place = true;                   // false for a county line: state and county only
    std::string state;                   // abbreviation
    std::string name, county;            // UTF-8
    std::string latDms, lonDms;          // as the match line has them: 394425N, 1045903W
    double latitude = 0, longitude = 0;  // decimal degrees, north and east positive
    bool near = false;                   // a search around a centre: the three fields below
    double distanceMiles = 0;
    int bearingDegrees = 0;
    std::string compass;
    // From the side files: the GNIS id and class (empty where unknown), the
    // name that matched (a variant, or the official name) and which it was.
    std::string featureId, featureClass, matchedName;
    bool variant = false;
};

// The fields of a place or county match, the names as the match line shows
// them (cut to their columns, blanks trimmed) in UTF-8.
FoundRecord FoundFrom(const MatchRecord& r);

// The initial bearing from the first point to the second (GreatCircleMiles
// gives the distance): exact (0 to under 360) and in whole degrees 0 to 359.
double ExactBearing(double lat1, double lon1, double lat2, double lon2);
int InitialBearing(double lat1, double lon1, double lat2, double lon2);
// N, NNE, NE, ... NNW for a bearing in degrees.
const char* CompassPoint(double degrees);
// Fills the distance fields of a record from a centre.
void MeasureFrom(FoundRecord& r, double centreLat, double centreLon);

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

// The records in each form; CSV lines end in CRLF.
std::string CsvOf(const std::vector<FoundRecord>& records, bool places, bool near);
std::string JsonOf(const std::vector<FoundRecord>& records, bool places, bool near);
std::string GeoJsonOf(const std::vector<FoundRecord>& records, bool near);

}  // namespace ts
