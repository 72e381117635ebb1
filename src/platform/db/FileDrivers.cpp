#include "platform/db/FileDrivers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "platform/db/ConnectionString.h"
#include "platform/db/DbError.h"

namespace filedb {

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    return s;
}

bool Contains(const std::string& text, const char* word) {
    return Lower(text).find(word) != std::string::npos;
}

// Whether the driver manager needs braces around the value (see QuoteConnectionValue).
bool NeedsBraces(const std::string& value) {
    return db::QuoteConnectionValue(value) != value;
}

// Whether MDB Tools would misread the value as a file name: it cuts at ";" and takes the
// first "DSN" or "DBQ" anywhere in the string for its keyword.
bool AccessMisreads(const std::string& value) {
    return NeedsBraces(value) || Contains(value, "dsn") || Contains(value, "dbq");
}

std::string Braced(const std::string& value) {
    std::string r = "{";
    for (char c : value) {
        r += c;
        if (c == '}') r += '}';
    }
    return r + "}";
}

// A folder for links: the user's runtime folder when there is one, else the temporary folder.
std::string LinkBase() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
        std::error_code error;
        if (std::filesystem::is_directory(runtime, error)) return runtime;
    }
    std::error_code error;
    const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
    return error ? std::string("/tmp") : temp.string();
}

// The target's extension when it is plain letters and digits, else none.
std::string PlainExtension(const std::string& target) {
    const std::string ext = std::filesystem::path(target).extension().string();
    if (ext.size() < 2) return {};
    for (std::size_t i = 1; i < ext.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(ext[i]))) return {};
    return ext;
}

}  // namespace

FileDriver DriverOf(const db::Target& target) {
    if (target.LibraryStartsWith("libsqlite3odbc") || target.LibraryStartsWith("libsqliteodbc"))
        return FileDriver::Sqlite;
    if (target.LibraryStartsWith("libmdbodbc")) return FileDriver::Access;
    return FileDriver::Other;
}

bool IsSqlite3Driver(const db::Target& target) {
    return target.LibraryStartsWith("libsqlite3odbc");
}

PlainLink::PlainLink(const std::string& target) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(target, error).string();
    if (error) throw db::DbError("No se pudo resolver la ruta " + target + ".");
    const std::string name = "base" + PlainExtension(target);
    // The random part of the folder's name may spell a word MDB Tools looks for: try again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string pattern = LinkBase() + "/trevanta-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw db::DbError(std::string("No se pudo crear una carpeta privada: ") + std::strerror(errno));
        std::string folder = buffer.data();
        const std::string path = folder + "/" + name;
        if (AccessMisreads(path)) {
            ::rmdir(folder.c_str());
            continue;
        }
        if (::symlink(absolute.c_str(), path.c_str()) != 0) {
            const int code = errno;
            ::rmdir(folder.c_str());
            throw db::DbError(std::string("No se pudo crear un enlace al archivo: ") + std::strerror(code));
        }
        folder_ = std::move(folder);
        path_ = path;
        return;
    }
    throw db::DbError("No se pudo crear una carpeta privada con un nombre simple.");
}

PlainLink::~PlainLink() noexcept {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

Prepared ForDriver(const db::Target& target) {
    Prepared prepared;
    prepared.driver = DriverOf(target);
    prepared.connectionString = target.connectionString;
    if (prepared.driver == FileDriver::Other) return prepared;

    const char* fileKeyword = prepared.driver == FileDriver::Sqlite ? "DATABASE" : "DBQ";
    bool hasFile = false;
    for (const auto& [keyword, value] : target.own) {
        if (keyword == fileKeyword) {
            prepared.file = value;
            hasFile = true;
        }
    }
    if (!hasFile) return prepared;  // a data source's file, or no file: the driver answers

    const bool misread =
        prepared.driver == FileDriver::Sqlite ? NeedsBraces(prepared.file) : AccessMisreads(prepared.file);
    std::string file = prepared.file;
    if (misread && !prepared.file.empty()) {
        prepared.link = std::make_unique<PlainLink>(prepared.file);
        file = prepared.link->path();
    }

    if (prepared.driver == FileDriver::Access) {
        prepared.connectionString = "DRIVER=" + Braced(target.driver) + ";DBQ=" + file + ";";
        return prepared;
    }
    if (!prepared.link) return prepared;
    // The same keywords with the link in the file's place.
    std::string out;
    for (const auto& [keyword, value] : target.own) {
        out += keyword + "=";
        if (keyword == fileKeyword)
            out += file;
        else
            out += keyword == "DRIVER" ? Braced(value) : db::QuoteConnectionValue(value);
        out += ";";
    }
    prepared.connectionString = out;
    return prepared;
}

}  // namespace filedb
