// Texts as automation passes them: UTF-8, the way this layer carries what the platform's
// automation carries as UTF-16 strings. A server receiving bytes that are not UTF-8 would put
// them into its documents unchanged and damage them, so callers make texts valid first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace automation {

// What the first byte of a well-formed UTF-8 sequence says: how many bytes follow it, and the
// range the next one falls in (the bytes after that are 0x80-0xBF). The one statement of the
// rule (no overlong forms, no surrogates, nothing past U+10FFFF) for every reader of UTF-8 in
// the program, whole or a block at a time. False for a byte that begins no sequence.
struct Utf8Lead {
    int following = 0;
    unsigned char low = 0x80, high = 0xBF;
};
inline bool utf8Lead(unsigned char b, Utf8Lead& lead) {
    lead = Utf8Lead{};
    if (b < 0x80) return true;
    if (b >= 0xC2 && b <= 0xDF) {
        lead.following = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
        lead.following = 2;
        if (b == 0xE0) lead.low = 0xA0;   // no overlong forms
        if (b == 0xED) lead.high = 0x9F;  // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        lead.following = 3;
        if (b == 0xF0) lead.low = 0x90;   // no overlong forms
        if (b == 0xF4) lead.high = 0x8F;  // nothing past U+10FFFF
    } else {
        return false;
    }
    return true;
}

// Whether the bytes are well-formed UTF-8 (no overlong forms, no surrogates, nothing past
// U+10FFFF).
bool isUtf8(std::string_view text);

// The text as the toolkit decodes it for display: well-formed UTF-8 unchanged; otherwise
// every byte that does not begin a well-formed sequence becomes U+FFFD, so "caf\xE9" reads
// "caf\uFFFD" here exactly as the result list shows it.
std::string toValidUtf8(std::string_view text);

// The length of a valid UTF-8 text in UTF-16 units, the characters a spreadsheet cell counts:
// one per character, two for a character beyond U+FFFF.
std::size_t utf16Length(std::string_view utf8);

// The bytes of the longest beginning of a valid UTF-8 text that holds at most `units`
// UTF-16 units; a character is never cut.
std::size_t utf16Prefix(std::string_view utf8, std::size_t units);

}  // namespace automation
