// Cutting a script into the statements it holds.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The statements of a script, in order. A semicolon ends a statement, except inside a
// string literal ('...', '' being a quote), a double-quoted name ("..."), a bracketed name
// ([...]), a "--" comment (to the end of the line) or a "/* */" comment. Tabs, line breaks and every other
// character are part of the statement as typed; a statement comes back untrimmed, and one
// of no characters at all (as between ";;") is left out. Blank ones are left to the caller
// (SentenciaVacia).
//
// A statement whose first character other than white space (codes 0 to 32) is a double
// quote is a quoted statement: it is the text after that quote up to the next double quote
// that is not doubled, with "" standing for one quote and semicolons part of the text; the
// white space before the opening quote is dropped. Text right after the closing quote
// begins the next statement. A quote, literal or comment left open runs to the end of the
// text. Bytes are taken as they come (UTF-8 passes through unchanged). Linear in the size
// of the text.
std::vector<std::string> SepararSentencias(std::string_view texto);

// True when nothing is left of the statement once characters of codes 0 to 32 (spaces and
// control characters) are removed from both ends.
bool SentenciaVacia(std::string_view sentencia);
