// The grid on PostgreSQL and MariaDB through the alias button: a NULL kept apart from an
// empty text, and the counts in status panel 2 (rows listed, rows a statement changed as the
// driver reports them, a script's statements and errors).

#include "Servidores.h"
#include "app/Apoyo.h"
#include "app/ui/resultados/ModeloResultados.h"

namespace {

class RejillaServidor : public servidores::VentanaServidor {
protected:
    void Ejecutar(const QString& sql) {
        Escribir(sql);
        frm->btnExec->click();
        EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente") << sql.toStdString();
    }
};

}  // namespace

TEST_P(RejillaServidor, NullIsNotAnEmptyTextAndPanelTwoCounts) {
    ASSERT_NO_FATAL_FAILURE(Conectar());

    Ejecutar("create table rejilla_t (id integer, texto varchar(20), numero integer)");
    Ejecutar("insert into rejilla_t values (1, NULL, NULL), (2, '', 0), (3, 'x', 7)");
    EXPECT_EQ(frm->PanelTexto(2), "3 filas afectadas");
    Ejecutar("update rejilla_t set numero = numero + 1 where id >= 2");
    EXPECT_EQ(frm->PanelTexto(2), "2 filas afectadas");
    Ejecutar("delete from rejilla_t where id = 99");
    EXPECT_EQ(frm->PanelTexto(2), "0 filas afectadas");

    Escribir("select id, texto, numero from rejilla_t order by id");
    frm->btnBusca->click();
    ASSERT_EQ(frm->Resultados().rowCount(), 3);
    EXPECT_EQ(frm->PanelTexto(2), "3 filas");
    const TablaResultados& t = frm->Resultados().Tabla();
    EXPECT_TRUE(t.IsNull(0, 1));
    EXPECT_TRUE(t.IsNull(0, 2));
    EXPECT_FALSE(t.IsNull(1, 1));
    EXPECT_EQ(Celda(0, 1), "");
    EXPECT_EQ(Celda(1, 1), "");
    EXPECT_EQ(Celda(1, 2), "1");
    const ModeloResultados& m = frm->Resultados();
    EXPECT_EQ(m.data(m.index(0, 1), Qt::AccessibleTextRole).toString(), "NULL");
    EXPECT_EQ(m.data(m.index(1, 1), Qt::AccessibleTextRole).toString(), "");

    // A failed statement leaves the list's count; a script counts its statements.
    Escribir("update no_existe set x = 1");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(2), "3 filas");
    Escribir(
        "insert into rejilla_t values (4, 'y', 1);\ninsert into no_existe values (1);\ndelete from "
        "rejilla_t");
    frm->ToolButton2->click();
    EXPECT_EQ(frm->PanelTexto(2), "3 sentencias, 1 con error");
}

INSTANTIATE_TEST_SUITE_P(Servidores, RejillaServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
