/*
 * Drives the main window through runs, steps back and forward and closes, and checks that the
 * numbered slot files, the two history counters and the editor's text agree after them. A
 * successful run writes the editor's text to a slot, empties the editor and leaves the position
 * past the last slot; stepping back loads slots into the editor again. The slots belong to one
 * session: closing deletes them, while files left by an earlier session are moved to a dated
 * folder. A separate copy of the running text covers a session that ends without a close.
 */
#include <QDate>
#include <QToolButton>
#include <map>

#include "Apoyo.h"
#include "app/ui/ventana/CarpetaHistorial.h"

using HistorialTest = VentanaPrueba;

namespace {

enum class Accion { Ejecutar, Anterior, Siguiente, AbrirArchivo, Cerrar };

// One action and the state expected after it. The steps share one window, so each starts from what
// the previous one left; texto is read just for running and opening.
struct Paso {
    Accion accion;
    QString texto;                       // what is run or opened
    std::map<int, QByteArray> archivos;  // slot -> content; slots not listed must not exist (0..5)
    // Expected cantConsultas and posConsulta. When they are equal, the position is past the last
    // slot, where a new run takes a new number.
    int cant, pos;
    QString editor;
};

// What a slot file holds for a one-line text: the history ends it with CR LF though the editor's
// text has no line break.
QByteArray Linea(const char* texto) {
    return QByteArray(texto) + "\r\n";
}

}  // namespace

TEST_F(HistorialTest, WorkedSequenceOfRunsStepsAndAnOpenedFile) {
    ConectarSqlite();
    const QString A = "select 'A'", B = "select 'B'", A2 = "select 'A2'", F = "select 'F'";
    // Running A2 at position 0 rewrites slot 0, leaves the count at 2 and sends the position to
    // the end. Opening F uses up number 2 without writing a file, so its run goes to slot 3.
    // Stepping back onto the missing slot 2 keeps F in the editor, whereas stepping forward onto
    // it from 1 empties the editor and jumps to the end, 4.
    const std::vector<Paso> pasos = {
        {Accion::Ejecutar, A, {{0, Linea("select 'A'")}}, 1, 1, ""},
        {Accion::Ejecutar, B, {{0, Linea("select 'A'")}, {1, Linea("select 'B'")}}, 2, 2, ""},
        {Accion::Anterior, {}, {{0, Linea("select 'A'")}, {1, Linea("select 'B'")}}, 2, 1, B},
        {Accion::Anterior, {}, {{0, Linea("select 'A'")}, {1, Linea("select 'B'")}}, 2, 0, A},
        {Accion::Anterior, {}, {{0, Linea("select 'A'")}, {1, Linea("select 'B'")}}, 2, 0, A},
        {Accion::Ejecutar, A2, {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}}, 2, 2, ""},
        {Accion::Siguiente, {}, {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}}, 2, 2, ""},
        {Accion::AbrirArchivo, F, {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}}, 3, 3, F},
        {Accion::Ejecutar,
         F,
         {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}, {3, Linea("select 'F'")}},
         4,
         4,
         ""},
        {Accion::Anterior,
         {},
         {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}, {3, Linea("select 'F'")}},
         4,
         3,
         F},
        {Accion::Anterior,
         {},
         {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}, {3, Linea("select 'F'")}},
         4,
         2,
         F},
        {Accion::Anterior,
         {},
         {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}, {3, Linea("select 'F'")}},
         4,
         1,
         B},
        {Accion::Siguiente,
         {},
         {{0, Linea("select 'A2'")}, {1, Linea("select 'B'")}, {3, Linea("select 'F'")}},
         4,
         4,
         ""},
        {Accion::Cerrar, {}, {}, 4, 4, ""},
    };
    int numero = 0;
    for (const Paso& paso : pasos) {
        ++numero;
        switch (paso.accion) {
            case Accion::Ejecutar:
                Escribir(paso.texto);
                frm->btnExec->click();
                break;
            case Accion::Anterior:
                frm->btnAnterior->click();
                break;
            case Accion::Siguiente:
                frm->btnSiguiente->click();
                break;
            case Accion::AbrirArchivo:
                Escribir(paso.texto);
                // Moves the history on directly, as opening a file does, so that no file dialog
                // takes part.
                frm->avanzarHistorial();
                break;
            case Accion::Cerrar:
                frm->close();
                break;
        }
        // Looks past slot 3, the highest one written, so a file saved under a wrong number is
        // noticed too.
        for (int slot = 0; slot <= 5; ++slot) {
            const QString ruta = Ruta(QString("Cons%1.sql").arg(slot));
            auto esperado = paso.archivos.find(slot);
            if (esperado == paso.archivos.end())
                EXPECT_FALSE(QFile::exists(ruta)) << "step " << numero << " slot " << slot;
            else
                EXPECT_EQ(LeerArchivo(ruta), esperado->second) << "step " << numero << " slot " << slot;
        }
        EXPECT_EQ(frm->cantConsultas, paso.cant) << "step " << numero;
        EXPECT_EQ(frm->posConsulta, paso.pos) << "step " << numero;
        EXPECT_EQ(Editor(), paso.editor) << "step " << numero;
    }
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_F(HistorialTest, StepsWithoutAnyHistory) {
    Escribir("texto sin ejecutar");
    // At position 0 there is nothing further back, so the text not yet run must survive.
    frm->btnAnterior->click();
    EXPECT_EQ(frm->posConsulta, 0);
    EXPECT_EQ(Editor(), "texto sin ejecutar");
    frm->btnSiguiente->click();  // slot 1 has no file: editor emptied, back to the end
    EXPECT_EQ(frm->posConsulta, 0);
    EXPECT_EQ(Editor(), "");
}

