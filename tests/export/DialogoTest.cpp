/*
 * Drives the dialog that asks which spreadsheet program to use, from its layout to the stored
 * answer. The dialog is modal and blocks its caller, so a test first arms a polling timer through
 * AlMostrarse and then makes the blocking call; the timer finds the open dialog and plays the user
 * from inside its event loop. The choice comes back through an output number, and a ticked box
 * also writes it to the ini setting PLANILLA/TIPO. The last test runs the whole path through the
 * TCeldas constructor, where a stored choice suppresses the question.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <functional>

#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "export/ui/FormSelectSalidaPlanilla.h"
#include "settings/EntornoPrueba.h"
#include "settings/Funciones.h"
#include "shared/ui/Fuente.h"

namespace {

// Runs `accion` on the program choice dialog once it is shown modally. Should the dialog
// still be open five seconds later, it is closed so that no test waits for a person.
void AlMostrarse(std::function<void(TfrmSelectSalidaPlanilla&)> accion, bool* visto = nullptr) {
    // The timer belongs to the application because it has to outlive this function, which returns
    // before any dialog exists.
    auto* sondeo = new QTimer(qApp);
    QElapsedTimer reloj;
    reloj.start();
    // Captures by value, as the locals are gone when the timer fires. Whatever accion itself
    // refers to must live until the dialog closes, which holds when the caller is blocked in the
    // modal call.
    QObject::connect(sondeo, &QTimer::timeout, sondeo, [=] {
        auto* d = qobject_cast<TfrmSelectSalidaPlanilla*>(QApplication::activeModalWidget());
        if (!d) {
            // If no dialog turns up within five seconds the timer removes itself, so it cannot act
            // on a dialog of a later test.
            if (reloj.elapsed() > 5000) sondeo->deleteLater();
            return;
        }
        // Stopped before the action runs, because the action may process events, and another tick
        // would then run it a second time.
        sondeo->stop();
        sondeo->deleteLater();
        if (visto) *visto = true;
        accion(*d);
        // The dialog is the context object, so the shot is dropped when the dialog is destroyed in
        // time.
        QTimer::singleShot(5000, d, [d] {
            ADD_FAILURE() << "the dialog stayed open";
            d->reject();
        });
    });
    sondeo->start(10);
}

// The next widget the Tab key moves to.
QWidget* SiguienteConTab(QWidget* w) {
    // Follows Qt's circular focus chain and skips widgets without the Tab bit in their focus
    // policy. It ends at w itself when no other widget accepts Tab.
    QWidget* siguiente = w->nextInFocusChain();
    while (siguiente != w && !(siguiente->focusPolicy() & Qt::TabFocus))
        siguiente = siguiente->nextInFocusChain();
    return siguiente;
}

// The click comes last because it confirms the state set before it. An unknown text gives index
// -1, which means no selection.
void Elegir(TfrmSelectSalidaPlanilla& d, const QString& texto, bool siempre) {
    d.cboProgramas->setCurrentIndex(d.cboProgramas->findText(texto));
    d.chkSiempre->setChecked(siempre);
    d.BitBtn1->click();
}

}  // namespace

TEST(FormSelectSalidaPlanilla, LayoutAndControls) {
    TfrmSelectSalidaPlanilla d;
    EXPECT_EQ(d.objectName(), "frmSelectSalidaPlanilla");
    EXPECT_EQ(d.windowTitle(), "Seleccione Salida");
    // The designed size and places hold where the font lets every text fit in them (below).
    const QSize tamanio = d.size();
    // These are lower limits, not exact sizes, since a wider font may make the dialog grow.
    EXPECT_GE(tamanio.width(), 342);
    EXPECT_GE(tamanio.height(), 177);
    EXPECT_FALSE(d.windowFlags() & (Qt::WindowCloseButtonHint | Qt::WindowMinMaxButtonsHint));
    EXPECT_EQ(d.font(), FuentePrograma());  // the program's 8-point (11-pixel) font

    // Expected places are the designed ones plus the growth over 342 x 177. At a height of 187,
    // for example, Label2 moves from y 39 to 49 and Panel2 starts at 146 instead of 136, while
    // Label1 stays at the top.
    struct Control {
        QWidget* w;
        const char* nombre;
        QWidget* padre;
        QPoint lugar;
    } controles[] = {
        {d.Panel1, "Panel1", &d, {0, 0}},
        {d.Label1, "Label1", d.Panel1, {8, 8}},
        {d.Label2, "Label2", d.Panel1, {8, 39 + tamanio.height() - 177}},
        {d.cboProgramas,
         "cboProgramas",
         d.Panel1,
         {std::max(128, d.Label2->geometry().right() + 6), 37 + tamanio.height() - 177}},
        {d.chkSiempre, "chkSiempre", d.Panel1, {10, 70 + tamanio.height() - 177}},
        {d.Panel2, "Panel2", &d, {0, tamanio.height() - 41}},
        {d.BitBtn1, "BitBtn1", d.Panel2, {252 + tamanio.width() - 342, 9}},
    };
    for (const auto& c : controles) {
        EXPECT_EQ(c.w->objectName(), c.nombre);
        EXPECT_EQ(c.w->parentWidget(), c.padre) << c.nombre;
        EXPECT_EQ(c.w->pos(), c.lugar) << c.nombre;
        EXPECT_FALSE(c.w->accessibleName().isEmpty()) << c.nombre;
    }
    // The button panel keeps its height and the upper panel takes up all the growth; at the
    // designed size the split is 136 + 41 = 177.
    EXPECT_EQ(d.Panel2->height(), 41);
    EXPECT_EQ(d.Panel1->height(), tamanio.height() - 41);
    EXPECT_GE(d.chkSiempre->width(), 167);
    // The list keeps its right edge (128 + 193) unless the dialog had to grow.
    EXPECT_EQ(d.cboProgramas->geometry().right() + 1, 321 + tamanio.width() - 342);

    // No text is cut off: each fits its control, the label is left of its list, and every
    // control lies inside the dialog.
    EXPECT_LE(d.Label1->heightForWidth(d.Label1->width()), d.Label1->height());
    EXPECT_LT(d.Label1->geometry().bottom(), d.cboProgramas->y());
    EXPECT_LE(d.Label2->sizeHint().width(), d.Label2->width());
    EXPECT_LT(d.Label2->geometry().right(), d.cboProgramas->x());
    EXPECT_LE(d.chkSiempre->sizeHint().width(), d.chkSiempre->width());
    // The closed list must have room for at least this program name.
    EXPECT_GE(d.cboProgramas->width(), d.fontMetrics().horizontalAdvance("Microsoft Excel"));
    for (QWidget* w : {static_cast<QWidget*>(d.Label1), static_cast<QWidget*>(d.Label2),
                       static_cast<QWidget*>(d.cboProgramas), static_cast<QWidget*>(d.chkSiempre)})
        EXPECT_TRUE(d.Panel1->rect().contains(w->geometry())) << w->objectName().toStdString();
    EXPECT_TRUE(d.Panel2->rect().contains(d.BitBtn1->geometry()));
    EXPECT_EQ(d.BitBtn1->size(), QSize(75, 25));
    EXPECT_EQ(d.Label1->text(), "Se han detectado más de un programa para el manejo de planillas.");
    EXPECT_EQ(d.Label2->text(), "Seleccione el Deseado:");
    EXPECT_EQ(d.chkSiempre->text(), "Usar el seleccionado siempre.");
    EXPECT_FALSE(d.chkSiempre->isChecked());
    EXPECT_EQ(d.BitBtn1->text(), "OK");
    EXPECT_TRUE(d.BitBtn1->isDefault());
    EXPECT_FALSE(d.BitBtn1->icon().isNull());
    EXPECT_FALSE(d.cboProgramas->isEditable());
    // These three checks close the Tab cycle: list, tick box, button and back to the list.
    EXPECT_EQ(SiguienteConTab(d.cboProgramas), d.chkSiempre);
    EXPECT_EQ(SiguienteConTab(d.chkSiempre), d.BitBtn1);
    EXPECT_EQ(SiguienteConTab(d.BitBtn1), d.cboProgramas);
}

TEST(FormSelectSalidaPlanilla, ProgramsSortedWithTheirNumbers) {
    // The list is sorted by name, so a row's position is not the program's number. In the second
    // case "Zeta" is number 0 but stands last; the number travels in the item data.
    struct Caso {
        ListaProgramas lista;
        std::vector<std::pair<QString, int>> esperado;
    } casos[] = {
        {listaProgramas(), {{"Microsoft Excel", 0}, {"OpenOffice", 1}}},
        {{{"0", "Zeta"}, {"1", "Alfa"}, {"2", "Medio"}}, {{"Alfa", 1}, {"Medio", 2}, {"Zeta", 0}}},
    };
    for (const auto& caso : casos) {
        TfrmSelectSalidaPlanilla d;
        d.CargarProgramas(caso.lista);
        ASSERT_EQ(d.cboProgramas->count(), static_cast<int>(caso.esperado.size()));
        for (int i = 0; i < d.cboProgramas->count(); ++i) {
            EXPECT_EQ(d.cboProgramas->itemText(i), caso.esperado[i].first);
            EXPECT_EQ(d.cboProgramas->itemData(i).toInt(), caso.esperado[i].second);
        }
        // Nothing is preselected, so confirming needs a deliberate choice.
        EXPECT_EQ(d.cboProgramas->currentIndex(), -1);
        EXPECT_EQ(d.ProgramaSeleccionado(), -1);
    }
}

TEST(FormSelectSalidaPlanilla, OkWithoutSelectionKeepsTheDialogOpen) {
    prueba::ConfiguracionPrivada config;
    prueba::Mensajes mensajes;
    bool seguiaAbierto = false, conFoco = false;
    AlMostrarse([&](TfrmSelectSalidaPlanilla& d) {
        d.chkSiempre->setChecked(true);
        // Focus is moved to the button so that finding it on the list afterwards proves that the
        // refused click put it there.
        d.BitBtn1->setFocus();
        d.BitBtn1->click();
        seguiaAbierto = d.isVisible() && d.result() != QDialog::Accepted;
        conFoco = d.focusWidget() == d.cboProgramas;
        // Closes the dialog with a valid choice and the tick removed, because the modal call below
        // returns only once the dialog is closed.
        Elegir(d, "OpenOffice", false);
    });
    std::int32_t programa = 0;
    EXPECT_TRUE(SeleccionarPrograma(nullptr, listaProgramas(), programa));
    EXPECT_EQ(programa, 1);
    EXPECT_EQ(mensajes.mensajes, std::vector<std::string>{"Debe seleccionar un programa"});
    EXPECT_TRUE(seguiaAbierto);
    EXPECT_TRUE(conFoco);
    EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "");  // not ticked when confirmed: nothing stored
}

TEST(FormSelectSalidaPlanilla, TickedChoiceIsStored) {
    prueba::ConfiguracionPrivada config;
    prueba::Mensajes mensajes;
    AlMostrarse([](TfrmSelectSalidaPlanilla& d) { Elegir(d, "Microsoft Excel", true); });
    // Starts at a number outside the list, so the 0 below must have been written by the call.
    std::int32_t programa = 5;
    EXPECT_TRUE(SeleccionarPrograma(nullptr, listaProgramas(), programa));
    EXPECT_EQ(programa, 0);
    EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "0");
    EXPECT_TRUE(mensajes.mensajes.empty() && mensajes.errores.empty());
}

TEST(FormSelectSalidaPlanilla, FailedWriteShowsTheErrorAndStillClosesWithOk) {
    prueba::Carpeta carpeta;
    prueba::EscribirTexto(carpeta / "file", "x");
    // The configuration path runs through a regular file, so its directory cannot be created and
    // the write must fail.
    prueba::Variable xdg("XDG_CONFIG_HOME", carpeta / "file/config");
    prueba::Mensajes mensajes;
    AlMostrarse([](TfrmSelectSalidaPlanilla& d) { Elegir(d, "OpenOffice", true); });
    std::int32_t programa = 0;
    // A failed write is reported but does not cancel the choice: the call still succeeds and
    // returns the number.
    EXPECT_TRUE(SeleccionarPrograma(nullptr, listaProgramas(), programa));
    EXPECT_EQ(programa, 1);
    ASSERT_EQ(mensajes.errores.size(), 1u);
    EXPECT_EQ(mensajes.errores[0],
              "No se pudo escribir en " + ArchivoIniSistema() + "\rGrupo: PLANILLA\rClave: TIPO\rValor: 1");
}

TEST(FormSelectSalidaPlanilla, ClosedOtherwiseThanByOk) {
    prueba::ConfiguracionPrivada config;
    prueba::Mensajes mensajes;
    AlMostrarse([](TfrmSelectSalidaPlanilla& d) {
        // A selection and a tick are in place before the rejection, which shows that neither
        // reaches the caller nor the ini file.
        d.cboProgramas->setCurrentIndex(1);
        d.chkSiempre->setChecked(true);
        d.reject();
    });
    std::int32_t programa = 0;
    EXPECT_FALSE(SeleccionarPrograma(nullptr, listaProgramas(), programa));
    EXPECT_EQ(programa, 0);
    EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "");
}

// Both programs registered and no stored choice: the export asks, and remembers the answer
// only when the box is ticked.
TEST(FormSelectSalidaPlanilla, ExportAsksUntilTheChoiceIsStored) {
    prueba::ConfiguracionPrivada config;
    prueba::Mensajes mensajes;
    prueba::RegistroPrueba registro;
    automation::Recorder rec;
    // Both programs report themselves as installed; with a single one there would be nothing to
    // ask.
    registro->add(
        kProgIdExcel, [] { return true; }, [&] { return rec.make("excel"); });
    registro->add(
        kProgIdOffice, [] { return true; }, [&] { return rec.make("office"); });
    const DialogoSeleccion dialogo = [](const ListaProgramas& lista, std::int32_t& programa) {
        return SeleccionarPrograma(nullptr, lista, programa);
    };

    // The steps share one configuration and their order matters: the third stores 1, and the last
    // two rely on it.
    struct Paso {
        bool dialogo;      // whether the dialog is expected
        QString eleccion;  // what the user picks
        bool siempre;
        int programa;
    } pasos[] = {
        {true, "OpenOffice", false, 1}, {true, "Microsoft Excel", false, 0},  // not stored: asked again
        {true, "OpenOffice", true, 1},  {false, "", false, 1},                // stored: no dialog
        {false, "", false, 1},
    };
    for (const Paso& p : pasos) {
        bool visto = false;
        if (p.dialogo)
            AlMostrarse([&](TfrmSelectSalidaPlanilla& d) { Elegir(d, p.eleccion, p.siempre); }, &visto);
        // The constructor itself asks, so the timer has to be armed before this line.
        TCeldas celdas(dialogo);
        EXPECT_EQ(visto, p.dialogo);
        EXPECT_EQ(celdas.programa, p.programa);
    }
    EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "1");
    EXPECT_TRUE(mensajes.mensajes.empty());
}
