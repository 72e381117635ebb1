#include "app/ui/resultados/VistaResultados.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontDatabase>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <algorithm>
#include <new>
#include <vector>

#include "app/ui/resultados/OrdenResultados.h"
#include "platform/automation/Text.h"
#include "shared/AlmacenTextos.h"
#include "shared/Interfaz.h"
#include "shared/TextoTabulado.h"
#include "shared/ui/TextoPlano.h"

namespace {

// Draws a NULL as the word NULL, dimmed and slanted, so that it is not taken for an empty
// text; and the cells of a column of numbers aligned right, as spreadsheets align them.
class DelegadoNulos : public QStyledItemDelegate {
public:
    explicit DelegadoNulos(VistaResultados* vista) : QStyledItemDelegate(vista), vista_(vista) {}

protected:
    void initStyleOption(QStyleOptionViewItem* opcion, const QModelIndex& indice) const override {
        QStyledItemDelegate::initStyleOption(opcion, indice);
        if (vista_->ColumnaNumerica(indice.column()))
            opcion->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
        if (!indice.data(ModeloResultados::kRolNulo).toBool()) return;
        opcion->text = QStringLiteral("NULL");
        opcion->font.setItalic(true);
        // Dimmed on the list's background; in a selected row the selection's own text colour
        // (a dimmed colour on the selection's could not be read).
        opcion->palette.setColor(QPalette::Text, opcion->palette.color(QPalette::PlaceholderText));
    }

private:
    VistaResultados* vista_;
};

// How many rows a look at a column's values reads at once before the list is drawn.
constexpr std::size_t kFilasPorVistazo = 100000;

}  // namespace

VistaResultados::VistaResultados(ModeloResultados& modelo, QWidget* parent)
    : QTableView(parent), modelo_(modelo) {
    setModel(&modelo_);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setItemDelegate(new DelegadoNulos(this));

    menu_ = new QMenu(this);
    menu_->setObjectName("menuResultados");
    QAction* copiar = menu_->addAction("Copiar", this, [this] { Copiar(false); });
    copiar->setObjectName("accCopiar");
    copiar->setShortcut(QKeySequence::Copy);
    menu_->addAction("Copiar con encabezados", this, [this] { Copiar(true); })
        ->setObjectName("accCopiarEncabezados");
    menu_->addAction("Copiar celda", this, [this] { CopiarCelda(); })->setObjectName("accCopiarCelda");

    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& indice) { VerCelda(indice); });

    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setSortIndicatorShown(false);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &VistaResultados::ClicEnEncabezado);
    // New rows come in the engine's order.
    connect(&modelo_, &QAbstractItemModel::modelReset, this, [this] {
        numericas_.clear();
        columnaOrden_ = -1;
        descendente_ = false;
        horizontalHeader()->setSortIndicatorShown(false);
    });
}

bool VistaResultados::ColumnaNumerica(int columna) const {
    if (columna < 0 || columna >= modelo_.columnCount()) return false;
    if (numericas_.size() != static_cast<std::size_t>(modelo_.columnCount()))
        numericas_.assign(static_cast<std::size_t>(modelo_.columnCount()), {});
    Numerica& n = numericas_[static_cast<std::size_t>(columna)];
    // The rows listed (during a fill, those read so far), in the store's order: the order
    // shown plays no part. Rows come in, so each look reads on from where the last stopped.
    const std::size_t filas = static_cast<std::size_t>(modelo_.rowCount());
    if (n.numerica && n.revisadas < filas && !n.aplazada) {
        const TablaResultados& tabla = modelo_.Tabla();
        const std::size_t hasta = std::min(filas, n.revisadas + kFilasPorVistazo);
        double valor = 0;
        for (; n.revisadas < hasta && n.numerica; ++n.revisadas) {
            const TablaResultados::CeldaLeida celda = tabla.Leer(n.revisadas, columna);
            if (celda.nulo) continue;
            n.alguna = true;
            n.numerica = LeerNumero(celda.texto, valor);
        }
        // A big list is read on once the window has drawn (every cell of the column drawn
        // meanwhile takes what is known): the window never waits for all of it.
        if (n.numerica && n.revisadas < filas) {
            n.aplazada = true;
            QTimer::singleShot(0, viewport(), [this, columna] {
                if (static_cast<std::size_t>(columna) < numericas_.size())
                    numericas_[static_cast<std::size_t>(columna)].aplazada = false;
                viewport()->update();
            });
        }
    }
    return n.numerica && n.alguna;
}

