/*
 * Shows a database's objects in a dock tree under one folder per kind, with a filter above, and
 * turns clicks and keys into signals with names or statements. Reading runs on a single worker
 * thread through EnHilo and comes back as queued calls, where PonerObjetos starts a fill that
 * SeguirLlenando carries on in short turns. Expanding a table or view reads its columns and
 * indexes then. Each read carries the generacion_ it began with and is dropped once that number
 * has moved on. objetos_ and items_ share one index, kept in each object's item under RolObjeto.
 */
#include "app/ui/esquema/PanelEsquema.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

namespace {

// The folders, in the order shown, one per kind of object.
struct Carpeta {
    db::ObjectKind tipo;
    // Read with fromLatin1 when the folder is made, so it has to stay within ASCII: an accented
    // letter in a UTF-8 source would come out as two wrong characters.
    const char* texto;
};
// The position here is also the index into ItemsHechos::porCarpeta and the value Llenado::carpeta
// counts through, so a kind that Objects() returns needs its entry. The first entry is the folder
// that opens on a first read.
constexpr std::array<Carpeta, 5> kCarpetas{{{db::ObjectKind::Table, "Tablas"},
                                            {db::ObjectKind::View, "Vistas"},
                                            {db::ObjectKind::Routine, "Rutinas"},
                                            {db::ObjectKind::Sequence, "Secuencias"},
                                            {db::ObjectKind::Trigger, "Disparadores"}}};

// The schemas a name without one means: an object there is shown and written bare.
bool EsquemaPorDefecto(const std::string& esquema) {
    // Compared exactly, case included: a table Clientes in dbo shows as "Clientes", one in ventas
    // as "ventas.Clientes".
    return esquema.empty() || esquema == "public" || esquema == "dbo" || esquema == "main";
}

QString Texto(const std::string& s) {
    return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
}

// The kind goes into RolTipo, where TipoDe finds it again through any index, of the tree or of the
// source model, since the filter passes the data on.
QStandardItem* NuevoItem(const QString& texto, PanelEsquema::Tipo tipo) {
    auto* item = new QStandardItem(texto);
    item->setEditable(false);
    item->setData(static_cast<int>(tipo), PanelEsquema::RolTipo);
    item->setData(texto, Qt::AccessibleTextRole);
    return item;
}

PanelEsquema::Tipo TipoDe(const QModelIndex& indice) {
    return static_cast<PanelEsquema::Tipo>(indice.data(PanelEsquema::RolTipo).toInt());
}

// An item that says a table's details are on their way, so that the table can be expanded.
QStandardItem* ItemLeyendo() {
    return NuevoItem(QStringLiteral("Leyendo..."), PanelEsquema::Tipo::Aviso);
}

}  // namespace

// The early return matters because the panel passes the text trimmed: typing a space after "ped"
// changes the box but not the filter, and thousands of rows are not tested again.
void FiltroEsquema::SetTexto(const QString& texto) {
    if (texto == texto_) return;
    texto_ = texto;
    invalidateFilter();
}

// Rows below an object are never filtered, so the source's answer holds for them and the proxy
// need not build a mapping per table just to draw its expander. A folder goes to the base class,
// since the filter may have hidden all its objects.
bool FiltroEsquema::hasChildren(const QModelIndex& padre) const {
    if (padre.isValid() && padre.parent().isValid()) return sourceModel()->hasChildren(mapToSource(padre));
    return QSortFilterProxyModel::hasChildren(padre);
}

