// A window's history belongs to it: the text of a run is on disk before the run starts; a
// program killed outright loses nothing, and the next session puts the slots it left away
// (Recuperadas/<date>) and starts empty; a second window on the same folder writes slots of its
// own; SIGTERM, SIGINT and SIGHUP end the program as a close of its window does. The program
// runs in a process of its own (VentanaHija.cpp); the tests' windows stand beside it.
#include <signal.h>
#include <sys/time.h>
#include <utime.h>

#include <QDate>
#include <QDateTime>
#include <QDirIterator>
#include <QProcess>
#include <QToolButton>
#include <chrono>

#include "Apoyo.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/CarpetaHistorial.h"
#include "settings/EntornoPrueba.h"

namespace {

using namespace std::chrono_literals;

const char* const kConsultaLarga =
    "-- informe de una hora, con eñe\n"
    "with recursive c(x) as (select 1 union all select x + 1 from c)\n"
    "select count(*) from c";

QByteArray ComoArchivo(const QString& texto) {
    QByteArray bytes;
    for (const QString& linea : Lineas(texto)) bytes += linea.toUtf8() + "\r\n";
    return bytes;
}

// The program in a process of its own; killed when the test ends, whatever happened.
class Programa {
public:
    Programa(const QString& carpeta, const QString& base, const char* modo) {
        proceso_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proceso_.start(TV_VENTANA_HIJA, {carpeta, base, modo});
    }
    ~Programa() {
        if (proceso_.state() != QProcess::NotRunning) {
            ::kill(static_cast<pid_t>(proceso_.processId()), SIGKILL);
            proceso_.waitForFinished(10000);
        }
    }
    // Waits until the program has said `linea` (false after a minute, or when it ended first).
    bool Esperar(const QByteArray& linea) {
        const auto hasta = std::chrono::steady_clock::now() + 60s;
        while (!salida_.split('\n').contains(linea)) {
            if (std::chrono::steady_clock::now() > hasta) return false;
            if (!proceso_.waitForReadyRead(200) && proceso_.state() == QProcess::NotRunning) {
                salida_ += proceso_.readAllStandardOutput();
                return salida_.split('\n').contains(linea);
            }
            salida_ += proceso_.readAllStandardOutput();
        }
        return true;
    }
    void Senal(int senal) { ::kill(static_cast<pid_t>(proceso_.processId()), senal); }
    // Waits for the end; true when the program ended by itself with status 0.
    bool Terminado() {
        if (!proceso_.waitForFinished(30000)) return false;
        salida_ += proceso_.readAllStandardOutput();
        return proceso_.exitStatus() == QProcess::NormalExit && proceso_.exitCode() == 0;
    }
    const QByteArray& Salida() const { return salida_; }

private:
    QProcess proceso_;
    QByteArray salida_;
};

class Sesion : public ::testing::Test {
protected:
    QTemporaryDir carpeta;
    QString base;
    InterfazPrueba interfazPrueba;
    interfaz::Manejador* previo = nullptr;

    void SetUp() override {
        ASSERT_TRUE(carpeta.isValid());
        base = carpeta.filePath("sesion.db");
        EjecutarEnSqlite(base, {"create table t (x integer)"});
        previo = interfaz::Instalar(&interfazPrueba);
    }
    void TearDown() override { interfaz::Instalar(previo); }

    QString Ruta(const QString& nombre) const { return carpeta.filePath(nombre); }
    // A window of this process on the test's folder, connected to its database.
    std::unique_ptr<TfrmMain> Ventana() {
        auto frm = std::make_unique<TfrmMain>();
        frm->SetCarpetaPrograma(carpeta.path());
        frm->ConectarBase(base.toStdString(), "Driver={SQLite3};Database=" + base.toStdString() + ";");
        EXPECT_EQ(frm->ImagenConexion(), 2);
        return frm;
    }
    static void Correr(TfrmMain& frm, const QString& sql) {
        frm.memSQL->setPlainText(sql);
        frm.btnExec->click();
    }
    // The history files in a folder (slots and the copy of a running query).
    static QStringList Historial(const QString& carpeta) {
        return QDir(carpeta).entryList({"Cons*.sql", "EnCurso.sql"}, QDir::Files, QDir::Name);
    }
    QString Recuperadas(const QDate& fecha) const {
        return CarpetaHistorial::CarpetaRecuperadas(carpeta.path()) + "/" + fecha.toString("yyyy-MM-dd");
    }
};

}  // namespace

