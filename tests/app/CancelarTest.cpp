// The window during a long run: it keeps repainting and resizing, shows that the run goes on
// with its time and progress, drops the user's clicks and keys, and takes Esc as a cancel.
// On SQLite through its ODBC driver, with statements that would run for minutes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "Apoyo.h"
#include "platform/db/Ado.h"
#include "platform/db/Odbc.h"

namespace {

const char* const kEjecutando = "Ejecutando... (Esc para cancelar)";
// A statement that keeps the engine busy for minutes. Not a plain select: SQLite files are read
// a row at a time, so a select runs only as far as its rows are fetched.
const char* const kLarga =
    "create table larga as with recursive c(x) as (select 1 union all select x + 1 from c where x < "
    "1000000000) select count(*) as n from c";

bool EsTiempo(const QString& texto, bool conMilisegundos) {
    static const QRegularExpression corto("^\\d\\d\\D\\d\\d\\D\\d\\d$");
    static const QRegularExpression largo("^\\d\\d\\D\\d\\d\\D\\d\\d\\.\\d\\d\\d$");
    return (conMilisegundos ? largo : corto).match(texto).hasMatch();
}

// Counts the paint events an object receives.
class ContadorPintura : public QObject {
public:
    int veces = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++veces;
        return false;
    }
};

class CancelarTest : public VentanaPrueba {
protected:
    // A precise timer: a coarse one may fire 5 % early, which can swap two steps a few hundred
    // milliseconds apart.
    void Despues(int ms, std::function<void()> accion) {
        QTimer::singleShot(ms, Qt::PreciseTimer, frm.get(), std::move(accion));
    }
    void Esc() { QTest::keyClick(frm.get(), Qt::Key_Escape); }
};

TEST_F(CancelarTest, StatementShowsItsTimeWhileRunningAndEscCancelsIt) {
    ConectarSqlite();
    frm->SetPanelTexto(1, "marca");
    Escribir(kLarga);
    QString durante0, durante1, durante2;
    interfaz::Cursor cursor{};
    Despues(1300, [&] {
        durante0 = frm->PanelTexto(0);
        durante1 = frm->PanelTexto(1);
        durante2 = frm->PanelTexto(2);
        cursor = interfazPrueba.cursor;
        Esc();
    });
    frm->btnExec->click();
    EXPECT_EQ(durante0, kEjecutando);
    EXPECT_TRUE(EsTiempo(durante1, false)) << durante1.toStdString();
    EXPECT_TRUE(durante1.endsWith("01")) << durante1.toStdString();
    EXPECT_EQ(durante2, "");
    EXPECT_EQ(cursor, interfaz::Cursor::HourGlass);
    // A cancelled statement: the cancel's text, the time of the last success kept.
    EXPECT_EQ(frm->PanelTexto(0).toStdString(), ado::kCancelledText);
    EXPECT_EQ(frm->PanelTexto(1), "marca");
    EXPECT_EQ(frm->PanelTexto(2), "");
    EXPECT_EQ(interfazPrueba.cursor, interfaz::Cursor::Default);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    // The history is saved as after any run.
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray(kLarga) + "\r\n");

    // The window goes on as before.
    Escribir("select count(*) from clientes");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "3");
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
}

// Esc during a select's open (SQLite counts for minutes before its first row): panel 0 says
// the cancel in the program's words, not SQLite's own "interrupted".
TEST_F(CancelarTest, EscDuringASelectsOpenSaysTheCancelText) {
    ConectarSqlite();
    Escribir(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000000)\n"
        "select count(*) from c");
    Despues(1000, [&] { Esc(); });
    frm->btnBusca->click();
    EXPECT_EQ(frm->PanelTexto(0).toStdString(), ado::kCancelledText);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(interfazPrueba.cursor, interfaz::Cursor::Default);
}

