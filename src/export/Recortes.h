// What an export leaves out or shortens so that the cells fit the spreadsheet, and the note
// that tells the user about it once the workbook is open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_set>

class TCelda;

class Recortes {
public:
    // Whether the cell lies within a sheet of `filas` rows and `columnas` columns (counted
    // from 0 as the cell model counts). A cell outside is noted by its row or column.
    bool Cabe(const TCelda& celda, std::int64_t filas, std::int64_t columnas);

    // The text as a writer passes it: valid UTF-8 (decoded as the result list shows it) and,
    // when `maximo` is not 0, cut to at most `maximo` characters (noted).
    std::string Texto(std::string_view texto, std::size_t maximo = 0);

    // Notes that a list longer than a sheet of `filas` rows (the header row included) went
    // on into `hojas` sheets in all.
    void Continuada(std::int32_t hojas, std::int64_t filas) {
        hojasLista_ = hojas;
        filasHojaLista_ = filas;
    }

    std::size_t FilasFuera() const { return filasFuera_.size(); }
    std::size_t ColumnasFuera() const { return columnasFuera_.size(); }
    std::size_t TextosCortados() const { return textosCortados_; }

    // The note in Spanish, one line per kind of loss; empty when nothing was lost.
    std::string Aviso() const;
    // Shows the note in a message box when there is one.
    void Avisar() const;

private:
    std::unordered_set<std::uint64_t> filasFuera_;     // sheet and row
    std::unordered_set<std::uint64_t> columnasFuera_;  // sheet and column
    std::int64_t limiteFilas_ = 0;
    std::int64_t limiteColumnas_ = 0;
    std::size_t textosCortados_ = 0;
    std::size_t limiteTexto_ = 0;
    std::int32_t hojasLista_ = 1;
    std::int64_t filasHojaLista_ = 0;
};

// A number with "." between thousands, as Spanish writes it: 1.048.576.
std::string NumeroConPuntos(std::uint64_t n);
