// The three ways of running the editor's text: as a statement, as a query whose rows fill
// the result list, and as a script of statements with one outcome row each. The runner does
// the database work on a worker thread; the window shows how far it has got, takes Esc as a
// cancel, and shows the outcome when it ends.
#include <QPlainTextEdit>
#include <QTableView>

#include "app/ui/Espera.h"
#include "app/ui/NombresCatalogo.h"
#include "app/ui/TextosRecuento.h"
#include "app/ui/Unit1.h"
#include "app/ui/VistaResultados.h"
#include "execution/Ejecutor.h"
#include "execution/TiempoTranscurrido.h"
#include "platform/db/Ado.h"
#include "shared/Interfaz.h"

namespace {

using namespace std::chrono_literals;

// How long a run goes before the status bar says that it is running.
constexpr auto kAvisoEjecucion = 500ms;

const char* const kTextoEjecutando = "Ejecutando... (Esc para cancelar)";
const char* const kTextoSinCancelar = "Esta base de datos no permite cancelar; la ejecución sigue.";

// The editor's lines as one text, for looking at what ran.
std::string Unidas(const std::vector<std::string>& lineas) {
    std::string texto;
    for (const std::string& l : lineas) texto.append(l).push_back('\n');
    return texto;
}

}  // namespace

QString TextoLecturaInterrumpida(std::size_t filas) {
    return recuento::Filas(static_cast<long long>(filas)) + QStringLiteral(" (lectura interrumpida)");
}

ado::TADOQuery& TfrmMain::ConsultaElegida() {
    // While connected, conexion is set exactly when the ADO connection is the current one;
    // otherwise the alias connection is.
    if (conexion && conexion->_query1) return *conexion->_query1;
    if (!conexion && conexionAlias && conexionAlias->_query1) return *conexionAlias->_query1;
    throw std::runtime_error("No hay una conexión abierta.");
}

void TfrmMain::EsperarEjecucion(ejecucion::Ejecutor& ejecutor, const std::function<void()>& tarea) {
    GuardarEnCurso();
    // The whole texts (a panel shows a text of several lines on one line, the whole in its
    // tool tip), so that restoring them keeps the tool tip whole.
    const QString antes0 = PanelTextoEntero(0), antes1 = PanelTextoEntero(1), antes2 = PanelTextoEntero(2);
    const Cronometro cronometro;
    bool avisando = false, sinCancelar = false, cancelando = false;
    const bool llenaLista = corridaLista_ != 0;
    OpcionesEspera opciones;
    // While a select fills the list, the list can be scrolled, selected and copied from.
    if (llenaLista) opciones.abierto = lvResultados;
    opciones.alCancelar = [&] {
        if (ejecutor.PuedeCancelar()) {
            cancelando = true;
            ejecutor.Cancelar();
        } else {
            sinCancelar = true;
            SetPanelTexto(0, kTextoSinCancelar);
        }
    };
    opciones.alAvanzar = [&] {
        // A server may miss a cancel that arrives between two of its requests (Firebird
        // does): it is sent again until the run ends.
        if (cancelando) ejecutor.Cancelar();
        // A select's query has opened: the old rows go now, and the new ones are listed as
        // they are read (woken by the worker for the first ones, then at each tick).
        if (llenaLista && ejecutor.fase() == ejecucion::Fase::Llenando) {
            modelo_.MostrarLlenado();
            modelo_.Crecer(SIZE_MAX);
        }
        const auto transcurrido = cronometro.Transcurrido();
        if (transcurrido < kAvisoEjecucion) return;
        if (!avisando) {
            avisando = true;
            if (!sinCancelar) SetPanelTexto(0, kTextoEjecutando);
        }
        SetPanelTexto(1, QString::fromStdString(TextoTranscurrido(transcurrido, false)));
        switch (ejecutor.fase()) {
            case ejecucion::Fase::Llenando:
                SetPanelTexto(2, QString("%1 filas").arg(ejecutor.Filas()));
                break;
            case ejecucion::Fase::Script:
                SetPanelTexto(2, QString("Sentencia %1 de %2")
                                     .arg(ejecutor.SentenciaActual())
                                     .arg(ejecutor.TotalSentencias()));
                break;
            default:
                SetPanelTexto(2, "");
                break;
        }
    };

    // The first screenful, when the worker has read it within the window's first moment of
    // waiting, is listed then and there.
    if (llenaLista) {
        opciones.despertador = despertadorLista_.get();
        opciones.alDespertar = [&] {
            if (ejecutor.fase() != ejecucion::Fase::Llenando) return;
            modelo_.MostrarLlenado();
            modelo_.Crecer(SIZE_MAX);
        };
    }

    // Closing the window meanwhile cancels the run; the window closes once it has ended.
    cancelarEjecucion_ = opciones.alCancelar;
    struct Fin {
        TfrmMain& frm;
        ~Fin() {
            frm.cancelarEjecucion_ = nullptr;
            frm.corridaLista_ = 0;
        }
    } fin{*this};
    {
        interfaz::CursorEspera espera;
        // The run takes its turn on the connection beside the catalogue's reads.
        NombresCatalogo* nombres = nombres_.get();
        EsperarTrabajo(
            [&tarea, nombres] {
                const std::unique_lock<std::mutex> turno =
                    nombres ? nombres->Turno() : std::unique_lock<std::mutex>();
                tarea();
            },
            opciones);
    }
    // What the run showed goes; the outcome is shown over what was there before.
    SetPanelTexto(0, antes0);
    SetPanelTexto(1, antes1);
    SetPanelTexto(2, antes2);
    // A statement of the run may have changed how the session reads literals.
    ColoresDeLaConexion();
}

