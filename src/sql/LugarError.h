// Where an engine's error text says the error is in the statement that failed.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

// A place in a statement's text, in bytes of its UTF-8.
struct LugarError {
    size_t posicion = 0;
    size_t largo = 1;
};

// The place the error text `error` names in `sentencia`, as each engine writes it:
// Firebird "line N, column M"; "at character N" (PostgreSQL's own count of characters, and
// SQLite's place as the engine layer gives it; the mark covers the first word of the token
// quoted beside it when the place begins with that word), or `at or near "x"` (after "LINE n:" when given; an
// empty token is the end of the input); MariaDB/MySQL "near 'x' at line N"; SQLite `near "x"`. A quoted token
// is looked for in the statement (ASCII letters of any case, from the line named when there is one); the mark
// covers its first word, or when the whole is not found, its first word is looked for alone. Nothing when the
// text names no place, or one beyond the statement's end (the end itself is a place: the statement was cut
// short).
std::optional<LugarError> LugarDelError(std::string_view error, std::string_view sentencia);
