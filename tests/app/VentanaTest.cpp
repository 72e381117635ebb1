/*
 * Drives the real main window and checks what a user or an assistive tool gets from it: its
 * starting state, tool bar, layout, status panels, message boxes and accessible texts. The tests
 * share the fixture's window `frm` and its recording interface `interfazPrueba`, which stands in
 * for message boxes. Tests that need a real box install an `InterfazQt` for a while and put the
 * recording one back before they end. As a real box blocks its caller, `LeerCajaSiguiente` has to
 * be armed first; it reads and closes the box from a timer. Geometry is checked only after the
 * window is shown and, where it changes, after pending events have run.
 */
#include <QAccessible>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <memory>

#include "Apoyo.h"
#include "app/ui/ventana/Estilo.h"
#include "app/ui/ventana/InterfazQt.h"
#include "execution/TiempoTranscurrido.h"

using VentanaTest = VentanaPrueba;

namespace {

// Reads what the next message box shows, and closes it.
void LeerCajaSiguiente(QString& visto) {
    // A command runs its database work on a worker thread while the window waits, so the box
    // may come up some time after the click: look for it until it does.
    auto* reloj = new QTimer;
    // Shared because the timer's lambda goes on counting after this function has returned.
    auto intentos = std::make_shared<int>(0);
    // `visto` is captured by reference: the caller's string must outlive the wait for the box.
    QObject::connect(reloj, &QTimer::timeout, [reloj, intentos, &visto] {
        auto* caja = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!caja) {
            // At one look every 10 ms, 1000 looks give the box about ten seconds before the test
            // is failed.
            if (++*intentos < 1000) return;
            ADD_FAILURE() << "no message box";
        } else if (auto* etiqueta = caja->findChild<QLabel*>("qt_msgbox_label")) {
            visto = TextoVisto(etiqueta);
            caja->close();
        } else {
            // The box is closed in this case too; left open, it would keep the call that showed it
            // from returning.
            ADD_FAILURE() << "message box without its label";
            caja->close();
        }
        // Stopped first so it cannot fire again, then deleted later rather than at once, because
        // this lambda belongs to the timer and is still running.
        reloj->stop();
        reloj->deleteLater();
    });
    reloj->start(10);
}

}  // namespace

// Image 0 is the disconnected state; the tests that connect expect 2. The button's `ImageIndex`
// property must agree with what `ImagenConexion` reports.
TEST_F(VentanaTest, StartsDisconnectedAndEmpty) {
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_EQ(frm->btnConn->property("ImageIndex").toInt(), 0);
    EXPECT_EQ(frm->windowTitle(), "Trevanta");
    for (int panel = 0; panel < 4; ++panel) EXPECT_EQ(frm->PanelTexto(panel), "") << panel;
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(frm->Resultados().columnCount(), 0);
    EXPECT_EQ(frm->Resultados().rowCount(), 0);
    EXPECT_EQ(frm->cantConsultas, 0);
    EXPECT_EQ(frm->posConsulta, 0);
    EXPECT_FALSE(frm->conexion);
}

