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
};
