#include "app/ui/editor/EditorSql.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QPainter>
#include <QTextBlock>
#include <QTimer>
#include <algorithm>
#include <climits>

#include "app/ui/completar/Completador.h"
#include "app/ui/editor/ColoresSql.h"

namespace {

// The margin beside the text that shows the line numbers.
class Margen : public QWidget {
public:
    explicit Margen(EditorSql* editor) : QWidget(editor), editor_(editor) {}
    QSize sizeHint() const override { return {editor_->AnchoMargen(), 0}; }

protected:
    void paintEvent(QPaintEvent* evento) override { editor_->PintarMargen(evento); }

private:
    EditorSql* editor_;
};

// Below this many lines every line is coloured at once; above, the lines out of sight get
// their colours when they come into sight.
constexpr int kLineasColorInmediato = 2000;
constexpr int kTamanoMinimo = 6;
constexpr int kTamanoMaximo = 72;

}  // namespace

EditorSql::EditorSql(QWidget* parent) : QPlainTextEdit(parent) {
    setLineWrapMode(QPlainTextEdit::NoWrap);
    margen_ = new Margen(this);
    colores_ = new ColoresSql(document());
    colores_->SetVisible([this](const QTextBlock& bloque) { return Visible(bloque); });
    completador_ = new Completador(this);
    connect(this, &QPlainTextEdit::blockCountChanged, this,
            [this] { setViewportMargins(AnchoMargen(), 0, 0, 0); });
    connect(this, &QPlainTextEdit::updateRequest, this, &EditorSql::ActualizarMargen);
    connect(this, &QPlainTextEdit::textChanged, this, &EditorSql::QuitarMarca);
    // Forgotten at the first news of a change (contentsChange comes before contentsChanged).
    connect(document(), &QTextDocument::contentsChange, this, [this] { crudo_.reset(); });
    connect(document(), &QTextDocument::contentsChanged, this, [this] { crudo_.reset(); });
    AjustarFuente();
}

EditorSql::~EditorSql() = default;

void EditorSql::SetDialecto(Dialecto dialecto, bool barrasEnLiterales) {
    colores_->SetDialecto(dialecto, barrasEnLiterales);
    viewport()->update();
}

// The system's fixed-width font. Finding and loading it is a noticeable part of the
// program's start, so it is put in right after the window's first paint (the editor is
// empty then).
void EditorSql::PonerFuenteFija() {
    if (fuenteFija_) return;
    fuenteFija_ = true;
    QFont fuente = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fuente.setStyleHint(QFont::Monospace);
    setFont(fuente);
}

QString EditorSql::TextoCrudo() const {
    if (crudo_) return *crudo_;
    QString texto = document()->toRawText();
    for (QChar& c : texto)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator) c = u'\n';
    crudo_ = texto;
    return texto;
}

void EditorSql::ReemplazarTexto(const QString& texto) {
    EmpezarCarga(static_cast<int>(std::min<qsizetype>(texto.count(u'\n') + 1, INT_MAX)));
    AgregarCarga(texto);
    TerminarCarga();
}

void EditorSql::EmpezarCarga(int lineas) {
    if (cargando_) CancelarCarga();
    cargando_ = true;
    colores_->Suspender();
    carga_ = QTextCursor(document());
    carga_.beginEditBlock();
    carga_.select(QTextCursor::Document);
    carga_.removeSelectedText();
    OlvidarLineaMasAncha();
    // Qt lays out every line of the text again whenever the text's width changes. The line
    // number margin takes the width the new text's numbers need, and the scroll bar shows
    // from the start when the text will need it, while the text is still empty.
    barraAntes_ = verticalScrollBarPolicy();
    const int alto = std::max(1, fontMetrics().lineSpacing());
    if (barraAntes_ == Qt::ScrollBarAsNeeded && lineas > viewport()->height() / alto)
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setViewportMargins(AnchoMargen(lineas), 0, 0, 0);
}

void EditorSql::AgregarCarga(const QString& pieza) {
    if (!cargando_) return;
    carga_.movePosition(QTextCursor::End);
    carga_.insertText(pieza);
}

void EditorSql::TerminarCarga() {
    if (!cargando_) return;
    carga_.endEditBlock();
    carga_ = QTextCursor();
    cargando_ = false;
    // The caret at the start, as after loading a text.
    setTextCursor(QTextCursor(document()));
    // The bar is needed now when it was shown: putting the policy back does not hide it.
    setVerticalScrollBarPolicy(barraAntes_);
    setViewportMargins(AnchoMargen(), 0, 0, 0);
    colores_->Reanudar();
    viewport()->update();
}

void EditorSql::CancelarCarga() {
    if (!cargando_) return;
    carga_.endEditBlock();
    carga_ = QTextCursor();
    cargando_ = false;
    // The pieces given so far and the old text's removal were one step: taken back, and
    // not offered to redo.
    document()->undo();
    document()->clearUndoRedoStacks(QTextDocument::RedoStack);
    setVerticalScrollBarPolicy(barraAntes_);
    setViewportMargins(AnchoMargen(), 0, 0, 0);
    colores_->Reanudar();
    viewport()->update();
}

