#include "app/ui/completar/Completador.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleApplication>
#include <QApplication>
#include <QCompleter>
#include <QFontMetrics>
#include <QListView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStringListModel>
#include <QTextBlock>
#include <QTextDocument>
#include <QWindow>
#include <algorithm>
#include <set>

namespace {

// The application as assistive technology sees it: its windows, and among them the popups
// open now (the completion list, a menu), which the toolkit's own view of the application
// leaves out. A screen reader then finds the list and its names as it finds them in other
// programs' popups.
class AplicacionAccesible : public QAccessibleApplication {
public:
    int childCount() const override {
        return QAccessibleApplication::childCount() + static_cast<int>(Emergentes().size());
    }
    QAccessibleInterface* child(int indice) const override {
        const int propias = QAccessibleApplication::childCount();
        if (indice < propias) return QAccessibleApplication::child(indice);
        const QList<QAccessibleInterface*> emergentes = Emergentes();
        return indice - propias < emergentes.size() ? emergentes[indice - propias] : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* hijo) const override {
        const int propia = QAccessibleApplication::indexOfChild(hijo);
        if (propia >= 0) return propia;
        const qsizetype emergente = Emergentes().indexOf(hijo);
        return emergente < 0 ? -1 : QAccessibleApplication::childCount() + static_cast<int>(emergente);
    }

private:
    static QList<QAccessibleInterface*> Emergentes() {
        QList<QAccessibleInterface*> emergentes;
        for (QWindow* ventana : QGuiApplication::topLevelWindows())
            if (ventana->type() == Qt::Popup && ventana->isVisible())
                if (QAccessibleInterface* raiz = ventana->accessibleRoot()) emergentes.append(raiz);
        return emergentes;
    }
};

QAccessibleInterface* FabricaAplicacion(const QString& clase, QObject* objeto) {
    if (objeto && objeto == QCoreApplication::instance() && clase == QLatin1String("QApplication"))
        return new AplicacionAccesible;
    return nullptr;
}

// Puts AplicacionAccesible in the place of the toolkit's application interface, also when a
// screen reader has asked for that already.
void ExponerEmergentes() {
    static bool hecho = false;
    if (hecho || !qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    hecho = true;
    QAccessible::installFactory(FabricaAplicacion);
    QAccessibleInterface* aplicacion = QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    if (aplicacion && !dynamic_cast<AplicacionAccesible*>(aplicacion)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(aplicacion));
        QAccessible::queryAccessibleInterface(QCoreApplication::instance());
    }
}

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
        const int p = static_cast<int>(texto.lastIndexOf(abre, fin - 2));
        if (p < 0) return {};
        inicio = p;
        return SinComillas(texto.mid(p, fin - p));
    }
    while (inicio > 0 && DeNombre(texto[inicio - 1])) --inicio;
    return texto.mid(inicio, fin - inicio);
}

}  // namespace

QStringList ProveedorNombres::TablasQueEmpiezan(const QString& prefijo) {
    QStringList nombres;
    for (const QString& n : Tablas())
        if (n.startsWith(prefijo, Qt::CaseInsensitive)) nombres.push_back(n);
    return nombres;
}

IndiceNombres::IndiceNombres(const QStringList& nombres) {
    nombres_.reserve(static_cast<std::size_t>(nombres.size()));
    for (const QString& n : nombres) nombres_.emplace_back(n.toCaseFolded(), n);
    std::sort(nombres_.begin(), nombres_.end());
    nombres_.erase(std::unique(nombres_.begin(), nombres_.end()), nombres_.end());
}

QStringList IndiceNombres::QueEmpiezan(const QString& prefijo) const {
    const QString clave = prefijo.toCaseFolded();
    QStringList hallados;
    auto it = std::lower_bound(nombres_.begin(), nombres_.end(), clave,
                               [](const auto& par, const QString& c) { return par.first < c; });
    for (; it != nombres_.end() && it->first.startsWith(clave); ++it) hallados.push_back(it->second);
    return hallados;
}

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
        nombres = proveedor.Columnas(it != alias.end() ? it->second : contexto.calificador);
    } else {
        nombres = proveedor.TablasQueEmpiezan(contexto.prefijo);
        std::set<QString> vistas;
        for (const auto& [a, tabla] : alias)
            if (vistas.insert(tabla.toLower()).second) nombres += proveedor.Columnas(tabla);
    }
    // Sorted by the case-folded name (as the index keeps the tables: a catalogue's thousands
    // of names come in order already), each name once.
    std::vector<std::pair<QString, QString>> orden;
    orden.reserve(static_cast<std::size_t>(nombres.size()));
    for (const QString& n : nombres)
        if (n.startsWith(contexto.prefijo, Qt::CaseInsensitive)) orden.emplace_back(n.toCaseFolded(), n);
    std::sort(orden.begin(), orden.end());
    orden.erase(std::unique(orden.begin(), orden.end()), orden.end());
    QStringList ofrecidos;
    ofrecidos.reserve(static_cast<qsizetype>(orden.size()));
    for (auto& [clave, n] : orden) ofrecidos.push_back(std::move(n));
    return ofrecidos;
}

