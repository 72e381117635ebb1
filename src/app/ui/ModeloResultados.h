// The result list's model: a read-only table over the compact text store. The view asks
// only for the cells it shows, so the cost of a big result is its store, not its display.
#pragma once

#include <QAbstractTableModel>

#include "shared/TablaResultados.h"

class ModeloResultados : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    const TablaResultados& Tabla() const { return tabla_; }

    // Every change goes between BeginUpdate and EndUpdate; the view is refreshed once, at
    // the end. Nested pairs are allowed.
    void BeginUpdate();
    void EndUpdate();
    TablaResultados& Editar() { return tabla_; }  // only between BeginUpdate and EndUpdate

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // After EndUpdate: the columns may have changed (captions, widths).
    void columnasCambiadas();

private:
    TablaResultados tabla_;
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
