// Any bytes as a choices file. The reader never fails but with a reason
// naming the file; a file it takes, written again as the review file keeps
// its rows, reads back as the same places with the same choices.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/text_guard.h"
#include "trees/choices.h"
#include "trees/review.h"

namespace {

void Check(bool ok) {
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    ts::ChoicesFile file;
    std::string why;
    if (!ts::ParseChoices(bytes, "c.tsv", file, why)) {
        Check(why.rfind("c.tsv", 0) == 0);
        return 0;
    }
    // No tree names the rows: each chosen one is kept as it was.
    const std::string review = ts::ReviewTable({}, 0, &file, "tree.ged");
    ts::ChoicesFile back;
    Check(ts::ParseChoices(review, "back.tsv", back, why));
    std::vector<const ts::ChoiceRow*> chosen;
    for (const ts::ChoiceRow& r : file.rows)
        if (!r.choiceText.empty())
            chosen.push_back(&r);
    Check(back.rows.size() == chosen.size());
    for (size_t i = 0; i < chosen.size(); ++i) {
        Check(back.rows[i].place == chosen[i]->place);
        Check(back.rows[i].choice.kind == chosen[i]->choice.kind);
        Check(ts::ChoiceText(back.rows[i].choice) == ts::ChoiceText(chosen[i]->choice));
    }
    return 0;
}
