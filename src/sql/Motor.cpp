/*
 * Maps a free-form engine or driver name to a Motor through an ordered table of substrings, and a
 * Motor to the Dialecto whose rules apply to it. The table's order is part of the result, because
 * the search stops at the first mark the name contains.
 */
#include "sql/Motor.h"

#include <array>

namespace {

char Mayuscula(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `parte` (upper case) stands in `nombre`, letter case ignored.
bool Contiene(std::string_view nombre, std::string_view parte) {
    // Only `nombre` is folded to upper case, so a mark with a small letter in it would never
    // match.
    if (parte.size() > nombre.size()) return false;
    for (size_t i = 0; i + parte.size() <= nombre.size(); ++i) {
        size_t k = 0;
        while (k < parte.size() && Mayuscula(nombre[i + k]) == parte[k]) ++k;
        if (k == parte.size()) return true;
    }
    return false;
}

// A piece of text to look for and the engine it tells.
struct Marca {
    std::string_view parte;
    Motor motor;
};

// The first mark the name contains tells the engine.
constexpr std::array kMarcas = {
    Marca{"ORACLE", Motor::Oracle},
    Marca{"STANDARD", Motor::Paradox},
    // Before SQL Server's marks: "MySQL Server" holds "SQL SERVER".
    Marca{"MARIADB", Motor::MySql},
    Marca{"MYSQL", Motor::MySql},
    Marca{"SQL SERVER", Motor::SqlServer},
    Marca{"SQLSERVER", Motor::SqlServer},
    Marca{"MSSQL", Motor::SqlServer},
    Marca{"IB7", Motor::Firebird},
    Marca{"ADAPTIVE", Motor::Sybase},
    Marca{"INTERBASE", Motor::Firebird},
    Marca{"INTRBASE", Motor::Firebird},
    Marca{"FIREBIRD", Motor::Firebird},
    Marca{"POSTGRES", Motor::PostgreSql},
    Marca{"SQLITE", Motor::Sqlite},
    Marca{"ACCESS", Motor::Access},
    Marca{"MDBTOOLS", Motor::Access},
};

}  // namespace

// The table's order decides, not the place in the name: "Access over Postgres" gives PostgreSql,
// since POSTGRES is listed before ACCESS. An empty name contains no mark and gives Desconocido.
Motor MotorDeNombre(std::string_view nombre) {
    for (const Marca& m : kMarcas)
        if (Contiene(nombre, m.parte)) return m.motor;
    return Motor::Desconocido;
}

Dialecto DialectoDe(Motor motor) {
    // Every Motor is listed and there is no default, so a compiler that warns about unhandled
    // enumerators can point here when one is added.
    switch (motor) {
        case Motor::MySql:
            return Dialecto::MySql;
        case Motor::PostgreSql:
            return Dialecto::PostgreSql;
        case Motor::Firebird:
            return Dialecto::Firebird;
        case Motor::Sqlite:
            return Dialecto::Sqlite;
        case Motor::SqlServer:
            return Dialecto::SqlServer;
        // These engines have no dialect of their own and share Generico with the unknown one.
        case Motor::Desconocido:
        case Motor::Access:
        case Motor::Sybase:
        case Motor::Paradox:
        case Motor::Oracle:
            break;
    }
    return Dialecto::Generico;
}
