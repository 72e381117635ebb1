// The window's keys: running the selection or the statement under the cursor, running a
// script, and the keys of the other commands. Runs made with a key keep the editor's text
// (it is the user's working script) and store what they ran in a history slot of its own.
#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QTextBlock>
#include <QToolButton>

#include "app/ui/completar/Completador.h"
#include "app/ui/editor/BarraBuscar.h"
#include "app/ui/editor/EditorSql.h"
#include "app/ui/ventana/Unit1.h"
#include "execution/Ejecutor.h"
#include "platform/db/Ado.h"
#include "shared/Interfaz.h"
#include "sql/LugarError.h"

namespace {

// A statement of the text, with where it stands in the editor.
struct Pieza {
    QString texto;        // as the editor holds it (a quoted statement with its quotes)
    std::string enviada;  // what is sent: a quoted statement without its quotes
    int inicio = 0;       // in the editor's text
};

// The statement `s` of `utf8` (which stands at `inicio` in the editor). `hecho` and `antes`
// carry the conversion of bytes to the editor's characters from one statement to the next,
// so that the text is converted once in all.
Pieza PiezaDe(const QByteArray& utf8, Sentencia&& s, int inicio, size_t& hecho, int& antes) {
    Pieza p;
    antes += static_cast<int>(
        QString::fromUtf8(utf8.constData() + hecho, static_cast<qsizetype>(s.inicio - hecho)).size());
    hecho = s.inicio;
    p.inicio = inicio + antes;
    p.texto = QString::fromUtf8(utf8.constData() + s.inicio, static_cast<qsizetype>(s.fin - s.inicio));
    p.enviada = std::move(s.texto);
    return p;
}

// The statements of `texto` (which stands at `inicio` in the editor), blank ones left out,
// as the script command cuts them.
std::vector<Pieza> Piezas(const QString& texto, int inicio, Dialecto dialecto) {
    const QByteArray utf8 = texto.toUtf8();
    const std::string_view vista(utf8.constData(), static_cast<size_t>(utf8.size()));
    std::vector<Pieza> piezas;
    size_t hecho = 0;
    int antes = 0;
    for (Sentencia& s : Sentencias(vista, dialecto)) {
        if (SentenciaVacia(s.texto)) continue;
        piezas.push_back(PiezaDe(utf8, std::move(s), inicio, hecho, antes));
    }
    return piezas;
}

}  // namespace

void TfrmMain::CrearTeclas() {
    using T = EditorSql::Tecla;
    // The buttons' tool tips name their keys; their accessible names stay the hints.
    btnExec->setToolTip("Ejecutar (Ctrl+Intro: la selección o la sentencia del cursor)");
    btnBusca->setToolTip("Seleccion (Ctrl+Intro: la selección o la sentencia del cursor)");
    ToolButton2->setToolTip("Ejecutar script (Ctrl+Mayús+Intro, F5: la selección o todo el texto)");
    btnAnterior->setToolTip("Consulta Anterior (Alt+Arriba)");
    btnSiguiente->setToolTip("Consulta Siguiente (Alt+Abajo)");
    btnAbrir->setToolTip("Abrir Consulta (Ctrl+O)");
    btnGuardar->setToolTip("Guardar Consulta (Ctrl+S)");

    // The same keys where the focus is elsewhere in the window (the list, a button); in the
    // editor the editor takes them itself.
    const std::pair<T, QList<QKeySequence>> teclas[] = {
        {T::Sentencia, {QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)}},
        {T::Script,
         {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return),
          QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Enter), QKeySequence(Qt::Key_F5)}},
        {T::Abrir, {QKeySequence(Qt::CTRL | Qt::Key_O)}},
        {T::Guardar, {QKeySequence(Qt::CTRL | Qt::Key_S)}},
        {T::Anterior, {QKeySequence(Qt::ALT | Qt::Key_Up)}},
        {T::Siguiente, {QKeySequence(Qt::ALT | Qt::Key_Down)}},
        {T::Buscar, {QKeySequence(Qt::CTRL | Qt::Key_F)}},
        {T::Reemplazar, {QKeySequence(Qt::CTRL | Qt::Key_H)}},
        {T::BuscarSiguiente, {QKeySequence(Qt::Key_F3)}},
        {T::BuscarAnterior, {QKeySequence(Qt::SHIFT | Qt::Key_F3)}},
    };
    for (const auto& [tecla, secuencias] : teclas) {
        auto* accion = new QAction(this);
        accion->setShortcuts(secuencias);
        accion->setShortcutContext(Qt::WindowShortcut);
        connect(accion, &QAction::triggered, this, [this, valor = static_cast<int>(tecla)] { Tecla(valor); });
        addAction(accion);
    }
    connect(editor_, &EditorSql::tecla, this,
            [this](EditorSql::Tecla tecla) { Tecla(static_cast<int>(tecla)); });
}

void TfrmMain::Tecla(int valor) {
    using T = EditorSql::Tecla;
    switch (static_cast<T>(valor)) {
        case T::Sentencia:
            Ejecutar([this] { EjecutarSentenciaTecla(); });
            break;
        case T::Script:
            Ejecutar([this] { EjecutarScriptTecla(); });
            break;
        case T::Abrir:
            Ejecutar([this] { btnAbrirClick(); });
            break;
        case T::Guardar:
            Ejecutar([this] { btnGuardarClick(); });
            break;
        case T::Anterior:
            Ejecutar([this] { btnAnteriorClick(); });
            break;
        case T::Siguiente:
            Ejecutar([this] { btnSiguienteClick(); });
            break;
        case T::Buscar:
            Buscador()->Mostrar(false);
            break;
        case T::Reemplazar:
            Buscador()->Mostrar(true);
            break;
        case T::BuscarSiguiente:
            if (Buscador()->Texto()->text().isEmpty())
                Buscador()->Mostrar(false);
            else
                Buscador()->Siguiente();
            break;
        case T::BuscarAnterior:
            if (Buscador()->Texto()->text().isEmpty())
                Buscador()->Mostrar(false);
            else
                Buscador()->Anterior();
            break;
        case T::Completar:
            break;
    }
}

