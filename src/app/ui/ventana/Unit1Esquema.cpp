// The schema panel in the window: where it sits, when it shows, what its requests do (a name
// into the editor, a select into the list, a definition into the viewer), and its place in
// the settings file.
#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTreeView>
#include <cstdlib>
#include <string>

#include "app/ui/editor/EditorSql.h"
#include "app/ui/esquema/PanelEsquema.h"
#include "app/ui/resultados/VistaResultados.h"
#include "app/ui/ventana/Unit1.h"
#include "settings/Funciones.h"
#include "shared/Interfaz.h"

namespace {

const std::string kSeccion = "ESQUEMA";
constexpr int kAnchoInicial = 220;

}  // namespace

void TfrmMain::CrearPanelEsquema() {
    panelEsquema_ = new PanelEsquema(this);
    addDockWidget(Qt::LeftDockWidgetArea, panelEsquema_);
    panelEsquema_->hide();  // shown while connected

    esquemaElegido_ = LeerIni({}, kSeccion, "VISIBLE") != "0";
    anchoEsquema_ = std::atoi(LeerIni({}, kSeccion, "ANCHO").c_str());

    accionEsquema = new QAction(QStringLiteral("Esquema"), this);
    accionEsquema->setObjectName("accionEsquema");
    accionEsquema->setShortcut(QKeySequence(Qt::Key_F8));
    accionEsquema->setShortcutContext(Qt::WindowShortcut);
    addAction(accionEsquema);
    connect(accionEsquema, &QAction::triggered, this, [this] { Ejecutar([this] { AlternarEsquema(); }); });

    connect(panelEsquema_, &PanelEsquema::insertar, this, [this](const QString& texto) {
        memSQL->insertPlainText(texto);
        memSQL->setFocus();
    });
    connect(panelEsquema_, &PanelEsquema::seleccionar, this,
            [this](const QString& sql) { Ejecutar([this, sql] { SeleccionarTexto(sql); }); });
    connect(panelEsquema_, &PanelEsquema::definicion, this,
            [this](const QString& titulo, const QString& texto) { AbrirVisorTexto(this, titulo, texto); });
    connect(panelEsquema_, &PanelEsquema::fallo, this,
            [](const QString& mensaje) { interfaz::Actual().ShowMessage(mensaje.toStdString()); });
    connect(panelEsquema_, &PanelEsquema::cerrado, this, [this] {
        if (!esquemaElegido_ || !Conectada()) return;
        esquemaElegido_ = false;
        EscribirIni({}, kSeccion, "VISIBLE", "0");
    });
}

void TfrmMain::MostrarPanelEsquema() {
    if (!panelEsquema_) return;
    const bool mostrar = Conectada() && esquemaElegido_;
    if (mostrar == !panelEsquema_->isHidden()) return;
    if (!mostrar) {
        // What the user made of its width is kept for the next time it shows.
        if (panelEsquema_->isVisible()) anchoEsquema_ = panelEsquema_->width();
        panelEsquema_->hide();
        return;
    }
    panelEsquema_->show();
    anchoPedido_ = anchoEsquema_ > 0 ? anchoEsquema_ : kAnchoInicial;
    resizeDocks({panelEsquema_}, {anchoPedido_}, Qt::Horizontal);
}

void TfrmMain::AlternarEsquema() {
    esquemaElegido_ = !esquemaElegido_;
    if (!Conectada()) {
        SetPanelTexto(0, esquemaElegido_ ? "El esquema se mostrará al conectar."
                                         : "El esquema no se mostrará al conectar.");
    }
    MostrarPanelEsquema();
    if (!panelEsquema_->isHidden()) panelEsquema_->Filtro()->setFocus();
    EscribirIni({}, kSeccion, "VISIBLE", esquemaElegido_ ? "1" : "0");
}

void TfrmMain::GuardarPanelEsquema() {
    if (!panelEsquema_) return;
    if (panelEsquema_->isVisible()) anchoEsquema_ = panelEsquema_->width();
    // Written only when the user gave it a width of their own: a window opened and closed
    // leaves the file alone.
    if (anchoEsquema_ <= 0 || anchoEsquema_ == anchoPedido_) return;
    if (std::atoi(LeerIni({}, kSeccion, "ANCHO").c_str()) != anchoEsquema_)
        EscribirIni({}, kSeccion, "ANCHO", std::to_string(anchoEsquema_));
}
