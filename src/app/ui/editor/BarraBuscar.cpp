/*
 * Searches and edits the text of the editor given to the constructor, with that editor's own
 * cursor as the memory of the last match. The buttons, Enter in the find field and typing lead to
 * Buscar, which selects what it finds; Reemplazar then acts on that selection and searches on.
 * ReemplazarTodo goes through the document with cursors of its own instead. Outcomes are written
 * to a label in the bar, which Aviso reads back.
 */
#include "app/ui/editor/BarraBuscar.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTextDocument>

// The editor must not be null: its event filter is installed here, and later calls work on its
// cursor and document.
BarraBuscar::BarraBuscar(QPlainTextEdit* editor, QWidget* parent) : QWidget(parent), editor_(editor) {
    setObjectName("barraBuscar");
    setAccessibleName("Buscar y reemplazar");
    auto* capa = new QHBoxLayout(this);
    capa->setContentsMargins(2, 2, 2, 2);
    buscar_ = new QLineEdit(this);
    buscar_->setObjectName("buscarTexto");
    buscar_->setAccessibleName("Buscar");
    buscar_->setPlaceholderText("Buscar");
    reemplazo_ = new QLineEdit(this);
    reemplazo_->setObjectName("reemplazarTexto");
    reemplazo_->setAccessibleName("Reemplazar por");
    reemplazo_->setPlaceholderText("Reemplazar por");
    mayusculas_ = new QCheckBox("Mayúsculas y minúsculas", this);
    mayusculas_->setObjectName("buscarMayusculas");
    auto* anterior = new QPushButton("Anterior", this);
    anterior->setToolTip("Anterior (Mayús+F3)");
    auto* siguiente = new QPushButton("Siguiente", this);
    siguiente->setToolTip("Siguiente (F3)");
    botonReemplazar_ = new QPushButton("Reemplazar", this);
    botonTodo_ = new QPushButton("Reemplazar todo", this);
    auto* cerrar = new QPushButton("Cerrar", this);
    cerrar->setToolTip("Cerrar (Esc)");
    aviso_ = new QLabel(this);
    aviso_->setTextFormat(Qt::PlainText);
    // The order of this list is the order from left to right in the bar. The element type is
    // spelled out because the widgets are of different classes.
    for (QWidget* w : std::initializer_list<QWidget*>{buscar_, anterior, siguiente, mayusculas_, reemplazo_,
                                                      botonReemplazar_, botonTodo_, aviso_, cerrar})
        capa->addWidget(w);
    capa->addStretch(1);
    connect(buscar_, &QLineEdit::returnPressed, this, [this] { Siguiente(); });
    connect(reemplazo_, &QLineEdit::returnPressed, this, [this] { Reemplazar(); });
    connect(anterior, &QPushButton::clicked, this, [this] { Anterior(); });
    connect(siguiente, &QPushButton::clicked, this, [this] { Siguiente(); });
    connect(botonReemplazar_, &QPushButton::clicked, this, [this] { Reemplazar(); });
    connect(botonTodo_, &QPushButton::clicked, this, [this] { ReemplazarTodo(); });
    connect(cerrar, &QPushButton::clicked, this, [this] {
        hide();
        editor_->setFocus();
    });
    // The search moves as the text to find is typed (or the letter case is switched): from
    // where the place found last begins, so that a longer text stays on it while it matches.
    connect(buscar_, &QLineEdit::textChanged, this, &BarraBuscar::BuscarMientrasEscribe);
    connect(mayusculas_, &QCheckBox::toggled, this, &BarraBuscar::BuscarMientrasEscribe);
    // Esc closes the bar also where the focus is in the editor.
    editor_->installEventFilter(this);
}

void BarraBuscar::BuscarMientrasEscribe() {
    QTextCursor desde = editor_->textCursor();
    // Setting the position without KeepAnchor drops the selection, so Buscar starts at the match
    // and not after it: with "ab" selected at 10 and "c" typed, "abc" at 10 is still found.
    desde.setPosition(desde.selectionStart());
    editor_->setTextCursor(desde);
    Buscar(false);
}

bool BarraBuscar::eventFilter(QObject* objeto, QEvent* evento) {
    if (objeto == editor_ && evento->type() == QEvent::KeyPress && !isHidden()) {
        const auto* tecla = static_cast<QKeyEvent*>(evento);
        if (tecla->key() == Qt::Key_Escape && tecla->modifiers() == Qt::NoModifier) {
            hide();
            // Returning true keeps the key from the editor. The focus needs no move here, since
            // the editor already has it.
            return true;
        }
    }
    return QWidget::eventFilter(objeto, evento);
}

