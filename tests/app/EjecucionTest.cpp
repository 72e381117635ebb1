#include <QRegularExpression>
#include <QToolButton>

#include "Apoyo.h"

using EjecucionTest = VentanaPrueba;

namespace {
bool EsTiempo(const QString& texto, bool conMilisegundos) {
    static const QRegularExpression corto("^\\d\\d\\D\\d\\d\\D\\d\\d$");
    static const QRegularExpression largo("^\\d\\d\\D\\d\\d\\D\\d\\d\\.\\d\\d\\d$");
    return (conMilisegundos ? largo : corto).match(texto).hasMatch();
}
}  // namespace

TEST_F(EjecucionTest, NothingHappensWhileNotConnected) {
    // Disconnected (0) and after a failed attempt (1).
    for (int intento = 0; intento < 2; ++intento) {
        if (intento == 1) Conectar(Ruta("no-existe.mdb"));
        for (QToolButton* boton : {frm->btnExec, frm->btnBusca, frm->ToolButton2}) {
            Escribir("select 1");
            boton->click();
            EXPECT_EQ(Editor(), "select 1");
            EXPECT_EQ(frm->cantConsultas, 0);
            EXPECT_EQ(frm->PanelTexto(0), "");
            EXPECT_EQ(frm->Resultados().columnCount(), 0);
        }
    }
    EXPECT_FALSE(QFile::exists(Ruta("Cons0.sql")));
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(EjecucionTest, StatementReportsOutcomeTimeAndStoresTheText) {
    const QString base = ConectarSqlite();
    Escribir("insert into clientes (id, nombre)\nvalues (4, 'Lía')");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_TRUE(EsTiempo(frm->PanelTexto(1), false)) << frm->PanelTexto(1).toStdString();
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")),
              QByteArray("insert into clientes (id, nombre)\r\nvalues (4, 'Lía')\r\n"));

    // A failing statement shows the driver's text; the time of the last success stays.
    frm->SetPanelTexto(1, "marca");
    Escribir("insert into no_existe values (1)");
    frm->btnExec->click();
    EXPECT_NE(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_TRUE(frm->PanelTexto(0).contains("no_existe")) << frm->PanelTexto(0).toStdString();
    EXPECT_EQ(frm->PanelTexto(1), "marca");
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(LeerArchivo(Ruta("Cons1.sql")), QByteArray("insert into no_existe values (1)\r\n"));

    // An empty editor is sent too; whatever the driver says is reported, and it is stored.
    frm->btnExec->click();
    EXPECT_EQ(LeerArchivo(Ruta("Cons2.sql")), QByteArray());
    EXPECT_EQ(frm->cantConsultas, 3);

    Escribir("select nombre from clientes where id = 4");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "Lía");
}

TEST_F(EjecucionTest, SelectFillsTheListWithUpperCasedHeadersAndTexts) {
    ConectarSqlite();
    Escribir("select id, nombre, Fecha_alta, descripción from clientes order by id");
    frm->btnBusca->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_TRUE(EsTiempo(frm->PanelTexto(1), true)) << frm->PanelTexto(1).toStdString();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"ID", "NOMBRE", "FECHA_ALTA", "DESCRIPCIóN"}));
    for (int c = 0; c < 4; ++c) EXPECT_EQ(frm->Resultados().Tabla().Column(c).width, 100);
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    const TablaResultados& t = frm->Resultados().Tabla();
    EXPECT_EQ(t.Caption(0), "1");
    EXPECT_EQ(t.SubItemCount(0), 3);
    EXPECT_EQ(Celda(1, 1), "José");
    EXPECT_EQ(Celda(1, 2), "");  // NULL
    EXPECT_EQ(Celda(1, 3), "acción");
    EXPECT_EQ(Celda(2, 1), "");
    EXPECT_EQ(t.SubItemCount(2), 3);  // a row of NULLs still has every cell
    EXPECT_EQ(Editor(), "");
    EXPECT_TRUE(QFile::exists(Ruta("Cons0.sql")));
    // What the view shows comes from the same store.
    EXPECT_EQ(frm->Resultados().data(frm->Resultados().index(1, 3)).toString(), "acción");
    EXPECT_EQ(frm->Resultados().headerData(3, Qt::Horizontal).toString(), "DESCRIPCIóN");

    // A second select with fewer fields replaces columns and rows.
    Escribir("select nombre from clientes where id = 1");
    frm->btnBusca->click();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"NOMBRE"}));
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(frm->Resultados().Tabla().SubItemCount(0), 0);

    // No records: the columns are rebuilt, no rows.
    Escribir("select id, nombre from clientes where id > 100");
    frm->btnBusca->click();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"ID", "NOMBRE"}));
    EXPECT_EQ(frm->Resultados().rowCount(), 0);
}

