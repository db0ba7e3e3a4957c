#include "output/print_save.h"

#include "app/program.h"
#include "common/text.h"
#include "output/report.h"
#include "platform/output_channel.h"

namespace ts {

namespace {

const char* const PrintingNotice = " Printing!";
const char* const FormFeedQuestion = "Press F to form feed or any other key to return";
constexpr int FileNameWidth = 36;

std::string WithoutTrailingBlanks(const std::string& s) {
    const size_t end = s.find_last_not_of(' ');
    return end == std::string::npos ? std::string() : s.substr(0, end + 1);
}

}  // namespace

void ShowOutputError(Program& p) {
    const char* text = "";
    switch (p.out.LastError) {
        case ErrorBadFileName: text = "Bad File Name or File Not Found"; break;
        case ErrorDiskFull: text = "Disk Full"; break;
        case ErrorDeviceNotReady:
            text = p.out.PrintingFlag
                       ? "Printer is OFF, OFF-Line, or Out of Paper"
                       : "Drive Empty, Door Open, or Disk Bad, Unformatted, or Write Protected!";
            break;
        default: break;
    }
    Print(p.con, PadTo(text, 80), 25, 1, WarningLine);
    Chirp(p.con);
    WaitKey(p.con);
}

void PrintResults(Program& p) {
    Console& con = p.con;
    p.out.PrintingFlag = true;
    OutputChannel ch;
    p.out.LastError = OpenPrinter(ch, p.out.PrinterSetting);
    bool reported = false;
    if (p.out.LastError != 0) {
        ShowOutputError(p);
        reported = true;
    } else {
        Print(con, PadTo(PrintingNotice, 80), 25, 1, BusyNotice);
        con.terminal->Present(con.screen);
        WriteReport(p, ch);
        if (p.out.LastError == 0) {
            Print(con, FormFeedQuestion, 25, 1, StatusLine);
            if (WaitKey(con) == 'F')
                WriteChar(ch, '\f');
        } else {
            reported = true;
        }
    }
    // A spooler that refuses the job says so only when it ends: that is a
    // failed print, not a finished one.
    const int closed = CloseChannel(ch);
    if (!reported && closed != 0) {
        p.out.LastError = closed;
        ShowOutputError(p);
    }
    p.out.PrintingFlag = false;
}

void SaveResults(Program& p) {
    Console& con = p.con;
    Print(con, "Enter Filename:" + std::string(62, ' '), 25, 3, StatusLine);
    std::string field = PadTo(p.out.SaveFileName, FileNameWidth);
    con.LastKey = FieldEditor(con, field, 25, 21, con.Colour(WorkArea));
    if (con.LastKey == 27)
        return;
    p.out.SaveFileName = field;
    Print(con, "Saving data to:  " + p.out.SaveFileName + std::string(10, ' '), 25, 3, StatusLine);
    con.terminal->Present(con.screen);
    OutputChannel ch;
    p.out.LastError = CreateOutputFile(ch, WithoutTrailingBlanks(field));
    if (p.out.LastError != 0)
        ShowOutputError(p);
    else
        WriteReport(p, ch);
    CloseChannel(ch);
}

}  // namespace ts