QString BarraBuscar::Aviso() const {
    return aviso_->text();
}

void BarraBuscar::Mostrar(bool reemplazar) {
    const QString seleccion = editor_->textCursor().selectedText();
    // selectedText gives line breaks as paragraph separators, so a selection over several lines is
    // not taken and the former search text stays. A text that differs from the former one also
    // fires textChanged, which searches at once from the start of the selection.
    if (!seleccion.isEmpty() && !seleccion.contains(QChar::ParagraphSeparator)) buscar_->setText(seleccion);
    reemplazo_->setVisible(reemplazar);
    botonReemplazar_->setVisible(reemplazar);
    botonTodo_->setVisible(reemplazar);
    aviso_->clear();
    show();
    buscar_->setFocus();
    buscar_->selectAll();
}

bool BarraBuscar::Buscar(bool atras) {
    const QString texto = buscar_->text();
    aviso_->clear();
    // An empty search text counts as not found but leaves the notice blank.
    if (texto.isEmpty()) return false;
    QTextDocument::FindFlags banderas;
    if (atras) banderas |= QTextDocument::FindBackward;
    if (mayusculas_->isChecked()) banderas |= QTextDocument::FindCaseSensitively;
    QTextDocument* documento = editor_->document();
    // With a selection, find goes on from its end, or from its start when going backwards, so
    // repeated calls step from match to match.
    QTextCursor hallado = documento->find(texto, editor_->textCursor(), banderas);
    if (hallado.isNull()) {
        // Around the end: from the other end of the text.
        QTextCursor desde(documento);
        // A new cursor stands at position 0, which suits the forward search; backwards has to
        // begin at the end. This second search can come back to the match already selected when it
        // is the sole one.
        if (atras) desde.movePosition(QTextCursor::End);
        hallado = documento->find(texto, desde, banderas);
    }
    if (hallado.isNull()) {
        aviso_->setText("No se encontró");
        return false;
    }
    editor_->setTextCursor(hallado);
    return true;
}

bool BarraBuscar::Siguiente() {
    return Buscar(false);
}
bool BarraBuscar::Anterior() {
    return Buscar(true);
}

bool BarraBuscar::Reemplazar() {
    QTextCursor cursor = editor_->textCursor();
    const Qt::CaseSensitivity cs = mayusculas_->isChecked() ? Qt::CaseSensitive : Qt::CaseInsensitive;
    // The selection is replaced if it equals the search text under the present letter case
    // setting. Otherwise nothing is changed and the call just moves to the next match.
    if (cursor.hasSelection() && QString::compare(cursor.selectedText(), buscar_->text(), cs) == 0) {
        cursor.insertText(reemplazo_->text());
        // The cursor now stands behind the inserted text, so the next search starts there and does
        // not at once match inside the replacement.
        editor_->setTextCursor(cursor);
    }
    // The result tells whether another match was found, not whether something was replaced.
    return Siguiente();
}

int BarraBuscar::ReemplazarTodo() {
    const QString texto = buscar_->text();
    if (texto.isEmpty()) return 0;
    QTextDocument::FindFlags banderas;
    if (mayusculas_->isChecked()) banderas |= QTextDocument::FindCaseSensitively;
    QTextDocument* documento = editor_->document();
    QTextCursor edicion(documento);
    // The edit block belongs to the document, so the insertions made through hallado join it
    // although another cursor opened it.
    edicion.beginEditBlock();
    int cuantos = 0;
    QTextCursor hallado = documento->find(texto, QTextCursor(documento), banderas);
    while (!hallado.isNull()) {
        hallado.insertText(reemplazo_->text());
        ++cuantos;
        // Going on behind the inserted text, without wrapping, makes the loop end even if the
        // replacement contains the search text: "a" to "aa" turns "aba" into "aabaa" with 2
        // replacements.
        hallado = documento->find(texto, hallado, banderas);
    }
    edicion.endEditBlock();
    aviso_->setText(cuantos ? QString("%1 reemplazos").arg(cuantos) : QString("No se encontró"));
    return cuantos;
}

// Qt passes on to this widget the keys that its child fields leave unhandled, so Esc typed in a
// field arrives here.
void BarraBuscar::keyPressEvent(QKeyEvent* evento) {
    if (evento->key() == Qt::Key_Escape) {
        hide();
        editor_->setFocus();
        return;
    }
    QWidget::keyPressEvent(evento);
}
