/*
 * Offers table and column names in a popup at the editor's cursor and inserts the chosen one.
 * Ofrecer cuts out the text near the cursor, finds the half-typed name and its qualifier, narrows
 * the text to one statement, and has the candidates gathered from the provider and filtered. The
 * position and prefix it leaves in contexto_ are what Insertar later replaces, so an insertion
 * relies on the latest Ofrecer.
 */
#include "app/ui/Completador.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <set>

namespace {

// Serves both to find where a name starts and to decide whether Insertar must quote it, so a
// change here affects both.
bool DeNombre(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$';
}

// A name as the statement writes it, without quotes ("x", `x`, [x]).
QString SinComillas(QString nombre) {
    if (nombre.size() >= 2) {
        const QChar a = nombre.front(), z = nombre.back();
        if ((a == u'"' && z == u'"') || (a == u'`' && z == u'`') || (a == u'[' && z == u']'))
            nombre = nombre.mid(1, nombre.size() - 2);
    }
    return nombre;
}

// The name that ends just before `fin` (a plain word or a quoted name), and where it starts.
QString NombreAntes(const QString& texto, int fin, int& inicio) {
    inicio = fin;
    if (fin <= 0) return {};
    const QChar cierre = texto[fin - 1];
    if (cierre == u'"' || cierre == u'`' || cierre == u']') {
        const QChar abre = cierre == u']' ? QChar(u'[') : cierre;
        // The search starts before the closing mark because a double quote or backtick is also its
        // own opening mark.
        const int p = static_cast<int>(texto.lastIndexOf(abre, fin - 2));
        if (p < 0) return {};
        inicio = p;
        return SinComillas(texto.mid(p, fin - p));
    }
    while (inicio > 0 && DeNombre(texto[inicio - 1])) --inicio;
    return texto.mid(inicio, fin - inicio);
}

}  // namespace

// Walks back from the cursor over name characters, then looks for a dot. In "select c.nom" with
// the cursor at 12, inicio is 9, prefijo is "nom" and calificador is "c"; in "[Mi tabla].no" the
// qualifier comes out as "Mi tabla". Without a dot the qualifier stays empty.
ContextoNombre ContextoEn(const QString& texto, int cursor) {
    ContextoNombre c;
    cursor = std::clamp(cursor, 0, static_cast<int>(texto.size()));
    int inicio = cursor;
    while (inicio > 0 && DeNombre(texto[inicio - 1])) --inicio;
    c.inicio = inicio;
    c.prefijo = texto.mid(inicio, cursor - inicio);
    if (inicio > 0 && texto[inicio - 1] == u'.') {
        int desde = 0;
        c.calificador = NombreAntes(texto, inicio - 1, desde);
    }
    return c;
}

std::map<QString, QString> AliasDeTablas(const QString& sentencia) {
    static const QRegularExpression patron(
        R"((?:\bfrom|\bjoin|\bupdate|\binto|,)\s+((?:"[^"]+"|`[^`]+`|\[[^\]]+\]|[\w$]+)(?:\.(?:"[^"]+"|`[^`]+`|\[[^\]]+\]|[\w$]+))?)(?:\s+(?:as\s+)?([\w$]+))?)",
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    // The pattern's optional second group also captures the word after a table that has no alias:
    // in "from clientes where" it takes "where", which must not become an alias.
    static const std::set<QString> kNoAlias = {"where",  "join",    "inner", "left",   "right", "full",
                                               "cross",  "on",      "group", "order",  "limit", "set",
                                               "values", "natural", "union", "having", "using", "outer",
                                               "select", "offset",  "window"};
    std::map<QString, QString> alias;
    for (auto it = patron.globalMatch(sentencia); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        QString tabla = m.captured(1);
        // schema.table: the table's own part
        const int punto = static_cast<int>(tabla.lastIndexOf(u'.'));
        const QString propia = SinComillas(
            punto >= 0 && !tabla.endsWith(u']') && !tabla.endsWith(u'"') ? tabla.mid(punto + 1) : tabla);
        if (kNoAlias.count(propia.toLower())) continue;
        // Keys are lower case for lookup while values keep the spelling of the statement: "from
        // Clientes c" gives both "clientes" and "c" the value "Clientes".
        alias[propia.toLower()] = propia;
        const QString a = m.captured(2);
        if (!a.isEmpty() && !kNoAlias.count(a.toLower())) alias[a.toLower()] = propia;
    }
    return alias;
}

