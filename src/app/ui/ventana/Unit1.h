// The main window: SQL editor, result list, tool bar and status bar, and the state the
// commands share (connection, indicator, history counters, recent list).
#pragma once

#include <QIcon>
#include <QMainWindow>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ui/resultados/ModeloResultados.h"
#include "app/ui/ventana/Dialogos.h"
#include "app/ui/ventana/Espera.h"
#include "connections/DBobj.h"
#include "connections/WebDBObj.h"
#include "sql/Separador.h"

class CarpetaHistorial;
class DiarioEditor;
class QAction;
class EditorSql;
class BarraBuscar;
class NombresCatalogo;
class PanelEsquema;
class ProveedorNombres;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSplitter;
class QTableView;
class QToolBar;
class QToolButton;
class QStatusBar;
class QWidget;

namespace ado {
class TADOQuery;
}
namespace ejecucion {
class Ejecutor;
struct Desenlace;
}  // namespace ejecucion

class TfrmMain : public QMainWindow {
    Q_OBJECT
public:
    explicit TfrmMain(QWidget* parent = nullptr);
    ~TfrmMain() override;

    // The program's folder: the executable's unless set (tests set their own). The history
    // files and the recent list live in it, or in the user's state folder when it cannot be
    // written (CarpetaDeArchivos); CarpetaPrograma gives the folder they live in.
    void SetCarpetaPrograma(const QString& carpeta);
    QString CarpetaPrograma() const;
    // The folder this window's history slots are written in, taken (and locked) at first
    // need in the folder CarpetaPrograma gives; the program takes it at start.
    CarpetaHistorial& Historial() const;
    // At start: the editor's text that a session which did not close left in its journal
    // (filed by Historial with the other leftovers) is put back, as one step Ctrl+Z takes back.
    void RecuperarDiario();
    // The journal that keeps the editor's text on disk as it is typed.
    DiarioEditor& Diario() const { return *diario_; }
    // The dialogs the window asks; the real ones unless set (not owned).
    void SetDialogos(Dialogos* dialogos) { dialogos_ = dialogos ? dialogos : &dialogosQt_; }

    // Shared state.
    std::unique_ptr<AdoDBConn> conexion;
    std::unique_ptr<DBConn> conexionAlias;
    std::string cadenaConexion;
    QStringList listaRecientes;
    QStringList listaHistorial;
    std::int32_t cantConsultas = 0;
    std::int32_t posConsulta = 0;

    // The connection indicator; its value is the image index btnConn shows.
    enum class EstadoConexion { Desconectada = 0, Fallida = 1, Conectada = 2 };
    EstadoConexion Estado() const { return estadoConexion_; }
    bool Conectada() const { return estadoConexion_ == EstadoConexion::Conectada; }
    int ImagenConexion() const { return static_cast<int>(estadoConexion_); }

    // Controls, by their names.
    QToolBar* ToolBar1 = nullptr;
    QToolButton* btnConn = nullptr;
    QToolButton* ToolButton4 = nullptr;
    QToolButton* ToolButton6 = nullptr;
    QWidget* ToolButton3 = nullptr;
    QToolButton* btnExec = nullptr;
    QToolButton* ToolButton2 = nullptr;
    QToolButton* btnBusca = nullptr;
    QWidget* ToolButton1 = nullptr;
    QToolButton* btnAnterior = nullptr;
    QToolButton* btnSiguiente = nullptr;
    QToolButton* btnCopiar = nullptr;
    QToolButton* btnPegar = nullptr;
    QToolButton* btnAbrir = nullptr;
    QToolButton* btnGuardar = nullptr;
    QWidget* ToolButton5 = nullptr;
    QToolButton* btnExcell = nullptr;
    QWidget* Panel1 = nullptr;
    QPlainTextEdit* memSQL = nullptr;
    QSplitter* Splitter1 = nullptr;
    QTableView* lvResultados = nullptr;
    QStatusBar* sb = nullptr;
    std::vector<QIcon> ImageList1;
    QMenu* recientes = nullptr;  // the recent databases, offered by holding btnConn down
    QAction* CargoReciente = nullptr;

