// A result larger than the memory the settings file gives the list ([RESULTADOS] MEMORIA=4,
// in megabytes): a real SQLite select of 50,000 wide rows spills into a scratch file, and
// the list works on it as on any other: scrolled to its end, cells read and viewed, a few
// rows copied, sorted by a number and exported in the order shown (the workbook read back).
// What cannot be done within that memory is said, the list as it was: a copy of every row,
// and a sort by a text whose keys would not fit.
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTableView>
#include <QToolButton>
#include <fstream>

#include "Apoyo.h"
#include "app/ui/resultados/VistaResultados.h"
#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/excel/Excel.h"
#include "platform_excel/LeerXlsx.h"
#include "settings/Funciones.h"
#include "shared/AlmacenTextos.h"

namespace {

constexpr int kFilas = 50000;

// The padding of row i: 200 bytes that differ from row to row, made by SQLite the same way.
std::string Alfabeto() {
    std::string a;
    for (int i = 0; i < 9; ++i) a += "abcdefghijklmnopqrstuvwxyz";
    return a;
}
std::string Relleno(int i) {
    const std::string prefijo = "fila " + std::to_string(i) + " ";
    return prefijo + Alfabeto().substr(static_cast<std::size_t>(i % 26), 200 - prefijo.size());
}

class ResultadoGrande : public VentanaPrueba {
protected:
    std::optional<VariableDeEntorno> config, tmpdir;
    void SetUp() override {
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        tmpdir.emplace("TMPDIR", Ruta("tmp"));
        QDir().mkpath(Ruta("config"));
        QDir().mkpath(Ruta("tmp"));
        // The program's settings file is named after the program (this test's).
        std::ofstream(ArchivoIniSistema()) << "[RESULTADOS]\nMEMORIA=4\n";
        VentanaPrueba::SetUp();
    }
    void TearDown() override {
        VentanaPrueba::TearDown();
        AlmacenTextos::PonerPresupuesto(0);
        tmpdir.reset();
        config.reset();
    }
    std::string Mostrado(int fila, int columna) const {
        return frm->Resultados().data(frm->Resultados().index(fila, columna)).toString().toStdString();
    }
};

}  // namespace

TEST_F(ResultadoGrande, ASpilledResultScrollsCopiesSortsAndExportsAsAnyOther) {
    ASSERT_EQ(AlmacenTextos::Presupuesto(), std::uint64_t{4} << 20) << "the setting was not read";
    const QString base = Ruta("grande.db");
    const std::string prefijo = "'fila ' || i || ' '";
    EjecutarEnSqlite(base,
                     {"create table filas (id integer, nombre text, relleno text)",
                      "with recursive s(i) as (select 1 union all select i + 1 from s where i < " +
                          std::to_string(kFilas) + ") insert into filas select i, 'n' || ((i * 7919) % " +
                          std::to_string(kFilas) + "), " + prefijo + " || substr('" + Alfabeto() +
                          "', 1 + i % 26, 200 - length(" + prefijo + ")) from s"});
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Escribir("select id, nombre, relleno from filas order by id");
    frm->btnBusca->click();
    ASSERT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    ASSERT_EQ(frm->Resultados().rowCount(), kFilas);
    EXPECT_GT(frm->Resultados().Tabla().BytesEnArchivo(), 0u) << "the result did not spill";
    EXPECT_TRUE(QDir(Ruta("tmp")).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << "the scratch file has a name";

    // Scrolled to its end and back into its middle: every cell as SQLite gave it.
    QTableView* vista = frm->lvResultados;
    vista->scrollToBottom();
    QCoreApplication::processEvents();
    for (const int fila : {kFilas - 1, kFilas / 2, 0}) {
        EXPECT_EQ(Mostrado(fila, 0), std::to_string(fila + 1));
        EXPECT_EQ(Mostrado(fila, 2), Relleno(fila + 1)) << fila;
    }
    // The cell viewer on a row in the file.
    auto* lista = static_cast<VistaResultados*>(vista);
    QDialog* visor = lista->VerCelda(frm->Resultados().index(kFilas - 2, 2));
    ASSERT_TRUE(visor);
    EXPECT_EQ(visor->findChild<QPlainTextEdit*>("textoCelda")->toPlainText().toStdString(),
              Relleno(kFilas - 1));
    visor->close();

    // A few rows copied; every row is more than the list may hold in memory: said, and the
    // clipboard keeps the few rows.
    vista->selectRow(kFilas - 2);
    vista->selectionModel()->select(frm->Resultados().index(kFilas - 1, 0),
                                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    lista->Copiar(false);
    const std::string pocas = "49999\t" + Mostrado(kFilas - 2, 1) + "\t" + Relleno(kFilas - 1) + "\n50000\t" +
                              Mostrado(kFilas - 1, 1) + "\t" + Relleno(kFilas) + "\n";
    const auto portapapeles = [] {
        return QGuiApplication::clipboard()->mimeData()->data("text/plain").toStdString();
    };
    EXPECT_EQ(portapapeles(), pocas);
    vista->selectAll();
    lista->Copiar(false);
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("demasiado grande para el portapapeles"), std::string::npos)
        << interfazPrueba.mensajes[0];
    EXPECT_NE(interfazPrueba.mensajes[0].find("Exportar a Planilla"), std::string::npos);
    EXPECT_EQ(portapapeles(), pocas);
    interfazPrueba.mensajes.clear();

    // Sorted by the number, descending: the keys fit.
    QHeaderView* encabezado = vista->horizontalHeader();
    encabezado->sectionClicked(0);
    encabezado->sectionClicked(0);
    ASSERT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    EXPECT_EQ(Mostrado(0, 0), std::to_string(kFilas));
    EXPECT_EQ(Mostrado(kFilas - 1, 2), Relleno(1));
    // By the text: its collation keys would not fit; said, and the rows stay as shown.
    encabezado->sectionClicked(1);
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("demasiado grande para ordenarla"), std::string::npos)
        << interfazPrueba.mensajes[0];
    EXPECT_EQ(Mostrado(0, 0), "1");
    interfazPrueba.mensajes.clear();
    encabezado->sectionClicked(0);
    encabezado->sectionClicked(0);
    ASSERT_EQ(Mostrado(0, 0), std::to_string(kFilas));

    // Exported in the order shown, read back from the workbook.
    automation::Registry::global().clear();
    automation::Registry::global().add(
        kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
    std::vector<std::string> abiertos;
    excel::FijarAbridor([&](const std::string& archivo) { abiertos.push_back(archivo); });
    frm->btnExcell->click();
    excel::FijarAbridor({});
    automation::Registry::global().clear();
    ASSERT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    ASSERT_EQ(abiertos.size(), 1u);
    auto hoja = prueba::LeerHoja(abiertos[0]);
    EXPECT_EQ(hoja["A1"].valor, "ID");
    EXPECT_EQ(hoja["A2"].valor, std::to_string(kFilas));
    EXPECT_EQ(hoja["C2"].valor, Relleno(kFilas));
    const std::string ultima = std::to_string(kFilas + 1);
    EXPECT_EQ(hoja["A" + ultima].valor, "1");
    EXPECT_EQ(hoja["C" + ultima].valor, Relleno(1));
    EXPECT_EQ(hoja.count("A" + std::to_string(kFilas + 2)), 0u);
}
