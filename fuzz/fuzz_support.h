#pragma once
// What the fuzz targets share: a directory of their own for the state files
// they write, and the writing itself; any failure aborts, as a finding.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace ts::fuzz {

inline std::string NewDirectory(const char* name) {
    std::string tmpl = std::string("/tmp/townscope-fuzz-") + name + "-XXXXXX";
    const char* made = mkdtemp(tmpl.data());
    if (!made)
        std::abort();
    return made;
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        std::abort();
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace ts::fuzz
