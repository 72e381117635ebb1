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

#include "platform/db/Ado.h"
#include "platform/db/Odbc.h"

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
    return ado::QuoteConnectionValue(value) != value;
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

FileDriver DriverOf(const std::string& odbcConnectionString) {
    std::string driver;
    for (const auto& [keyword, value] : ado::ConnectionAttributes(odbcConnectionString))
        if (keyword == "DRIVER" && driver.empty()) driver = value;
    return DriverNamed(driver);
}

namespace {

// The file name of the library a driver's name or path stands for, in lower case.
std::string LibraryName(const std::string& driver) {
    if (driver.empty()) return {};
    const std::string library = driver.find('/') != std::string::npos ? driver : odbc::DriverLibrary(driver);
    return Lower(std::filesystem::path(library).filename().string());
}

}  // namespace

FileDriver DriverNamed(const std::string& driver) {
    const std::string name = LibraryName(driver);
    if (name.rfind("libsqlite3odbc", 0) == 0 || name.rfind("libsqliteodbc", 0) == 0)
        return FileDriver::Sqlite;
    if (name.rfind("libmdbodbc", 0) == 0) return FileDriver::Access;
    return FileDriver::Other;
}

bool IsSqlite3Driver(const std::string& driver) {
    return LibraryName(driver).rfind("libsqlite3odbc", 0) == 0;
}

PlainLink::PlainLink(const std::string& target) {
    std::error_code error;
    const std::string absolute = std::filesystem::absolute(target, error).string();
    if (error) throw ado::DbError("No se pudo resolver la ruta " + target + ".");
    const std::string name = "base" + PlainExtension(target);
    // The random part of the folder's name may spell a word MDB Tools looks for: try again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string pattern = LinkBase() + "/trevanta-XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (!::mkdtemp(buffer.data()))
            throw ado::DbError(std::string("No se pudo crear una carpeta privada: ") + std::strerror(errno));
        std::string folder = buffer.data();
        const std::string path = folder + "/" + name;
        if (AccessMisreads(path)) {
            ::rmdir(folder.c_str());
            continue;
        }
        if (::symlink(absolute.c_str(), path.c_str()) != 0) {
            const int code = errno;
            ::rmdir(folder.c_str());
            throw ado::DbError(std::string("No se pudo crear un enlace al archivo: ") + std::strerror(code));
        }
        folder_ = std::move(folder);
        path_ = path;
        return;
    }
    throw ado::DbError("No se pudo crear una carpeta privada con un nombre simple.");
}

PlainLink::~PlainLink() noexcept {
    ::unlink(path_.c_str());
    ::rmdir(folder_.c_str());
}

Prepared ForDriver(const std::string& odbcConnectionString) {
    Prepared prepared;
    prepared.driver = DriverOf(odbcConnectionString);
    prepared.connectionString = odbcConnectionString;
    if (prepared.driver == FileDriver::Other) return prepared;

    const auto attributes = ado::ConnectionAttributes(odbcConnectionString);
    const char* fileKeyword = prepared.driver == FileDriver::Sqlite ? "DATABASE" : "DBQ";
    bool hasFile = false;
    std::string driver;
    for (const auto& [keyword, value] : attributes) {
        if (keyword == "DRIVER" && driver.empty()) driver = value;
        if (keyword == fileKeyword && !hasFile) {
            prepared.file = value;
            hasFile = true;
        }
    }
    if (!hasFile) return prepared;  // a data source name, or no file: the driver answers

    const bool misread =
        prepared.driver == FileDriver::Sqlite ? NeedsBraces(prepared.file) : AccessMisreads(prepared.file);
    std::string file = prepared.file;
    if (misread && !prepared.file.empty()) {
        prepared.link = std::make_unique<PlainLink>(prepared.file);
        file = prepared.link->path();
    }

    if (prepared.driver == FileDriver::Access) {
        prepared.connectionString = "DRIVER=" + Braced(driver) + ";DBQ=" + file + ";";
        return prepared;
    }
    if (!prepared.link) return prepared;
    // The same string with the link in the file's place.
    std::string out;
    bool replaced = false;
    for (const auto& [keyword, value] : attributes) {
        out += keyword + "=";
        if (keyword == fileKeyword && !replaced) {
            out += file;
            replaced = true;
        } else {
            out += keyword == "DRIVER" ? Braced(value) : ado::QuoteConnectionValue(value);
        }
        out += ";";
    }
    prepared.connectionString = out;
    return prepared;
}

}  // namespace filedb
