// The find and replace bar under the editor (not a dialog): Ctrl+F finds, Ctrl+H also
// replaces, F3 / Shift+F3 find the next / previous, Esc closes it (in the bar or in the
// editor). The search moves as the text to find is typed, and wraps around the text's end.
#pragma once

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class BarraBuscar : public QWidget {
    Q_OBJECT
public:
    BarraBuscar(QPlainTextEdit* editor, QWidget* parent = nullptr);

    // Shows the bar (with the replace field when `reemplazar`), the selected text as the
    // text to find, and the focus in the find field.
    void Mostrar(bool reemplazar);
    // The next / previous place of the text to find, from the cursor, wrapping around; false
    // (and "No se encontró" in the bar) when there is none.
    bool Siguiente();
    bool Anterior();
    // Replaces the found text under the cursor and finds the next.
    bool Reemplazar();
    // Replaces every place in one step that Ctrl+Z takes back; how many.
    int ReemplazarTodo();

    QLineEdit* Texto() const { return buscar_; }
    QLineEdit* Reemplazo() const { return reemplazo_; }
    QCheckBox* Mayusculas() const { return mayusculas_; }
    QString Aviso() const;

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    bool Buscar(bool atras);
    void BuscarMientrasEscribe();
    QPlainTextEdit* editor_;
    QLineEdit* buscar_;
    QLineEdit* reemplazo_;
    QCheckBox* mayusculas_;
    QPushButton* botonReemplazar_;
    QPushButton* botonTodo_;
    QLabel* aviso_;
};
