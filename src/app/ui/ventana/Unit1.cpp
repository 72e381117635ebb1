#include "app/ui/ventana/Unit1.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QResource>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <chrono>

#include "app/ui/completar/NombresCatalogo.h"
#include "app/ui/editor/BarraBuscar.h"
#include "app/ui/editor/EditorSql.h"
#include "app/ui/esquema/PanelEsquema.h"
#include "app/ui/resultados/VistaResultados.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/CargaConsulta.h"
#include "app/ui/ventana/CarpetaHistorial.h"
#include "app/ui/ventana/DiarioEditor.h"
#include "app/ui/ventana/TextosRecuento.h"
#include "execution/TiempoTranscurrido.h"
#include "settings/Funciones.h"
#include "shared/AlmacenTextos.h"
#include "shared/Interfaz.h"
#include "shared/ui/Fuente.h"
#include "shared/ui/TextoPlano.h"

// The pictures' resource lives in a static library, where nothing refers to its
// registration, so it is registered by hand (the macro must stand outside any namespace).
static void RegistrarImagenes() {
    static const bool registrado = [] {
        Q_INIT_RESOURCE(icons);
        return true;
    }();
    (void)registrado;
}

namespace {

// The window's layout, in pixels: the client area, the tool bar and its buttons and
// pictures, the editor panel's first height, the splitter's handle and the status bar.
constexpr int kAnchoBoton = 57;
constexpr int kAltoBoton = 54;
constexpr int kAnchoCliente = 853;
constexpr int kAltoCliente = 539;
constexpr int kLadoImagen = 48;  // a tool bar picture; twice that on screens of double density
constexpr int kAltoBarra = 55;
constexpr int kAnchoSeparador = 8;
constexpr int kAltoEditor = 184;
constexpr int kAnchoDivisor = 10;
constexpr int kAltoEstado = 19;
// The status bar's panels as laid out for a narrow 8-point font; the last one runs to the
// right edge and its width is a minimum.
constexpr int kAnchoPanel[] = {500, 100, 100, 50};

// The 15 tool bar pictures, by index, from the resources: ":/icons/NN-name.argb", 48 x 48
// pixels, and "NN-name@2x.argb", 96 x 96, for screens with more than one device pixel per
// point. They are drawn from their SVG sources when the program is built, into raw 32-bit
// premultiplied pixels: drawing or decoding them here cost a noticeable part of the start-up.
std::vector<QIcon> CargarImagenes() {
    RegistrarImagenes();
    std::vector<QIcon> imagenes(15);
    const bool doble = (qApp ? qApp->devicePixelRatio() : 1.0) > 1.0;
    const int lado = doble ? 2 * kLadoImagen : kLadoImagen;
    const QDir carpeta(":/icons");
    for (const QString& nombre : carpeta.entryList({"*.argb"}, QDir::Files, QDir::Name)) {
        if (nombre.endsWith("@2x.argb")) continue;
        bool ok = false;
        const int indice = nombre.left(2).toInt(&ok);
        if (!ok || indice < 0 || indice >= static_cast<int>(imagenes.size())) continue;
        const QResource recurso(carpeta.filePath(doble ? nombre.chopped(5) + "@2x.argb" : nombre));
        const QByteArray pixeles = recurso.uncompressedData();
        if (pixeles.size() != qsizetype(lado) * lado * 4) continue;
        const QImage imagen(reinterpret_cast<const uchar*>(pixeles.constData()), lado, lado,
                            QImage::Format_ARGB32_Premultiplied);
        QPixmap dibujo = QPixmap::fromImage(imagen.copy());
        dibujo.setDevicePixelRatio(doble ? 2.0 : 1.0);
        imagenes[static_cast<std::size_t>(indice)] = QIcon(dibujo);
    }
    return imagenes;
}

// The program's icon, as the desktop entry shows it: drawn from its SVG source when the
// program is built, like the tool bar pictures, at 48 and 96 pixels.
QIcon IconoPrograma() {
    RegistrarImagenes();
    QIcon icono;
    for (const auto& [nombre, lado] : {std::pair{":/icons/trevanta.argb", kLadoImagen},
                                       std::pair{":/icons/trevanta@2x.argb", 2 * kLadoImagen}}) {
        const QByteArray pixeles = QResource(QString(nombre)).uncompressedData();
        if (pixeles.size() != qsizetype(lado) * lado * 4) continue;
        const QImage imagen(reinterpret_cast<const uchar*>(pixeles.constData()), lado, lado,
                            QImage::Format_ARGB32_Premultiplied);
        icono.addPixmap(QPixmap::fromImage(imagen.copy()));
    }
    return icono;
}

}  // namespace

