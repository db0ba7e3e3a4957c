// The countries of the world and the realms of the past that family trees
// name for places abroad, in English and in their common older or own-language
// forms. A place whose highest part is one of them lies outside the United
// States, whatever towns of the same name the states have ("England" is not
// England, Arkansas).
#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <unordered_set>

#include "common/text.h"
#include "trees/place_text.h"

namespace ts {

namespace {

// Written as trees write them; compared by their letters only, in any case.
constexpr const char* CountriesAbroad[] = {
    // The British Isles
    "England", "Scotland", "Wales", "Ireland", "Northern Ireland", "Eire", "Great Britain",
    "Britain", "United Kingdom", "UK", "U.K.", "GB", "Isle of Man", 
    "Guernsey", "Channel Islands", "Ulster", "Munster", "Leinster", "Connacht", "Connaught",
    // German lands, old and new
    "Germany", "Deutschland", "German Empire", "Prussia", "Preussen", "Preußen", "Bavaria",
    "Bayern", "Saxony", "Sachsen", "Hesse", "Hessen", "Hesse-Darmstadt", "Hesse-Kassel",
    "Hesse-Cassel", "Wurttemberg", "Württemberg", "Wuerttemberg", "Baden", "Baden-Wurttemberg",
    "Baden-Württemberg", "Hanover", "Hannover", "Mecklenburg", "Mecklenburg-Schwerin",
    "Oldenburg", "Brunswick", "Braunschweig", "Westphalia", "Westfalen", "Rhineland",
    "Rheinland", "Rhenish Prussia", "Palatinate", "Pfalz", "Rheinpfalz", "Pomerania", "Pommern",
    "Silesia", "Schlesien", "Holstein", "Schleswig", "Schleswig-Holstein", "Alsace", "Elsass",
    "Elsaß", "Lorraine", "Lothringen", "Alsace-Lorraine", "Elsass-Lothringen", "Thuringia",
    "Thüringen", "Holy Roman Empire", "West Germany", "East Germany", "Posen", "West Prussia",
    "East Prussia", "Ostpreussen", "Westpreussen", "Lippe", "Waldeck",
    // Central and eastern Europe
    "Austria", "Österreich", "Oesterreich", "Austria-Hungary", "Austro-Hungarian Empire",
    "Hungary", "Magyarország", "Bohemia", "Böhmen", "Moravia", "Mähren", "Czechoslovakia",
    "Czech Republic", "Czechia", "Slovakia", "Poland", "Polska",
    "Russia", "Russian Empire", "USSR", "Soviet Union", "Ukraine", "Belarus", "Byelorussia",
    "Lithuania", "Latvia", "Estonia", "Livonia", "Courland", "Finland", "Suomi", "Moldova",
    "Bessarabia", "Romania", "Rumania", "Roumania", "Bulgaria", "Serbia", "Croatia", "Slovenia",
    "Bosnia", "Bosnia and Herzegovina", "Herzegovina", "Montenegro", "Albania", "Macedonia",
    "North Macedonia", "Yugoslavia", "Transylvania", "Banat", "Bukovina", "Carpathia",
    // Northern and western Europe
    "Sweden", "Sverige", "Norway", "Norge", "Denmark", "Danmark", "Iceland",
    "Faroe Islands", "Greenland", "Netherlands", "The Netherlands", "Nederland", "Holland",
    "Belgium", "België", "Belgique", "Luxembourg", "Luxemburg", "Switzerland", "Schweiz",
    "Suisse", "Svizzera", "Helvetia", "France", "Liechtenstein", "Monaco", "Andorra",
    // Southern Europe and the Mediterranean
    "Italy", "Italia", "Sicily", "Sicilia", "Sardinia", "Kingdom of the Two Sicilies", "Spain",
    "España", "Espana", "Portugal", "Azores", "Madeira", "Canary Islands", "Greece", "Hellas",
    "Malta", "Cyprus", "San Marino", "Vatican City", "Papal States", "Turkey", "Türkiye",
    "Ottoman Empire", "Gibraltar",
    // North America beyond the states, and the Caribbean
    "Canada", "Ontario", "Quebec", "Québec", "Nova Scotia", "New Brunswick", "Manitoba",
    "British Columbia", "Prince Edward Island", "Saskatchewan", "Alberta", "Newfoundland",
    "Labrador", "Newfoundland and Labrador", "Yukon", "Northwest Territories", "Nunavut",
    "Upper Canada", "Lower Canada", "Canada West", "Canada East", "Mexico", "México",
    "Cuba", "Jamaica", "Haiti", "Dominican Republic", "Bahamas", "Barbados", "Bermuda",
    "Trinidad", "Trinidad and Tobago", "Grenada", "Saint Lucia", "Antigua", "Dominica",
    "Martinique", "Guadeloupe", "Curacao", "Curaçao", "Aruba", "Cayman Islands",
    "West Indies", "British West Indies", "Danish West Indies",
    // Central and South America
    "Guatemala", "Honduras", "El Salvador", "Nicaragua", "Costa Rica", "Panama", "Belize",
    "British Honduras", "Brazil", "Brasil", "Argentina", "Chile", "Peru", "Perú", "Colombia",
    "Venezuela", "Ecuador", "Bolivia", "Uruguay", "Paraguay", "Guyana", "British Guiana",
    "Suriname", "Dutch Guiana", "French Guiana",
    // Asia
    "China", "Japan", "Korea", "South Korea", "North Korea", "India", "British India",
    "Pakistan", "Bangladesh", "Philippines", "Philippine Islands", "Vietnam",
    "Thailand", "Siam", "Burma", "Myanmar", "Indonesia", "Dutch East Indies", "Malaysia",
    "Malaya", "Singapore", "Taiwan", "Formosa", "Hong Kong", "Macau", "Persia", "Iran", "Iraq",
    "Afghanistan", "Armenia", "Azerbaijan", "Kazakhstan", "Uzbekistan",
    "Mongolia", "Nepal", "Sri Lanka", "Ceylon", "Cambodia", "Laos", "Tibet", "Syria", "Lebanon",
    "Israel", "Palestine", "Jordan", "Transjordan", "Saudi Arabia", "Arabia", "Yemen", "Oman",
    "Kuwait", "Qatar", "Bahrain", "United Arab Emirates",
    // Africa
    "Egypt", "South Africa", "Union of South Africa", "Cape Colony", "Transvaal",
    "Orange Free State", "Nigeria", "Ghana", "Gold Coast", "Kenya", "Ethiopia", "Abyssinia",
    "Liberia", "Sierra Leone", "Morocco", "Algeria", "Tunisia", "Libya", "Sudan", "Congo",
    "Belgian Congo", "Zaire", "Zimbabwe", "Rhodesia", "Zambia", "Tanzania", "Tanganyika",
    "Uganda", "Mozambique", "Angola", "Namibia", "Madagascar", "Senegal", "Cameroon",
    "Cape Verde", "Cabo Verde", "Somalia", "Eritrea", "Botswana",
    // Oceania
    "Australia", "New South Wales", "Queensland", "Tasmania",
    "New Zealand", "Fiji", "Tonga", "Tahiti", "French Polynesia", "Papua New Guinea",
    "New Guinea",
    // Cut short and abbreviated as trees and their programs write them
    "Eng", "Eng.", "En", "Engl", "Engla", "Englan", "Scot", "Scot.", "Scotlnd", "Scotld",
    "Ire", "Ire.", "IR", "Irel", "Irld", "Wls", "Gt Britain", "Gt. Britain", "G.B.", "Can",
    "Can.", "Ont", "Ont.", "Que.", "PEI", "P.E.I.", "Nfld", "New Brunswk", "N. Brunswick", "Nl",
    "Nld", "Zh.nld", "Ger", "Ger.", "Germ.", "Deu", "Fra", "Fr.", "Swe", "Nor", "Den", "Sw.",
    "Br West Indies", "Br. West Indies", "B.W.I.", "BWI", "Barbadoes", "Nevis", "St Kitts",
    "St. Kitts", "Saint Kitts", "Saint Kitts and Nevis", "Montserrat", "St Vincent",
    "St. Vincent", "Saint Vincent", "Tobago", "Anguilla", "Tortola",
    // The Netherlands' provinces
    "Zuid-Holland", "Noord-Holland", "Gelderland", "Friesland", "Groningen", "Drenthe",
    "Overijssel", "Noord-Brabant", "Utrecht",
    // In French
    "Angleterre", "Écosse", "Irlande", "Pays de Galles", "Royaume-Uni", "Grande-Bretagne",
    "Allemagne", "Prusse", "Bavière", "Pays-Bas", "Norvège", "Suède", "Danemark", "Finlande",
    "Islande", "Espagne", "Italie", "Pologne", "Autriche", "Hongrie", "Bohême", "Russie",
    "Roumanie", "Grèce", "Turquie", "Tchécoslovaquie", "Nouvelle-Zélande", "Australie",
    "Mexique", "Brésil", "Argentine", "Chine", "Japon", "Inde", "Égypte", "Algérie", "Maroc",
    "Tunisie", "Antilles", "Terre-Neuve", "Nouvelle-Écosse", "Nouveau-Brunswick",
    // In German
    "Schottland", "Irland", "Großbritannien", "Grossbritannien", "Niederlande", "Frankreich",
    "Spanien", "Italien", "Polen", "Russland", "Rußland", "Schweden", "Norwegen", "Dänemark",
    "Ungarn", "Tschechien", "Belgien", "Kanada", "Mexiko",
    // In Dutch
    "Duitsland", "Engeland", "Schotland", "Ierland", "Frankrijk", "Spanje", "Italië", "Rusland",
    "Zweden", "Noorwegen", "Denemarken", "Oostenrijk", "Zwitserland", "Pruisen", "Hongarije",
    // In Spanish
    "Inglaterra", "Escocia", "Irlanda", "Alemania", "Francia", "Países Bajos", "Holanda",
    "Suecia", "Noruega", "Dinamarca", "Polonia", "Rusia", "Suiza", "Bélgica", "Canadá",
    "Reino Unido", "Gran Bretaña",
    // Not on land at all
    "At Sea", "On Board Ship",
};

// The counties of England, Scotland, Wales and Ireland and their usual short
// forms, which a tree may write as the highest part ("Tring, Herts"). Those
// whose names are also counties of the states (Kent, Suffolk, Essex, York,
// Berkshire, Bucks, Cumberland, Somerset, Antrim, ...) are left out: "Boston,
// Suffolk" is looked for in the states. A leading "County " or "Co. " is no
// part of the name ("Co. Cork").
constexpr const char* CountiesOfTheIsles[] = {
    // England
    "Bedfordshire", "Beds", "Buckinghamshire", "Cambridgeshire", "Cambs", "Cornwall",
    "Derbyshire", "Derbys", "Devon", "Devonshire", "Dorset", "Dorsetshire", "Gloucestershire",
    "Glos", "Gloucs", "Hants", "Herefordshire", "Hertfordshire", "Herts", "Huntingdonshire",
    "Hunts", "Lancashire", "Lancs", "Leicestershire", "Leics", "Lincolnshire", "Lincs", "London",
    "Greater London", "Greater Manchester", "Merseyside", "Northamptonshire", "Northants",
    "Nottinghamshire", "Notts", "Oxfordshire", "Oxon", "Shropshire", "Salop", "Somersetshire",
    "Staffordshire", "Staffs", "Warwickshire", "Warks", "Wiltshire", "Wilts", "Worcestershire",
    "Worcs", "Yorkshire", "Yorks", "North Yorkshire", "South Yorkshire", "West Yorkshire",
    "East Riding of Yorkshire", "West Riding of Yorkshire", "North Riding of Yorkshire",
    "East Sussex", "West Sussex", "Cumbria", "Tyne and Wear", "West Midlands",
    // Scotland
    "Aberdeenshire", "Argyll", "Argyllshire", "Ayrshire", "Banffshire", "Berwickshire",
    "Buteshire", "Caithness", "Clackmannanshire", "Dumfriesshire", "Dunbartonshire",
    "Dumbartonshire", "East Lothian", "Midlothian", "West Lothian", "Fife", "Forfarshire",
    "Inverness-shire", "Kincardineshire", "Kinross-shire", "Kirkcudbrightshire", "Lanarkshire",
    "Lanark", "Morayshire", "Nairnshire", "Orkney", "Peeblesshire", "Perthshire",
    "Renfrewshire", "Ross-shire", "Ross and Cromarty", "Roxburghshire", "Selkirkshire",
    "Stirlingshire", "Wigtownshire", "Shetland",
    // Wales
    "Anglesey", "Brecknockshire", "Breconshire", "Caernarvonshire", "Carnarvonshire",
    "Cardiganshire", "Carmarthenshire", "Denbighshire", "Flintshire", "Glamorgan",
    "Glamorganshire", "Merionethshire", "Monmouthshire", "Montgomeryshire", "Pembrokeshire",
    "Radnorshire", "Gwynedd", "Powys", "Dyfed", "Clwyd", "Gwent",
    // Ireland
    "Armagh", "Carlow", "Cavan", "Cork", "Donegal", "Fermanagh", "Galway", "Kerry", "Kildare",
    "Kilkenny", "Laois", "Leitrim", "Limerick", "Londonderry", "Longford", "Louth", "Mayo",
    "Meath", "Westmeath", "Monaghan", "Offaly", "Sligo", "Tipperary", "Tyrone", "Waterford",
    "Wexford", "Wicklow",
};

// "Kingdom of Bavaria", "Republic of Ireland": the realm after the word.
constexpr const char* RealmWords[] = {"Kingdom of ", "Republic of ", "Grand Duchy of ",
                                      "Duchy of ", "Principality of ", "Empire of ",
                                      "Electorate of ", "Free State of ", "Province of "};

// The plain letter of a Latin-1 letter written in UTF-8 after the byte C3
// ("è" of "Norvège"), so that "NORVÈGE" and "Norvege" are the same; 0 for none.
char PlainLetter(unsigned char second) {
    static constexpr char Plain[] = "AAAAAAACEEEEIIIIDNOOOOOxOUUUUYTsAAAAAAACEEEEIIIIDNOOOOOxOUUUUYTY";
    if (second < 0x80 || second > 0xBF)
        return 0;
    const char c = Plain[second - 0x80];
    return c == 'x' ? 0 : static_cast<char>(UpperAz(static_cast<unsigned char>(c)));
}

std::string Letters(std::string_view text) {
    std::string k;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xC3 && i + 1 < text.size()) {
            if (const char plain = PlainLetter(static_cast<unsigned char>(text[i + 1]))) {
                k.append(plain == 'S' && text[i + 1] == '\x9F' ? "SS" : std::string(1, plain));
                ++i;
                continue;
            }
        }
        const int u = UpperAz(c);
        if ((u >= 'A' && u <= 'Z') || c >= 0x80)
            k.push_back(static_cast<char>(u));
    }
    return k;
}

