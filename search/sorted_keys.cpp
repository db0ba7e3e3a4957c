// The walks over the name index's sorted keys (the layout in
// search/name_index.h): all of them, those near a key, those spelled one of
// a few ways, those that begin with a prefix. Each reads the top directory,
// then only the pages and blocks where a key it wants can fall.
#include "search/name_index.h"

#include <sys/types.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "common/unique_fd.h"
#include "records/file_stamp.h"

namespace ts {

namespace {

// No top directory or page is larger than this (a key and three words a page).
constexpr int64_t LargestDirectory = int64_t{1} << 26;
constexpr int64_t LargestPage = int64_t{1} << 20;

uint64_t GetInt(const unsigned char* p, int bytes) {
    uint64_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

namespace {

// A walk forward over the sorted keys, a page of the directory and a block
// read when the walk reaches them; every key is checked to come after the
// one before, every block to begin with the key its page says, every page
// with the key the top directory says.
struct KeyWalk {
    struct Block {
        std::string_view first;  // in the bytes of the top, or of the page read
        int64_t end = 0;  // the pages': where it ends; the top's: where the page ends
        uint64_t check = 0;
        int64_t begin = 0;  // the top's: where the page's first block begins
    };
    explicit KeyWalk(NameIndex& i) : index(i) {}
    NameIndex& index;
    std::vector<Block> pages, blocks;  // the top directory; the blocks of the page read
    std::string topBytes, pageBytes;
    int64_t pagesAt = 0, blocksAt = 0, blocksSize = 0;
    size_t page = 0, current = 0;
    bool pageLoaded = false, loaded = false, failed = false, keepsBlocks = false;
    std::string bytes, last;
    size_t at = 0;

    // The entries of a directory's bytes (the top's or a page's) into out;
    // false when they do not fit, begin before begin or end past limit.
    static bool Entries(const std::string& d, bool top, int64_t begin, int64_t limit,
                        std::vector<Block>& out) {
        out.clear();
        const auto* p = reinterpret_cast<const unsigned char*>(d.data());
        const size_t words = top ? 24 : 16;
        for (size_t i = 0; i < d.size();) {
            const size_t n = p[i];
            if (d.size() - i < 1 + n + words)
                return false;
            Block b{std::string_view(d).substr(i + 1, n), static_cast<int64_t>(GetInt(p + i + 1 + n, 8)),
                    GetInt(p + i + 1 + n + 8, 8),
                    top ? static_cast<int64_t>(GetInt(p + i + 1 + n + 16, 8)) : 0};
            const int64_t from = out.empty() ? begin : out.back().end;
            if (b.end <= from || b.end > limit || (!out.empty() && b.first <= out.back().first))
                return false;
            out.push_back(b);
            i += 1 + n + words;
        }
        return !out.empty();
    }
    bool Open() {
        unsigned char h[16];
        if (PreadFully(index.fd.Get(), h, 16, index.keysAt) != 16)
            return false;
        const auto length = static_cast<int64_t>(GetInt(h, 8));
        if (length < 0 || length > LargestDirectory || length > index.size - index.keysAt - 16)
            return false;
        std::string& d = topBytes;
        d.assign(static_cast<size_t>(length), '\0');
        if (PreadFully(index.fd.Get(), d.data(), d.size(), index.keysAt + 16) !=
                static_cast<ssize_t>(d.size()) ||
            BytesCheck(d.data(), d.size()) != GetInt(h + 8, 8))
            return false;
        index.bytesRead += 16 + length;
        pagesAt = index.keysAt + 16 + length;
        if (!Entries(d, true, 0, index.size - pagesAt, pages))
            return false;
        blocksAt = pagesAt + pages.back().end;
        blocksSize = index.size - blocksAt;
        // Each page's blocks begin where the page before's might end.
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i].begin < 0 || pages[i].begin >= blocksSize ||
                (i > 0 && pages[i].begin <= pages[i - 1].begin))
                return false;
        return true;
    }
    bool LoadPage(size_t p) {
        if (pageLoaded && page == p)
            return true;
        const int64_t begin = p == 0 ? 0 : pages[p - 1].end;
        if (pages[p].end - begin > LargestPage) {
            failed = true;
            pageLoaded = false;
            return false;
        }
        std::string& d = pageBytes;
        d.assign(static_cast<size_t>(pages[p].end - begin), '\0');
        if (PreadFully(index.fd.Get(), d.data(), d.size(), pagesAt + begin) !=
                static_cast<ssize_t>(d.size()) ||
            BytesCheck(d.data(), d.size()) != pages[p].check ||
            !Entries(d, false, pages[p].begin,
                     p + 1 < pages.size() ? pages[p + 1].begin : blocksSize, blocks) ||
            blocks.front().first != pages[p].first ||
            (p + 1 < pages.size() && blocks.back().first >= pages[p + 1].first)) {
            failed = true;
            pageLoaded = false;
            return false;
        }
        index.bytesRead += static_cast<int64_t>(d.size());
        page = p;
        pageLoaded = true;
        loaded = false;
        return true;
    }
    // The blocks read and found good (their page and number, and where
    // their bytes stand in held), for the walks that come back to a block.
    struct Held {
        size_t page, number, at, size;
    };
    std::vector<Held> good;
    std::string held;
    bool Load(size_t b) {
        for (const Held& h : good)
            if (h.page == page && h.number == b) {
                bytes.assign(held, h.at, h.size);
                current = b;
                loaded = true;
                at = 0;
                return true;
            }
        const int64_t begin = b == 0 ? pages[page].begin : blocks[b - 1].end;
        bytes.assign(static_cast<size_t>(blocks[b].end - begin), '\0');
        if (PreadFully(index.fd.Get(), bytes.data(), bytes.size(), blocksAt + begin) !=
                static_cast<ssize_t>(bytes.size()) ||
            BytesCheck(bytes.data(), bytes.size()) != blocks[b].check ||
            static_cast<size_t>(static_cast<unsigned char>(bytes[0])) + 1 > bytes.size() ||
            std::string_view(bytes).substr(1, static_cast<unsigned char>(bytes[0])) != blocks[b].first) {
            failed = true;
            return false;
        }
        index.bytesRead += static_cast<int64_t>(bytes.size());
        if (keepsBlocks) {
            good.push_back({page, b, held.size(), bytes.size()});
            held += bytes;
        }
        current = b;
        loaded = true;
        at = 0;
        return true;
    }
    // The next key; false at the end, or when a block does not fit.
    bool Next(std::string& key) {
        for (;;) {
            if (loaded && at < bytes.size()) {
                const size_t n = static_cast<unsigned char>(bytes[at]);
                if (bytes.size() - at < 1 + n) {
                    failed = true;
                    return false;
                }
                key.assign(bytes, at + 1, n);
                at += 1 + n;
                if (!last.empty() && key <= last) {
                    failed = true;
                    return false;
                }
                last = key;
                return true;
            }
            if (!pageLoaded && !LoadPage(0))
                return false;
            if (!loaded || current + 1 < blocks.size()) {
                if (!Load(loaded ? current + 1 : 0))
                    return false;
                continue;
            }
            if (page + 1 >= pages.size() || !LoadPage(page + 1) || !Load(0))
                return false;
        }
    }
    // Back to the beginning, for another walk over the keys.
    void Rewind() {
        at = 0;
        last.clear();
    }
    // On to the first key at or after target (after a Rewind, any target).
    void Seek(const std::string& target) {
        auto firstAfter = [&](const std::vector<Block>& in) {
            const auto it = std::upper_bound(in.begin(), in.end(), target,
                                             [](const std::string& t, const Block& b) { return t < b.first; });
            return it == in.begin() ? size_t{0} : static_cast<size_t>(it - in.begin()) - 1;
        };
        if (!LoadPage(firstAfter(pages)))
            return;
        const size_t b = firstAfter(blocks);
        if ((!loaded || b != current) && !Load(b))
            return;
        while (at < bytes.size()) {
            const size_t n = static_cast<unsigned char>(bytes[at]);
            if (bytes.size() - at < 1 + n ||
                std::string_view(bytes).substr(at + 1, n) >= std::string_view(target))
                return;
            at += 1 + n;
        }
    }
};

// The smallest text after every text that begins with prefix; empty when
// there is none.
std::string After(std::string prefix) {
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
    if (!prefix.empty())
        prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

// The row of the edit table for one more letter of a key, as EditDistance
// makes it; the smallest value of the row.
int NextRow(const int* back2, const int* back1, int* row, int i, const std::string& key,
            std::string_view query) {
    const int m = static_cast<int>(query.size());
    row[0] = i;
    int best = row[0];
    for (int j = 1; j <= m; ++j) {
        const int cost = key[i - 1] == query[j - 1] ? 0 : 1;
        int v = std::min({back1[j] + 1, row[j - 1] + 1, back1[j - 1] + cost});
        if (i > 1 && j > 1 && key[i - 1] == query[j - 2] && key[i - 2] == query[j - 1])
            v = std::min(v, back2[j - 2] + 1);
        row[j] = v;
        best = std::min(best, v);
    }
    return best;
}

// The least text after every key that begins with prefix (whose last
// letter took the table's smallest value past limit) that may begin a key
// within the limit; empty when there is none. A letter the query does not
// hold makes the same row whatever letter it is, the largest a letter can
// make, so that only the query's letters (and a blank, where blanks that end
// a key are not measured) can stand in the last letter's place.
std::string NextViable(const std::string& prefix, const std::vector<int>& rows, size_t width,
                       std::string_view query, int limit, bool trimmed) {
    const size_t i = prefix.size();
    std::string letters(query);
    if (trimmed)
        letters.push_back(' ');
    std::sort(letters.begin(), letters.end(), [](char a, char b) {
        return static_cast<unsigned char>(a) < static_cast<unsigned char>(b);
    });
    std::string tried(prefix);
    std::vector<int> row(width);
    for (size_t n = 0; n < letters.size(); ++n) {
        const char c = letters[n];
        if ((n > 0 && c == letters[n - 1]) ||
            static_cast<unsigned char>(c) <= static_cast<unsigned char>(prefix.back()))
            continue;
        tried.back() = c;
        const int* back2 = i >= 2 ? &rows[(i - 2) * width] : nullptr;
        if ((trimmed && c == ' ') ||
            NextRow(back2, &rows[(i - 1) * width], row.data(), static_cast<int>(i), tried, query) <=
                limit)
            return tried;
    }
    tried.pop_back();
    return After(tried);
}

}  // namespace

bool AllKeys(NameIndex& index, std::vector<std::string>& out) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    std::string key;
    while (walk.Next(key)) out.push_back(key);
    return !walk.failed;
}

bool KeysNear(NameIndex& index, std::string_view query, int limit, std::vector<std::string>& out,
              bool trimmed) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    const size_t width = query.size() + 1;
    // rows holds the table's rows for the letters of prefix, one a letter.
    std::vector<int> rows(width);
    for (size_t j = 0; j < width; ++j) rows[j] = static_cast<int>(j);
    std::string prefix, key;
    bool more = walk.Next(key);
    while (more && !walk.failed) {
        size_t common = 0;
        while (common < prefix.size() && common < key.size() && prefix[common] == key[common]) ++common;
        prefix.resize(common);
        rows.resize((common + 1) * width);
        bool tooFar = false;
        for (size_t i = common + 1; i <= key.size() && !tooFar; ++i) {
            rows.resize((i + 1) * width);
            const int* back2 = i >= 2 ? &rows[(i - 2) * width] : nullptr;
            // Blanks that may end the key are measured as none.
            tooFar = NextRow(back2, &rows[(i - 1) * width], &rows[i * width], static_cast<int>(i),
                             key, query) > limit &&
                     !(trimmed && key[i - 1] == ' ');
            prefix.push_back(key[i - 1]);
        }
        if (tooFar) {
            // No key that begins so can come within the limit: on to the
            // next that may.
            const std::string next = NextViable(prefix, rows, width, query, limit, trimmed);
            if (next.empty())
                break;
            walk.Seek(next);
        } else {
            size_t end = key.size();
            while (trimmed && end > 0 && key[end - 1] == ' ') --end;
            if (std::abs(static_cast<int>(end) - static_cast<int>(query.size())) <= limit &&
                rows[end * width + query.size()] <= limit)
                out.push_back(key);
        }
        more = walk.Next(key);
    }
    return !walk.failed;
}