// The same answer for any valid row, so the source item need not be looked up for each one
// painted.
Qt::ItemFlags FiltroEsquema::flags(const QModelIndex& indice) const {
    return indice.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

bool FiltroEsquema::filterAcceptsRow(int fila, const QModelIndex& padre) const {
    // Only the objects, the rows right under a folder, are filtered.
    if (texto_.isEmpty() || !padre.isValid() || padre.parent().isValid()) return true;
    // RolNombre of an object is the name as shown, schema included, so both "VENTAS" and "ped"
    // find "ventas.pedidos".
    const QModelIndex indice = sourceModel()->index(fila, 0, padre);
    return indice.data(PanelEsquema::RolNombre).toString().contains(texto_, Qt::CaseInsensitive);
}

PanelEsquema::PanelEsquema(QWidget* parent) : QDockWidget(QStringLiteral("Esquema"), parent) {
    setObjectName("panelEsquema");
    setFeatures(QDockWidget::DockWidgetClosable | QDockWidget::DockWidgetMovable);
    setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
    // One thread also keeps the reads in the order they were asked for.
    hilos_.setMaxThreadCount(1);  // one read at a time: the objects, then each table asked for

    auto* cuerpo = new QWidget(this);
    auto* capa = new QVBoxLayout(cuerpo);
    capa->setContentsMargins(2, 2, 2, 2);
    capa->setSpacing(2);
    filtro_ = new QLineEdit(cuerpo);
    filtro_->setObjectName("filtroEsquema");
    filtro_->setAccessibleName(QStringLiteral("Filtrar"));
    filtro_->setPlaceholderText(QStringLiteral("Filtrar"));
    filtro_->setClearButtonEnabled(true);
    capa->addWidget(filtro_);

    filtrado_.setSourceModel(&modelo_);
    arbol_ = new QTreeView(cuerpo);
    arbol_->setObjectName("arbolEsquema");
    arbol_->setAccessibleName(QStringLiteral("Esquema"));
    arbol_->setModel(&filtrado_);
    arbol_->setHeaderHidden(true);
    arbol_->setUniformRowHeights(true);  // cheap layout for many thousand tables
    arbol_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    arbol_->setExpandsOnDoubleClick(false);  // a double click inserts the name
    capa->addWidget(arbol_, 1);
    setWidget(cuerpo);

    connect(filtro_, &QLineEdit::textChanged, this, [this](const QString& texto) {
        filtrado_.SetTexto(texto.trimmed());
        // While narrowing, the folders stay open so that what matches shows.
        if (!texto.isEmpty())
            for (int i = 0; i < filtrado_.rowCount(); ++i) arbol_->expand(filtrado_.index(i, 0));
    });
    // Down in the filter goes to the tree, Esc empties the filter.
    filtro_->installEventFilter(this);
    // Tables and views start with a "Leyendo..." child, which is what lets them expand and so
    // reach LeerDetalle before their columns are known.
    connect(arbol_, &QTreeView::expanded, this, &PanelEsquema::LeerDetalle);
    // A double click, or Enter below, puts the name in; not `activated`, which some desktops
    // send on a single click.
    connect(arbol_, &QTreeView::doubleClicked, this, &PanelEsquema::Activado);

    // The action is added to the tree and its shortcut limited to the tree and its children, so
    // Ctrl+C here does not take the key from an editor elsewhere in the window. The menu shows
    // these same actions, so enabling or disabling one affects both menu and key.
    const auto accion = [this](const QString& texto, const QKeySequence& tecla, auto&& alDisparar) {
        auto* a = new QAction(texto, this);
        a->setShortcut(tecla);
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        a->setShortcutVisibleInContextMenu(true);
        arbol_->addAction(a);
        connect(a, &QAction::triggered, this, alDisparar);
        return a;
    };
    accionVerFilas = accion(QStringLiteral("Ver filas"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R),
                            [this] { PedirFilas(QStringLiteral("select * from ")); });
    accionContarFilas = accion(QStringLiteral("Contar filas"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N),
                               [this] { PedirFilas(QStringLiteral("select count(*) from ")); });
    accionCopiarNombre = accion(QStringLiteral("Copiar nombre"), QKeySequence(Qt::CTRL | Qt::Key_C), [this] {
        const QString texto = TextoParaInsertar(arbol_->currentIndex());
        if (!texto.isEmpty()) QApplication::clipboard()->setText(texto);
    });
    accionVerDefinicion =
        accion(QStringLiteral("Ver definición"), QKeySequence(Qt::Key_F4), [this] { PedirDefinicion(); });
    menu_ = new QMenu(this);
    menu_->setObjectName("menuEsquema");
    menu_->addActions({accionVerFilas, accionContarFilas, accionCopiarNombre, accionVerDefinicion});
    // What the menu disabled for one item does not stay disabled for the keys.
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        // MostrarMenu sets the enabled state only on opening. With the keys left enabled, each
        // handler has to check the current item itself, as PedirFilas and PedirDefinicion do.
        for (QAction* a : menu_->actions()) a->setEnabled(true);
    });
    // The menu opens over the item clicked, or from the keyboard over the current one.
    arbol_->installEventFilter(this);
    // Context menu events from the mouse arrive at the viewport, those from the keyboard at the
    // tree itself, so both are watched.
    arbol_->viewport()->installEventFilter(this);
}

