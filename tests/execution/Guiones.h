// Running a script on an ADO query through the script command's runner, for the tests that
// run engines' scripts on the real engines.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "execution/ArchivoGuion.h"
#include "execution/Ejecutor.h"
#include "platform/db/Ado.h"
#include "sql/Separador.h"

namespace guiones {

struct Resultado {
    std::string sentencia;
    std::string error;  // empty after a success
};

// Runs the script as the script command does (the command's own runner: the statements cut by
// the rules of the engine the query's connection reaches); one outcome per statement run.
inline std::vector<Resultado> Resultados(const std::vector<std::string>& sentencias,
                                         const ejecucion::Desenlace& desenlace) {
    std::vector<Resultado> resultados;
    for (std::size_t i = 0; i < desenlace.tabla.RowCount(); ++i) {
        Resultado r{i < sentencias.size() ? sentencias[i] : std::string(), {}};
        if (desenlace.tabla.Cell(i, 0) != "Consulta Ejecutada correctamente") {
            r.error = std::string(desenlace.tabla.Cell(i, 1));
            if (r.error.empty()) r.error = "?";
        }
        resultados.push_back(std::move(r));
    }
    return resultados;
}

inline std::vector<Resultado> Correr(ado::TADOQuery& q, std::string_view guion) {
    ejecucion::Ejecutor ejecutor(q);
    const std::vector<std::string> sentencias = ejecutor.Partir(guion);
    return Resultados(sentencias, ejecutor.Script(guion));
}

// Runs the script file from the disk as "Ejecutar desde el disco" does, read in pieces of
// `pieza` bytes (a few, so that statements begin in one piece and end in another).
inline std::vector<Resultado> CorrerArchivo(ado::TADOQuery& q, const std::string& ruta, std::size_t pieza) {
    ejecucion::Ejecutor ejecutor(q);
    std::ifstream f(ruta, std::ios::binary);
    const std::string texto{std::istreambuf_iterator<char>(f), {}};
    const std::vector<std::string> sentencias = ejecutor.Partir(texto);
    ejecucion::ArchivoGuion archivo(ruta, pieza);
    return Resultados(sentencias, ejecutor.Script(archivo));
}

}  // namespace guiones
