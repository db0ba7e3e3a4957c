// Typed numbers and coordinates: the lenient reading, the checks, the
// normalising, the centre and the distance; a centre as tws-find reads it
// in every form; the spellings of a typed name for its sound codes.
#include <cmath>
#include <cstdint>
#include <string>

#include "common/text.h"
#include "finder/typed_centre.h"
#include "names/phonetic.h"
#include "search/coordinates.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    (void)ts::LenientNumber(text);
    for (int full : {6, 7}) {
        if (ts::CoordinateAccepted(text, full)) {
            const std::string n = ts::NormaliseCoordinate(text, full);
            if (n.size() != static_cast<size_t>(full) || !ts::CoordinateAccepted(n, full))
                __builtin_trap();
        }
    }
    ts::SearchCenter c;
    ts::SearchBox b;
    ts::SetSearchCenter(text, size % 98 + 2, c, b);
    if (size >= 6) {
        const uint8_t* bytes = data;
        (void)ts::WithinRadius(bytes, c, b, 9801);
    }
    // A coordinate read is a normalised ddmmss and a point on the globe.
    for (const bool latitude : {true, false}) {
        ts::TypedCoordinate t;
        std::string message;
        if (!ts::ReadTypedCoordinate(text, latitude, t, message))
            continue;
        const size_t digits = latitude ? 6 : 7;
        if (t.ddmmss.size() < digits || !ts::AllDigits(t.ddmmss.substr(0, digits)) ||
            !(std::fabs(t.degrees) <= (latitude ? 90.0 : 180.0)))
            __builtin_trap();
    }
    if (ts::TCommaSpellings(text).size() > (size_t{1} << ts::TCommaBranchLimit))
        __builtin_trap();
    return 0;
}
