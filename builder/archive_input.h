#pragma once
// The inputs of tws-build as the USGS ships them: a plain text file, a .gz
// file, or a .zip archive whose every .txt member is read as a GNIS file of
// its own (with its own header), in archive order. The kind is told by the
// first bytes, not the name. A file of another compressed kind (bzip2, xz,
// 7z, rar, zstd, compress) is refused with what it is and how to unpack it.
#include <string>
#include <thread>
#include <vector>

struct archive;

namespace ts {

// One text file to read: a whole file, or one member of an archive.
struct InputPart {
    std::string path;   // the file named on the command line ("-": standard input)
    std::string label;  // what messages call it: the path, or path:member
    enum class Kind { Plain, Gzip, ZipMember } kind = Kind::Plain;
    int member = -1;  // ZipMember: its place among the archive's entries
};

// The parts of each file, in order; false with the reason for a file that
// cannot be read as text (another compressed kind, a .zip without a .txt
// member, a damaged archive). Files that cannot be opened are left to the
// caller, as plain parts, to say so.
bool InputParts(const std::vector<std::string>& files, std::vector<InputPart>& parts,
                std::string& why);

// A zip archive kept open from one member to the next: the members of a
// file are read in one pass through it, not each from the archive's start
// (ten thousand members would cost ten thousand passes).
struct ArchiveCursor {
    ::archive* reader = nullptr;
    std::string path;
    int next = 0;  // the entry the reader stands before
    ArchiveCursor() = default;
    ArchiveCursor(const ArchiveCursor&) = delete;
    ArchiveCursor& operator=(const ArchiveCursor&) = delete;
    ~ArchiveCursor();
    void Reset();
};

// Unpacks a compressed part into a socket the text is read from, on a
// thread of its own; ends the thread when it goes.
struct PartStream {
    ::archive* reader = nullptr;
    ArchiveCursor* cursor = nullptr;  // when set, the reader is the cursor's
    int member = -1;
    bool complete = false;  // the worker read the part to its end
    int writeEnd = -1;
    std::thread worker;
    std::string error;  // set by the worker when the archive could not be read to its end
    PartStream() = default;
    PartStream(const PartStream&) = delete;
    PartStream& operator=(const PartStream&) = delete;
    ~PartStream();
};

// A descriptor to read the part's text from (the caller closes it; standard
// input for "-"); -1 with errno set when it cannot be opened. With a cursor,
// a zip member after the one read before it in the same file is reached
// from there.
int OpenPart(const InputPart& part, PartStream& stream, ArchiveCursor* cursor = nullptr);

// After the text has been read to its end: false with the reason when the
// archive was damaged (a cut or corrupt member).
bool FinishPart(PartStream& stream, std::string& why);

}  // namespace ts
