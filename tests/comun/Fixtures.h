// Test helper shared by every test folder: where the fixture files are, and the connection
// strings of the test databases.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/db/Ado.h"

namespace comun {

// A folder of the shared fixtures ("access", ...): under $TREVANTA_FIXTURES when set, else
// under ../shared/fixtures, relative to the repository root (the tests' working folder).
// Empty when it is not there.
inline std::string CarpetaFixtures(const std::string& sub) {
    const char* dada = std::getenv("TREVANTA_FIXTURES");
    const std::filesystem::path dir =
        std::filesystem::path(dada && *dada ? dada : "../shared/fixtures") / sub;
    return std::filesystem::is_directory(dir) ? dir.string() : std::string();
}

// The ODBC string of a SQLite file, made when missing (an empty file is an empty SQLite
// database; the program opens only files that are there).
inline std::string CadenaSqlite(const std::string& archivo) {
    std::error_code error;
    if (!std::filesystem::exists(archivo, error)) std::ofstream(archivo, std::ios::binary).flush();
    return "DRIVER={SQLite3};DATABASE=" + archivo + ";";
}

// The connection string the main window builds for a .gdb file on the local Firebird server.
inline std::string CadenaGdb(const std::string& archivo, const std::string& password) {
    return "Driver={INTERSOLV InterBase ODBC Driver (*.gdb)};Server=localhost;Database=" +
           ado::QuoteConnectionValue("localhost:" + archivo) +
           ";Uid=sysdba;Pwd=" + ado::QuoteConnectionValue(password) + ";";
}

}  // namespace comun
