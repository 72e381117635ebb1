// How a run is shown in the window, for the buttons and the keys alike: the three ways of
// running the editor's text (as a statement, as a query whose rows fill the result list, as a
// script of statements with one outcome row each) all go through Correr. The runner does the
// database work on a worker thread; the window shows how far it has got, takes Esc as a
// cancel, and shows the outcome when it ends.
#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>
#include <optional>

#include "app/ui/completar/NombresCatalogo.h"
#include "app/ui/resultados/VistaResultados.h"
#include "app/ui/ventana/Espera.h"
#include "app/ui/ventana/TextosRecuento.h"
#include "app/ui/ventana/Unit1.h"
#include "execution/Ejecutor.h"
#include "execution/TiempoTranscurrido.h"
#include "platform/db/Ado.h"
#include "shared/Interfaz.h"
#include "sql/Efecto.h"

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
                SetPanelTexto(2, recuento::Filas(static_cast<long long>(ejecutor.Filas())));
                break;
            case ejecucion::Fase::Script:
                SetPanelTexto(2, recuento::Sentencia(ejecutor.SentenciaActual(), ejecutor.TotalSentencias()));
                break;
            case ejecucion::Fase::Archivo:
                SetPanelTexto(2, recuento::Archivo(static_cast<long long>(ejecutor.SentenciasCorridas()),
                                                   static_cast<long long>(ejecutor.BytesLeidos()),
                                                   static_cast<long long>(ejecutor.BytesTotales())));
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
    MostrarTransaccion();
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

ejecucion::Desenlace TfrmMain::Correr(const Corrida& corrida) {
    using Forma = Corrida::Forma;
    ejecucion::Ejecutor ejecutor(ConsultaElegida());
    ejecucion::Desenlace desenlace;
    // Whether the run is taken for one that gives rows: a statement run with a key is, when
    // the engine says it gave them (when it failed, by a guess at its first word).
    bool filas = corrida.forma == Forma::Seleccion;
    if (corrida.forma == Forma::Seleccion || corrida.forma == Forma::SentenciaOSeleccion)
        LlenarLista(ejecutor);
    EsperarEjecucion(ejecutor, [&] {
        switch (corrida.forma) {
            case Forma::Sentencia:
                desenlace = ejecutor.Sentencia(corrida.lineas);
                break;
            case Forma::Seleccion:
                desenlace = ejecutor.Seleccion(corrida.lineas);
                break;
            case Forma::SentenciaOSeleccion: {
                bool sinFilas = false;
                desenlace = ejecutor.SentenciaOSeleccion(corrida.texto, sinFilas);
                filas = !sinFilas;
                break;
            }
            case Forma::Script:
                desenlace = ejecutor.Script(corrida.texto);
                if (corrida.partidas) *corrida.partidas = ejecutor.SentenciasDelScript();
                break;
            case Forma::Archivo: {
                ejecucion::ArchivoGuion fuente(corrida.archivo);
                desenlace = ejecutor.Script(fuente);
                break;
            }
        }
    });
    TrasEjecutar(corrida.forma == Forma::Archivo ? desenlace.cambiaEsquema : CambiaEsquema(corrida.texto));

    const bool script = corrida.forma == Forma::Script || corrida.forma == Forma::Archivo;
    const QString error = QString::fromUtf8(desenlace.error);
    const auto mostrarSentencia = [&] {
        SetPanelTexto(0, "Consulta Ejecutada correctamente");
        SetPanelTexto(1, QString::fromStdString(desenlace.tiempo));
        // Panel 2 keeps the list's count unless the driver says what the statement changed.
        if (desenlace.filasAfectadas >= 0)
            SetPanelTexto(2, recuento::FilasAfectadas(desenlace.filasAfectadas));
    };
    // A select's outcome and the time of its open; panel 2 counts the rows listed and tells
    // how long reading them took.
    const auto mostrarFilas = [&] {
        SetPanelTexto(0, "Consulta Ejecutada correctamente");
        SetPanelTexto(1, QString::fromStdString(desenlace.tiempo));
        modelo_.TerminarLlenado();
        SetPanelTexto(
            2, recuento::FilasEn(static_cast<long long>(modelo_.Tabla().RowCount()), desenlace.llenado));
    };
    const auto mostrarScript = [&] {
        MostrarEnLista(std::move(desenlace.tabla));
        SetPanelTexto(2, recuento::Sentencias(desenlace.sentencias, desenlace.errores));
    };
    std::optional<std::string> aviso;  // the text of the message box the outcome goes to
    bool guardar = true;               // whether a button's run stores the editor's text
    // A file that could not be read to its end: its rows stay, and a message says why.
    if (!desenlace.errorLectura.empty()) aviso = desenlace.errorLectura;
    // The list and the status bar keep what they showed when a select's query did not open.
    // A cancel is no surprise to the user who asked for it: its text goes to the status bar,
    // not to a message box. A script's failing statements are rows of its own outcome.
    switch (desenlace.resultado()) {
        case ejecucion::Resultado::Ok:
            if (script)
                mostrarScript();
            else if (filas)
                mostrarFilas();
            else
                mostrarSentencia();
            break;
        case ejecucion::Resultado::Fallo:
            if (filas)
                aviso = desenlace.error;
            else
                SetPanelTexto(0, error);
            break;
        case ejecucion::Resultado::Cancelado:
            SetPanelTexto(0, error);
            break;
        case ejecucion::Resultado::CanceladoLlenando:
            if (script) {
                mostrarScript();
            } else {
                mostrarFilas();
                SetPanelTexto(0, error);
            }
            break;
        case ejecucion::Resultado::LlenadoFallido:
            // Reading the rows failed: the rows read stay, the error is shown, and the status
            // bar says that the list is not the whole result (the open itself succeeded). A
            // button's run leaves the editor its text (no history save).
            mostrarFilas();
            SetPanelTexto(2, TextoLecturaInterrumpida(modelo_.Tabla().RowCount()));
            aviso = desenlace.error;
            guardar = false;
            break;
    }
    // A run made with a key is stored whatever the outcome, before a message box waits on
    // the user; a button's run after it.
    if (corrida.ejecutado) guardarEjecutado(*corrida.ejecutado);
    if (aviso) interfaz::Actual().ShowMessage(*aviso);
    if (!corrida.ejecutado && guardar) guardarHistorial();
    return desenlace;
}