std::size_t VistaResultados::FilasVisibles() const {
    const int alto = std::max(1, verticalHeader()->defaultSectionSize());
    return static_cast<std::size_t>(std::max(1, (viewport()->height() + alto - 1) / alto));
}

void VistaResultados::ClicEnEncabezado(int columna) {
    // The rows are sorted once they are all read.
    if (modelo_.Llenando()) return;
    if (columna < 0 || columna >= modelo_.columnCount()) return;
    if (columna != columnaOrden_) {
        columnaOrden_ = columna;
        descendente_ = false;
    } else if (!descendente_) {
        descendente_ = true;
    } else {
        columnaOrden_ = -1;
        descendente_ = false;
    }
    if (columnaOrden_ < 0) {
        modelo_.PonerOrden({});
        horizontalHeader()->setSortIndicatorShown(false);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    std::vector<std::uint32_t> orden;
    try {
        orden = OrdenarColumna(modelo_.Tabla(), columnaOrden_, descendente_, QCollator(),
                               AlmacenTextos::Presupuesto());
    } catch (const OrdenDemasiadoGrande& error) {
        // Past the memory budget for results: said, the rows as they were shown.
        QApplication::restoreOverrideCursor();
        columnaOrden_ = -1;
        descendente_ = false;
        modelo_.PonerOrden({});
        horizontalHeader()->setSortIndicatorShown(false);
        interfaz::Actual().ShowMessage(error.what());
        return;
    } catch (const std::bad_alloc&) {
        // Only memory can run out here; the rows stay as they were shown.
        QApplication::restoreOverrideCursor();
        columnaOrden_ = -1;
        descendente_ = false;
        modelo_.PonerOrden({});
        horizontalHeader()->setSortIndicatorShown(false);
        interfaz::Actual().ShowMessage("No hay memoria suficiente para ordenar la lista.");
        return;
    }
    QApplication::restoreOverrideCursor();
    modelo_.PonerOrden(std::move(orden));
    horizontalHeader()->setSortIndicator(columnaOrden_,
                                         descendente_ ? Qt::DescendingOrder : Qt::AscendingOrder);
    horizontalHeader()->setSortIndicatorShown(true);
}

QByteArray VistaResultados::TextoSeleccion(bool encabezados) const {
    // The selected rows as spans in the order shown: the selection's ranges, joined.
    std::vector<TextoTabulado::Tramo> tramos;
    if (selectionModel()) {
        for (const QItemSelectionRange& rango : selectionModel()->selection())
            tramos.push_back(
                {static_cast<std::size_t>(rango.top()), static_cast<std::size_t>(rango.bottom()) + 1});
    }
    std::sort(tramos.begin(), tramos.end(), [](const auto& a, const auto& b) { return a.desde < b.desde; });
    std::vector<TextoTabulado::Tramo> unidos;
    for (const auto& tramo : tramos) {
        if (!unidos.empty() && tramo.desde <= unidos.back().hasta)
            unidos.back().hasta = std::max(unidos.back().hasta, tramo.hasta);
        else
            unidos.push_back(tramo);
    }
    const TextoTabulado texto(modelo_.Tabla(), std::move(unidos), modelo_.Orden(), encabezados);
    // A copy is held whole in memory (and again by whoever pastes it): one larger than the
    // memory the list may keep its rows in is not made; an export writes any size.
    const std::uint64_t limite = AlmacenTextos::Presupuesto();
    if (texto.Tamanio() > limite) {
        const auto megas = [](std::uint64_t bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); };
        throw CopiaDemasiadoGrande(
            QStringLiteral("La selección ocupa %1 MB, más de los %2 MB que la lista "
                           "guarda en memoria: es demasiado grande para el portapapeles. "
                           "Expórtela con \"Exportar a Planilla\".")
                .arg(megas(texto.Tamanio()), megas(limite))
                .toStdString());
    }
    // Measured, then written once into a buffer of its size: a big copy holds its text once.
    QByteArray bytes(static_cast<qsizetype>(texto.Tamanio()), Qt::Uninitialized);
    texto.Escribir(bytes.data());
    // A value whose bytes are not UTF-8 goes as the list shows it (a replacement character
    // for each byte that does not read), not as bytes that no program reading the clipboard
    // as UTF-8 could show.
    const std::string_view vista(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (!automation::isUtf8(vista)) return QByteArray::fromStdString(automation::toValidUtf8(vista));
    return bytes;
}

void VistaResultados::Copiar(bool encabezados) {
    if (modelo_.columnCount() == 0) return;
    QByteArray texto;
    try {
        texto = TextoSeleccion(encabezados);
    } catch (const CopiaDemasiadoGrande& error) {
        interfaz::Actual().ShowMessage(error.what());
        return;
    }
    auto* datos = new QMimeData;
    // UTF-8 text as it is: no second copy of a big selection as a QString.
    datos->setData(QStringLiteral("text/plain"), texto);
    QGuiApplication::clipboard()->setMimeData(datos);
}

void VistaResultados::CopiarCelda() {
    const QModelIndex actual = currentIndex();
    if (!actual.isValid()) return;
    std::string_view texto = modelo_.Tabla().Cell(modelo_.FilaTabla(actual.row()), actual.column());
    QGuiApplication::clipboard()->setText(
        QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size())));
}