TEST_F(CancelarTest, SelectCancelledWhileFillingKeepsItsRowsAndShowsNoMessage) {
    const QString base = Ruta("filas.db");
    EjecutarEnSqlite(base, {"create table vieja (a integer)"});
    // The driver reads a row at a time (StepAPI), so the rows come while the list fills.
    const std::string cadena = "Driver={SQLite3};Database=" + base.toStdString() + ";StepAPI=1;";
    frm->ConectarBase(cadena, cadena);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Escribir("select 1 as vieja");
    frm->btnBusca->click();
    ASSERT_EQ(Encabezados(), (std::vector<std::string>{"VIEJA"}));

    Escribir(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 1000000000)\n"
        "select x, 'fila ' || x as texto from c");
    // Panel 2 still counts the select before ("1 filas") until the run shows its own count:
    // the cancel waits for that, not for the old text.
    const QString antes = frm->PanelTexto(2);
    QString progreso;
    Cuando([&] { return frm->PanelTexto(2).endsWith(" filas") && frm->PanelTexto(2) != antes; },
           [&] {
               progreso = frm->PanelTexto(2);
               Esc();
           });
    frm->btnBusca->click();
    EXPECT_TRUE(QRegularExpression("^\\d+ filas$").match(progreso).hasMatch()) << progreso.toStdString();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(frm->PanelTexto(0).toStdString(), ado::kCancelledText);
    EXPECT_TRUE(EsTiempo(frm->PanelTexto(1), true)) << frm->PanelTexto(1).toStdString();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"X", "TEXTO"}));
    const int filas = frm->Resultados().rowCount();
    EXPECT_GT(filas, 0);
    // Panel 2 counts the rows kept.
    EXPECT_EQ(frm->PanelTexto(2), QLocale().toString(filas) + " filas");
    EXPECT_EQ(Celda(static_cast<std::size_t>(filas - 1), 1), "fila " + std::to_string(filas));
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(frm->cantConsultas, 2);
}

