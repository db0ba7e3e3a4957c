/*
 * Builds .zip and .gz bytes by writing the input to files in a TempDir, running a helper program
 * on them through the shell and reading back the file it leaves under the name archive.
 */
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
    // The members named in a list file: any number of them fit.
    std::string list;
    for (size_t i = 0; i < members.size(); ++i) {
        // Numbered files keep the bytes apart even when two members share a name or a name holds a
        // slash; the list ties each file to its name in the archive.
        const std::string file = "member" + std::to_string(i);
        tmp.Write(file, members[i].second);
        list += members[i].first + "\t" + tmp.path + "/" + file + "\n";
    }
    tmp.Write("list", list);
    return Made("zip-list " + tmp.path + "/archive " + tmp.path + "/list", tmp);
}

std::string GzipBytes(const std::string& bytes) {
    TempDir tmp;
    tmp.Write("data", bytes);
    return Made("gz " + tmp.path + "/archive " + tmp.path + "/data", tmp);
}

}  // namespace ts::test
