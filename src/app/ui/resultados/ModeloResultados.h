// The result list's model: a read-only table over the compact text store. The view asks
// only for the cells it shows, so the cost of a big result is its store, not its display.
// Rows may be shown in another order than the store's (a sort): the order is a list of the
// store's row numbers, and the store itself is never touched by it.
//
// While a worker fills a table (Llenado), the list shows its rows as they are published:
// the rows are counted in on the window's thread (Crecer, with beginInsertRows), never
// read past the count published. When the worker has ended the filled table becomes the
// list's own without a reset, so the place scrolled to and the selection stay.
#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

#include "shared/TablaResultados.h"

class ModeloResultados : public QAbstractTableModel {
    Q_OBJECT
public:
    // True for a cell whose value the engine gave as NULL (its text is empty).
    static constexpr int kRolNulo = Qt::UserRole + 1;

    using QAbstractTableModel::QAbstractTableModel;

    // The rows read during a fill go no further than rowCount(), the rows listed so far.
    const TablaResultados& Tabla() const { return llenando_ ? llenado_ : tabla_; }

    // What a cell shows of its text: its first line, at most this many characters, with "…"
    // after it when the text goes on. Drawing, measuring and a screen reader's reading of a
    // cell then cost the same for a 50 MB value as for a short one; the viewer and the copy
    // take the whole text from the store.
    static constexpr int kCaracteresCelda = 4000;
    static QString TextoMostrado(std::string_view texto);

    // How many rows column widths are fitted to.
    static constexpr std::size_t kFilasAnchos = 200;

    // Every change goes between BeginUpdate and EndUpdate; the view is refreshed once, at
    // the end. Nested pairs are allowed. A change of the table drops any order.
    void BeginUpdate();
    void EndUpdate();
    TablaResultados& Editar() { return tabla_; }  // only between BeginUpdate and EndUpdate

    // The order the rows are shown in: shown row r is the table's row Orden()[r]; null while
    // they are shown in the store's (the engine's) order.
    const std::vector<std::uint32_t>* Orden() const { return orden_.empty() ? nullptr : &orden_; }
    std::size_t FilaTabla(int filaVista) const {
        return orden_.empty() ? static_cast<std::size_t>(filaVista)
                              : orden_[static_cast<std::size_t>(filaVista)];
    }
    // Shows the rows in `orden` (a permutation of the table's rows; empty for the store's order).
    void PonerOrden(std::vector<std::uint32_t> orden);

    // A fill by a worker, on the window's thread: PrepararLlenado gives the empty table the
    // worker is to fill (no worker may be filling); once the worker has set its columns and
    // said so (through an acquire), MostrarLlenado drops the rows shown and shows its columns;
    // Crecer lists the rows published, up to `publicadas`; TerminarLlenado, once the worker
    // has ended, makes the filled table the list's (shown now if it was not yet).
    TablaResultados& PrepararLlenado();
    void MostrarLlenado();
    void Crecer(std::size_t publicadas);
    void TerminarLlenado();
    // Whether the list shows a fill that has not ended.
    bool Llenando() const { return llenando_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After EndUpdate: the columns may have changed (captions, widths). During a fill: when
    // its columns are shown, and again once kFilasAnchos rows (or all, if fewer) are listed.
    void columnasCambiadas();

private:
    // The rows listed as rows of the model: during a fill, the rows counted in so far.
    std::size_t FilasListadas() const { return llenando_ ? listadas_ : tabla_.RowCount(); }

    TablaResultados tabla_;
    // The table a worker fills, and while it is shown, the rows of it listed.
    TablaResultados llenado_;
    bool llenando_ = false;
    bool anchosAjustados_ = false;
    std::size_t listadas_ = 0;
    std::vector<std::uint32_t> orden_;
    int actualizando_ = 0;
};

// Keeps BeginUpdate / EndUpdate paired on every road.
class ActualizacionMasiva {
public:
    explicit ActualizacionMasiva(ModeloResultados& modelo) : modelo_(modelo) { modelo_.BeginUpdate(); }
    ~ActualizacionMasiva() { modelo_.EndUpdate(); }
    ActualizacionMasiva(const ActualizacionMasiva&) = delete;
    ActualizacionMasiva& operator=(const ActualizacionMasiva&) = delete;

private:
    ModeloResultados& modelo_;
};
