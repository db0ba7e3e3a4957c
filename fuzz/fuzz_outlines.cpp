// The outline file and the maps drawn from it: any text is read or refused
// with a reason, and what is read lays out, draws on the screen's dots and
// in the picture without a fault.
#include <cstdint>
#include <memory>
#include <string>

#include "output/results_map.h"
#include "output/map_layout.h"
#include "output/state_outlines.h"
#include "output/map_formats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    auto outlines = std::make_shared<ts::StateOutlines>();
    std::string why;
    if (!ts::ParseStateOutlines(text, *outlines, why)) {
        if (why.empty())
            __builtin_trap();
        return 0;
    }
    ts::MapContent content;
    for (const ts::StateOutline& s : outlines->states) {
        content.states.push_back(s.abbreviation);
        if (!s.rings.empty() && !s.rings[0].empty())
            content.points.push_back({s.abbreviation, s.rings[0][0]});
    }
    content.markedPoint = content.points.empty() ? -1 : 0;
    const ts::MapDots dots = ts::DrawMapDots(*outlines, content);
    if (dots.places > static_cast<int>(content.points.size()))
        __builtin_trap();
    ts::MapPlace r;
    r.state = content.states[0];
    r.name = "x";
    if (!content.points.empty()) {
        r.longitude = content.points[0].at.lon;
        r.latitude = content.points[0].at.lat;
    }
    const auto writer = ts::MapWriterFor("svg", outlines);
    (void)writer->Begin({"t", "d"});
    (void)writer->Record(r, static_cast<int>(size % 50));
    (void)writer->End();
    return 0;
}