TEST_F(HistorialTest, LeftoverSlotFileIsPutAwayNotRewritten) {
    // Stands for a slot left by an earlier session; it has the very name this session's first run
    // will want.
    QFile viejo(Ruta("Cons0.sql"));
    ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
    viejo.write("select 'viejo'\r\n");
    viejo.close();
    ConectarSqlite();
    for (const char* sql : {"select 1", "select 2\nfrom clientes"}) {
        Escribir(sql);
        frm->btnExec->click();
    }
    // Left by a session that did not close: moved into a folder of its date, kept whole.
    const QString guardado =
        Ruta("Recuperadas/" + QDate::currentDate().toString("yyyy-MM-dd") + "/Cons0.sql");
    EXPECT_EQ(LeerArchivo(guardado), QByteArray("select 'viejo'\r\n"));
    EXPECT_EQ(frm->cantConsultas, 2);
    EXPECT_EQ(frm->posConsulta, 2);
    EXPECT_EQ(LeerArchivo(Ruta("Cons0.sql")), QByteArray("select 1\r\n"));
    // The editor's LF becomes CR LF in the file and one more is added at the end; stepping back
    // undoes both, as the editor check below shows.
    EXPECT_EQ(LeerArchivo(Ruta("Cons1.sql")), QByteArray("select 2\r\nfrom clientes\r\n"));
    frm->btnAnterior->click();
    EXPECT_EQ(Editor(), "select 2\nfrom clientes");
    frm->close();
    EXPECT_FALSE(QFile::exists(Ruta("Cons0.sql")));
    // Closing deletes this session's slots but must leave the recovered text alone.
    EXPECT_TRUE(QFile::exists(guardado));
}

TEST_F(HistorialTest, SlotNumbersAreNotPaddedAndCloseDeletesThemAfterADisconnect) {
    ConectarSqlite();
    // Eleven runs fill slots 0 to 10, enough to reach a number of two digits.
    for (int i = 0; i < 11; ++i) {
        Escribir(QString("select %1").arg(i));
        frm->btnExec->click();
    }
    EXPECT_EQ(LeerArchivo(Ruta("Cons10.sql")), QByteArray("select 10\r\n"));
    // Disconnects first, because deleting the slots on close must not depend on an open
    // connection.
    frm->btnConn->click();
    ASSERT_EQ(frm->ImagenConexion(), 0);
    frm->close();
    for (int i = 0; i < 11; ++i) EXPECT_FALSE(QFile::exists(Ruta(QString("Cons%1.sql").arg(i)))) << i;
}

TEST_F(HistorialTest, UnwritableHistoryKeepsTheEditorText) {
    ConectarSqlite();
    // The folder does not exist, so the statement runs but its slot cannot be written.
    frm->SetCarpetaPrograma(Ruta("no/existe"));
    Escribir("insert into clientes (id) values (77)");
    frm->btnExec->click();
    ASSERT_EQ(interfazPrueba.mensajes,
              (std::vector<std::string>{"No se pudo guardar archivo de historial."}));
    // With no slot holding the text, the editor is its remaining place, so it is not emptied as
    // after a saved run. Both counters still move on to 1.
    EXPECT_EQ(Editor(), "insert into clientes (id) values (77)");
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(frm->cantConsultas, 1);
    EXPECT_EQ(frm->posConsulta, 1);
}

// The copy of a run's text is there for a session that does not close. A select whose rows
// fail part-way and a history file that cannot be written both leave it (the editor keeps the
// text); a close removes it, and the next start finds nothing to put away.
TEST_F(HistorialTest, ACloseLeavesNoCopyOfARunForTheNextStartToRecover) {
    ConectarSqlite();
    const QString enCurso = Ruta("EnCurso.sql");
    // The third row's value is no JSON: its read fails once two rows are listed.
    Escribir("select case when id = 3 then json('x') else id end from clientes");
    frm->btnBusca->click();
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    // The two rows read before the failure stay listed.
    EXPECT_EQ(frm->Resultados().Tabla().RowCount(), 2u);
    EXPECT_TRUE(QFile::exists(enCurso));

    // Slot 0 cannot be written: a folder stands in its place.
    ASSERT_TRUE(QDir().mkdir(Ruta("Cons0.sql")));
    Escribir("select 2");
    frm->btnExec->click();
    ASSERT_EQ(interfazPrueba.mensajes.size(), 2u);
    EXPECT_EQ(interfazPrueba.mensajes[1], "No se pudo guardar archivo de historial.");
    // The copy now holds the second run's text: it is replaced by the next run, not added to.
    EXPECT_EQ(LeerArchivo(enCurso), QByteArray("select 2\r\n"));

    frm->close();
    EXPECT_FALSE(QFile::exists(enCurso));
    // A second window on the same folder plays the next start; pointing it there must neither
    // report recovered files nor create the folder for them.
    TfrmMain siguiente;
    siguiente.SetCarpetaPrograma(carpeta.path());
    EXPECT_TRUE(siguiente.Historial().Recuperados().isEmpty());
    EXPECT_FALSE(QDir(Ruta("Recuperadas")).exists());
}