std::uint64_t PresupuestoResultados() {
    // [RESULTADOS] MEMORIA: megabytes of result rows kept in memory before further rows go to
    // a scratch file. Missing, not a whole number or zero: the store's own default (a
    // quarter of the machine's memory).
    const std::string texto = LeerIni("", "RESULTADOS", "MEMORIA");
    std::uint64_t megas = 0;
    const auto [fin, error] = std::from_chars(texto.data(), texto.data() + texto.size(), megas);
    if (error != std::errc() || fin != texto.data() + texto.size() || megas > (std::uint64_t{1} << 40))
        return 0;
    return megas << 20;
}

void ReportarErrorNoAtendido(const std::exception& error) {
    interfaz::Actual().ShowMessage(error.what());
}

TfrmMain::TfrmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName("frmMain");
    CrearControles();
    diario_ = std::make_unique<DiarioEditor>(*editor_, [this] { return Historial().RutaDiario(); });
    FormCreate();
    AlmacenTextos::PonerPresupuesto(PresupuestoResultados());
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CrearControles() {
    setWindowTitle("Trevanta");
    setWindowIcon(IconoPrograma());
    setFont(FuentePrograma());
    setBackgroundRole(QPalette::Button);
    move(249, 114);
    resize(kAnchoCliente, kAltoCliente);  // client area; the frame adds the title bar and borders

    ImageList1 = CargarImagenes();

    ToolBar1 = new QToolBar(this);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setAccessibleName("Barra de herramientas");
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(kLadoImagen, kLadoImagen));
    ToolBar1->setToolButtonStyle(Qt::ToolButtonIconOnly);
    ToolBar1->setContentsMargins(0, 0, 0, 0);
    ToolBar1->layout()->setSpacing(0);
    ToolBar1->toggleViewAction()->setEnabled(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    btnConn = AgregarBoton("btnConn", 0, "Conectar / Desconectar", {}, &TfrmMain::btnConnClick);
    ToolButton4 = AgregarBoton("ToolButton4", 13, "SQL Server", {}, &TfrmMain::ToolButton4Click);
    ToolButton6 = AgregarBoton("ToolButton6", 14, {}, "Conectar por alias", &TfrmMain::ToolButton6Click);
    ToolButton3 = AgregarSeparador("ToolButton3");
    btnExec = AgregarBoton("btnExec", 3, "Ejecutar", {}, &TfrmMain::btnExecClick);
    ToolButton2 = AgregarBoton("ToolButton2", 12, {}, "Ejecutar script", &TfrmMain::ToolButton2Click);
    btnBusca = AgregarBoton("btnBusca", 4, "Seleccion", {}, &TfrmMain::btnBuscaClick);
    ToolButton1 = AgregarSeparador("ToolButton1");
    btnAnterior = AgregarBoton("btnAnterior", 5, "Consulta Anterior", {}, &TfrmMain::btnAnteriorClick);
    btnSiguiente = AgregarBoton("btnSiguiente", 6, "Consulta Siguiente", {}, &TfrmMain::btnSiguienteClick);
    btnCopiar = AgregarBoton("btnCopiar", 7, "Copiar", {}, &TfrmMain::btnCopiarClick);
    btnPegar = AgregarBoton("btnPegar", 8, "Pegar", {}, &TfrmMain::btnPegarClick);
    btnAbrir = AgregarBoton("btnAbrir", 9, "Abrir Consulta", {}, &TfrmMain::btnAbrirClick);
    btnGuardar = AgregarBoton("btnGuardar", 10, "Guardar Consulta", {}, &TfrmMain::btnGuardarClick);
    ToolButton5 = AgregarSeparador("ToolButton5");
    btnExcell = AgregarBoton("btnExcell", 11, "Exportar a Planilla", {}, &TfrmMain::btnExcellClick);
    ToolBar1->setFixedHeight(kAltoBarra);

    // The recent databases: a click on btnConn connects as ever; holding it down offers them.
    CargoReciente = new QAction("Cargo Reciente", this);
    CargoReciente->setObjectName("CargoReciente");
    connect(CargoReciente, &QAction::triggered, this,
            [this] { Ejecutar([this] { CargoRecienteExecute(CargoReciente->data().toString()); }); });
    recientes = new QMenu(this);
    recientes->setObjectName("recientes");
    recientes->setAccessibleName("Bases recientes");
    btnConn->setMenu(recientes);
    btnConn->setPopupMode(QToolButton::DelayedPopup);

    Panel1 = new QWidget;
    Panel1->setObjectName("Panel1");
    auto* capaPanel = new QVBoxLayout(Panel1);
    capaPanel->setContentsMargins(0, 0, 0, 0);
    editor_ = new EditorSql(Panel1);
    memSQL = editor_;
    memSQL->setObjectName("memSQL");
    memSQL->setAccessibleName("Editor SQL");
    capaPanel->addWidget(memSQL);

    // The grid's own keys, menu and drawing live in VistaResultados.
    lvResultados = new VistaResultados(modelo_);
    lvResultados->setObjectName("lvResultados");
    lvResultados->setAccessibleName("Resultados");
    lvResultados->setShowGrid(true);
    lvResultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvResultados->setWordWrap(false);
    lvResultados->verticalHeader()->hide();
    lvResultados->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    lvResultados->verticalHeader()->setDefaultSectionSize(lvResultados->fontMetrics().height() + 4);
    lvResultados->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    lvResultados->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lvResultados->horizontalHeader()->setStretchLastSection(false);
    connect(&modelo_, &ModeloResultados::columnasCambiadas, this, &TfrmMain::AjustarColumnas);

    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName("Splitter1");
    Splitter1->setHandleWidth(kAnchoDivisor);
    Splitter1->setChildrenCollapsible(false);
    Splitter1->addWidget(Panel1);
    Splitter1->addWidget(lvResultados);
    Splitter1->setStretchFactor(0, 0);
    Splitter1->setStretchFactor(1, 1);
    Splitter1->handle(1)->setCursor(Qt::SizeVerCursor);
    // From top to bottom: tool bar, editor panel, splitter, list (the status bar below).
    auto* cuerpo = new QWidget(this);
    auto* capa = new QVBoxLayout(cuerpo);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    capa->addWidget(ToolBar1);
    capa->addWidget(Splitter1, 1);
    setCentralWidget(cuerpo);
    const int altoLista = kAltoCliente - kAltoBarra - kAltoEditor - kAnchoDivisor - kAltoEstado;
    Splitter1->setSizes({kAltoEditor, altoLista});

    sb = new QStatusBar(this);
    sb->setObjectName("sb");
    sb->setAccessibleName("Barra de estado");
    sb->setFixedHeight(kAltoEstado);
    sb->setSizeGripEnabled(false);
    const char* nombres[] = {"Resultado", "Tiempo", "Panel 2", "Conexión"};
    for (int i = 0; i < 4; ++i) {
        auto* panel = new QLabel(sb);
        panel->setObjectName(QString("sbPanel%1").arg(i));
        panel->setAccessibleName(nombres[i]);
        panel->setTextFormat(Qt::PlainText);  // a driver's text is shown as it stands
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
        panel->setFocusPolicy(Qt::TabFocus);
        sb->addWidget(panel, i < 3 ? 0 : 1);  // the last runs to the right edge
        paneles_.push_back(panel);
    }
    AnchosPaneles();
    // An open transaction, beside the counts: shown only while there is one.
    sbTransaccion = new QLabel(sb);
    sbTransaccion->setObjectName("sbTransaccion");
    sbTransaccion->setAccessibleName("Transacción");
    sbTransaccion->setTextFormat(Qt::PlainText);
    sbTransaccion->setFrameShape(QFrame::Panel);
    sbTransaccion->setFrameShadow(QFrame::Sunken);
    sbTransaccion->setFocusPolicy(Qt::TabFocus);
    QFont negrita = sbTransaccion->font();
    negrita.setBold(true);
    sbTransaccion->setFont(negrita);
    sb->insertWidget(3, sbTransaccion);
    sbTransaccion->hide();
    setStatusBar(sb);
    CrearTeclas();
    CrearPanelEsquema();
}

