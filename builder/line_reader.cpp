/*
 * Reads a descriptor in chunks and hands out its text line by line, as UTF-8. After StartLines,
 * NextLine is called until it is false; it looks for a line feed in r.text and asks Fill for more
 * when there is none. Fill appends the bytes directly, or through r.pending and Convert when the
 * input opened with a UTF-16 mark. A failed read ends the lines as the end of input does, so only
 * readErrno tells the two apart.
 */
#include "builder/line_reader.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/unique_fd.h"

namespace ts {

namespace {

constexpr size_t ChunkBytes = 64 * 1024;
const iconv_t NoConverter = reinterpret_cast<iconv_t>(-1);

// Converts what of pending is whole characters into text.
void Convert(LineReader& r, bool last) {
    char out[4 * ChunkBytes];
    char* in = r.pending.data();
    size_t inLeft = r.pending.size();
    while (inLeft > 0) {
        char* o = out;
        size_t outLeft = sizeof out;
        const size_t done = iconv(r.converter, &in, &inLeft, &o, &outLeft);
        r.text.append(out, o - out);
        if (done != static_cast<size_t>(-1))
            continue;
        // The output buffer is full but already emptied into r.text, so the conversion goes on
        // from where it stopped.
        if (errno == E2BIG)
            continue;
        if (errno == EINVAL && !last)
            break;  // a character cut at the chunk's end: wait for the rest
        // A malformed unit (or a cut one at the very end) is a replacement character.
        r.text += "\xEF\xBF\xBD";
        // Two bytes are one UTF-16 unit, so the units after it stay aligned.
        const size_t skip = inLeft >= 2 ? 2 : inLeft;
        in += skip;
        inLeft -= skip;
    }
    // Keeps the unconverted tail: of 5 bytes with 1 left over, the first 4 go.
    r.pending.erase(0, r.pending.size() - inLeft);
}

// Reads one more chunk; false at the end of the input.
bool Fill(LineReader& r) {
    if (r.atEnd)
        return false;
    char buf[ChunkBytes];
    const ssize_t got = ReadRetrying(r.fd, buf, sizeof buf);
    if (got < 0)
        r.readErrno = errno;
    if (got <= 0) {
        r.atEnd = true;
        if (r.converter != NoConverter && !r.pending.empty())
            Convert(r, true);
        // The last conversion may have added text, so NextLine must search once more.
        return !r.text.empty() && r.pos < r.text.size();
    }
    std::string_view bytes(buf, static_cast<size_t>(got));
    if (!r.started) {
        r.started = true;
        const char* from = nullptr;
        if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE')
            from = "UTF-16LE";
        else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF')
            from = "UTF-16BE";
        if (from) {
            r.converter = iconv_open("UTF-8", from);
            if (r.converter != NoConverter) {
                r.encoding = from;
                bytes.remove_prefix(2);
            }
        }
    }
    if (r.converter == NoConverter) {
        r.text.append(bytes);
    } else {
        r.pending.append(bytes);
        Convert(r, false);
    }
    return true;
}

}  // namespace

LineReader::~LineReader() {
    if (converter != NoConverter)
        iconv_close(converter);
}

void StartLines(LineReader& r, int fd) {
    // The descriptor is not closed by the reader; that stays with the caller.
    r.fd = fd;
}

bool NextLine(LineReader& r, std::string& line, bool& tooLong) {
    tooLong = false;
    line.clear();
    r.passedOver = 0;
    if (r.endless)
        return false;
    for (;;) {
        const size_t nl = r.text.find('\n', r.pos);
        if (nl != std::string::npos) {
            if (!tooLong && nl - r.pos <= MaxLineBytes)
                line.assign(r.text, r.pos, nl - r.pos);
            else
                tooLong = true;
            r.pos = nl + 1;
            return true;
        }
        if (r.text.size() - r.pos > MaxLineBytes) {
            // Too long to keep: pass over the rest of it, up to a bound.
            tooLong = true;
            r.passedOver += r.text.size() - r.pos;
            r.text.clear();
            r.pos = 0;
            // This call still reports the line as too long; the next one returns false.
            if (r.passedOver > EndlessLineBytes) {
                r.endless = true;
                return true;
            }
        } else if (r.pos > 0) {
            // Lines already handed out are dropped before more is read, which keeps the text held
            // bounded.
            r.text.erase(0, r.pos);
            r.pos = 0;
        }
        if (!Fill(r)) {
            // The last line may lack a line feed. It is handed out once, and the next call finds
            // nothing left.
            if (r.pos < r.text.size()) {
                if (!tooLong)
                    line.assign(r.text, r.pos, std::string::npos);
                r.pos = r.text.size();
                return true;
            }
            return tooLong;
        }
    }
}

}  // namespace ts
