// A select whose server connection is ended while its rows stream in: the rows read stay in
// the list, the open's outcome and time stay in the status bar, panel 2 says that the list is
// incomplete, the server's error is shown, and the editor keeps the query.
#include <QLocale>
#include <QToolButton>
#include <atomic>
#include <chrono>
#include <thread>

#include "Servidores.h"
#include "app/Apoyo.h"

using namespace std::chrono_literals;

TEST(LlenadoCortado, AFillTheServerEndsKeepsTheRowsReadAndSaysTheListIsIncomplete) {
    InterfazPrueba interfazPrueba;
    interfaz::Manejador* previo = interfaz::Instalar(&interfazPrueba);
    QTemporaryDir carpeta;
    DialogosPrueba dialogos;
    {
        TfrmMain frm;
        frm.SetCarpetaPrograma(carpeta.path());
        frm.SetDialogos(&dialogos);
        VariableDeEntorno config("XDG_CONFIG_HOME", carpeta.filePath("config"));
        dialogos.aliases.push_back(servidores::kDsnPostgresCursor);
        frm.ToolButton6->click();
        ASSERT_EQ(frm.ImagenConexion(), 2) << frm.PanelTexto(3).toStdString();
        frm.memSQL->setPlainText("select pg_backend_pid()");
        frm.btnBusca->click();
        ASSERT_EQ(frm.Resultados().Tabla().RowCount(), 1u);
        const std::string pid(frm.Resultados().Tabla().Cell(0, 0));

        // From a second connection, once the rows stream in (a thousand every hundredth of a
        // second at most, each read as the list takes it): the server ends the program's
        // connection half-way through five million rows.
        std::atomic<bool> terminada{false};
        std::thread verdugo([&] {
            servidores::Sesion s(servidores::kPostgres, servidores::BaseDePrueba());
            const auto hasta = std::chrono::steady_clock::now() + 60s;
            while (std::chrono::steady_clock::now() < hasta) {
                const std::string consulta = s.Valor(
                    "select coalesce(state, '') || ':' || coalesce(query, '') from pg_stat_activity where "
                    "pid = " +
                    pid);
                if (consulta.rfind("active:select g, md5", 0) == 0) {
                    std::this_thread::sleep_for(700ms);
                    terminada = s.Valor("select pg_terminate_backend(" + pid + ")") == "t";
                    return;
                }
                std::this_thread::sleep_for(20ms);
            }
        });
        const QString consulta =
            "select g, md5(g::text) from (select generate_series(1, 5000000) g) n\n"
            "where case when g % 1000 = 0 then pg_sleep(0.01) is not null else true end";
        frm.memSQL->setPlainText(consulta);
        frm.btnBusca->click();
        verdugo.join();
        ASSERT_TRUE(terminada) << "the fill was never seen fetching";

        const std::size_t filas = frm.Resultados().Tabla().RowCount();
        EXPECT_GT(filas, 0u);
        EXPECT_LT(filas, 5000000u);
        EXPECT_EQ(frm.Resultados().Tabla().Cell(0, 0), "1");
        ASSERT_EQ(interfazPrueba.mensajes.size(), 1u) << "the server's error is shown once";
        EXPECT_FALSE(interfazPrueba.mensajes[0].empty());
        EXPECT_EQ(frm.PanelTexto(0), "Consulta Ejecutada correctamente");
        EXPECT_FALSE(frm.PanelTexto(1).isEmpty());
        EXPECT_EQ(frm.PanelTexto(2),
                  QLocale().toString(static_cast<long long>(filas)) + " filas (lectura interrumpida)");
        EXPECT_EQ(frm.memSQL->toPlainText(), consulta);
    }
    interfaz::Instalar(previo);
}
