// The editor's text typed and not run survives the program: it is kept in a journal in the
// window's history folder a moment after typing stops (and while typing goes on), at once
// before a run and before the window closes; a normal close removes it; a program killed
// outright gets it back at its next start, as one undo step, with a copy among the leftovers.
// The program runs in a process of its own (VentanaHija.cpp) where it is killed or signalled.
#include <signal.h>

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QProcess>
#include <QTest>
#include <QToolButton>
#include <chrono>

#include "Apoyo.h"
#include "Transacciones.h"
#include "app/ui/ventana/CarpetaHistorial.h"
#include "app/ui/ventana/DiarioEditor.h"

namespace {

using namespace std::chrono_literals;

const char* const kTextoEscrito = "select 'sin ejecutar'\nfrom t -- con eñe";

// The program in a process of its own, its output kept apart from its standard error.
class Hija {
public:
    Hija(const QString& carpeta, const QString& base, const char* modo) {
        proceso_.start(TV_VENTANA_HIJA, {carpeta, base, modo});
    }
    ~Hija() {
        if (proceso_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(proceso_.processId()), SIGKILL);
            proceso_.waitForFinished(10000);
        }
    }
    bool Esperar(const QByteArray& linea) {
        QElapsedTimer reloj;
        reloj.start();
        while (!salida_.split('\n').contains(linea) && reloj.elapsed() < 60000) {
            if (!proceso_.waitForReadyRead(200) && proceso_.state() == QProcess::NotRunning) break;
            salida_ += proceso_.readAllStandardOutput();
        }
        salida_ += proceso_.readAllStandardOutput();
        return salida_.split('\n').contains(linea);
    }
    void Senal(int senal) { ::kill(static_cast<pid_t>(proceso_.processId()), senal); }
    bool Terminado() {
        if (!proceso_.waitForFinished(30000)) return false;
        salida_ += proceso_.readAllStandardOutput();
        error_ += proceso_.readAllStandardError();
        return proceso_.exitStatus() == QProcess::NormalExit && proceso_.exitCode() == 0;
    }
    // The percent-encoded text said after `que`.
    QString Dicho(const QByteArray& que) const {
        for (const QByteArray& linea : salida_.split('\n'))
            if (linea.startsWith(que + ' '))
                return QString::fromUtf8(QByteArray::fromPercentEncoding(linea.mid(que.size() + 1)));
        return "<not said>";
    }
    const QByteArray& Salida() const { return salida_; }
    const QByteArray& Error() const { return error_; }

private:
    QProcess proceso_;
    QByteArray salida_, error_;
};

// Lets the window's loop turn until `hecho` holds or `plazo` has passed.
bool EsperarQue(const std::function<bool()>& hecho, std::chrono::milliseconds plazo) {
    QElapsedTimer reloj;
    reloj.start();
    while (!hecho()) {
        if (reloj.elapsed() > plazo.count()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

class DiarioTest : public VentanaPrueba {
protected:
    QString Diario() const { return frm->Historial().RutaDiario(); }
};

}  // namespace

TEST_F(DiarioTest, AProgramKilledAfterTypingGivesTheTextBackAtItsNextStart) {
    const QString base = Ruta("diario.db");
    EjecutarEnSqlite(base, {"create table t (x integer)"});
    const QString diario = Ruta("Diario.sql");
    {
        Hija hija(carpeta.path(), base, "escribe");
        ASSERT_TRUE(hija.Esperar("ESCRITO")) << hija.Salida().toStdString();
        // Written a moment after typing stopped, with nothing run.
        ASSERT_TRUE(EsperarQue([&] { return LeerArchivo(diario) == QByteArray(kTextoEscrito); }, 10s))
            << LeerArchivo(diario).toStdString();
        hija.Senal(SIGKILL);
        EXPECT_FALSE(hija.Terminado());
    }
    Hija hija(carpeta.path(), base, "mira");
    EXPECT_TRUE(hija.Terminado()) << hija.Salida().toStdString();
    EXPECT_EQ(hija.Dicho("EDITOR"), QString::fromUtf8(kTextoEscrito));
    EXPECT_EQ(hija.Dicho("PANEL0"), "Se recuperó el texto que no se había guardado.");
    EXPECT_EQ(hija.Dicho("DESHECHO"), "") << "one undo step leaves the editor as it started";
    // A copy with the other leftovers; the normal close left no journal.
    const QString recuperadas = CarpetaHistorial::CarpetaRecuperadas(carpeta.path()) + "/" +
                                QDate::currentDate().toString("yyyy-MM-dd");
    EXPECT_EQ(LeerArchivo(recuperadas + "/Diario.sql"), QByteArray(kTextoEscrito));
    EXPECT_FALSE(QFile::exists(diario));

    // A start after a normal close finds nothing to put back.
    Hija otra(carpeta.path(), base, "mira");
    EXPECT_TRUE(otra.Terminado()) << otra.Salida().toStdString();
    EXPECT_EQ(otra.Dicho("EDITOR"), "");
    EXPECT_EQ(otra.Dicho("PANEL0"), "");
}

TEST_F(DiarioTest, ASignalRollsTheOpenTransactionBackAndSaysSo) {
    const QString base = Ruta("diario.db");
    EjecutarEnSqlite(base, {"create table t (x integer)"});
    Hija hija(carpeta.path(), base, "transaccion");
    ASSERT_TRUE(hija.Esperar("LISTA")) << hija.Salida().toStdString();
    hija.Senal(SIGTERM);
    EXPECT_TRUE(hija.Terminado()) << hija.Error().toStdString();
    EXPECT_TRUE(hija.Error().contains("ROLLBACK")) << hija.Error().toStdString();
    ado::TADOConnection conexion;
    conexion.SetConnectionString(comun::CadenaSqlite(base.toStdString()));
    conexion.Open();
    ado::TADOQuery consulta(conexion);
    consulta.SQL.Add("select count(*) from t");
    consulta.Open();
    EXPECT_EQ(consulta.Fields(0).AsString(), "0");
}

TEST_F(DiarioTest, WrittenWhileTypingGoesOnBeforeARunAndBeforeTheCloseAsks) {
    // Typing that never stops is written all the same, within the longest wait.
    int tecleadas = 0;
    QTimer teclas;
    QObject::connect(&teclas, &QTimer::timeout, [&] {
        frm->memSQL->insertPlainText("x");
        ++tecleadas;
    });
    teclas.start(100);
    const bool escrito = EsperarQue([&] { return QFile::exists(Diario()); }, DiarioEditor::kMaximo + 3s);
    teclas.stop();
    ASSERT_TRUE(escrito);
    EXPECT_TRUE(LeerArchivo(Diario()).startsWith("xxx"));

    // Before a run: on disk at once.
    const QString base = Ruta("tx.db");
    EjecutarEnSqlite(base, {"create table tx (x integer)"});
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Escribir("begin");
    QTest::keyClick(frm->memSQL, Qt::Key_Return, Qt::ControlModifier);  // the key keeps the text
    EXPECT_EQ(LeerArchivo(Diario()), QByteArray("begin"));

    // Before the close asks about the transaction; a close cancelled keeps the journal, a
    // normal close removes it.
    Escribir("insert into tx values (1)");
    dialogos.transacciones = {RespuestaTransaccion::Cancelar};
    EXPECT_FALSE(frm->close());
    EXPECT_EQ(LeerArchivo(Diario()), QByteArray("insert into tx values (1)"));
    dialogos.transacciones = {RespuestaTransaccion::Deshacer};
    EXPECT_TRUE(frm->close());
    EXPECT_FALSE(QFile::exists(Ruta("Diario.sql")));
}
