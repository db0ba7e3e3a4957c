#pragma once
// Lines of a GNIS text file with bounded memory: UTF-8 (with or without a byte
// order mark) as it is, UTF-16 LE or BE with a byte order mark converted to
// UTF-8. A line longer than MaxLineBytes is passed over, not kept; one longer
// than EndlessLineBytes (a device or a stream without line feeds) ends the
// reading, with endless set: no GNIS text has such a line.
#include <iconv.h>

#include <cstddef>
#include <string>

namespace ts {

constexpr size_t MaxLineBytes = 64 * 1024;
constexpr size_t EndlessLineBytes = 16 * 1024 * 1024;

struct LineReader {
    int fd = -1;
    bool atEnd = false;
    bool started = false;
    int readErrno = 0;  // the system's error of a failed read; 0: none
    std::string encoding = "UTF-8";
    iconv_t converter = reinterpret_cast<iconv_t>(-1);
    std::string pending;  // raw bytes not yet converted
    std::string text;     // UTF-8 text not yet handed out
    size_t pos = 0;
    size_t passedOver = 0;  // bytes of the line being passed over
    bool endless = false;   // a line past EndlessLineBytes ended the reading

    LineReader() = default;
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;
    ~LineReader();
};

void StartLines(LineReader& r, int fd);
// The next line without its line feed; false at the end of the input. A line
// too long to keep comes back empty with tooLong set.
bool NextLine(LineReader& r, std::string& line, bool& tooLong);

}  // namespace ts
