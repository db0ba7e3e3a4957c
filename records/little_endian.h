#pragma once
// The one reader and writer of the little-endian words every file on disk is
// made of: the state file's header, the side files, the indexes and a build's
// run files.
#include <cstdint>
#include <string>

namespace ts {

// The unsigned word of bytes bytes (1 to 8) at p.
inline uint64_t GetLittleEndian(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The word v as bytes bytes (1 to 8), lowest first, onto out.
inline void PutLittleEndian(std::string& out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace ts
