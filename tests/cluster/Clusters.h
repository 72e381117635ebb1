// The clusters of scripts/services cluster, reached as a user reaches them: data sources of a
// private ODBC configuration that list every server. The test program works in a database of
// its own on each cluster, made when it starts and dropped when it ends; a test that kills,
// stops or promotes a server brings the cluster back as it found it (scripts/services cluster
// starts what is stopped and makes a promoted standby a standby again).
#pragma once

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "platform/db/Ado.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace clusters {

inline constexpr const char* kUsuario = "sysdba";
inline constexpr const char* kClave = "plumbtide";
inline constexpr int kGalera[] = {13311, 13312, 13313};
inline constexpr int kPostgres[] = {15441, 15442, 15443};  // the primary first

// The data sources: Galera's three nodes in order (reads wait for the cluster's writes), and
// the PostgreSQL servers asked for the primary (the keyword of the data source) or for a
// standby (through libpq's own options).
inline constexpr const char* kDsnGalera = "TV_GALERA";
inline constexpr const char* kDsnPrimario = "TV_PG_PRIMARIO";
inline constexpr const char* kDsnStandby = "TV_PG_STANDBY";

inline const std::string& Base() {
    static const std::string nombre = [] {
        std::random_device rd;
        return "tv_cl_" + std::to_string(rd() % 1000000000u);
    }();
    return nombre;
}

// A connection string straight to one server of a cluster.
inline std::string CadenaGalera(int puerto, const std::string& base = Base()) {
    return "DRIVER={MariaDB Unicode};Server=127.0.0.1;Port=" + std::to_string(puerto) + ";Database=" + base +
           ";UID=" + kUsuario + ";PWD=" + kClave + ";INITSTMT={SET SESSION wsrep_sync_wait = 1};";
}
inline std::string CadenaPostgres(int puerto, const std::string& base = Base()) {
    return "DRIVER={PostgreSQL Unicode};Servername=127.0.0.1;Port=" + std::to_string(puerto) +
           ";Database=" + base + ";UID=" + kUsuario + ";PWD=" + kClave + ";";
}
inline std::string CadenaFuente(const char* dsn) {
    return std::string("DSN=") + dsn + ";UID=" + kUsuario + ";PWD=" + kClave + ";";
}

// An open connection and a query on it.
class Sesion {
public:
    explicit Sesion(const std::string& cadena) : consulta(conexion) {
        conexion.SetConnectionString(cadena);
        conexion.Open();
    }
    ~Sesion() {
        try {
            consulta.Close();
            conexion.Close();
        } catch (...) {
        }
    }
    void Exec(const std::string& sql) { testdb::Exec(consulta, sql); }
    std::vector<std::vector<std::string>> Filas(const std::string& sql) {
        testdb::OpenSql(consulta, sql);
        auto filas = testdb::ReadAll(consulta);
        consulta.Close();
        return filas;
    }
    std::string Valor(const std::string& sql) {
        const auto filas = Filas(sql);
        return filas.empty() || filas[0].empty() ? std::string("<none>") : filas[0][0];
    }

    ado::TADOConnection conexion;
    ado::TADOQuery consulta;
};

// Runs scripts/services with the arguments; true when it succeeded.
bool Servicios(const std::string& argumentos);

// Brings both clusters back as scripts/services cluster makes them.
void Restaurar();

// Kills the Galera node on that port at once (SIGKILL, as a crash), and waits until it is gone.
void MatarNodoGalera(int puerto);

// Stops the PostgreSQL server on that port as an administrator stops it (a fast shutdown:
// sessions are ended, what was committed is sent to the standbys), and waits until it is gone.
void DetenerPostgres(int puerto);

// The private ODBC configuration and the test databases.
class Entorno : public testdb::PrivateOdbc {
public:
    Entorno();
    void SetUp() override;
    void TearDown() override;
};

}  // namespace clusters
