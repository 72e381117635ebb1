#include <QToolButton>
#include <cstdlib>

#include "Apoyo.h"
#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/excel/Excel.h"
#include "platform_excel/LeerXlsx.h"
#include "shared/AlmacenTextos.h"

namespace {

// The export goes to the program's registry: the tests put in it what they need and put
// back what was there, and keep the settings file in their own folder.
class ExportarTest : public VentanaPrueba {
protected:
    automation::Recorder grabadora;
    std::vector<std::string> abiertos;
    std::optional<VariableDeEntorno> config;  // the settings file in the test's own folder

    void SetUp() override {
        VentanaPrueba::SetUp();
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        automation::Registry::global().clear();
        excel::FijarAbridor([this](const std::string& archivo) { abiertos.push_back(archivo); });
    }
    void TearDown() override {
        automation::Registry::global().clear();
        excel::FijarAbridor({});
        config.reset();
        VentanaPrueba::TearDown();
    }
    void RegistrarExcel() {
        automation::Registry::global().add(
            kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
    }
    void RegistrarOfficeGrabado() {
        automation::Registry::global().add(
            kProgIdOffice, [] { return true; }, [this] { return grabadora.make("sm"); });
    }
};

}  // namespace

TEST_F(ExportarTest, ListedRowsGoToANewWorkbookAfterTheChoice) {
    ConectarSqlite();
    Escribir("select id, nombre from clientes order by id");
    frm->btnBusca->click();
    RegistrarExcel();
    RegistrarOfficeGrabado();
    dialogos.programas.push_back(0);  // both found: the user picks Excel
    frm->btnExcell->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    EXPECT_TRUE(dialogos.programas.empty());
    ASSERT_EQ(abiertos.size(), 1u);
    const std::string orden = "unzip -p '" + abiertos[0] + "'";
    FILE* tubo = popen(orden.c_str(), "r");
    ASSERT_TRUE(tubo);
    std::string xml;
    char bloque[4096];
    for (std::size_t n; (n = fread(bloque, 1, sizeof bloque, tubo)) > 0;) xml.append(bloque, n);
    EXPECT_EQ(pclose(tubo), 0);
    for (const char* texto : {"ID", "NOMBRE", "Ana", "José"})
        EXPECT_NE(xml.find(texto), std::string::npos) << texto;
    EXPECT_TRUE(grabadora.log.empty());  // LibreOffice was not used
}

TEST_F(ExportarTest, NoProgramAtAllIsReportedAndTheProgramGoesOn) {
    frm->btnExcell->click();
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("Excel.Application"), std::string::npos)
        << interfazPrueba.mensajes[0];
    EXPECT_EQ(interfazPrueba.cursor, interfaz::Cursor::Default);
    EXPECT_TRUE(abiertos.empty());
}

// A SQLite text that is not UTF-8 ("café" written in Latin-1) between two others: the workbook
// holds the three rows as the list shows them, and a spreadsheet program reads them all
// (LibreOffice converts the workbook to CSV).
TEST_F(ExportarTest, ATextThatIsNotUtf8ReachesTheWorkbookAsTheListShowsIt) {
    const QString base = Ruta("latin1.db");
    EjecutarEnSqlite(
        base, {"create table t (id integer, nombre text)", "insert into t values (1, 'uno')",
               "insert into t values (2, cast(x'636166E9' as text))", "insert into t values (3, 'tres')"});
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Escribir("select id, nombre from t order by id");
    frm->btnBusca->click();
    ASSERT_EQ(Celda(1, 1), "caf\xE9");
    const QByteArray mostrado =
        frm->Resultados().data(frm->Resultados().index(1, 1), Qt::DisplayRole).toString().toUtf8();
    EXPECT_EQ(mostrado.toStdString(), "caf\xEF\xBF\xBD");

    RegistrarExcel();
    frm->btnExcell->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    ASSERT_EQ(abiertos.size(), 1u);
    const std::string csv = Ruta("csv").toStdString();
    const std::string orden =
        "timeout 120 soffice -env:UserInstallation=file://" + Ruta("perfil").toStdString() +
        " --headless --convert-to csv:\"Text - txt - csv (StarCalc)\":44,34,76 --outdir '" + csv + "' '" +
        abiertos[0] + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(orden.c_str()), 0);
    const QByteArray leido = LeerArchivo(QString::fromStdString(csv + "/Libro1.csv"));
    const QList<QByteArray> lineas = leido.split('\n');
    ASSERT_GE(lineas.size(), 4) << leido.toStdString();
    EXPECT_EQ(lineas[1], "1,uno");
    EXPECT_EQ(lineas[2], "2," + mostrado);
    EXPECT_EQ(lineas[3], "3,tres");
}

