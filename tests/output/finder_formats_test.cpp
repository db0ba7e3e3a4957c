#include "output/finder_formats.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>

namespace ts {

// Distance and bearing of pairs computed by hand: a degree of the equator is
// 3958.8 * pi / 180 = 69.09 miles; a degree of longitude at 45 degrees is
// 2 R asin(cos 45 sin 0.5) = 48.86 miles, bearing 89.6 at the start; a
// degree south and west of 40 N is about sqrt(69.09^2 + (69.09 cos 39.5)^2).
TEST(FinderFormats, DistanceAndBearingOfKnownPairs) {
    const struct {
        double lat1, lon1, lat2, lon2;
        double miles;
        int bearing;
        const char* compass;
    } cases[] = {
        {0, 0, 0, 1, 69.09, 90, "E"},           {0, 0, 1, 0, 69.09, 0, "N"},
        {0, 0, -1, 0, 69.09, 180, "S"},         {10, 10, 10, 9, 68.04, 270, "W"},
        {45, 0, 45, 1, 48.86, 90, "E"},         {0, 0, 1, 1, 97.71, 45, "NE"},
        {40, -105, 39, -106, 87.27, 218, "SW"},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(GreatCircleMiles(c.lat1, c.lon1, c.lat2, c.lon2), c.miles, 0.05)
            << c.lat2 << " " << c.lon2;
        EXPECT_EQ(InitialBearing(c.lat1, c.lon1, c.lat2, c.lon2), c.bearing)
            << c.lat2 << " " << c.lon2;
        EXPECT_STREQ(CompassPoint(c.bearing), c.compass);
    }
    EXPECT_STREQ(CompassPoint(22), "NNE");
    EXPECT_STREQ(CompassPoint(349), "N");
    EXPECT_STREQ(CompassPoint(337), "NNW");
}

// Decimal degrees become the ddmmss text (a southern latitude with its S);
// ddmmss passes as it is, and with a hemisphere after it is read as the
// lines print it; bad texts are refused with a reason.
TEST(FinderFormats, CentreCoordinates) {
    const struct {
        const char* text;
        bool latitude;
        const char* ddmmss;  // nullptr: refused
    } cases[] = {
        {"39.7403", true, "394425"},     {"39.7403N", true, "394425"},
        {"-104.9842", false, "1045903"}, {"104.9842W", false, "1045903"},
        {"166.64194", false, "1932129"}, {"166.64194E", false, "1932129"},
        {"394425", true, "394425"},      {"4030", true, "4030"},
        {"-39.5", true, "393000S"},      {"39.5S", true, "393000S"},
        {"-14.278", true, "141641S"},    {"141641S", true, "141641S"},
        {"141641N", true, "141641"},     {"1416S", true, "141600S"},
        {"1704209W", false, "1704209"},  {"1444456E", false, "2151504"},
        {"-0.0", true, "000000"},        {"-90.5", true, nullptr},
        {"911641S", true, nullptr},      {"146041S", true, nullptr},
        {"12345S", true, nullptr},       {"1704209S", false, nullptr},
        {"141641W", true, nullptr},      {"1816000W", false, nullptr},
        {"91.0", true, nullptr},         {"-181.5", false, nullptr},
        {"39.7x", true, nullptr},        {"104.9W", true, nullptr},
        {"3.97403e1", true, nullptr},    {"-1.049842E2", false, nullptr},
        {"-0x68", false, nullptr},       {"0x1p4N", true, nullptr},
        {"-inf", false, nullptr},        {"+nan", true, nullptr},
        {" 39.7403", true, "394425"},    {"+39.7403", true, "394425"},
    };
    for (const auto& c : cases) {
        std::string ddmmss, why;
        double decimal = 0;
        const bool ok = ParseCentreCoordinate(c.text, c.latitude, ddmmss, decimal, why);
        EXPECT_EQ(ok, c.ddmmss != nullptr) << c.text << ": " << why;
        if (ok && c.ddmmss) {
            EXPECT_EQ(ddmmss, c.ddmmss) << c.text;
        }
    }
    EXPECT_NEAR(DecimalOfDdmmss("1932129", false), 166.64194, 1e-5) << "east of 180";
    EXPECT_NEAR(DecimalOfDdmmss("1045903", false), -104.98417, 1e-5);
    EXPECT_NEAR(DecimalOfDdmmss("141641S", true), -14.27806, 1e-5) << "south";
    EXPECT_NEAR(DecimalOfDdmmss("141641N", true), 14.27806, 1e-5);
}

// The compass point comes from the exact bearing: 326.47 lies in NNW though
// it rounds to 326, which lies in NW; the edges between points go to the next.
TEST(FinderFormats, CompassPointOfTheExactBearing) {
    const Measure m = MeasureFrom(Centre{0, 0}, 1, -0.6628);
    EXPECT_EQ(m.BearingDegrees, 326);
    EXPECT_STREQ(m.Compass, "NNW");
    EXPECT_EQ(MeasureFrom(Centre{40, -105}, 40, -105).BearingDegrees, 0) << "at the centre";
    const struct {
        double degrees;
        const char* compass;
    } cases[] = {
        {326.46, "NNW"}, {326.0, "NW"},   {326.25, "NNW"}, {326.24, "NW"}, {348.74, "NNW"},
        {348.75, "N"},   {359.9, "N"},    {11.24, "N"},    {11.25, "NNE"}, {191.2, "S"},
        {191.3, "SSW"},  {-33.54, "NNW"}, {360.0, "N"},
    };
    for (const auto& c : cases) EXPECT_STREQ(CompassPoint(c.degrees), c.compass) << c.degrees;
}

namespace {

const StateRef Hawaii{"HI", "Hawaii"};

// A place of Hawaii at the stored position bytes (degrees, minutes, seconds
// north, then west).
StoredMatch PlaceAt(const std::string& name, const std::string& county,
                    std::initializer_list<uint8_t> position) {
    StoredMatch m;
    m.Kind = MatchKind::Place;
    m.State = Hawaii;
    m.Name = name;
    m.County = county;
    std::copy(position.begin(), position.end(), m.Position);
    return m;
}

StoredMatch CountyOf(const std::string& county) {
    StoredMatch m;
    m.Kind = MatchKind::County;
    m.State = Hawaii;
    m.County = county;
    return m;
}

FormatShape Shape(bool places, bool near) {
    FormatShape s;
    s.Places = places;
    s.Near = near;
    s.From = {20, -157};
    return s;
}

}  // namespace

// A CSV text field a spreadsheet would run as a formula (=, +, -, @, a tab or
// a carriage return first) gets a single quote before it, quoted as RFC 4180
// wants where it must be; numbers and JSON stay as they are.
TEST(FinderFormats, CsvTextIsNeverAFormula) {
    const struct {
        const char* text;
        const char* field;
    } cases[] = {
        {"=HYPERLINK(\"http://x\")", "\"'=HYPERLINK(\"\"http://x\"\")\""},
        {"=cmd|' /C calc'!A0", "'=cmd|' /C calc'!A0"},
        {"+1", "'+1"},
        {"-2", "'-2"},
        {"@SUM(A1)", "'@SUM(A1)"},
        {"\tTab", "'\tTab"},
        {"\rReturn", "\"'\rReturn\""},
        {"Plain = 1", "Plain = 1"},
        {"O'Brien", "O'Brien"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvText(c.text), c.field) << c.text;
        // A name's control bytes reach the formats as their glyphs: only the
        // printable cases can come from a record.
        const std::string text = c.text;
        if (text.find_first_of("\t\r") != std::string::npos)
            continue;
        const std::string field = c.field;
        const std::vector<StoredMatch> one{PlaceAt(text, text, {20, 53, 22, 1, 0, 0})};
        EXPECT_EQ(WrittenAll("csv", Shape(true, false), one),
                  "state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,"
                  "feature_class,matched_name,name_kind\r\nHI," +
                      field + "," + field + ",205322N,0010000W,20.88944,-1.00000,,," + field +
                      ",official\r\n")
            << c.text;
        const std::vector<StoredMatch> county{CountyOf(text)};
        EXPECT_EQ(WrittenAll("csv", Shape(false, false), county), "state,county\r\nHI," + field + "\r\n")
            << c.text;
        EXPECT_EQ(nlohmann::json::parse(WrittenAll("json", Shape(true, false), one))[0]["name"], text);
        const nlohmann::json geo = nlohmann::json::parse(WrittenAll("geojson", Shape(true, false), one));
        EXPECT_EQ(geo["features"][0]["properties"]["county"], text);
    }
}

// Longitude 0 (and latitude 0) print without a minus sign in every format.
TEST(FinderFormats, ZeroHasNoSign) {
    const std::vector<StoredMatch> greenwich{PlaceAt("Null Island", "Sea", {0, 0, 0, 0, 0, 0})};
    EXPECT_EQ(WrittenAll("csv", Shape(true, false), greenwich),
              "state,name,county,lat_dms,lon_dms,latitude,longitude,feature_id,feature_class,"
              "matched_name,name_kind\r\n"
              "HI,Null Island,Sea,000000N,0000000W,0.00000,0.00000,,,Null Island,official\r\n");
    const std::string json = WrittenAll("json", Shape(true, false), greenwich);
    EXPECT_NE(json.find("\"longitude\": 0.0,\n"), std::string::npos) << json;
    EXPECT_EQ(json.find("-0"), std::string::npos) << json;
    const std::string geo = WrittenAll("geojson", Shape(true, false), greenwich);
    EXPECT_EQ(geo.find("-0"), std::string::npos) << geo;
    EXPECT_NE(geo.find("\"coordinates\": [\n          0.0,\n          0.0\n"), std::string::npos)
        << geo;
    const std::string lines = WrittenAll("ndjson", Shape(true, false), greenwich);
    EXPECT_NE(lines.find("\"longitude\":0.0,"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("-0"), std::string::npos) << lines;
}

namespace {

std::vector<StoredMatch> ThreePlaces() {
    StoredMatch variant = PlaceAt("Honolulu", "Honolulu", {21, 18, 25, 157, 51, 30});
    variant.MatchedName = "Kou";
    variant.FeatureId = "366212";
    variant.FeatureClass = "Populated Place";
    return {PlaceAt("Hilo", "Hawaii", {19, 43, 10, 155, 5, 24}), variant,
            PlaceAt("Caf\x82", "Maui", {20, 53, 22, 156, 28, 12})};
}

}  // namespace

// The streamed JSON and GeoJSON are byte for byte the whole documents
// dumped at once, with none, one or several records; each NDJSON line is
// one element of the JSON array, and a CSV line one row of the records.
TEST(FinderFormats, StreamedDocumentsEqualTheWholeOnes) {
    const std::vector<StoredMatch> all = ThreePlaces();
    for (size_t n = 0; n <= all.size(); ++n) {
        const std::vector<StoredMatch> some(all.begin(), all.begin() + static_cast<long>(n));
        for (const bool near : {false, true}) {
            const FormatShape shape = Shape(true, near);
            nlohmann::ordered_json array = nlohmann::ordered_json::array();
            nlohmann::ordered_json features = nlohmann::ordered_json::array();
            std::string lines;
            for (const StoredMatch& m : some) {
                array.push_back(JsonObject(View(m), shape));
                const DecodedPosition p = DecodePosition(m.Position);
                nlohmann::ordered_json f;
                f["type"] = "Feature";
                f["geometry"] = {
                    {"type", "Point"},
                    {"coordinates", {Rounded(p.Longitude, 5), Rounded(p.Latitude, 5)}}};
                f["properties"] = JsonObject(View(m), shape);
                features.push_back(f);
                lines += array.back().dump() + "\n";
            }
            nlohmann::ordered_json collection;
            collection["type"] = "FeatureCollection";
            collection["features"] = features;
            EXPECT_EQ(WrittenAll("json", shape, some), array.dump(2) + "\n") << n << near;
            EXPECT_EQ(WrittenAll("geojson", shape, some), collection.dump(2) + "\n") << n << near;
            EXPECT_EQ(WrittenAll("ndjson", shape, some), lines) << n << near;
            std::string rows = CsvHeader(shape);
            for (const StoredMatch& m : some) rows += CsvLine(View(m), shape);
            EXPECT_EQ(WrittenAll("csv", shape, some), rows) << n << near;
        }
    }
}

// Every format writes a record when it is given, not at the end: what the
// first record made is out before the second comes, and the end adds only
// the format's closing brackets.
TEST(FinderFormats, EveryFormatWritesEachRecordAsItComes) {
    const std::vector<StoredMatch> places = ThreePlaces();
    for (const FormatInfo& format : Formats) {
        if (!format.Make || !format.Streams)
            continue;
        const std::unique_ptr<RecordWriter> w = format.Make(Shape(true, true));
        std::string out;
        w->Begin(out);
        w->Record(out, View(places[0]));
        EXPECT_NE(out.find("Hilo"), std::string::npos) << format.Name << ": " << out;
        EXPECT_EQ(out.find("Honolulu"), std::string::npos) << format.Name;
        w->Record(out, View(places[1]));
        EXPECT_NE(out.find("Honolulu"), std::string::npos) << format.Name << ": " << out;
        const size_t before = out.size();
        w->End(out);
        EXPECT_EQ(out.find_first_not_of("\n ]}", before), std::string::npos)
            << format.Name << ": " << out.substr(before);
    }
}

// The CSV header, the JSON keys and the NDJSON keys are the field list's
// names in its order, for each shape: a field added to the list shows in
// every format, and no format names a field the list lacks.
TEST(FinderFormats, EveryFormatWritesTheFieldList) {
    const StoredMatch place = ThreePlaces()[1];
    const StoredMatch county = CountyOf("Maui");
    for (const bool places : {false, true})
        for (const bool near : {false, true}) {
            const FormatShape shape = Shape(places, near);
            std::vector<std::string> names;
            for (const RecordField& f : RecordFields)
                if (FieldWanted(f, shape))
                    names.push_back(f.Name);
            std::string header;
            for (const std::string& n : names) header += (header.empty() ? "" : ",") + n;
            EXPECT_EQ(CsvHeader(shape), header + "\r\n");
            const MatchRecord r = View(places ? place : county);
            std::vector<std::string> keys;
            const nlohmann::ordered_json object = JsonObject(r, shape);
            for (const auto& item : object.items()) keys.push_back(item.key());
            EXPECT_EQ(keys, names) << places << near;
            keys.clear();
            const std::string line = WrittenAll("ndjson", shape, {places ? place : county});
            const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(line);
            for (const auto& item : parsed.items()) keys.push_back(item.key());
            EXPECT_EQ(keys, names) << places << near;
            // One CSV value a name: the commas of the row are the header's.
            const std::string row = CsvLine(r, shape);
            EXPECT_EQ(std::count(row.begin(), row.end(), ','),
                      std::count(header.begin(), header.end(), ','))
                << row;
        }
}

// What each field of a place says, from its view: names in UTF-8 cut to
// their columns, the position from its bytes, the variant that matched, the
// side files' id and class (null in JSON where there is none), the distance
// from the centre.
TEST(FinderFormats, FieldsOfAPlace) {
    const std::vector<StoredMatch> places = ThreePlaces();
    const nlohmann::ordered_json variant = JsonObject(View(places[1]), Shape(true, true));
    EXPECT_EQ(variant["name"], "Honolulu");
    EXPECT_EQ(variant["lat_dms"], "211825N");
    EXPECT_EQ(variant["lon_dms"], "1575130W");
    EXPECT_DOUBLE_EQ(variant["latitude"].get<double>(), 21.30694);
    EXPECT_DOUBLE_EQ(variant["longitude"].get<double>(), -157.85833);
    EXPECT_EQ(variant["feature_id"], "366212");
    EXPECT_EQ(variant["feature_class"], "Populated Place");
    EXPECT_EQ(variant["matched_name"], "Kou");
    EXPECT_EQ(variant["name_kind"], "variant");
    EXPECT_DOUBLE_EQ(variant["distance_miles"].get<double>(), 106.0);
    EXPECT_EQ(variant["bearing_degrees"], 329);
    EXPECT_EQ(variant["compass"], "NNW");
    const nlohmann::ordered_json plain = JsonObject(View(places[2]), Shape(true, false));
    EXPECT_EQ(plain["name"], "Caf\xC3\xA9");
    EXPECT_TRUE(plain["feature_id"].is_null());
    EXPECT_TRUE(plain["feature_class"].is_null());
    EXPECT_EQ(plain["matched_name"], "Caf\xC3\xA9");
    EXPECT_EQ(plain["name_kind"], "official");
    EXPECT_FALSE(plain.contains("distance_miles"));
    // South of the equator: an S in the text, a negative latitude.
    const StoredMatch pago = PlaceAt("Pago Pago", "Eastern", {0x80 | 14, 16, 41, 170, 42, 9});
    const nlohmann::ordered_json south = JsonObject(View(pago), Shape(true, false));
    EXPECT_EQ(south["lat_dms"], "141641S");
    EXPECT_DOUBLE_EQ(south["latitude"].get<double>(), -14.27806);
    EXPECT_DOUBLE_EQ(south["longitude"].get<double>(), -170.7025);
    StoredMatch long_name = PlaceAt(std::string(40, 'A'), std::string(35, 'B'), {1, 2, 3, 4, 5, 6});
    const nlohmann::ordered_json cut = JsonObject(View(long_name), Shape(true, false));
    EXPECT_EQ(cut["name"], std::string(31, 'A'));
    EXPECT_EQ(cut["county"], std::string(30, 'B'));
}

// The formats table names each format once; a name it lacks is none.
TEST(FinderFormats, FormatsByName) {
    for (const FormatInfo& f : Formats) EXPECT_EQ(FindFormat(f.Name), &f);
    EXPECT_EQ(FindFormat("xml"), nullptr);
    EXPECT_EQ(FindFormat(""), nullptr);
}

}  // namespace ts
