/*
 * Turns the files named on the command line into streams of text, whether they are plain, gzip or
 * zip. InputParts lists the parts by the files' first bytes; OpenPart then gives a descriptor for
 * one part, the file itself for plain text, else one end of a socket pair that a worker thread
 * feeds from libarchive. The caller reads to the end, asks FinishPart about damage, and lets the
 * PartStream go before opening another part with the same cursor, since both would use one archive
 * reader.
 */
#include "builder/archive_input.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/signal_free_thread.h"
#include "common/text.h"

namespace ts {

namespace {

constexpr size_t ArchiveBlock = 64 * 1024;

// The compressed kinds tws-build does not unpack itself: their first bytes,
// what they are, and the command that unpacks them.
struct OtherKind {
    const char* magic;
    size_t length;
    const char* what;
    const char* unpack;
};
const OtherKind OtherKinds[] = {
    {"BZh", 3, "bzip2-compressed", "bunzip2 -k"},
    {"\xFD"
     "7zXZ\0",
     6, "xz-compressed", "unxz -k"},
    {"7z\xBC\xAF\x27\x1C", 6, "a 7z archive", "7z x"},
    {"Rar!\x1A\x07", 6, "a RAR archive", "unrar x"},
    {"\x28\xB5\x2F\xFD", 4, "zstd-compressed", "unzstd"},
    {"\x1F\x9D", 2, "compress (.Z) data", "uncompress"},
};

enum class Magic { Plain, Gzip, Zip, Other };

Magic Sniff(const std::string& path, const OtherKind*& other) {
    other = nullptr;
    if (path == "-")
        return Magic::Plain;
    // Without O_NONBLOCK, opening a FIFO would wait for a writer. A file that cannot be opened
    // passes as plain, so that the open in OpenPart fails in its turn and leaves the reason in
    // errno.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return Magic::Plain;
    struct stat st {};
    unsigned char head[8] = {};
    ssize_t got = 0;
    // Only a regular file is looked into: bytes taken from a pipe here would be lost to the real
    // reader, so a pipe counts as plain text.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        do {
            got = pread(fd, head, sizeof head, 0);
        } while (got < 0 && errno == EINTR);
    }
    close(fd);
    const auto n = static_cast<size_t>(got > 0 ? got : 0);
    if (n >= 2 && head[0] == 0x1F && head[1] == 0x8B)
        return Magic::Gzip;
    if (n >= 4 && head[0] == 'P' && head[1] == 'K' &&
        ((head[2] == 3 && head[3] == 4) || (head[2] == 5 && head[3] == 6)))
        return Magic::Zip;
    for (const OtherKind& k : OtherKinds)
        if (n >= k.length && std::memcmp(head, k.magic, k.length) == 0) {
            other = &k;
            return Magic::Other;
        }
    return Magic::Plain;
}

bool EndsTxt(const std::string& name) {
    return name.size() > 4 && LowerAz(name.substr(name.size() - 4)) == ".txt";
}

// The gzip filter with the raw format shows the unpacked bytes as a single entry, so both kinds
// are read by the same header and data calls. The caller frees the result; null means the archive
// could not be opened.
struct archive* OpenArchive(const InputPart& p) {
    struct archive* a = archive_read_new();
    if (p.kind == InputPart::Kind::Gzip) {
        archive_read_support_filter_gzip(a);
        archive_read_support_format_raw(a);
    } else {
        archive_read_support_format_zip(a);
    }
    if (archive_read_open_filename(a, p.path.c_str(), ArchiveBlock) != ARCHIVE_OK) {
        archive_read_free(a);
        return nullptr;
    }
    return a;
}

// The .txt members of a zip archive, in archive order.
bool ZipMembers(const std::string& path, std::vector<InputPart>& parts, std::string& why) {
    InputPart zip{path, path, InputPart::Kind::ZipMember, -1};
    struct archive* a = OpenArchive(zip);
    if (!a) {
        why = path + ": not a readable .zip archive";
        return false;
    }
    struct archive_entry* e = nullptr;
    int index = 0, found = 0, r = ARCHIVE_OK;
    while ((r = archive_read_next_header(a, &e)) == ARCHIVE_OK ||
           (r == ARCHIVE_WARN && e != nullptr)) {
        const char* name = archive_entry_pathname(e);
        if (name && archive_entry_filetype(e) == AE_IFREG && EndsTxt(name)) {
            parts.push_back({path, path + ":" + name, InputPart::Kind::ZipMember, index});
            ++found;
        }
        archive_read_data_skip(a);
        // Entries that are not .txt files count too, because OpenPart finds a member by counting
        // headers: with docs/, a.txt, map.pdf and b.txt the parts get members 1 and 3.
        ++index;
    }
    const std::string error = archive_error_string(a) ? archive_error_string(a) : "";
    archive_read_free(a);
    if (r != ARCHIVE_EOF) {
        why = path + ": damaged .zip archive" + (error.empty() ? "" : " (" + error + ")");
        return false;
    }
    if (found == 0) {
        why = path + ": a .zip archive without a .txt file in it";
        return false;
    }
    return true;
}

