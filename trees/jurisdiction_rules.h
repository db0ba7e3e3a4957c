#pragma once
// The jurisdictions of the past, as data: one row a change, saying that the
// land of a state of today (Successor) lay in an older jurisdiction (a
// colony, a territory, another state) up to the year of the change. A place
// a tree writes under the old name is looked up in the states that hold its
// land now; the dates of its events decide whether the old name was right
// when it was written. A new jurisdiction is one row here and its example
// in tests/trees/jurisdictions_test.cpp (JurisdictionRules.EveryRowHasAnExample
// fails until it has one).
#include <string_view>

namespace ts {

struct JurisdictionRow {
    // How trees write the old jurisdiction, as letters keys ('|'-separated,
    // upper case, letters only, the words of its kind brought to one form:
    // "Dakota Terr." and "Territory of Dakota" are DAKOTATERRITORY, "Colony of
    // Virginia" and "Province of Virginia" VIRGINIACOLONY; a state's name in
    // any form before the kind's word is its name: "Ill. Terr." is
    // ILLINOISTERRITORY, unless a form names it otherwise). Empty for a row
    // whose old jurisdiction is a state of today (WrittenState).
    std::string_view Forms;
    // The state of today whose name the old jurisdiction bears ("VA" for
    // Virginia before Kentucky), or empty.
    std::string_view WrittenState;
    std::string_view Successor;  // the state of today that holds the land now
    int From;                    // the first year the old name held the land (0: open)
    int To;                      // the year it ceased to (the change)
    std::string_view Source;     // the act or the date of the change
    // Where only part of the successor was the old land: its counties, as
    // the resolver compares them ('|'-separated); empty: anywhere in it.
    std::string_view Land;
};

struct JurisdictionRules {
    static constexpr JurisdictionRow Rows[] = {
        // States of today that once held other states' land.
        {"", "VA", "KY", 1776, 1792, "Kentucky admitted 1 June 1792 (Act of 4 February 1791)", ""},
        {"", "VA", "WV", 1776, 1863, "West Virginia admitted 20 June 1863 (Act of 31 December 1862)", ""},
        {"", "MA", "ME", 1776, 1820, "Maine admitted 15 March 1820 (Act of 3 March 1820)", ""},
        {"", "NC", "TN", 1776, 1790, "North Carolina's cession accepted 2 April 1790", ""},
        {"", "GA", "AL", 1776, 1802, "Georgia's western lands ceded 24 April 1802", ""},
        {"", "GA", "MS", 1776, 1802, "Georgia's western lands ceded 24 April 1802", ""},
        {"", "DC", "VA", 1801, 1846, "Alexandria County retroceded to Virginia (Act of 9 July 1846)",
         "ALEXANDRIA#CITY|ARLINGTON"},
        // The territories.
        {"NORTHWESTTERRITORY|NWTERRITORY|TERRITORYNORTHWESTOFTHERIVEROHIO", "", "OH", 1787, 1803,
         "Northwest Ordinance 13 July 1787; Ohio admitted 1 March 1803", ""},
        {"NORTHWESTTERRITORY|NWTERRITORY|TERRITORYNORTHWESTOFTHERIVEROHIO", "", "IN", 1787, 1800,
         "Indiana Territory made 4 July 1800 (Act of 7 May 1800)", ""},
        {"NORTHWESTTERRITORY|NWTERRITORY|TERRITORYNORTHWESTOFTHERIVEROHIO", "", "IL", 1787, 1800,
         "Indiana Territory made 4 July 1800 (Act of 7 May 1800)", ""},
        {"NORTHWESTTERRITORY|NWTERRITORY|TERRITORYNORTHWESTOFTHERIVEROHIO", "", "MI", 1787, 1803,
         "Michigan joined to Indiana Territory 1 March 1803", ""},
        {"NORTHWESTTERRITORY|NWTERRITORY|TERRITORYNORTHWESTOFTHERIVEROHIO", "", "WI", 1787, 1800,
         "Indiana Territory made 4 July 1800 (Act of 7 May 1800)", ""},
        {"OHIOTERRITORY", "", "OH", 1787, 1803, "Ohio admitted 1 March 1803 (Act of 30 April 1802)", ""},
        {"SOUTHWESTTERRITORY|TERRITORYSOUTHOFTHERIVEROHIO", "", "TN", 1790, 1796,
         "Act of 26 May 1790; Tennessee admitted 1 June 1796", ""},
        {"INDIANATERRITORY", "", "IN", 1800, 1816, "Indiana admitted 11 December 1816", ""},
        {"INDIANATERRITORY", "", "IL", 1800, 1809, "Illinois Territory made 1 March 1809", ""},
        {"INDIANATERRITORY", "", "MI", 1803, 1805, "Michigan Territory made 30 June 1805", ""},
        {"INDIANATERRITORY", "", "WI", 1800, 1809, "Illinois Territory made 1 March 1809", ""},
        {"ILLINOISTERRITORY", "", "IL", 1809, 1818, "Illinois admitted 3 December 1818", ""},
        {"ILLINOISTERRITORY", "", "WI", 1809, 1818, "Wisconsin's land joined to Michigan Territory 1818", ""},
        {"MICHIGANTERRITORY", "", "MI", 1805, 1837, "Michigan admitted 26 January 1837", ""},
        {"MICHIGANTERRITORY", "", "WI", 1818, 1836, "Wisconsin Territory made 3 July 1836", ""},
        {"WISCONSINTERRITORY", "", "WI", 1836, 1848, "Wisconsin admitted 29 May 1848", ""},
        {"WISCONSINTERRITORY", "", "IA", 1836, 1838, "Iowa Territory made 4 July 1838", ""},
        {"WISCONSINTERRITORY", "", "MN", 1836, 1849, "Minnesota Territory made 3 March 1849", ""},
        {"IOWATERRITORY", "", "IA", 1838, 1846, "Iowa admitted 28 December 1846", ""},
        {"IOWATERRITORY", "", "MN", 1838, 1849, "Minnesota Territory made 3 March 1849", ""},
        {"MINNESOTATERRITORY", "", "MN", 1849, 1858, "Minnesota admitted 11 May 1858", ""},
        {"MINNESOTATERRITORY", "", "ND", 1849, 1858, "Minnesota admitted 11 May 1858", ""},
        {"MINNESOTATERRITORY", "", "SD", 1849, 1858, "Minnesota admitted 11 May 1858", ""},
        {"DAKOTATERRITORY|DT", "", "ND", 1861, 1889, "North Dakota admitted 2 November 1889", ""},
        {"DAKOTATERRITORY|DT", "", "SD", 1861, 1889, "South Dakota admitted 2 November 1889", ""},
        {"NEBRASKATERRITORY", "", "NE", 1854, 1867, "Nebraska admitted 1 March 1867", ""},
        {"NEBRASKATERRITORY", "", "CO", 1854, 1861, "Colorado Territory made 28 February 1861", ""},
        {"KANSASTERRITORY", "", "KS", 1854, 1861, "Kansas admitted 29 January 1861", ""},
        {"KANSASTERRITORY", "", "CO", 1854, 1861, "Colorado Territory made 28 February 1861", ""},
        {"INDIANTERRITORY|IT|INDTERRITORY", "", "OK", 1834, 1907,
         "Oklahoma admitted 16 November 1907", ""},
        {"OKLAHOMATERRITORY|OKLATERRITORY|OKTERRITORY|OT", "", "OK", 1890, 1907,
         "Organic Act of 2 May 1890; Oklahoma admitted 16 November 1907", ""},
        {"WASHINGTONTERRITORY|WASHTERRITORY|WT", "", "WA", 1853, 1889,
         "Washington admitted 11 November 1889", ""},
        {"WASHINGTONTERRITORY|WASHTERRITORY|WT", "", "ID", 1853, 1863,
         "Idaho Territory made 3 March 1863", ""},
        {"OREGONTERRITORY|OREGTERRITORY", "", "OR", 1848, 1859, "Oregon admitted 14 February 1859", ""},
        {"OREGONTERRITORY|OREGTERRITORY", "", "WA", 1848, 1853, "Washington Territory made 2 March 1853", ""},
        {"OREGONTERRITORY|OREGTERRITORY", "", "ID", 1848, 1853, "Washington Territory made 2 March 1853", ""},
        {"UTAHTERRITORY", "", "UT", 1850, 1896, "Utah admitted 4 January 1896", ""},
        {"UTAHTERRITORY", "", "NV", 1850, 1861, "Nevada Territory made 2 March 1861", ""},
        {"NEWMEXICOTERRITORY|NMEXTERRITORY|NMTERRITORY", "", "NM", 1850, 1912,
         "New Mexico admitted 6 January 1912", ""},
        {"NEWMEXICOTERRITORY|NMEXTERRITORY|NMTERRITORY", "", "AZ", 1850, 1863,
         "Arizona Territory made 24 February 1863", ""},
        {"ARIZONATERRITORY|ARIZTERRITORY|AT", "", "AZ", 1863, 1912,
         "Arizona admitted 14 February 1912", ""},
        {"COLORADOTERRITORY|COLOTERRITORY", "", "CO", 1861, 1876, "Colorado admitted 1 August 1876", ""},
        {"IDAHOTERRITORY", "", "ID", 1863, 1890, "Idaho admitted 3 July 1890", ""},
        {"IDAHOTERRITORY", "", "MT", 1863, 1864, "Montana Territory made 26 May 1864", ""},
        {"MONTANATERRITORY|MONTTERRITORY", "", "MT", 1864, 1889, "Montana admitted 8 November 1889", ""},
        {"WYOMINGTERRITORY|WYOTERRITORY", "", "WY", 1868, 1890, "Wyoming admitted 10 July 1890", ""},
        {"NEVADATERRITORY", "", "NV", 1861, 1864, "Nevada admitted 31 October 1864", ""},
        {"ORLEANSTERRITORY", "", "LA", 1804, 1812, "Louisiana admitted 30 April 1812", ""},
        {"LOUISIANATERRITORY|DISTRICTOFLOUISIANA", "", "MO", 1804, 1812,
         "Renamed Missouri Territory 4 June 1812", ""},
        {"LOUISIANATERRITORY|DISTRICTOFLOUISIANA", "", "AR", 1804, 1812,
         "Renamed Missouri Territory 4 June 1812", ""},
        {"MISSOURITERRITORY", "", "MO", 1812, 1821, "Missouri admitted 10 August 1821", ""},
        {"MISSOURITERRITORY", "", "AR", 1812, 1819, "Arkansas Territory made 4 July 1819", ""},
        {"MISSISSIPPITERRITORY|MISSTERRITORY", "", "MS", 1798, 1817,
         "Mississippi admitted 10 December 1817", ""},
        {"MISSISSIPPITERRITORY|MISSTERRITORY", "", "AL", 1798, 1817,
         "Alabama Territory made 15 August 1817", ""},
        {"ALABAMATERRITORY|ALATERRITORY", "", "AL", 1817, 1819, "Alabama admitted 14 December 1819", ""},
        {"ARKANSASTERRITORY|ARKANSAWTERRITORY|ARKTERRITORY", "", "AR", 1819, 1836,
         "Arkansas admitted 15 June 1836", ""},
        {"FLORIDATERRITORY|FLATERRITORY", "", "FL", 1822, 1845, "Florida admitted 3 March 1845", ""},
        {"ALASKATERRITORY|DISTRICTOFALASKA|DEPARTMENTOFALASKA", "", "AK", 1867, 1959,
         "Alaska admitted 3 January 1959", ""},
        {"HAWAIITERRITORY", "", "HI", 1898, 1959, "Hawaii admitted 21 August 1959", ""},
        {"KINGDOMOFHAWAII|HAWAIIANKINGDOM|SANDWICHISLANDS", "", "HI", 1795, 1893,
         "The kingdom overthrown 17 January 1893", ""},
        {"REPUBLICOFHAWAII", "", "HI", 1894, 1898, "Annexed by the Newlands Resolution, 7 July 1898", ""},
        {"REPUBLICOFTEXAS|TEXASREPUBLIC", "", "TX", 1836, 1845, "Texas admitted 29 December 1845", ""},
        // The colonies and provinces before 1776.
        {"VIRGINIACOLONY", "", "VA", 1607, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"VIRGINIACOLONY", "", "KY", 1607, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"VIRGINIACOLONY", "", "WV", 1607, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"PENNSYLVANIACOLONY", "", "PA", 1681, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"MASSACHUSETTSBAY|MASSACHUSETTSBAYCOLONY|MASSACHUSETTSCOLONY", "", "MA", 1629, 1776,
         "Declaration of Independence, 4 July 1776", ""},
        {"MASSACHUSETTSBAY|MASSACHUSETTSBAYCOLONY|MASSACHUSETTSCOLONY", "", "ME", 1652, 1776,
         "Declaration of Independence, 4 July 1776", ""},
        {"PLYMOUTHCOLONY|PLIMOUTHCOLONY|NEWPLYMOUTHCOLONY", "", "MA", 1620, 1691,
         "Joined to Massachusetts Bay by the charter of 7 October 1691", ""},
        {"NEWNETHERLAND|NIEUWNEDERLAND|NEWNETHERLANDS", "", "NY", 1614, 1674,
         "Ceded to England by the Treaty of Westminster, 1674", ""},
        {"NEWNETHERLAND|NIEUWNEDERLAND|NEWNETHERLANDS", "", "NJ", 1614, 1674,
         "Ceded to England by the Treaty of Westminster, 1674", ""},
        {"NEWNETHERLAND|NIEUWNEDERLAND|NEWNETHERLANDS", "", "DE", 1655, 1674,
         "Ceded to England by the Treaty of Westminster, 1674", ""},
        {"NEWSWEDEN|NYASVERIGE", "", "DE", 1638, 1655, "Taken by New Netherland, 1655", ""},
        {"EASTJERSEY|EASTNEWJERSEY", "", "NJ", 1674, 1702, "The Jerseys joined as a royal colony, 1702", ""},
        {"WESTJERSEY|WESTNEWJERSEY", "", "NJ", 1674, 1702, "The Jerseys joined as a royal colony, 1702", ""},
        {"NEWJERSEYCOLONY", "", "NJ", 1702, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"NEWYORKCOLONY", "", "NY", 1664, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"CAROLINACOLONY|CAROLINA", "", "NC", 1663, 1712, "North and South Carolina parted, 1712", ""},
        {"CAROLINACOLONY|CAROLINA", "", "SC", 1663, 1712, "North and South Carolina parted, 1712", ""},
        {"NORTHCAROLINACOLONY", "", "NC", 1712, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"NORTHCAROLINACOLONY", "", "TN", 1712, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"SOUTHCAROLINACOLONY", "", "SC", 1712, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"GEORGIACOLONY", "", "GA", 1732, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"MARYLANDCOLONY", "", "MD", 1632, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"DELAWARECOLONY|LOWERCOUNTIESONDELAWARE", "", "DE", 1682, 1776,
         "Declaration of Independence, 4 July 1776", ""},
        {"CONNECTICUTCOLONY|NEWHAVENCOLONY", "", "CT", 1636, 1776,
         "Declaration of Independence, 4 July 1776", ""},
        {"RHODEISLANDCOLONY|RHODEISLANDANDPROVIDENCEPLANTATIONS", "", "RI", 1636, 1776,
         "Declaration of Independence, 4 July 1776", ""},
        {"NEWHAMPSHIRECOLONY", "", "NH", 1629, 1776, "Declaration of Independence, 4 July 1776", ""},
        {"MAINECOLONY", "", "ME", 1622, 1652, "Taken into Massachusetts Bay, 1652", ""},
    };
};

// Each row names its old jurisdiction one way or the other, and spans years.
constexpr bool JurisdictionRowsAreWhole() {
    for (const JurisdictionRow& r : JurisdictionRules::Rows) {
        if (r.Forms.empty() == r.WrittenState.empty() || r.Successor.size() != 2 ||
            r.From > r.To || r.To < 1600 || r.Source.empty())
            return false;
        for (char c : r.Forms)
            if (c != '|' && (c < 'A' || c > 'Z'))
                return false;
    }
    return true;
}
static_assert(JurisdictionRowsAreWhole(),
              "a jurisdiction row names its old land by forms or by a state, with years and a source");

}  // namespace ts