    // The editor memSQL is, with its SQL colours, error mark and keys.
    EditorSql* Editor() const { return editor_; }
    // Where the editor's name completion takes the names from (the connection's catalogue);
    // nullptr: none. Not owned.
    void SetProveedorNombres(ProveedorNombres* proveedor);
    // The names of the open connection's catalogue, which the window plugs into completion
    // when a connection opens (nullptr before the first one).
    NombresCatalogo* Nombres() const { return nombres_.get(); }
    // The find and replace bar under the editor, made at its first use.
    BarraBuscar* Buscador();
    // The schema panel at the left: shown while connected, unless the user has hidden it (F8).
    PanelEsquema* Esquema() const { return panelEsquema_; }
    QAction* accionEsquema = nullptr;  // F8: hides and shows the schema panel
    // Whether the user wants the schema panel (kept in the settings file).
    bool EsquemaElegido() const { return esquemaElegido_; }
    // F8: the panel hidden when shown, shown when hidden; the choice is kept.
    void AlternarEsquema();
    // Runs `sql` as the select command runs the editor's text: its rows fill the list and
    // the run is kept in the history; the editor keeps its text.
    void SeleccionarTexto(const QString& sql);

    ModeloResultados& Resultados() { return modelo_; }
    // The text panel i shows (on one line), and sets it: the one way a panel is written.
    QString PanelTexto(int panel) const;
    // The text last given to the panel, whole (PanelTexto is what it shows, on one line),
    // with its detail when it was given one.
    QString PanelTextoEntero(int panel) const;
    // `detalle` (why a connection failed) is not shown in the panel: its tool tip and
    // accessible description give it after the text.
    void SetPanelTexto(int panel, const QString& texto, const QString& detalle = {});
    // The texts the program itself puts in panel i (a server's error texts aside); the
    // panels are made wide enough for them.
    static QStringList TextosPanel(int panel);

    // Connections.
    void btnConnClick();
    void ConectarBase(std::string archivo, std::string cadena);
    void DesconectarBase();
    void ToolButton4Click();
    void ToolButton6Click();
    // Execution.
    void btnExecClick();
    void btnBuscaClick();
    void ToolButton2Click();
    // Runs with the keys, which keep the editor's text: the selection or the statement
    // under the cursor (rows fill the list, a statement reports in the status bar, several
    // statements run as a script), and the selection or the whole text as a script.
    void EjecutarSentenciaTecla();
    void EjecutarScriptTecla();
    // The rules of the engine the connection reaches (Generico while not connected).
    Dialecto DialectoActual();
    // The editor colours by the rules of the engine the connection reaches and by the
    // session's reading of literals as the runs have left it.
    void ColoresDeLaConexion();
    // History.
    void guardarHistorial();
    // Stores a text run with a key in a new slot at the end; the editor keeps its text.
    void guardarEjecutado(const QString& texto);
    void btnAnteriorClick();
    void btnSiguienteClick();
    void avanzarHistorial();
    void borrarHistorial();
    QString RutaHistorial(std::int32_t slot) const;
    // Export.
    void btnExcellClick();
    // Query files and the clipboard.
    void btnAbrirClick();
    // Runs the query file at `ruta` (of `bytes` bytes) from the disk as the script command
    // runs the editor's text: read a piece at a time, the editor left as it is, a comment
    // naming the file kept in the history. Without a connection, panel 0 says so.
    void EjecutarArchivo(const QString& ruta, qint64 bytes);
    void btnGuardarClick();
    void btnCopiarClick();
    void btnPegarClick();
    // Recent databases.
    void agregarReciente(std::string entrada);
    void cargarRecientes();
    void CargoRecienteExecute(const QString& entrada);
    QString RutaRecientes() const;

    // Runs a command the way a click does: an error nobody caught is shown in a message
    // box and the program goes on. A close asked for while the command ran happens after it.
    void Ejecutar(const std::function<void()>& comando);
    // Whether a command's database work is running (the window then takes only Esc).
    bool EnEjecucion() const { return static_cast<bool>(cancelarEjecucion_) || conectando_; }
    // Closes the window as the user's close does, from a request outside it (a signal to
    // end the program): a run is cancelled, the dialogs open over the window are closed,
    // and a command under way ends before the window closes. Nobody is there to be asked:
    // an open transaction is rolled back, as psql and mysql do when they end, and standard
    // error says so.
    void CerrarDesdeFuera();

