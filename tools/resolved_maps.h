#pragma once
// A tree's resolved places for the programs genealogists map with: webtrees'
// place-location CSV, and KML, GPX and the SVG picture with each dot sized
// by how often the tree uses the place. Only places resolved to one town are
// written: a position put into another program is a promise.
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "search/state_outlines.h"
#include "tools/map_formats.h"
#include "tools/resolve.h"

namespace ts {

// How often each place (its text as DistinctPlaces gives it) stands in the file.
std::unordered_map<std::string, int> PlaceUses(const std::vector<PlaceInput>& all);

// webtrees' import file of place locations: a header
// Level;Place0;...;PlaceN;Longitude;Latitude;Zoom;Icon, then one row for each
// place resolved to one town, its jurisdictions as the tree writes them from
// the widest (Place0, the country) to the town, the longitude with E or W and
// the latitude with N or S in front. Lines end in CRLF.
std::string ResolvedWebtreesCsv(const std::vector<ResolvedPlace>& answers);

// kml, gpx or svg of the places resolved to one town; title names the tree.
std::string ResolvedMapFile(std::string_view format, const std::vector<ResolvedPlace>& answers,
                            const std::unordered_map<std::string, int>& uses,
                            const std::string& title,
                            std::shared_ptr<const StateOutlines> outlines);

// resolve's output in a format above: the places of FILE (its name the
// title), all of them as the file has them for the counts, the outlines from
// directory for the picture (a warning on standard error without them).
std::string ResolvedMapOut(std::string_view format, const std::vector<ResolvedPlace>& answers,
                           const std::vector<PlaceInput>& all, const std::string& file,
                           const std::string& directory);

// Whether resolve writes the format here (the map formats and webtrees).
bool IsResolvedMapFormat(std::string_view format);

}  // namespace ts
