// What the three execution commands do with a connection's query: run the editor's text as
// one statement, as a query whose rows fill a result table, or as a script of statements
// with one outcome row each. A run takes place on the thread that calls one of the three
// operations; another thread may meanwhile read how far it has got and ask it to stop.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "execution/ArchivoGuion.h"
#include "platform/db/Ado.h"
#include "shared/TablaResultados.h"
#include "sql/Separador.h"

namespace ejecucion {

enum class Fase {
    Espera,    // not started yet
    Abriendo,  // the statement or query is in the driver
    Llenando,  // a select's query opened: its rows are being read
    Script,    // a script's statements are running
    Archivo,   // a script read from a file is running
    Terminada,
};

// How a run ended, as one name (decoded from the outcome's flags in one place).
enum class Resultado {
    Ok,                 // it ran; a select's query opened and every row was read
    Fallo,              // the statement, or a select's open, failed
    Cancelado,          // a cancel stopped it before it ran or opened
    LlenadoFallido,     // a select's query opened, but reading its rows failed part-way
    CanceladoLlenando,  // it had begun giving rows (a select's fill, a script) when a cancel stopped it
};

// How a run ended, for the window to show.
struct Desenlace {
    // Statement: it ran. Select: its query opened, and `tabla` holds its columns and the
    // rows read. Script: always (a failing statement is one of its rows).
    bool exito = false;
    // A cancel request stopped the run.
    bool cancelado = false;
    // The failure's text: the statement's or the open's error, a select's fill error, or
    // the cancel; for a script, the error of the statement `fallida` names.
    std::string error;
    // The statement that failed, by its place among those run (0 for a statement or a
    // select; a script's first failure, which is also its row); -1 when none did. A statement
    // that ended by a cancel did not fail, nor did a select whose rows could not all be read.
    int fallida = -1;
    // The elapsed time of a successful statement ("HH:nn:ss") or open ("HH:nn:ss.zzz").
    std::string tiempo;
    // Select: how long reading its rows took, once its query had opened (the open's time is
    // `tiempo`).
    std::chrono::nanoseconds llenado{0};
    // Select: reading the rows failed part-way (error holds the text; the rows read so far
    // are in `tabla`).
    bool llenadoFallido = false;
    // Statement: the rows it changed, -1 when the driver does not know.
    long long filasAfectadas = -1;
    // Script: the statements run, and how many of them failed; and those not run because the
    // connection was lost before them (each has a row kNoEjecutada after the failed one).
    int sentencias = 0;
    int errores = 0;
    int noEjecutadas = 0;
    // Script from a file: why the file could not be read to its end (the rows before stay);
    // empty when it was.
    std::string errorLectura;
    // Script from a file: one of its statements may have created, changed or dropped
    // something (by its first words).
    bool cambiaEsquema = false;
    // Select and script: the list's new content.
    TablaResultados tabla;

    Resultado resultado() const {
        if (!exito) return cancelado ? Resultado::Cancelado : Resultado::Fallo;
        if (llenadoFallido) return Resultado::LlenadoFallido;
        return cancelado ? Resultado::CanceladoLlenando : Resultado::Ok;
    }
};

// The first column of a script's row for a statement that was not run.
inline constexpr const char* kNoEjecutada = "No ejecutada";

class Ejecutor {
public:
    // A runner for the query. Any cancel request left over from an earlier run is dropped.
    explicit Ejecutor(ado::TADOQuery& consulta);
    Ejecutor(const Ejecutor&) = delete;
    Ejecutor& operator=(const Ejecutor&) = delete;

    // The lines as one statement that returns no rows.
    Desenlace Sentencia(const std::vector<std::string>& lineas);
    // The lines as a query that returns rows: one column per field (its name upper-cased in
    // the letters a to z, width 100), one row per record. A cancel while the rows are read
    // keeps the rows read so far.
    Desenlace Seleccion(const std::vector<std::string>& lineas);
    // One statement, run once: when the engine says it gave rows, as Seleccion; otherwise it
    // ends as a Sentencia would (`sinFilas` set), with no table. When it fails, nothing says
    // whether it would have given rows: `sinFilas` is then DevuelveFilas's guess (sql/Efecto.h), which only
    // chooses how the failure is reported.
    Desenlace SentenciaOSeleccion(const std::string& sentencia, bool& sinFilas);

    // The text cut into statements, each run on its own; a row "Consulta Ejecutada
    // correctamente" / "OK: <time>" or "Error" / <text> for each one that is not blank. A
    // cancel gives the running statement its "Error" row and runs none after it; so does a
    // lost connection, and the statements after it get a row kNoEjecutada each.
    Desenlace Script(std::string_view texto);
    // The same for a script read a piece at a time (a file run from the disk): the same cut,
    // the same statements sent and the same rows, one per statement, while only the piece
    // being cut and the statement being run are held. A source that cannot be read to its
    // end adds an "Error" row with its text (also in `errorLectura`) and ends the run.
    // SentenciasDelScript stays empty.
    Desenlace Script(FuenteGuion& fuente);

