#include "trees/choices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "common/states.h"
#include "common/text.h"
#include "common/text_guard.h"
#include "common/unique_fd.h"
#include "search/every_place.h"
#include "search/offered_states.h"
#include "search/side_files.h"
#include "trees/gedcom.h"
#include "trees/place_text.h"

namespace ts {

const char* const ChoicesMark = "# tws-find choices";

namespace {

std::string Trimmed(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t')) ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
    return std::string(s.substr(b, e - b));
}

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A number of degrees with an optional hemisphere letter after it (N, S, E,
// W); false when the text is none.
bool Degrees(std::string_view text, bool latitude, double& value) {
    std::string t = Trimmed(text);
    int sign = 1;
    if (!t.empty()) {
        const char h = static_cast<char>(t.back() & ~0x20);
        const bool north = h == 'N', south = h == 'S', east = h == 'E', west = h == 'W';
        if (north || south || east || west) {
            if ((latitude && (east || west)) || (!latitude && (north || south)))
                return false;
            sign = (south || west) ? -1 : 1;
            t.pop_back();
            t = Trimmed(t);
            if (!t.empty() && (t[0] == '-' || t[0] == '+'))
                return false;
        }
    }
    if (t.empty() || t.find_first_not_of("+-.0123456789") != std::string::npos)
        return false;
    char* end = nullptr;
    const double v = std::strtod(t.c_str(), &end);
    if (end != t.c_str() + t.size() || !std::isfinite(v))
        return false;
    value = sign * v;
    return true;
}

// "40.0408 -76.3092", "40.0408, -76.3092", "40.0408N 76.3092W": true when
// the text is two numbers (in range or not: the range is checked after).
bool TwoNumbers(std::string_view text, double& latitude, double& longitude) {
    const std::string t = Trimmed(text);
    size_t cut = t.find(',');
    if (cut == std::string::npos)
        cut = t.find(' ');
    if (cut == std::string::npos)
        return false;
    return Degrees(std::string_view(t).substr(0, cut), true, latitude) &&
           Degrees(std::string_view(t).substr(cut + 1), false, longitude);
}

// The text without a country after its last comma ("Clark, Ohio, United
// States", the standard form the answers write).
std::string WithoutCountry(const std::string& t) {
    const size_t comma = t.rfind(',');
    if (comma == std::string::npos)
        return t;
    const std::string last = Lower(Trimmed(std::string_view(t).substr(comma + 1)));
    for (const char* country : {"united states", "united states of america", "usa", "u.s.a.", "us", "u.s."})
        if (last == country)
            return Trimmed(std::string_view(t).substr(0, comma));
    return t;
}

const char* const AcceptedForms =
    "a county is written \"Lancaster County, PA\" (the county, a comma, its state), a town "
    "\"Lititz, Lancaster, PA\" (town, county, state) or by its feature id";

// "Lancaster County, PA" (a county) or "Lititz, Lancaster, PA" (a town of
// a county), the text's country taken off.
bool ParseArea(const std::string& t, Choice& c, std::string& why) {
    const size_t comma = t.rfind(',');
    const int state = StateOfText(Trimmed(std::string_view(t).substr(comma + 1)));
    std::string county = Trimmed(std::string_view(t).substr(0, comma));
    const size_t townComma = county.rfind(',');
    std::string town;
    if (townComma != std::string::npos) {
        town = Trimmed(std::string_view(county).substr(0, townComma));
        county = Trimmed(std::string_view(county).substr(townComma + 1));
    }
    if (state == 0 || county.empty() || (townComma != std::string::npos &&
                                         (town.empty() || town.find(',') != std::string::npos))) {
        why = "\"" + t + "\" is no choice: " + AcceptedForms;
        return false;
    }
    c.kind = town.empty() ? ChoiceKind::County : ChoiceKind::Town;
    c.state = state;
    c.town = town;
    c.county = CountyCore(county);
    if (c.county.empty())
        c.county = county;
    return true;
}

// Within a state or territory of the data, coarsely: the boxes that hold
// the 50 states, DC, Puerto Rico, the Virgin Islands, Guam, the Northern
// Marianas and American Samoa.
bool WithinTheStates(double lat, double lon) {
    const struct { double s, n, w, e; } boxes[] = {
        {24, 50, -125, -66},     {51, 72, -180, -129}, {51, 55, 172, 180}, {18, 23, -161, -154},
        {17.5, 18.6, -68, -64.5}, {13, 21, 144, 146.5}, {-14.5, -11, -171, -168}};
    for (const auto& b : boxes)
        if (lat >= b.s && lat <= b.n && lon >= b.w && lon <= b.e)
            return true;
    return false;
}

// A position in range, latitude first: a pair whose swapped reading lies
// within the states while the pair as written does not is refused.
bool ParsePosition(const std::string& t, double lat, double lon, Choice& c, std::string& why) {
    if (!WithinTheStates(lat, lon) && WithinTheStates(lon, lat)) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%g %g", lon, lat);
        why = "\"" + t + "\" is no position of the states as written: a position is written latitude "
              "first (\"" + buf + "\")";
        return false;
    }
    if (lat < -90 || lat > 90 || lon < -180 || lon > 180) {
        why = "\"" + t + "\" is no position: the latitude is from -90 to 90, the longitude "
              "from -180 to 180";
        return false;
    }
    c.kind = ChoiceKind::Position;
    c.latitude = lat;
    c.longitude = lon;
    return true;
}

// A feature id as a spreadsheet or the review may give it: "20362.0", or
// a candidate pasted whole ("20362 Springfield (Clark) OH"); empty when
// the text is neither.
std::string PastedId(const std::string& t) {
    const size_t digits = t.find_first_not_of("0123456789");
    if (digits == 0 || digits == std::string::npos)
        return {};
    if (t[digits] == '.' && t.find_first_not_of('0', digits + 1) == std::string::npos)
        return t.substr(0, digits);
    const auto next = static_cast<unsigned char>(digits + 1 < t.size() ? t[digits + 1] : 0);
    if (t[digits] == ' ' && (std::isalpha(next) != 0 || next >= 0x80))
        return t.substr(0, digits);
    return {};
}

}  // namespace

bool ParseChoice(std::string_view text, Choice& c, std::string& why) {
    c = Choice();
    const std::string t = Trimmed(text);
    const std::string word = Lower(t);
    if (t.empty())
        return true;
    if (word == "abroad" || word == "skip") {
        c.kind = word == "abroad" ? ChoiceKind::Abroad : ChoiceKind::Skip;
        return true;
    }
    if (t.find_first_not_of("0123456789") == std::string::npos) {
        if (t.size() > 18) {
            why = "\"" + t + "\" is no feature id: too long";
            return false;
        }
        c.kind = ChoiceKind::Feature;
        c.featureId = t;
        return true;
    }
    double lat = 0, lon = 0;
    if (TwoNumbers(t, lat, lon))
        return ParsePosition(t, lat, lon, c, why);
    if (const std::string id = PastedId(t); !id.empty() && id.size() <= 18) {
        c.kind = ChoiceKind::Feature;
        c.featureId = id;
        return true;
    }
    if (t.find_first_of("0123456789") != std::string::npos) {
        why = "\"" + t + "\" is no choice: a position is a latitude and a longitude in degrees "
              "(\"40.0408 -76.3092\"), a feature id digits alone (\"22320\")";
        return false;
    }
    const std::string area = WithoutCountry(t);
    if (area.find(',') != std::string::npos)
        return ParseArea(area, c, why);
    if (const int state = StateOfText(area); state != 0) {
        c.kind = ChoiceKind::State;
        c.state = state;
        return true;
    }
    why = "\"" + t + "\" is no choice: write a feature id, a county (\"Lancaster County, PA\"), "
          "a town (\"Lititz, Lancaster, PA\"), a state, abroad, skip, or a latitude and longitude";
    return false;
}

std::string ChoiceText(const Choice& c) {
    switch (c.kind) {
        case ChoiceKind::Feature: return c.featureId;
        case ChoiceKind::Town:
            return c.town + ", " + c.county + " County, " + StateAbbreviations[c.state];
        case ChoiceKind::County:
            return c.county + " County, " + StateAbbreviations[c.state];
        case ChoiceKind::State: return StateAbbreviations[c.state];
        case ChoiceKind::Abroad: return "abroad";
        case ChoiceKind::Skip: return "skip";
        case ChoiceKind::Position: {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.5f %.5f", c.latitude, c.longitude);
            return buf;
        }
        case ChoiceKind::None: break;
    }
    return {};
}

std::string SpreadsheetGuarded(std::string_view text) {
    const size_t quotes = text.find_first_not_of('\'');
    std::string out;
    if (quotes != std::string_view::npos && std::string_view("=+-@").find(text[quotes]) != std::string_view::npos)
        out += '\'';
    out.append(text);
    return out;
}

std::string SpreadsheetUnguarded(std::string_view text) {
    const size_t quotes = text.find_first_not_of('\'');
    if (quotes != std::string_view::npos && quotes > 0 &&
        std::string_view("=+-@").find(text[quotes]) != std::string_view::npos)
        return std::string(text.substr(1));
    return std::string(text);
}


namespace {

std::string LineOf(const std::string& path, int line) {
    return path + " line " + std::to_string(line) + ": ";
}

// A control byte, or a byte that is not UTF-8, on the line: its
// description; empty when the line is clean text.
std::string BadByteOf(std::string_view line) {
    for (size_t pos = 0; pos < line.size();) {
        const size_t at = pos;
        const auto b = static_cast<unsigned char>(line[at]);
        const char32_t c = StrictUtf8(line, pos);
        char buf[80];
        if ((b < 0x20 && b != '\t') || b == 0x7F || (c >= 0x80 && c <= 0x9F)) {
            std::snprintf(buf, sizeof buf, "a control character (U+%04X) at byte %zu", static_cast<unsigned>(c),
                          at + 1);
            return buf;
        }
        if (c == 0xFFFD && line.substr(at, 3) != "\xEF\xBF\xBD") {
            std::snprintf(buf, sizeof buf, "a byte that is not UTF-8 (0x%02X) at byte %zu", b, at + 1);
            return std::string(buf) + " (save the file as UTF-8 text)";
        }
    }
    return {};
}

// The tab-separated fields of a line; a field that begins with a double
// quote runs to its closing quote ("" within it is one quote), as
// spreadsheets write them. False for a quote that is never closed.
bool Fields(std::string_view line, std::vector<std::string>& out) {
    out.clear();
    size_t i = 0;
    for (;;) {
        std::string f;
        if (i < line.size() && line[i] == '"') {
            ++i;
            for (;;) {
                if (i >= line.size())
                    return false;
                if (line[i] == '"') {
                    if (i + 1 < line.size() && line[i + 1] == '"') {
                        f += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                f += line[i++];
            }
            const size_t tab = line.find('\t', i);
            f += line.substr(i, (tab == std::string_view::npos ? line.size() : tab) - i);
            i = tab;
        } else {
            const size_t tab = line.find('\t', i);
            f = std::string(line.substr(i, (tab == std::string_view::npos ? line.size() : tab) - i));
            i = tab;
        }
        out.push_back(std::move(f));
        if (i == std::string_view::npos)
            return true;
        ++i;
    }
}

struct Columns {
    size_t place = SIZE_MAX, choice = SIZE_MAX;
};

bool HeaderColumns(const std::vector<std::string>& header, Columns& c) {
    for (size_t i = 0; i < header.size(); ++i) {
        const std::string name = Lower(Trimmed(header[i]));
        if (name == "place" && c.place == SIZE_MAX)
            c.place = i;
        else if (name == "choice" && c.choice == SIZE_MAX)
            c.choice = i;
    }
    return c.place != SIZE_MAX && c.choice != SIZE_MAX;
}

// The lines of the bytes, without their ends (LF or CR LF), a byte order
// mark before the first left out.
std::vector<std::string_view> LinesOf(std::string_view b) {
    if (b.substr(0, 3) == "\xEF\xBB\xBF")
        b.remove_prefix(3);
    std::vector<std::string_view> lines;
    while (!b.empty()) {
        const size_t nl = b.find('\n');
        std::string_view l = b.substr(0, nl);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        lines.push_back(l);
        if (nl == std::string_view::npos)
            break;
        b.remove_prefix(nl + 1);
    }
    return lines;
}

bool ReadRow(const std::vector<std::string>& f, const Columns& c, int line,
             const std::string& path, ChoiceRow& row, std::string& why) {
    row.line = line;
    if (f.size() <= c.place) {
        why = LineOf(path, line) + "has " + std::to_string(f.size()) +
              " columns and no place; each row holds the columns of the header";
        return false;
    }
    // In the form the review file writes places: a place whose characters
    // the guard would show otherwise (a direction mark) meets its answer.
    row.place = Trimmed(GuardedText(SpreadsheetUnguarded(Trimmed(f[c.place]))));
    row.choiceText = c.choice < f.size() ? Trimmed(GuardedText(SpreadsheetUnguarded(Trimmed(f[c.choice])))) : std::string();
    if (row.place.empty() && !row.choiceText.empty()) {
        why = LineOf(path, line) + "a choice with no place";
        return false;
    }
    std::string bad;
    if (!ParseChoice(row.choiceText, row.choice, bad)) {
        why = LineOf(path, line) + bad;
        return false;
    }
    return true;
}

// The first line, read as the other lines are: its first field, quotes
// undone. A spreadsheet that quotes it (it holds a comma) may leave the
// quote open, the line's end within the field: the quote is passed over.
bool IsMarkLine(std::string_view line) {
    std::vector<std::string> f;
    std::string first;
    if (Fields(line, f) && !f.empty())
        first = Trimmed(f[0]);
    else if (!line.empty() && line[0] == '"')
        first = Trimmed(line.substr(1, line.find('\t') == std::string_view::npos ? std::string_view::npos
                                                                                  : line.find('\t') - 1));
    return first.rfind(ChoicesMark, 0) == 0;
}

}  // namespace

namespace {

// One more bad line for the message, which names every one (the first
// MaxBadLines of them, then how many more).
constexpr int MaxBadLines = 20;
void AddBadLine(std::string& why, int& bad, const std::string& line) {
    if (++bad <= MaxBadLines)
        why += (why.empty() ? "" : "\n") + line;
}
void EndBadLines(std::string& why, int bad) {
    if (bad > MaxBadLines)
        why += "\n" + std::to_string(bad - MaxBadLines) + " more lines as bad";
}

std::string BadLinesText(const std::vector<std::pair<int, std::string>>& bad) {
    std::string why;
    int count = 0;
    for (const auto& line : bad) AddBadLine(why, count, line.second);
    EndBadLines(why, count);
    return why;
}

// A line of blanks, tabs and quotes alone (a spreadsheet's empty row).
bool BlankRow(std::string_view line) {
    return line.find_first_not_of(" \t\"") == std::string_view::npos;
}

// The rows after the header, every bad one kept in badRows.
void ReadRows(const std::vector<std::string_view>& lines, const Columns& c, ChoicesFile& file) {
    std::unordered_map<std::string, int> lineOf;
    std::vector<std::string> f;
    for (size_t i = 2; i < lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        if (BlankRow(lines[i]))
            continue;
        if (!Fields(lines[i], f)) {
            file.badRows.emplace_back(line, LineOf(file.path, line) + "a double quote that is never closed");
            continue;
        }
        ChoiceRow row;
        std::string rowWhy;
        if (!ReadRow(f, c, line, file.path, row, rowWhy)) {
            file.badRows.emplace_back(line, rowWhy);
            continue;
        }
        if (row.place.empty())
            continue;
        if (const auto [it, added] = lineOf.emplace(row.place, line); !added) {
            file.badRows.emplace_back(line, LineOf(file.path, line) + "the place \"" + row.place + "\" is on line " +
                                     std::to_string(it->second) + " too; each place has one row");
            continue;
        }
        file.rows.push_back(std::move(row));
    }
}

}  // namespace

bool ParseChoices(std::string_view bytes, const std::string& path, ChoicesFile& file,
                  std::string& why) {
    file = ChoicesFile();
    file.path = path;
    why.clear();
    // A spreadsheet's "Unicode text" is UTF-16 with its byte order mark.
    std::string utf8;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        for (const std::string& line : TextLines(bytes)) utf8 += line + "\n";
        bytes = utf8;
    }
    const std::vector<std::string_view> lines = LinesOf(bytes);
    int bad = 0;
    for (size_t i = 0; i < lines.size(); ++i)
        if (const std::string b = BadByteOf(lines[i]); !b.empty())
            AddBadLine(why, bad, LineOf(path, static_cast<int>(i) + 1) + b);
    if (bad > 0) {
        EndBadLines(why, bad);
        return false;
    }
    if (lines.empty() || !IsMarkLine(lines[0])) {
        why = path + " line 1: not a choices file (its first line is \"" + ChoicesMark +
              "\", as tws-find --review writes it)";
        return false;
    }
    Columns c;
    std::vector<std::string> f;
    if (lines.size() < 2 || !Fields(lines[1], f) || !HeaderColumns(f, c)) {
        why = path + " line 2: a choices file's header names its columns, place and choice "
                     "among them, as tws-find --review writes it";
        return false;
    }
    ReadRows(lines, c, file);
    why = BadLinesText(file.badRows);
    return file.badRows.empty();
}

bool ReadChoices(const std::string& path, ChoicesFile& file, std::string& why) {
    // Opened without waiting: a FIFO is refused, never read from.
    UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!fd.Valid()) {
        why = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (fstat(fd.Get(), &st) != 0 || !S_ISREG(st.st_mode)) {
        why = path + (S_ISFIFO(st.st_mode) ? " is a FIFO" : S_ISDIR(st.st_mode) ? " is a directory"
                                                                                : " is not a regular file") +
              "; choices are read from a regular file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > MaxChoicesBytes) {
        why = path + " is " + std::to_string(st.st_size) + " bytes; a choices file is at most " +
              std::to_string(MaxChoicesBytes >> 20) + " MB";
        return false;
    }
    std::string bytes;
    char buf[64 * 1024];
    for (;;) {
        const ssize_t n = ReadRetrying(fd.Get(), buf, sizeof buf);
        if (n < 0) {
            why = "cannot read " + path + ": " + std::strerror(errno);
            return false;
        }
        if (n == 0)
            break;
        bytes.append(buf, static_cast<size_t>(n));
        // A file that grows while it is read is bounded all the same.
        if (bytes.size() > MaxChoicesBytes) {
            why = path + " is more than " + std::to_string(MaxChoicesBytes >> 20) +
                  " MB; a choices file is at most that";
            return false;
        }
    }
    return ParseChoices(bytes, path, file, why);
}


namespace {

// Finds the places of the given feature ids in every state file, and the
// states whose places came without ids (no ids side file, or one of an
// earlier build passed over).
class FeatureSink : public MatchSink {
public:
    explicit FeatureSink(std::unordered_map<std::string, StoredMatch>& wanted) : wanted_(wanted) {}
    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place || !r.MatchedName.empty())
            return true;
        std::string id = std::string(r.FeatureId), featureClass;
        if (id.empty() && r.Source)
            FactsOf(*r.Source, id, featureClass);
        ++places;
        withId += !id.empty();
        const auto it = wanted_.find(id);
        if (!id.empty() && it != wanted_.end() && it->second.Name.empty()) {
            it->second = Keep(r);
            it->second.FeatureId = id;
            if (it->second.FeatureClass.empty())
                it->second.FeatureClass = featureClass;
        }
        return true;
    }
    bool Missing(const StateRef&, int) override {
        missing = true;
        return true;
    }
    size_t places = 0, withId = 0;
    bool missing = false;

private:
    std::unordered_map<std::string, StoredMatch>& wanted_;
};

// The abbreviations of the states whose ids are not to be had; those
// whose file is missing in missing.
std::vector<std::string> FindFeatures(const std::string& directory,
                                      std::unordered_map<std::string, StoredMatch>& wanted,
                                      std::vector<std::string>& missing) {
    EngineState engine;
    std::vector<std::string> withoutIds;
    for (int s = 1; s <= StateTableSize; ++s) {
        if (IsTerritory(s) && !StateOffered(directory, s))
            continue;
        FeatureSink sink(wanted);
        const StateRef ref{StateAbbreviations[s], StateNames[s]};
        ForEachPlace(ref, directory, engine, sink);
        if (sink.places > 0 && sink.withId == 0)
            withoutIds.emplace_back(StateAbbreviations[s]);
        if (sink.missing)
            missing.emplace_back(StateAbbreviations[s]);
    }
    return withoutIds;
}

// The text the lookup reads as the town, county or state chosen.
std::string AreaText(const Choice& c) {
    if (c.kind == ChoiceKind::Town)
        return c.town + ", " + c.county + " County, " + StateNames[c.state] + ", USA";
    if (c.kind == ChoiceKind::County)
        return c.county + " County, " + StateNames[c.state] + ", USA";
    return ", , " + std::string(StateNames[c.state]) + ", USA";
}

bool IsArea(ChoiceKind k) {
    return k == ChoiceKind::Town || k == ChoiceKind::County || k == ChoiceKind::State;
}

ResolvedPlace Chosen(const ResolvedPlace& was) {
    ResolvedPlace a;
    a.place = was.place;
    a.form = was.form;
    a.uses = was.uses;
    a.how = ResolveHow::Chosen;
    return a;
}

bool StateFileThere(const std::string& directory, int state) {
    const std::string path = (directory.empty() ? std::string(".") : directory) + "/TWS." +
                             StateAbbreviations[state];
    struct stat st {};
    return stat(path.c_str(), &st) == 0;
}

// Why a chosen town, county or state is not in the data.
std::string AreaMissing(const std::string& directory, const Choice& c) {
    const std::string state = StateNames[c.state];
    if (!StateFileThere(directory, c.state))
        return "the data has no file for " + state + " (TWS." + StateAbbreviations[c.state] +
               "): build it with tws-build, or choose again";
    if (c.kind == ChoiceKind::Town)
        return "no town \"" + c.town + "\" in " + c.county + " County, " + state +
               " in the data; choose its feature id, or again";
    if (c.kind == ChoiceKind::County)
        return "no county \"" + c.county + "\" in " + state +
               " in the data; choose again (a town is written \"Lititz, Lancaster, PA\": town, county, "
               "state)";
    return "no places of " + state + " in the data; choose again";
}

bool AreaFound(const ResolvedPlace& a, ChoiceKind kind) {
    if (a.status != ResolveStatus::Unique || a.how != ResolveHow::Exact)
        return false;
    if (kind == ChoiceKind::Town)
        return a.level == ResolveLevel::Town && !a.candidates.empty();
    return a.level == (kind == ChoiceKind::County ? ResolveLevel::County : ResolveLevel::State) &&
           !a.areas.empty();
}

// The answers of the towns, counties and states chosen, by their texts;
// every row of one that is not in the data named.
void AreaAnswers(const ChoicesFile& file, const std::vector<size_t>& rows, const std::string& directory,
                 std::unordered_map<std::string, ResolvedPlace>& out, std::vector<std::pair<int, std::string>>& bad) {
    std::vector<PlaceInput> texts;
    for (size_t r : rows) {
        const std::string t = AreaText(file.rows[r].choice);
        if (out.emplace(t, ResolvedPlace{}).second)
            texts.push_back({t, "", 0, 0});
    }
    if (texts.empty())
        return;
    const std::vector<ResolvedPlace> found = ResolvePlaces(texts, directory);
    for (const ResolvedPlace& a : found) out[a.place] = a;
    for (size_t r : rows) {
        const ChoiceRow& row = file.rows[r];
        if (!AreaFound(out[AreaText(row.choice)], row.choice.kind))
            bad.emplace_back(row.line, LineOf(file.path, row.line) + AreaMissing(directory, row.choice));
    }
}

std::string StatesText(const std::vector<std::string>& states) {
    std::string text;
    for (size_t i = 0; i < states.size() && i < 5; ++i) text += (i ? ", " : "") + states[i];
    if (states.size() > 5)
        text += " and " + std::to_string(states.size() - 5) + " more";
    return text;
}

// What a feature not found says: with the ids of a state not to be had,
// that the data is to be built again, not the choice made again; with a
// state's file missing, that it may be there.
std::string FeatureMissing(const std::string& id, const std::vector<std::string>& withoutIds,
                           const std::vector<std::string>& missing) {
    if (!withoutIds.empty())
        return "feature " + id + " is not found: the data's side files that hold the feature ids "
               "(TWS.XX.ids) are missing or of an earlier build for " + StatesText(withoutIds) +
               "; run tws-build again, then this choice stands";
    if (!missing.empty())
        return "feature " + id + " is not in the data, which has no state file for " + StatesText(missing) +
               " (it may be there): build them with tws-build, or choose again";
    return "feature " + id + " is not in the data (a build without it?); choose again";
}

// The answer a row chooses, in place of the lookup's (its feature, town,
// county or state found).
void ChosenAnswer(const ChoiceRow& row, std::unordered_map<std::string, StoredMatch>& features,
                  std::unordered_map<std::string, ResolvedPlace>& areas, ResolvedPlace& answer) {
    ResolvedPlace a = Chosen(answer);
    const Choice& c = row.choice;
    switch (c.kind) {
        case ChoiceKind::Feature:
            a.status = ResolveStatus::Unique;
            a.candidates = {features[c.featureId]};
            break;
        case ChoiceKind::Town:
            a.status = ResolveStatus::Unique;
            a.candidates = {areas[AreaText(c)].candidates[0]};
            break;
        case ChoiceKind::County:
        case ChoiceKind::State: {
            const ResolvedPlace& area = areas[AreaText(c)];
            a.status = ResolveStatus::Unique;
            a.level = area.level;
            a.areas = {area.areas[0]};
            break;
        }
        case ChoiceKind::Position:
            a.status = ResolveStatus::Unique;
            a.level = ResolveLevel::Position;
            a.areas = {AreaAnswer{0, "", c.latitude, c.longitude, 0}};
            break;
        case ChoiceKind::Abroad: a.status = ResolveStatus::Outside; break;
        case ChoiceKind::Skip:
        case ChoiceKind::None: a.status = ResolveStatus::None; break;
    }
    answer = std::move(a);
}

// The features chosen found, among the candidates or else in every state
// file; every row of one not found named.
void FindChosenFeatures(const ChoicesFile& file, const std::vector<ResolvedPlace>& answers,
                        const std::string& directory, std::unordered_map<std::string, StoredMatch>& features,
                        std::vector<std::pair<int, std::string>>& bad) {
    for (const ResolvedPlace& a : answers)
        for (const StoredMatch& m : a.candidates)
            if (const auto it = features.find(m.FeatureId); it != features.end() && it->second.Name.empty())
                it->second = m;
    if (std::none_of(features.begin(), features.end(), [](const auto& f) { return f.second.Name.empty(); }))
        return;
    std::vector<std::string> missing;
    const std::vector<std::string> withoutIds = FindFeatures(directory, features, missing);
    for (const ChoiceRow& row : file.rows)
        if (row.choice.kind == ChoiceKind::Feature && features.count(row.choice.featureId) != 0 &&
            features[row.choice.featureId].Name.empty())
            bad.emplace_back(row.line, LineOf(file.path, row.line) + FeatureMissing(row.choice.featureId, withoutIds, missing));
}

}  // namespace