void TfrmMain::SetProveedorNombres(ProveedorNombres* proveedor) {
    editor_->Completar().SetProveedor(proveedor);
}

void TfrmMain::ColoresDeLaConexion() {
    if (!editor_) return;
    bool barras = false;
    if (Conectada()) {
        try {
            const ado::TADOConnection* c = ConsultaElegida().Connection();
            barras = c && c->BackslashEscapes;
        } catch (const std::exception&) {
        }
    }
    editor_->SetDialecto(DialectoActual(), barras);
}

Dialecto TfrmMain::DialectoActual() {
    if (!Conectada()) return Dialecto::Generico;
    try {
        const ado::TADOConnection* c = ConsultaElegida().Connection();
        return c ? DialectoDeMotor(c->DbmsName()) : Dialecto::Generico;
    } catch (const std::exception&) {
        return Dialecto::Generico;
    }
}

bool TfrmMain::ConectadaParaTecla() {
    if (Conectada()) return true;
    SetPanelTexto(0, kTextoSinConexion);
    return false;
}

void TfrmMain::EjecutarSentenciaTecla() {
    if (!ConectadaParaTecla()) return;
    const Dialecto dialecto = DialectoActual();
    const QTextCursor cursor = editor_->textCursor();
    const QString todo = editor_->TextoCrudo();
    std::vector<Pieza> piezas;
    if (cursor.hasSelection()) {
        const int desde = cursor.selectionStart();
        const QString seleccion = todo.mid(desde, cursor.selectionEnd() - desde);
        piezas = Piezas(seleccion, desde, dialecto);
        if (piezas.size() > 1) {
            ScriptTecla(seleccion, desde);
            return;
        }
    } else {
        // The statement that holds the cursor; between two, the one before it.
        std::vector<Pieza> todas = Piezas(todo, 0, dialecto);
        const int pos = cursor.position();
        std::size_t elegida = 0;
        for (std::size_t i = 0; i < todas.size(); ++i)
            if (todas[i].inicio <= pos) elegida = i;
        if (!todas.empty()) piezas.push_back(todas[elegida]);
    }
    if (piezas.empty()) return;  // nothing but blanks and comments
    const Pieza& pieza = piezas.front();

    Corrida corrida;
    corrida.forma = Corrida::Forma::SentenciaOSeleccion;
    corrida.texto = pieza.enviada;
    corrida.ejecutado = pieza.texto;
    const ejecucion::Desenlace desenlace = Correr(corrida);
    if (desenlace.fallida == 0) MarcarError(desenlace.error, pieza.texto, pieza.inicio);
}

void TfrmMain::EjecutarScriptTecla() {
    if (!ConectadaParaTecla()) return;
    const QTextCursor cursor = editor_->textCursor();
    const QString todo = editor_->TextoCrudo();
    if (cursor.hasSelection()) {
        const int desde = cursor.selectionStart();
        ScriptTecla(todo.mid(desde, cursor.selectionEnd() - desde), desde);
    } else {
        ScriptTecla(todo, 0);
    }
}

void TfrmMain::ScriptTecla(const QString& texto, int inicio) {
    Corrida corrida;
    corrida.forma = Corrida::Forma::Script;
    corrida.texto = texto.toStdString();
    corrida.ejecutado = texto;
    std::vector<::Sentencia> partidas;
    corrida.partidas = &partidas;
    const ejecucion::Desenlace desenlace = Correr(corrida);
    // The first statement that failed is marked (a statement stopped by a cancel did not
    // fail), where the runner's own cut placed it: the n-th row belongs to the n-th statement.
    if (desenlace.fallida >= 0 && static_cast<std::size_t>(desenlace.fallida) < partidas.size()) {
        const QByteArray bytes = QByteArray::fromStdString(corrida.texto);
        size_t hecho = 0;
        int antes = 0;
        const Pieza pieza = PiezaDe(bytes, ::Sentencia(partidas[static_cast<std::size_t>(desenlace.fallida)]),
                                    inicio, hecho, antes);
        MarcarError(desenlace.error, pieza.texto, pieza.inicio);
    }
}

// Where a statement's error text says the error is (LugarDelError reads each engine's way of
// saying it), counted from where the statement starts in the editor.
void TfrmMain::MarcarError(const std::string& error, const QString& sentencia, int inicio) {
    const QByteArray utf8 = sentencia.toUtf8();
    const std::optional<LugarError> lugar =
        LugarDelError(error, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    if (!lugar) return;
    // Bytes of the statement's UTF-8 to characters of the editor's text.
    const auto caracteres = [&](size_t desde, size_t bytes) {
        return static_cast<int>(
            QString::fromUtf8(utf8.constData() + desde, static_cast<qsizetype>(bytes)).size());
    };
    const size_t largo = std::min(lugar->largo, static_cast<size_t>(utf8.size()) - lugar->posicion);
    editor_->MarcarError(inicio + caracteres(0, lugar->posicion),
                         std::max(1, caracteres(lugar->posicion, largo)));
}
