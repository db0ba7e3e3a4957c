#include "output/report.h"

#include "app/program.h"
#include "output/print_save.h"
#include "platform/clock.h"
#include "platform/output_channel.h"

namespace ts {

namespace {

const std::string PlaceHeading =
    "St City" + std::string(27, ' ') + "County" + std::string(24, ' ') + "Lat     Long    ";
const std::string CountyHeading = "State" + std::string(12, ' ') + "County" + std::string(57, ' ');

bool CitySubject(int t) {
    return t <= 3 || t == 5;
}

}  // namespace

std::string ColumnHeadingFor(int searchType) {
    return searchType <= 5 ? PlaceHeading : CountyHeading;
}
std::string SubjectLabelFor(int searchType) {
    return CitySubject(searchType) ? " (City)" : " (County)";
}
int RuleWidthFor(int searchType) {
    return CitySubject(searchType) ? 80 : 40;
}

std::vector<std::string> ReportHeader(const ReportContent& r) {
    std::vector<std::string> lines;
    lines.push_back("Search done by TOWNSCOPE on " + r.Date);
    lines.push_back("Searching for:  " +
                    (r.SearchType == 5 ? r.ProximityCaption : r.SearchText + r.SubjectLabel));
    if (r.SearchType != 5)
        lines.push_back("In: " + r.SelectedStatesText);
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back(r.ColumnHeading);
    lines.push_back(std::string(r.RuleWidth, '='));
    return lines;
}

ReportContent CurrentReport(Program& p) {
    ChooseSubjectLabel(p);
    ReportContent r;
    r.SearchType = p.dlg.SearchType;
    r.SearchText = p.dlg.SearchText;
    r.SubjectLabel = p.run.SubjectLabel;
    r.ProximityCaption = p.dlg.ProximityCaption;
    r.SelectedStatesText = p.menu.SelectedStatesText;
    r.ColumnHeading = p.run.ColumnHeading;
    r.RuleWidth = p.run.RuleWidth;
    r.Date = p.out.FixedDate.empty() ? TodayMmDdYyyy() : p.out.FixedDate;
    return r;
}

void WriteReport(Program& p, OutputChannel& ch) {
    for (const std::string& line : ReportHeader(CurrentReport(p)))
        p.out.LastError = WriteLine(ch, line);
    const MatchList& m = p.run.Matches;
    for (int64_t i = 1; i <= m.MatchCount; ++i) {
        p.out.LastError = WriteLine(ch, m.Lines[i]);
        if (p.out.LastError != 0) {
            ShowOutputError(p);
            return;
        }
    }
}

}  // namespace ts