bool ApplyChoices(const ChoicesFile& file, std::vector<ResolvedPlace>& answers,
                  const std::string& directory, std::string& why) {
    std::unordered_map<std::string, size_t> answerOf;
    for (size_t i = 0; i < answers.size(); ++i) answerOf.emplace(GuardedText(answers[i].place), i);
    std::vector<size_t> areaRows, chosenRows;
    std::unordered_map<std::string, StoredMatch> features;  // the ids no candidate has
    size_t inTree = 0;
    for (size_t r = 0; r < file.rows.size(); ++r) {
        const ChoiceRow& row = file.rows[r];
        const auto it = answerOf.find(row.place);
        inTree += it != answerOf.end();
        if (it == answerOf.end() || row.choice.kind == ChoiceKind::None)
            continue;
        chosenRows.push_back(r);
        if (IsArea(row.choice.kind))
            areaRows.push_back(r);
        if (row.choice.kind == ChoiceKind::Feature)
            features.emplace(row.choice.featureId, StoredMatch{});
    }
    if (!file.rows.empty() && inTree == 0) {
        why = file.path + " is another tree's choices: none of its " + std::to_string(file.rows.size()) +
              " places is a place of this file";
        return false;
    }
    std::vector<std::pair<int, std::string>> bad = file.badRows;  // line, message
    FindChosenFeatures(file, answers, directory, features, bad);
    std::unordered_map<std::string, ResolvedPlace> areas;
    AreaAnswers(file, areaRows, directory, areas, bad);
    if (!bad.empty()) {
        std::stable_sort(bad.begin(), bad.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
        why = BadLinesText(bad);
        return false;
    }
    for (size_t r : chosenRows)
        ChosenAnswer(file.rows[r], features, areas, answers[answerOf.at(file.rows[r].place)]);
    return true;
}

}  // namespace ts
