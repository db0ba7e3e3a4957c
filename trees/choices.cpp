#include "trees/choices.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cmath>
#include <cstdio>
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

bool ParseCounty(const std::string& t, Choice& c, std::string& why) {
    const size_t comma = t.rfind(',');
    const int state = StateOfText(Trimmed(std::string_view(t).substr(comma + 1)));
    const std::string county = Trimmed(std::string_view(t).substr(0, comma));
    if (state == 0 || county.empty()) {
        why = "\"" + t + "\" is no choice: a county is written \"Lancaster County, PA\" (the "
              "county, a comma, its state)";
        return false;
    }
    c.kind = ChoiceKind::County;
    c.state = state;
    c.county = CountyCore(county);
    if (c.county.empty())
        c.county = county;
    return true;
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
    if (TwoNumbers(t, lat, lon)) {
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
    if (t.find_first_of("0123456789") != std::string::npos) {
        why = "\"" + t + "\" is no choice: a position is a latitude and a longitude in degrees "
              "(\"40.0408 -76.3092\"), a feature id digits alone";
        return false;
    }
    if (t.find(',') != std::string::npos)
        return ParseCounty(t, c, why);
    if (const int state = StateOfText(t); state != 0) {
        c.kind = ChoiceKind::State;
        c.state = state;
        return true;
    }
    why = "\"" + t + "\" is no choice: write a feature id, a county (\"Lancaster County, PA\"), "
          "a state, abroad, skip, or a latitude and longitude";
    return false;
}

std::string ChoiceText(const Choice& c) {
    switch (c.kind) {
        case ChoiceKind::Feature: return c.featureId;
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

}  // namespace

bool ParseChoices(std::string_view bytes, const std::string& path, ChoicesFile& file,
                  std::string& why) {
    file = ChoicesFile();
    file.path = path;
    // A spreadsheet's "Unicode text" is UTF-16 with its byte order mark.
    std::string utf8;
    if (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF") {
        for (const std::string& line : TextLines(bytes)) utf8 += line + "\n";
        bytes = utf8;
    }
    const std::vector<std::string_view> lines = LinesOf(bytes);
    std::vector<std::string> f;
    for (size_t i = 0; i < lines.size(); ++i)
        if (const std::string bad = BadByteOf(lines[i]); !bad.empty()) {
            why = LineOf(path, static_cast<int>(i) + 1) + bad;
            return false;
        }
    if (lines.empty() || !Fields(lines[0], f) || f.empty() ||
        Trimmed(f[0]).rfind(ChoicesMark, 0) != 0) {
        why = path + " line 1: not a choices file (its first line is \"" + ChoicesMark +
              "\", as tws-find --review writes it)";
        return false;
    }
    Columns c;
    if (lines.size() < 2 || !Fields(lines[1], f) || !HeaderColumns(f, c)) {
        why = path + " line 2: a choices file's header names its columns, place and choice "
                     "among them, as tws-find --review writes it";
        return false;
    }
    std::unordered_map<std::string, int> lineOf;
    for (size_t i = 2; i < lines.size(); ++i) {
        const int line = static_cast<int>(i) + 1;
        if (!Fields(lines[i], f)) {
            why = LineOf(path, line) + "a double quote that is never closed";
            return false;
        }
        if (Trimmed(lines[i]).empty())
            continue;
        ChoiceRow row;
        if (!ReadRow(f, c, line, path, row, why))
            return false;
        if (row.place.empty())
            continue;
        if (const auto [it, added] = lineOf.emplace(row.place, line); !added) {
            why = LineOf(path, line) + "the place \"" + row.place + "\" is on line " +
                  std::to_string(it->second) + " too; each place has one row";
            return false;
        }
        file.rows.push_back(std::move(row));
    }
    return true;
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

// Finds the places of the given feature ids in every state file.
class FeatureSink : public MatchSink {
public:
    explicit FeatureSink(std::unordered_map<std::string, StoredMatch>& wanted) : wanted_(wanted) {}
    bool Matched(const MatchRecord& r) override {
        if (r.Kind != MatchKind::Place || !r.MatchedName.empty())
            return true;
        std::string id = std::string(r.FeatureId), featureClass;
        if (id.empty() && r.Source)
            FactsOf(*r.Source, id, featureClass);
        const auto it = wanted_.find(id);
        if (it != wanted_.end() && it->second.Name.empty()) {
            it->second = Keep(r);
            it->second.FeatureId = id;
            if (it->second.FeatureClass.empty())
                it->second.FeatureClass = featureClass;
        }
        return true;
    }
    bool Missing(const StateRef&, int) override { return true; }

private:
    std::unordered_map<std::string, StoredMatch>& wanted_;
};

void FindFeatures(const std::string& directory, std::unordered_map<std::string, StoredMatch>& wanted) {
    EngineState engine;
    FeatureSink sink(wanted);
    for (int s = 1; s <= StateTableSize; ++s) {
        if (IsTerritory(s) && !StateOffered(directory, s))
            continue;
        const StateRef ref{StateAbbreviations[s], StateNames[s]};
        ForEachPlace(ref, directory, engine, sink);
    }
}

// The text the lookup reads as the county or the state chosen.
std::string AreaText(const Choice& c) {
    if (c.kind == ChoiceKind::County)
        return c.county + " County, " + StateNames[c.state] + ", USA";
    return ", , " + std::string(StateNames[c.state]) + ", USA";
}

ResolvedPlace Chosen(const ResolvedPlace& was) {
    ResolvedPlace a;
    a.place = was.place;
    a.form = was.form;
    a.uses = was.uses;
    a.how = ResolveHow::Chosen;
    return a;
}

// The answers of the counties and states chosen, by their texts; false
// with the line of one that is not in the data.
bool AreaAnswers(const ChoicesFile& file, const std::vector<size_t>& rows, const std::string& directory,
                 std::unordered_map<std::string, ResolvedPlace>& out, std::string& why) {
    std::vector<PlaceInput> texts;
    for (size_t r : rows) {
        const std::string t = AreaText(file.rows[r].choice);
        if (out.emplace(t, ResolvedPlace{}).second)
            texts.push_back({t, "", 0, 0});
    }
    if (texts.empty())
        return true;
    const std::vector<ResolvedPlace> found = ResolvePlaces(texts, directory);
    for (const ResolvedPlace& a : found) out[a.place] = a;
    for (size_t r : rows) {
        const ChoiceRow& row = file.rows[r];
        const ResolvedPlace& a = out[AreaText(row.choice)];
        const ResolveLevel want = row.choice.kind == ChoiceKind::County ? ResolveLevel::County : ResolveLevel::State;
        if (a.status != ResolveStatus::Unique || a.level != want || a.how != ResolveHow::Exact ||
            a.areas.empty()) {
            why = LineOf(file.path, row.line) + (want == ResolveLevel::County ? "no county \"" +
                  row.choice.county + "\" in " + StateNames[row.choice.state] : "no places of " +
                  std::string(StateNames[row.choice.state])) + " in the data; choose again";
            return false;
        }
    }
    return true;
}

// The answer a row chooses, in place of the lookup's; false when its
// feature is not in the data.
bool ChosenAnswer(const ChoicesFile& file, const ChoiceRow& row,
                  std::unordered_map<std::string, StoredMatch>& features,
                  std::unordered_map<std::string, ResolvedPlace>& areas, ResolvedPlace& answer,
                  std::string& why) {
    ResolvedPlace a = Chosen(answer);
    const Choice& c = row.choice;
    switch (c.kind) {
        case ChoiceKind::Feature: {
            const StoredMatch& m = features[c.featureId];
            if (m.Name.empty()) {
                why = LineOf(file.path, row.line) + "feature " + c.featureId +
                      " is not in the data (a build without it?); choose again";
                return false;
            }
            a.status = ResolveStatus::Unique;
            a.candidates = {m};
            break;
        }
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
    return true;
}

}  // namespace

bool ApplyChoices(const ChoicesFile& file, std::vector<ResolvedPlace>& answers,
                  const std::string& directory, std::string& why) {
    std::unordered_map<std::string, size_t> answerOf;
    for (size_t i = 0; i < answers.size(); ++i) answerOf.emplace(GuardedText(answers[i].place), i);
    std::vector<size_t> areaRows;
    std::unordered_map<std::string, StoredMatch> features;  // the ids no candidate has
    size_t inTree = 0;
    for (size_t r = 0; r < file.rows.size(); ++r) {
        const ChoiceRow& row = file.rows[r];
        const auto it = answerOf.find(row.place);
        inTree += it != answerOf.end();
        if (it == answerOf.end() || row.choice.kind == ChoiceKind::None)
            continue;
        if (row.choice.kind == ChoiceKind::County || row.choice.kind == ChoiceKind::State)
            areaRows.push_back(r);
        if (row.choice.kind == ChoiceKind::Feature)
            features.emplace(row.choice.featureId, StoredMatch{});
    }
    if (!file.rows.empty() && inTree == 0) {
        why = file.path + " is another tree's choices: none of its " + std::to_string(file.rows.size()) +
              " places is a place of this file";
        return false;
    }
    // The ids among the candidates the lookup found need no search.
    for (const ResolvedPlace& a : answers)
        for (const StoredMatch& m : a.candidates)
            if (const auto it = features.find(m.FeatureId); it != features.end() && it->second.Name.empty())
                it->second = m;
    if (std::any_of(features.begin(), features.end(), [](const auto& f) { return f.second.Name.empty(); }))
        FindFeatures(directory, features);
    std::unordered_map<std::string, ResolvedPlace> areas;
    if (!AreaAnswers(file, areaRows, directory, areas, why))
        return false;
    std::vector<ResolvedPlace> chosen = answers;
    for (const ChoiceRow& row : file.rows) {
        const auto it = answerOf.find(row.place);
        if (it == answerOf.end() || row.choice.kind == ChoiceKind::None)
            continue;
        if (!ChosenAnswer(file, row, features, areas, chosen[it->second], why))
            return false;
    }
    answers = std::move(chosen);
    return true;
}

}  // namespace ts
