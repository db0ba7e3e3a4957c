/*
 * Paints the title page over the whole 80 by 25 screen, from the product name and version down to
 * the credits and a key prompt. It only paints; no key is read here.
 */
#include "app/program.h"

#include <string>

namespace ts {

namespace {

const char* const ProductTitle = "T O W N S C O P E   E X P L O R E R   I I";
const char* const VersionText = "version 1.02";
const char* const DataCredit = "data compiled from GNIS USGS";
// Which key leads on, in the empty rows below the credit.
const char* const KeyHint = "Press any key";
constexpr int KeyHintRow = 22;
// The credit block, rows 12 to 18, centred.
const char* const CreditLines[4] = {
    "A gazetteer of the places of the 50 United States",
    "Place names: Geographic Names Information System",
    "of the U.S. Geological Survey; bundled sample from",
    "GeoNames (geonames.org), licensed CC BY 4.0",
};

}  // namespace

void TitleScreen(Program& p) {
    Console& con = p.con;
    ClearRegion(con.screen, 0, 0, con.Colour(HeaderText), 1, 80, 1, 25);
    Print(con, ProductTitle, 6, 20, HeaderKey);
    Print(con, VersionText, 8, 33, HeaderText);
    for (int i = 0; i < 4; ++i) {
        const std::string line = CreditLines[i];
        // Columns count from 1, so the third line, 50 characters long, starts at 1 + 30 / 2 = 16;
        // the step of two puts the lines on rows 12, 14, 16 and 18.
        Print(con, line, 12 + 2 * i, 1 + (80 - static_cast<int>(line.size())) / 2, HeaderText);
    }
    Print(con, DataCredit, 19, 26, HeaderText);
    Print(con, KeyHint, KeyHintRow, 1 + (80 - static_cast<int>(std::string(KeyHint).size())) / 2,
          HeaderText);
}

}  // namespace ts
