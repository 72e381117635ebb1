// The window's keys, pressed on the real window: runs of the selection or of the statement
// under the cursor, scripts, undo of what the commands do to the editor, the history keys,
// and the place of an error.
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QToolButton>

#include "Apoyo.h"
#include "app/ui/editor/BarraBuscar.h"
#include "app/ui/editor/ColoresSql.h"
#include "app/ui/editor/EditorSql.h"

namespace {

class TeclasTest : public VentanaPrueba {
protected:
    void Pulsar(int tecla, Qt::KeyboardModifiers mod = Qt::NoModifier) {
        QTest::keyClick(frm->memSQL, static_cast<Qt::Key>(tecla), mod);
    }
    // The cursor at `desde` in the editor, with `largo` characters selected after it.
    void Cursor(int desde, int largo = 0) {
        QTextCursor c = frm->memSQL->textCursor();
        c.setPosition(desde);
        if (largo) c.setPosition(desde + largo, QTextCursor::KeepAnchor);
        frm->memSQL->setTextCursor(c);
    }
    int Posicion(const QString& trozo) const { return static_cast<int>(Editor().indexOf(trozo)); }
};

const QString kTres =
    "insert into clientes (id, nombre) values (4, 'Xi;mena');\n"
    "select nombre from clientes where id = 4;\n"
    "delete from clientes where id = 1";

}  // namespace

TEST_F(TeclasTest, CtrlEnterRunsTheStatementUnderTheCursorAndKeepsTheText) {
    ConectarSqlite();
    Escribir(kTres);
    // A statement that gives no rows reports as the execute command does; the list stays.
    Cursor(Posicion("values"));
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(frm->Resultados().columnCount(), 0);
    EXPECT_EQ(Editor(), kTres);
    EXPECT_EQ(frm->memSQL->textCursor().position(), Posicion("values"));
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")),
              QByteArray("insert into clientes (id, nombre) values (4, 'Xi;mena')\r\n"));

    // One that gives rows fills the list as the select command does (cursor at its end,
    // before its separator; the keypad's Enter too).
    Cursor(Posicion("= 4;") + 3);
    QTest::keyClick(frm->memSQL, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"NOMBRE"}));
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "Xi;mena");
    EXPECT_EQ(Editor(), kTres);
    EXPECT_EQ(LeerArchivo(Ruta("Cons1.sql")), QByteArray("select nombre from clientes where id = 4\r\n"));
    EXPECT_EQ(frm->cantConsultas, 2);
    EXPECT_EQ(frm->posConsulta, 2);

    // A selection runs as it stands, not the statement around it.
    Escribir("select nombre from clientes where id = 2 order by 1");
    Cursor(0, Posicion(" order"));
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "José");
    EXPECT_EQ(LeerArchivo(Ruta("Cons2.sql")), QByteArray("select nombre from clientes where id = 2\r\n"));

    // Not connected: nothing runs, nothing is stored.
    frm->btnConn->click();
    ASSERT_NE(frm->ImagenConexion(), 2);
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(frm->cantConsultas, 3);
}

// A run with a key says in panel 0 that there is no connection to run on, disconnected or
// after a failed attempt; the buttons stay silent. A connection that opens takes the word back.
TEST_F(TeclasTest, AKeyRunWithoutAConnectionSaysSoAndTheButtonsStaySilent) {
    Escribir("select 1");
    const std::pair<int, Qt::KeyboardModifiers> teclas[] = {
        {Qt::Key_Return, Qt::ControlModifier},
        {Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier},
        {Qt::Key_F5, Qt::NoModifier},
    };
    for (int intento = 0; intento < 2; ++intento) {
        if (intento == 1) Conectar(Ruta("no-existe.mdb"));  // the attempt fails
        ASSERT_NE(frm->ImagenConexion(), 2);
        for (const auto& [tecla, mod] : teclas) {
            frm->SetPanelTexto(0, "");
            Pulsar(tecla, mod);
            EXPECT_EQ(frm->PanelTexto(0), "No hay conexión") << tecla;
        }
        for (QToolButton* boton : {frm->btnExec, frm->btnBusca, frm->ToolButton2}) {
            frm->SetPanelTexto(0, "");
            boton->click();
            EXPECT_EQ(frm->PanelTexto(0), "");
        }
    }
    EXPECT_EQ(Editor(), "select 1");
    EXPECT_EQ(frm->cantConsultas, 0);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_FALSE(QFile::exists(Ruta("Cons0.sql")));

    Pulsar(Qt::Key_F5);
    ConectarSqlite();
    EXPECT_EQ(frm->PanelTexto(0), "");
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
}

