#pragma once
// The ResultsReport: dated header, what was searched, the column heading, a
// rule, and the stored lines; CR LF after every line.
#include <cstdint>
#include <string>
#include <vector>

namespace ts {

struct Program;
struct OutputChannel;

struct ReportContent {
    int SearchType = 1;
    std::string SearchText;
    std::string SubjectLabel;
    std::string ProximityCaption;
    std::string SelectedStatesText;
    std::string ColumnHeading;
    int RuleWidth = 80;
    std::string Date;  // MM-DD-YYYY
};

// What the heading, the subject and the rule are for a SearchType.
std::string ColumnHeadingFor(int searchType);
std::string SubjectLabelFor(int searchType);
int RuleWidthFor(int searchType);

// The lines before the list: date line, subject, "In: " line (not for a
// proximity search), two empty lines, heading, rule.
std::vector<std::string> ReportHeader(const ReportContent& r);

// What the program's report holds now.
ReportContent CurrentReport(Program& p);

// Writes the report to the open channel; a failing list line shows its
// message and stops the writing. LastError tells the outcome.
void WriteReport(Program& p, OutputChannel& ch);

}  // namespace ts
