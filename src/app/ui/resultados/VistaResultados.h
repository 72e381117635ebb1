// The result list as a grid to work in: whole rows are selected (Shift and Ctrl with a click
// or the arrows select several, Ctrl+A all), Ctrl+C copies them as tab-separated lines a
// spreadsheet pastes as a grid, and a context menu offers "Copiar", "Copiar con
// encabezados" and "Copiar celda". A NULL the engine gave is drawn as a dimmed "NULL". A
// click on a column's header sorts by it: ascending, again descending, a third time back
// to the engine's order. Double-click or Enter on a cell shows its whole text in a viewer;
// a cell whose text does not fit shows it in its tool tip.
#pragma once

#include <QFont>
#include <QHash>
#include <QPlainTextEdit>
#include <QTableView>
#include <stdexcept>
#include <vector>

#include "app/ui/resultados/ModeloResultados.h"

class QDialog;
class QMenu;

struct CopiaDemasiadoGrande : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class VistaResultados : public QTableView {
    Q_OBJECT
public:
    explicit VistaResultados(ModeloResultados& modelo, QWidget* parent = nullptr);

    // The selected rows (in the order shown) as tab-separated text on the clipboard, with a
    // line of the column captions first when asked.
    void Copiar(bool encabezados);
    // The current cell's text, as it stands, on the clipboard.
    void CopiarCelda();
    // The selected rows as tab-separated text (what Copiar puts on the clipboard);
    // CopiaDemasiadoGrande, with the user's message, when it would not fit the memory the
    // list keeps its rows in.
    QByteArray TextoSeleccion(bool encabezados) const;

    QMenu* MenuContextual() const { return menu_; }

    // Opens the viewer of a cell's whole text (read-only, fixed-width, wrapped; Esc closes).
    QDialog* VerCelda(const QModelIndex& indice);
    // The tool tip of a cell: its text, up to 1,000 characters, when the cell does not show
    // all of it; empty when it does.
    QString TipCelda(const QModelIndex& indice) const;
    // Each column as wide as the table says, widened to fit its header and its first 200
    // rows, up to 400 pixels.
    void AjustarAnchos();
    // The rows the list shows at once at its present height (a row cut by the bottom edge
    // included), at least 1.
    std::size_t FilasVisibles() const;

    // Whether every value of a column reads as a number (NULLs aside; one value at least):
    // its cells are aligned right. A column of a big list is read a part at a time, between
    // drawings of the list.
    bool ColumnaNumerica(int columna) const;

    // What a click on column c's header does.
    void ClicEnEncabezado(int columna);
    // The column the rows are sorted by (-1: the engine's order), and how.
    int ColumnaOrden() const { return columnaOrden_; }
    bool Descendente() const { return descendente_; }

protected:
    void keyPressEvent(QKeyEvent* evento) override;
    void contextMenuEvent(QContextMenuEvent* evento) override;
    bool viewportEvent(QEvent* evento) override;

private:
    ModeloResultados& modelo_;
    QMenu* menu_ = nullptr;
    int columnaOrden_ = -1;
    bool descendente_ = false;
    // The widths of the header captions met so far, in the header font they were measured
    // in: the same query run again lists its first rows without measuring them anew.
    QFont letraMedida_;
    QHash<QString, int> anchosEncabezado_;
    // What is known of each column's values: the rows read so far, and whether all of them
    // read as numbers. Dropped when the list gets new columns or rows.
    struct Numerica {
        std::size_t revisadas = 0;
        bool numerica = true;
        bool alguna = false;
        bool aplazada = false;  // read on at the next turn of the window's loop
    };
    mutable std::vector<Numerica> numericas_;
};

// The viewer of a whole text (read-only, fixed-width, wrapped, copyable; Esc closes it),
// modeless over `padre`; the cells' viewer and the schema panel's definitions use it.
QDialog* AbrirVisorTexto(QWidget* padre, const QString& titulo, const QString& texto);

// The viewer's text area. Qt lays out a paragraph whole, so a line of many megabytes held the
// window for minutes: a line longer than kTramo characters is kept in paragraphs of kTramo,
// which Qt lays out as they come into view, each shown on from the last (wrapped as the rest).
// A copy, and Texto(), join them back: the user gets the value as it is.
class TextoCelda : public QPlainTextEdit {
public:
    static constexpr qsizetype kTramo = 8192;
    TextoCelda(const QString& texto, QWidget* padre);
    // The whole value shown.
    QString Texto() const;

protected:
    QMimeData* createMimeDataFromSelection() const override;

private:
    QString TextoEntre(int desde, int hasta) const;
};
