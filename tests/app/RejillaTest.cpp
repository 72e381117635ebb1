// The result list as a grid: several rows selected by keys and clicks, copied as
// tab-separated text, the context menu, and NULL shown apart from an empty text.
#include <QAccessible>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <cmath>
#include <functional>
#include <optional>

#include "Apoyo.h"
#include "app/ui/resultados/OrdenResultados.h"
#include "app/ui/resultados/VistaResultados.h"
#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/db/Ado.h"
#include "platform/excel/Excel.h"

namespace {

class RejillaTest : public VentanaPrueba {
protected:
    VistaResultados* Vista() const { return qobject_cast<VistaResultados*>(frm->lvResultados); }
    // A table of awkward texts, listed by a select.
    void ListarRaros() {
        const QString base = Ruta("raros.db");
        EjecutarEnSqlite(base, {"create table t (id integer, texto text, otro text)",
                                "insert into t values (1, 'a' || char(9) || 'b', 'x')",
                                "insert into t values (2, 'dos' || char(10) || 'líneas', NULL)",
                                "insert into t values (3, 'dice \"hola\"', '')",
                                "insert into t values (4, NULL, 'ñandú')"});
        Conectar(base);
        ASSERT_EQ(frm->ImagenConexion(), 2);
        Escribir("select id, texto, otro from t order by id");
        frm->btnBusca->click();
        ASSERT_EQ(frm->Resultados().rowCount(), 4);
    }
    QString Portapapeles() const { return QGuiApplication::clipboard()->text(); }
    void Mostrar() {
        frm->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frm.get()));
    }
    QPoint CentroFila(int fila) const {
        return Vista()->visualRect(frm->Resultados().index(fila, 0)).center();
    }
};

}  // namespace

TEST_F(RejillaTest, KeysAndClicksSelectSeveralWholeRowsAndCtrlCCopiesThem) {
    ListarRaros();
    Mostrar();
    VistaResultados* vista = Vista();
    ASSERT_TRUE(vista);
    EXPECT_EQ(vista->selectionBehavior(), QAbstractItemView::SelectRows);
    vista->setFocus();

    // A click, then Shift+Down: rows 1 and 2.
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, CentroFila(0));
    QTest::keyClick(vista, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Portapapeles(), "1\t\"a\tb\"\tx\n2\t\"dos\nlíneas\"\t\n");

    // Ctrl+click adds row 4; the copy takes the rows in the order shown.
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, Qt::ControlModifier, CentroFila(3));
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Portapapeles(), "1\t\"a\tb\"\tx\n2\t\"dos\nlíneas\"\t\n4\t\tñandú\n");
    // Ctrl+click again on row 1 leaves it out.
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, Qt::ControlModifier, CentroFila(0));
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Portapapeles(), "2\t\"dos\nlíneas\"\t\n4\t\tñandú\n");

    // Shift+click selects the rows between.
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, CentroFila(1));
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, Qt::ShiftModifier, CentroFila(2));
    EXPECT_EQ(vista->selectionModel()->selectedRows().size(), 2);

    // Ctrl+A, then Ctrl+C: every row; a quote is doubled inside quotes; NULL and the empty
    // text both copy as nothing.
    QTest::keyClick(vista, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Portapapeles(),
              "1\t\"a\tb\"\tx\n2\t\"dos\nlíneas\"\t\n3\t\"dice \"\"hola\"\"\"\t\n4\t\tñandú\n");
    // The editor's own copy button is untouched by all this.
    EXPECT_EQ(Editor(), "");
}

TEST_F(RejillaTest, ContextMenuCopiesRowsWithHeadersAndOneCell) {
    ListarRaros();
    VistaResultados* vista = Vista();
    QMenu* menu = vista->MenuContextual();
    QStringList textos;
    for (QAction* accion : menu->actions()) textos << accion->text();
    EXPECT_EQ(textos, (QStringList{"Copiar", "Copiar con encabezados", "Copiar celda"}));

    vista->selectRow(2);
    menu->actions()[1]->trigger();
    EXPECT_EQ(Portapapeles(), "ID\tTEXTO\tOTRO\n3\t\"dice \"\"hola\"\"\"\t\n");
    menu->actions()[0]->trigger();
    EXPECT_EQ(Portapapeles(), "3\t\"dice \"\"hola\"\"\"\t\n");
    // One cell goes as it stands, without quotes.
    vista->setCurrentIndex(frm->Resultados().index(1, 1));
    menu->actions()[2]->trigger();
    EXPECT_EQ(Portapapeles(), "dos\nlíneas");
}