namespace {

constexpr int kCaracteresTip = 1000;
constexpr int kAnchoMaximo = 400;

QString TextoDe(const TablaResultados& tabla, std::size_t fila, int columna) {
    const std::string_view texto = tabla.Cell(fila, columna);
    return QString::fromUtf8(texto.data(), static_cast<qsizetype>(texto.size()));
}

}  // namespace

QDialog* VistaResultados::VerCelda(const QModelIndex& indice) {
    if (!indice.isValid()) return nullptr;
    const QString texto = TextoDe(modelo_.Tabla(), modelo_.FilaTabla(indice.row()), indice.column());
    const QString columna = modelo_.headerData(indice.column(), Qt::Horizontal).toString();
    return AbrirVisorTexto(this, QStringLiteral("%1, fila %2").arg(columna).arg(indice.row() + 1), texto);
}

QDialog* AbrirVisorTexto(QWidget* padre, const QString& titulo, const QString& texto) {
    auto* visor = new QDialog(padre);
    visor->setObjectName("visorCelda");
    visor->setAttribute(Qt::WA_DeleteOnClose);
    visor->setWindowTitle(titulo);
    auto* capa = new QVBoxLayout(visor);
    auto* editor = new TextoCelda(texto, visor);
    editor->setObjectName("textoCelda");
    editor->setAccessibleName(QStringLiteral("Texto de la celda"));
    editor->setReadOnly(true);
    editor->setTextInteractionFlags(Qt::TextSelectableByKeyboard | Qt::TextSelectableByMouse);
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    capa->addWidget(editor);
    visor->resize(640, 400);
    // Modeless: the window stays usable beside it; Esc closes it as any dialog.
    visor->show();
    editor->setFocus();
    return visor;
}

namespace {

// A paragraph that goes on from the one before it (a piece of a long line).
constexpr int kSigue = 1;

}  // namespace

