// The SQL editor: a plain text editor in the system's fixed-width font, with tabs four
// characters wide, line numbers in a margin, zoom, colours by the splitter's reading of the
// text, a mark for where an error is, and the keys of the window's commands.
#pragma once

#include <QPlainTextEdit>
#include <QTextCursor>
#include <optional>

#include "sql/Separador.h"

class ColoresSql;
class Completador;

class EditorSql : public QPlainTextEdit {
    Q_OBJECT
public:
    // The keys the editor hands to the window.
    enum class Tecla {
        Sentencia,        // Ctrl+Enter: the selection, or the statement under the cursor
        Script,           // Ctrl+Shift+Enter, F5: the selection, or the whole text, as a script
        Abrir,            // Ctrl+O
        Guardar,          // Ctrl+S
        Anterior,         // Alt+Up
        Siguiente,        // Alt+Down
        Buscar,           // Ctrl+F
        Reemplazar,       // Ctrl+H
        BuscarSiguiente,  // F3
        BuscarAnterior,   // Shift+F3
        Completar,        // Ctrl+Space
    };

    explicit EditorSql(QWidget* parent = nullptr);
    ~EditorSql() override;

    // The key an event is, if it is one of the editor's command keys.
    static bool TeclaDe(const QKeyEvent* evento, Tecla& tecla);

    ColoresSql& Colores() { return *colores_; }
    // Names completed from the database (Ctrl+Space, and "." after a name).
    Completador& Completar() { return *completador_; }
    // The engine whose rules colour the text, and its session's reading of backslashes in
    // '...' literals.
    void SetDialecto(Dialecto dialecto, bool barrasEnLiterales = false);

    // The text as it stands, each line break one LF (nothing else converted).
    QString TextoCrudo() const;
    // Replaces the whole text as one step that Ctrl+Z takes back.
    void ReemplazarTexto(const QString& texto);

    // Replaces the whole text with one given in pieces (a file as it is read), as one step
    // that Ctrl+Z takes back: EmpezarCarga with the number of lines the text will have (a
    // guess does no harm), AgregarCarga for each piece, then TerminarCarga, or CancelarCarga,
    // which leaves the text as it was. A long text is laid out and coloured only where it
    // is seen.
    void EmpezarCarga(int lineas);
    void AgregarCarga(const QString& pieza);
    void TerminarCarga();
    void CancelarCarga();
    bool Cargando() const { return cargando_; }

    // Marks `largo` characters from `posicion` as where an error is and puts the cursor
    // there; the mark goes at the next edit.
    void MarcarError(int posicion, int largo);
    bool HayMarcaError() const { return marcaError_; }

    // Puts in the system's fixed-width font (done by itself after the first paint).
    void PonerFuenteFija();

    // The line number margin (its width, and painting it).
    int AnchoMargen() const { return AnchoMargen(blockCount()); }
    // The margin's width for a text of `lineas` lines.
    int AnchoMargen(int lineas) const;
    void PintarMargen(QPaintEvent* evento);

signals:
    void tecla(EditorSql::Tecla tecla);

protected:
    bool event(QEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;
    void resizeEvent(QResizeEvent* evento) override;
    void paintEvent(QPaintEvent* evento) override;
    void changeEvent(QEvent* evento) override;

private:
    void AjustarFuente();
    void ActualizarMargen(const QRect& rect, int dy);
    void QuitarMarca();
    void OlvidarLineaMasAncha();
    bool Visible(const QTextBlock& bloque) const;

    ColoresSql* colores_ = nullptr;
    Completador* completador_ = nullptr;
    QWidget* margen_ = nullptr;
    bool marcaError_ = false;
    bool fuenteFija_ = false;
    bool cargando_ = false;
    QTextCursor carga_;
    Qt::ScrollBarPolicy barraAntes_ = Qt::ScrollBarAsNeeded;
    // TextoCrudo as last taken, until the document changes: a run reads the text before it
    // starts, for its copy on disk and for the history, and a script's text may be big.
    mutable std::optional<QString> crudo_;
};
