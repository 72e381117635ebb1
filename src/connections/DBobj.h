// A database reached by alias (an ODBC data source name), with five queries on it.
#pragma once

#include <memory>
#include <string>

#include "platform/db/Bde.h"

// The kind of database behind a driver name (upper-cased), by the engines' one classifier
// (MotorDeNombre): "ACCESS", "MYSQL", "INTERBASE", "SYBASE", "SQLSERVER", "PARADOX" or
// "ORACLE"; `actual` stays when the name tells none of these.
std::string MotorDeDriver(const std::string& driverMayusculas, std::string actual);

// The user the alias's data source names for itself, or the empty text when it names none
// (or there is no such data source).
std::string UsuarioDeAlias(const std::string& alias);

class DBConn {
public:
    DBConn() = default;
    ~DBConn() noexcept;
    DBConn(const DBConn&) = delete;
    DBConn& operator=(const DBConn&) = delete;

    std::unique_ptr<bde::TDatabase> _baseDatos;
    std::string _usuario;
    std::string _password;
    std::string _alias;
    std::string _motor;
    std::unique_ptr<bde::TQuery> _query1;
    std::unique_ptr<bde::TQuery> _query2;
    std::unique_ptr<bde::TQuery> _query3;
    std::unique_ptr<bde::TQuery> _query4;
    std::unique_ptr<bde::TQuery> _query5;
    // After a failed connect: whether the server refused the login (wrong or missing
    // password), and the driver's text of the failure.
    bool _loginRechazado = false;
    std::string _errorConexion;

    // Opens the alias's database under the name nombreBase ("_" + alias when empty); true
    // when it is open and the queries are made. Errors of making and connecting the
    // database give false; errors after that reach the caller.
    bool Conectar(const std::string& nombreBase);
    // Closes the database; an error reaches the caller and the database stays open.
    void Desconectar();
    // The catalogue of the open database (tables, views and their columns), to be read on any
    // thread; it raises ado::DbError once the database has closed.
    ado::Catalog Catalogo() const;
};