// Works on the object the current row belongs to, so with a column selected it asks for the rows
// of its table. For ventas.pedidos, if the naming rules leave both names as they are, the signal
// carries "select * from ventas.pedidos". Other kinds of object are ignored silently, because the
// shortcut can arrive on any row.
void PanelEsquema::PedirFilas(const QString& inicio) {
    const db::SchemaObject* o = ObjetoActual();
    if (!o || (o->kind != db::ObjectKind::Table && o->kind != db::ObjectKind::View)) return;
    if (!o->rowsReadable) {
        // The driver would answer a select of it with an error of its own that says nothing.
        emit fallo(QStringLiteral("El controlador de la base no puede leer las filas de %1: "
                                  "no ejecuta consultas guardadas.")
                       .arg(NombreEnSentencia(*o)));
        return;
    }
    emit seleccionar(inicio + NombreEnSentencia(*o));
}

// Decides by the current item, not by the position, so eventFilter has to make the clicked row
// current before calling this.
void PanelEsquema::MostrarMenu(QPoint donde) {
    const db::SchemaObject* o = ObjetoActual();
    const bool tabla =
        o && (o->kind == db::ObjectKind::Table || o->kind == db::ObjectKind::View) && o->rowsReadable;
    accionVerFilas->setEnabled(tabla);
    accionContarFilas->setEnabled(tabla);
    accionCopiarNombre->setEnabled(!TextoParaInsertar(arbol_->currentIndex()).isEmpty());
    accionVerDefinicion->setEnabled(o != nullptr);
    menu_->popup(donde);
}

// The new number makes reads still queued return before touching the catalogue, and the wait keeps
// a running one from using a destroyed panel. Results already queued for the window's thread go
// away with the object.
PanelEsquema::~PanelEsquema() {
    ++generacion_;
    hilos_.waitForDone();
}

bool PanelEsquema::eventFilter(QObject* objeto, QEvent* evento) {
    if ((objeto == arbol_ || objeto == arbol_->viewport()) && evento->type() == QEvent::ContextMenu) {
        const auto* pedido = static_cast<QContextMenuEvent*>(evento);
        QPoint donde = pedido->globalPos();
        if (pedido->reason() == QContextMenuEvent::Mouse) {
            const QModelIndex indice = arbol_->indexAt(arbol_->viewport()->mapFromGlobal(donde));
            // A click on empty space leaves the current row alone, and the menu then refers to
            // that one.
            if (indice.isValid()) arbol_->setCurrentIndex(indice);
        } else if (arbol_->currentIndex().isValid()) {
            donde = arbol_->viewport()->mapToGlobal(arbol_->visualRect(arbol_->currentIndex()).center());
        }
        MostrarMenu(donde);
        return true;
    }
    if (objeto == arbol_ && evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        // The keypad's Enter carries KeypadModifier, which is masked out so that it counts as
        // plain Enter; Ctrl+Enter or Shift+Enter still fall through to the tree.
        if ((tecla->key() == Qt::Key_Return || tecla->key() == Qt::Key_Enter) &&
            (tecla->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
            arbol_->currentIndex().isValid()) {
            Activado(arbol_->currentIndex());
            return true;
        }
    }
    if (objeto == filtro_ && evento->type() == QEvent::KeyPress) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->key() == Qt::Key_Down && filtrado_.rowCount() > 0) {
            arbol_->setFocus();
            if (!arbol_->currentIndex().isValid()) arbol_->setCurrentIndex(filtrado_.index(0, 0));
            return true;
        }
        // With the filter already empty, Esc is not consumed and goes on to whoever else handles
        // it.
        if (tecla->key() == Qt::Key_Escape && !filtro_->text().isEmpty()) {
            filtro_->clear();
            return true;
        }
    }
    return QDockWidget::eventFilter(objeto, evento);
}

