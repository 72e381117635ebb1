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
//
// MDB Tools crashes on some damaged files and loops allocating on others, so the reading runs
// in a child process of its own, with a limit on its memory and on its time: a file whose
// reading does not end normally within them is refused with a message of its own, and the
// calling process goes on whatever the file holds.
std::string ProblemOf(const std::string& file);

// The same reading done in this process, without limits: what the child process runs.
std::string ProblemReadHere(const std::string& file);

// The limits of the child process. The defaults suit any Access file (at most 2 GB): the
// reading keeps a few pages and the catalog in memory.
struct Limits {
    int seconds = 15;                         // wall-clock time, from start to answer
    unsigned long long bytes = 512ull << 20;  // address space added to what the process has
};
Limits CurrentLimits();
// For tests: smaller limits make a runaway reading end sooner. Returns the previous ones.
Limits SetLimits(const Limits& limits);

}  // namespace accessfile
