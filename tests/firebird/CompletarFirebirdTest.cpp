// Completion from the catalogue of a .gdb file on the local Firebird server, through the
// window: names in upper case as Firebird keeps them, and one kept in lower case by quotes.
#include <QTest>
#include <QToolButton>

#include "app/Apoyo.h"
#include "app/NombresOfrecidos.h"
#include "firebird/FirebirdDb.h"

using CompletarFirebird = VentanaPrueba;

TEST_F(CompletarFirebird, TablesAliasColumnsAndQuotedNames) {
    const std::string why = fbtest::WhyNotAvailable();
    if (!why.empty()) GTEST_SKIP() << why;
    fbtest::GdbDir dir;
    const std::string file = dir.Create(
        "nombres.gdb", {"create table clientes (id integer, nombre varchar(20))",
                        "create table \"mis datos\" (dato integer)", "insert into \"mis datos\" values (7)"});
    Conectar(QString::fromStdString(file), QString::fromStdString(fbtest::SysdbaPassword()));
    ASSERT_EQ(frm->ImagenConexion(), 2);
    ASSERT_TRUE(nombres::TablasLeidas(*frm));

    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from cl|"), QStringList{"CLIENTES"});
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select c| from clientes c", true), (QStringList{"ID", "NOMBRE"}));
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select m| from \"mis datos\" m", true), QStringList{"DATO"});
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from mis|"), QStringList{"mis datos"});
    EXPECT_EQ(nombres::Elegir(*frm, "mis datos"), "select * from \"mis datos\"");
    frm->btnBusca->click();
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    ASSERT_EQ(frm->Resultados().rowCount(), 1);
    EXPECT_EQ(Celda(0, 0), "7");
}