// The signal is for an accepted close only; hiding the dock with hide() sends no close event and
// so does not emit it.
void PanelEsquema::closeEvent(QCloseEvent* evento) {
    QDockWidget::closeEvent(evento);
    if (evento->isAccepted()) emit cerrado();
}

// Olvidar comes first because it clears the very fields set here and makes results of the previous
// connection stale. `turno` may be empty; otherwise the worker calls it before a read and holds
// the lock it returns until the read ends.
void PanelEsquema::Leer(const ado::Catalog& catalogo, std::function<std::unique_lock<std::mutex>()> turno,
                        const ReglasNombres& reglas) {
    Olvidar();
    catalogo_ = catalogo;
    turno_ = std::move(turno);
    reglas_ = reglas;
    LeerObjetos();
}

// Unlike Leer it leaves the tree in place: the old objects stay visible until PonerObjetos
// replaces them, which is also where it learns what was open. Does nothing when there is no
// catalogue.
void PanelEsquema::Releer() {
    if (!catalogo_) return;
    ++generacion_;
    LeerObjetos();
}

// The model owns the items in the tree, so clearing it leaves llenado_ and items_ with dead
// pointers unless they are emptied too. Resetting llenado_ also lets go of the items not yet put
// in. A read under way is not waited for; its result no longer matches generacion_.
void PanelEsquema::Olvidar() {
    ++generacion_;
    catalogo_.reset();
    turno_ = nullptr;
    leyendo_ = false;
    llenado_ = Llenado{};
    modelo_.clear();
    objetos_.clear();
    items_.clear();
}

// `turno` is copied into the task, so Olvidar can clear turno_ while the task waits. The lock is
// taken on the worker, never on the window's thread, which would freeze while another user of the
// connection held it. As the wait comes before `lectura`, the generation check that opens each
// read sees any change made meanwhile.
void PanelEsquema::EnHilo(std::function<void()> lectura) {
    hilos_.start([turno = turno_, lectura = std::move(lectura)] {
        const std::unique_lock<std::mutex> enTurno = turno ? turno() : std::unique_lock<std::mutex>();
        lectura();
    });
}

// The items of the objects, made on the worker that read them (items outside a model belong
// to no thread); those never put into the tree are deleted with it.
struct PanelEsquema::ItemsHechos {
    std::array<QList<QStandardItem*>, kCarpetas.size()> porCarpeta;
    ~ItemsHechos() {
        for (QList<QStandardItem*>& items : porCarpeta) qDeleteAll(items);
    }
};

