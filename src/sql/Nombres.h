// How an engine reads a name in a statement: the quotes that keep a name as written, and the
// letter case it turns a name without quotes into; and a name written so that it reads back
// as it is.
#pragma once

#include <string>
#include <string_view>

#include "sql/Motor.h"

struct ReglasNombres {
    char abre = '"';
    char cierra = '"';
    enum class Pliegue { Ninguno, Minusculas, Mayusculas } pliegue = Pliegue::Ninguno;
};

// The rules of an engine: backquotes on MySQL and MariaDB (a name in double quotes is a string
// there without ANSI_QUOTES), brackets on Access and SQL Server, standard SQL's double quotes
// elsewhere; PostgreSQL folds names without quotes to lower case, Firebird to upper case.
ReglasNombres ReglasDe(Motor motor);
// The rules of the engine a connection reports by name ("PostgreSQL", "MariaDB", "Firebird",
// "SQLite", "ACCESS", "Microsoft SQL Server", ...); standard SQL's for an unknown one.
inline ReglasNombres ReglasDeMotor(std::string_view motor) {
    return ReglasDe(MotorDeNombre(motor));
}

// `nombre` (UTF-8) as it must be written for the engine to read it back as it is: quoted, its
// closing quote doubled, when it is not a plain word (letters, digits, "_" and "$", not
// beginning with a digit) or the engine would change its letter case. Characters beyond
// ASCII are name characters to every engine's reader; the engines fold only ASCII letters
// of a name (PostgreSQL in a multi-byte encoding), except Firebird, so there a name holding
// one is quoted.
std::string NombreEscrito(std::string_view nombre, const ReglasNombres& reglas);
