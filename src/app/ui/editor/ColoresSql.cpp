/*
 * Colours each line in two passes: lexico_ cuts it into pieces such as literals and comments and
 * gives the state the next line starts from, then keywords and numbers are looked for between the
 * pieces. The state is kept in each block, and a mark in the block's user data says that its
 * colours are still due. leidas_ counts the lines from the start whose state is known, with kTodas
 * for the whole text. While it is lower, Preparar has to extend it before Colorear can colour the
 * lines in sight. Suspender and Reanudar enclose a load, and Reanudar decides which of the two
 * ways the new text is read.
 */
#include "app/ui/editor/ColoresSql.h"

#include <QTextDocument>
#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// A block coloured while out of sight keeps this mark until it is coloured.
class MarcaPendiente : public QTextBlockUserData {};

// The order here is free, because EsClave sorts a copy. An entry has to be in capitals, of 2 to 15
// letters or underscores, or EsClave cannot match it.
constexpr std::string_view kClaves[] = {"ADD",
                                        "AFTER",
                                        "ALL",
                                        "ALTER",
                                        "AND",
                                        "ANY",
                                        "AS",
                                        "ASC",
                                        "ATOMIC",
                                        "AUTOINCREMENT",
                                        "AUTO_INCREMENT",
                                        "BEFORE",
                                        "BEGIN",
                                        "BETWEEN",
                                        "BIGINT",
                                        "BLOB",
                                        "BLOCK",
                                        "BOOLEAN",
                                        "BY",
                                        "CALL",
                                        "CASCADE",
                                        "CASE",
                                        "CAST",
                                        "CHAR",
                                        "CHECK",
                                        "COLLATE",
                                        "COLUMN",
                                        "COMMIT",
                                        "CONSTRAINT",
                                        "CREATE",
                                        "CROSS",
                                        "CURRENT",
                                        "DATABASE",
                                        "DATE",
                                        "DECIMAL",
                                        "DECLARE",
                                        "DEFAULT",
                                        "DELETE",
                                        "DESC",
                                        "DISTINCT",
                                        "DO",
                                        "DOUBLE",
                                        "DROP",
                                        "EACH",
                                        "ELSE",
                                        "ELSIF",
                                        "END",
                                        "ESCAPE",
                                        "EXCEPT",
                                        "EXECUTE",
                                        "EXISTS",
                                        "EXPLAIN",
                                        "FALSE",
                                        "FETCH",
                                        "FLOAT",
                                        "FOR",
                                        "FOREIGN",
                                        "FROM",
                                        "FULL",
                                        "FUNCTION",
                                        "GRANT",
                                        "GROUP",
                                        "HAVING",
                                        "IF",
                                        "IN",
                                        "INDEX",
                                        "INNER",
                                        "INSERT",
                                        "INT",
                                        "INTEGER",
                                        "INTERSECT",
                                        "INTO",
                                        "IS",
                                        "JOIN",
                                        "KEY",
                                        "LANGUAGE",
                                        "LEFT",
                                        "LIKE",
                                        "LIMIT",
                                        "LOOP",
                                        "MERGE",
                                        "NATURAL",
                                        "NOT",
                                        "NULL",
                                        "NUMERIC",
                                        "OF",
                                        "OFFSET",
                                        "ON",
                                        "OR",
                                        "ORDER",
                                        "OUTER",
                                        "OVER",
                                        "PARTITION",
                                        "PRIMARY",
                                        "PROCEDURE",
                                        "RECREATE",
                                        "REFERENCES",
                                        "RELEASE",
                                        "RENAME",
                                        "REPLACE",
                                        "RETURN",
                                        "RETURNING",
                                        "RETURNS",
                                        "REVOKE",
                                        "RIGHT",
                                        "ROLLBACK",
                                        "ROW",
                                        "ROWS",
                                        "SAVEPOINT",
                                        "SCHEMA",
                                        "SELECT",
                                        "SEQUENCE",
                                        "SET",
                                        "SHOW",
                                        "SMALLINT",
                                        "SOME",
                                        "TABLE",
                                        "TEMP",
                                        "TEMPORARY",
                                        "TEXT",
                                        "THEN",
                                        "TIME",
                                        "TIMESTAMP",
                                        "TO",
                                        "TRANSACTION",
                                        "TRIGGER",
                                        "TRUE",
                                        "TRUNCATE",
                                        "UNION",
                                        "UNIQUE",
                                        "UPDATE",
                                        "USING",
                                        "VALUES",
                                        "VARCHAR",
                                        "VIEW",
                                        "WHEN",
                                        "WHERE",
                                        "WHILE",
                                        "WINDOW",
                                        "WITH",
                                        "WORK",
                                        "PRAGMA",
                                        "VACUUM",
                                        "ANALYZE",
                                        "USE",
                                        "GENERATOR",
                                        "ACTIVE",
                                        "POSITION",
                                        "VARIABLE",
                                        "SUSPEND",
                                        "EXCEPTION",
                                        "LATERAL",
                                        "ILIKE",
                                        "GLOB",
                                        "REGEXP",
                                        "ELSEIF",
                                        "REPEAT",
                                        "UNTIL",
                                        "OUT",
                                        "INOUT"};

