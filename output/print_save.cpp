#include "output/print_save.h"

#include <cstring>

#include "common/states.h"
#include "common/text.h"
#include "platform/clock.h"
#include "platform/output_channel.h"
#include "ui/keys.h"

namespace ts {

namespace {

const char* const PrintingNotice = " Printing!";
const char* const PrinterWaitNotice = " Printing!  Esc cancels";
const char* const FormFeedQuestion = "Press F to form feed or any other key to return";
const char* const ReplaceQuestion = "File exists. Replace it (y/N)?";
const char* const StateFileRefusal = " is a state data file of the program: choose another name";
constexpr int FileNameWidth = 36;

std::string WithoutTrailingBlanks(const std::string& s) {
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

std::string Centred(const std::string& text) {
    const size_t left = (ScreenCols - text.size()) / 2;
    return PadTo(std::string(left, ' ') + text, ScreenCols);
}

// A warning of our own on row 25: the sound, then any key.
void Warn(Console& con, const std::string& text) {
    Print(con, PadTo(text, ScreenCols), 25, 1, WarningLine);
    Chirp(con);
    WaitKey(con);
}

// The report as of now: the date is the day it is written.
ReportContent Dated(const ReportContent& report, const OutputState& out) {
    ReportContent r = report;
    r.Date = out.FixedDate.empty() ? TodayMmDdYyyy() : out.FixedDate;
    return r;
}

void Fail(Console& con, OutputState& out, int error, int systemError) {
    out.LastError = error;
    out.LastSystemError = systemError;
    ShowOutputError(con, out);
}

// The state file the target is, if it is one: the program's data is never
// written over by a report.
const char* StateFileAt(const OutputState& out, const SaveTarget& target) {
    SaveTarget data;
    int ignored = 0;
    const bool resolved = ResolveSaveTarget(out.DataDirectory, data, ignored) == 0;
    for (int i = 1; i <= StateTableSize; ++i) {
        const std::string name = std::string("/TWS.") + StateAbbreviations[i];
        // The same path with links resolved, or the same file by another name.
        if ((resolved && target.path == data.path + name) ||
            IsSameFile(out.DataDirectory + name, target))
            return StateAbbreviations[i];
    }
    return nullptr;
}

// Whether the report lists no place or county: the search found nothing (an
// empty result is one empty line) or only states whose files are missing.
bool ListsNothingFound(const MatchList& m) {
    for (int64_t i = 1; i <= ReportLineCount(m); ++i)
        if (!m.Lines[i].empty() && m.Records[i].Kind != MatchKind::StateNotFound)
            return false;
    return true;
}

// Asked while the printer keeps the program waiting: row 25 says so, and Esc
// gives the printing up. Other keys do nothing.
bool EscGivesUpPrinting(Console& con) {
    const std::string notice = PadTo(PrinterWaitNotice, ScreenCols);
    if (RowText(con.screen, 25) != notice) {
        Print(con, notice, 25, 1, BusyNotice);
        con.terminal->Present(con.screen);
    } else {
        // A resized terminal is drawn again while the wait goes on.
        con.terminal->PresentSoon(con.screen);
    }
    for (int key = ReadKey(con); key != 0; key = ReadKey(con))
        if (key == KeyEsc)
            return true;
    return false;
}

// A printer setting that names a device or a file (not a command, not lp).
bool PrintsToAFile(const std::string& setting) {
    return !setting.empty() && setting[0] != '|';
}

// "Cannot print to PATH: REASON (a command begins with |)" on one row: a
// long path loses its beginning to "...", never the reason or the hint.
std::string CannotPrintToFileText(const std::string& path, int systemError) {
    const std::string before = "Cannot print to ";
    const std::string after =
        std::string(": ") + std::strerror(systemError) + " (a command begins with |)";
    std::string shown = path;
    const size_t room = ScreenCols > before.size() + after.size() + 3
                            ? ScreenCols - before.size() - after.size()
                            : 3;
    if (shown.size() > room)
        shown = "..." + shown.substr(shown.size() - (room - 3));
    return before + shown + after;
}

}  // namespace

void ShowOutputError(Console& con, const OutputState& out) {
    std::string text;
    switch (out.LastError) {
        case ErrorBadFileName: text = "Bad File Name or File Not Found"; break;
        case ErrorDiskFull: text = "Disk Full"; break;
        case ErrorNoPrinter: text = "No printer set up (TOWNSCOPE_PRINTER or lp)"; break;
        case ErrorDeviceNotReady:
            text = out.PrintingFlag
                       ? "Printer is OFF, OFF-Line, or Out of Paper"
                       : "Drive Empty, Door Open, or Disk Bad, Unformatted, or Write Protected!";
            break;
        default:
            // No text of its own: the system's description, not an empty bar.
            if (out.LastSystemError != 0)
                text = std::strerror(out.LastSystemError);
            break;
    }
    Warn(con, text);
}

void PrintResults(Console& con, OutputState& out, const ReportContent& report, const MatchList& m) {
    out.PrintingFlag = true;
    OutputChannel ch;
    ch.giveUp = [&con] { return EscGivesUpPrinting(con); };
    out.LastError = OpenPrinter(ch, out.PrinterSetting);
    out.LastSystemError = ch.systemError;
    bool reported = false;
    if (out.LastError != 0 && PrintsToAFile(out.PrinterSetting) && out.LastSystemError != 0) {
        // A file or device that could not be opened is named, with its
        // reason, and the hint for a command meant instead.
        Warn(con, CannotPrintToFileText(out.PrinterSetting, out.LastSystemError));
        reported = true;
    } else if (out.LastError != 0) {
        ShowOutputError(con, out);
        reported = true;
    } else {
        Print(con, PadTo(PrintingNotice, 80), 25, 1, BusyNotice);
        con.terminal->Present(con.screen);
        out.LastError = WriteReport(Dated(report, out), m, ch);
        out.LastSystemError = ch.systemError;
        if (out.LastError == 0) {
            Print(con, FormFeedQuestion, 25, 1, StatusLine);
            if (WaitKey(con) == 'F')
                out.LastError = WriteChar(ch, '\f');
        }
        if (out.LastError != 0) {
            ShowOutputError(con, out);
            reported = true;
        }
    }
    // A spooler that refuses the job says so only when it ends: that is a
    // failed print, not a finished one.
    const int closed = CloseChannel(ch);
    if (!reported && closed != 0)
        Fail(con, out, closed, ch.systemError);
    out.PrintingFlag = false;
}

bool SaveResults(Console& con, OutputState& out, const ReportContent& report, const MatchList& m) {
    Print(con, "Enter Filename:" + std::string(62, ' '), 25, 3, StatusLine);
    std::string field = PadTo(out.SaveFileName, FileNameWidth);
    con.LastKey = FieldEditor(con, field, 25, 21, con.Colour(WorkArea));
    if (con.LastKey == 27)
        return false;
    out.SaveFileName = field;
    // ~ is the home directory, as in TOWNSCOPE_PRINTER.
    const std::string name = HomeExpanded(WithoutTrailingBlanks(field));

    SaveTarget target;
    int systemError = 0;
    if (const int error = ResolveSaveTarget(name, target, systemError); error != 0) {
        Fail(con, out, error, systemError);
        return false;
    }
    if (const char* state = StateFileAt(out, target)) {
        Warn(con, std::string(" TWS.") + state + StateFileRefusal);
        return false;
    }
    if (SaveReplacesEntry(target)) {
        Print(con, Centred(ReplaceQuestion), 25, 1, WarningLine);
        if (WaitKey(con) != 'Y')
            return false;
    }
    Print(con, "Saving data to:  " + out.SaveFileName + std::string(10, ' '), 25, 3, StatusLine);
    con.terminal->Present(con.screen);

    OutputChannel ch;
    int error = OpenSaveFile(ch, target);
    if (error == 0)
        error = WriteReport(Dated(report, out), m, ch);
    // Only a whole report replaces the old file; after any failure the old
    // file stands as it was.
    if (error == 0)
        error = CloseChannel(ch);
    if (error != 0) {
        const int writeSystemError = ch.systemError;
        AbandonChannel(ch);
        Fail(con, out, error, writeSystemError);
        return false;
    }
    out.LastError = 0;
    out.LastSystemError = 0;
    // A search that found nothing still saves its header; the notice says so.
    const std::string saved = ListsNothingFound(m)
                                  ? "  Saved an empty report (nothing found) to "
                                  : "  Saved " + Digits(ReportLineCount(m)) + " lines to ";
    Print(con, PadTo(saved + target.path, ScreenCols), 25, 1, StatusLine);
    return true;
}

}  // namespace ts
