// The kind of engine a name tells, in one place: the runner's splitter, the editor's colours,
// the completion's quotes and the alias's engine all ask here.
#pragma once

#include <string_view>

// The engines the program tells apart. Desconocido: a name that tells none of them.
enum class Motor {
    Desconocido,
    Access,
    MySql,
    PostgreSql,
    Firebird,
    Sqlite,
    SqlServer,
    Sybase,
    Paradox,
    Oracle
};

// The kind of engine a name tells: an ODBC SQL_DBMS_NAME ("MySQL", "MariaDB", "PostgreSQL",
// "Firebird", "InterBase", "SQLite", "Microsoft SQL Server", "ACCESS", "Adaptive Server
// Anywhere", ...) or a driver's name ("MYSQL ODBC 8.0", "MARIADB UNICODE", "IB7 DRIVER",
// "STANDARD", "ORACLE IN XE", "MDBTOOLS", ...). Case does not matter and the name only has to
// contain the engine's. A name that contains two engines' (a bridge driver, "ACCESS OVER SQL
// SERVER") tells the one reached through it, by this order: Oracle, Paradox, MySQL/MariaDB, SQL
// Server, IB7, Sybase, InterBase/Firebird, PostgreSQL, SQLite, Access.
Motor MotorDeNombre(std::string_view nombre);

// The kind of engine on the other end: the few rules that differ between the engines' own
// clients (backslash escapes, backquoted names, dollar quotes, client directives) follow it.
// Generico is an engine not known: every rule that cannot harm a script of another engine
// applies (dollar quotes and all three client directives among them), and none that can
// (backslash escapes).
enum class Dialecto { Generico, MySql, PostgreSql, Firebird, SqlServer, Sqlite };

Dialecto DialectoDe(Motor motor);

// The dialect of the engine a name tells (MotorDeNombre); an unknown name gives Generico.
inline Dialecto DialectoDeMotor(std::string_view nombre) {
    return DialectoDe(MotorDeNombre(nombre));
}
