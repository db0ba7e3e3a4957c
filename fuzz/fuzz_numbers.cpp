// Typed numbers and coordinates: the lenient reading, the checks, the
// normalising, the centre and the distance.
#include <cstdint>
#include <string>

#include "common/text.h"
#include "search/coordinates.h"

// Feeds the same text to each number and coordinate routine, and traps unless an accepted
// coordinate normalises to exactly the full width and is accepted again.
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
    // Takes refused text too; the second argument runs from 2 to 99, so size 97 gives 99 and size
    // 98 gives 2.
    ts::SetSearchCenter(text, size % 98 + 2, c, b);
    if (size >= 6) {
        const uint8_t* bytes = data;
        (void)ts::WithinRadius(bytes, c, b, 9801);
    }
    return 0;
}
