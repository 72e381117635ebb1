// Texts as automation passes them: UTF-8, the way this layer carries what the platform's
// automation carries as UTF-16 strings. A server receiving bytes that are not UTF-8 would put
// them into its documents unchanged and damage them, so callers make texts valid first.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace automation {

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
