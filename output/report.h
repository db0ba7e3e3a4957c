#pragma once
// The ResultsReport: dated header, what was searched, the column heading, a
// rule, and the stored lines; CR LF after every line. One writer serves the
// browser's save and print and the finder's --report.
#include <cstdint>
#include <string>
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