TEST_F(EjecucionTest, FailedSelectShowsOneMessageKeepsTheListAndStillStoresTheText) {
    ConectarSqlite();
    Escribir("select id from clientes");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    const QString tiempo = frm->PanelTexto(1);

    for (const char* sql : {"select * from no_existe", "create table nueva (x integer)"}) {
        interfazPrueba.mensajes.clear();
        Escribir(sql);
        frm->btnBusca->click();
        ASSERT_EQ(interfazPrueba.mensajes.size(), 1u) << sql;
        EXPECT_FALSE(interfazPrueba.mensajes[0].empty());
        EXPECT_EQ(frm->Resultados().rowCount(), 3) << sql;
        EXPECT_EQ(Encabezados(), (std::vector<std::string>{"ID"}));
        EXPECT_EQ(frm->PanelTexto(1), tiempo);
        EXPECT_EQ(Editor(), "");
    }
    EXPECT_EQ(frm->cantConsultas, 3);
}

TEST_F(EjecucionTest, ScriptGivesOneRowPerStatementAndGoesOnAfterAnError) {
    ConectarSqlite();
    Escribir(
        "create table s (x integer, nombre_largo text);\n"
        "insert into s values (1, 'a;b');;\n"
        "insert into no_existe values (2);\n"
        "\tinsert into s\n\tvalues (3, 'tab')\n;"
        "  ;\n");
    frm->ToolButton2->click();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"Resultado", "Mensaje", "Sentencia"}));
    EXPECT_EQ(frm->Resultados().Tabla().Column(0).width, 200);
    EXPECT_EQ(frm->Resultados().Tabla().Column(1).width, 800);
    ASSERT_EQ(frm->Resultados().rowCount(), 4);
    for (std::size_t fila : {0u, 1u, 3u}) {
        EXPECT_EQ(Celda(fila, 0), "Consulta Ejecutada correctamente") << fila;
        EXPECT_EQ(Celda(fila, 1), "OK: 00:00:00") << fila;
    }
    EXPECT_EQ(Celda(2, 0), "Error");
    EXPECT_NE(Celda(2, 1).find("no_existe"), std::string::npos) << Celda(2, 1);
    // The third column says which statement: the line it starts on, and its first line.
    EXPECT_EQ(frm->Resultados().Tabla().Column(2).width, 400);
    EXPECT_EQ(Celda(0, 2), "1: create table s (x integer, nombre_largo text)");
    EXPECT_EQ(Celda(1, 2), "2: insert into s values (1, 'a;b')");
    EXPECT_EQ(Celda(2, 2), "3: insert into no_existe values (2)");
    EXPECT_EQ(Celda(3, 2), "4: insert into s");
    EXPECT_EQ(Editor(), "");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());

    Escribir("select x, nombre_largo from s order by x");
    frm->btnBusca->click();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"X", "NOMBRE_LARGO"}));
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Celda(0, 1), "a;b");
    EXPECT_EQ(Celda(1, 1), "tab");

    // An empty script: the two headers, no rows, and the history still saved.
    frm->ToolButton2->click();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"Resultado", "Mensaje", "Sentencia"}));
    EXPECT_EQ(frm->Resultados().rowCount(), 0);
    EXPECT_EQ(frm->cantConsultas, 3);
}

