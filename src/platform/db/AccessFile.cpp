#include "platform/db/AccessFile.h"

#include <fcntl.h>
// glib first: mdbtools.h would otherwise include it inside its extern "C" block.
#include <glib.h>
#include <mdbtools.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace accessfile {

namespace {

// The first bytes of every Jet (.mdb) and ACE (.accdb) database, then the engine's version
// byte: 0 is Jet 3 with pages of 2 KB, every later version uses 4 KB pages.
constexpr unsigned char kMagic[4] = {0x00, 0x01, 0x00, 0x00};
constexpr char kJet[] = "Standard Jet DB";
constexpr char kAce[] = "Standard ACE DB";
constexpr long kVersionOffset = 0x14;
constexpr unsigned long kCatalogPage = 2;  // MSysObjects, the table of all objects
// Guard against a damaged chain of definition pages that loops.
constexpr int kMaxDefinitionPages = 4096;

struct CloseHandle {
    void operator()(MdbHandle* h) const noexcept { mdb_close(h); }
};
struct FreeTable {
    void operator()(MdbTableDef* t) const noexcept { mdb_free_tabledef(t); }
};
using TablePtr = std::unique_ptr<MdbTableDef, FreeTable>;

class Checker {
public:
    Checker(MdbHandle* mdb, unsigned long pages) : mdb_(mdb), pages_(pages) {}

    // Empty when every page the table's rows are read from lies inside the file.
    std::string Table(MdbCatalogEntry& entry) {
        const std::string name = entry.object_name;
        if (!Inside(entry.table_pg))
            return Outside("la definición de la tabla «" + name + "»", entry.table_pg);

        // The definition, possibly over several pages linked by the next page's number.
        std::set<unsigned long> seen;
        unsigned long page = entry.table_pg;
        for (int i = 0; page != 0 && i < kMaxDefinitionPages && seen.insert(page).second; ++i) {
            if (!Inside(page)) return Outside("la definición de la tabla «" + name + "»", page);
            if (mdb_read_pg(mdb_, page) != mdb_->fmt->pg_size) return Unreadable(page);
            // A page that is no table definition gives the driver an error of its own when
            // the table is queried, never a short result: nothing to look at here.
            if (i == 0 && mdb_->pg_buf[0] != 0x02) return {};
            page = static_cast<unsigned long>(mdb_get_int32(mdb_->pg_buf, 4));
        }

        // The row holding the usage map (the list of the table's data pages).
        if (mdb_read_pg(mdb_, entry.table_pg) != mdb_->fmt->pg_size) return Unreadable(entry.table_pg);
        const auto mapRow =
            static_cast<unsigned long>(mdb_get_int32(mdb_->pg_buf, mdb_->fmt->tab_usage_map_offset));
        if (!Inside(mapRow >> 8))
            return Outside("el mapa de páginas de la tabla «" + name + "»", mapRow >> 8);

        TablePtr table(mdb_read_table(&entry));
        if (!table || !table->usage_map || table->map_sz < 1) return {};
        unsigned char* map = table->usage_map;
        const auto mapSize = static_cast<unsigned int>(table->map_sz);
        if (map[0] == 1) {
            // The map lists pages that are bitmaps of the data pages.
            for (unsigned int at = 1; at + 4 <= mapSize; at += 4) {
                const auto bitmap = static_cast<unsigned long>(mdb_get_int32(map, static_cast<int>(at)));
                if (bitmap != 0 && !Inside(bitmap))
                    return Outside("el mapa de páginas de la tabla «" + name + "»", bitmap);
            }
        }
        if (map[0] == 0 || map[0] == 1) {
            guint32 last = 0;
            for (;;) {
                const gint32 next = mdb_map_find_next(mdb_, map, mapSize, last);
                if (next < 0) return "No se pudo leer el mapa de páginas de la tabla «" + name + "».";
                if (next == 0 || static_cast<guint32>(next) <= last) break;
                if (!Inside(static_cast<unsigned long>(next)))
                    return Outside("los datos de la tabla «" + name + "»", static_cast<unsigned long>(next));
                last = static_cast<guint32>(next);
            }
        }

        if (!mdb_read_columns(table.get())) return {};
        // Indexes: the driver may read a table through one of them.
        if (mdb_read_indices(table.get()) && table->indices) {
            for (guint i = 0; i < table->indices->len; ++i) {
                const auto* index = static_cast<const MdbIndex*>(g_ptr_array_index(table->indices, i));
                if (index->first_pg != 0 && !Inside(index->first_pg))
                    return Outside("un índice de la tabla «" + name + "»", index->first_pg);
            }
        }
        return LongValues(*table, name);
    }

