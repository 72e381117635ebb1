// Colours SQL in the editor by the splitter's own reading of the text (LexicoLineas), one
// block at a time with the splitter's state carried in the block state: what is coloured as
// a comment, a literal or a body is exactly what the script command treats as one.
#pragma once

#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <functional>
#include <vector>

#include "sql/Separador.h"

class ColoresSql : public QSyntaxHighlighter {
    Q_OBJECT
public:
    // What a piece of text is coloured as.
    enum Clase { Texto, Clave, Literal, Numero, Comentario, Nombre, Dolar, Directiva, kClases };

    explicit ColoresSql(QTextDocument* documento);

    // The engine whose rules apply, and whether its session reads a backslash in '...'
    // literals as an escape (PostgreSQL with standard_conforming_strings off); the whole text
    // is read again when either changes.
    void SetDialecto(Dialecto dialecto, bool barrasEnLiterales = false);
    Dialecto dialecto() const { return lexico_.dialecto(); }

    // Blocks the answer says are out of sight get their state but no colours, so that a long
    // text loads fast; Colorear gives them their colours when they come into sight.
    void SetVisible(std::function<bool(const QTextBlock&)> visible) { visible_ = std::move(visible); }
    // Colours the block if it was passed over while out of sight.
    void Colorear(const QTextBlock& bloque);

    // While a whole new text goes in (a file being loaded), the text is not read at all
    // (Suspender). Reanudar then reads a short text at once; a long one is read from its
    // start only as far as is seen (Preparar, before the lines down to `ultimo` are shown),
    // each line read in passing marked to be coloured when it comes into sight.
    void Suspender();
    void Reanudar();
    void Preparar(const QTextBlock& ultimo);
    // How many lines from the start have their splitter's state read (all, for a short text).
    int Leidas() const { return leidas_; }
    static bool Pendiente(const QTextBlock& bloque);

    // The class the block's text at `posicion` (in the block) is coloured as.
    static Clase ClaseEn(const QTextBlock& bloque, int posicion);
    QTextCharFormat Formato(Clase clase) const { return formatos_[clase]; }

protected:
    void highlightBlock(const QString& texto) override;

private:
    LexicoLineas lexico_;
    std::vector<TramoLexico> tramos_;
    QTextCharFormat formatos_[kClases];
    std::function<bool(const QTextBlock&)> visible_;
    void AlCambiar(int posicion, int quitados, int agregados);
    int EstadoAlFin(const QTextBlock& bloque, const QString& texto, int estadoPrevio);
    static constexpr int kTodas = 0x7fffffff;
    int leidas_ = kTodas;
    bool suspendido_ = false;
};