// Sends the part's bytes into the socket until the end, an error, or the
// reader going away.
void Unpack(PartStream* s) {
    char buf[ArchiveBlock];
    for (;;) {
        const la_ssize_t n = archive_read_data(s->reader, buf, sizeof buf);
        if (n < 0) {
            const char* e = archive_error_string(s->reader);
            // The worker's error and complete are read only after it has been joined, so they need
            // no lock.
            s->error = e ? e : "cannot unpack";
            break;
        }
        if (n == 0) {
            s->complete = true;
            break;
        }
        size_t done = 0;
        bool gone = false;
        while (done < static_cast<size_t>(n)) {
            const ssize_t w =
                send(s->writeEnd, buf + done, static_cast<size_t>(n) - done, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR)
                continue;
            // The reader closed its end. Neither error nor complete is set, so FinishPart reports
            // no damage, yet the destructor resets a cursor left in mid-member.
            if (w <= 0) {
                gone = true;
                break;
            }
            done += static_cast<size_t>(w);
        }
        if (gone)
            break;
    }
    shutdown(s->writeEnd, SHUT_WR);
}

}  // namespace

bool InputParts(const std::vector<std::string>& files, std::vector<InputPart>& parts,
                std::string& why) {
    for (const std::string& f : files) {
        const OtherKind* other = nullptr;
        switch (Sniff(f, other)) {
            case Magic::Plain: parts.push_back({f, f, InputPart::Kind::Plain, -1}); break;
            case Magic::Gzip: parts.push_back({f, f, InputPart::Kind::Gzip, -1}); break;
            case Magic::Zip:
                if (!ZipMembers(f, parts, why))
                    return false;
                break;
            case Magic::Other:
                why = f + ": " + other->what +
                      "; tws-build reads plain text, .zip and .gz files: unpack it first (" +
                      other->unpack + " " + f + ") and give the text file";
                return false;
        }
    }
    return true;
}

ArchiveCursor::~ArchiveCursor() {
    Reset();
}

void ArchiveCursor::Reset() {
    if (reader)
        archive_read_free(reader);
    reader = nullptr;
    path.clear();
    next = 0;
}

int OpenPart(const InputPart& part, PartStream& s, ArchiveCursor* cursor) {
    if (part.kind == InputPart::Kind::Plain)
        return part.path == "-" ? STDIN_FILENO : open(part.path.c_str(), O_RDONLY | O_CLOEXEC);
    int first = 0;
    // An open reader only goes forward, so it serves a member at or after next in the same file;
    // for anything else the archive is opened afresh.
    const bool onward = cursor && part.kind == InputPart::Kind::ZipMember && cursor->reader &&
                        cursor->path == part.path && cursor->next <= part.member;
    if (onward) {
        s.reader = cursor->reader;
        first = cursor->next;
    } else {
        if (cursor)
            cursor->Reset();
        s.reader = OpenArchive(part);
        if (s.reader && cursor && part.kind == InputPart::Kind::ZipMember) {
            cursor->reader = s.reader;
            cursor->path = part.path;
        }
    }
    // The cursor owns the reader of a zip member. A gzip part's reader stays with the stream,
    // whose destructor frees it.
    if (cursor && s.reader == cursor->reader) {
        s.cursor = cursor;
        // Standing inside the member until it has been read to its end.
        cursor->next = part.member;
    }
    s.member = part.member;
    if (!s.reader) {
        s.error = "damaged archive (it cannot be opened)";
        errno = EIO;
        return -1;
    }
    struct archive_entry* e = nullptr;
    // With next 2 and member 4, entries 2 and 3 are skipped and the reader stops at the data of 4.
    // A gzip part has member -1 and takes its one header through the second condition.
    for (int i = first; i <= part.member || (part.member < 0 && i == 0); ++i) {
        if (archive_read_next_header(s.reader, &e) < ARCHIVE_WARN) {
            const char* why = archive_error_string(s.reader);
            s.error = std::string("damaged archive") + (why ? std::string(" (") + why + ")" : "");
            errno = EIO;
            return -1;
        }
        if (i < part.member)
            archive_read_data_skip(s.reader);
    }
    int ends[2];
    // A socket pair rather than a pipe, because send with MSG_NOSIGNAL and shutdown work only on
    // sockets.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return -1;
    s.writeEnd = ends[1];
    // The worker keeps a reference to s, so s must outlive it; the destructor's join sees to that.
    s.worker = SignalFreeThread([&s] { Unpack(&s); });
    return ends[0];
}

bool FinishPart(PartStream& s, std::string& why) {
    // The worker may be blocked in send while unread text fills the socket, so this join can wait
    // forever unless the text was read to its end or the descriptor closed.
    if (s.worker.joinable())
        s.worker.join();
    if (s.error.empty())
        return true;
    why = "damaged compressed data (" + s.error + ")";
    return false;
}

// The order is shut, join, close: closing first would free the descriptor number for another file
// while the worker may still send to it. The cursor is written to here, so it must outlive the
// stream.
PartStream::~PartStream() {
    // A worker still sending stops: its end is shut.
    if (writeEnd >= 0)
        shutdown(writeEnd, SHUT_RDWR);
    if (worker.joinable())
        worker.join();
    if (writeEnd >= 0)
        close(writeEnd);
    if (cursor) {
        // The next member is reached from here only when this one was read whole.
        if (complete && error.empty())
            cursor->next = member + 1;
        else
            cursor->Reset();
    } else if (reader) {
        archive_read_free(reader);
    }
}

}  // namespace ts
