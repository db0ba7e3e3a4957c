/*
 * Turns one typed latitude or longitude into matching digits and degrees, or into a message saying
 * why it was refused.
 */
#include "finder/typed_centre.h"

#include "common/text.h"
#include "common/text_guard.h"
#include "output/finder_formats.h"
#include "search/coordinates.h"

namespace ts {

bool ReadTypedCoordinate(const std::string& typed, bool latitude, TypedCoordinate& out,
                         std::string& message) {
    const std::string text = TrimBlanks(typed);
    const int length = latitude ? 6 : 7;
    std::string ddmmss, why;
    double decimal = 0;
    // Only text in the plain digit form must pass the second check too.
    if (ParseCentreCoordinate(text, latitude, ddmmss, decimal, why) &&
        (!PlainDdmmssForm(text) || CoordinateAccepted(ddmmss, length))) {
        // The parsed decimal is left unused: degrees come from the normalised digits, so both
        // fields name one point.
        out.ddmmss = NormaliseCoordinate(ddmmss, length);
        out.degrees = DecimalOfDdmmss(out.ddmmss, latitude);
        return true;
    }
    // A reason the parser gave is kept.
    if (why.empty())
        why = latitude ? "ddmmss or ddmm, degrees 0 to 90"
                       : "dddmmss, dddmm, ddmmss or ddmm, degrees 0 to 180";
    message = std::string("bad ") + (latitude ? "latitude" : "longitude") + " '" +
              GuardedText(text) + "' (" + why + ")";
    return false;
}

}  // namespace ts