TEST_F(EjecucionTest, QuotedStatementCarriesItsSemicolons) {
    ConectarSqlite();
    Escribir("\"insert into clientes (id, nombre) values (9, 'x;\"\"y')\";select 1");
    frm->ToolButton2->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Celda(0, 0), "Consulta Ejecutada correctamente");
    Escribir("select nombre from clientes where id = 9");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "x;\"y");
}

TEST_F(EjecucionTest, ManyColumnsLongValuesBinaryAndNonAscii) {
    const QString base = Ruta("ancha.db");
    std::string crear = "create table ancha (", valores = "insert into ancha values (";
    for (int c = 0; c < 300; ++c) {
        crear += (c ? ", c" : "c") + std::to_string(c) + " text";
        valores += (c ? ", '" : "'") + std::to_string(c) + "'";
    }
    EjecutarEnSqlite(
        base, {crear + ")", valores + ")", "create table b (id integer, dato blob, largo text)",
               "insert into b values (1, x'00FF10', replace(hex(zeroblob(100000)), '0', 'x') || '✓')"});
    Conectar(base);
    Escribir("select * from ancha");
    frm->btnBusca->click();
    EXPECT_EQ(frm->Resultados().columnCount(), 300);
    EXPECT_EQ(Celda(0, 299), "299");
    Escribir("select id, dato, largo from b");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_FALSE(Celda(0, 1).empty());
    EXPECT_EQ(Celda(0, 2).size(), 200000u + std::string("✓").size());
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// What the editor holds reaches the database as typed, by each of the three commands: line
// breaks as line feeds (not the CR LF of the history files) and no-break spaces as they are;
// the history keeps them too.
TEST_F(EjecucionTest, TheEditorsTextReachesTheDatabaseAsTyped) {
    ConectarSqlite();
    const QString nbsp(QChar(0x00A0));
    Escribir("insert into clientes (id, nombre)\nvalues (7, 'a\nb" + nbsp + "c')");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")),
              QByteArray("insert into clientes (id, nombre)\r\nvalues (7, 'a\r\nb\xC2\xA0"
                         "c')\r\n"));
    Escribir(
        "insert into clientes (id, nombre) values (8, 'd\ne');\nupdate clientes\nset nombre = nombre || "
        "'\n'\nwhere id = 8;");
    frm->ToolButton2->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Celda(1, 0), "Consulta Ejecutada correctamente");

    Escribir("select nombre, length(nombre), instr(nombre, char(13))\nfrom clientes\nwhere nombre = 'a\nb" +
             nbsp + "c' or id = 8 order by id");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    EXPECT_EQ(Celda(0, 0),
              "a\nb\xC2\xA0"
              "c");
    EXPECT_EQ(Celda(0, 1), "5");
    EXPECT_EQ(Celda(0, 2), "0");
    EXPECT_EQ(Celda(1, 0), "d\ne\n");
    EXPECT_EQ(Celda(1, 2), "0");
}

// A command that ends without a new outcome puts panel 0 back whole: a text of several lines
// keeps its tool tip.
TEST_F(EjecucionTest, PanelZeroKeepsAWholeTextOfSeveralLinesAcrossAnotherCommand) {
    ConectarSqlite();
    frm->SetPanelTexto(0, "primera línea\nsegunda línea");
    Escribir("select * from no_existe");
    frm->btnBusca->click();  // fails: the message box reports it, the panel keeps its text
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_EQ(Panel(0)->accessibleDescription(), "primera línea\nsegunda línea");
    EXPECT_EQ(TextoVisto(Panel(0)->toolTip()), "primera línea\nsegunda línea");
}