    // The catalog's tables, read without their properties: libmdb's own catalog reader
    // parses them and loops without end on some damaged ones.
    std::vector<MdbCatalogEntry> Tables(MdbCatalogEntry& catalog) {
        std::vector<MdbCatalogEntry> out;
        TablePtr table(mdb_read_table(&catalog));
        if (!table || !mdb_read_columns(table.get())) return out;
        std::vector<char> id(mdb_->bind_size), name(mdb_->bind_size), type(mdb_->bind_size);
        if (mdb_bind_column_by_name(table.get(), const_cast<gchar*>("Id"), id.data(), nullptr) == -1 ||
            mdb_bind_column_by_name(table.get(), const_cast<gchar*>("Name"), name.data(), nullptr) == -1 ||
            mdb_bind_column_by_name(table.get(), const_cast<gchar*>("Type"), type.data(), nullptr) == -1)
            return out;
        mdb_rewind_table(table.get());
        while (mdb_fetch_row(table.get())) {
            if ((std::atoi(type.data()) & 0x7F) != MDB_TABLE) continue;
            MdbCatalogEntry entry{};
            entry.mdb = mdb_;
            entry.object_type = MDB_TABLE;
            entry.table_pg = static_cast<unsigned long>(std::atol(id.data())) & 0x00FFFFFF;
            std::snprintf(entry.object_name, sizeof entry.object_name, "%s", name.data());
            out.push_back(entry);
        }
        return out;
    }

private:
    // Memo and OLE values longer than their row are kept on long-value pages, reached from
    // the row: every such page, down each value's chain, must lie inside the file.
    std::string LongValues(MdbTableDef& table, const std::string& name) {
        std::vector<MdbColumn*> longColumns;
        for (guint i = 0; i < table.num_cols; ++i) {
            auto* column = static_cast<MdbColumn*>(g_ptr_array_index(table.columns, i));
            if (column->col_type == MDB_MEMO || column->col_type == MDB_OLE) longColumns.push_back(column);
        }
        if (longColumns.empty()) return {};
        mdb_rewind_table(&table);
        while (mdb_fetch_row(&table)) {
            for (MdbColumn* column : longColumns) {
                if (column->cur_value_len < MDB_MEMO_OVERHEAD) continue;  // null, or kept in the row
                if (column->cur_value_start < 0 ||
                    column->cur_value_start + MDB_MEMO_OVERHEAD > mdb_->fmt->pg_size)
                    continue;
                const unsigned char* head = mdb_->pg_buf + column->cur_value_start;
                const auto length = static_cast<guint32>(mdb_get_int32(const_cast<unsigned char*>(head), 0));
                if (length & 0x80000000u) continue;  // the value follows its head in the row
                const bool chain = (length & 0x40000000u) == 0;
                guint32 row = static_cast<guint32>(mdb_get_int32(const_cast<unsigned char*>(head), 4));
                // A chain is never longer than the file has pages.
                for (unsigned long step = 0; row != 0 && step <= pages_; ++step) {
                    if (!Inside(row >> 8))
                        return Outside("un valor largo de la tabla «" + name + "»", row >> 8);
                    if (!chain) break;
                    void* buffer = nullptr;
                    int start = 0;
                    std::size_t size = 0;
                    // The row's offset comes from the file: it must leave room for the link.
                    if (mdb_find_pg_row(mdb_, static_cast<int>(row), &buffer, &start, &size) != 0 ||
                        size < 4 || start < 0 || start + 4 > mdb_->fmt->pg_size)
                        break;
                    row = static_cast<guint32>(mdb_get_int32(buffer, start));
                }
            }
        }
        return {};
    }

    bool Inside(unsigned long page) const { return page < pages_; }
    std::string Outside(const std::string& what, unsigned long page) const {
        return "El archivo de Access está incompleto: la página " + std::to_string(page) + " (" + what +
               ") queda más allá de su fin (" + std::to_string(pages_) + " páginas).";
    }
    static std::string Unreadable(unsigned long page) {
        return "No se pudo leer la página " + std::to_string(page) + " del archivo de Access.";
    }

    MdbHandle* mdb_;
    unsigned long pages_;
};

// Marks a whole answer of the child process: a child that dies part-way leaves none.
constexpr char kAnswered = '=';

std::mutex limitsMutex;
Limits limits;

// The address space the process holds now, which a child made by fork starts with.
unsigned long long AddressSpace() {
    unsigned long long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "re")) {
        if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
        std::fclose(statm);
    }
    return pages * static_cast<unsigned long long>(::sysconf(_SC_PAGESIZE));
}