TEST_F(RejillaTest, NullIsShownAndReadAsNullAndStaysAnEmptyText) {
    ListarRaros();
    const ModeloResultados& m = frm->Resultados();
    const QModelIndex nulo = m.index(3, 1), vacio = m.index(2, 2), texto = m.index(3, 2);
    EXPECT_TRUE(m.data(nulo, ModeloResultados::kRolNulo).toBool());
    EXPECT_FALSE(m.data(vacio, ModeloResultados::kRolNulo).toBool());
    EXPECT_FALSE(m.data(texto, ModeloResultados::kRolNulo).toBool());
    // The text of the cell stays empty for everything that reads it.
    EXPECT_EQ(m.data(nulo).toString(), "");
    EXPECT_EQ(Celda(3, 1), "");
    // A screen reader reads NULL; an empty text reads as nothing.
    EXPECT_EQ(m.data(nulo, Qt::AccessibleTextRole).toString(), "NULL");
    EXPECT_EQ(m.data(vacio, Qt::AccessibleTextRole).toString(), "");
    QAccessibleInterface* lista = QAccessible::queryAccessibleInterface(frm->lvResultados);
    ASSERT_TRUE(lista && lista->tableInterface());
    QAccessibleInterface* celda = lista->tableInterface()->cellAt(3, 1);
    ASSERT_TRUE(celda);
    EXPECT_EQ(celda->text(QAccessible::Name), "NULL");

    // The list draws the word NULL, dimmed; the empty text draws nothing.
    Mostrar();
    QStyleOptionViewItem opcion;
    opcion.initFrom(frm->lvResultados);
    auto* delegado = frm->lvResultados->itemDelegateForIndex(nulo);
    ASSERT_TRUE(delegado);
    const QImage conNulo =
        frm->lvResultados
            ->grab(frm->lvResultados->visualRect(nulo).translated(frm->lvResultados->viewport()->pos()))
            .toImage();
    const QImage conVacio =
        frm->lvResultados
            ->grab(frm->lvResultados->visualRect(vacio).translated(frm->lvResultados->viewport()->pos()))
            .toImage();
    auto pixelesDistintos = [](const QImage& imagen) {
        QSet<QRgb> colores;
        for (int y = 2; y < imagen.height() - 2; ++y)
            for (int x = 2; x < imagen.width() - 2; ++x) colores.insert(imagen.pixel(x, y));
        return colores.size();
    };
    EXPECT_GT(pixelesDistintos(conNulo), 1);
    EXPECT_EQ(pixelesDistintos(conVacio), 1);
}

namespace {

struct CeldaOrden {
    const char* texto;  // nullptr: NULL
};

// The column's texts (NULL as "NULL") in the order given.
std::vector<std::string> EnOrden(const TablaResultados& t, const std::vector<std::uint32_t>& orden,
                                 int columna) {
    std::vector<std::string> v;
    for (std::uint32_t r : orden)
        v.push_back(t.IsNull(r, columna) ? "NULL" : std::string(t.Cell(r, columna)));
    return v;
}

}  // namespace

TEST_F(RejillaTest, ABigSelectListsItsRowsAsTheyAreReadAndTheListWorksMeanwhile) {
    ConectarSqlite();  // the program's own SQLite string: the driver hands over rows as it reads
    Mostrar();
    VistaResultados* vista = Vista();
    ASSERT_TRUE(vista);
    Escribir(
        "with recursive c(x) as (select 1 union all select x + 1 from c where x < 2000000)\n"
        "select x, 'fila ' || x as texto, case when x % 3 = 0 then null else x end as n from c");
    int listadasDurante = 0, filasAlCopiar = 0, desplazamiento = 0, primeraVez = 0;
    bool llenandoDurante = false, ordenIgnorado = false;
    // The first rows listed fill the list's height: the window is woken once a screenful is
    // read, not for each of the first rows.
    const auto primeras = QObject::connect(&frm->Resultados(), &QAbstractItemModel::rowsInserted, [&] {
        if (primeraVez == 0) primeraVez = frm->Resultados().rowCount();
    });
    QString copiado;
    Cuando([&] { return frm->Resultados().rowCount() >= 1000; },
           [&] {
               llenandoDurante = frm->Resultados().Llenando();
               listadasDurante = frm->Resultados().rowCount();
               // Sorting waits for the whole result.
               QTest::mouseClick(vista->horizontalHeader()->viewport(), Qt::LeftButton, {},
                                 QPoint(vista->horizontalHeader()->sectionViewportPosition(0) + 5, 5));
               ordenIgnorado = vista->ColumnaOrden() == -1;
               // A click and Shift+Down select rows 3 and 4 (a NULL in row 3); Ctrl+C copies them.
               QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, CentroFila(2));
               QTest::keyClick(vista, Qt::Key_Down, Qt::ShiftModifier);
               QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
               copiado = Portapapeles();
               filasAlCopiar = frm->Resultados().rowCount();
               // A click below the scroll bar's handle scrolls a page down.
               QScrollBar* barra = vista->verticalScrollBar();
               QTest::mouseClick(barra, Qt::LeftButton, {},
                                 QPoint(barra->width() / 2, barra->height() * 3 / 4));
               desplazamiento = vista->verticalScrollBar()->value();
               QTest::keyClick(vista, Qt::Key_Escape);
           });
    frm->btnBusca->click();

    QObject::disconnect(primeras);
    EXPECT_GE(primeraVez, static_cast<int>(vista->FilasVisibles()));
    EXPECT_GT(vista->FilasVisibles(), 1u);
    // Rows were listed while the select still read them; the list took clicks and keys.
    EXPECT_TRUE(llenandoDurante);
    EXPECT_GE(listadasDurante, 1000);
    EXPECT_TRUE(ordenIgnorado);
    EXPECT_EQ(copiado, "3\tfila 3\t\n4\tfila 4\t4\n");
    EXPECT_GE(filasAlCopiar, listadasDurante);
    EXPECT_GT(desplazamiento, 0);
    // Esc stopped the fill: what was read stays, counted in panel 2, with the cancel's text.
    EXPECT_FALSE(frm->Resultados().Llenando());
    const int filas = frm->Resultados().rowCount();
    EXPECT_GE(filas, filasAlCopiar);
    EXPECT_LT(filas, 2000000);
    EXPECT_EQ(frm->PanelTexto(0).toStdString(), ado::kCancelledText);
    EXPECT_TRUE(EsRecuentoDeFilas(frm->PanelTexto(2), filas)) << frm->PanelTexto(2).toStdString();
    EXPECT_EQ(Celda(static_cast<std::size_t>(filas - 1), 1), "fila " + std::to_string(filas));
    EXPECT_TRUE(frm->Resultados().Tabla().IsNull(2, 2));
    // The selection and the place scrolled to are kept when the fill ends.
    EXPECT_EQ(vista->verticalScrollBar()->value(), desplazamiento);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Portapapeles(), "3\tfila 3\t\n4\tfila 4\t4\n");
    // Now the rows sort.
    vista->ClicEnEncabezado(0);
    EXPECT_EQ(vista->ColumnaOrden(), 0);
    EXPECT_EQ(Celda(frm->Resultados().FilaTabla(0), 0), "1");
    // No message, and the editor is saved as after any run.
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(Editor(), "");
}

