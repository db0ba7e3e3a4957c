#pragma once
// Test support: .zip and .gz files made with libarchive's writer (by the
// tws-test-archive helper), as the USGS ships its downloads.
#include <string>
#include <utility>
#include <vector>

namespace ts::test {

// A .zip archive of these members (name, bytes), in this order, deflated.
std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& members);
// The bytes gzip-compressed.
std::string GzipBytes(const std::string& bytes);

}  // namespace ts::test
