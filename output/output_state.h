#pragma once
// What printing and saving keep: the last file name, the printer's setting,
// the error of the last output operation.
#include <string>

namespace ts {

struct OutputState {
    bool PrintingFlag = false;
    std::string SaveFileName = std::string(36, ' ');
    int LastError = 0;
    // The system's own error number behind LastError, for the errors that
    // have no message of their own; 0 when there is none.
    int LastSystemError = 0;
    // Where "LPT1" goes: a device or file path, or "|command"; empty means the
    // system's print spooler.
    std::string PrinterSetting;
    // The date of the report's first line, MM-DD-YYYY; the clock unless a test
    // fixes it.
    std::string FixedDate;
    // Where the state files are read from: a save never replaces one of them.
    std::string DataDirectory = ".";
    // A search around a centre: the centre (decimal degrees, east positive)
    // and the radius in miles, which the map of the results draws.
    bool AroundCentre = false;
    double CentreLatitude = 0, CentreLongitude = 0;
    int RadiusMiles = 0;
};

}  // namespace ts
