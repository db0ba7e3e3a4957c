#include "tests/support/archives.h"

#include <archive.h>
#include <archive_entry.h>

#include <stdexcept>

namespace ts::test {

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

}  // namespace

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

}  // namespace ts::test
