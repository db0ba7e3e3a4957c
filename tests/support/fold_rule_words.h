#pragma once
// The words the generated folding tests build names from, read from the fold
// rules: each short form as people write it (upper, title and lower case,
// with and without its full stop), its long form, the historical suffix, the
// county words, the dropped bytes and the folding letters. A new rule joins
// the generated names without an edit here.
#include <string>
#include <vector>

#include "names/fold_rules.h"

namespace ts::test {

inline std::string TitleCase(std::string_view upper) {
    std::string out(upper);
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z')
            out[i] = static_cast<char>(out[i] + 32);
    return out;
}

inline std::string LowerCase(std::string_view upper) {
    std::string out(upper);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

inline std::vector<std::string> FoldRuleWords() {
    std::vector<std::string> out;
    for (const ShortForm& f : FoldRules::ShortForms) {
        for (const std::string& w : {std::string(f.Short), TitleCase(f.Short), LowerCase(f.Short)}) {
            out.push_back(w);
            out.push_back(w + ".");
        }
        out.emplace_back(TitleCase(f.Long));
        // The short form's letters beginning a longer word are no short form.
        out.push_back(TitleCase(f.Short) + "one");
    }
    out.push_back(LowerCase(FoldRules::Historical.substr(1)));
    for (std::string_view w : FoldRules::CountyWords) out.push_back(TitleCase(w.substr(1)));
    for (unsigned char d : FoldRules::Dropped) out.push_back(std::string(1, static_cast<char>(d)));
    for (const LetterFold& l : FoldRules::Letters)
        // Three letters as a list: "A" + a string + "b" makes g++ 12 at -O3
        // warn of an overlapping copy that cannot happen (-Wrestrict).
        out.push_back(std::string{'A', static_cast<char>(l.Byte), 'b'});
    return out;
}

}  // namespace ts::test