BarraBuscar* TfrmMain::Buscador() {
    if (!barraBuscar_) {
        barraBuscar_ = new BarraBuscar(editor_, Panel1);
        barraBuscar_->hide();
        Panel1->layout()->addWidget(barraBuscar_);
    }
    return barraBuscar_;
}

QToolButton* TfrmMain::AgregarBoton(const char* nombre, int imagen, const QString& hint,
                                    const QString& nombreAccesible, void (TfrmMain::*click)()) {
    auto* boton = new QToolButton(ToolBar1);
    boton->setObjectName(nombre);
    boton->setFixedSize(kAnchoBoton, kAltoBoton);
    boton->setIconSize(QSize(kLadoImagen, kLadoImagen));
    boton->setAutoRaise(true);
    boton->setIcon(ImageList1[static_cast<std::size_t>(imagen)]);
    boton->setProperty("ImageIndex", imagen);
    boton->setFocusPolicy(Qt::TabFocus);
    if (!hint.isEmpty()) {
        boton->setToolTip(hint);
        boton->setAccessibleName(hint);
    } else {
        boton->setAccessibleName(nombreAccesible);
    }
    ToolBar1->addWidget(boton);
    if (click) {
        connect(boton, &QToolButton::clicked, this,
                [this, click] { Ejecutar([this, click] { (this->*click)(); }); });
    }
    return boton;
}