// The table is the expected bar from left to right. An entry with an empty hint is not checked for
// its tool tip but still needs an accessible name, as a button showing only a picture has nothing
// else to be announced by.
TEST_F(VentanaTest, ToolBarHasItsButtonsInOrderWithHintsAndPictures) {
    struct Boton {
        const char* nombre;
        int imagen;  // -1: separator
        const char* hint;
    };
    const Boton esperados[] = {
        {"btnConn", 0, "Conectar / Desconectar"},
        {"ToolButton4", 13, "SQL Server"},
        {"ToolButton6", 14, ""},
        {"ToolButton3", -1, ""},
        {"btnExec", 3, "Ejecutar"},
        {"ToolButton2", 12, ""},
        {"btnBusca", 4, "Seleccion"},
        {"ToolButton1", -1, ""},
        {"btnAnterior", 5, "Consulta Anterior"},
        {"btnSiguiente", 6, "Consulta Siguiente"},
        {"btnCopiar", 7, "Copiar"},
        {"btnPegar", 8, "Pegar"},
        {"btnAbrir", 9, "Abrir Consulta"},
        {"btnGuardar", 10, "Guardar Consulta"},
        {"ToolButton5", -1, ""},
        {"btnExcell", 11, "Exportar a Planilla"},
    };
    const auto acciones = frm->ToolBar1->actions();
    // Has to be an ASSERT: the loop indexes the actions by the table's positions, so a shorter bar
    // would be read past its end.
    ASSERT_EQ(acciones.size(), static_cast<qsizetype>(std::size(esperados)));
    for (std::size_t i = 0; i < std::size(esperados); ++i) {
        QWidget* w = frm->ToolBar1->widgetForAction(acciones[static_cast<qsizetype>(i)]);
        ASSERT_TRUE(w);
        EXPECT_EQ(w->objectName(), esperados[i].nombre);
        // A separator is recognised by its width alone; the button checks below would fail on it,
        // hence the `continue`.
        if (esperados[i].imagen < 0) {
            EXPECT_EQ(w->width(), 8) << esperados[i].nombre;
            continue;
        }
        auto* boton = qobject_cast<QToolButton*>(w);
        ASSERT_TRUE(boton) << esperados[i].nombre;
        EXPECT_EQ(boton->property("ImageIndex").toInt(), esperados[i].imagen);
        // The tool tip is the hint, and names the button's key where it has one.
        EXPECT_TRUE(!*esperados[i].hint || boton->toolTip().startsWith(esperados[i].hint))
            << boton->toolTip().toStdString();
        EXPECT_FALSE(boton->accessibleName().isEmpty()) << esperados[i].nombre;
        if (*esperados[i].hint) {
            EXPECT_EQ(boton->accessibleName(), esperados[i].hint);
        }
        EXPECT_EQ(boton->size(), QSize(57, 54));
        EXPECT_TRUE(boton->isEnabled());
        EXPECT_FALSE(boton->icon().isNull()) << esperados[i].nombre;
    }
    // Indices 0 to 14. The table above uses 0 and 3 to 14; the connect button's picture changes
    // with the connection, and 2 is the connected one.
    EXPECT_EQ(frm->ImageList1.size(), 15u);
    for (const QIcon& icono : frm->ImageList1) {
        // A picture, not an empty square: a good part of it is drawn, and not in one colour.
        const QImage imagen = icono.pixmap(48, 48).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(imagen.isNull());
        int opacos = 0;
        QSet<QRgb> colores;
        for (int y = 0; y < imagen.height(); ++y)
            for (int x = 0; x < imagen.width(); ++x)
                if (qAlpha(imagen.pixel(x, y)) == 255) {
                    ++opacos;
                    colores.insert(imagen.pixel(x, y));
                }
        // For a 48 by 48 image the limit is 2304 / 5 = 460, so at least 461 fully opaque pixels
        // are needed, in four or more colours. Half-transparent edge pixels count for neither.
        EXPECT_GT(opacos, imagen.width() * imagen.height() / 5);
        EXPECT_GT(colores.size(), 3);
    }
}

// The overflow arrow of the tool bar is drawn by the program's style: it must still be an arrow.
TEST(EstiloTrevanta, ToolBarOverflowArrowsAreDrawn) {
    EstiloTrevanta estilo;
    for (auto cual :
         {QStyle::SP_ToolBarHorizontalExtensionButton, QStyle::SP_ToolBarVerticalExtensionButton}) {
        const QImage imagen =
            estilo.standardIcon(cual).pixmap(16, 16).toImage().convertToFormat(QImage::Format_ARGB32);
        ASSERT_FALSE(imagen.isNull()) << cual;
        int dibujados = 0;
        // Adds 1 for each pixel that is not fully transparent, so the soft edges of a thin arrow
        // count here, unlike in the tool bar's picture test.
        for (int y = 0; y < imagen.height(); ++y)
            for (int x = 0; x < imagen.width(); ++x) dibujados += qAlpha(imagen.pixel(x, y)) > 0;
        // With the limit below, 5 to 127 drawn pixels are accepted: an empty icon gives 0, and a
        // filled 16 by 16 square 256.
        EXPECT_GT(dibujados, 4) << cual;
        EXPECT_LT(dibujados, 16 * 16 / 2) << cual;  // an arrow, not a filled square
    }
}