TEST_F(Sesion, AProgramKilledDuringARunLosesNoTextAndTheNextSessionStartsEmpty) {
    {
        Programa programa(carpeta.path(), base, "larga");
        ASSERT_TRUE(programa.Esperar("EJECUTANDO")) << programa.Salida().toStdString();
        // While the run lasts, its text is on disk beside the slot of the run before.
        EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray("select 'A'\r\n"));
        EXPECT_EQ(LeerArchivo(Ruta("EnCurso.sql")), ComoArchivo(QString::fromUtf8(kConsultaLarga)));
        programa.Senal(SIGKILL);
        EXPECT_FALSE(programa.Terminado());
    }
    // The program started again puts the files away at start, before anything is run.
    {
        Programa programa(carpeta.path(), base, "quieta");
        ASSERT_TRUE(programa.Esperar("LISTA")) << programa.Salida().toStdString();
        const QString recuperadas = Recuperadas(QDate::currentDate());
        EXPECT_EQ(LeerArchivo(recuperadas + "/Cons0.sql"), QByteArray("select 'A'\r\n"));
        EXPECT_EQ(LeerArchivo(recuperadas + "/EnCurso.sql"), ComoArchivo(QString::fromUtf8(kConsultaLarga)));
        // Its own first run went to slot 0, counted (so deleted at its close).
        EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray("select 'A'\r\n"));
        programa.Senal(SIGTERM);
        EXPECT_TRUE(programa.Terminado()) << programa.Salida().toStdString();
        EXPECT_EQ(Historial(carpeta.path()), QStringList());
        EXPECT_EQ(Historial(recuperadas), (QStringList{"Cons0.sql", "EnCurso.sql"}));
    }
}