// Runs the query and builds the items on the worker, leaving the window's thread only the
// insertion. The catalogue is copied, since catalogo_ may be reset meanwhile. The items are shared
// so that, if the queued call is never run or is found stale, ItemsHechos deletes them when the
// last reference goes.
void PanelEsquema::LeerObjetos() {
    leyendo_ = true;
    const unsigned generacion = generacion_;
    EnHilo([this, generacion, catalogo = *catalogo_] {
        if (generacion != generacion_) return;  // the connection has changed meanwhile
        std::vector<db::SchemaObject> objetos;
        QString error;
        try {
            objetos = catalogo.Objects();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        auto items = std::make_shared<ItemsHechos>();
        // A change of generation stops the loop early; the incomplete lists do no harm because
        // PonerObjetos rejects them by the same number.
        for (std::size_t i = 0; i < objetos.size() && generacion == generacion_; ++i) {
            const db::SchemaObject& o = objetos[i];
            const auto carpeta = std::find_if(kCarpetas.begin(), kCarpetas.end(),
                                              [&](const Carpeta& c) { return c.tipo == o.kind; });
            const QString nombre = Texto(o.name);
            const QString visto = EsquemaPorDefecto(o.schema) ? nombre : Texto(o.schema) + u'.' + nombre;
            auto* item = NuevoItem(visto, Tipo::Objeto);
            // The position in the vector that becomes objetos_, so the item leads back to its
            // object even though the folders split the list by kind.
            item->setData(static_cast<int>(i), RolObjeto);
            item->setData(visto, RolNombre);
            if (o.kind == db::ObjectKind::Trigger && !o.table.empty())
                item->setToolTip(QStringLiteral("de ") + Texto(o.table));
            if (o.kind == db::ObjectKind::Table || o.kind == db::ObjectKind::View)
                item->appendRow(ItemLeyendo());
            items->porCarpeta[static_cast<std::size_t>(carpeta - kCarpetas.begin())].push_back(item);
        }
        QMetaObject::invokeMethod(
            this,
            [this, generacion, o = std::move(objetos), items, error]() mutable {
                PonerObjetos(generacion, std::move(o), std::move(items), error);
            },
            Qt::QueuedConnection);
    });
}

void PanelEsquema::PonerObjetos(unsigned generacion, std::vector<db::SchemaObject> objetos,
                                std::shared_ptr<ItemsHechos> items, QString error) {
    // Needed before anything is touched: the indexes and items of an older read say nothing about
    // the present tree.
    if (generacion != generacion_) return;
    // The folders and tables that were open stay open when the schema is read again; when a
    // fill was still under way, what it was to open once done is still to be opened.
    Llenado previo = std::move(llenado_);
    llenado_ = Llenado{};
    // SeguirLlenando resets llenado_ when it ends, so items still held here mean that the previous
    // fill was cut short by a new read.
    const bool aMedias = previo.items != nullptr;
    if (aMedias) llenado_.abiertas = std::move(previo.abiertas);
    for (QStandardItem* item : items_) {
        if (item && arbol_->isExpanded(filtrado_.mapFromSource(item->index())))
            llenado_.abiertas.insert(item->text());
    }
    if (aMedias) {
        llenado_.carpetasAbiertas = std::move(previo.carpetasAbiertas);
    } else {
        for (int i = 0; i < modelo_.rowCount(); ++i)
            llenado_.carpetasAbiertas.push_back(
                arbol_->isExpanded(filtrado_.mapFromSource(modelo_.index(i, 0))));
    }

    // Only now, as the expanded state above is asked through indexes of the old items, which this
    // deletes.
    modelo_.clear();
    objetos_ = std::move(objetos);
    // Null until SeguirLlenando puts each item in, which is why readers of items_ test for null.
    items_.assign(objetos_.size(), nullptr);
    if (!error.isEmpty()) {
        leyendo_ = false;
        modelo_.appendRow(NuevoItem(QStringLiteral("No se pudo leer el esquema: ") + error, Tipo::Aviso));
        emit llegaron();
        return;
    }
    llenado_.items = std::move(items);
    SeguirLlenando(generacion);
}

// Picks up where the last turn stopped: l.carpeta is the folder being filled, l.item its item
// (null between folders) and l.puestos how many of its objects are in. A turn ends when the time
// is spent or porVuelta_ objects have gone in, and a zero timer calls it again.
void PanelEsquema::SeguirLlenando(unsigned generacion) {
    if (generacion != generacion_) return;  // read again or disconnected meanwhile
    // A few milliseconds of work a turn, so that the window's timers and paints go on between
    // turns: a folder's objects go in by parts while it is closed (a closed folder costs the
    // tree nothing to lay out), and the folders that are to be open open in a turn of their own.
    constexpr qint64 kPresupuestoNs = 4'000'000;
    // The clock is looked at between batches only, so a batch goes in whole. With 1200 tables, and
    // time and porVuelta_ to spare, the batches are 500, 500 and 200.
    constexpr qsizetype kTanda = 500;
    QElapsedTimer reloj;
    reloj.start();
    Llenado& l = llenado_;
    qsizetype enEstaVuelta = 0;
    while (l.carpeta < kCarpetas.size() && reloj.nsecsElapsed() < kPresupuestoNs &&
           enEstaVuelta < porVuelta_) {
        const Carpeta& c = kCarpetas[l.carpeta];
        QList<QStandardItem*>& suyos = l.items->porCarpeta[l.carpeta];
        if (!l.item) {
            // Tables and views always have their folder; the other kinds only where there are any.
            if (suyos.empty() && c.tipo != db::ObjectKind::Table && c.tipo != db::ObjectKind::View) {
                ++l.carpeta;
                continue;
            }
            // The count is right from the first batch because `suyos` keeps its size: objects
            // handed over are replaced by null rather than removed.
            l.item = NuevoItem(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(c.texto)).arg(suyos.size()),
                               Tipo::Carpeta);
            modelo_.appendRow(l.item);
            const auto fila = static_cast<std::size_t>(modelo_.rowCount() - 1);
            // The tables' folder starts open; after a new read the folders are as they were.
            const bool abierta = l.carpetasAbiertas.empty()
                                     ? fila == 0
                                     : fila < l.carpetasAbiertas.size() && l.carpetasAbiertas[fila];
            if (abierta || !filtrado_.Texto().isEmpty()) l.abrir.push_back(l.item);
            l.puestos = 0;
        }
        const qsizetype cuantos = std::min({kTanda, porVuelta_ - enEstaVuelta, suyos.size() - l.puestos});
        enEstaVuelta += cuantos;
        // Copied before the same places are set to null. From then on the model owns these items,
        // and the null keeps ItemsHechos from deleting them a second time.
        QList<QStandardItem*> parte = suyos.mid(l.puestos, cuantos);
        // Taken by the model from here on.
        std::fill(suyos.begin() + l.puestos, suyos.begin() + l.puestos + cuantos, nullptr);
        l.puestos += cuantos;
        for (QStandardItem* item : parte) {
            // Lets PonerDetalle find the item by object number. What was open is matched by the
            // text shown, as the number may differ from one read to the next.
            items_[static_cast<std::size_t>(item->data(RolObjeto).toInt())] = item;
            if (l.abiertas.contains(item->text())) l.abrir.push_back(item);
        }
        // One call for the batch means one insertion for the filter and the tree to follow, not
        // one per object.
        l.item->appendRows(parte);
        if (l.puestos == suyos.size()) {
            l.item = nullptr;
            ++l.carpeta;
        }
    }
    // What is to be open opens once everything is in: at once when it all went in this turn,
    // else in a turn of its own.
    if (l.carpeta < kCarpetas.size() || (l.vueltas > 0 && !l.abrir.empty() && !l.abriendo)) {
        // If the last objects go in on the third turn, carpeta is 5 and this becomes true; the
        // fourth turn skips the loop, fails the condition above and reaches the opening below.
        // While folders remain it stays false and the next turn goes on filling.
        l.abriendo = l.carpeta == kCarpetas.size();
        ++l.vueltas;
        QTimer::singleShot(0, this, [this, generacion] { SeguirLlenando(generacion); });
        return;
    }
    // Folders were added to the list before their own objects. Expanding a table emits `expanded`,
    // so LeerDetalle reads the details of reopened tables again.
    for (QStandardItem* item : l.abrir) arbol_->expand(filtrado_.mapFromSource(item->index()));
    // Done before the signal, so that whoever receives it finds no fill under way.
    l = Llenado{};
    leyendo_ = false;
    emit llegaron();
}