// Tells whether the `largo` characters at p are a keyword in any mix of ASCII capitals and small
// letters: "Select" is folded to "SELECT" and looked up. A digit, "$" or letter outside ASCII
// rules the word out at once.
bool EsClave(const QChar* p, int largo) {
    // The upper limit also keeps the word within palabra; a longer keyword in the table needs both
    // raised.
    if (largo < 2 || largo > 15) return false;
    char palabra[16];
    for (int k = 0; k < largo; ++k) {
        const char16_t c = p[k].unicode();
        if (c >= 'a' && c <= 'z')
            palabra[k] = static_cast<char>(c - 'a' + 'A');
        else if ((c >= 'A' && c <= 'Z') || c == '_')
            palabra[k] = static_cast<char>(c);
        else
            return false;
    }
    // Sorted once, at the first call, as binary_search needs. The views point to string literals,
    // so they stay valid for the whole run.
    static const std::vector<std::string_view> ordenadas = [] {
        std::vector<std::string_view> v(std::begin(kClaves), std::end(kClaves));
        std::sort(v.begin(), v.end());
        return v;
    }();
    // palabra has no closing zero, so the view is given its length.
    return std::binary_search(ordenadas.begin(), ordenadas.end(),
                              std::string_view(palabra, static_cast<size_t>(largo)));
}

// The characters that carry a word on after its first one. With "$" among them, "a$if" is one word
// and its "if" is not taken for a keyword.
bool DeNombre(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// Weight and slant are set just when asked for; otherwise the format leaves them to the font of
// the text.
QTextCharFormat FormatoDe(const QColor& color, bool negrita = false, bool cursiva = false) {
    QTextCharFormat f;
    f.setForeground(color);
    if (negrita) f.setFontWeight(QFont::Bold);
    if (cursiva) f.setFontItalic(true);
    return f;
}

// The class of each format, kept in the format itself so that tests and the error mark can
// ask what a place is coloured as.
constexpr int kPropiedadClase = QTextFormat::UserProperty + 1;

}  // namespace

ColoresSql::ColoresSql(QTextDocument* documento) : QSyntaxHighlighter(documento) {
    connect(documento, &QTextDocument::contentsChange, this, &ColoresSql::AlCambiar);
    formatos_[Clave] = FormatoDe(QColor(0x00, 0x00, 0xA0), true);
    formatos_[Literal] = FormatoDe(QColor(0xA3, 0x15, 0x15));
    formatos_[Numero] = FormatoDe(QColor(0x09, 0x86, 0x58));
    formatos_[Comentario] = FormatoDe(QColor(0x6A, 0x73, 0x7D), false, true);
    formatos_[Nombre] = FormatoDe(QColor(0x80, 0x40, 0x00));
    formatos_[Dolar] = FormatoDe(QColor(0x80, 0x00, 0x80));
    formatos_[Directiva] = FormatoDe(QColor(0x00, 0x70, 0x90), true);
    // This comes after the assignments above, since each of them replaces a whole format and would
    // drop the property. Texto gets its number too, though it has no colour.
    for (int c = 0; c < kClases; ++c) formatos_[c].setProperty(kPropiedadClase, c);
}