TEST(OrdenResultados, NumbersTextsNullsAndStability) {
    struct Caso {
        const char* nombre;
        std::vector<CeldaOrden> valores;
        std::vector<std::string> ascendente;
        std::vector<std::string> descendente;
    };
    const std::vector<Caso> casos = {
        {"numbers sort as numbers, not as texts",
         {{"10"}, {"9"}, {"-2.5"}, {"+3"}, {"1e2"}, {"0"}},
         {"-2.5", "0", "+3", "9", "10", "1e2"},
         {"1e2", "10", "9", "+3", "0", "-2.5"}},
        {"NULLs first, numbers still numbers",
         {{"2"}, {nullptr}, {"11"}, {nullptr}, {"1"}},
         {"NULL", "NULL", "1", "2", "11"},
         {"NULL", "NULL", "11", "2", "1"}},
        {"one text makes the column text",
         {{"10"}, {"9"}, {"x"}, {""}},
         {"", "10", "9", "x"},
         {"x", "9", "10", ""}},
        {"texts in the language's order: case and accents do not split words",
         {{"zorro"}, {"Árbol"}, {"avión"}, {"Zapato"}, {"año"}},
         {"año", "Árbol", "avión", "Zapato", "zorro"},
         {"zorro", "Zapato", "avión", "Árbol", "año"}},
        {"words that are not numbers", {{"inf"}, {"nan"}, {"1"}}, {"1", "inf", "nan"}, {"nan", "inf", "1"}},
    };
    QCollator collator{QLocale(QLocale::Spanish, QLocale::Spain)};
    for (const Caso& caso : casos) {
        SCOPED_TRACE(caso.nombre);
        TablaResultados t;
        t.AddColumn("A", 100);
        t.AddColumn("POS", 100);
        for (std::size_t i = 0; i < caso.valores.size(); ++i) {
            t.AddRow(caso.valores[i].texto ? caso.valores[i].texto : "", caso.valores[i].texto == nullptr);
            t.AddSubItem(std::to_string(i));
        }
        EXPECT_EQ(EnOrden(t, OrdenarColumna(t, 0, false, collator), 0), caso.ascendente);
        EXPECT_EQ(EnOrden(t, OrdenarColumna(t, 0, true, collator), 0), caso.descendente);
    }

    // Stable: equal values keep the engine's order, both ways.
    TablaResultados t;
    t.AddColumn("K", 100);
    t.AddColumn("POS", 100);
    const char* claves[] = {"b", "a", "b", "a", "b", nullptr, "a", nullptr};
    for (int i = 0; i < 8; ++i) {
        t.AddRow(claves[i] ? claves[i] : "", !claves[i]);
        t.AddSubItem(std::to_string(i));
    }
    EXPECT_EQ(EnOrden(t, OrdenarColumna(t, 0, false, collator), 1),
              (std::vector<std::string>{"5", "7", "1", "3", "6", "0", "2", "4"}));
    EXPECT_EQ(EnOrden(t, OrdenarColumna(t, 0, true, collator), 1),
              (std::vector<std::string>{"5", "7", "0", "2", "4", "1", "3", "6"}));
}

