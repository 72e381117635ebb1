// Completion from the catalogue of a server's database, through the window: on PostgreSQL
// and MariaDB, a table's name, an alias's columns and a name that needs quotes; and on
// PostgreSQL a database of 10,000 tables, read while the window goes on.
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <chrono>
#include <future>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "app/NombresOfrecidos.h"

using MotorServidor = servidores::Motor;

namespace {

class CompletaServidor : public VentanaPrueba, public ::testing::WithParamInterface<const MotorServidor*> {
protected:
    std::optional<VariableDeEntorno> config;

    const MotorServidor& motor() const { return *GetParam(); }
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

namespace {

// A PostgreSQL database of its own with 10,000 tables, dropped at the end.
class CompletaDiezMil : public VentanaPrueba {
protected:
    const std::string base = servidores::BaseDePrueba() + "_10k";

    void SetUp() override {
        VentanaPrueba::SetUp();
        servidores::Sesion sesion(servidores::kPostgres);
        sesion.Exec("drop database if exists " + base + " with (force)");
        sesion.Exec("create database " + base);
        servidores::Sesion nueva(servidores::kPostgres, base);
        // One block, committing every 1,000 tables (each table holds a lock until commit).
        nueva.Exec(
            "do $$ begin for i in 1..10000 loop "
            "execute format('create table t10k_%s (id integer, nombre integer)', lpad(i::text, 5, '0')); "
            "if i % 1000 = 0 then commit; end if; end loop; end $$");
    }
    void TearDown() override {
        VentanaPrueba::TearDown();  // the window's connection goes first
        try {
            servidores::Sesion sesion(servidores::kPostgres);
            sesion.Exec("drop database if exists " + base + " with (force)");
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }
};

}  // namespace

TEST_F(CompletaDiezMil, TheTablesAreReadWhileTheWindowGoesOn) {
    // A timer of the window's thread: it fires only while the window's loop turns.
    int pulsos = 0;
    QTimer reloj;
    reloj.setInterval(5);
    QObject::connect(&reloj, &QTimer::timeout, [&] { ++pulsos; });
    reloj.start();

    // The read is held on its worker until the window has been seen to go on.
    std::promise<void> soltar;
    const std::shared_future<void> suelta = soltar.get_future().share();
    NombresCatalogo::SetAntesDeLeerTablas([suelta] { suelta.wait(); });
    struct Soltar {
        std::promise<void>& p;
        ~Soltar() {
            NombresCatalogo::SetAntesDeLeerTablas(nullptr);
            try {
                p.set_value();
            } catch (const std::future_error&) {
                // already let go
            }
        }
    } alSalir{soltar};

    const std::string cadena = servidores::CadenaDirecta(servidores::kPostgres, base);
    frm->ConectarBase(cadena, cadena);
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    // Connecting has returned, and the tables are still being read: the window's loop turns
    // meanwhile.
    ASSERT_TRUE(frm->Nombres()->LeyendoTablas());
    const int alConectar = pulsos;
    QTest::qWait(60);
    EXPECT_GE(pulsos - alConectar, 2);
    EXPECT_TRUE(frm->Nombres()->LeyendoTablas());
    soltar.set_value();
    const auto inicio = std::chrono::steady_clock::now();
    ASSERT_TRUE(nombres::TablasLeidas(*frm, 120000));
    std::printf("10,000 tables read in %.3f s\n",
                std::chrono::duration<double>(std::chrono::steady_clock::now() - inicio).count());

    EXPECT_EQ(frm->Nombres()->Tablas().size(), 10000);
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from t10k_0999|"),
              (QStringList{"t10k_09990", "t10k_09991", "t10k_09992", "t10k_09993", "t10k_09994", "t10k_09995",
                           "t10k_09996", "t10k_09997", "t10k_09998", "t10k_09999"}));
    // The list follows what is typed.
    QCompleter* lista = nombres::Lista(*frm);
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select * from t|").size(), 10000);
    QTest::keyClicks(frm->memSQL, "10k_05");
    EXPECT_EQ(lista->completionModel()->rowCount(), 1000);
    QTest::keyClicks(frm->memSQL, "00");
    EXPECT_EQ(lista->completionModel()->rowCount(), 10);
    QTest::keyClick(frm->memSQL, Qt::Key_0);
    ASSERT_EQ(lista->completionModel()->rowCount(), 1);
    EXPECT_EQ(nombres::Elegir(*frm, "t10k_05000"), "select * from t10k_05000");
    EXPECT_EQ(nombres::Ofrecidos(*frm, "select a| from t10k_05000 a", true), (QStringList{"id", "nombre"}));

    // Disconnecting with a read under way is safe, and leaves nothing to offer.
    frm->Nombres()->Releer();
    frm->btnConn->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_TRUE(nombres::Ofrecidos(*frm, "select * from t10k_0999|", false, 300).isEmpty());
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}