TEST_F(CancelarTest, ScriptCancelledMidWayShowsTheRowsOfWhatRan) {
    const QString base = ConectarSqlite();
    Escribir(QString("create table t (x integer);\ninsert into t values (1);\n%1;\ninsert into t values (2)")
                 .arg(kLarga));
    QString progreso;
    Cuando([&] { return frm->PanelTexto(2) == "Sentencia 3 de 4"; },
           [&] {
               progreso = frm->PanelTexto(2);
               Esc();
           });
    frm->ToolButton2->click();
    EXPECT_EQ(progreso, "Sentencia 3 de 4");
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"Resultado", "Mensaje", "Sentencia"}));
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    EXPECT_EQ(Celda(0, 0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(Celda(1, 0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(Celda(2, 0), "Error");
    EXPECT_FALSE(Celda(2, 1).empty());
    // The script does not use panels 0 and 1: they show what they showed before. Panel 2
    // counts the statements that ran.
    EXPECT_EQ(frm->PanelTexto(0), "");
    EXPECT_EQ(frm->PanelTexto(1), "");
    EXPECT_EQ(frm->PanelTexto(2), "3 sentencias, 1 con error");
    EXPECT_EQ(Editor(), "");

    Escribir("select x from t");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "1");
}

TEST_F(CancelarTest, ClicksAndKeysDuringARunAreDroppedNotQueued) {
    ConectarSqlite();
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    Escribir(kLarga);
    Despues(700, [&] {
        QTest::mouseClick(frm->btnBusca, Qt::LeftButton);
        QTest::mouseClick(frm->ToolButton2, Qt::LeftButton);
        QTest::keyClicks(frm->memSQL, "xyz");
        Esc();
    });
    frm->btnExec->click();
    QCoreApplication::processEvents();
    QTest::qWait(50);
    // Only the statement ran: no select, no script, no text typed into the stored history.
    EXPECT_EQ(frm->cantConsultas, 1);
    EXPECT_EQ(frm->Resultados().columnCount(), 0);
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray(kLarga) + "\r\n");
    EXPECT_FALSE(QFile::exists(Ruta("Cons1.sql")));
}

TEST_F(CancelarTest, TheWindowRepaintsAndResizesDuringAFourSecondStatement) {
    ConectarSqlite();
    frm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    auto* tiempo = frm->sb->findChild<QLabel*>("sbPanel1");
    ASSERT_TRUE(tiempo);
    ContadorPintura contador;
    tiempo->installEventFilter(&contador);
    const int anchoAntes = frm->lvResultados->width();
    int anchoDurante = 0, pinturasA1 = 0;
    QStringList tiempos;
    Despues(1000, [&] {
        pinturasA1 = contador.veces;
        frm->resize(frm->width() + 200, frm->height() + 100);
    });
    for (int ms : {1200, 2500, 3800}) Despues(ms, [&] { tiempos << frm->PanelTexto(1); });
    Despues(1500, [&] { anchoDurante = frm->lvResultados->width(); });
    Despues(4000, [&] { Esc(); });
    Escribir(kLarga);
    frm->btnExec->click();
    tiempo->removeEventFilter(&contador);
    EXPECT_GT(pinturasA1, 0);
    EXPECT_GT(contador.veces, pinturasA1 + 1) << "the elapsed time is repainted as it changes";
    EXPECT_EQ(anchoDurante, anchoAntes + 200);
    ASSERT_EQ(tiempos.size(), 3);
    // The elapsed time goes on while the statement runs (a busy machine may be late by a tick).
    for (const QString& t : tiempos) EXPECT_TRUE(EsTiempo(t, false)) << t.toStdString();
    EXPECT_LT(tiempos[0], tiempos[1]);
    EXPECT_LT(tiempos[1], tiempos[2]);
    EXPECT_NE(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
}

TEST_F(CancelarTest, ClosingDuringARunCancelsItAndDeletesTheHistory) {
    ConectarSqlite();
    frm->show();
    Escribir("create table z (x integer)");
    frm->btnExec->click();
    ASSERT_TRUE(QFile::exists(Ruta("Cons0.sql")));
    Escribir(kLarga);
    bool enCurso = false;
    Despues(700, [&] {
        enCurso = frm->EnEjecucion();
        frm->close();
    });
    frm->btnExec->click();
    EXPECT_TRUE(enCurso);
    EXPECT_FALSE(frm->isVisible());
    EXPECT_FALSE(frm->EnEjecucion());
    EXPECT_FALSE(QFile::exists(Ruta("Cons0.sql")));
    EXPECT_FALSE(QFile::exists(Ruta("Cons1.sql")));
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(CancelarTest, EscWithNothingRunningDoesNothing) {
    ConectarSqlite();
    Esc();
    Esc();
    Escribir("insert into clientes (id) values (10)");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    Escribir("select id from clientes where id = 10");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
}

TEST_F(CancelarTest, AServerThatNeverAnswersHoldsTheAttemptNotTheWindow) {
    if (!odbc::DriverRegistered("PostgreSQL Unicode"))
        GTEST_SKIP() << "PostgreSQL's ODBC driver is not installed";
    // A server that takes the connection and then says nothing.
    const int escucha = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(escucha, 0);
    sockaddr_in direccion{};
    direccion.sin_family = AF_INET;
    direccion.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::bind(escucha, reinterpret_cast<sockaddr*>(&direccion), sizeof direccion), 0);
    ASSERT_EQ(::listen(escucha, 8), 0);
    socklen_t largo = sizeof direccion;
    ::getsockname(escucha, reinterpret_cast<sockaddr*>(&direccion), &largo);
    const int puerto = ntohs(direccion.sin_port);

    int vueltas = 0;
    bool conectando = false;
    QTimer reloj;
    QObject::connect(&reloj, &QTimer::timeout, [&] {
        ++vueltas;
        conectando = conectando || frm->EnEjecucion();
    });
    reloj.start(100);
    // PostgreSQL's driver, as a data source's string names it.
    const std::string cadena = "Driver={PostgreSQL Unicode};Server=127.0.0.1;Port=" + std::to_string(puerto) +
                               ";Database=b;Uid=u;Pwd=p;";
    frm->ConectarBase(cadena, cadena);
    reloj.stop();
    ::close(escucha);
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    // The window's own loop went on while the driver waited for the server.
    EXPECT_TRUE(conectando);
    EXPECT_GT(vueltas, 20);
}

}  // namespace