TEST_F(RejillaTest, HeaderClicksSortUpDownAndBackAndCopyAndExportFollowTheOrder) {
    const QString base = Ruta("orden.db");
    EjecutarEnSqlite(base, {"create table t (id integer, n text)", "insert into t values (1, '10')",
                            "insert into t values (2, '9')", "insert into t values (3, NULL)",
                            "insert into t values (4, '100')"});
    Conectar(base);
    Escribir("select id, n from t");
    frm->btnBusca->click();
    Mostrar();
    VistaResultados* vista = Vista();
    QHeaderView* encabezado = vista->horizontalHeader();
    auto columnaId = [&] {
        std::vector<std::string> v;
        for (int r = 0; r < frm->Resultados().rowCount(); ++r)
            v.push_back(frm->Resultados().data(frm->Resultados().index(r, 0)).toString().toStdString());
        return v;
    };
    auto clic = [&](int columna) {
        const int x = encabezado->sectionViewportPosition(columna) + encabezado->sectionSize(columna) / 2;
        QTest::mouseClick(encabezado->viewport(), Qt::LeftButton, {}, QPoint(x, encabezado->height() / 2));
    };
    // Row 2 (id 2) selected: the selection follows its row through the sorts.
    vista->selectRow(1);
    clic(1);
    EXPECT_EQ(columnaId(), (std::vector<std::string>{"3", "2", "1", "4"}));
    EXPECT_TRUE(encabezado->isSortIndicatorShown());
    EXPECT_EQ(encabezado->sortIndicatorOrder(), Qt::AscendingOrder);
    EXPECT_EQ(vista->selectionModel()->selectedRows().value(0).row(), 1);
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Portapapeles(), "2\t9\n");
    clic(1);
    EXPECT_EQ(columnaId(), (std::vector<std::string>{"3", "4", "1", "2"}));
    EXPECT_EQ(encabezado->sortIndicatorOrder(), Qt::DescendingOrder);
    // Copy and export take the rows as shown.
    QTest::keyClick(vista, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(vista, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(Portapapeles(), "3\t\n4\t100\n1\t10\n2\t9\n");
    TCeldas celdas;
    celdas.CargarDesdeLista(frm->Resultados().Tabla(), frm->Resultados().Orden());
    ASSERT_EQ(celdas.Count(), 10u);
    EXPECT_EQ(celdas.Celda(2).valor, "3");
    EXPECT_EQ(celdas.Celda(4).valor, "4");
    EXPECT_EQ(celdas.Celda(5).valor, "100");
    // Third click: the engine's order again, the store never changed.
    clic(1);
    EXPECT_EQ(columnaId(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_FALSE(encabezado->isSortIndicatorShown());
    EXPECT_EQ(frm->Resultados().Orden(), nullptr);
    EXPECT_EQ(Celda(0, 1), "10");
    // Another column starts ascending; a new select comes in the engine's order.
    clic(0);
    clic(0);
    EXPECT_EQ(columnaId(), (std::vector<std::string>{"4", "3", "2", "1"}));
    Escribir("select id, n from t");
    frm->btnBusca->click();
    EXPECT_EQ(columnaId(), (std::vector<std::string>{"1", "2", "3", "4"}));
    EXPECT_FALSE(encabezado->isSortIndicatorShown());
}

TEST_F(RejillaTest, ScriptRowsNameTheLineAndFirstLineOfTheirStatement) {
    ConectarSqlite();
    const std::string largo = "insert into t values ('" + std::string(170, 'x') + "ñandú ñandú')";
    Escribir(
        QString::fromStdString("create table t (\n"
                               "  a text\n"
                               ");\n"
                               "-- a comment before the next one\n"
                               "\n"
                               "insert into t\n  values ('uno;');   insert into t values ('dos');\n"
                               "insert into t values ('dos');\n"
                               "/* a block\n comment */ insert into no_existe\nvalues (1);\n" +
                               largo +
                               ";\n"
                               "\"insert into t values (\"\"tres\"\")\";"));
    frm->ToolButton2->click();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"Resultado", "Mensaje", "Sentencia"}));
    ASSERT_EQ(frm->Resultados().rowCount(), 7);
    EXPECT_EQ(Celda(0, 2), "1: create table t (");
    EXPECT_EQ(Celda(1, 2), "6: insert into t");
    EXPECT_EQ(Celda(2, 2), "7: insert into t values ('dos')");
    EXPECT_EQ(Celda(3, 2), "8: insert into t values ('dos')");  // the same text again, one line on
    EXPECT_EQ(Celda(4, 0), "Error");
    EXPECT_EQ(Celda(4, 2), "10: insert into no_existe");
    // Cut to 200 characters, a UTF-8 character never split.
    const QString cortado = QString::fromStdString(Celda(5, 2));
    EXPECT_EQ(cortado, "12: " + QString::fromStdString(largo).left(200) + QChar(0x2026));
    // A double quote after a line break opens no quoted statement: the text goes as typed.
    EXPECT_EQ(Celda(6, 2), "13: \"insert into t values (\"\"tres\"\")\"");
    // The first two columns stay as they were; panel 2 counts the statements.
    EXPECT_EQ(Celda(1, 0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(Celda(1, 1), "OK: 00:00:00");
    EXPECT_EQ(frm->PanelTexto(2), "7 sentencias, 2 con error");
}

TEST_F(RejillaTest, PanelTwoCountsRowsListedAndRowsChanged) {
    ConectarSqlite();
    frm->SetPanelTexto(0, "x");
    Escribir("insert into clientes select id + 10, nombre, Fecha_alta, descripción from clientes");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(2), "3 filas afectadas");
    Escribir("update clientes set nombre = 'z' where id > 100");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(2), "0 filas afectadas");
    Escribir("select * from clientes");
    frm->btnBusca->click();
    EXPECT_EQ(frm->PanelTexto(2), "6 filas");
    // A failed select and a failed statement leave the count of the list that stands.
    Escribir("select * from no_existe");
    frm->btnBusca->click();
    EXPECT_EQ(frm->PanelTexto(2), "6 filas");
    Escribir("delete from no_existe");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(2), "6 filas");
    // The other panels are as they always were.
    EXPECT_EQ(frm->PanelTexto(0).isEmpty(), false);
    EXPECT_EQ(frm->PanelTexto(3), "Conectado Correctamente");
}