QStringList Candidatos(ProveedorNombres& proveedor, const QString& sentencia,
                       const ContextoNombre& contexto) {
    const std::map<QString, QString> alias = AliasDeTablas(sentencia);
    QStringList nombres;
    if (!contexto.calificador.isEmpty()) {
        const auto it = alias.find(contexto.calificador.toLower());
        // A qualifier that is no known alias is taken as a table name itself.
        nombres = proveedor.Columnas(it != alias.end() ? it->second : contexto.calificador);
    } else {
        nombres = proveedor.Tablas();
        std::set<QString> vistas;
        // A table with an alias appears twice in the map, under its name and its alias; vistas
        // makes its columns be requested once.
        for (const auto& [a, tabla] : alias)
            if (vistas.insert(tabla.toLower()).second) nombres += proveedor.Columnas(tabla);
    }
    QStringList ofrecidos;
    std::set<QString> puestos;
    // An empty prefix matches every name, so asking right after a dot lists all the columns the
    // provider gave.
    for (const QString& n : nombres)
        if (n.startsWith(contexto.prefijo, Qt::CaseInsensitive) && puestos.insert(n).second)
            ofrecidos.push_back(n);
    ofrecidos.sort(Qt::CaseInsensitive);
    return ofrecidos;
}

Completador::Completador(QPlainTextEdit* editor) : QObject(editor), editor_(editor) {
    modelo_ = new QStringListModel(this);
    completer_ = new QCompleter(modelo_, this);
    completer_->setWidget(editor_);
    // Candidatos has already filtered and sorted the names, so the completer shows its model as it
    // is.
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &Completador::Insertar);
}

Completador::~Completador() = default;

bool Completador::Ofrecer() {
    if (!proveedor_) return false;
    // The lines around the cursor (a long script is not read whole for one name).
    const QTextCursor actual = editor_->textCursor();
    QTextBlock primero = actual.block(), ultimo = actual.block();
    for (int k = 0; k < 200 && primero.previous().isValid(); ++k) primero = primero.previous();
    for (int k = 0; k < 200 && ultimo.next().isValid(); ++k) ultimo = ultimo.next();
    QTextCursor trozo(editor_->document());
    trozo.setPosition(primero.position());
    // A block's length counts its separator; subtracting 1 ends the selection at the last line's
    // text.
    trozo.setPosition(ultimo.position() + ultimo.length() - 1, QTextCursor::KeepAnchor);
    QString texto = trozo.selectedText();
    // selectedText joins blocks with U+2029. The replacement is one character for one, so offsets
    // into texto still match document positions once base is added.
    texto.replace(QChar::ParagraphSeparator, u'\n');
    const int base = primero.position();
    const int cursor = actual.position() - base;
    contexto_ = ContextoEn(texto, cursor);
    // The statement around the cursor: from the ';' before it to the one after it.
    const int antes = static_cast<int>(texto.lastIndexOf(u';', std::max(0, cursor - 1)));
    int despues = static_cast<int>(texto.indexOf(u';', cursor));
    if (despues < 0) despues = static_cast<int>(texto.size());
    const QString sentencia = texto.mid(antes + 1, despues - antes - 1);
    const QStringList nombres = Candidatos(*proveedor_, sentencia, contexto_);
    contexto_.inicio += base;  // in the whole text, for the insertion
    if (nombres.isEmpty()) {
        // A list left open by an earlier call would otherwise keep showing names that no longer
        // fit.
        completer_->popup()->hide();
        return false;
    }
    modelo_->setStringList(nombres);
    completer_->popup()->setAccessibleName("Nombres");
    QRect donde = editor_->cursorRect();
    donde.setWidth(completer_->popup()->sizeHintForColumn(0) +
                   completer_->popup()->verticalScrollBar()->sizeHint().width());
    completer_->complete(donde);
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
    return true;
}

void Completador::Insertar(const QString& nombre) {
    QTextCursor cursor = editor_->textCursor();
    // Selects the typed prefix so that insertText replaces it with the full name, which also
    // corrects its letter case. With an empty prefix nothing is selected and the name is simply
    // inserted.
    cursor.setPosition(contexto_.inicio);
    cursor.setPosition(contexto_.inicio + static_cast<int>(contexto_.prefijo.size()),
                       QTextCursor::KeepAnchor);
    // A name that is not a plain word is quoted as standard SQL quotes names.
    bool simple = !nombre.isEmpty() && !nombre.front().isDigit();
    for (QChar c : nombre) simple = simple && DeNombre(c);
    // Mi tabla goes in as "Mi tabla", and a quote inside the name is doubled so that it does not
    // end the quoted name early.
    cursor.insertText(simple ? nombre : "\"" + QString(nombre).replace("\"", "\"\"") + "\"");
    editor_->setTextCursor(cursor);
}
