// What a statement does, as far as its words tell before it runs: whether it gives rows,
// whether it may change the names the catalogue holds.
#pragma once

#include <string>
#include <string_view>

// A guess at whether a statement gives rows, by its first word (SELECT, WITH but not WITH ...
// INSERT / UPDATE / DELETE / MERGE, VALUES, SHOW, PRAGMA but not PRAGMA name = value, EXPLAIN,
// DESCRIBE, DESC, TABLE, CALL, EXEC, EXECUTE) or a RETURNING clause; comments and opening
// parentheses before the first word are passed over.
bool DevuelveFilas(std::string_view sentencia);

// Whether running `sql` may have changed the names the catalogue holds: it holds a CREATE,
// ALTER, DROP or RENAME (also inside a routine's body or a string run as a statement), or
// attaches, detaches or changes the database in use.
bool CambiaEsquema(std::string_view sql);

// The text with the plain letters a to z upper-cased; accented letters and every other byte
// stay as they are (UTF-8 passes through unchanged).
std::string MayusculasAscii(std::string_view texto);
