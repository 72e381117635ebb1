/*
 * Runs a load with two threads that meet in one Entrega. The reader examines the file, publishes
 * its line count, then queues decoded pieces and waits whenever the queue is full. The window's
 * thread drains the queue through poner, both while EsperarTrabajo lasts and once more afterwards.
 * The editor sees EmpezarCarga first, then the pieces in file order, then TerminarCarga, or
 * CancelarCarga if the load had begun and did not succeed.
 */
#include "app/ui/ventana/CargaConsulta.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <climits>
#include <condition_variable>
#include <deque>
#include <mutex>

#include "app/ui/editor/EditorSql.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/Espera.h"

namespace {

// Pieces read ahead of the editor: enough to keep both threads busy.
constexpr std::size_t kPiezasAdelantadas = 2;
// How long the window's thread puts pieces in at a stretch before it looks at its events.
constexpr qint64 kTramoMs = 60;

// What the reader hands to the window's thread.
struct Entrega {
    // Guards the queue and the figures; parar is atomic because Examinar reads it without this
    // lock.
    std::mutex mutex;
    std::condition_variable cambio;
    std::deque<QString> piezas;
    qint64 lineas = -1;  // known once the file has been looked at
    // leidos moves on when a piece is queued, so it can run ahead of what the editor holds.
    qint64 leidos = 0, total = 0;
    bool fallo = false;
    std::atomic<bool> parar{false};
};

}  // namespace

const char* const kTextoAbriendo = "Abriendo archivo... (Esc para cancelar)";

// Both figures round up to whole units of 1,048,576 bytes: 1 byte gives 1, 1,048,577 bytes give 2,
// and only 0 gives 0.
QString TextoMegas(qint64 leidos, qint64 total) {
    const auto megas = [](qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
    return QStringLiteral("%1 de %2 MB").arg(megas(leidos), megas(total));
}

ResultadoCarga CargarArchivo(EditorSql& editor, const QString& ruta, const OpcionesCarga& opciones) {
    LectorTexto lector(ruta);
    Entrega entrega;
    // Gives the progress report a total before the reader has examined the file.
    entrega.total = QFileInfo(ruta).size();
    const auto leer = [&] {
        const bool examinado = lector.Examinar(entrega.parar);
        {
            const std::lock_guard<std::mutex> lock(entrega.mutex);
            entrega.total = lector.Tamanio();
            if (!examinado) {
                // Examinar also returns false when stopped, and that must not count as a failed
                // read.
                entrega.fallo = !entrega.parar.load();
                return;
            }
            entrega.lineas = lector.Lineas();
        }
        for (;;) {
            // Read and decoded outside the lock, so the window's thread can take pieces meanwhile.
            std::optional<QString> pieza = lector.Siguiente();
            std::unique_lock<std::mutex> lock(entrega.mutex);
            if (!pieza) {
                entrega.fallo = true;
                return;
            }
            const bool fin = lector.Terminado();
            entrega.cambio.wait(
                lock, [&] { return entrega.parar.load() || entrega.piezas.size() < kPiezasAdelantadas; });
            if (entrega.parar.load()) return;
            entrega.leidos = lector.Leidos();
            if (!pieza->isEmpty()) entrega.piezas.push_back(std::move(*pieza));
            if (fin) return;
        }
    };

    bool empezada = false;
    // On the window's thread: the pieces read so far go into the editor.
    const auto poner = [&](qint64 plazoMs) {
        QElapsedTimer reloj;
        reloj.start();
        for (;;) {
            QString pieza;
            {
                const std::lock_guard<std::mutex> lock(entrega.mutex);
                // A count of -1 means the file is still being examined, and the editor is not
                // touched until that ends.
                if (entrega.lineas < 0 || entrega.parar.load()) return;
                if (!empezada) {
                    editor.EmpezarCarga(static_cast<int>(std::min<qint64>(entrega.lineas, INT_MAX)));
                    empezada = true;
                }
                if (entrega.piezas.empty()) return;
                pieza = std::move(entrega.piezas.front());
                entrega.piezas.pop_front();
            }
            // A place is free now: wakes the reader if it was waiting on a full queue.
            entrega.cambio.notify_all();
            editor.AgregarCarga(pieza);
            // Tested after a piece has gone in, so a short stretch still makes progress; a
            // negative plazoMs drains the queue without a limit.
            if (plazoMs >= 0 && reloj.elapsed() >= plazoMs) return;
        }
    };
    const auto parar = [&entrega] {
        entrega.parar.store(true);
        entrega.cambio.notify_all();
    };

    OpcionesEspera espera;
    espera.alCancelar = parar;
    espera.alAvanzar = [&] {
        poner(kTramoMs);
        if (opciones.alAvanzar) {
            qint64 leidos = 0, total = 0;
            {
                const std::lock_guard<std::mutex> lock(entrega.mutex);
                leidos = entrega.leidos;
                total = entrega.total;
            }
            opciones.alAvanzar(leidos, total);
        }
    };
    if (opciones.alEmpezar) opciones.alEmpezar(parar);
    EsperarTrabajo(leer, espera);
    // The stopping function refers to the local entrega, so the holder is given an empty one
    // before this call returns.
    if (opciones.alEmpezar) opciones.alEmpezar({});

    if (!entrega.parar.load() && !entrega.fallo) {
        // What was read while the window looked away (all of a small file) goes in now.
        poner(-1);
        if (!empezada) editor.EmpezarCarga(1);
        editor.TerminarCarga();
        return ResultadoCarga::Cargado;
    }
    if (empezada) editor.CancelarCarga();
    // A failed read is reported as such even if a stop was asked for too.
    return entrega.fallo ? ResultadoCarga::NoLeido : ResultadoCarga::Cancelado;
}