void ColoresSql::SetDialecto(Dialecto dialecto, bool barrasEnLiterales) {
    if (dialecto == lexico_.dialecto() && barrasEnLiterales == lexico_.barrasEnLiterales()) return;
    lexico_ = LexicoLineas(dialecto, barrasEnLiterales);
    // During a suspension nothing is read now: Reanudar sets leidas_ anew and the new rules apply
    // from there.
    if (leidas_ == kTodas || suspendido_) {
        if (!suspendido_) rehighlight();
        return;
    }
    // A long text is read again as it is seen.
    leidas_ = 0;
}

namespace {

// Below this many lines a new text is read and coloured whole at once.
constexpr int kLineasLecturaInmediata = 2000;

}  // namespace

// A second call does nothing, so calls do not nest: one Reanudar ends the suspension however many
// times this was called.
void ColoresSql::Suspender() {
    if (suspendido_) return;
    suspendido_ = true;
    // Every connection of the document's changes to this object: the toolkit's own reading
    // of each changed line, and AlCambiar.
    QObject::disconnect(document(), &QTextDocument::contentsChange, this, nullptr);
}

void ColoresSql::Reanudar() {
    if (!suspendido_) return;
    suspendido_ = false;
    // Kept in a local because document() gives null once the highlighter has been detached below.
    QTextDocument* documento = document();
    connect(documento, &QTextDocument::contentsChange, this, &ColoresSql::AlCambiar);
    // The toolkit's reading of changed lines, connected again by its name; a toolkit that
    // names it otherwise gets the document anew, which reads the whole text once.
    if (!connect(documento, SIGNAL(contentsChange(int, int, int)), this,
                 SLOT(_q_reformatBlocks(int, int, int)))) {
        setDocument(nullptr);
        setDocument(documento);
        // The reading that follows has to cover every line whatever the length, and highlightBlock
        // passes over lines from leidas_ on.
        leidas_ = kTodas;
        return;
    }
    if (documento->blockCount() < kLineasLecturaInmediata) {
        // Set before rehighlight, or highlightBlock would take the lines for unread and just mark
        // them. A text of 1999 lines goes this way, one of 2000 the other.
        leidas_ = kTodas;
        rehighlight();
    } else {
        // No line counts as read, so the next Preparar starts from the first one.
        leidas_ = 0;
    }
}

void ColoresSql::AlCambiar(int posicion, int quitados, int agregados) {
    // When the whole text is read, the highlighter itself follows each change and there is no
    // count to lower.
    if (leidas_ == kTodas || (quitados == 0 && agregados == 0)) return;
    // Lines after a change may have moved: only those up to the changed one are known read.
    const int bloque = document()->findBlock(posicion).blockNumber();
    // With 500 lines read, a change in block 40 lowers the count to 41, and one in block 900
    // leaves it at 500. An invalid block has number -1 and changes nothing.
    if (bloque >= 0) leidas_ = std::min(leidas_, bloque + 1);
}

// Works out the state a line ends in without colouring it. The pieces go to tramos_ merely because
// the splitter wants a place for them; the next reading clears them.
int ColoresSql::EstadoAlFin(const QTextBlock& bloque, const QString& texto, int estadoPrevio) {
    QByteArray utf8 = texto.toUtf8();
    // A block's text does not include its line break, so it is put back for the splitter, except
    // on the last line, which has none.
    if (bloque.next().isValid()) utf8.append('\n');
    tramos_.clear();
    // Qt gives -1 as the state of a block that was not given one; anything below kInicio is raised
    // to it.
    return lexico_.Linea(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                         std::max(estadoPrevio, LexicoLineas::kInicio), tramos_);
}

