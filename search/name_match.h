#pragma once
// The match rules of the name searches: how a stored name is compared with
// the query's key, as is and folded, and which groups of first bytes an
// exact or sounds-like search has to read.
#include <cstdint>
#include <string>
#include <vector>

#include "search/state_search.h"

namespace ts {

inline unsigned char Up(unsigned char c) {
    return (c >= 'a' && c <= 'z') ? c - 32 : c;
}

// First byte of a name as stored; an empty name counts as -1.
inline int FirstByte(const uint8_t* name, int length) {
    return length > 0 ? name[0] : -1;
}

// The folded form of a stored name as the SearchType compares it.
void FoldStoredName(int type, const uint8_t* name, int length, std::string& out);

// The match rule of every name search; folded is the caller's buffer for
// the folded name, so that a comparison allocates nothing.
bool NameMatchesInto(const SearchQuery& q, const uint8_t* name, int length, std::string& folded);

// The first bytes of names an exact or sounds-like search has to look at,
// in increasing order.
std::vector<int> CandidateInitials(const SearchQuery& q);

}  // namespace ts