namespace {

// The walk's keys that are spelled, once the bytes of skipped are left out
// of them, into out: a key that cannot begin a spelling sends the walk on
// to the next key that may.
void SpelledKeys(KeyWalk& walk, const std::string& spelled, std::string_view skipped,
                 std::vector<std::string>& out) {
    std::string key, next;
    while (!walk.failed && walk.Next(key)) {
        size_t i = 0, j = 0;
        for (; i < key.size(); ++i) {
            if (skipped.find(key[i]) != std::string_view::npos)
                continue;
            if (j < spelled.size() && key[i] == spelled[j]) {
                ++j;
                continue;
            }
            break;
        }
        if (i == key.size()) {
            if (j == spelled.size())
                out.push_back(key);
            continue;
        }
        // The least byte after key[i] that may stand there.
        const auto here = static_cast<unsigned char>(key[i]);
        int least = 256;
        for (const char c : skipped)
            if (static_cast<unsigned char>(c) > here)
                least = std::min(least, static_cast<int>(static_cast<unsigned char>(c)));
        if (j < spelled.size() && static_cast<unsigned char>(spelled[j]) > here)
            least = std::min(least, static_cast<int>(static_cast<unsigned char>(spelled[j])));
        next.assign(key, 0, i);
        if (least < 256)
            next.push_back(static_cast<char>(least));
        else
            next = After(next);
        if (next.empty())
            return;
        walk.Seek(next);
    }
}

}  // namespace

bool KeysSpelled(NameIndex& index, const std::vector<std::string>& spellings,
                 std::string_view skipped, std::vector<std::string>& out) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    walk.keepsBlocks = true;
    for (const std::string& spelled : spellings) {
        walk.Rewind();
        walk.Seek(std::string());
        SpelledKeys(walk, spelled, skipped, out);
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return !walk.failed;
}

bool KeysBeginning(NameIndex& index, std::string_view prefix, std::vector<std::string>& out) {
    out.clear();
    KeyWalk walk(index);
    if (!index.fits || !walk.Open())
        return false;
    walk.Seek(std::string(prefix));
    std::string key;
    while (walk.Next(key) && key.compare(0, prefix.size(), prefix) == 0) out.push_back(key);
    return !walk.failed;
}

}  // namespace ts