// Reads on from line leidas_ to one past `ultimo`, storing states and marks but no colours. It has
// to run before Colorear for the same lines.
void ColoresSql::Preparar(const QTextBlock& ultimo) {
    if (leidas_ == kTodas || suspendido_ || !ultimo.isValid()) return;
    // The line after the last one seen too: colouring a line stops at one whose state stays.
    const int hasta = ultimo.blockNumber() + 1;
    // leidas_ is a count and hasta a block number: with block 40 the last in sight, hasta is 41,
    // and 42 lines read are enough.
    if (leidas_ > hasta) return;
    QTextBlock bloque = document()->findBlockByNumber(leidas_);
    // Reading resumes from the state stored in the line before, so a comment opened far above
    // still holds here. The first line has none before it and begins at kInicio.
    int estado = bloque.previous().isValid() ? bloque.previous().userState() : LexicoLineas::kInicio;
    int n = leidas_;
    for (; bloque.isValid() && n <= hasta; bloque = bloque.next(), ++n) {
        estado = EstadoAlFin(bloque, bloque.text(), estado);
        bloque.setUserState(estado);
        // The block takes ownership of the mark. Lines that already had colours are marked as
        // well, so that they are coloured again by the new reading.
        if (!Pendiente(bloque)) bloque.setUserData(new MarcaPendiente);
    }
    // n is now the first line not read, which is also the number of lines read. Running out of
    // blocks means the end was reached, and from then on the highlighter follows changes by
    // itself.
    leidas_ = bloque.isValid() ? n : kTodas;
}

// A block without user data gives a null pointer, which the cast passes on, so it counts as not
// pending.
bool ColoresSql::Pendiente(const QTextBlock& bloque) {
    return dynamic_cast<MarcaPendiente*>(bloque.userData()) != nullptr;
}

// rehighlightBlock leads back to highlightBlock, which removes the mark as it colours. If the line
// is still unread or visible_ refuses it, the mark stays for a later try.
void ColoresSql::Colorear(const QTextBlock& bloque) {
    if (Pendiente(bloque)) rehighlightBlock(bloque);
}

// Reads the class back from the formats in the block's layout. The end of a range is exclusive,
// and places under no format are Texto.
ColoresSql::Clase ColoresSql::ClaseEn(const QTextBlock& bloque, int posicion) {
    for (const QTextLayout::FormatRange& r : bloque.layout()->formats())
        if (posicion >= r.start && posicion < r.start + r.length)
            return static_cast<Clase>(r.format.intProperty(kPropiedadClase));
    return Texto;
}

