#include "tests/support/archives.h"

#include <cstdlib>
#include <stdexcept>

#include "tests/support/fixtures.h"

namespace ts::test {

namespace {

std::string Made(const std::string& args, const TempDir& tmp) {
    const std::string cmd = std::string(TWS_TEST_ARCHIVE) + " " + args;
    if (std::system(cmd.c_str()) != 0)
        throw std::runtime_error("tws-test-archive failed: " + cmd);
    return tmp.Read("archive");
}

}  // namespace

std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& members) {
    TempDir tmp;
    std::string args = "zip " + tmp.path + "/archive";
    for (size_t i = 0; i < members.size(); ++i) {
        const std::string file = "member" + std::to_string(i);
        tmp.Write(file, members[i].second);
        args += " '" + members[i].first + "' " + tmp.path + "/" + file;
    }
    return Made(args, tmp);
}

std::string GzipBytes(const std::string& bytes) {
    TempDir tmp;
    tmp.Write("data", bytes);
    return Made("gz " + tmp.path + "/archive " + tmp.path + "/data", tmp);
}

}  // namespace ts::test
