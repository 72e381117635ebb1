/*
 * Gives the quoting and case-folding rules of an engine, and writes a name by them: bare when each
 * of its characters may stand unquoted under those rules, else between the engine's quotes. The
 * rules from ReglasDe are what NombreEscrito expects as its second argument.
 */
#include "sql/Nombres.h"

ReglasNombres ReglasDe(Motor motor) {
    ReglasNombres r;
    switch (motor) {
        case Motor::MySql:
            r.abre = r.cierra = '`';
            break;
        case Motor::Access:
        case Motor::SqlServer:
            r.abre = '[';
            r.cierra = ']';
            break;
        case Motor::PostgreSql:
            r.pliegue = ReglasNombres::Pliegue::Minusculas;
            break;
        case Motor::Firebird:
            r.pliegue = ReglasNombres::Pliegue::Mayusculas;
            break;
        // These keep the values a new ReglasNombres starts with.
        case Motor::Desconocido:
        case Motor::Sqlite:
        case Motor::Sybase:
        case Motor::Paradox:
        case Motor::Oracle:
            break;
    }
    return r;
}

std::string NombreEscrito(std::string_view nombre, const ReglasNombres& reglas) {
    // An empty name or one that begins with a digit goes in quotes whatever the engine.
    bool simple = !nombre.empty() && !(nombre.front() >= '0' && nombre.front() <= '9');
    for (char c : nombre) {
        if (!simple) break;
        const unsigned char u = static_cast<unsigned char>(c);
        const bool minuscula = c >= 'a' && c <= 'z', mayuscula = c >= 'A' && c <= 'Z';
        const bool otra = (c >= '0' && c <= '9') || c == '_' || c == '$';
        if (u >= 0x80) {
            // Where the engine folds to upper case, a letter outside ASCII is quoted like a small
            // one.
            simple = reglas.pliegue != ReglasNombres::Pliegue::Mayusculas;
        } else if (minuscula) {
            simple = reglas.pliegue != ReglasNombres::Pliegue::Mayusculas;
        } else if (mayuscula) {
            // A capital would be lost where names fold to lower case: Ventas is quoted for
            // PostgreSql, while ventas stays bare.
            simple = reglas.pliegue != ReglasNombres::Pliegue::Minusculas;
        } else {
            simple = otra;
        }
    }
    if (simple) return std::string(nombre);
    std::string escrito(1, reglas.abre);
    for (char c : nombre) {
        escrito.push_back(c);
        // Only the closing mark is doubled, as it alone could end the name early: with brackets,
        // a]b becomes [a]]b].
        if (c == reglas.cierra) escrito.push_back(c);  // each of these engines reads a doubled one as one
    }
    escrito.push_back(reglas.cierra);
    return escrito;
}
