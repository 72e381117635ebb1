// Small helpers shared by the benchmarks: clocks, resident memory, raw ODBC.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace bench {

inline double Ahora() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// CPU time of this process: steadier than the wall clock on a busy machine, and every
// benchmark here does its work in-process (the database drivers are libraries).
inline double Cpu() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

inline double Mediana(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Resident set size of this process, in bytes.
inline long long Residente() {
    std::ifstream statm("/proc/self/statm");
    long long total = 0, residente = 0;
    statm >> total >> residente;
    return residente * sysconf(_SC_PAGESIZE);
}

// The most this process has had resident so far (VmHWM), in bytes.
inline long long PicoResidente() {
    std::ifstream status("/proc/self/status");
    std::string linea;
    while (std::getline(status, linea))
        if (linea.rfind("VmHWM:", 0) == 0) return std::atoll(linea.c_str() + 6) * 1024;
    return 0;
}

inline void Comprobar(SQLRETURN r, SQLSMALLINT tipo, SQLHANDLE h, const char* que) {
    if (SQL_SUCCEEDED(r) || r == SQL_NO_DATA) return;
    SQLCHAR estado[6] = {0}, mensaje[512] = {0};
    SQLINTEGER nativo = 0;
    SQLSMALLINT largo = 0;
    SQLGetDiagRec(tipo, h, 1, estado, &nativo, mensaje, sizeof mensaje, &largo);
    throw std::runtime_error(std::string(que) + ": " + reinterpret_cast<char*>(mensaje));
}

// A raw ODBC connection: the reference the benchmarks compare with.
class OdbcCrudo {
public:
    explicit OdbcCrudo(const std::string& cadena) {
        SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_);
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_);
        Comprobar(SQLDriverConnect(dbc_, nullptr, (SQLCHAR*)cadena.c_str(), SQL_NTS, nullptr, 0, nullptr,
                                   SQL_DRIVER_NOPROMPT),
                  SQL_HANDLE_DBC, dbc_, "connect");
        SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_);
    }
    ~OdbcCrudo() {
        SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }
    void Ejecutar(const std::string& sql) {
        Comprobar(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt_, "exec");
        SQLFreeStmt(stmt_, SQL_CLOSE);
    }
    // Fetches a query as text into bound buffers, a block of rows at a time; returns the
    // rows and adds the bytes of text to `bytes`.
    long long LeerComoTexto(const std::string& sql, long long& bytes) {
        constexpr SQLULEN kFilas = 1024;
        constexpr SQLLEN kAncho = 64;
        Comprobar(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt_, "exec");
        SQLSMALLINT columnas = 0;
        SQLNumResultCols(stmt_, &columnas);
        std::vector<std::vector<char>> datos(columnas, std::vector<char>(kFilas * kAncho));
        std::vector<std::vector<SQLLEN>> largos(columnas, std::vector<SQLLEN>(kFilas));
        SQLULEN leidas = 0;
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(kFilas), 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &leidas, 0);
        for (SQLSMALLINT c = 0; c < columnas; ++c)
            SQLBindCol(stmt_, c + 1, SQL_C_CHAR, datos[c].data(), kAncho, largos[c].data());
        long long filas = 0;
        while (SQL_SUCCEEDED(SQLFetch(stmt_))) {
            filas += static_cast<long long>(leidas);
            for (SQLSMALLINT c = 0; c < columnas; ++c)
                for (SQLULEN f = 0; f < leidas; ++f)
                    if (largos[c][f] > 0) bytes += largos[c][f];
        }
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        return filas;
    }

    // Seconds from sending a query to holding its first `n` rows as text in bound buffers,
    // fetched as one block of `n` rows.
    double SegundosPrimeras(const std::string& sql, SQLULEN n) {
        constexpr SQLLEN kAncho = 64;
        const double t0 = Ahora();
        Comprobar(SQLExecDirect(stmt_, (SQLCHAR*)sql.c_str(), SQL_NTS), SQL_HANDLE_STMT, stmt_, "exec");
        SQLSMALLINT columnas = 0;
        SQLNumResultCols(stmt_, &columnas);
        std::vector<std::vector<char>> datos(columnas, std::vector<char>(n * kAncho));
        std::vector<std::vector<SQLLEN>> largos(columnas, std::vector<SQLLEN>(n));
        SQLULEN leidas = 0;
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(n), 0);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, &leidas, 0);
        for (SQLSMALLINT c = 0; c < columnas; ++c)
            SQLBindCol(stmt_, c + 1, SQL_C_CHAR, datos[c].data(), kAncho, largos[c].data());
        const bool bien = SQL_SUCCEEDED(SQLFetch(stmt_)) && leidas == n;
        const double t = Ahora() - t0;
        SQLFreeStmt(stmt_, SQL_CLOSE);
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLSetStmtAttr(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(1), 0);
        if (!bien) throw std::runtime_error("the first rows were not read");
        return t;
    }

private:
    SQLHENV env_ = nullptr;
    SQLHDBC dbc_ = nullptr;
    SQLHSTMT stmt_ = nullptr;
};

}  // namespace bench
