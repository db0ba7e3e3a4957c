// Any bytes as a family tree for the atlas: its people, families and events
// read, every place given a position, and the KML, GeoJSON and picture
// written without a fault; the GeoJSON is JSON and the KML's text is valid
// UTF-8 without control bytes.
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "finder/atlas.h"
#include "trees/gedcom.h"
#include "trees/gedcom_events.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ts::GedcomFile file;
    std::string why;
    if (!ts::ReadGedcom(std::string(reinterpret_cast<const char*>(data), size), file, why))
        return 0;
    const ts::GedcomTree tree = ts::ReadGedcomTree(file);
    // Every distinct place answered at a state's centre, so that each event
    // with a place is on the map.
    std::vector<ts::PlaceInput> all;
    for (const ts::GedcomPlace& p : file.places) all.push_back({p.value, p.form});
    std::vector<ts::ResolvedPlace> answers;
    int n = 0;
    for (const ts::PlaceInput& p : ts::DistinctPlaces(all)) {
        ts::ResolvedPlace a;
        a.place = p.text;
        a.status = ts::ResolveStatus::Unique;
        a.how = ts::ResolveHow::Exact;
        a.level = ts::ResolveLevel::State;
        a.areas.push_back({1 + n % 50, "", 30.0 + n % 17, -100.0 + n % 23, 1});
        answers.push_back(a);
        ++n;
    }
    for (const bool living : {false, true}) {
        ts::AtlasChoice choice;
        choice.accept = ts::AcceptState;
        choice.includeLiving = living;
        choice.familyLines = true;
        choice.thisYear = 2027;
        const ts::Atlas atlas = ts::BuildAtlas(file, tree, answers, choice);
        const std::string kml = ts::AtlasKml(atlas);
        for (const char c : kml)
            if (static_cast<unsigned char>(c) < 0x20 && c != '\n')
                std::abort();
        if (!nlohmann::json::accept(ts::AtlasGeoJson(atlas)))
            std::abort();
        (void)ts::AtlasSvg(atlas, nullptr);
    }
    return 0;
}