// "Co. Cork", "County Kerry": the county's own name.
std::string_view WithoutCountyWord(std::string_view t) {
    for (const std::string_view word : {"County ", "Co. ", "Co "}) {
        if (t.size() > word.size() && UpperAz(t.substr(0, word.size())) == UpperAz(word))
            return t.substr(word.size());
    }
    return t;
}

}  // namespace

bool NamesCountryAbroad(std::string_view text) {
    std::string_view t = text;
    for (const char* w : RealmWords) {
        const std::string_view word(w);
        if (t.size() > word.size() && UpperAz(t.substr(0, word.size())) == UpperAz(word)) {
            t.remove_prefix(word.size());
            break;
        }
    }
    const std::string k = Letters(t);
    if (k.empty())
        return false;
    // The countries' letters, made once: every place of a tree is asked.
    static const std::unordered_set<std::string> countries = [] {
        std::unordered_set<std::string> all;
        for (const char* c : CountriesAbroad) all.insert(Letters(c));
        return all;
    }();
    static const std::unordered_set<std::string> counties = [] {
        std::unordered_set<std::string> all;
        for (const char* c : CountiesOfTheIsles) all.insert(Letters(c));
        return all;
    }();
    return countries.count(k) != 0 || counties.count(Letters(WithoutCountyWord(t))) != 0;
}

}  // namespace ts
