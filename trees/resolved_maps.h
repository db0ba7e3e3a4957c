#pragma once
// A tree's resolved places for the programs genealogists map with: webtrees'
// place-location CSV, and KML, GPX and the SVG picture with each dot sized
// by how often the tree uses the place. Only the positions --gedcom-out
// would write (WrittenPosition, with the same accept) go into these files:
// a position put into another program is a promise.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "output/state_outlines.h"
#include "output/map_formats.h"
#include "trees/resolve.h"

namespace ts {

// webtrees' import file of place locations: a header
// Level;Place0;...;PlaceN;Longitude;Latitude;Zoom;Icon, then one row for each
// place with a written position, its jurisdictions as the tree writes them from
// the widest (Place0, the country) to the town, the longitude with E or W and
// the latitude with N or S in front. Lines end in CRLF.
std::string ResolvedWebtreesCsv(const std::vector<ResolvedPlace>& answers, unsigned accept = 0);

// The record a map file shows for an answer with a written position: the
// town found, or the county or state with its centre. False for the others.
bool MapRecordOf(const ResolvedPlace& a, unsigned accept, MapPlace& r);

// kml, gpx or svg of the places with a written position; title names the tree.
std::string ResolvedMapFile(std::string_view format, const std::vector<ResolvedPlace>& answers,
                            const std::string& title, std::shared_ptr<const StateOutlines> outlines,
                            unsigned accept = 0);

// resolve's output in a format above: the places of FILE (its name the
// title), the outlines from directory for the picture (a warning on standard
// error without them).
std::string ResolvedMapOut(std::string_view format, const std::vector<ResolvedPlace>& answers,
                           const std::string& file, const std::string& directory, unsigned accept);

// Whether resolve writes the format here (the map formats and webtrees).
bool IsResolvedMapFormat(std::string_view format);

}  // namespace ts