// Qt's plain text layout remembers its widest line by number; when the line of that number
// is laid out narrower, it looks at every line of the text for the widest (making a layout
// object for each, some 300 bytes a line). With a new text the number is stale, so it is
// made to point at the empty first line while that is the whole text: the look then costs
// one line.
void EditorSql::OlvidarLineaMasAncha() {
    auto* disposicion = document()->documentLayout();
    const QTextBlock primero = document()->firstBlock();
    const qreal margen = document()->documentMargin();
    const qreal ancho = disposicion->documentSize().width();
    // The first line made wider than any: it becomes the widest, by number 0.
    document()->setDocumentMargin(ancho + 1);
    primero.layout()->clearLayout();
    disposicion->blockBoundingRect(primero);
    // Back to its width: narrower than the widest, which it is, so the look is made, over
    // this one line.
    document()->setDocumentMargin(margen);
    primero.layout()->clearLayout();
    disposicion->blockBoundingRect(primero);
}

void EditorSql::MarcarError(int posicion, int largo) {
    const int total = document()->characterCount() - 1;
    posicion = std::clamp(posicion, 0, std::max(total, 0));
    largo = std::clamp(largo, 1, std::max(1, total - posicion));
    QTextEdit::ExtraSelection marca;
    marca.cursor = QTextCursor(document());
    marca.cursor.setPosition(posicion);
    marca.cursor.setPosition(std::min(posicion + largo, std::max(total, 0)), QTextCursor::KeepAnchor);
    if (!marca.cursor.hasSelection()) {
        // At the very end: the line is marked instead.
        marca.format.setProperty(QTextFormat::FullWidthSelection, true);
    }
    marca.format.setUnderlineStyle(QTextCharFormat::WaveUnderline);
    marca.format.setUnderlineColor(Qt::red);
    marca.format.setBackground(QColor(255, 220, 220));
    setExtraSelections({marca});
    QTextCursor cursor(document());
    cursor.setPosition(posicion);
    setTextCursor(cursor);
    ensureCursorVisible();
    marcaError_ = true;
}

void EditorSql::QuitarMarca() {
    if (!marcaError_) return;
    marcaError_ = false;
    setExtraSelections({});
}

bool EditorSql::TeclaDe(const QKeyEvent* evento, Tecla& tecla) {
    const Qt::KeyboardModifiers m = evento->modifiers() & ~Qt::KeypadModifier;
    const int k = evento->key();
    const bool intro = k == Qt::Key_Return || k == Qt::Key_Enter;
    if (intro && m == Qt::ControlModifier)
        tecla = Tecla::Sentencia;
    else if ((intro && m == (Qt::ControlModifier | Qt::ShiftModifier)) ||
             (k == Qt::Key_F5 && m == Qt::NoModifier))
        tecla = Tecla::Script;
    else if (k == Qt::Key_O && m == Qt::ControlModifier)
        tecla = Tecla::Abrir;
    else if (k == Qt::Key_S && m == Qt::ControlModifier)
        tecla = Tecla::Guardar;
    else if (k == Qt::Key_Up && m == Qt::AltModifier)
        tecla = Tecla::Anterior;
    else if (k == Qt::Key_Down && m == Qt::AltModifier)
        tecla = Tecla::Siguiente;
    else if (k == Qt::Key_F && m == Qt::ControlModifier)
        tecla = Tecla::Buscar;
    else if (k == Qt::Key_H && m == Qt::ControlModifier)
        tecla = Tecla::Reemplazar;
    else if (k == Qt::Key_F3 && m == Qt::NoModifier)
        tecla = Tecla::BuscarSiguiente;
    else if (k == Qt::Key_F3 && m == Qt::ShiftModifier)
        tecla = Tecla::BuscarAnterior;
    else if (k == Qt::Key_Space && m == Qt::ControlModifier)
        tecla = Tecla::Completar;
    else
        return false;
    return true;
}