void TfrmMain::btnExecClick() {
    if (!Conectada()) return;
    Corrida corrida;
    corrida.forma = Corrida::Forma::Sentencia;
    corrida.lineas = LineasEditor();
    corrida.texto = Unidas(corrida.lineas);
    Correr(corrida);
}

void TfrmMain::btnBuscaClick() {
    if (!Conectada()) return;
    Corrida corrida;
    corrida.forma = Corrida::Forma::Seleccion;
    corrida.lineas = LineasEditor();
    corrida.texto = Unidas(corrida.lineas);
    Correr(corrida);
}

// A select of the program's own making (the schema panel's "Ver filas", "Contar filas"): it
// runs as the select button runs it, and the editor keeps its text; what ran is stored in a
// history slot of its own.
void TfrmMain::SeleccionarTexto(const QString& sql) {
    if (!Conectada()) return;
    Corrida corrida;
    corrida.forma = Corrida::Forma::Seleccion;
    corrida.lineas = {sql.toStdString()};
    corrida.texto = corrida.lineas.front();
    corrida.ejecutado = sql;
    Correr(corrida);
}

void TfrmMain::EjecutarArchivo(const QString& ruta, qint64 bytes) {
    if (!ConectadaParaTecla()) return;
    Corrida corrida;
    corrida.forma = Corrida::Forma::Archivo;
    corrida.archivo = QFile::encodeName(ruta).toStdString();
    // The editor keeps its text; the history keeps which file ran, not a copy of it.
    corrida.ejecutado = ComentarioArchivo(ruta, static_cast<std::uint64_t>(bytes));
    Correr(corrida);
}

void TfrmMain::ToolButton2Click() {
    if (!Conectada()) return;
    Corrida corrida;
    corrida.forma = Corrida::Forma::Script;
    // The lines joined by line feeds, as the editor holds them and the engines' own clients
    // send them.
    corrida.texto = TextoEditorUnido();
    Correr(corrida);
}
