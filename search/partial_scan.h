#pragma once
// The partial search's scan of a reader's window: which bytes are name
// bytes, and where the next record that can hold the key begins.
#include <cstdint>
#include <string_view>

#include "records/record_reader.h"

namespace ts {

// Which bytes of a window at or after from are name bytes: not a separator
// and not one of the 7 data bytes after it.
void NameBytes(const RecordReader& r, int from, uint64_t mask[WindowSize / 64]);

// Whether a folded key can meet a short form written out.
bool KeyMeetsLongForms(std::string_view key);

// The first place at or after from where a record can match a partial
// search; length when there is none.
int FindPartialCandidate(const uint8_t* text, int from, int length, std::string_view key,
                         std::string_view folded, bool shortForms, const uint64_t* mask);

}  // namespace ts