QWidget* TfrmMain::AgregarSeparador(const char* nombre) {
    auto* separador = new QWidget(ToolBar1);
    separador->setObjectName(nombre);
    separador->setFixedSize(kAnchoSeparador, kAltoBoton);
    separador->setAccessibleName("Separador");
    ToolBar1->addWidget(separador);
    return separador;
}

void TfrmMain::Ejecutar(const std::function<void()>& comando) {
    ++enComando_;
    try {
        comando();
    } catch (const std::exception& error) {
        ReportarErrorNoAtendido(error);
    } catch (...) {
        ReportarErrorNoAtendido(std::runtime_error("Error desconocido."));
    }
    --enComando_;
    if (cerrarAlTerminar_ && !EnEjecucion() && enComando_ == 0) {
        cerrarAlTerminar_ = false;
        close();
    }
}

void TfrmMain::CerrarDesdeFuera() {
    cierreSinPreguntar_ = true;
    if (enComando_ == 0 && !EnEjecucion()) {
        close();
        return;
    }
    // A command is under way (it may be showing a dialog): it ends first, and then the
    // window closes, so that its history is written before the slots are deleted.
    cerrarAlTerminar_ = true;
    if (cancelarEjecucion_) cancelarEjecucion_();
    for (QWidget* ventana : QApplication::topLevelWidgets())
        if (ventana != this && ventana->isVisible() && ventana->isModal()) ventana->close();
}

void TfrmMain::SetEstadoConexion(EstadoConexion estado) {
    estadoConexion_ = estado;
    const int imagen = ImagenConexion();
    btnConn->setIcon(ImageList1[static_cast<std::size_t>(imagen)]);
    btnConn->setProperty("ImageIndex", imagen);
    static const char* estados[] = {"desconectado", "falló la conexión", "conectado"};
    btnConn->setAccessibleDescription(estados[imagen]);
    // The editor colours by the rules of the engine now on the other end.
    ColoresDeLaConexion();
    MostrarTransaccion();
    // Completion offers the names of the database now open, and none of one gone.
    if (estado == EstadoConexion::Conectada) {
        LeerNombres();
    } else {
        if (nombres_) nombres_->Olvidar();
        if (panelEsquema_) panelEsquema_->Olvidar();
    }
    MostrarPanelEsquema();
    // A key's word that there was no connection is no longer true.
    if (estado == EstadoConexion::Conectada && PanelTextoEntero(0) == QString(kTextoSinConexion))
        SetPanelTexto(0, "");
}

QString TfrmMain::PanelTexto(int panel) const {
    return paneles_.at(static_cast<std::size_t>(panel))->text();
}

QString TfrmMain::PanelTextoEntero(int panel) const {
    return paneles_.at(static_cast<std::size_t>(panel))->accessibleDescription();
}

// Every panel write goes through here. A panel has one line: a text of several lines (a
// server's error message) shows them joined, and the whole text is the panel's tool tip.
void TfrmMain::SetPanelTexto(int panel, const QString& texto, const QString& detalle) {
    QLabel* etiqueta = paneles_.at(static_cast<std::size_t>(panel));
    const QString entero = detalle.isEmpty() ? texto : texto + u'\n' + detalle;
    etiqueta->setText(EnUnaLinea(texto));
    etiqueta->setToolTip(TipTextoPlano(entero));
    etiqueta->setAccessibleDescription(entero);
}

QStringList TfrmMain::TextosPanel(int panel) {
    using namespace std::chrono_literals;
    switch (panel) {
        case 0:
            return {"Consulta Ejecutada correctamente", "Ejecutando... (Esc para cancelar)",
                    "Exportando... (Esc para cancelar)", kTextoAbriendo, kTextoSinConexion};
        case 1:
            return {QString::fromStdString(TextoTranscurrido(23h + 59min + 59s + 999ms, true))};
        case 2:  // progress while a run lasts, the counts after it, a list cut short by a failed read
            return {recuento::Sentencia(9999, 9999),         recuento::FilasEn(9999999, 999s),
                    recuento::FilasAfectadas(999999),        recuento::Sentencias(999, 99),
                    recuento::Progreso(99999, 99999),        TextoLecturaInterrumpida(9999999),
                    TextoMegas(99999LL << 20, 99999LL << 20)};
        case 3:
            return {"Conectado Correctamente", "No Pudo Conectar", "No pudo desconectar"};
        default:
            return {};
    }
}