TEST_F(TeclasTest, SeveralSelectedStatementsAndCtrlShiftEnterRunAsAScript) {
    ConectarSqlite();
    Escribir(kTres);
    // The first two statements selected: a script of two, one outcome row each.
    Cursor(0, Posicion("delete"));
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"Resultado", "Mensaje", "Sentencia"}));
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(frm->Resultados().Tabla().Caption(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(Editor(), kTres);

    // Without a selection, the whole text; F5 does the same.
    Cursor(0);
    Pulsar(Qt::Key_Return, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    Pulsar(Qt::Key_F5);
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    EXPECT_EQ(Editor(), kTres);
    EXPECT_EQ(frm->cantConsultas, 3);
    EXPECT_EQ(LeerArchivo(Ruta("Cons2.sql")), kTres.toUtf8().replace("\n", "\r\n") + "\r\n");

    // The rows the script left: two inserts of id 4, and id 1 deleted.
    Escribir(
        "select count(*) from clientes where id = 4 union all select count(*) from clientes where id = 1");
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Celda(0, 0), "3");
    EXPECT_EQ(Celda(1, 0), "0");
}

TEST_F(TeclasTest, CtrlZTakesBackWhatTheCommandsDidToTheEditor) {
    ConectarSqlite();
    // The execute button empties the editor: one undo brings the text back.
    Escribir("select 1");
    frm->btnExec->click();
    EXPECT_EQ(Editor(), "");
    Pulsar(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor(), "select 1");

    // "Pegar" replaces the whole text: one undo brings back what was there.
    QGuiApplication::clipboard()->setText("select 2");
    frm->btnPegar->click();
    EXPECT_EQ(Editor(), "select 2");
    Pulsar(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor(), "select 1");

    // A history step too.
    frm->btnAnterior->click();
    EXPECT_EQ(Editor(), "select 1");  // slot 0 holds "select 1"
    Escribir("a typed text");
    frm->btnAnterior->click();
    EXPECT_EQ(Editor(), "select 1");
    Pulsar(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(Editor(), "a typed text");
}

TEST_F(TeclasTest, AltUpAndDownStepThroughTheHistoryAndTheFileKeysOpenAndSave) {
    ConectarSqlite();
    for (const char* texto : {"select 1", "select 2"}) {
        Escribir(texto);
        frm->btnExec->click();
    }
    Pulsar(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Editor(), "select 2");
    Pulsar(Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(Editor(), "select 1");
    Pulsar(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Editor(), "select 2");
    Pulsar(Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(frm->posConsulta, 2);

    Escribir("select 3");
    dialogos.guardados = {Ruta("tecla.sql")};
    Pulsar(Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(LeerArchivo(Ruta("tecla.sql")), QByteArray("select 3\r\n"));
    Escribir("otro");
    dialogos.consultas = {Ruta("tecla.sql")};
    Pulsar(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Editor(), "select 3");
    EXPECT_TRUE(dialogos.consultas.empty());
    EXPECT_TRUE(dialogos.guardados.empty());
}

TEST_F(TeclasTest, ToolTipsNameTheKeysAndAccessibleNamesStayTheHints) {
    const std::pair<QToolButton*, const char*> botones[] = {{frm->btnExec, "Ejecutar"},
                                                            {frm->btnBusca, "Seleccion"},
                                                            {frm->btnAnterior, "Consulta Anterior"},
                                                            {frm->btnSiguiente, "Consulta Siguiente"},
                                                            {frm->btnAbrir, "Abrir Consulta"},
                                                            {frm->btnGuardar, "Guardar Consulta"},
                                                            {frm->ToolButton2, "Ejecutar script"}};
    for (const auto& [boton, nombre] : botones) {
        EXPECT_EQ(boton->accessibleName(), nombre);
        EXPECT_TRUE(boton->toolTip().startsWith(nombre)) << boton->toolTip().toStdString();
        EXPECT_TRUE(boton->toolTip().contains("Ctrl") || boton->toolTip().contains("Alt")) << nombre;
    }
}

TEST_F(TeclasTest, AFailedRunWithAKeyPutsTheCursorWhereSqliteSaysTheErrorIs) {
    ConectarSqlite();
    const QString texto = "select 1;\nselect nombre\n  from clientes wher id = 2;\nselect 3";
    Escribir(texto);
    Cursor(Posicion("wher"));
    Pulsar(Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);  // as the select command reports
    auto* editor = static_cast<EditorSql*>(frm->memSQL);
    EXPECT_TRUE(editor->HayMarcaError());
    // SQLite: near "id": syntax error.
    EXPECT_EQ(frm->memSQL->textCursor().position(), Posicion("id = 2")) << interfazPrueba.mensajes[0];
    EXPECT_EQ(Editor(), texto);
    QTest::keyClick(frm->memSQL, Qt::Key_E);  // the next edit takes the mark away
    EXPECT_FALSE(editor->HayMarcaError());

    // In a script run with a key, the first statement that failed is marked.
    Escribir("select 1;\nselect 2;\nselect * fro clientes;\nselect 4");
    Cursor(0);
    Pulsar(Qt::Key_F5);
    EXPECT_TRUE(editor->HayMarcaError());
    EXPECT_EQ(frm->memSQL->textCursor().position(),
              static_cast<int>(Editor().indexOf("fro ")));  // near "fro"
}

// SQLite's library says where in the statement the error is: the mark lands there (the last
// `id`, the second `and`), not on the first occurrence of the token it quotes, also after
// letters that take two bytes and in a script's later statement.
TEST_F(TeclasTest, TheMarkLandsWhereSqlitesLibraryPlacesTheError) {
    ConectarSqlite();
    auto* editor = static_cast<EditorSql*>(frm->memSQL);
    const struct {
        QString texto;
        QString antesDelError;  // the text before the mark: the mark starts after its last character
        QString marcado;
        bool script;
    } casos[] = {
        {"select id, nombre from clientes where id > 3 order id",
         "select id, nombre from clientes where id > 3 order ", "id", false},
        {"select id from clientes where nombre = 'Montevideo' and and id > 3",
         "select id from clientes where nombre = 'Montevideo' and ", "and", false},
        {"select descripción, 'ñandú €' from clientes where id > 3 order id",
         "select descripción, 'ñandú €' from clientes where id > 3 order ", "id", false},
        {"select 1;\nselect 'José' as ñ, id from clientes\n  where id > 3 order id;\nselect 3",
         "select 1;\nselect 'José' as ñ, id from clientes\n  where id > 3 order ", "id", true},
    };
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso.texto.toStdString());
        interfazPrueba.mensajes.clear();
        Escribir(caso.texto);
        if (caso.script) {
            Cursor(0);
            Pulsar(Qt::Key_F5);
        } else {
            Cursor(Posicion("where"));
            Pulsar(Qt::Key_Return, Qt::ControlModifier);
            ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
        }
        ASSERT_TRUE(editor->HayMarcaError());
        EXPECT_EQ(frm->memSQL->textCursor().position(), caso.antesDelError.size());
        const QList<QTextEdit::ExtraSelection> marcas = editor->extraSelections();
        ASSERT_EQ(marcas.size(), 1);
        EXPECT_EQ(marcas[0].cursor.selectedText(), caso.marcado);
        EXPECT_EQ(Editor(), caso.texto);
    }
}

TEST_F(TeclasTest, TheEditorColoursByTheSplittersReadingAndReadsLikeAnEditor) {
    auto* editor = static_cast<EditorSql*>(frm->memSQL);
    Escribir("select 'a;\nb', \"n\" -- c\nfrom t /* x\ny */ where a = 12;\nDELIMITER //\n$$ a; $$");
    const auto clase = [&](int linea, int columna) {
        return ColoresSql::ClaseEn(frm->memSQL->document()->findBlockByNumber(linea), columna);
    };
    EXPECT_EQ(clase(0, 0), ColoresSql::Clave);
    EXPECT_EQ(clase(0, 8), ColoresSql::Literal);
    EXPECT_EQ(clase(1, 0), ColoresSql::Literal);  // the literal goes on on the next line
    EXPECT_EQ(clase(1, 4), ColoresSql::Nombre);
    EXPECT_EQ(clase(1, 9), ColoresSql::Comentario);
    EXPECT_EQ(clase(2, 9), ColoresSql::Comentario);
    EXPECT_EQ(clase(3, 0), ColoresSql::Comentario);
    EXPECT_EQ(clase(3, 16), ColoresSql::Numero);
    EXPECT_EQ(clase(4, 0), ColoresSql::Directiva);
    EXPECT_EQ(clase(5, 0), ColoresSql::Dolar);  // no engine known: dollar quotes count
    // Typing a quote at the start colours what follows as a literal, down the lines.
    Cursor(0);
    QTest::keyClick(frm->memSQL, Qt::Key_Apostrophe);
    EXPECT_EQ(clase(0, 3), ColoresSql::Literal);
    EXPECT_EQ(clase(0, 9), ColoresSql::Texto);
    EXPECT_EQ(clase(1, 0), ColoresSql::Texto);
    EXPECT_EQ(clase(1, 1), ColoresSql::Literal);  // the quote that closed now opens
    EXPECT_EQ(clase(1, 4), ColoresSql::Literal);
    // The rules follow the engine: on SQLite there is no dollar quote.
    editor->SetDialecto(Dialecto::Sqlite);
    EXPECT_NE(clase(5, 0), ColoresSql::Dolar);
    // PostgreSQL with backslashes in literals (standard_conforming_strings off): a U&'...'
    // literal takes none, so what follows it is statement text, as the splitter reads it.
    Escribir("SELECT U&' \\' UESCAPE '!' AS \"tricky\";\nSELECT 'a\\'; b';");
    editor->SetDialecto(Dialecto::PostgreSql, true);
    EXPECT_NE(clase(0, 15), ColoresSql::Literal);  // UESCAPE
    EXPECT_EQ(clase(0, 31), ColoresSql::Nombre);   // "tricky"
    EXPECT_EQ(clase(1, 12), ColoresSql::Literal);  // ; b

    // Fixed-width font (put in after the first paint), tabs of four characters, line numbers, zoom.
    frm->show();
    QTRY_VERIFY(QFontInfo(editor->font()).fixedPitch());
    const QFontMetricsF metricas(editor->font());
    EXPECT_NEAR(editor->tabStopDistance(), 4 * metricas.horizontalAdvance(' '), 0.01);
    EXPECT_GT(editor->AnchoMargen(), 0);
    const int antes = editor->font().pointSize();
    Pulsar(Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_GT(editor->font().pointSize(), antes);
    Pulsar(Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(editor->font().pointSize(), antes);
    // The raw text: no character changed (a non-breaking space stays one).
    Escribir(QString("a") + QChar(0xA0) + "b\nc");
    EXPECT_EQ(editor->TextoCrudo(), QString("a") + QChar(0xA0) + "b\nc");
    // Kept once taken, and never stale: a key, an undo and a replace each show at once.
    editor->moveCursor(QTextCursor::End);
    Pulsar(Qt::Key_X);
    EXPECT_EQ(editor->TextoCrudo(), QString("a") + QChar(0xA0) + "b\ncx");
    Pulsar(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(editor->TextoCrudo(), QString("a") + QChar(0xA0) + "b\nc");
    editor->ReemplazarTexto("otro");
    EXPECT_EQ(editor->TextoCrudo(), "otro");
    EXPECT_EQ(frm->memSQL->accessibleName(), "Editor SQL");
}

TEST_F(TeclasTest, FindAndReplaceBar) {
    Escribir("select a from t;\nSELECT b from t;\nselect c");
    BarraBuscar* barra = frm->Buscador();
    Pulsar(Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(barra->isVisibleTo(frm.get()));
    EXPECT_FALSE(barra->Reemplazo()->isVisibleTo(frm.get()));
    barra->Texto()->setText("select");
    Cursor(0);
    ASSERT_TRUE(barra->Siguiente());
    EXPECT_EQ(frm->memSQL->textCursor().selectionStart(), 0);
    Pulsar(Qt::Key_F3);
    EXPECT_EQ(frm->memSQL->textCursor().selectionStart(), Posicion("SELECT"));
    Pulsar(Qt::Key_F3);
    EXPECT_EQ(frm->memSQL->textCursor().selectionStart(), Posicion("select c"));
    Pulsar(Qt::Key_F3);  // around the end, to the start
    EXPECT_EQ(frm->memSQL->textCursor().selectionStart(), 0);
    Pulsar(Qt::Key_F3, Qt::ShiftModifier);  // back around the start, to the end
    EXPECT_EQ(frm->memSQL->textCursor().selectionStart(), Posicion("select c"));
    barra->Mayusculas()->setChecked(true);
    barra->Texto()->setText("SELECT");
    Cursor(Posicion("SELECT") + 1);
    ASSERT_TRUE(barra->Siguiente());  // the one in capitals, around the end
    EXPECT_EQ(frm->memSQL->textCursor().selectionStart(), Posicion("SELECT"));
    barra->Texto()->setText("nada");
    EXPECT_FALSE(barra->Siguiente());
    EXPECT_EQ(barra->Aviso(), "No se encontró");

    Pulsar(Qt::Key_H, Qt::ControlModifier);
    EXPECT_TRUE(barra->Reemplazo()->isVisibleTo(frm.get()));
    barra->Mayusculas()->setChecked(false);
    barra->Texto()->setText("from t");
    barra->Reemplazo()->setText("from u");
    EXPECT_EQ(barra->ReemplazarTodo(), 2);
    EXPECT_EQ(Editor(), "select a from u;\nSELECT b from u;\nselect c");
    Pulsar(Qt::Key_Z, Qt::ControlModifier);  // one step
    EXPECT_EQ(Editor(), "select a from t;\nSELECT b from t;\nselect c");
}

// Find moves as the text is typed, as peers' find bars do, and Esc closes the bar wherever the
// focus is: in the bar or back in the editor.
TEST_F(TeclasTest, FindMovesAsTheTextIsTypedAndEscInTheEditorClosesTheBar) {
    Escribir("select nombre from clientes;\nselect nada from notas");
    Cursor(0);
    Pulsar(Qt::Key_F, Qt::ControlModifier);
    BarraBuscar* barra = frm->Buscador();
    struct Paso {
        int tecla;
        const char* hallado;  // where the selection then starts; nullptr: nothing found
    };
    const Paso pasos[] = {{Qt::Key_N, "nombre"}, {Qt::Key_O, "nombre"},        {Qt::Key_T, "notas"},
                          {Qt::Key_X, nullptr},  {Qt::Key_Backspace, "notas"}, {Qt::Key_Backspace, "notas"}};
    QString escrito;
    for (const Paso& paso : pasos) {
        QTest::keyClick(barra->Texto(), static_cast<Qt::Key>(paso.tecla));
        escrito = barra->Texto()->text();
        const QTextCursor cursor = frm->memSQL->textCursor();
        if (paso.hallado) {
            EXPECT_EQ(cursor.selectionStart(), Posicion(paso.hallado)) << escrito.toStdString();
            EXPECT_EQ(cursor.selectedText(), escrito);
            EXPECT_EQ(barra->Aviso(), "");
        } else {
            EXPECT_EQ(barra->Aviso(), "No se encontró") << escrito.toStdString();
        }
    }

    frm->memSQL->setFocus();
    Pulsar(Qt::Key_Escape);
    EXPECT_FALSE(barra->isVisibleTo(frm.get()));
    EXPECT_EQ(Editor(), "select nombre from clientes;\nselect nada from notas");
    Pulsar(Qt::Key_F, Qt::ControlModifier);
    ASSERT_TRUE(barra->isVisibleTo(frm.get()));
    QTest::keyClick(barra->Texto(), Qt::Key_Escape);
    EXPECT_FALSE(barra->isVisibleTo(frm.get()));
}
