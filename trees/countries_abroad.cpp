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
    // Not on land at all
    "At Sea", "On Board Ship",
};

// "Kingdom of Bavaria", "Republic of Ireland": the realm after the word.
constexpr const char* RealmWords[] = {"Kingdom of ", "Republic of ", "Grand Duchy of ",
                                      "Duchy of ", "Principality of ", "Empire of ",
                                      "Electorate of ", "Free State of ", "Province of "};

std::string Letters(std::string_view text) {
    std::string k;
    for (char c : text) {
        const int u = UpperAz(static_cast<unsigned char>(c));
        if ((u >= 'A' && u <= 'Z') || static_cast<unsigned char>(c) >= 0x80)
            k.push_back(static_cast<char>(u));
    }
    return k;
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
    return countries.count(k) != 0;
}

}  // namespace ts