void ColoresSql::highlightBlock(const QString& texto) {
    const QTextBlock bloque = currentBlock();
    // Storing the state unchanged also stops Qt from going on to the next line, which it does as
    // long as the state of a line changes.
    if (leidas_ != kTodas && bloque.blockNumber() >= leidas_) {
        // Past what has been read: its state is worked out when it comes into sight, from
        // the lines before it.
        setCurrentBlockState(currentBlockState());
        if (!Pendiente(bloque)) setCurrentBlockUserData(new MarcaPendiente);
        return;
    }
    const bool hayOtra = bloque.next().isValid();
    QByteArray utf8 = texto.toUtf8();
    if (hayOtra) utf8.append('\n');
    tramos_.clear();
    // Done before the question of visibility, because the next line starts from this state whether
    // or not this one gets its colours.
    const int estado = lexico_.Linea(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())),
                                     previousBlockState(), tramos_);
    setCurrentBlockState(estado);

    if (visible_ && !visible_(bloque)) {
        if (!Pendiente(bloque)) setCurrentBlockUserData(new MarcaPendiente);
        return;
    }
    // Setting null user data deletes the mark; without this the line would be coloured again at
    // every paint.
    if (Pendiente(bloque)) setCurrentBlockUserData(nullptr);

    // Offsets in bytes to offsets in the block's text (the same for plain ASCII).
    const int n = static_cast<int>(texto.size());
    std::vector<int> aTexto;
    const int bytesTexto = static_cast<int>(utf8.size()) - (hayOtra ? 1 : 0);
    // Each character outside ASCII takes more bytes in UTF-8 than units in the QString, so equal
    // sizes prove plain ASCII and the table can stay empty.
    if (bytesTexto != n) {
        // One entry for each byte and one for the offset past the last, all n at first, so the
        // added line break and the end both map to the end of the text. For "ñ=1" plus a break the
        // table becomes 0, 0, 1, 2, 3, 3.
        aTexto.assign(static_cast<size_t>(utf8.size()) + 1, n);
        const QChar* p = texto.constData();
        size_t b = 0;
        for (int u = 0; u < n && b < aTexto.size(); ++u) {
            const char16_t c = p[u].unicode();
            int bytes = 3;
            const bool par =
                QChar::isHighSurrogate(c) && u + 1 < n && QChar::isLowSurrogate(p[u + 1].unicode());
            if (c < 0x80)
                bytes = 1;
            else if (c < 0x800)
                bytes = 2;
            else if (par)
                bytes = 4;
            // All bytes of a character point to its first unit. For a surrogate pair at units 4
            // and 5, four entries hold 4, and the second unit is then skipped.
            for (int k = 0; k < bytes && b < aTexto.size(); ++k) aTexto[b++] = u;
            if (par) ++u;
        }
    }
    const auto pos = [&](size_t byte) {
        const int p = aTexto.empty() ? static_cast<int>(byte) : aTexto[byte];
        // A piece may take in the added line break, which is not in the block's text: "--x" with
        // its break ends at byte 4 and is cut to 3.
        return std::min(p, n);
    };

    // Keywords and numbers in the statement text between the splitter's pieces.
    const QChar* datos = texto.constData();
    // Colours the words and numbers from `desde` up to, but not including, `hasta`. An empty or
    // reversed range does nothing.
    const auto palabras = [&](int desde, int hasta) {
        int i = desde;
        while (i < hasta) {
            const QChar c = datos[i];
            if (c.isLetter() || c == u'_') {
                int j = i + 1;
                while (j < hasta && DeNombre(datos[j])) ++j;
                // A word right after a dot is a name within something else: in "t.order" the
                // "order" stays plain. The look back may go before `desde`, so the dot is seen
                // even if it closes the piece before.
                if (EsClave(datos + i, j - i) && (i == 0 || datos[i - 1] != u'.'))
                    setFormat(i, j - i, formatos_[Clave]);
                // Jumps over the whole word, so the digit in "tabla2" is not coloured as a number.
                i = j;
            } else if (c.isDigit()) {
                // Letters and dots belong to the run, which makes "12.5e3" one number.
                int j = i + 1;
                while (j < hasta && (datos[j].isLetterOrNumber() || datos[j] == u'.')) ++j;
                setFormat(i, j - i, formatos_[Numero]);
                i = j;
            } else {
                ++i;
            }
        }
    };
    // The end of the text dealt with so far. In "SELECT 'a' FROM t" the literal covers 7 to 10:
    // words are looked for in 0 to 7, the literal is coloured, hecho becomes 10, and the last call
    // below takes 10 to 17.
    int hecho = 0;
    for (const TramoLexico& t : tramos_) {
        const int inicio = pos(t.inicio), fin = pos(t.inicio + t.largo);
        palabras(hecho, inicio);
        Clase clase = Texto;
        switch (t.clase) {
            case ClaseLexica::Literal:
                clase = Literal;
                break;
            case ClaseLexica::Nombre:
                clase = Nombre;
                break;
            case ClaseLexica::Comentario:
                clase = Comentario;
                break;
            case ClaseLexica::Dolar:
                clase = Dolar;
                break;
            case ClaseLexica::Directiva:
                clase = Directiva;
                break;
            // Such a piece gets no format, and keywords in it are not looked for either, since
            // hecho still moves to its end.
            case ClaseLexica::Texto:
                break;
        }
        // A piece that held just the line break is empty after the cut to n and needs no format.
        if (fin > inicio && clase != Texto) setFormat(inicio, fin - inicio, formatos_[clase]);
        // The maximum keeps hecho from going back if a piece ends before an earlier one.
        hecho = std::max(hecho, fin);
    }
    // The rest after the last piece, or the whole line when the splitter gave none.
    palabras(hecho, n);
}