// Runs at every expansion but reads once per item: the mark in Qt::UserRole is set before the read
// starts and stays even if it fails. Reading the schema again makes new items, without the mark.
void PanelEsquema::LeerDetalle(const QModelIndex& indiceArbol) {
    const QModelIndex fuente = filtrado_.mapToSource(indiceArbol);
    if (TipoDe(fuente) != Tipo::Objeto || !catalogo_) return;
    QStandardItem* item = modelo_.itemFromIndex(fuente);
    if (!item || item->data(Qt::UserRole).toBool()) return;  // read already, or being read
    item->setData(true, Qt::UserRole);
    const int i = item->data(RolObjeto).toInt();
    // A copy, because objetos_ may be replaced while the worker is still using it.
    const db::SchemaObject objeto = objetos_.at(static_cast<std::size_t>(i));
    const unsigned generacion = generacion_;
    EnHilo([this, generacion, catalogo = *catalogo_, objeto, i] {
        if (generacion != generacion_) return;
        db::TableDetail detalle;
        QString error;
        try {
            detalle = catalogo.Detail(objeto.schema, objeto.name);
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, generacion, i, d = std::move(detalle), error]() mutable {
                PonerDetalle(generacion, i, std::move(d), error);
            },
            Qt::QueuedConnection);
    });
}

