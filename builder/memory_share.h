#pragma once
// The memory a build holds by default: a share of the machine's memory,
// within limits, and no more than its input can fill.
#include <cstdint>
#include <string>
#include <vector>

namespace ts {

// The default bound for a machine of physicalBytes (0: not known) and an
// input of inputBytes of plain text (0: not known, as for standard input or
// an archive): an eighth of the memory, at least DefaultBoundLeast and at
// most DefaultBoundMost, and at most InputShare times the input's bytes
// (what its places and the side files made of them can take), never below
// LeastMemoryBound.
uint64_t DefaultMemoryBound(uint64_t physicalBytes, uint64_t inputBytes);
constexpr uint64_t DefaultBoundLeast = uint64_t{64} << 20;
constexpr uint64_t DefaultBoundMost = uint64_t{4} << 30;
constexpr uint64_t MemoryShare = 8;  // the bound is physical memory / MemoryShare
constexpr uint64_t InputShare = 4;

// The memory this process may use: the machine's, or its control group's
// limit where that is less; 0 when neither can be read.
uint64_t PhysicalMemory();

// The bytes of the files named, when each is a plain text file; 0 when any
// is standard input, compressed, or cannot be read (its text not known).
uint64_t PlainInputBytes(const std::vector<std::string>& files);

}  // namespace ts
