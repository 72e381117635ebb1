// Checks that an Access database file (.mdb, .accdb) can be read whole before the MDB Tools
// driver opens it. That driver opens any file and treats a page it cannot read as the end of
// a table, so an empty file, another kind of file or a copy cut short would otherwise open
// and answer queries with fewer rows and no error.
#pragma once

#include <string>

namespace accessfile {

// Why the file cannot be read as a whole Access database, in Spanish; empty when it can.
// Looked at: the Jet/ACE signature of the first page, a length of whole pages, the system
// catalog, and for every local table its definition pages, its usage map and the data pages
// that map lists, and the first page of each of its indexes, all against the file's length.
std::string ProblemOf(const std::string& file);

}  // namespace accessfile
