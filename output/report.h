#pragma once
// The ResultsReport: dated header, what was searched, the column heading, a
// rule, and the stored lines; CR LF after every line. One writer serves the
// browser's save and print and the finder's --report.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/search_types.h"
#include "search/match_list.h"

namespace ts {

struct OutputChannel;

// What the report says besides the lines: the search as the run made it.
struct ReportContent {
    int SearchType = CityExact;
    std::string SearchText;
    std::string ProximityCaption;
    std::string SelectedStatesText;
    std::string Date;  // MM-DD-YYYY
};

// The ProximityCaption of a search around a centre, as row 2 of the run
// and the report say it: around typed coordinates (ddmmssN dddmmssW), around
// the place the user chose, and, for the places named searchText, while
// they are looked for and when none is found.
std::string CaptionAroundCoordinates(std::string_view coordinateText, int radius);
std::string CaptionAroundPlace(std::string_view searchText, int radius, const StateRef& state);
std::string CaptionBeforeCentre(std::string_view searchText, int radius);
std::string CaptionWithoutCentre(std::string_view searchText, int radius);

// What the heading, the subject and the rule are for a SearchType.
std::string ColumnHeadingFor(int searchType);
std::string SubjectLabelFor(int searchType);
int RuleWidthFor(int searchType);

// The lines before the list: date line, subject, "In: " line (not for a
// proximity search), two empty lines, heading, rule.
std::vector<std::string> ReportHeader(const ReportContent& r);

// The stored lines the report lists: 1 to MatchCount, at least one (an empty
// result is one empty line), at most the 300 stored.
int64_t ReportLineCount(const MatchList& m);

// Writes the whole report to the open channel and stops at the first failed
// write; returns its error number (0 when every line was written).
int WriteReport(const ReportContent& r, const MatchList& m, OutputChannel& ch);

}  // namespace ts