TEST_F(Sesion, LeftoverSlotsAreMovedIntoAFolderOfTheirDateAndNeverOverwritten) {
    // Left by a session that did not close: two slots and a run's copy, written on 31 May 2024;
    // an earlier recovery of that day already holds a Cons0.sql.
    const QDateTime cuando(QDate(2024, 5, 31), QTime(12, 0));
    const QString recuperadas = Recuperadas(cuando.date());
    QDir().mkpath(recuperadas);
    prueba::EscribirTexto((recuperadas + "/Cons0.sql").toStdString(), "select 'antes'\r\n");
    for (const char* nombre : {"Cons0.sql", "Cons3.sql", "EnCurso.sql", "Otro.sql"}) {
        prueba::EscribirTexto(Ruta(nombre).toStdString(), std::string("select '") + nombre + "'\r\n");
        const timeval tiempos[2] = {{cuando.toSecsSinceEpoch(), 0}, {cuando.toSecsSinceEpoch(), 0}};
        ::utimes(QFile::encodeName(Ruta(nombre)).constData(), tiempos);
    }

    auto frm = Ventana();
    EXPECT_EQ(frm->Historial().Carpeta(), carpeta.path());
    EXPECT_EQ(Historial(carpeta.path()), QStringList());
    EXPECT_EQ(LeerArchivo(recuperadas + "/Cons0.sql"), QByteArray("select 'antes'\r\n"));
    EXPECT_EQ(LeerArchivo(recuperadas + "/Cons0 (2).sql"), QByteArray("select 'Cons0.sql'\r\n"));
    EXPECT_EQ(LeerArchivo(recuperadas + "/Cons3.sql"), QByteArray("select 'Cons3.sql'\r\n"));
    EXPECT_EQ(LeerArchivo(recuperadas + "/EnCurso.sql"), QByteArray("select 'EnCurso.sql'\r\n"));
    EXPECT_TRUE(QFile::exists(Ruta("Otro.sql"))) << "a file that is no slot is left alone";

    // The session starts empty, as the history of a new program does.
    frm->btnAnterior->click();
    EXPECT_EQ(frm->memSQL->toPlainText(), "");
    Correr(*frm, "select 1");
    EXPECT_EQ(frm->cantConsultas, 1);
    EXPECT_EQ(frm->posConsulta, 1);
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray("select 1\r\n"));
    EXPECT_FALSE(QFile::exists(Ruta("EnCurso.sql")));
    frm->close();
    EXPECT_EQ(Historial(carpeta.path()), QStringList());
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(Sesion, ASecondWindowOnTheSameFolderWritesSlotsOfItsOwn) {
    // The first window is the program in its own process; it has run "select 'A'" in slot 0.
    Programa programa(carpeta.path(), base, "quieta");
    ASSERT_TRUE(programa.Esperar("LISTA")) << programa.Salida().toStdString();

    auto segunda = Ventana();
    auto tercera = Ventana();
    const QString suya = Ruta("historial-2"), otra = Ruta("historial-3");
    EXPECT_EQ(segunda->Historial().Carpeta(), suya);
    EXPECT_EQ(tercera->Historial().Carpeta(), otra);
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray("select 'A'\r\n")) << "the live window's slot stays";
    Correr(*segunda, "select 'B'");
    Correr(*segunda, "select 'B2'");
    Correr(*tercera, "select 'C'");
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray("select 'A'\r\n"));
    EXPECT_EQ(LeerArchivo(suya + "/Cons0.sql"), QByteArray("select 'B'\r\n"));
    EXPECT_EQ(LeerArchivo(suya + "/Cons1.sql"), QByteArray("select 'B2'\r\n"));
    EXPECT_EQ(LeerArchivo(otra + "/Cons0.sql"), QByteArray("select 'C'\r\n"));
    segunda->btnAnterior->click();
    segunda->btnAnterior->click();
    EXPECT_EQ(segunda->memSQL->toPlainText(), "select 'B'");

    // Each close deletes its own slots only.
    segunda->close();
    EXPECT_EQ(Historial(suya), QStringList());
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray("select 'A'\r\n"));
    EXPECT_EQ(LeerArchivo(otra + "/Cons0.sql"), QByteArray("select 'C'\r\n"));
    // A window opened now takes the folder the closed one let go of, and finds it empty.
    auto cuarta = Ventana();
    EXPECT_EQ(cuarta->Historial().Carpeta(), suya);
    EXPECT_FALSE(QDir(CarpetaHistorial::CarpetaRecuperadas(carpeta.path())).exists());

    programa.Senal(SIGTERM);
    EXPECT_TRUE(programa.Terminado()) << programa.Salida().toStdString();
    EXPECT_EQ(Historial(carpeta.path()), QStringList());
    EXPECT_EQ(LeerArchivo(otra + "/Cons0.sql"), QByteArray("select 'C'\r\n"));
    tercera->close();
    EXPECT_EQ(Historial(otra), QStringList());
}

TEST_F(Sesion, TheSignalsToEndTheProgramCloseItsWindowAndCancelTheRun) {
    for (const int senal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(senal));
        Programa programa(carpeta.path(), base, "larga");
        ASSERT_TRUE(programa.Esperar("EJECUTANDO")) << programa.Salida().toStdString();
        const auto antes = std::chrono::steady_clock::now();
        programa.Senal(senal);
        // The run is cancelled, its history written, and the close deletes the slots.
        EXPECT_TRUE(programa.Terminado()) << programa.Salida().toStdString();
        EXPECT_TRUE(programa.Salida().contains("TERMINADA\n")) << programa.Salida().toStdString();
        EXPECT_LT(std::chrono::steady_clock::now() - antes, 20s);
        EXPECT_EQ(Historial(carpeta.path()), QStringList());
        EXPECT_FALSE(QDir(CarpetaHistorial::CarpetaRecuperadas(carpeta.path())).exists());
    }
    // A window idle, waiting for the user, closes all the same.
    Programa programa(carpeta.path(), base, "quieta");
    ASSERT_TRUE(programa.Esperar("LISTA")) << programa.Salida().toStdString();
    EXPECT_TRUE(QFile::exists(Ruta("Cons0.sql")));
    programa.Senal(SIGHUP);
    EXPECT_TRUE(programa.Terminado()) << programa.Salida().toStdString();
    EXPECT_EQ(Historial(carpeta.path()), QStringList());
}