bool EditorSql::event(QEvent* evento) {
    // The editor's own keys are its own while it has the focus: no shortcut of the window
    // takes them first.
    if (evento->type() == QEvent::ShortcutOverride) {
        Tecla tecla;
        if (TeclaDe(static_cast<QKeyEvent*>(evento), tecla)) {
            evento->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(evento);
}

void EditorSql::keyPressEvent(QKeyEvent* evento) {
    // (The list is made at its first use: not at the start of the program.)
    QAbstractItemView* lista = completador_->Lista()->popup();
    if (lista->isVisible()) {
        switch (evento->key()) {
            case Qt::Key_Enter:
            case Qt::Key_Return:
            case Qt::Key_Escape:
            case Qt::Key_Tab:
            case Qt::Key_Backtab:
                evento->ignore();  // the list's own: choose, or close
                return;
            default:
                break;
        }
    }
    Tecla tecla;
    if (TeclaDe(evento, tecla)) {
        evento->accept();
        if (tecla == Tecla::Completar)
            completador_->Ofrecer();
        else
            emit this->tecla(tecla);
        return;
    }
    const Qt::KeyboardModifiers m = evento->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (m == Qt::ControlModifier) {
        const int k = evento->key();
        if (k == Qt::Key_Plus || k == Qt::Key_Equal) {
            if (font().pointSize() < kTamanoMaximo) zoomIn(1);
            return;
        }
        if (k == Qt::Key_Minus) {
            if (font().pointSize() > kTamanoMinimo) zoomOut(1);
            return;
        }
    }
    QPlainTextEdit::keyPressEvent(evento);
    // A "." after a name offers its columns; while the list shows, it follows what is typed.
    const QString escrito = evento->text();
    const int pos = textCursor().position();
    if (escrito == "." && pos >= 2) {
        const QChar antes = document()->characterAt(pos - 2);
        if (antes.isLetterOrNumber() || antes == u'_' || antes == u'"' || antes == u'`' || antes == u']')
            completador_->Ofrecer();
    } else if (lista->isVisible()) {
        const bool deNombre = escrito.size() == 1 && (escrito[0].isLetterOrNumber() || escrito[0] == u'_');
        if (deNombre || evento->key() == Qt::Key_Backspace)
            completador_->Ofrecer();
        else
            lista->hide();
    }
}

void EditorSql::changeEvent(QEvent* evento) {
    QPlainTextEdit::changeEvent(evento);
    if (evento->type() == QEvent::FontChange && margen_) AjustarFuente();
}

// Tabs four characters wide and a margin for the numbers, at the font's present size (zoom
// changes it).
void EditorSql::AjustarFuente() {
    setTabStopDistance(4 * QFontMetricsF(font()).horizontalAdvance(QLatin1Char(' ')));
    margen_->setFont(font());
    setViewportMargins(AnchoMargen(), 0, 0, 0);
    margen_->update();
}

int EditorSql::AnchoMargen(int lineas) const {
    int digitos = 1;
    for (int n = std::max(1, lineas); n >= 10; n /= 10) ++digitos;
    return 6 + fontMetrics().horizontalAdvance(QLatin1Char('9')) * std::max(digitos, 2);
}

void EditorSql::ActualizarMargen(const QRect& rect, int dy) {
    if (dy)
        margen_->scroll(0, dy);
    else
        margen_->update(0, rect.y(), margen_->width(), rect.height());
}

void EditorSql::resizeEvent(QResizeEvent* evento) {
    QPlainTextEdit::resizeEvent(evento);
    const QRect r = contentsRect();
    margen_->setGeometry(QRect(r.left(), r.top(), AnchoMargen(), r.height()));
}

bool EditorSql::Visible(const QTextBlock& bloque) const {
    if (document()->blockCount() < kLineasColorInmediato) return true;
    const int primero = firstVisibleBlock().blockNumber();
    const int alto = std::max(1, fontMetrics().height());
    const int lineas = viewport()->height() / alto + 1;
    const int n = bloque.blockNumber();
    return n >= primero - 20 && n <= primero + lineas + 20;
}

void EditorSql::paintEvent(QPaintEvent* evento) {
    if (!fuenteFija_) QTimer::singleShot(0, this, &EditorSql::PonerFuenteFija);
    // Lines that came into sight get the colours they were not given out of sight.
    const int fondo = viewport()->height();
    const QTextBlock primero = firstVisibleBlock();
    QTextBlock ultimo = primero;
    for (QTextBlock b = primero; b.isValid(); b = b.next()) {
        if (blockBoundingGeometry(b).translated(contentOffset()).top() > fondo) break;
        ultimo = b;
    }
    // A long text is read up to the lines in sight when they first show.
    colores_->Preparar(ultimo);
    for (QTextBlock b = primero; b.isValid(); b = b.next()) {
        colores_->Colorear(b);
        if (b == ultimo) break;
    }
    QPlainTextEdit::paintEvent(evento);
}

void EditorSql::PintarMargen(QPaintEvent* evento) {
    QPainter pintor(margen_);
    pintor.fillRect(evento->rect(), palette().color(QPalette::Window));
    pintor.setPen(palette().color(QPalette::PlaceholderText));
    QTextBlock bloque = firstVisibleBlock();
    int arriba = qRound(blockBoundingGeometry(bloque).translated(contentOffset()).top());
    const int alto = fontMetrics().height();
    while (bloque.isValid() && arriba <= evento->rect().bottom()) {
        const int abajo = arriba + qRound(blockBoundingRect(bloque).height());
        if (bloque.isVisible() && abajo >= evento->rect().top())
            pintor.drawText(0, arriba, margen_->width() - 3, alto, Qt::AlignRight,
                            QString::number(bloque.blockNumber() + 1));
        bloque = bloque.next();
        arriba = abajo;
    }
}