TextoCelda::TextoCelda(const QString& texto, QWidget* padre) : QPlainTextEdit(padre) {
    // Long lines cut into paragraphs of kTramo (never inside a surrogate pair); the numbers of
    // the paragraphs that go on from the one before are marked once the text is in.
    QString partido;
    std::vector<int> siguen;
    int parrafo = 0;
    qsizetype desde = 0;
    bool partir = false;
    for (qsizetype i = 0, inicio = 0; i <= texto.size(); ++i) {
        if (i < texto.size() && texto[i] != u'\n') continue;
        partir = partir || i - inicio > kTramo;
        inicio = i + 1;
    }
    if (!partir) {
        setPlainText(texto);
        return;
    }
    partido.reserve(texto.size() + texto.size() / kTramo + 1);
    while (desde <= texto.size()) {
        qsizetype fin = texto.indexOf(u'\n', desde);
        if (fin < 0) fin = texto.size();
        for (qsizetype corte = desde; corte < fin || corte == desde;) {
            qsizetype hasta = std::min(fin, corte + kTramo);
            if (hasta < fin && texto[hasta - 1].isHighSurrogate()) --hasta;
            if (corte > desde) {
                partido += u'\n';
                siguen.push_back(parrafo);
            }
            partido += QStringView(texto).mid(corte, hasta - corte);
            ++parrafo;
            corte = hasta;
            if (corte == fin) break;
        }
        if (fin == texto.size()) break;
        partido += u'\n';
        desde = fin + 1;
    }
    setPlainText(partido);
    for (const int n : siguen) document()->findBlockByNumber(n).setUserState(kSigue);
}

QString TextoCelda::TextoEntre(int desde, int hasta) const {
    QString texto;
    for (QTextBlock bloque = document()->findBlock(desde); bloque.isValid() && bloque.position() <= hasta;
         bloque = bloque.next()) {
        if (bloque.position() > desde && bloque.userState() != kSigue) texto += u'\n';
        const int inicio = std::max(desde - bloque.position(), 0);
        const int fin = std::min(hasta - bloque.position(), bloque.length() - 1);
        if (fin > inicio) texto += bloque.text().mid(inicio, fin - inicio);
    }
    return texto;
}

QString TextoCelda::Texto() const {
    return TextoEntre(0, document()->characterCount() - 1);
}

QMimeData* TextoCelda::createMimeDataFromSelection() const {
    const QTextCursor cursor = textCursor();
    auto* datos = new QMimeData;
    datos->setText(TextoEntre(cursor.selectionStart(), cursor.selectionEnd()));
    return datos;
}

QString VistaResultados::TipCelda(const QModelIndex& indice) const {
    if (!indice.isValid()) return {};
    // Only the tip's characters are read and measured, however long the value is: a text
    // longer than the tip does not fit any cell.
    const std::string_view valor = modelo_.Tabla().Cell(modelo_.FilaTabla(indice.row()), indice.column());
    const std::size_t bytes = std::min<std::size_t>(valor.size(), 4 * (kCaracteresTip + 1));
    QString texto = QString::fromUtf8(valor.data(), static_cast<qsizetype>(bytes));
    const bool masDeLoLeido = bytes < valor.size();
    const bool variasLineas = texto.contains(QChar('\n')) || texto.contains(QChar('\r'));
    // The room the cell gives its text: its width less the item's margins on both sides.
    const int margen = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    const int sitio = visualRect(indice).width() - 2 * margen;
    if (!variasLineas && !masDeLoLeido && texto.size() <= kCaracteresTip &&
        fontMetrics().horizontalAdvance(texto) <= sitio)
        return {};
    const bool cortado = texto.size() > kCaracteresTip || masDeLoLeido;
    if (cortado) {
        texto.truncate(kCaracteresTip);
        if (texto.back().isHighSurrogate()) texto.chop(1);
        texto += QChar(0x2026);
    }
    return TipTextoPlano(texto);
}