// The panels' widths were chosen for a narrow 8-point font; the machine's font may be wider.
// Each fixed panel is made at least as wide as the texts the program puts in it, and when the
// last panel's texts would then not fit at the starting width, the first panel (by far the
// widest for its own texts) gives up the room. With a font as narrow as the designed one,
// the widths stay as designed.
void TfrmMain::AnchosPaneles() {
    auto necesario = [this](int panel) {
        QLabel* etiqueta = paneles_[static_cast<std::size_t>(panel)];
        int ancho = 0;
        for (const QString& texto : TextosPanel(panel)) {
            etiqueta->setText(texto);
            ancho = std::max(ancho, etiqueta->sizeHint().width());
        }
        etiqueta->clear();
        return ancho;
    };
    int anchos[4];
    int necesarios[4];
    for (int i = 0; i < 4; ++i) {
        necesarios[i] = necesario(i);
        anchos[i] = std::max(kAnchoPanel[i], necesarios[i]);
    }
    for (int i = 0; i < 3; ++i) paneles_[static_cast<std::size_t>(i)]->setFixedWidth(anchos[i]);
    paneles_[3]->setMinimumWidth(kAnchoPanel[3]);
    // The room the last panel gets at the starting width, as the bar's layout gives it; when
    // the fixed panels alone are wider than the bar, the overflow is missing too.
    sb->resize(kAnchoCliente, sb->height());
    sb->layout()->activate();
    const int desborde = std::max(0, sb->minimumSizeHint().width() - kAnchoCliente);
    const int falta = anchos[3] - paneles_[3]->width() + desborde;
    if (falta > 0) {
        paneles_[0]->setFixedWidth(std::max(necesarios[0], anchos[0] - falta));
        // The window's layout still holds the minimum of the widths tried first.
        sb->layout()->activate();
        layout()->invalidate();
    }
}

void TfrmMain::SetCarpetaPrograma(const QString& carpeta) {
    carpetaPrograma_ = carpeta;
    historial_.reset();  // taken again, in the new folder, at its next use
}

CarpetaHistorial& TfrmMain::Historial() const {
    const QString base = CarpetaPrograma();
    if (!historial_ || historial_->Base() != base) {
        historial_.reset();
        historial_ = std::make_unique<CarpetaHistorial>(base);
    }
    return *historial_;
}

QString TfrmMain::CarpetaPrograma() const {
    return CarpetaDeArchivos(carpetaPrograma_.isEmpty() ? QCoreApplication::applicationDirPath()
                                                        : carpetaPrograma_);
}

void TfrmMain::AjustarColumnas() {
    static_cast<VistaResultados*>(lvResultados)->AjustarAnchos();
}

void TfrmMain::FormCreate() {
    listaRecientes.clear();
    listaHistorial.clear();
    cantConsultas = 0;
    posConsulta = 0;
}

void TfrmMain::FormActivate() {
    cargarRecientes();
}

void TfrmMain::FormClose() {
    GuardarPanelEsquema();
    borrarHistorial();
    historial_.reset();  // the history is done with: its folder is free for another window
    if (conexion) {
        try {
            conexion->Desconectar();
        } catch (...) {
            // Closing down: an error here changes nothing for the user.
        }
    }
}

void TfrmMain::closeEvent(QCloseEvent* event) {
    if (EnEjecucion()) {
        // The run is cancelled and the window closes as soon as it has ended.
        cerrarAlTerminar_ = true;
        if (cancelarEjecucion_) cancelarEjecucion_();
        event->ignore();
        return;
    }
    // The editor's text is on disk before anything else is done or asked.
    diario_->EscribirYa();
    bool cerrar = false;
    Ejecutar([&] { cerrar = TerminarTransaccion(); });
    // A signal to end the program closed the question: nobody is there to answer it.
    if (!cerrar && cierreSinPreguntar_) Ejecutar([&] { cerrar = TerminarTransaccion(); });
    if (!cerrar) {
        // Cancelled (or the transaction could not be ended): the window and its connection stay.
        event->ignore();
        return;
    }
    diario_->Borrar();  // while the history folder is still this window's
    Ejecutar([this] { FormClose(); });
    event->accept();
}

void TfrmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow()) Ejecutar([this] { FormActivate(); });
}
