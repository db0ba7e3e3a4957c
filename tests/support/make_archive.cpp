// tws-test-archive: writes a .zip or a .gz with libarchive's writer, for
// the tests of the downloads as the USGS ships them. Kept out of the test
// programs, so that they do not load the library themselves.
//   tws-test-archive zip OUT NAME FILE [NAME FILE]...
//   tws-test-archive zip-list OUT LIST   (LIST: a NAME, a tab and a FILE a line)
//   tws-test-archive gz OUT FILE
#include <archive.h>
#include <archive_entry.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

std::string Written(struct archive* a, const std::vector<std::pair<std::string, std::string>>& m,
                    size_t room) {
    std::string out(room, '\0');
    size_t used = 0;
    if (archive_write_open_memory(a, out.data(), out.size(), &used) != ARCHIVE_OK)
        throw std::runtime_error(archive_error_string(a));
    for (const auto& [name, bytes] : m) {
        struct archive_entry* e = archive_entry_new();
        archive_entry_set_pathname(e, name.c_str());
        archive_entry_set_filetype(e, AE_IFREG);
        archive_entry_set_perm(e, 0644);
        archive_entry_set_size(e, static_cast<la_int64_t>(bytes.size()));
        if (archive_write_header(a, e) != ARCHIVE_OK ||
            archive_write_data(a, bytes.data(), bytes.size()) !=
                static_cast<la_ssize_t>(bytes.size()))
            throw std::runtime_error(archive_error_string(a));
        archive_entry_free(e);
    }
    archive_write_close(a);
    archive_write_free(a);
    out.resize(used);
    return out;
}

size_t Room(const std::vector<std::pair<std::string, std::string>>& m) {
    size_t n = 4096;
    for (const auto& [name, bytes] : m) n += name.size() + bytes.size() * 2 + 1024;
    return n;
}

std::string ZipBytes(const std::vector<std::pair<std::string, std::string>>& members) {
    struct archive* a = archive_write_new();
    archive_write_set_format_zip(a);
    return Written(a, members, Room(members));
}

std::string GzipBytes(const std::string& bytes) {
    struct archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_raw(a);
    // No block padding: the file ends where the compressed data ends.
    archive_write_set_bytes_in_last_block(a, 1);
    return Written(a, {{"data", bytes}}, Room({{"data", bytes}}));
}

std::string Slurp(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const std::string kind = argc > 2 ? argv[1] : "";
        std::string bytes;
        if (kind == "zip" && argc % 2 == 1) {
            std::vector<std::pair<std::string, std::string>> members;
            for (int i = 3; i + 1 < argc; i += 2) members.emplace_back(argv[i], Slurp(argv[i + 1]));
            bytes = ZipBytes(members);
        } else if (kind == "zip-list" && argc == 4) {
            std::vector<std::pair<std::string, std::string>> members;
            std::istringstream list(Slurp(argv[3]));
            for (std::string line; std::getline(list, line);) {
                const size_t tab = line.find('\t');
                if (tab != std::string::npos)
                    members.emplace_back(line.substr(0, tab), Slurp(line.substr(tab + 1).c_str()));
            }
            bytes = ZipBytes(members);
        } else if (kind == "gz" && argc == 4) {
            bytes = GzipBytes(Slurp(argv[3]));
        } else {
            std::fputs("usage: tws-test-archive zip OUT NAME FILE... | gz OUT FILE\n", stderr);
            return 2;
        }
        std::ofstream(argv[2], std::ios::binary) << bytes;
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "tws-test-archive: %s\n", e.what());
        return 1;
    }
}
