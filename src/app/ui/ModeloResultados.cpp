#include "app/ui/ModeloResultados.h"

#include <limits>

#include "shared/ui/TextoPlano.h"

void ModeloResultados::BeginUpdate() {
    if (actualizando_++ == 0) beginResetModel();
}

void ModeloResultados::EndUpdate() {
    if (--actualizando_ == 0) {
        endResetModel();
        emit columnasCambiadas();
    }
}

int ModeloResultados::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    constexpr auto maximo = static_cast<std::size_t>(std::numeric_limits<int>::max());
    return static_cast<int>(std::min(tabla_.RowCount(), maximo));
}

int ModeloResultados::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : tabla_.ColumnCount();
}

QVariant ModeloResultados::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole) return {};
    std::string_view texto = tabla_.Cell(static_cast<std::size_t>(index.row()), index.column());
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
    return section + 1;
}
