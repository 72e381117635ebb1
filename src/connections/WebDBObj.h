// AdoDBConn: one ADO connection and four queries on it, for Access and InterBase files and
// SQL Server databases. It opens a connection from a connection string, says whether that
// worked, and closes and releases the connection again; it shows nothing.
#pragma once

#include <memory>
#include <string>

#include "platform/db/Ado.h"

class AdoDBConn {
public:
    // A closed connection that never prompts for a login, and its four queries bound to it.
    AdoDBConn();
    ~AdoDBConn();
    AdoDBConn(const AdoDBConn&) = delete;
    AdoDBConn& operator=(const AdoDBConn&) = delete;

    // Opens the connection on `cadena`, or on a default MSDASQL string built from the fields
    // below when `cadena` is empty. The string used is kept in _cadena. Returns true when the
    // connection is open; a failure gives false and raises nothing.
    bool Conectar(const std::string& cadena);
    // Closes the connection, then releases it with its queries. An error while closing is
    // raised, and the connection is then kept.
    void Desconectar();
    // The catalogue of the open database (tables, views and their columns), to be read on any
    // thread; it raises ado::DbError once the connection has closed or been released.
    ado::Catalog Catalogo() const;

    std::unique_ptr<ado::TADOConnection> _conexionADO;
    std::string _usuario;
    std::string _password;
    std::string _origenDatos;
    std::string _catalogo;
    // The queries belong to the connection: they are released with it (and before it).
    std::unique_ptr<ado::TADOQuery> _query1;
    std::unique_ptr<ado::TADOQuery> _query2;
    std::unique_ptr<ado::TADOQuery> _query3;
    std::unique_ptr<ado::TADOQuery> _query4;
    std::string _cadena;
    // Why the last Conectar failed, as the engine or driver said it (empty after a success).
    std::string _errorConexion;

private:
    void Liberar() noexcept;
};
