#include "connections/CadenasConexion.h"

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/db/Ado.h"

namespace {

// The extension of a file name from its last dot, dot included, in upper case.
std::string Extension(const std::string& archivo) {
    const auto barra = archivo.find_last_of('/');
    const auto punto = archivo.find_last_of('.');
    if (punto == std::string::npos || (barra != std::string::npos && punto < barra)) return {};
    std::string ext = archivo.substr(punto);
    for (char& c : ext)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return ext;
}

}  // namespace

std::string CadenaPorExtension(const std::string& archivo, const std::string& password) {
    using ado::QuoteConnectionValue;
    const std::string ext = Extension(archivo);
    if (ext == ".GDB")
        return "Driver={INTERSOLV InterBase ODBC Driver (*.gdb)};Server=localhost;Database=" +
               QuoteConnectionValue("localhost:" + archivo) +
               ";Uid=sysdba;Pwd=" + QuoteConnectionValue(password) + ";";
    if (ext == ".MDB" || ext == ".ACCDB")
        return "Driver={Microsoft Access Driver (*.mdb, *.accdb)};Dbq=" + QuoteConnectionValue(archivo) +
               ";Uid=Admin;Pwd=" + QuoteConnectionValue(password) + ";";
    // StepAPI: the driver hands over the rows as SQLite steps through them instead of first
    // holding the whole result (which took several times the result's size in memory).
    if (ext == ".DB" || ext == ".SQLITE" || ext == ".SQLITE3")
        return "Driver={SQLite3};Database=" + QuoteConnectionValue(archivo) + ";StepAPI=1;";
    return {};
}

std::string CadenaOleDb(const std::string& archivo, const std::string& password) {
    return "Provider=Microsoft.ACE.OLEDB.12.0;Data Source=" + ado::QuoteConnectionValue(archivo) +
           ";Jet OLEDB:Database Password=" + ado::QuoteConnectionValue(password) + ";";
}

bool ArchivoDeBase(const std::string& archivo) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(archivo, error)) return false;
    std::ifstream entrada(archivo, std::ios::binary);
    if (!entrada) return false;
    const std::string ext = Extension(archivo);
    if (ext != ".DB" && ext != ".SQLITE" && ext != ".SQLITE3") return true;
    // An empty file is an empty SQLite database; any other starts with its header.
    char cabecera[16] = {};
    entrada.read(cabecera, sizeof cabecera);
    return entrada.gcount() == 0 ||
           (entrada.gcount() == sizeof cabecera && std::memcmp(cabecera, "SQLite format 3", 16) == 0);
}

std::string CadenaServidor(const std::string& servidor, const std::string& base, const std::string& usuario,
                           const std::string& password) {
    using ado::QuoteConnectionValue;
    return "Driver={SQL Server};Server=" + QuoteConnectionValue(servidor) +
           ";Database=" + QuoteConnectionValue(base) + ";Uid=" + QuoteConnectionValue(usuario) +
           ";Pwd=" + QuoteConnectionValue(password) + ";Language=us_english;AutoTranslate=No;";
}