Completador::Completador(QPlainTextEdit* editor) : QObject(editor), editor_(editor) {
    modelo_ = new QStringListModel(this);
    completer_ = new QCompleter(modelo_, this);
    completer_->setWidget(editor_);
    completer_->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    completer_->setCaseSensitivity(Qt::CaseInsensitive);
    connect(completer_, qOverload<const QString&>(&QCompleter::activated), this, &Completador::Insertar);
    ExponerEmergentes();
}

void Completador::AnunciarActual() {
    // The list never takes the focus (the editor keeps it, and what is typed narrows the
    // list), so the name the user moves to is told to assistive technology as the focused
    // and selected item of the list, as a list with the focus tells it.
    QAbstractItemView* lista = completer_->popup();
    const QModelIndex actual = lista->currentIndex();
    if (!QAccessible::isActive() || !lista->isVisible() || !actual.isValid()) return;
    QAccessibleInterface* accesible = QAccessible::queryAccessibleInterface(lista);
    QAccessibleTableInterface* tabla = accesible ? accesible->tableInterface() : nullptr;
    QAccessibleInterface* item = tabla ? tabla->cellAt(actual.row(), 0) : nullptr;
    if (!item) return;
    const int hijo = accesible->indexOfChild(item);
    QAccessibleEvent foco(lista, QAccessible::Focus);
    foco.setChild(hijo);
    QAccessible::updateAccessibility(&foco);
    QAccessibleEvent seleccion(lista, QAccessible::Selection);
    seleccion.setChild(hijo);
    QAccessible::updateAccessibility(&seleccion);
}

Completador::~Completador() = default;

bool Completador::Ofrecer() {
    pendiente_ = false;
    if (!proveedor_) return false;
    // The lines around the cursor (a long script is not read whole for one name).
    const QTextCursor actual = editor_->textCursor();
    QTextBlock primero = actual.block(), ultimo = actual.block();
    for (int k = 0; k < 200 && primero.previous().isValid(); ++k) primero = primero.previous();
    for (int k = 0; k < 200 && ultimo.next().isValid(); ++k) ultimo = ultimo.next();
    QTextCursor trozo(editor_->document());
    trozo.setPosition(primero.position());
    trozo.setPosition(ultimo.position() + ultimo.length() - 1, QTextCursor::KeepAnchor);
    QString texto = trozo.selectedText();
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
        completer_->popup()->hide();
        // The names may not have been read yet: they are offered when they arrive.
        pendiente_ = true;
        posPendiente_ = actual.position();
        revisionPendiente_ = editor_->document()->revision();
        return false;
    }
    modelo_->setStringList(nombres);
    QAbstractItemView* popup = completer_->popup();
    popup->setAccessibleName("Nombres");
    // Rows of one height: the list lays out thousands of names without measuring each.
    if (auto* vista = qobject_cast<QListView*>(popup)) vista->setUniformItemSizes(true);
    // As wide as the widest of the first names (measuring every one of many thousands would
    // cost each key typed), within the list's frame.
    int ancho = 0;
    const QFontMetrics medida(popup->font());
    for (qsizetype i = 0; i < std::min<qsizetype>(nombres.size(), 200); ++i)
        ancho = std::max(ancho, medida.horizontalAdvance(nombres[i]));
    QRect donde = editor_->cursorRect();
    donde.setWidth(ancho + 2 * popup->frameWidth() + 16 + popup->verticalScrollBar()->sizeHint().width());
    if (!anunciando_) {
        // The list is made at its first use; the names the user moves to are told from then.
        anunciando_ = true;
        connect(popup->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] {
            if (!ofreciendo_) AnunciarActual();
        });
    }
    ofreciendo_ = true;
    completer_->complete(donde);
    completer_->popup()->setCurrentIndex(completer_->completionModel()->index(0, 0));
    ofreciendo_ = false;
    AnunciarActual();
    return true;
}

void Completador::Insertar(const QString& nombre) {
    QTextCursor cursor = editor_->textCursor();
    cursor.setPosition(contexto_.inicio);
    cursor.setPosition(contexto_.inicio + static_cast<int>(contexto_.prefijo.size()),
                       QTextCursor::KeepAnchor);
    cursor.insertText(QString::fromStdString(NombreEscrito(nombre.toStdString(), reglas_)));
    editor_->setTextCursor(cursor);
}

void Completador::Renovar() {
    if (completer_->popup()->isVisible()) {
        Ofrecer();
        return;
    }
    if (pendiente_ && editor_->textCursor().position() == posPendiente_ &&
        editor_->document()->revision() == revisionPendiente_)
        Ofrecer();
}
