// Running a script statement by statement on an ADO query, as the script command does, for
// the tests that run engines' scripts on the real engines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "execution/Separador.h"
#include "platform/db/Ado.h"

namespace guiones {

struct Resultado {
    std::string sentencia;
    std::string error;  // empty after a success
};

// Splits the script for the engine and runs each statement; one outcome per statement.
inline std::vector<Resultado> Correr(ado::TADOQuery& q, std::string_view guion, Dialecto dialecto) {
    std::vector<Resultado> resultados;
    for (const std::string& sentencia : SepararSentencias(guion, dialecto)) {
        q.Close();
        q.SQL.Clear();
        q.SQL.Add(sentencia);
        Resultado r{sentencia, {}};
        try {
            q.ExecSQL();
        } catch (const std::exception& e) {
            r.error = e.what();
            if (r.error.empty()) r.error = "?";
        }
        resultados.push_back(std::move(r));
    }
    return resultados;
}

}  // namespace guiones