// A result that spilled to the scratch file (a budget of one byte: every chunk of the list but
// its first, 2 MB, goes there; 2,500 rows of a kilobyte fill more) and is longer than a sheet:
// the workbook holds it in three sheets, each beginning with the header row; panel 0 says how
// many sheets were written and a message that the list did not fit one. Sheets of 1,000 rows
// keep it small.
TEST_F(ExportarTest, ASpilledListLongerThanASheetGoesOnIntoFurtherSheetsAndPanel0SaysSo) {
    const FilasPorHojaDePrueba mil(1000);
    constexpr int kFilas = 2500;
    const std::string relleno(1000, 'x');
    const QString base = Ruta("largo.db");
    EjecutarEnSqlite(base, {"create table t (id integer, relleno text)",
                            "with recursive s(i) as (select 1 union all select i + 1 from s where i < " +
                                std::to_string(kFilas) +
                                ") insert into t select i, replace(hex(zeroblob(500)), '00', 'xx') from s"});
    AlmacenTextos::PonerPresupuesto(1);
    struct Presupuesto {
        ~Presupuesto() { AlmacenTextos::PonerPresupuesto(0); }
    } restaurar;
    Conectar(base);
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Escribir("select id, relleno from t order by id");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), kFilas);
    EXPECT_GT(frm->Resultados().Tabla().BytesEnArchivo(), 0u) << "the result did not spill";

    RegistrarExcel();
    frm->btnExcell->click();
    EXPECT_EQ(frm->PanelTexto(0), "Lista exportada en 3 hojas.");
    EXPECT_EQ(interfazPrueba.mensajes,
              std::vector<std::string>{
                  "La lista no cabe en una hoja, que admite 1.000 filas contando la de "
                  "títulos: siguió en 3 hojas del mismo libro, cada una con la fila de títulos."});
    ASSERT_EQ(abiertos.size(), 1u);
    int siguiente = 1;
    for (int h = 1; h <= 3; ++h) {
        SCOPED_TRACE(h);
        auto hoja = prueba::LeerHoja(abiertos[0], h);
        EXPECT_EQ(hoja["A1"].valor, "ID");
        EXPECT_EQ(hoja["B1"].valor, "RELLENO");
        const int enHoja = h < 3 ? 999 : kFilas - 2 * 999;
        for (int f = 2; f <= enHoja + 1; ++f, ++siguiente) {
            ASSERT_EQ(hoja["A" + std::to_string(f)].valor, std::to_string(siguiente)) << f;
            ASSERT_EQ(hoja["B" + std::to_string(f)].valor, relleno) << f;
        }
        EXPECT_EQ(hoja.size(), 2u * static_cast<std::size_t>(enHoja + 1));
    }
    EXPECT_EQ(siguiente, kFilas + 1);

    // A list that fits one sheet leaves panel 0 as the select left it, and says nothing more.
    Escribir("select id, relleno from t where id <= 999 order by id");
    frm->btnBusca->click();
    const QString antes = frm->PanelTexto(0);
    interfazPrueba.mensajes.clear();
    frm->btnExcell->click();
    EXPECT_EQ(frm->PanelTexto(0), antes);
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(abiertos.size(), 2u);
}