TEST_F(VentanaTest, LayoutPanelsAndListFollowTheWindow) {
    frm->show();
    EXPECT_EQ(frm->ToolBar1->height(), 55);
    EXPECT_EQ(frm->sb->height(), 19);
    EXPECT_EQ(frm->Panel1->height(), 184);
    EXPECT_EQ(frm->Splitter1->handleWidth(), 10);
    EXPECT_TRUE(frm->lvResultados->showGrid());
    EXPECT_EQ(frm->lvResultados->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(frm->lvResultados->editTriggers(), QAbstractItemView::NoEditTriggers);

    // Direct children only, so labels nested deeper in the status bar are not taken for panels.
    auto paneles = frm->sb->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Four panels, and the mark of an open transaction, hidden while there is none.
    EXPECT_TRUE(frm->sbTransaccion->isHidden());
    // Hidden or not, the mark is still a child label and would make the count five.
    paneles.removeAll(frm->sbTransaccion);
    ASSERT_EQ(paneles.size(), 4);
    // The order of children need not be the order on screen; sorting by x makes index 0 the
    // leftmost panel.
    std::sort(paneles.begin(), paneles.end(), [](QLabel* a, QLabel* b) { return a->x() < b->x(); });
    // Panel 0 may give up some of its 500 pixels to the texts of the panels after it (a wide
    // font), never below its own texts.
    EXPECT_LE(paneles[0]->width(), 500);
    EXPECT_GE(paneles[0]->width(), 350);
    EXPECT_EQ(paneles[1]->width(), 100);
    EXPECT_GE(paneles[2]->width(), 100);  // wider when the progress texts need it
    const int ancho0 = paneles[0]->width();
    const int antes = paneles[3]->width();
    frm->resize(frm->width() + 200, frm->height());
    // The new size reaches the panels through the layout, which may still be pending after
    // `resize`; the widths are read once it has run.
    QApplication::processEvents();
    EXPECT_EQ(paneles[0]->width(), ancho0);
    // The last panel takes all the extra width: 200 pixels more in the window are 200 more here,
    // and none in panel 0.
    EXPECT_EQ(paneles[3]->width(), antes + 200);
}

// The panels were laid out for a narrower font than the machine's: at the starting size
// every text the program puts in a panel must still show whole.
TEST_F(VentanaTest, EveryTextTheProgramPutsInAPanelFitsAtTheStartingSize) {
    frm->show();
    QApplication::processEvents();
    // The checks below mean something only at this width. A wider window gives the last panel more
    // room and could hide a text that does not fit.
    ASSERT_EQ(frm->width(), 853);
    using namespace std::chrono_literals;
    // Pairs of panel and text. The first time is one millisecond short of 24 hours, to try the
    // time panel with all its digits in use; the loop below adds the texts the window itself lists
    // for each panel.
    std::vector<std::pair<int, QString>> textos = {
        {0, "Consulta Ejecutada correctamente"},
        {1, QString::fromStdString(TextoTranscurrido(23h + 59min + 59s + 999ms, true))},
        {1, QString::fromStdString(TextoTranscurrido(0s, false))},
        {3, "Conectado Correctamente"},
        {3, "No Pudo Conectar"},
        {3, "No pudo desconectar"},
    };
    for (int panel = 0; panel < 4; ++panel)
        for (const QString& texto : TfrmMain::TextosPanel(panel)) textos.emplace_back(panel, texto);
    for (const auto& [panel, texto] : textos) {
        frm->SetPanelTexto(panel, texto);
        // Lets the layout settle after the change of text, since panel widths may shift with what
        // they show.
        QApplication::processEvents();
        QLabel* etiqueta = Panel(panel);
        EXPECT_LE(etiqueta->sizeHint().width(), etiqueta->width()) << panel << ": " << texto.toStdString();
        // Measures the original text rather than the label's own hint, so a text that was
        // shortened to fit would still fail here.
        EXPECT_LE(etiqueta->fontMetrics().horizontalAdvance(texto), etiqueta->contentsRect().width())
            << panel << ": " << texto.toStdString();
        // A label can be wide enough for its text and yet reach beyond the status bar, where its
        // end would be cut off.
        EXPECT_LE(etiqueta->geometry().right(), frm->sb->width()) << panel;
    }
}

// A panel has one line: a text of several lines (a server's error) shows them all, joined;
// the whole text is the panel's tool tip; nothing a driver says is read as markup.
TEST_F(VentanaTest, PanelsShowEveryLineOfATextOnOneLineAsItStandsWithTheWholeTextAsTip) {
    frm->show();
    struct Caso {
        QString texto;
        // The one-line form: breaks become " - ", a dash that already starts a line is not
        // doubled, a line's indentation goes, and empty lines and a final break leave nothing. So
        // "uno\r\rdos" shows as "uno - dos".
        QString visto;
        // The tip keeps the lines and their indentation, with \r\n and a lone \r turned into \n
        // and a final break dropped. Here the empty line survives: "uno\r\rdos" gives
        // "uno\n\ndos".
        QString tip;
    } casos[] = {
        {"Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NOPE\n-At line 1, column 15",
         "Dynamic SQL Error - SQL error code = -204 - Table unknown - NOPE - At line 1, column 15",
         "Dynamic SQL Error\n-SQL error code = -204\n-Table unknown\n-NOPE\n-At line 1, column 15"},
        {"ERROR:  relation \"nope\" does not exist;\r\nError while executing the query\r\n",
         "ERROR:  relation \"nope\" does not exist; - Error while executing the query",
         "ERROR:  relation \"nope\" does not exist;\nError while executing the query"},
        {"LINE 1: select * from nope\n                      ^", "LINE 1: select * from nope - ^",
         "LINE 1: select * from nope\n                      ^"},
        {"uno\r\rdos", "uno - dos", "uno\n\ndos"},
        {"no such table: <b>nope</b> &lt;x&gt; & <br>", "no such table: <b>nope</b> &lt;x&gt; & <br>",
         "no such table: <b>nope</b> &lt;x&gt; & <br>"},
        {"Consulta Ejecutada correctamente", "Consulta Ejecutada correctamente",
         "Consulta Ejecutada correctamente"},
        {"", "", ""},
    };
    for (const Caso& c : casos) {
        frm->SetPanelTexto(0, c.texto);
        EXPECT_EQ(TextoVisto(Panel(0)), c.visto) << c.texto.toStdString();
        EXPECT_EQ(frm->PanelTexto(0), c.visto);
        EXPECT_EQ(TextoVisto(Panel(0)->toolTip()), c.tip) << Panel(0)->toolTip().toStdString();
        // The accessible description is the text exactly as given, with its original line breaks,
        // unlike both the panel and the tip.
        EXPECT_EQ(Panel(0)->accessibleDescription(), c.texto);
    }
}

// The message boxes show a driver's text as it stands, through the real box.
TEST_F(VentanaTest, MessageBoxesShowADriversTextAsItStands) {
    InterfazQt real;
    // From here messages open real boxes, so a call that shows one does not return until the box
    // is closed.
    interfaz::Instalar(&real);
    const QString texto = "no such table: <b>nope</b> &lt;x&gt;\nsegunda línea";
    for (bool error : {false, true}) {
        QString visto;
        // Armed anew for each box, since the reader stops after the first one it finds.
        LeerCajaSiguiente(visto);
        if (error)
            real.MostrarError(texto.toStdString());
        else
            real.ShowMessage(texto.toStdString());
        // Safe to compare at once: the call above returned because the reader had filled `visto`
        // and closed the box.
        EXPECT_EQ(visto, texto) << error;
    }
    // `real` is local to this test; the recording interface goes back in before it is destroyed,
    // so no pointer to it stays installed.
    interfaz::Instalar(&interfazPrueba);
}

// A failing statement through the real SQLite driver: its text, which names a table written
// as markup, reaches panel 0 and the select command's message box as it stands.
TEST_F(VentanaTest, ADriversErrorNamingMarkupShowsAsItStands) {
    ConectarSqlite();
    InterfazQt real;
    interfaz::Instalar(&real);
    Escribir("select * from \"<b>nope</b>\"");
    // The run command reports its failure in panel 0, so no box reader is armed for it; the select
    // command further down opens a box and needs one.
    frm->btnExec->click();
    EXPECT_TRUE(TextoVisto(Panel(0)).contains("<b>nope</b>")) << TextoVisto(Panel(0)).toStdString();
    EXPECT_TRUE(TextoVisto(Panel(0)->toolTip()).contains("<b>nope</b>"));

    QString visto;
    LeerCajaSiguiente(visto);
    // The second name is written with entities instead of tags: read as markup it would show as
    // <nope>, and the check for the literal &lt; would fail.
    Escribir("select * from \"&lt;nope&gt;\"");
    frm->btnBusca->click();
    EXPECT_TRUE(visto.contains("&lt;nope&gt;")) << visto.toStdString();
    interfaz::Instalar(&interfazPrueba);
}

TEST_F(VentanaTest, ClosingWithoutEverConnectingReportsNothing) {
    frm->show();
    EXPECT_TRUE(frm->close());
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// `Ejecutar` is the guard around a command: an exception leaves the command at the throw, ends up
// as one message with its text, and does not reach the caller. The second call shows that the
// window still runs commands afterwards.
TEST_F(VentanaTest, AnErrorNoHandlerCatchesIsShownAndTheProgramGoesOn) {
    bool despues = false;
    frm->Ejecutar([&] {
        throw std::runtime_error("falla de prueba");
        despues = true;
    });
    EXPECT_FALSE(despues);
    // An ASSERT, because the next line reads element 0.
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_EQ(interfazPrueba.mensajes[0], "falla de prueba");
    frm->Ejecutar([&] { despues = true; });
    EXPECT_TRUE(despues);
}

TEST_F(VentanaTest, EditorListAndPanelsAreReadableThroughAccessibility) {
    frm->show();
    Escribir("select 1");
    QAccessibleInterface* editor = QAccessible::queryAccessibleInterface(frm->memSQL);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->role(), QAccessible::EditableText);
    EXPECT_EQ(editor->text(QAccessible::Name), "Editor SQL");
    // Null for a widget that does not offer its text, so it is checked before the contents are
    // read through it.
    ASSERT_TRUE(editor->textInterface());
    EXPECT_EQ(editor->textInterface()->text(0, editor->textInterface()->characterCount()), "select 1");

    {
        // The block ends the bulk update before the list is queried below.
        ActualizacionMasiva bloque(frm->Resultados());
        frm->Resultados().Editar().AddColumn("NOMBRE", 100);
        frm->Resultados().Editar().AddColumn("CIUDAD", 100);
        // `AddRow` fills the first column and `AddSubItem` the next, so "Ana" falls under NOMBRE
        // and "Córdoba" under CIUDAD, which is cell (0, 1) below.
        frm->Resultados().Editar().AddRow("Ana");
        frm->Resultados().Editar().AddSubItem("Córdoba");
    }
    QAccessibleInterface* lista = QAccessible::queryAccessibleInterface(frm->lvResultados);
    ASSERT_TRUE(lista);
    ASSERT_TRUE(lista->tableInterface());
    EXPECT_EQ(lista->tableInterface()->columnCount(), 2);
    EXPECT_EQ(lista->tableInterface()->rowCount(), 1);
    EXPECT_EQ(lista->tableInterface()->columnDescription(1), "CIUDAD");
    QAccessibleInterface* celda = lista->tableInterface()->cellAt(0, 1);
    ASSERT_TRUE(celda);
    EXPECT_EQ(celda->text(QAccessible::Name), "Córdoba");

    frm->SetPanelTexto(3, "Conectado Correctamente");
    auto paneles = frm->sb->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    // Looked up by accessible name, so this test does not depend on where the panel stands in the
    // bar.
    auto conexion = std::find_if(paneles.begin(), paneles.end(),
                                 [](QLabel* l) { return l->accessibleName() == "Conexión"; });
    ASSERT_NE(conexion, paneles.end());
    QAccessibleInterface* panel = QAccessible::queryAccessibleInterface(*conexion);
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->text(QAccessible::Name), "Conexión");
    // The name says which panel it is and stays the same; the text that changes is in the
    // description.
    EXPECT_EQ(panel->text(QAccessible::Description), "Conectado Correctamente");

    QAccessibleInterface* boton = QAccessible::queryAccessibleInterface(frm->btnBusca);
    ASSERT_TRUE(boton);
    EXPECT_EQ(boton->role(), QAccessible::Button);
    EXPECT_EQ(boton->text(QAccessible::Name), "Seleccion");
    ASSERT_TRUE(boton->actionInterface());
    // The press action is what lets an assistive tool push the button without a mouse or keyboard.
    EXPECT_TRUE(boton->actionInterface()->actionNames().contains(QAccessibleActionInterface::pressAction()));
}
