// Completion from the catalogue of a server's database, through the window: on PostgreSQL
// and MariaDB, a table's name, an alias's columns and a name that needs quotes.
#include <QTest>
#include <QToolButton>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "app/NombresOfrecidos.h"

using servidores::Motor;

namespace {

class CompletaServidor : public VentanaPrueba, public ::testing::WithParamInterface<const Motor*> {
protected:
    std::optional<VariableDeEntorno> config;

    const Motor& motor() const { return *GetParam(); }
    // A name in the engine's own quotes.
    QString Citado(const QString& nombre) const {
        return servidores::EsPostgres(motor()) ? "\"" + nombre + "\"" : "`" + nombre + "`";
    }

    void SetUp() override {
        VentanaPrueba::SetUp();
        servidores::VaciarBase(motor());
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));  // no stored alias password
        servidores::Sesion sesion(motor(), servidores::BaseDePrueba());
        sesion.Exec("create table cmp_clientes (id integer, nombre varchar(20))");
        sesion.Exec("create table " + Citado("Mis Datos").toStdString() + " (dato integer)");
        sesion.Exec("insert into " + Citado("Mis Datos").toStdString() + " values (7)");
    }
    void TearDown() override {
        config.reset();
        VentanaPrueba::TearDown();
    }
};

}  // namespace

TEST_P(CompletaServidor, TablesAliasColumnsAndQuotedNamesFromTheCatalogue) {
    dialogos.aliases.push_back(motor().dsn);
    frm->ToolButton6->click();
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    ASSERT_TRUE(nombres::TablasLeidas(*frm));

    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from cmp_|"), QStringList{"cmp_clientes"});
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select c| from cmp_clientes c where c.id = 1", true),
              (QStringList{"id", "nombre"}));
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select m| from " + Citado("Mis Datos") + " m", true),
              QStringList{"dato"});
    // A chosen name goes in with the engine's own quotes, and the engine reads it.
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from Mis|"), QStringList{"Mis Datos"});
    EXPECT_EQ(nombres::Elegir(*frm, "Mis Datos"), "select * from " + Citado("Mis Datos"));
    frm->btnBusca->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "7");

    // A table made by a statement run with a key is offered once the names are read again.
    Escribir("create table cmp_nueva (x integer)");
    QTest::keyClick(frm->memSQL, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    ASSERT_TRUE(nombres::TablasLeidas(*frm));
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from cmp_|"), (QStringList{"cmp_clientes", "cmp_nueva"}));
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

INSTANTIATE_TEST_SUITE_P(Servidores, CompletaServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