bool VistaResultados::viewportEvent(QEvent* evento) {
    if (evento->type() == QEvent::ToolTip) {
        auto* ayuda = static_cast<QHelpEvent*>(evento);
        const QString tip = TipCelda(indexAt(ayuda->pos()));
        if (tip.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(ayuda->globalPos(), tip, viewport(), visualRect(indexAt(ayuda->pos())));
        return true;
    }
    return QTableView::viewportEvent(evento);
}

void VistaResultados::AjustarAnchos() {
    const TablaResultados& tabla = modelo_.Tabla();
    QHeaderView* encabezado = horizontalHeader();
    const QFontMetrics letraCelda = fontMetrics();
    const QFontMetrics letraEncabezado(encabezado->font());
    // Room around a text: the item's margins, and the header's sort arrow.
    const int margen = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 6;
    const int flecha = style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, encabezado);
    // The rows listed: during a fill, those read so far.
    const std::size_t filas =
        std::min<std::size_t>(static_cast<std::size_t>(modelo_.rowCount()), ModeloResultados::kFilasAnchos);
    std::vector<TablaResultados::CeldaLeida> celdas;
    std::vector<int> anchos(static_cast<std::size_t>(tabla.ColumnCount()), 0);
    if (encabezado->font() != letraMedida_) {
        letraMedida_ = encabezado->font();
        anchosEncabezado_.clear();
    }
    for (int c = 0; c < tabla.ColumnCount(); ++c) {
        const QString titulo = QString::fromStdString(tabla.Column(c).caption);
        auto ancho = anchosEncabezado_.constFind(titulo);
        if (ancho == anchosEncabezado_.cend()) {
            // Bounded: a session that lists many different tables measures again.
            if (anchosEncabezado_.size() >= 4096) anchosEncabezado_.clear();
            ancho = anchosEncabezado_.insert(titulo, letraEncabezado.horizontalAdvance(titulo));
        }
        // A column whose own width is already the most a fit may give (a script's message
        // and statement columns) keeps it whatever its rows hold: they are not measured.
        anchos[static_cast<std::size_t>(c)] = std::max(*ancho + margen + flecha, tabla.Column(c).width);
    }
    // A text met again (a script's outcome rows repeat theirs) is measured once.
    QHash<QString, int> medidos;
    const auto medir = [&](const QString& linea) {
        auto donde = medidos.constFind(linea);
        if (donde == medidos.cend()) donde = medidos.insert(linea, letraCelda.horizontalAdvance(linea));
        return *donde;
    };
    for (std::size_t r = 0; r < filas; ++r) {
        tabla.Celdas(r, celdas);
        for (std::size_t c = 0; c < celdas.size() && c < anchos.size(); ++c) {
            if (anchos[c] >= kAnchoMaximo) continue;
            const std::string_view texto = celdas[c].texto;
            const QString linea = QString::fromUtf8(
                texto.data(), static_cast<qsizetype>(std::min<std::size_t>(texto.size(), 400)));
            anchos[c] = std::max(anchos[c], medir(celdas[c].nulo ? QStringLiteral("NULL") : linea) + margen);
        }
    }
    for (int c = 0; c < tabla.ColumnCount(); ++c) {
        const int inicial = tabla.Column(c).width;
        encabezado->resizeSection(
            c, std::max(inicial, std::min(kAnchoMaximo, anchos[static_cast<std::size_t>(c)])));
    }
}

void VistaResultados::keyPressEvent(QKeyEvent* evento) {
    if (evento->matches(QKeySequence::Copy)) {
        Copiar(false);
        evento->accept();
        return;
    }
    if ((evento->key() == Qt::Key_Return || evento->key() == Qt::Key_Enter) &&
        evento->modifiers() == Qt::NoModifier && currentIndex().isValid()) {
        VerCelda(currentIndex());
        evento->accept();
        return;
    }
    QTableView::keyPressEvent(evento);
}

void VistaResultados::contextMenuEvent(QContextMenuEvent* evento) {
    const QModelIndex indice = indexAt(evento->pos());
    // A right click on a row not selected selects it, as spreadsheets do.
    if (indice.isValid() && !selectionModel()->isSelected(indice)) setCurrentIndex(indice);
    const bool hayFilas = selectionModel() && selectionModel()->hasSelection();
    for (QAction* accion : menu_->actions())
        accion->setEnabled(accion->objectName() == "accCopiarCelda" ? currentIndex().isValid() : hayFilas);
    menu_->popup(evento->globalPos());
    evento->accept();
}
