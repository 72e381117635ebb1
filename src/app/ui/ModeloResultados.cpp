/*
 * Presents the stored results to a Qt view, turning shown rows into table rows through an optional
 * order. Content changes are wrapped in a model reset, while a new order is announced as a layout
 * change so that selection and current cell survive. Cell text is converted from UTF-8 only when
 * the view asks for it.
 */
#include "app/ui/ModeloResultados.h"

#include <limits>

#include "shared/ui/TextoPlano.h"

void ModeloResultados::BeginUpdate() {
    if (actualizando_++ == 0) {
        beginResetModel();
        // The order holds row numbers of the old content, which may not exist after the change.
        orden_.clear();
    }
}

void ModeloResultados::EndUpdate() {
    if (--actualizando_ == 0) {
        endResetModel();
        // Sent after the reset has ended, so listeners that query the model see the new columns.
        emit columnasCambiadas();
    }
}

void ModeloResultados::PonerOrden(std::vector<std::uint32_t> orden) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList antes = persistentIndexList();
    std::vector<std::size_t> filasTabla;
    filasTabla.reserve(static_cast<std::size_t>(antes.size()));
    // Must run before orden_ is replaced, since the shown rows still have to be translated through
    // the old order.
    for (const QModelIndex& i : antes) filasTabla.push_back(FilaTabla(i.row()));
    orden_ = std::move(orden);
    // Persistent indexes (the current cell, the selection) follow their rows.
    if (!antes.isEmpty()) {
        // Inverse of the order: where each table row is now shown. With orden {2, 0, 1}, posicion
        // becomes {1, 2, 0}, so an index on table row 0 moves to shown row 1. This needs a true
        // permutation, as a missing row would keep position 0.
        std::vector<std::uint32_t> posicion(tabla_.RowCount());
        for (std::size_t r = 0; r < posicion.size(); ++r)
            posicion[orden_.empty() ? r : orden_[r]] = static_cast<std::uint32_t>(r);
        QModelIndexList despues;
        despues.reserve(antes.size());
        for (qsizetype i = 0; i < antes.size(); ++i)
            despues.append(index(static_cast<int>(posicion[filasTabla[static_cast<std::size_t>(i)]]),
                                 antes[i].column()));
        changePersistentIndexList(antes, despues);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

int ModeloResultados::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    constexpr auto maximo = static_cast<std::size_t>(std::numeric_limits<int>::max());
    // Qt counts rows in int, so a larger table is cut at that limit instead of wrapping to a
    // negative count.
    return static_cast<int>(std::min(tabla_.RowCount(), maximo));
}

int ModeloResultados::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : tabla_.ColumnCount();
}

QVariant ModeloResultados::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole &&
        role != kRolNulo)
        return {};
    const std::size_t fila = FilaTabla(index.row());
    // Answered apart from the text because a NULL and an empty string have the same empty display
    // text.
    if (role == kRolNulo) return tabla_.IsNull(fila, index.column());
    // A screen reader says NULL for a NULL, as the list draws it.
    if (role == Qt::AccessibleTextRole && tabla_.IsNull(fila, index.column())) return QStringLiteral("NULL");
    std::string_view texto = tabla_.Cell(fila, index.column());
    if (role == Qt::ToolTipRole) {
        // A cell shows one line; a text of several (a server's error in a script's outcome
        // row, say) can be read whole in its tool tip.
        if (texto.find_first_of("\r\n") == std::string_view::npos) return {};
        return TipTextoPlano(QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())));
    }
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

QVariant ModeloResultados::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= tabla_.ColumnCount()) return {};
        return QString::fromStdString(tabla_.Column(section).caption);
    }
    // Numbers the shown positions from 1, so the row headings still read 1, 2, 3 after a sort.
    return section + 1;
}
