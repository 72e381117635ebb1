// The program as the session tests start it in a process of their own, to kill it or send it
// signals: the real entry (EjecutarTrevanta, with its signal handling), its window on the
// folder and SQLite database given, doing what the mode says and telling the test on its
// standard output how far it got.
//   tv_ventana_hija <folder> <database> quieta   connects, runs "select 'A'", says LISTA, waits
//   tv_ventana_hija <folder> <database> larga    the same, then runs a query that never ends
//                                                by itself, says EJECUTANDO while it runs and
//                                                TERMINADA when the run has ended
//   tv_ventana_hija <folder> <database> escribe  types a text into the editor, runs nothing,
//                                                says ESCRITO, waits
//   tv_ventana_hija <folder> <database> mira     says what the editor holds at start
//                                                (EDITOR), panel 0 (PANEL0) and the editor after
//                                                one undo (DESHECHO), percent-encoded, and closes
//   tv_ventana_hija <folder> <database> transaccion  connects, opens a transaction, inserts
//                                                7 into t, says LISTA, waits
#include <QLabel>
#include <QPlainTextEdit>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <cstring>

#include "app/ui/ventana/Programa.h"
#include "app/ui/ventana/Unit1.h"

namespace {

void Decir(const char* que) {
    std::printf("%s\n", que);
    std::fflush(stdout);
}

// The query of the long run (SesionTest.cpp knows it too): a count that never ends until it
// is cancelled.
const char* const kConsultaLarga =
    "-- informe de una hora, con eñe\n"
    "with recursive c(x) as (select 1 union all select x + 1 from c)\n"
    "select count(*) from c";

void DecirTexto(const char* que, const QString& texto) {
    std::printf("%s %s\n", que, texto.toUtf8().toPercentEncoding().constData());
    std::fflush(stdout);
}

}  // namespace

// The text the "escribe" mode types (DiarioTest.cpp knows it too).
const char* const kTextoEscrito = "select 'sin ejecutar'\nfrom t -- con eñe";

int main(int argc, char** argv) {
    if (argc < 4) return 2;
    const QString carpeta = QString::fromLocal8Bit(argv[1]);
    const std::string base = argv[2];
    const bool larga = std::strcmp(argv[3], "larga") == 0;
    const std::string modo = argv[3];
    return EjecutarTrevanta(argc, argv, [&](TfrmMain& frm) {
        frm.SetCarpetaPrograma(carpeta);
        if (modo == "escribe") {
            QTimer::singleShot(0, &frm, [&frm] {
                frm.memSQL->insertPlainText(QString::fromUtf8(kTextoEscrito));
                Decir("ESCRITO");
            });
            return;
        }
        if (modo == "mira") {
            QTimer::singleShot(0, &frm, [&frm] {
                DecirTexto("EDITOR", frm.memSQL->toPlainText());
                DecirTexto("PANEL0", frm.PanelTexto(0));
                frm.memSQL->undo();
                DecirTexto("DESHECHO", frm.memSQL->toPlainText());
                frm.close();
            });
            return;
        }
        QTimer::singleShot(0, &frm, [&frm, base, larga, modo] {
            frm.Ejecutar([&] { frm.ConectarBase(base, "Driver={SQLite3};Database=" + base + ";"); });
            if (frm.ImagenConexion() != 2) {
                Decir("SIN CONEXION");
                return;
            }
            if (modo == "transaccion") {
                for (const char* sql : {"begin", "insert into t values (7)"}) {
                    frm.memSQL->setPlainText(sql);
                    frm.btnExec->click();
                }
                Decir(!frm.sbTransaccion->isHidden() ? "LISTA" : "SIN TRANSACCION");
                return;
            }
            frm.memSQL->setPlainText("select 'A'");
            frm.btnExec->click();
            Decir("LISTA");
            if (!larga) return;
            frm.memSQL->setPlainText(QString::fromUtf8(kConsultaLarga));
            // Said from the wait's own loop, once the run is under way.
            QTimer::singleShot(300, [] { Decir("EJECUTANDO"); });
            frm.btnExec->click();
            Decir("TERMINADA");
        });
    });
}
