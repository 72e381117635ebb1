#include <QToolButton>
#include <cstdlib>

#include "Apoyo.h"
#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/excel/Excel.h"

namespace {

// The export goes to the program's registry: the tests put in it what they need and put
// back what was there, and keep the settings file in their own folder.
class ExportarTest : public VentanaPrueba {
protected:
    automation::Recorder grabadora;
    std::vector<std::string> abiertos;
    QByteArray xdgAnterior;

    void SetUp() override {
        VentanaPrueba::SetUp();
        xdgAnterior = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", Ruta("config").toUtf8());
        automation::Registry::global().clear();
        excel::FijarAbridor([this](const std::string& archivo) { abiertos.push_back(archivo); });
    }
    void TearDown() override {
        automation::Registry::global().clear();
        excel::FijarAbridor({});
        if (xdgAnterior.isEmpty())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", xdgAnterior);
        VentanaPrueba::TearDown();
    }
    void RegistrarExcel() {
        automation::Registry::global().add(kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
    }
    void RegistrarOfficeGrabado() {
        automation::Registry::global().add(kProgIdOffice, [] { return true; },
                                           [this] { return grabadora.make("sm"); });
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
    for (const char* texto : {"ID", "NOMBRE", "Ana", "José"}) EXPECT_NE(xml.find(texto), std::string::npos) << texto;
    EXPECT_TRUE(grabadora.log.empty());  // LibreOffice was not used
}

TEST_F(ExportarTest, NoProgramAtAllIsReportedAndTheProgramGoesOn) {
    frm->btnExcell->click();
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("Excel.Application"), std::string::npos) << interfazPrueba.mensajes[0];
    EXPECT_EQ(interfazPrueba.cursor, interfaz::Cursor::Default);
    EXPECT_TRUE(abiertos.empty());
}