// In the child made by fork: reads the file under the limits, writes the answer to `out` and
// ends without running anything of the parent's (no exit handlers, no buffered output).
[[noreturn]] void ReadInChild(const std::string& file, int out, unsigned long long space, const Limits& lim) {
    // A fault ends the child by its signal, not in a handler the parent installed.
    for (int signal : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGTERM, SIGINT, SIGHUP})
        std::signal(signal, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    if (space != 0) {
        const rlimit memory{space + lim.bytes, space + lim.bytes};
        ::setrlimit(RLIMIT_AS, &memory);
    }
    std::string answer(1, kAnswered);
    try {
        answer += ProblemReadHere(file);
    } catch (...) {
        ::_exit(2);
    }
    for (std::size_t done = 0; done < answer.size();) {
        const ssize_t n = ::write(out, answer.data() + done, answer.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ::_exit(3);
        done += static_cast<std::size_t>(n);
    }
    ::_exit(0);
}

}  // namespace

Limits CurrentLimits() {
    const std::lock_guard lock(limitsMutex);
    return limits;
}

Limits SetLimits(const Limits& newLimits) {
    const std::lock_guard lock(limitsMutex);
    const Limits previous = limits;
    limits = newLimits;
    return previous;
}

std::string ProblemOf(const std::string& file) {
    const Limits lim = CurrentLimits();
    const unsigned long long space = AddressSpace();
    int pipe[2];
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return "No se pudo comprobar el archivo de Access: " + std::string(std::strerror(errno)) + ".";
    const pid_t child = ::fork();
    if (child < 0) {
        const int error = errno;
        ::close(pipe[0]);
        ::close(pipe[1]);
        return "No se pudo comprobar el archivo de Access: " + std::string(std::strerror(error)) + ".";
    }
    if (child == 0) {
        ::close(pipe[0]);
        ReadInChild(file, pipe[1], space, lim);
    }
    ::close(pipe[1]);

    std::string answer;
    bool late = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(lim.seconds);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            late = true;
            break;
        }
        pollfd wait{pipe[0], POLLIN, 0};
        const int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            late = ready == 0;
            break;
        }
        char buffer[512];
        const ssize_t n = ::read(pipe[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;  // the child has ended, or closed its end dying
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(pipe[0]);
    if (late) ::kill(child, SIGKILL);
    // Reaped here, whatever it ended with; nobody else waits for this child.
    while (::waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
    }
    if (late)
        return "El archivo de Access parece dañado: su comprobación no terminó en " +
               std::to_string(lim.seconds) + " segundos y no se abre.";
    if (answer.empty() || answer[0] != kAnswered)
        return "El archivo de Access está dañado: su comprobación terminó en un fallo de la biblioteca que "
               "lo lee (MDB Tools) y no se abre.";
    return answer.substr(1);
}

std::string ProblemReadHere(const std::string& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return "No se encontró el archivo " + file + ".";

    unsigned char head[kVersionOffset + 1] = {};
    std::size_t got = 0;
    if (FILE* f = std::fopen(file.c_str(), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    } else {
        return "No se pudo abrir el archivo " + file + ".";
    }
    const char* name = reinterpret_cast<const char*>(head + 4);
    if (got < sizeof head || std::memcmp(head, kMagic, sizeof kMagic) != 0 ||
        (std::memcmp(name, kJet, sizeof kJet) != 0 && std::memcmp(name, kAce, sizeof kAce) != 0))
        return "El archivo no es una base de datos de Access.";

    const long pageSize = head[kVersionOffset] == 0 ? 2048 : 4096;
    if (st.st_size % pageSize != 0)
        return "El archivo de Access está incompleto: su largo no es un número entero de páginas.";
    const auto pages = static_cast<unsigned long>(st.st_size / pageSize);
    if (pages <= kCatalogPage) return "El archivo de Access está incompleto: le falta el catálogo.";

    std::unique_ptr<MdbHandle, CloseHandle> mdb(mdb_open(file.c_str(), MDB_NOFLAGS));
    if (!mdb || mdb->fmt->pg_size != pageSize)
        return "El archivo no es una base de datos de Access que se pueda leer.";
    Checker checker(mdb.get(), pages);

    // The catalog first: read from a short copy it would itself come out short, without
    // the tables whose entries are lost.
    MdbCatalogEntry catalog{};
    catalog.mdb = mdb.get();
    catalog.object_type = MDB_TABLE;
    catalog.table_pg = kCatalogPage;
    std::snprintf(catalog.object_name, sizeof catalog.object_name, "%s", "MSysObjects");
    if (std::string problem = checker.Table(catalog); !problem.empty()) return problem;

    std::vector<MdbCatalogEntry> tables = checker.Tables(catalog);
    if (tables.empty()) return "No se pudo leer el catálogo del archivo de Access.";
    for (MdbCatalogEntry& entry : tables) {
        if (entry.table_pg == kCatalogPage) continue;
        if (std::string problem = checker.Table(entry); !problem.empty()) return problem;
    }
    return {};
}

}  // namespace accessfile
