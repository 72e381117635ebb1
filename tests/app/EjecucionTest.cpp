#include <QElapsedTimer>
#include <QLocale>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

#include "Apoyo.h"

using EjecucionTest = VentanaPrueba;

namespace {
bool EsTiempo(const QString& texto, bool conMilisegundos) {
    static const QRegularExpression corto("^\\d\\d\\D\\d\\d\\D\\d\\d$");
    static const QRegularExpression largo("^\\d\\d\\D\\d\\d\\D\\d\\d\\.\\d\\d\\d$");
    return (conMilisegundos ? largo : corto).match(texto).hasMatch();
}

// The program's locale for one test (the user's, as the system gives it), put back after it.
class LocaleDePrueba {
public:
    explicit LocaleDePrueba(const QLocale& locale) { QLocale::setDefault(locale); }
    ~LocaleDePrueba() { QLocale::setDefault(antes_); }

private:
    QLocale antes_;
};

// A count of five digits or more as Spain writes it: groups of three, apart by full stops.
QString Agrupado(long long n) {
    QString texto = QString::number(n);
    for (qsizetype corte = texto.size() - 3; corte > 0; corte -= 3) texto.insert(corte, u'.');
    return texto;
}
// The count a panel's text begins with, its full stops left out; -1 when it begins with none.
long long CuentaDe(const QString& texto) {
    const QRegularExpressionMatch m = QRegularExpression("^([\\d.]+) ").match(texto);
    return m.hasMatch() ? m.captured(1).remove(u'.').toLongLong() : -1;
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

// Panel 2 in a Spanish locale: the noun agrees with the number, whichever command or key ran;
// a count while the rows are read and the count once they are listed group their digits alike.
TEST_F(EjecucionTest, PanelTwoSpeaksSpanishGrammarAndGroupsEveryCountAlike) {
    const LocaleDePrueba espanol(QLocale(QLocale::Spanish, QLocale::Spain));
    ConectarSqlite();
    struct Caso {
        const char* sql;
        QToolButton* boton;  // nullptr: the key in the editor
        const char* panel2;
        Qt::Key tecla = Qt::Key_Return;  // with Ctrl; F5 alone
    };
    const Caso casos[] = {
        {"update clientes set nombre = 'x' where id = 1", frm->btnExec, "1 fila afectada"},
        {"update clientes set nombre = 'x' where id > 100", frm->btnExec, "0 filas afectadas"},
        {"update clientes set nombre = 'y' where id < 3", frm->btnExec, "2 filas afectadas"},
        {"select id from clientes where id = 1", frm->btnBusca, "1 fila"},
        {"select id from clientes where id > 100", frm->btnBusca, "0 filas"},
        {"select id from clientes", frm->btnBusca, "3 filas"},
        {"select 1", frm->ToolButton2, "1 sentencia, 0 con error"},
        {"select 1;\nselect * from no_existe", frm->ToolButton2, "2 sentencias, 1 con error"},
        {"select id from clientes where id = 2", nullptr, "1 fila"},
        {"delete from clientes where id = 3", nullptr, "1 fila afectada"},
        {"select 1;\nselect 2;", nullptr, "2 sentencias, 0 con error", Qt::Key_F5},
    };
    for (const Caso& c : casos) {
        Escribir(c.sql);
        if (c.boton)
            c.boton->click();
        else
            QTest::keyClick(frm->memSQL, c.tecla,
                            c.tecla == Qt::Key_F5 ? Qt::NoModifier : Qt::ControlModifier);
        EXPECT_EQ(frm->PanelTexto(2).toStdString(), c.panel2) << c.sql;
    }
    EXPECT_EQ(interfazPrueba.mensajes.size(), 0u);

    // Millions of rows: the running count is taken once it has passed a million, then Esc.
    Escribir(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000000)\n"
        "select x from c");
    QString durante;
    Cuando([&] { return frm->PanelTexto(2).endsWith(" filas") && CuentaDe(frm->PanelTexto(2)) >= 1000000; },
           [&] {
               durante = frm->PanelTexto(2);
               QTest::keyClick(frm.get(), Qt::Key_Escape);
           });
    frm->btnBusca->click();
    EXPECT_EQ(durante, Agrupado(CuentaDe(durante)) + " filas");
    const long long filas = frm->Resultados().rowCount();
    EXPECT_GE(filas, CuentaDe(durante));
    EXPECT_TRUE(frm->PanelTexto(2).startsWith(Agrupado(filas) + " filas en "))
        << frm->PanelTexto(2).toStdString();
}

// A big select: panel 1 times its open, as always; panel 2 tells how long its rows took to
// read, in seconds as the locale writes them, so that the whole time of the run is told.
TEST_F(EjecucionTest, ABigSelectTellsTheTimeItsRowsTookBesideTheTimeOfItsOpen) {
    const LocaleDePrueba espanol(QLocale(QLocale::Spanish, QLocale::Spain));
    ConectarSqlite();
    Escribir(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000)\n"
        "select x, 'fila ' || x from c");
    QElapsedTimer reloj;
    reloj.start();
    frm->btnBusca->click();
    const double total = static_cast<double>(reloj.elapsed()) / 1000.0;
    ASSERT_EQ(frm->Resultados().rowCount(), 1000000);
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    const QString abrir = frm->PanelTexto(1);
    ASSERT_TRUE(EsTiempo(abrir, true)) << abrir.toStdString();
    const QRegularExpressionMatch m =
        QRegularExpression("^1\\.000\\.000 filas en (\\d+),(\\d) s$").match(frm->PanelTexto(2));
    ASSERT_TRUE(m.hasMatch()) << frm->PanelTexto(2).toStdString();
    const double llenado = m.captured(1).toDouble() + m.captured(2).toDouble() / 10.0;
    // The rows' time is most of the run and no more than it; the open is a moment of it.
    EXPECT_LE(llenado, total + 0.05);
    EXPECT_GE(llenado, total / 2) << total;
    EXPECT_LT(abrir.right(3).toDouble() / 1000.0 + abrir.mid(6, 2).toDouble(), llenado)
        << abrir.toStdString();
}