void TfrmMain::EsperarConexion(const std::function<void()>& tarea) {
    struct Marca {
        bool& conectando;
        explicit Marca(bool& c) : conectando(c) { conectando = true; }
        ~Marca() { conectando = false; }
    } marca(conectando_);
    interfaz::CursorEspera espera;
    EsperarTrabajo(tarea);
}

void TfrmMain::MostrarEnLista(TablaResultados&& tabla) {
    ActualizacionMasiva actualizacion(modelo_);
    modelo_.Editar() = std::move(tabla);
}

void TfrmMain::LlenarLista(ejecucion::Ejecutor& ejecutor) {
    const unsigned corrida = ++corridasLista_;
    corridaLista_ = corrida;
    // A new one each run: no news left over from the last run is taken for this one's.
    despertadorLista_ = std::make_shared<Despertador>();
    ejecutor.LlenarEn(
        modelo_.PrepararLlenado(),
        [this, corrida, despertador = despertadorLista_](std::size_t publicadas) {
            despertador->Avisar();
            QMetaObject::invokeMethod(
                this, [this, corrida, publicadas] { CrecerLista(corrida, publicadas); },
                Qt::QueuedConnection);
        },
        static_cast<VistaResultados*>(lvResultados)->FilasVisibles());
}

void TfrmMain::CrecerLista(unsigned corrida, std::size_t publicadas) {
    if (corrida != corridaLista_) return;
    modelo_.MostrarLlenado();
    modelo_.Crecer(publicadas);
}

void TfrmMain::btnExecClick() {
    if (!Conectada()) return;
    ejecucion::Ejecutor ejecutor(ConsultaElegida());
    const std::vector<std::string> lineas = LineasEditor();
    ejecucion::Desenlace desenlace;
    EsperarEjecucion(ejecutor, [&] { desenlace = ejecutor.Sentencia(lineas); });
    TrasEjecutar(Unidas(lineas));
    switch (desenlace.resultado()) {
        case ejecucion::Resultado::Ok:
        case ejecucion::Resultado::LlenadoFallido:     // not given by a statement
        case ejecucion::Resultado::CanceladoLlenando:  // not given by a statement
            SetPanelTexto(0, "Consulta Ejecutada correctamente");
            SetPanelTexto(1, QString::fromStdString(desenlace.tiempo));
            // Panel 2 keeps the list's count unless the driver says what the statement changed.
            if (desenlace.filasAfectadas >= 0)
                SetPanelTexto(2, recuento::FilasAfectadas(desenlace.filasAfectadas));
            break;
        case ejecucion::Resultado::Fallo:
        case ejecucion::Resultado::Cancelado:
            SetPanelTexto(0, QString::fromUtf8(desenlace.error));
            break;
    }
    guardarHistorial();
}

void TfrmMain::btnBuscaClick() {
    if (!Conectada()) return;
    if (CorrerSeleccion(LineasEditor())) guardarHistorial();
}

void TfrmMain::SeleccionarTexto(const QString& sql) {
    if (!Conectada()) return;
    CorrerSeleccion({sql.toStdString()});
    guardarEjecutado(sql);
}

bool TfrmMain::CorrerSeleccion(const std::vector<std::string>& lineas) {
    ejecucion::Ejecutor ejecutor(ConsultaElegida());
    ejecucion::Desenlace desenlace;
    LlenarLista(ejecutor);
    EsperarEjecucion(ejecutor, [&] { desenlace = ejecutor.Seleccion(lineas); });
    TrasEjecutar(Unidas(lineas));
    const auto mostrarFilas = [&] {
        SetPanelTexto(0, "Consulta Ejecutada correctamente");
        SetPanelTexto(1, QString::fromStdString(desenlace.tiempo));
        modelo_.TerminarLlenado();
        SetPanelTexto(2, recuento::Filas(static_cast<long long>(modelo_.Tabla().RowCount())));
    };
    // The list and the status bar keep what they showed when the query did not open. A
    // cancel is no surprise to the user who asked for it: its text goes to the status bar,
    // not to a message box.
    switch (desenlace.resultado()) {
        case ejecucion::Resultado::Ok:
            mostrarFilas();
            break;
        case ejecucion::Resultado::Fallo:
            interfaz::Actual().ShowMessage(desenlace.error);
            break;
        case ejecucion::Resultado::Cancelado:
            SetPanelTexto(0, QString::fromUtf8(desenlace.error));
            break;
        case ejecucion::Resultado::CanceladoLlenando:
            mostrarFilas();
            SetPanelTexto(0, QString::fromUtf8(desenlace.error));
            break;
        case ejecucion::Resultado::LlenadoFallido: {
            // Reading the rows failed: the rows read stay, the error is shown, the editor
            // keeps its text (no history save), and the status bar says that the list is not
            // the whole result (the open itself succeeded).
            mostrarFilas();
            SetPanelTexto(2, TextoLecturaInterrumpida(modelo_.Tabla().RowCount()));
            interfaz::Actual().ShowMessage(desenlace.error);
            return false;
        }
    }
    return true;
}

void TfrmMain::ToolButton2Click() {
    if (!Conectada()) return;
    ado::TADOQuery& consulta = ConsultaElegida();
    // The lines joined by line feeds, as the editor holds them and the engines' own clients
    // send them.
    const std::string texto = TextoEditorUnido();
    ejecucion::Ejecutor ejecutor(consulta);
    ejecucion::Desenlace desenlace;
    EsperarEjecucion(ejecutor, [&] { desenlace = ejecutor.Script(texto); });
    TrasEjecutar(texto);
    MostrarEnLista(std::move(desenlace.tabla));
    SetPanelTexto(2, recuento::Sentencias(desenlace.sentencias, desenlace.errores));
    guardarHistorial();
}
