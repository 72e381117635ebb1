// A query file run from the disk on PostgreSQL and MariaDB through the window: the question
// answered through the dialogs seam, the rows and the server's content those of the editor's
// script run of the same file.
#include <QToolButton>
#include <fstream>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "settings/Funciones.h"

namespace {

// Each engine's own: a routine whose body holds semicolons, a literal holding one, a failing
// statement, a transaction.
std::string Guion(bool postgres) {
    std::string guion =
        "create table arch_cuenta (id int primary key, nota varchar(40));\n"
        "insert into arch_cuenta values (1, 'uno; dos'), (2, 'dos');\n"
        "insert into arch_cuenta values (1, 'repetido');\n";
    guion += postgres
                 ? "create function arch_doble(x int) returns int as $cuerpo$\nbegin\n  return 2 * x; -- ;\n"
                   "end;\n$cuerpo$ language plpgsql;\n"
                 : "DELIMITER //\ncreate function arch_doble(x int) returns int deterministic\nbegin\n"
                   "  declare y int;\n  set y = 2 * x;\n  return y;\nend//\nDELIMITER ;\n";
    guion += "begin;\ninsert into arch_cuenta values (3, arch_doble(21));\ncommit;\n";
    for (int i = 10; i < 60; ++i)
        guion +=
            "insert into arch_cuenta values (" + std::to_string(i) + ", 'fila " + std::to_string(i) + "');\n";
    return guion;
}

}  // namespace

class GuionArchivoServidor : public servidores::VentanaServidor {
protected:
    std::vector<std::vector<std::string>> Filas() const {
        std::vector<std::vector<std::string>> filas;
        for (int f = 0; f < frm->Resultados().rowCount(); ++f) {
            const auto fila = static_cast<std::size_t>(f);
            filas.push_back(
                {Celda(fila, 0), Celda(fila, 0) == "Error" ? Celda(fila, 1) : "", Celda(fila, 2)});
        }
        return filas;
    }
    std::vector<std::vector<std::string>> Contenido() {
        servidores::Sesion s(motor(), servidores::BaseDePrueba());
        return s.Filas("select id, nota from arch_cuenta order by id");
    }
};

TEST_P(GuionArchivoServidor, AFileRunFromTheDiskDoesWhatTheEditorsScriptRunDoes) {
    QDir().mkpath(Ruta("config"));
    std::ofstream(ArchivoIniSistema()) << "[CONSULTAS]\nLIMITE_EDITOR=0.001\n";
    const QString ruta = Ruta("guion.sql");
    std::ofstream(ruta.toStdString(), std::ios::binary) << Guion(servidores::EsPostgres(motor()));

    Conectar();
    Escribir("select 1");
    dialogos.consultas.push_back(ruta);
    dialogos.archivosGrandes.push_back(RespuestaArchivoGrande::Disco);
    frm->btnAbrir->click();
    ASSERT_EQ(dialogos.preguntasArchivo.size(), 1u);
    EXPECT_EQ(Editor(), "select 1");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    const auto filasDisco = Filas();
    const auto contenidoDisco = Contenido();
    ASSERT_EQ(filasDisco.size(), 57u);
    EXPECT_EQ(filasDisco[2][0], "Error");
    EXPECT_EQ(contenidoDisco.size(), 53u);

    {
        // The window's session stays: only what the script made goes.
        servidores::Sesion s(motor(), servidores::BaseDePrueba());
        s.Exec("drop table arch_cuenta");
        s.Exec("drop function arch_doble");
    }
    dialogos.consultas.push_back(ruta);
    dialogos.archivosGrandes.push_back(RespuestaArchivoGrande::Editor);
    frm->btnAbrir->click();
    frm->ToolButton2->click();
    EXPECT_EQ(Filas(), filasDisco);
    EXPECT_EQ(Contenido(), contenidoDisco);
}

INSTANTIATE_TEST_SUITE_P(Servidores, GuionArchivoServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