// Gives "id integer NOT NULL", or just "nota" for a nullable column with no known type.
QString PanelEsquema::TextoColumna(const db::SchemaColumn& columna) {
    QString texto = Texto(columna.name);
    if (!columna.type.empty()) texto += u' ' + Texto(columna.type);
    if (!columna.nullable) texto += QStringLiteral(" NOT NULL");
    return texto;
}

// Replaces the "Leyendo..." row with the columns and, if there are any, a folder of indexes. The
// number is checked before items_ is indexed, since after a new read the same position may be
// another object. On an error a notice takes the place of the details and detalleLlego is not
// emitted.
void PanelEsquema::PonerDetalle(unsigned generacion, int objeto, db::TableDetail detalle, QString error) {
    if (generacion != generacion_) return;
    QStandardItem* item = items_.at(static_cast<std::size_t>(objeto));
    if (!item) return;
    item->removeRows(0, item->rowCount());
    if (!error.isEmpty()) {
        item->appendRow(NuevoItem(QStringLiteral("No se pudo leer: ") + error, Tipo::Aviso));
        return;
    }
    QList<QStandardItem*> hijos;
    for (const db::SchemaColumn& c : detalle.columns) {
        auto* columna = NuevoItem(TextoColumna(c), Tipo::Columna);
        columna->setData(Texto(c.name), RolNombre);
        // The column's place in the primary key, counted from 1, with 0 for a column outside it:
        // the second column of a compound key gets "clave primaria (2)".
        if (c.key > 0) {
            // The key's columns in bold, and said to screen readers and in the tool tip.
            QFont letra = columna->font();
            letra.setBold(true);
            columna->setFont(letra);
            const QString clave = QStringLiteral("clave primaria (%1)").arg(c.key);
            columna->setToolTip(clave);
            columna->setData(clave, Qt::AccessibleDescriptionRole);
        }
        hijos.push_back(columna);
    }
    if (!detalle.indexes.empty()) {
        auto* indices = NuevoItem(QStringLiteral("Índices (%1)").arg(detalle.indexes.size()), Tipo::Carpeta);
        for (const db::SchemaIndex& ix : detalle.indexes) {
            QStringList columnas;
            for (const std::string& c : ix.columns) columnas.push_back(Texto(c));
            QString texto = Texto(ix.name);
            // Gives, for example, "ix_pedidos UNIQUE (cliente, fecha)"; the bare name is kept
            // apart in RolNombre, for inserting.
            if (ix.unique) texto += QStringLiteral(" UNIQUE");
            texto += QStringLiteral(" (") + columnas.join(QStringLiteral(", ")) + u')';
            auto* indice = NuevoItem(texto, Tipo::Indice);
            indice->setData(Texto(ix.name), RolNombre);
            indices->appendRow(indice);
        }
        hijos.push_back(indices);
    }
    item->appendRows(hijos);
    emit detalleLlego(item->text());
}

