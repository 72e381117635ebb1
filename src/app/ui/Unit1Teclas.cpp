// The window's keys: running the selection or the statement under the cursor, running a
// script, and the keys of the other commands. Runs made with a key keep the editor's text
// (it is the user's working script) and store what they ran in a history slot of its own.
#include <QAction>
#include <QKeySequence>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTextBlock>
#include <QToolButton>

#include "app/ui/BarraBuscar.h"
#include "app/ui/Completador.h"
#include "app/ui/EditorSql.h"
#include "app/ui/Espera.h"
#include "app/ui/TextosRecuento.h"
#include "app/ui/Unit1.h"
#include "execution/Ejecutor.h"
#include "platform/db/Ado.h"
#include "shared/Interfaz.h"

namespace {

// A statement of the text, with where it stands in the editor.
struct Pieza {
    QString texto;
    int inicio = 0;  // in the editor's text
};

// The statements of `texto` (which stands at `inicio` in the editor), blank ones left out,
// as the script command cuts them.
std::vector<Pieza> Piezas(const QString& texto, int inicio, Dialecto dialecto) {
    const QByteArray utf8 = texto.toUtf8();
    const std::string_view vista(utf8.constData(), static_cast<size_t>(utf8.size()));
    std::vector<Pieza> piezas;
    for (const TramoSentencia& t : UbicarSentencias(vista, dialecto)) {
        const std::string_view s = vista.substr(t.inicio, t.fin - t.inicio);
        if (SentenciaVacia(s)) continue;
        Pieza p;
        p.texto = QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
        p.inicio = inicio + static_cast<int>(
                                QString::fromUtf8(utf8.constData(), static_cast<qsizetype>(t.inicio)).size());
        piezas.push_back(std::move(p));
    }
    return piezas;
}

// A quoted statement is sent without its quotes: what the splitter gives for it.
std::string TextoAEnviar(const Pieza& pieza, Dialecto dialecto) {
    if (!pieza.texto.startsWith(u'"')) return pieza.texto.toStdString();
    const std::vector<std::string> s = SepararSentencias(pieza.texto.toStdString(), dialecto);
    return s.empty() ? std::string() : s.front();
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

void TfrmMain::EjecutarSentenciaTecla() {
    if (!Conectada()) return;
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
    const std::string sentencia = TextoAEnviar(pieza, dialecto);

    ejecucion::Ejecutor ejecutor(ConsultaElegida());
    ejecucion::Desenlace desenlace;
    bool sinFilas = false;
    LlenarLista(ejecutor);
    EsperarEjecucion(ejecutor, [&] { desenlace = ejecutor.SentenciaOSeleccion(sentencia, sinFilas); });
    TrasEjecutar(sentencia);
    const auto mostrarFilas = [&] {
        SetPanelTexto(0, "Consulta Ejecutada correctamente");
        SetPanelTexto(1, QString::fromStdString(desenlace.tiempo));
        modelo_.TerminarLlenado();
        return modelo_.Tabla().RowCount();
    };
    switch (desenlace.resultado()) {
        case ejecucion::Resultado::Ok:
            if (sinFilas) {
                SetPanelTexto(0, "Consulta Ejecutada correctamente");
                SetPanelTexto(1, QString::fromStdString(desenlace.tiempo));
                if (desenlace.filasAfectadas >= 0)
                    SetPanelTexto(2, recuento::FilasAfectadas(desenlace.filasAfectadas));
            } else {
                SetPanelTexto(2, recuento::Filas(static_cast<long long>(mostrarFilas())));
            }
            break;
        case ejecucion::Resultado::CanceladoLlenando:
            SetPanelTexto(2, recuento::Filas(static_cast<long long>(mostrarFilas())));
            SetPanelTexto(0, QString::fromUtf8(desenlace.error));
            break;
        case ejecucion::Resultado::LlenadoFallido: {
            // The rows read stay and the status bar says the list is not the whole result;
            // what ran is kept, and the error is shown as the select command shows it.
            const std::size_t filas = mostrarFilas();
            SetPanelTexto(2, TextoLecturaInterrumpida(filas));
            guardarEjecutado(pieza.texto);
            interfaz::Actual().ShowMessage(desenlace.error);
            return;
        }
        case ejecucion::Resultado::Cancelado:
            SetPanelTexto(0, QString::fromUtf8(desenlace.error));
            break;
        case ejecucion::Resultado::Fallo:
            if (sinFilas)
                SetPanelTexto(0, QString::fromUtf8(desenlace.error));  // as the execute command reports
            else
                interfaz::Actual().ShowMessage(desenlace.error);  // as the select command reports
            break;
    }
    guardarEjecutado(pieza.texto);
    if (desenlace.resultado() == ejecucion::Resultado::Fallo)
        MarcarError(desenlace.error, pieza.texto, pieza.inicio);
}

void TfrmMain::EjecutarScriptTecla() {
    if (!Conectada()) return;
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
    ado::TADOQuery& consulta = ConsultaElegida();
    const Dialecto dialecto = DialectoActual();
    const std::string utf8 = texto.toStdString();
    ejecucion::Ejecutor ejecutor(consulta);
    ejecucion::Desenlace desenlace;
    EsperarEjecucion(ejecutor, [&] { desenlace = ejecutor.Script(utf8); });
    TrasEjecutar(utf8);
    // The first statement that failed is marked: the n-th row belongs to the n-th statement.
    std::size_t fallida = desenlace.tabla.RowCount();
    std::string error;
    for (std::size_t fila = 0; fila < desenlace.tabla.RowCount(); ++fila) {
        if (desenlace.tabla.Caption(fila) == "Error") {
            fallida = fila;
            error = std::string(desenlace.tabla.Cell(fila, 1));
            break;
        }
    }
    MostrarEnLista(std::move(desenlace.tabla));
    SetPanelTexto(2, recuento::Sentencias(desenlace.sentencias, desenlace.errores));
    guardarEjecutado(texto);
    if (!desenlace.cancelado && !error.empty()) {
        const std::vector<Pieza> piezas = Piezas(texto, inicio, dialecto);
        if (fallida < piezas.size()) MarcarError(error, piezas[fallida].texto, piezas[fallida].inicio);
    }
}

// Where a statement's error text says the error is, as each engine writes it: PostgreSQL
// "at character N" (or LINE n, and `at or near "x"`), MariaDB/MySQL "near 'x' at line N",
// SQLite `near "x"`, Firebird "line N, column M". The place is counted from where the
// statement starts in the editor.
void TfrmMain::MarcarError(const std::string& error, const QString& sentencia, int inicio) {
    const QString texto = QString::fromUtf8(error);
    // The start of line n (from 1) of the statement, or -1.
    const auto inicioLinea = [&](int n) {
        int pos = 0;
        for (int l = 1; l < n; ++l) {
            pos = static_cast<int>(sentencia.indexOf(u'\n', pos));
            if (pos < 0) return -1;
            ++pos;
        }
        return pos;
    };
    // The place of `cerca` in the statement from `desde` (whole when found, else its first word).
    const auto buscar = [&](QString cerca, int desde, int& largo) {
        cerca = cerca.trimmed();
        if (cerca.isEmpty()) {
            largo = 1;
            return static_cast<int>(sentencia.size());
        }
        for (int intento = 0; intento < 2; ++intento) {
            const int p = static_cast<int>(sentencia.indexOf(cerca, std::max(desde, 0), Qt::CaseInsensitive));
            if (p >= 0) {
                static const QRegularExpression palabra("^\\S+");
                largo = std::max<int>(1, static_cast<int>(palabra.match(cerca).capturedLength()));
                return p;
            }
            cerca = cerca.section(QRegularExpression("\\s"), 0, 0);  // the first word only
        }
        return -1;
    };
    int posicion = -1, largo = 1;
    QRegularExpressionMatch m;
    if ((m = QRegularExpression("line (\\d+), column (-?\\d+)", QRegularExpression::CaseInsensitiveOption)
                 .match(texto))
            .hasMatch()) {
        const int l = inicioLinea(m.captured(1).toInt());
        if (l >= 0) posicion = l + std::max(0, m.captured(2).toInt() - 1);
    } else if ((m = QRegularExpression("at character (\\d+)").match(texto)).hasMatch()) {
        posicion = m.captured(1).toInt() - 1;
    } else if ((m = QRegularExpression("near '((?:[^']|'')*)' at line (\\d+)",
                                       QRegularExpression::DotMatchesEverythingOption)
                        .match(texto))
                   .hasMatch()) {
        const int l = inicioLinea(m.captured(2).toInt());
        posicion = buscar(m.captured(1), l, largo);
    } else if ((m = QRegularExpression("at or near \"((?:[^\"]|\"\")*)\"").match(texto)).hasMatch()) {
        int desde = 0;
        QRegularExpressionMatch linea = QRegularExpression("LINE (\\d+):").match(texto);
        if (linea.hasMatch()) desde = inicioLinea(linea.captured(1).toInt());
        posicion = buscar(m.captured(1), desde, largo);
        if (m.captured(1).isEmpty()) posicion = static_cast<int>(sentencia.size());  // at end of input
    } else if ((m = QRegularExpression("near \"((?:[^\"]|\"\")*)\"").match(texto)).hasMatch()) {
        posicion = buscar(m.captured(1), 0, largo);
    }
    if (posicion < 0 || posicion > sentencia.size()) return;
    editor_->MarcarError(inicio + posicion, largo);
}