TEST_F(RejillaTest, WholeCellsInAViewerAndTipsAndWidthsThatFitTheText) {
    const QString base = Ruta("largos.db");
    const std::string largo = std::string(1500, 'a') + "fin";
    EjecutarEnSqlite(
        base, {"create table t (id integer, mediano text, largo text, una_cabecera_bastante_larga text)",
               "insert into t values (1, 'un texto de unos cuarenta caracteres...', '" + largo + "', 'x')"});
    Conectar(base);
    Escribir("select id, mediano, largo, una_cabecera_bastante_larga from t");
    frm->btnBusca->click();
    Mostrar();
    VistaResultados* vista = Vista();
    QHeaderView* encabezado = vista->horizontalHeader();
    // Widths start at 100 and widen to the text, up to 400.
    EXPECT_EQ(encabezado->sectionSize(0), 100);
    EXPECT_GT(encabezado->sectionSize(1), 100);
    EXPECT_LT(encabezado->sectionSize(1), 400);
    EXPECT_GE(encabezado->sectionSize(1),
              vista->fontMetrics().horizontalAdvance("un texto de unos cuarenta caracteres..."));
    EXPECT_EQ(encabezado->sectionSize(2), 400);
    EXPECT_GE(encabezado->sectionSize(3),
              QFontMetrics(encabezado->font()).horizontalAdvance("UNA_CABECERA_BASTANTE_LARGA"));
    // The store keeps the widths the list was given.
    EXPECT_EQ(frm->Resultados().Tabla().Column(2).width, 100);

    // Tool tips: only a text that does not fit, and at most its first 1,000 characters.
    EXPECT_TRUE(vista->TipCelda(frm->Resultados().index(0, 0)).isEmpty());
    EXPECT_TRUE(vista->TipCelda(frm->Resultados().index(0, 1)).isEmpty());
    const QString tip = TextoVisto(vista->TipCelda(frm->Resultados().index(0, 2)));
    EXPECT_EQ(tip, QString(1000, 'a') + QChar(0x2026));

    // Enter opens the whole text, read-only, in a fixed-width font; Esc closes it.
    vista->setFocus();
    vista->setCurrentIndex(frm->Resultados().index(0, 2));
    QTest::keyClick(vista, Qt::Key_Return);
    auto* visor = vista->findChild<QDialog*>("visorCelda");
    ASSERT_TRUE(visor);
    ASSERT_TRUE(visor->isVisible());
    auto* texto = visor->findChild<QPlainTextEdit*>("textoCelda");
    ASSERT_TRUE(texto);
    EXPECT_EQ(texto->toPlainText().toStdString(), largo);
    EXPECT_TRUE(texto->isReadOnly());
    // Fixed-width as the user sees it: a narrow and a wide letter take the same room (a font's
    // own pitch flag is not to be trusted; Noto Sans Mono's says proportional).
    const QFontMetricsF medidas(texto->font());
    EXPECT_EQ(medidas.horizontalAdvance(u'i'), medidas.horizontalAdvance(u'W'))
        << QFontInfo(texto->font()).family().toStdString();
    EXPECT_EQ(texto->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    QPointer<QDialog> cerrado(visor);
    QTest::keyClick(texto, Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(cerrado.isNull() || !cerrado->isVisible());

    // A double click on a cell does the same.
    const QPoint centro = vista->visualRect(frm->Resultados().index(0, 1)).center();
    QTest::mouseClick(vista->viewport(), Qt::LeftButton, {}, centro);
    QTest::mouseDClick(vista->viewport(), Qt::LeftButton, {}, centro);
    visor = vista->findChild<QDialog*>("visorCelda");
    ASSERT_TRUE(visor);
    EXPECT_EQ(visor->findChild<QPlainTextEdit*>("textoCelda")->toPlainText(),
              "un texto de unos cuarenta caracteres...");
    visor->close();
}

namespace {

// Exports through the window to the program's own .xlsx server, the workbooks it would open
// recorded instead of opened.
class ExportarRejillaTest : public RejillaTest {
protected:
    std::vector<std::string> abiertos;
    std::optional<VariableDeEntorno> config;
    void SetUp() override {
        RejillaTest::SetUp();
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        automation::Registry::global().clear();
        automation::Registry::global().add(
            kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
        excel::FijarAbridor([this](const std::string& archivo) { abiertos.push_back(archivo); });
    }
    void TearDown() override {
        automation::Registry::global().clear();
        excel::FijarAbridor({});
        config.reset();
        RejillaTest::TearDown();
    }
};

}  // namespace

TEST_F(ExportarRejillaTest, AnExportRunsOffTheWindowsThreadShowsItsRowsAndEscStopsItWithNoWorkbook) {
    const QString base = Ruta("muchas.db");
    EjecutarEnSqlite(base, {"create table t (id integer, texto text)",
                            "insert into t with recursive c(x) as (select 1 union all select x + 1 from c "
                            "where x < 300000) select x, 'fila ' || x from c"});
    Conectar(base);
    // Eight columns: enough cells that the export is still writing rows at its first progress
    // tick (every 100 ms), when the Esc below is pressed, on a fast machine too.
    Escribir("select id, texto, texto, texto, texto, texto, texto, texto from t");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 300000);
    const QString antes0 = frm->PanelTexto(0), antes2 = frm->PanelTexto(2);
    Mostrar();

    QString durante0, durante2;
    Cuando([&] { return frm->PanelTexto(2).contains(" de "); },
           [&] {
               durante0 = frm->PanelTexto(0);
               durante2 = frm->PanelTexto(2);
               QTest::keyClick(frm.get(), Qt::Key_Escape);
           });
    frm->btnExcell->click();
    EXPECT_EQ(durante0, "Exportando... (Esc para cancelar)");
    // The counts carry the user's digit grouping.
    EXPECT_TRUE(durante2.endsWith(" de " + QLocale().toString(300000) + " filas")) << durante2.toStdString();
    EXPECT_TRUE(durante2.front().isDigit()) << durante2.toStdString();
    // Stopped: no workbook written or opened, nothing reported, the panels as they were.
    EXPECT_TRUE(abiertos.empty()) << durante2.toStdString();
    EXPECT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    EXPECT_EQ(frm->PanelTexto(0), antes0);
    EXPECT_EQ(frm->PanelTexto(2), antes2);
    EXPECT_EQ(interfazPrueba.cursor, interfaz::Cursor::Default);

    // Not stopped, a small list goes whole into a workbook that is opened.
    Escribir("select id, texto from t where id <= 3");
    frm->btnBusca->click();
    frm->btnExcell->click();
    ASSERT_EQ(abiertos.size(), 1u);
    EXPECT_TRUE(QFile::exists(QString::fromStdString(abiertos[0])));
    EXPECT_EQ(frm->PanelTexto(2), "3 filas");
}

TEST(ExportarCancelada, AStoppedCalcExportKeepsItsDocumentOpenAndAStoppedExcelExportShowsNone) {
    // Calc, on a recording server: the document is made, no cell is written, the document is
    // not closed, and the link to the suite is let go.
    {
        automation::Recorder rec;
        automation::Registry::global().clear();
        automation::Registry::global().add(
            kProgIdOffice, [] { return true; }, [&rec] { return rec.make("sm"); });
        TCeldas celdas;
        celdas.programa = 1;
        celdas.Agregar().valor = "x";
        TCeldas::Avance avance;
        avance.cancelar = true;
        celdas.SetAvance(&avance);
        celdas.Exportar();
        EXPECT_TRUE(celdas.Cancelada());
        bool documento = false;
        for (const std::string& linea : rec.log) {
            if (linea.find("loadComponentFromURL(") != std::string::npos) documento = true;
            EXPECT_EQ(linea.find("getCellByPosition"), std::string::npos) << linea;
            EXPECT_EQ(linea.find("close"), std::string::npos) << linea;
            EXPECT_EQ(linea.find("dispose"), std::string::npos) << linea;
        }
        EXPECT_TRUE(documento);
        EXPECT_FALSE(oootools::Conectado());
        automation::Registry::global().clear();
    }
    // Excel: the progress reaches the last row when not stopped.
    {
        std::vector<std::string> abiertos;
        automation::Registry::global().add(
            kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
        excel::FijarAbridor([&](const std::string& archivo) { abiertos.push_back(archivo); });
        TCeldas celdas;
        for (int fila = 0; fila < 5; ++fila) {
            TCelda& c = celdas.Agregar();
            c.fila = fila;
            c.valor = "v";
        }
        TCeldas::Avance avance;
        celdas.SetAvance(&avance);
        celdas.Exportar();
        EXPECT_FALSE(celdas.Cancelada());
        EXPECT_EQ(avance.fila.load(), 4);
        EXPECT_EQ(abiertos.size(), 1u);
        avance.cancelar = true;
        celdas.Exportar();
        EXPECT_TRUE(celdas.Cancelada());
        EXPECT_EQ(abiertos.size(), 1u);  // none more
        excel::FijarAbridor({});
        automation::Registry::global().clear();
    }
}

namespace {

// The most frequent colour of an image: a cell's background.
QRgb Fondo(const QImage& imagen) {
    QHash<QRgb, int> cuantos;
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x) ++cuantos[imagen.pixel(x, y)];
    QRgb fondo = 0;
    int mas = -1;
    for (auto it = cuantos.cbegin(); it != cuantos.cend(); ++it)
        if (it.value() > mas) mas = it.value(), fondo = it.key();
    return fondo;
}

double Luminancia(QRgb color) {
    const auto canal = [](int c) {
        const double v = c / 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * canal(qRed(color)) + 0.7152 * canal(qGreen(color)) + 0.0722 * canal(qBlue(color));
}

// The contrast ratio of two colours, 1 to 21 (as accessibility guidelines measure it).
double Contraste(QRgb a, QRgb b) {
    const double la = Luminancia(a), lb = Luminancia(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// What a cell draws: where its text's ink lies across the cell, and its strongest contrast
// with the cell's background. The cell's grid lines (its last row and column) are left out.
struct Tinta {
    int izquierda = -1, derecha = -1, ancho = 0;
    double contraste = 1;
};
Tinta TintaDe(QTableView* vista, const QModelIndex& indice) {
    const QRect celda = vista->visualRect(indice).adjusted(0, 0, -1, -1);
    const QImage imagen = vista->viewport()->grab(celda).toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb fondo = Fondo(imagen);
    Tinta t;
    t.ancho = imagen.width();
    for (int y = 0; y < imagen.height(); ++y)
        for (int x = 0; x < imagen.width(); ++x) {
            const double c = Contraste(imagen.pixel(x, y), fondo);
            if (c < 1.3) continue;
            t.contraste = std::max(t.contraste, c);
            if (t.izquierda < 0 || x < t.izquierda) t.izquierda = x;
            t.derecha = std::max(t.derecha, x);
        }
    return t;
}

}  // namespace

// Columns whose every value reads as a number are aligned right, as spreadsheets and peers
// align them (their NULLs with them); any other column stays left. A NULL in a selected row is
// as readable as the row's other texts.
TEST_F(RejillaTest, NumbersAlignRightAndASelectedNullStaysReadable) {
    const QString base = Ruta("numeros.db");
    EjecutarEnSqlite(base, {"create table n (id integer, importe real, codigo text, mezcla text, nada text)",
                            "insert into n values (1, 12.5, '007', '3', NULL)",
                            "insert into n values (2, NULL, '-4e3', 'tres', NULL)",
                            "insert into n values (10, -0.25, '+8', '4', NULL)"});
    Conectar(base);
    Escribir("select id, importe, codigo, mezcla, nada, 'x' || id as texto from n order by id");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    Mostrar();
    const ModeloResultados& m = frm->Resultados();
    const bool derecha[] = {true, true, true, false, false, false};
    for (int columna = 0; columna < 6; ++columna) {
        for (int fila = 0; fila < 3; ++fila) {
            const Tinta t = TintaDe(Vista(), m.index(fila, columna));
            ASSERT_GE(t.izquierda, 0) << columna << "," << fila << ": nothing drawn";
            const int libreIzquierda = t.izquierda, libreDerecha = t.ancho - 1 - t.derecha;
            if (derecha[columna])
                EXPECT_LT(libreDerecha, libreIzquierda) << "column " << columna << ", row " << fila;
            else
                EXPECT_LT(libreIzquierda, libreDerecha) << "column " << columna << ", row " << fila;
        }
    }

    // Row 2 selected: its NULL (column IMPORTE) against its number (column CODIGO).
    Vista()->selectRow(1);
    QApplication::processEvents();
    const Tinta nulo = TintaDe(Vista(), m.index(1, 1)), numero = TintaDe(Vista(), m.index(1, 2));
    EXPECT_GE(nulo.contraste, 0.9 * numero.contraste)
        << "NULL " << nulo.contraste << " against " << numero.contraste;
    EXPECT_GE(nulo.contraste, 3.0);
}

// A value whose bytes are not UTF-8 is copied as the list shows it, a replacement character
// for each byte that does not read, never as the raw bytes.
TEST_F(RejillaTest, ACopyOfBytesThatAreNotUtf8IsWhatTheListShows) {
    const QString base = Ruta("bytes.db");
    EjecutarEnSqlite(
        base, {"create table b (id integer, t text)", "insert into b values (1, cast(x'636166e9' as text))",
               "insert into b values (2, cast(x'41c3a9ff42' as text))"});
    Conectar(base);
    Escribir("select id, t from b order by id");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 2);
    const ModeloResultados& m = frm->Resultados();
    EXPECT_EQ(m.index(0, 1).data().toString(), QString("caf") + QChar(0xFFFD));
    EXPECT_EQ(m.index(1, 1).data().toString(), QString("A\u00e9") + QChar(0xFFFD) + "B");

    Vista()->selectAll();
    Vista()->Copiar(false);
    const QByteArray copiado = QGuiApplication::clipboard()->mimeData()->data("text/plain");
    EXPECT_EQ(copiado,
              ("1\t" + m.index(0, 1).data().toString() + "\n2\t" + m.index(1, 1).data().toString() + "\n")
                  .toUtf8());
    Vista()->setCurrentIndex(m.index(0, 1));
    Vista()->CopiarCelda();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), m.index(0, 1).data().toString());
}

// A value of megabytes: the list asks to draw its first line, a few thousand characters and a
// mark that it goes on, so drawing, measuring and the tip stay quick; the viewer shows it whole
// and "Copiar celda" copies it whole.
// The viewer keeps a long line in pieces it lays out as they are seen; what it gives back (its
// text, a copy of all or of a part across a piece's edge) is the value as it is, a character
// of two code units cut at no edge.
TEST(TextoCeldaTest, ALongLineKeptInPiecesCopiesBackAsItIs) {
    const qsizetype k = TextoCelda::kTramo;
    QString larga = QString(k - 1, 'a') + QString::fromUtf8("\xF0\x9F\x98\x80") + QString(2 * k, 'b');
    const QString valores[] = {
        "",
        "corta\n\notra",
        larga,
        "antes\n" + larga + "\n\n" + QString(k, 'c') + "\nfin\n",
    };
    for (const QString& valor : valores) {
        TextoCelda texto(valor, nullptr);
        EXPECT_EQ(texto.Texto(), valor);
        if (valor.isEmpty()) continue;  // nothing to select, nothing copied
        texto.selectAll();
        texto.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), valor);
        if (valor.size() < 2 * k) continue;
        EXPECT_GT(texto.document()->blockCount(), valor.count(u'\n') + 2);  // really in pieces
        // A part that crosses the first piece's edge.
        QTextCursor cursor = texto.textCursor();
        const int inicio = static_cast<int>(valor.indexOf(u'a') + 10);
        cursor.setPosition(inicio);
        cursor.setPosition(inicio + static_cast<int>(k) + 7, QTextCursor::KeepAnchor);
        texto.setTextCursor(cursor);
        texto.copy();
        EXPECT_EQ(QApplication::clipboard()->text(), valor.mid(inicio, k + 6));
    }
}

