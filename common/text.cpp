/*
 * Reads typed numbers and checks, trims, pads and changes the case of text, byte by byte and
 * without regard to the locale.
 */
#include "common/text.h"

namespace ts {

int64_t LenientNumber(std::string_view text) {
    // Below Limit, ten times the value plus 9 still fits. From there on further digits are read
    // but dropped, so the value stops growing short of INT64_MAX.
    constexpr int64_t Limit = INT64_MAX / 10 - 10;
    size_t i = 0;
    auto skipBlanks = [&] {
        while (i < text.size() && text[i] == ' ') ++i;
    };
    skipBlanks();
    bool negative = false;
    if (i < text.size() && text[i] == '-') {
        negative = true;
        ++i;
    }
    int64_t value = 0;
    for (;;) {
        // Blanks may stand between digits too: " - 1 2x3" gives -12.
        skipBlanks();
        if (i >= text.size() || text[i] < '0' || text[i] > '9')
            break;
        if (value < Limit)
            value = value * 10 + (text[i] - '0');
        ++i;
    }
    return negative ? -value : value;
}

std::string UpperAz(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    return out;
}

std::string LowerAz(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + 32);
    return out;
}

bool AllDigits(std::string_view text) {
    if (text.empty())
        return false;
    for (char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

std::string TrimBlanks(std::string_view text) {
    size_t b = text.find_first_not_of(' ');
    if (b == std::string_view::npos)
        return {};
    size_t e = text.find_last_not_of(' ');
    return std::string(text.substr(b, e - b + 1));
}

// Width counts bytes: "Ohio" at 6 gains two blanks, at 2 it becomes "Oh".
std::string PadTo(std::string_view text, size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

std::string Digits(int64_t n) {
    return std::to_string(n);
}

bool PlainDecimal(std::string_view text) {
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        text.remove_prefix(1);
    const size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    // AllDigits refuses an empty text, so either side of the point may be empty, but not both:
    // "-.5" and "5." pass, "." and "-" do not. A second point falls into the fraction and fails
    // there.
    return whole.size() + fraction.size() > 0 && (whole.empty() || AllDigits(whole)) &&
           (fraction.empty() || AllDigits(fraction));
}

}  // namespace ts
