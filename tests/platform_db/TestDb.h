// Helpers for database tests: a scratch folder with SQLite files reached through the
// SQLite ODBC driver, a private ODBC configuration, and the Access fixtures.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include "comun/Entorno.h"
#include "comun/Fixtures.h"

namespace testdb {

// A folder of its own under the system's temporary folder, removed at the end.
class ScratchDir {
public:
    ScratchDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() /
                ("trevanta-db-" + std::to_string(rd()) + "-" + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string file(const std::string& name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// The ODBC string of a SQLite file (made when missing).
inline std::string SqliteString(const std::string& file) {
    return comun::CadenaSqlite(file);
}

// The same for the tests of the ODBC layer itself: LoadExt (loading nothing) keeps the string on
// the SQLite ODBC driver instead of SQLite's own library.
inline std::string SqliteOdbcString(const std::string& file) {
    return SqliteString(file) + "LoadExt=;";
}

// A private ODBC configuration for a whole test program: unixODBC reads the folder named by
// ODBCSYSINI once per process, so it is set before any test runs. It registers the SQLite
// driver under kDriver and a data source kDsn on the SQLite file DsnFile(); the system's own
// driver names are unknown to it. Register with
//   ::testing::AddGlobalTestEnvironment(new testdb::PrivateOdbc);
class PrivateOdbc : public ::testing::Environment {
public:
    static constexpr const char* kDriver = "Trevanta Prueba (*.db)";
    static constexpr const char* kDsn = "TrevantaDSN";

    // extraOdbcinst: further driver sections for odbcinst.ini ("[Name]\nDriver=lib.so\n").
    // extraOdbcIni: further data source sections for odbc.ini.
    explicit PrivateOdbc(std::string extraOdbcinst = {}, std::string extraOdbcIni = {})
        : extra_(std::move(extraOdbcinst)), extraIni_(std::move(extraOdbcIni)) {}

    void SetUp() override {
        dir_ = std::make_unique<ScratchDir>();
        WriteFile(dir_->path() / "odbcinst.ini",
                  std::string("[") + kDriver + "]\nDriver=libsqlite3odbc.so\n" + extra_);
        WriteFile(dir_->path() / "odbc.ini", std::string("[") + kDsn + "]\nDriver=" + kDriver +
                                                 "\nDatabase=" + DsnFile() + "\n" + extraIni_);
        WriteFile(DsnFile(), "");  // an empty SQLite database
        variable_.emplace("ODBCSYSINI", dir_->path().string());
    }
    void TearDown() override {
        variable_.reset();
        dir_.reset();
    }

    static std::string DsnFile() { return dir_->file("dsn.db"); }
    static const ScratchDir& Dir() { return *dir_; }

private:
    static void WriteFile(const std::filesystem::path& p, const std::string& text) {
        FILE* f = std::fopen(p.string().c_str(), "wb");
        ASSERT_NE(f, nullptr) << p;
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }

    std::string extra_;
    std::string extraIni_;
    std::optional<comun::VariableDeEntorno> variable_;
    static inline std::unique_ptr<ScratchDir> dir_;
};

// The folder of the Access fixtures, relative to the repository root (the tests' working
// folder), or empty when it is not there.
inline std::string AccessFixtures() {
    return comun::CarpetaFixtures("access");
}

}  // namespace testdb

#define TV_REQUIRE_ACCESS_FIXTURES(dir)                                                                 \
    const std::string dir = testdb::AccessFixtures();                                                   \
    if (dir.empty()) {                                                                                  \
        GTEST_SKIP()                                                                                    \
            << "Access fixtures not found at ../shared/fixtures/access (run from the repository root)"; \
    }