// Takes the name as shown, with the schema where it is not a default one, and gives the first
// match, or null when there is none or it has not been put in yet.
QStandardItem* PanelEsquema::ItemDe(const QString& nombre) const {
    for (QStandardItem* item : items_)
        if (item && item->text() == nombre) return item;
    return nullptr;
}

// Climbs from the row to the nearest object, so a column, an index or the index folder gives its
// table, and a top folder gives null. The pointer is into objetos_ and lasts only until the next
// read or Olvidar replaces it; copy the object to keep it longer.
const db::SchemaObject* PanelEsquema::ObjetoEn(const QModelIndex& indiceArbol) const {
    QModelIndex fuente = filtrado_.mapToSource(indiceArbol);
    while (fuente.isValid() && TipoDe(fuente) != Tipo::Objeto) fuente = fuente.parent();
    if (!fuente.isValid()) return nullptr;
    const int i = fuente.data(RolObjeto).toInt();
    return i >= 0 && static_cast<std::size_t>(i) < objetos_.size() ? &objetos_[static_cast<std::size_t>(i)]
                                                                   : nullptr;
}

const db::SchemaObject* PanelEsquema::ObjetoActual() const {
    return ObjetoEn(arbol_->currentIndex());
}

// Schema and name are written separately by the rules, so that the dot joining them is never
// treated as part of a name.
QString PanelEsquema::NombreEnSentencia(const db::SchemaObject& objeto) const {
    const QString nombre = QString::fromStdString(NombreEscrito(objeto.name, reglas_));
    if (EsquemaPorDefecto(objeto.schema)) return nombre;
    return QString::fromStdString(NombreEscrito(objeto.schema, reglas_)) + u'.' + nombre;
}

// Columns and indexes give their own name without the table's; folders and notices give an empty
// text, which callers take as nothing to insert or copy.
QString PanelEsquema::TextoParaInsertar(const QModelIndex& indiceArbol) const {
    const QModelIndex fuente = filtrado_.mapToSource(indiceArbol);
    switch (TipoDe(fuente)) {
        case Tipo::Objeto:
            if (const db::SchemaObject* o = ObjetoEn(indiceArbol)) return NombreEnSentencia(*o);
            return {};
        case Tipo::Columna:
        case Tipo::Indice:
            return QString::fromStdString(
                NombreEscrito(fuente.data(RolNombre).toString().toStdString(), reglas_));
        case Tipo::Carpeta:
        case Tipo::Aviso:
            break;
    }
    return {};
}

void PanelEsquema::Activado(const QModelIndex& indiceArbol) {
    const QString texto = TextoParaInsertar(indiceArbol);
    if (!texto.isEmpty()) {
        emit insertar(texto);
    } else if (TipoDe(filtrado_.mapToSource(indiceArbol)) == Tipo::Carpeta) {
        // The tree's own expanding on double click is off, so folders are opened and closed here,
        // for Enter as well. A notice row does nothing.
        arbol_->setExpanded(indiceArbol, !arbol_->isExpanded(indiceArbol));
    }
}

// Copies the object and writes its title before leaving the window's thread, as both depend on
// fields a new connection replaces. The generation is checked on the worker, to spare a useless
// read, and again on return, so that neither a definition nor an error from an earlier read of the
// schema is announced.
void PanelEsquema::PedirDefinicion() {
    const db::SchemaObject* o = ObjetoActual();
    if (!o || !catalogo_) return;
    const db::SchemaObject objeto = *o;
    const QString titulo = NombreEnSentencia(objeto);
    const unsigned generacion = generacion_;
    EnHilo([this, generacion, catalogo = *catalogo_, objeto, titulo] {
        if (generacion != generacion_) return;
        QString texto, error;
        try {
            texto = Texto(catalogo.Definition(objeto));
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        QMetaObject::invokeMethod(
            this,
            [this, generacion, titulo, texto, error] {
                if (generacion != generacion_) return;
                if (error.isEmpty())
                    emit definicion(titulo, texto);
                else
                    emit fallo(QStringLiteral("No se pudo leer la definición de %1: %2").arg(titulo, error));
            },
            Qt::QueuedConnection);
    });
}
