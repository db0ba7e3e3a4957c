/*
 * Filters places by comparing lower-case class names; the wanted ones are also trimmed when added.
 */
#include "finder/class_filter.h"

#include <algorithm>

#include "common/text.h"

namespace ts {

void AddClass(ClassFilter& filter, std::string_view name) {
    filter.classes.push_back(LowerAz(TrimBlanks(name)));
}

bool ClassKept(const ClassFilter& filter, const MatchRecord& r) {
    // This comes before the empty-class test, so without a filter a place lacking a class still
    // passes.
    if (filter.classes.empty() || r.Kind != MatchKind::Place)
        return true;
    if (r.FeatureClass.empty())
        return false;
    const std::string cls = LowerAz(r.FeatureClass);
    return std::find(filter.classes.begin(), filter.classes.end(), cls) != filter.classes.end();
}

}  // namespace ts
