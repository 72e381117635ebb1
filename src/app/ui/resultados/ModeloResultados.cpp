#include "app/ui/resultados/ModeloResultados.h"

#include <QTimer>
#include <algorithm>
#include <limits>
#include <memory>

#include "shared/ui/TextoPlano.h"

void ModeloResultados::BeginUpdate() {
    if (actualizando_++ == 0) {
        beginResetModel();
        orden_.clear();
    }
}

void ModeloResultados::EndUpdate() {
    if (--actualizando_ == 0) {
        endResetModel();
        emit columnasCambiadas();
    }
}

void ModeloResultados::PonerOrden(std::vector<std::uint32_t> orden) {
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList antes = persistentIndexList();
    std::vector<std::size_t> filasTabla;
    filasTabla.reserve(static_cast<std::size_t>(antes.size()));
    for (const QModelIndex& i : antes) filasTabla.push_back(FilaTabla(i.row()));
    orden_ = std::move(orden);
    // Persistent indexes (the current cell, the selection) follow their rows.
    if (!antes.isEmpty()) {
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

namespace {

constexpr auto kMaximoFilas = static_cast<std::size_t>(std::numeric_limits<int>::max());

}  // namespace

TablaResultados& ModeloResultados::PrepararLlenado() {
    if (llenando_) TerminarLlenado();
    llenado_ = TablaResultados();
    return llenado_;
}

void ModeloResultados::MostrarLlenado() {
    if (llenando_) return;
    BeginUpdate();
    // The old rows are freed once the window is back in its loop: freeing a big result takes
    // longer than listing the first screenful of the new one.
    auto viejas = std::make_shared<TablaResultados>(std::move(tabla_));
    QTimer::singleShot(0, this, [viejas = std::move(viejas)] {});
    tabla_ = TablaResultados();
    llenando_ = true;
    anchosAjustados_ = false;
    listadas_ = 0;
    EndUpdate();
}

void ModeloResultados::Crecer(std::size_t publicadas) {
    if (!llenando_) return;
    const std::size_t hasta = std::min({publicadas, llenado_.Publicadas(), kMaximoFilas});
    if (hasta <= listadas_) return;
    beginInsertRows({}, static_cast<int>(listadas_), static_cast<int>(hasta - 1));
    listadas_ = hasta;
    endInsertRows();
    if (!anchosAjustados_ && listadas_ >= kFilasAnchos) {
        anchosAjustados_ = true;
        emit columnasCambiadas();
    }
}

void ModeloResultados::TerminarLlenado() {
    if (!llenando_) {
        // The fill ended before it was shown: its rows are shown at once.
        ActualizacionMasiva actualizacion(*this);
        tabla_ = std::move(llenado_);
        llenado_ = TablaResultados();
        return;
    }
    // The same rows, now the list's own: the view keeps its place and selection.
    tabla_ = std::move(llenado_);
    llenado_ = TablaResultados();
    llenando_ = false;
    const std::size_t total = std::min(tabla_.RowCount(), kMaximoFilas);
    if (total > listadas_) {
        beginInsertRows({}, static_cast<int>(listadas_), static_cast<int>(total - 1));
        listadas_ = total;
        endInsertRows();
    }
    if (!anchosAjustados_) emit columnasCambiadas();
    anchosAjustados_ = true;
}

int ModeloResultados::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(std::min(FilasListadas(), kMaximoFilas));
}

int ModeloResultados::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Tabla().ColumnCount();
}

QVariant ModeloResultados::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) return {};
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole && role != Qt::ToolTipRole &&
        role != kRolNulo)
        return {};
    const std::size_t fila = FilaTabla(index.row());
    if (fila >= FilasListadas()) return {};
    const TablaResultados& tabla = Tabla();
    if (role == kRolNulo) return tabla.IsNull(fila, index.column());
    // A screen reader says NULL for a NULL, as the list draws it.
    if (role == Qt::AccessibleTextRole && tabla.IsNull(fila, index.column())) return QStringLiteral("NULL");
    std::string_view texto = tabla.Cell(fila, index.column());
    if (role == Qt::ToolTipRole) {
        // A cell shows one line; a text of several (a server's error in a script's outcome
        // row, say) can be read whole in its tool tip.
        if (texto.find_first_of("\r\n") == std::string_view::npos) return {};
        return TipTextoPlano(QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())));
    }
    return TextoMostrado(texto);
}

QString ModeloResultados::TextoMostrado(std::string_view texto) {
    // At most four bytes per character: the bytes past these cannot be shown.
    constexpr std::size_t kBytes = 4 * static_cast<std::size_t>(kCaracteresCelda);
    std::size_t fin = std::min(texto.find_first_of("\r\n"), texto.size());
    bool cortado = fin < texto.size();
    if (fin > kBytes) {
        fin = kBytes;
        cortado = true;
        // Not in the middle of a character's bytes.
        while (fin > 0 && (static_cast<unsigned char>(texto[fin]) & 0xC0) == 0x80) --fin;
    }
    QString mostrado = QString::fromUtf8(texto.data(), static_cast<qsizetype>(fin));
    if (mostrado.size() > kCaracteresCelda) {
        mostrado.truncate(kCaracteresCelda);
        if (mostrado.back().isHighSurrogate()) mostrado.chop(1);
        cortado = true;
    }
    if (cortado) mostrado += QChar(0x2026);
    return mostrado;
}

QVariant ModeloResultados::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= Tabla().ColumnCount()) return {};
        return QString::fromStdString(Tabla().Column(section).caption);
    }
    return section + 1;
}
