// The result list's model: a read-only table over the compact text store. The view asks
// only for the cells it shows, so the cost of a big result is its store, not its display.
// Rows may be shown in another order than the store's (a sort): the order is a list of the
// store's row numbers, and the store itself is never touched by it.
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

    const TablaResultados& Tabla() const { return tabla_; }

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

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After EndUpdate: the columns may have changed (captions, widths).
    void columnasCambiadas();

private:
    TablaResultados tabla_;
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
