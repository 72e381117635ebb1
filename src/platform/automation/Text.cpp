/*
 * Checks, repairs and measures UTF-8 text. Validation and repair share one scanner, which takes
 * its byte ranges from utf8Lead; the two UTF-16 functions only look at lead bytes and so rely on
 * text that is already valid.
 */
#include "platform/automation/Text.h"

namespace automation {
namespace {

// The length of the well-formed sequence that begins at text[i], or 0 when none does.
std::size_t sequenceAt(std::string_view text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char b = byte(i);
    if (b < 0x80) return 1;
    Utf8Lead lead;
    if (!utf8Lead(b, lead)) return 0;
    const auto length = static_cast<std::size_t>(lead.following) + 1;
    const unsigned char low = lead.low, high = lead.high;
    // Must come before the reads below; a sequence cut off by the end of the text counts as
    // malformed.
    if (i + length > text.size()) return 0;
    // The lead byte narrows this range: E0 80 80 fails here because E0 needs at least A0 next.
    if (byte(i + 1) < low || byte(i + 1) > high) return 0;
    for (std::size_t k = 2; k < length; ++k)
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
    return length;
}

// The first byte that does not begin a well-formed sequence, or text.size().
std::size_t firstInvalid(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size()) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            ++i;
            continue;
        }
        const std::size_t n = sequenceAt(text, i);
        if (n == 0) return i;
        i += n;
    }
    return i;
}

}  // namespace

bool isUtf8(std::string_view text) {
    return firstInvalid(text) == text.size();
}

std::string toValidUtf8(std::string_view text) {
    std::size_t i = firstInvalid(text);
    if (i == text.size()) return std::string(text);
    std::string out;
    out.reserve(text.size() + 8);
    out.append(text.substr(0, i));
    while (i < text.size()) {
        const std::size_t n = sequenceAt(text, i);
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            // Only one byte is skipped, so the bytes after it are examined afresh: E2 82 41 gives
            // two replacement characters and then "A".
            ++i;
        } else {
            out.append(text.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::size_t utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (unsigned char b : utf8) {
        if ((b & 0xC0) != 0x80) ++units;  // a character begins
        if (b >= 0xF0) ++units;           // one beyond U+FFFF takes two units
    }
    return units;
}

std::size_t utf16Prefix(std::string_view utf8, std::size_t units) {
    std::size_t used = 0;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if ((b & 0xC0) == 0x80) continue;
        const std::size_t width = b >= 0xF0 ? 2 : 1;
        // Here i is a lead byte, so the cut falls between characters: "a" followed by U+1F600 with
        // units 2 returns 1, since 1 + 2 exceeds 2.
        if (used + width > units) return i;
        used += width;
    }
    return utf8.size();
}

}  // namespace automation
