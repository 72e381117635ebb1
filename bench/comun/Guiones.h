// The scripts the benchmarks split and colour: INSERT statements with string literals holding
// semicolons and doubled quotes, comments, quoted names and tabs; and the mixed script that adds
// routine bodies, dollar quotes and client directives between them.
#pragma once

#include <cstdint>
#include <string>

namespace bench {

// Builds repeatable SQL text of a requested size and reports how many statements it holds. The
// generator starts from the same constant on every call, so equal sizes give equal text and
// counts. The mixed script first builds a whole plain script, then takes its INSERTs from it in
// order and places other statements between them, so it depends on the exact ending the plain
// script gives each INSERT.
struct Generador {
    std::uint64_t estado = 0x9E3779B97F4A7C15ULL;
    std::uint32_t Siguiente() {
        estado = estado * 6364136223846793005ULL + 1442695040888963407ULL;
        // Keeps the upper 31 bits: the low bits of this recurrence modulo 2^64 have short periods,
        // and callers take small remainders such as r % 8.
        return static_cast<std::uint32_t>(estado >> 33);
    }
};

// Appends whole statements until the text reaches `bytes`, so it can run over by part of the last
// one; zero gives an empty text. `sentencias` is reset, not added to.
inline std::string Guion(size_t bytes, size_t& sentencias) {
    static const char* const kNombres[] = {"Ana",   "Bruno",      "Carmen", "Dario",
                                           "Elena", "O''Higgins", "Muñoz",  "Zoë"};
    Generador g;
    std::string texto;
    texto.reserve(bytes + 256);
    sentencias = 0;
    while (texto.size() < bytes) {
        const std::uint32_t r = g.Siguiente();
        // Neither comment counts as a statement, despite its semicolon. An r of 77 gives both,
        // then the names O''Higgins and Ana and the amount 77.77.
        if (r % 7 == 0) texto += "-- lote " + std::to_string(r % 1000) + "; cargar clientes\n";
        if (r % 11 == 0) texto += "/* revisar; 'pendiente' */\n";
        texto += "INSERT INTO clientes (id, \"nombre completo\", nota, saldo)\tVALUES (";
        texto += std::to_string(sentencias + 1);
        texto += ", '";
        texto += kNombres[r % 8];
        texto += " ";
        texto += kNombres[(r >> 8) % 8];
        texto += "', 'nota; con punto y coma y -- guiones ";
        texto += std::to_string(r);
        texto += "',\r\n    ";
        texto += std::to_string(r % 100000);
        texto += ".";
        texto += std::to_string(r % 100);
        // GuionMixto cuts the script at this semicolon, CR and LF. The semicolons in the comments
        // and the note are followed by other characters, so the sequence must stay unique to the
        // end of an INSERT.
        texto += ");\r\n";
        ++sentencias;
    }
    return texto;
}

// The INSERT script's statements, with routine bodies, dollar quotes and client directives
// between them: one statement each.
inline std::string GuionMixto(size_t bytes, size_t& sentencias) {
    size_t insertos = 0;
    const std::string inserts = Guion(bytes, insertos);
    Generador g;
    std::string texto;
    texto.reserve(bytes + 4096);
    sentencias = 0;
    size_t desde = 0;
    while (texto.size() < bytes && desde < inserts.size()) {
        const std::uint32_t r = g.Siguiente();
        const std::string n = std::to_string(sentencias);
        switch (r % 8) {
            case 0:
                texto +=
                    "CREATE TRIGGER trg_" + n +
                    " AFTER INSERT ON clientes BEGIN\n"
                    "  UPDATE resumen SET n = n + 1, ultimo = CASE WHEN new.saldo > 0 THEN 'pos;' ELSE "
                    "'neg' END;\n  INSERT INTO bitacora VALUES (new.id, 'alta; cliente'); -- fin;\nEND;\n";
                break;
            case 1:
                texto += "CREATE OR REPLACE FUNCTION f_" + n +
                         "(a integer) RETURNS integer AS $$\nBEGIN\n  -- suma; resta\n  RETURN a + $1 * " +
                         n + ";\nEND;\n$$ LANGUAGE plpgsql;\nCREATE FUNCTION g_" + n +
                         "() RETURNS text AS $body$ SELECT 'a;b$$c'; $body$ LANGUAGE sql;\n";
                // This text holds two statements, f_ and g_: one is counted here, the other by the
                // increment after the switch.
                ++sentencias;
                break;
            case 2:
                texto += "DELIMITER //\nCREATE PROCEDURE p_" + n +
                         "(IN x INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n  WHILE i < x DO SET i = i + 1; END "
                         "WHILE;\n  IF i > 3 THEN SELECT 'hecho;' AS estado; END IF;\nEND//\nDELIMITER ;\n";
                break;
            case 3:
                texto +=
                    "SET TERM ^ ;\nCREATE OR ALTER PROCEDURE q_" + n +
                    " RETURNS (n INTEGER) AS\nDECLARE VARIABLE i INTEGER = 0;\nBEGIN\n  WHILE (i < 3) DO\n"
                    "  BEGIN\n    i = i + 1;\n  END\n  n = i;\n  SUSPEND;\nEND^\nSET TERM ; ^\n";
                break;
            case 4:
                texto += "UPDATE clientes SET saldo = saldo * 1.01 WHERE id = " + n + "\nGO\n";
                break;
            default: {  // the next INSERT of the plain script
                const size_t fin = inserts.find(";\r\n", desde);
                if (fin == std::string::npos) {
                    desde = inserts.size();
                    continue;
                }
                // Copies up to and including the three-character ending, with any comments that
                // precede the INSERT.
                texto.append(inserts, desde, fin + 3 - desde);
                desde = fin + 3;
                break;
            }
        }
        ++sentencias;
    }
    return texto;
}

}  // namespace bench