TEST_F(RejillaTest, AHugeValueDrawsABoundedFirstLineAndTheViewerAndTheCopyTakeItWhole) {
    const QString base = Ruta("enorme.db");
    constexpr int kLargo = 1 << 20;
    EjecutarEnSqlite(base, {"create table t (id integer, enorme text, lineas text, corto text)",
                            "insert into t values (1, replace(hex(zeroblob(" + std::to_string(kLargo) +
                                ")), '00', 'x'), 'uno' || char(10) || 'dos', 'ñandú')"});
    Conectar(base);
    Escribir("select id, enorme, lineas, corto from t");
    frm->btnBusca->click();
    Mostrar();
    VistaResultados* vista = Vista();
    const ModeloResultados& m = frm->Resultados();
    ASSERT_EQ(m.rowCount(), 1);

    struct Caso {
        int columna;
        QString mostrado;
    } casos[] = {
        {1, QString(ModeloResultados::kCaracteresCelda, 'x') + QChar(0x2026)},
        {2, QStringLiteral("uno") + QChar(0x2026)},
        {3, QStringLiteral("ñandú")},
    };
    for (const Caso& c : casos) {
        EXPECT_EQ(m.index(0, c.columna).data().toString(), c.mostrado) << c.columna;
        EXPECT_EQ(m.index(0, c.columna).data(Qt::AccessibleTextRole).toString(), c.mostrado) << c.columna;
    }
    // What the list's delegate is given to draw is the bounded text.
    QStyleOptionViewItem opcion;
    opcion.initFrom(vista);
    EXPECT_LT(vista->itemDelegate()->sizeHint(opcion, m.index(0, 1)).width(),
              vista->fontMetrics().horizontalAdvance(QString(2 * ModeloResultados::kCaracteresCelda, 'x')));
    vista->resizeColumnToContents(1);  // a double click on the header's edge
    vista->viewport()->repaint();
    EXPECT_EQ(TextoVisto(vista->TipCelda(m.index(0, 1))), QString(1000, 'x') + QChar(0x2026));

    vista->setCurrentIndex(m.index(0, 1));
    QDialog* visor = vista->VerCelda(m.index(0, 1));
    ASSERT_TRUE(visor);
    const QString entero = visor->findChild<TextoCelda*>("textoCelda")->Texto();
    EXPECT_EQ(entero.size(), kLargo);
    EXPECT_EQ(entero.count(u'x'), kLargo);
    visor->close();
    vista->CopiarCelda();
    EXPECT_EQ(Portapapeles().size(), kLargo);
    vista->setCurrentIndex(m.index(0, 2));
    vista->CopiarCelda();
    EXPECT_EQ(Portapapeles(), "uno\ndos");
}