    // Whether the statements run have left a transaction open on the connection.
    db::TransactionState EstadoTransaccion();
    // Shows in the status bar whether a transaction is open (after every run).
    void MostrarTransaccion();
    // Before the session ends (a disconnect, a connection elsewhere, the window's close):
    // with a transaction open, asks whether to commit or roll it back and does so. False
    // when the user cancels, or the COMMIT or ROLLBACK failed (said in a message): the
    // session then stays as it is.
    bool TerminarTransaccion();
    // The status bar's mark of an open transaction (hidden while there is none).
    QLabel* sbTransaccion = nullptr;

protected:
    void FormCreate();
    void FormActivate();
    void FormClose();
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void CrearControles();
    QToolButton* AgregarBoton(const char* nombre, int imagen, const QString& hint,
                              const QString& nombreAccesible, void (TfrmMain::*click)());
    QWidget* AgregarSeparador(const char* nombre);
    void SetEstadoConexion(EstadoConexion estado);
    // Plugs the newly opened connection's catalogue into completion and starts reading it.
    void LeerNombres();
    // After a run of `sql`: the catalogue is read again when the statements may have changed it,
    // and panel 3 says where the connection is after a run that lost it.
    void TrasEjecutar(bool cambiaEsquema);
    // Panel 3's tool tip: the server the connection reached ("host:port", and its role where
    // the engine says), when the engine tells.
    void MostrarServidor();
    // What the window shows once a connection is made, or could not be (its reason in panel
    // 3's tip), by either road (a file or an alias).
    void MostrarConectada();
    void MostrarNoConectada(const std::string& motivo);
    void AnchosPaneles();
    ado::TADOQuery& ConsultaElegida();
    std::vector<std::string> LineasEditor() const;
    // The editor's lines joined by line feeds, in UTF-8.
    std::string TextoEditorUnido() const;
    // The editor's text as typed: every character kept (a no-break space stays one), each
    // line break a line feed.
    QString TextoEditor() const;
    // Keeps the editor's text on disk while a run lasts (removed once its slot is written).
    void GuardarEnCurso();
    // A run of the editor's text, as the window shows it.
    struct Corrida {
        // How it runs, and so how its outcome is shown: a statement's in the status bar, a
        // select's rows in the list (its failure in a message box), a script's outcome rows
        // in the list; a statement run with a key shows as one or the other, as the engine
        // says whether it gave rows.
        enum class Forma { Sentencia, Seleccion, SentenciaOSeleccion, Script, Archivo };
        Forma forma = Forma::Sentencia;
        // What is sent: the editor's lines (Sentencia, Seleccion), or one text (a statement
        // run with a key, a script).
        std::vector<std::string> lineas;
        std::string texto;
        // A script run from a file: its path (the text is read from there, not held).
        std::string archivo;
        // A run made with a key: the editor keeps its text, and this is stored in a history
        // slot of its own whatever the outcome. Without it (a button), the editor's text is
        // stored and the editor emptied.
        std::optional<QString> ejecutado;
        // A script's statements as the runner cut them, with their places, when asked for.
        std::vector<::Sentencia>* partidas = nullptr;
    };
    // The one place a run is shown: it runs off the window's thread while the status bar
    // shows that it runs and how far it has got (a select's rows listed as they are read),
    // then its outcome goes to the panels, the list or a message box, and it is stored in
    // the history. What the caller still needs (the statement that failed) is returned.
    ejecucion::Desenlace Correr(const Corrida& corrida);
    // Runs `tarea` (a run of `ejecutor`) off the window's thread; meanwhile the status bar
    // shows that it runs, its time and its progress, and Esc cancels it. The panels are put
    // back as they were when it ends.
    void EsperarEjecucion(ejecucion::Ejecutor& ejecutor, const std::function<void()>& tarea);
    // Runs a connection attempt off the window's thread.
    void EsperarConexion(const std::function<void()>& tarea);
    void MostrarEnLista(TablaResultados&& tabla);
    // The select that `ejecutor` is about to run fills the list: its rows are listed as they
    // are read, and the list can be scrolled, selected and copied from meanwhile. After the
    // run, modelo_.TerminarLlenado() makes them the list's.
    void LlenarLista(ejecucion::Ejecutor& ejecutor);
    // On the window's thread, woken by the worker of run `corrida`: lists the rows published.
    void CrecerLista(unsigned corrida, std::size_t publicadas);
    void CrearTeclas();
    void Tecla(int tecla);
    // Runs `texto` (which stands at `inicio` in the editor) as a script with a key.
    void ScriptTecla(const QString& texto, int inicio);
    // Whether the connection is open for a run with a key; when not, panel 0 says so (the
    // buttons say nothing).
    bool ConectadaParaTecla();
    // Puts the cursor where a failed statement's error text says the error is.
    void MarcarError(const std::string& error, const QString& sentencia, int inicio);
    void AjustarColumnas();
    // The schema panel: made with the window, its settings read; shown or hidden by the
    // connection's state and the user's choice; its width kept at close.
    void CrearPanelEsquema();
    void MostrarPanelEsquema();
    void GuardarPanelEsquema();
    // Runs a select of `lineas`, filling the list; false when its rows could not all be
    // read (the error has been shown and nothing is to be kept in the history).

