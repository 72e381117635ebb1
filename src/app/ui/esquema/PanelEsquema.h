// The schema panel: a dock beside the editor and the list with the connected database's
// objects in a tree (tables, views, and where the engine has them routines, sequences and
// triggers, each kind under a folder of its own), a table's columns and indexes under it, read
// when it is first expanded. Everything is read on a worker from the connection's catalogue
// and shown as it arrives; a filter box narrows the objects as the user types. The panel
// knows nothing of the window: what the user asks of an object (its name at the editor's
// cursor, its rows, its definition) goes out as signals.
#pragma once

#include <QDockWidget>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStandardItemModel>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "app/ui/completar/Completador.h"
#include "platform/db/Ado.h"

class QAction;
class QLineEdit;
class QMenu;
class QTreeView;

// Keeps the objects whose name holds the filter's text (letter case ignored); the kind
// folders and what is under an object always stay. Only the objects are looked at, so a
// keystroke costs one pass over their names.
class FiltroEsquema : public QSortFilterProxyModel {
    Q_OBJECT
public:
    using QSortFilterProxyModel::QSortFilterProxyModel;
    void SetTexto(const QString& texto);
    const QString& Texto() const { return texto_; }
    // What is under an object is never filtered: the source's own answer, without the
    // mapping the proxy would otherwise make for each of the thousands of objects laid out.
    bool hasChildren(const QModelIndex& padre = {}) const override;
    // Every item may be chosen and none edited: said at once, as the view asks it of every
    // item it lays out.
    Qt::ItemFlags flags(const QModelIndex& indice) const override;

protected:
    bool filterAcceptsRow(int fila, const QModelIndex& padre) const override;

private:
    QString texto_;
};

class PanelEsquema : public QDockWidget {
    Q_OBJECT
public:
    // What an item of the tree is (the item's data under RolTipo).
    enum class Tipo { Carpeta, Objeto, Columna, Indice, Aviso };
    static constexpr int RolTipo = Qt::UserRole + 1;
    static constexpr int RolObjeto = Qt::UserRole + 2;  // the object's place in Objetos()
    static constexpr int RolNombre = Qt::UserRole + 3;  // a column's or object's bare name

    explicit PanelEsquema(QWidget* parent = nullptr);
    // Waits for the reads under way.
    ~PanelEsquema() override;

    // A connection has opened: what was shown goes and its objects are read. `turno`, when
    // given, is taken by each read for as long as it lasts (the connection's turn-taking
    // with the runs); `reglas` say how the engine reads a name.
    void Leer(const ado::Catalog& catalogo, std::function<std::unique_lock<std::mutex>()> turno,
              const ReglasNombres& reglas);
    // The schema may have changed: everything is read again (the tree kept until it arrives).
    void Releer();
    // The connection goes: the tree empties, and reads under way bring nothing.
    void Olvidar();
    bool Leyendo() const { return leyendo_; }
    // At most this many objects go into the tree in one turn of the event loop (besides the
    // few milliseconds a turn may take): a small number shows a fill by parts on a small
    // catalogue.
    void SetObjetosPorVuelta(qsizetype objetos) { porVuelta_ = std::max<qsizetype>(1, objetos); }

    QTreeView* Arbol() const { return arbol_; }
    QLineEdit* Filtro() const { return filtro_; }
    QStandardItemModel& Modelo() { return modelo_; }
    FiltroEsquema& Filtrado() { return filtrado_; }
    const std::vector<db::SchemaObject>& Objetos() const { return objetos_; }
    QMenu* MenuContextual() const { return menu_; }

    // The item of the tree (source model) for an object, by its name; nullptr when none.
    QStandardItem* ItemDe(const QString& nombre) const;
    // The object an index of the tree (a proxy index) stands for, or of the item above it.
    const db::SchemaObject* ObjetoEn(const QModelIndex& indiceArbol) const;
    // An object's name as a statement must write it: quoted where the engine needs it, with
    // its schema when that is not the default one.
    QString NombreEnSentencia(const db::SchemaObject& objeto) const;
    // What an index of the tree puts into the editor (empty for a folder).
    QString TextoParaInsertar(const QModelIndex& indiceArbol) const;
    // A column as its item shows it: "importe numeric(10,2)", " NOT NULL" when it takes no NULL.
    static QString TextoColumna(const db::SchemaColumn& columna);

    // The actions of the context menu (each has a key while the tree has the focus).
    QAction* accionVerFilas = nullptr;
    QAction* accionContarFilas = nullptr;
    QAction* accionCopiarNombre = nullptr;
    QAction* accionVerDefinicion = nullptr;

signals:
    // The objects have arrived and are shown.
    void llegaron();
    // A table's columns and indexes have arrived under its item.
    void detalleLlego(const QString& nombre);
    // The user asks for a name at the editor's cursor.
    void insertar(const QString& texto);
    // The user asks to run `sql` as a select filling the list.
    void seleccionar(const QString& sql);
    // An object's definition has been read (or the error that kept it from being read).
    void definicion(const QString& titulo, const QString& texto);
    void fallo(const QString& mensaje);
    // The user closed the panel with its own close button.
    void cerrado();

protected:
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void LeerObjetos();
    struct ItemsHechos;
    void PonerObjetos(unsigned generacion, std::vector<db::SchemaObject> objetos,
                      std::shared_ptr<ItemsHechos> items, QString error);
    // Puts the next part of the objects into the tree; goes on at the next turn of the event
    // loop while some are left, so that the window never waits for a big catalogue.
    void SeguirLlenando(unsigned generacion);
    void LeerDetalle(const QModelIndex& indiceArbol);
    void PonerDetalle(unsigned generacion, int objeto, db::TableDetail detalle, QString error);
    void Activado(const QModelIndex& indiceArbol);
    void PedirDefinicion();
    // Runs `inicio` followed by the current object's name as a select, where its rows can be read.
    void PedirFilas(const QString& inicio);
    void MostrarMenu(QPoint donde);
    void EnHilo(std::function<void()> lectura);
    const db::SchemaObject* ObjetoActual() const;

    QLineEdit* filtro_ = nullptr;
    QTreeView* arbol_ = nullptr;
    QMenu* menu_ = nullptr;
    QStandardItemModel modelo_;
    FiltroEsquema filtrado_;
    std::optional<ado::Catalog> catalogo_;
    std::function<std::unique_lock<std::mutex>()> turno_;
    ReglasNombres reglas_;
    std::vector<db::SchemaObject> objetos_;
    std::vector<QStandardItem*> items_;  // the item of each object, for this generation
    // Where the filling of the tree stands: the items made by the read, the folder being
    // filled (an index of the folders) and its item, how many of its objects are in, what is
    // to be opened once all is in, and what was open before a new read.
    struct Llenado {
        std::shared_ptr<ItemsHechos> items;
        std::size_t carpeta = 0;
        QStandardItem* item = nullptr;
        qsizetype puestos = 0;
        int vueltas = 0;
        bool abriendo = false;
        std::vector<QStandardItem*> abrir;
        std::vector<bool> carpetasAbiertas;
        QSet<QString> abiertas;
    } llenado_;
    // Bumped by every change of connection or schema; a read's result is taken only when it
    // was started under the present value.
    std::atomic<unsigned> generacion_{0};
    bool leyendo_ = false;
    qsizetype porVuelta_ = std::numeric_limits<qsizetype>::max();
    QThreadPool hilos_;
};
