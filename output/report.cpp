/*
 * Builds the text of a search report and writes it line by line to an open channel. WriteReport
 * sends the header, then the stored lines, and ends at the first error. The search type decides
 * heading, rule width and subject label through InfoOf, so they change together. The captions
 * share one opening phrase through CaptionHead.
 */
#include "output/report.h"

#include <algorithm>

#include "common/search_types.h"
#include "common/text.h"
#include "platform/output_channel.h"
#include "search/search_type_info.h"

namespace ts {

namespace {

// Both headings come to 80 columns, here 7 + 27 + 6 + 24 + 16. County starts in column 35 here and
// in column 18 for county searches.
const std::string PlaceHeading =
    "St City" + std::string(27, ' ') + "County" + std::string(24, ' ') + "Lat     Long    ";
const std::string CountyHeading = "State" + std::string(12, ' ') + "County" + std::string(57, ' ');

}  // namespace

namespace {

std::string CaptionHead(int radius) {
    return "Cities within " + Digits(radius) + " miles of ";
}

}  // namespace

std::string CaptionAroundCoordinates(std::string_view coordinateText, int radius) {
    return CaptionHead(radius) + std::string(coordinateText);
}

std::string CaptionAroundPlace(std::string_view searchText, int radius, const StateRef& state) {
    return CaptionBeforeCentre(searchText, radius) + state.abbreviation;
}

// CaptionAroundPlace adds the state to this, so the comma and blank must stay at the end.
std::string CaptionBeforeCentre(std::string_view searchText, int radius) {
    return CaptionWithoutCentre(searchText, radius) + ", ";
}

std::string CaptionWithoutCentre(std::string_view searchText, int radius) {
    return CaptionHead(radius) + std::string(searchText);
}

std::string ColumnHeadingFor(int searchType) {
    return InfoOf(searchType).MatchesPlaces ? PlaceHeading : CountyHeading;
}
std::string SubjectLabelFor(int searchType) {
    return " (" + std::string(InfoOf(searchType).EntryNoun) + ")";
}
int RuleWidthFor(int searchType) {
    return InfoOf(searchType).ReportRuleWidth;
}

std::vector<std::string> ReportHeader(const ReportContent& r) {
    std::vector<std::string> lines;
    lines.push_back("Search done by TOWNSCOPE on " + r.Date);
    // A search around a centre has its caption as subject and no "In:" line, so its header is 6
    // lines long instead of 7.
    const bool aroundCentre = InfoOf(r.SearchType).Subject == SearchSubject::Positions;
    lines.push_back("Searching for:  " + (aroundCentre ? r.ProximityCaption
                                                       : r.SearchText + SubjectLabelFor(r.SearchType)));
    if (!aroundCentre)
        lines.push_back("In: " + r.SelectedStatesText);
    lines.emplace_back();
    lines.emplace_back();
    lines.push_back(ColumnHeadingFor(r.SearchType));
    lines.push_back(std::string(RuleWidthFor(r.SearchType), '='));
    return lines;
}

int64_t ReportLineCount(const MatchList& m) {
    return std::clamp<int64_t>(m.MatchCount, 1, MatchCapacity);
}

int WriteReport(const ReportContent& r, const MatchList& m, OutputChannel& ch) {
    for (const std::string& line : ReportHeader(r))
        if (const int error = WriteLine(ch, line); error != 0)
            return error;
    // SaveResults tells the user this same count, without the header lines. Slots start at 1, so
    // counting from 0 would shift the list.
    const int64_t count = ReportLineCount(m);
    for (int64_t i = 1; i <= count; ++i)
        if (const int error = WriteLine(ch, m.Lines[i]); error != 0)
            return error;
    return 0;
}

}  // namespace ts