    EstadoConexion estadoConexion_ = EstadoConexion::Desconectada;
    EditorSql* editor_ = nullptr;
    BarraBuscar* barraBuscar_ = nullptr;
    QString carpetaPrograma_;
    DialogosQt dialogosQt_;
    Dialogos* dialogos_ = &dialogosQt_;
    ModeloResultados modelo_;
    std::vector<QLabel*> paneles_;
    std::function<void()> cancelarEjecucion_;  // set while a command's run goes on
    // The runs that fill the list, counted, and the one that does now (0: none), so that a
    // wake-up left over from one run is not taken for the next one's.
    unsigned corridasLista_ = 0;
    unsigned corridaLista_ = 0;
    // Woken by the worker when the list's first screenful is read.
    std::shared_ptr<Despertador> despertadorLista_;
    bool conectando_ = false;
    // A run lost the connection and panel 3 has not yet said that it was made again.
    bool sinServidor_ = false;
    bool cerrarAlTerminar_ = false;  // the window was closed during a run
    int enComando_ = 0;              // commands under way (nested by modal dialogs)
    mutable std::unique_ptr<CarpetaHistorial> historial_;
    std::unique_ptr<NombresCatalogo> nombres_;  // made at the first connection
    bool cierreSinPreguntar_ = false;           // the close was asked for by a signal
    // After historial_, so that it goes first: its last write needs the history folder.
    std::unique_ptr<DiarioEditor> diario_;
    PanelEsquema* panelEsquema_ = nullptr;
    bool esquemaElegido_ = true;
    int anchoEsquema_ = 0;  // as read from the settings file, or left by the user (0: none)
    int anchoPedido_ = 0;   // the width the panel was given when it was last shown
};

// Shows the message of an error that reached the top without a handler.
void ReportarErrorNoAtendido(const std::exception& error);

// The bytes of result rows to keep in memory, from the settings file (0 for the default).
std::uint64_t PresupuestoResultados();

// The size above which opening a query file asks whether to open it in the editor or run it
// from the disk, in bytes, from the settings file.
std::uint64_t LimiteEditor();
// That question, for a file of `bytes` bytes.
QString PreguntaArchivoGrande(std::uint64_t bytes);
// What the history keeps of a file run from the disk: a comment line with its path and size.
QString ComentarioArchivo(const QString& ruta, std::uint64_t bytes);

// Panel 2 after a select whose rows could not all be read: how many are listed.
QString TextoLecturaInterrumpida(std::size_t filas);

// Panel 0 after a run with a key when there is no connection to run it on.
inline constexpr const char* kTextoSinConexion = "No hay conexión";