    // Before a run: a select's rows go into `destino` instead of the outcome's table (which
    // then stays empty). Its columns are set before fase() says Llenando, and each row is
    // published as soon as it is read, so that another thread may list the rows meanwhile.
    // `aviso`, when given, is called on the running thread with the count published when it
    // reaches `primero` rows (a screenful: fewer wake-ups of the reader before it has a screen
    // to show), then 2, 4, 8... times that, up to 65,536 rows (after that, the reader polls).
    void LlenarEn(TablaResultados& destino, std::function<void(std::size_t)> aviso = {},
                  std::size_t primero = 1) {
        destino_ = &destino;
        aviso_ = std::move(aviso);
        primerAviso_ = primero > 0 ? primero : 1;
    }

    // From any thread: stops the run as soon as the driver allows.
    void Cancelar() noexcept;
    bool CancelacionPedida() const noexcept { return consulta_.CancelRequested(); }
    // Whether the driver stops a running statement when asked.
    bool PuedeCancelar() const;

    // Progress, readable from any thread while the run goes on.
    Fase fase() const noexcept { return fase_.load(std::memory_order_acquire); }
    std::size_t Filas() const noexcept { return filas_.load(std::memory_order_relaxed); }
    int SentenciaActual() const noexcept { return sentencia_.load(std::memory_order_relaxed); }
    int TotalSentencias() const noexcept { return sentencias_.load(std::memory_order_relaxed); }
    // A script from a file: its statements run (or reached), and the bytes of the file read
    // so far and in all.
    std::uint64_t SentenciasCorridas() const noexcept { return corridas_.load(std::memory_order_relaxed); }
    std::uint64_t BytesLeidos() const noexcept { return leidos_.load(std::memory_order_relaxed); }
    std::uint64_t BytesTotales() const noexcept { return totales_.load(std::memory_order_relaxed); }

    // The statements of a script, in order, blank ones left out: the one place where a
    // script's text is cut, by the rules of the engine the query's connection reaches.
    std::vector<std::string> Partir(std::string_view texto) const;
    // After Script: its statements as it cut them, with their places in its text; the n-th
    // outcome row is the n-th statement's.
    const std::vector<::Sentencia>& SentenciasDelScript() const { return partidas_; }

private:
    // The same from the session's state as the connection keeps it, with each statement's
    // place; `sesion` is left as the script leaves it.
    std::vector<::Sentencia> Partir(std::string_view texto, EstadoSesion& sesion) const;
    // Keeps the session's state on the connection for the runs after this one.
    void Recordar(const EstadoSesion& sesion);
    // The rules of the engine the query's connection reaches, and its session's state.
    Dialecto DialectoDeLaConexion(EstadoSesion& sesion) const;

    // A script's outcome list with its three columns.
    static void ColumnasScript(TablaResultados& tabla);
    // How a script goes on after one of its statements.
    enum class Tras { Seguir, Cancelado, SinConexion };
    // Runs statement number `indice` of a script and adds its row.
    Tras CorrerSentencia(const ::Sentencia& sentencia, std::size_t indice, Desenlace& desenlace,
                         std::string& fila);
    // The row of a statement not run because the connection was lost before it.
    static void NoEjecutada(const ::Sentencia& sentencia, Desenlace& desenlace, std::string& fila);

    // How the query is run: executed, opened (it must give rows), or run once with the engine
    // saying whether it gave rows.
    enum class Modo { Ejecutar, Abrir, EjecutarOAbrir };
    // Puts the lines in the query and runs it as `modo` says, timed; false when that failed,
    // with the error and whether it was the cancel in the outcome. `filas`: whether the query
    // stands open on the rows it gave.
    bool Empezar(const std::vector<std::string>& lineas, Modo modo, Desenlace& desenlace, bool& filas);
    // A statement's outcome once it has run without rows: the rows it changed, and the
    // session's state as it leaves it.
    void TrasSentencia(const std::vector<std::string>& lineas, Desenlace& desenlace);
    // Seleccion, run as `modo` says; when it gave no rows it ends as a Sentencia.
    Desenlace Seleccion(const std::vector<std::string>& lineas, Modo modo, bool& filas);

    ado::TADOQuery& consulta_;
    TablaResultados* destino_ = nullptr;
    std::function<void(std::size_t)> aviso_;
    std::size_t primerAviso_ = 1;
    std::atomic<Fase> fase_{Fase::Espera};
    std::atomic<std::size_t> filas_{0};
    std::atomic<int> sentencia_{0};
    std::atomic<int> sentencias_{0};
    std::atomic<std::uint64_t> corridas_{0};
    std::atomic<std::uint64_t> leidos_{0};
    std::atomic<std::uint64_t> totales_{0};
    std::vector<::Sentencia> partidas_;
};

}  // namespace ejecucion
