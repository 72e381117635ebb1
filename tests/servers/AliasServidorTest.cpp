// PostgreSQL and MariaDB through the alias button, as a user reaches a server: a data source
// on the server's own ODBC driver, the three commands, the server's error texts, values as the
// list shows them and as the .xlsx export writes them, and a connection the server ends.
#include <QToolButton>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "connections/DBobj.h"
#include "export/FechaCorta.h"
#include "export/PlanillaCalculo.h"
#include "platform/automation/Automation.h"
#include "platform/excel/Excel.h"
#include "platform_excel/LeerXlsx.h"
#include "settings/Funciones.h"

using MotorServidor = servidores::Motor;

namespace {

class AliasServidor : public VentanaPrueba, public ::testing::WithParamInterface<const MotorServidor*> {
protected:
    std::optional<VariableDeEntorno> config;  // the settings file in the test's own folder
    std::vector<std::string> abiertos;        // workbooks the export handed to the spreadsheet program

    const MotorServidor& motor() const { return *GetParam(); }
    bool postgres() const { return servidores::EsPostgres(motor()); }

    void SetUp() override {
        VentanaPrueba::SetUp();
        servidores::VaciarBase(motor());
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));  // no stored alias password
        automation::Registry::global().clear();
        automation::Registry::global().add(
            kProgIdExcel, [] { return true; }, [] { return excel::CrearAplicacion(); });
        excel::FijarAbridor([this](const std::string& archivo) { abiertos.push_back(archivo); });
        // Day-first dates: the servers' year-first dates are not rewritten by the export.
        FijarFormatoFecha(FormatoFechaCorta{FormatoFechaCorta::Orden::DiaMesAnio, '/'});
    }
    void TearDown() override {
        FijarFormatoFecha(std::nullopt);
        automation::Registry::global().clear();
        excel::FijarAbridor({});
        config.reset();
        VentanaPrueba::TearDown();
    }

    // A session of the test itself on the program's database.
    servidores::Sesion Sesion() const { return servidores::Sesion(motor(), servidores::BaseDePrueba()); }

    void ConectarAlias() {
        dialogos.aliases.push_back(motor().dsn);
        frm->ToolButton6->click();
    }
    void Seleccionar(const std::string& sql) {
        Escribir(QString::fromStdString(sql));
        frm->btnBusca->click();
    }
    std::size_t Filas() const { return frm->Resultados().Tabla().RowCount(); }
    // Exports the list and reads the workbook back.
    std::map<std::string, prueba::CeldaXlsx> Exportar() {
        abiertos.clear();
        frm->btnExcell->click();
        if (abiertos.size() != 1) {
            ADD_FAILURE() << "no workbook was written"
                          << (interfazPrueba.mensajes.empty() ? "" : ": " + interfazPrueba.mensajes.back());
            return {};
        }
        return prueba::LeerHoja(abiertos[0]);
    }
};

std::string ColumnaXlsx(int c) {
    std::string s;
    for (++c; c > 0; c = (c - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (c - 1) % 26));
    return s;
}

}  // namespace

TEST_P(AliasServidor, ConnectsRunsTheThreeCommandsAndShowsTheServersErrors) {
    ConectarAlias();
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_EQ(frm->PanelTexto(3), "Conectado Correctamente");
    EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
    ASSERT_TRUE(frm->conexionAlias);
    // MariaDB's driver is of the MySQL kind; PostgreSQL's driver name matches no kind.
    EXPECT_EQ(frm->conexionAlias->_motor, postgres() ? "" : "MYSQL");
    EXPECT_EQ(frm->conexionAlias->_baseDatos->Connection().DbmsName(), motor().dbms);

    Escribir("create table clientes (id integer primary key, nombre varchar(40))");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(Editor(), "");  // the history save ran

    Escribir(
        "insert into clientes values (1, 'Ana');\ninsert into clientes values (1, 'Otra');\n"
        "insert into clientes values (2, 'José')");
    frm->ToolButton2->click();
    ASSERT_EQ(Filas(), 3u);
    EXPECT_EQ(Celda(0, 0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(Celda(1, 0), "Error");
    // The server's own text for the duplicate key, not a driver's placeholder.
    EXPECT_NE(Celda(1, 1).find(postgres() ? "duplicate key value" : "Duplicate entry"), std::string::npos)
        << Celda(1, 1);
    EXPECT_EQ(Celda(2, 0), "Consulta Ejecutada correctamente");
    EXPECT_EQ(Celda(2, 1).rfind("OK: 00:00:0", 0), 0u) << Celda(2, 1);

    Seleccionar("select id, nombre as Nombre_Cliente from clientes order by id");
    EXPECT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    EXPECT_EQ(Encabezados(), (std::vector<std::string>{"ID", "NOMBRE_CLIENTE"}));
    ASSERT_EQ(Filas(), 2u);
    EXPECT_EQ(Celda(0, 1), "Ana");
    EXPECT_EQ(Celda(1, 1), "José");

    // Errors of each command, in each command's own place, with the server's text.
    Escribir("update no_existe set x = 1");
    frm->btnExec->click();
    const std::string errorExec = frm->PanelTexto(0).toStdString();
    EXPECT_NE(errorExec.find("no_existe"), std::string::npos) << errorExec;

    Seleccionar("select * from no_existe");
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("no_existe"), std::string::npos) << interfazPrueba.mensajes[0];
    EXPECT_EQ(Filas(), 2u);  // the previous result stays

    // A statement that gives no rows, opened as a query.
    Seleccionar("delete from clientes where id = 99");
    ASSERT_EQ(interfazPrueba.mensajes.size(), 2u);
    EXPECT_EQ(interfazPrueba.mensajes[1], "La consulta no devolvió un conjunto de resultados.");

    frm->ToolButton6->click();
    EXPECT_EQ(frm->ImagenConexion(), 0);
    EXPECT_FALSE(frm->conexionAlias);
}

TEST_P(AliasServidor, AWrongPasswordIsAFailedAttempt) {
    EscribirIni("", "ALIAS", "PASSWORD", "no-es-esta");
    ConectarAlias();
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

// One value of the table of types: the column's type, the value written, what the list shows
// and what the workbook holds ("n:" a number as written, "t:" a text, "" an empty cell).
struct Valor {
    const char* tipo;
    const char* literal;
    const char* lista;
    const char* libro;
};

TEST_P(AliasServidor, ValuesShowInTheListAndTheWorkbookAsTheServerHoldsThem) {
    std::vector<Valor> valores;
    if (postgres()) {
        valores = {
            {"integer", "null", "", ""},
            {"numeric(12,4)", "1234.5", "1234.5000", "n:1234.5"},
            {"numeric(30,10)", "-12345678901234567890.0123456789", "-12345678901234567890.0123456789",
             "t:-12345678901234567890.0123456789"},
            // Values as psql shows them: a boolean as t or f.
            {"boolean", "true", "t", "t:t"},
            {"date", "'2024-02-29'", "2024-02-29", "t:2024-02-29"},
            {"time(2)", "'13:45:07.25'", "13:45:07.25", "t:13:45:07.25"},
            // In the session's time zone (UTC for this database), with its offset.
            {"timestamp(1) with time zone", "'2024-07-01 10:20:30.5+02'", "2024-07-01 08:20:30.5+00",
             "t:2024-07-01 08:20:30.5+00"},
            {"interval", "'1 day 02:03:04'", "1 day 02:03:04", "t:1 day 02:03:04"},
            {"bytea", "'\\x00ff41'", "\\x00ff41", "t:\\x00ff41"},
            {"text", "'ñandú € 😀 \"comillas\" ''simples'''", "ñandú € 😀 \"comillas\" 'simples'",
             "t:ñandú € 😀 \"comillas\" 'simples'"},
            {"bigint", "9223372036854775807", "9223372036854775807", "t:9223372036854775807"},
            {"json", "'{\"a\": [1, \"x\"]}'", "{\"a\": [1, \"x\"]}", "t:{\"a\": [1, \"x\"]}"},
            {"jsonb", "'{\"b\": null, \"a\": 1}'", "{\"a\": 1, \"b\": null}", "t:{\"a\": 1, \"b\": null}"},
            {"integer[]", "'{1,2,3}'", "{1,2,3}", "t:{1,2,3}"},
            {"text[]", "'{\"a b\",c}'", "{\"a b\",c}", "t:{\"a b\",c}"},
            {"uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
             "t:a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        };
    } else {
        valores = {
            {"integer", "null", "", ""},
            {"decimal(12,4)", "1234.5", "1234.5000", "n:1234.5"},
            {"decimal(30,10)", "-12345678901234567890.0123456789", "-12345678901234567890.0123456789",
             "t:-12345678901234567890.0123456789"},
            {"boolean", "true", "1", "n:1"},
            {"date", "'2024-02-29'", "2024-02-29", "t:2024-02-29"},
            {"time(2)", "'13:45:07.25'", "13:45:07.25", "t:13:45:07.25"},
            {"timestamp(1) null", "'2024-07-01 10:20:30.5'", "2024-07-01 10:20:30.5",
             "t:2024-07-01 10:20:30.5"},
            // MySQL's zero dates come as they are stored.
            {"date", "'0000-00-00'", "0000-00-00", "t:0000-00-00"},
            {"datetime", "'0000-00-00 00:00:00'", "0000-00-00 00:00:00", "t:0000-00-00 00:00:00"},
            // Binary values show as hexadecimal digits, as for the other engines.
            {"blob", "x'00ff41'", "00FF41", "t:00FF41"},
            {"varbinary(8)", "x'0a0d'", "0A0D", "t:0A0D"},
            {"varchar(60)", "'ñandú € 😀 \"comillas\" ''simples'' \\\\barra'",
             "ñandú € 😀 \"comillas\" 'simples' \\barra", "t:ñandú € 😀 \"comillas\" 'simples' \\barra"},
            {"bigint unsigned", "18446744073709551615", "18446744073709551615", "t:18446744073709551615"},
            {"json", "'{\"a\": [1, \"x\"]}'", "{\"a\": [1, \"x\"]}", "t:{\"a\": [1, \"x\"]}"},
            {"uuid", "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11'", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11",
             "t:a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        };
    }
    {
        auto s = Sesion();
        std::string crear = "create table valores (", insertar = "insert into valores values (";
        for (std::size_t i = 0; i < valores.size(); ++i) {
            crear += (i ? ", c" : "c") + std::to_string(i) + " " + valores[i].tipo;
            insertar += (i ? ", " : "") + std::string(valores[i].literal);
        }
        if (!postgres()) s.Exec("set sql_mode = ''");  // zero dates allowed
        s.Exec(crear + ")");
        s.Exec(insertar + ")");
    }
    ConectarAlias();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Seleccionar("select * from valores");
    ASSERT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    ASSERT_EQ(Filas(), 1u);
    for (std::size_t i = 0; i < valores.size(); ++i)
        EXPECT_EQ(Celda(0, static_cast<int>(i)), valores[i].lista)
            << valores[i].tipo << " " << valores[i].literal;

    const auto libro = Exportar();
    for (std::size_t i = 0; i < valores.size(); ++i) {
        const std::string ref = ColumnaXlsx(static_cast<int>(i)) + "2";
        const auto celda = libro.find(ref);
        std::string leido;
        if (celda != libro.end() && celda->second.tipo != "blank")
            leido = (celda->second.tipo == "number" ? "n:"
                     : celda->second.tipo == "text" ? "t:"
                                                    : "?:") +
                    celda->second.valor;
        EXPECT_EQ(leido, valores[i].libro) << valores[i].tipo << " " << valores[i].literal;
    }
}

TEST_P(AliasServidor, AOneMegabyteTextReachesTheListWhole) {
    {
        auto s = Sesion();
        s.Exec(postgres() ? "create table largos (id integer, texto text)"
                          : "create table largos (id integer, texto longtext)");
        // A million characters, two bytes each at the start, and a mark at the end.
        s.Exec(postgres()
                   ? "insert into largos values (1, repeat('ñ', 1000) || repeat('x', 1047576) || 'FIN')"
                   : "insert into largos values (1, concat(repeat('ñ', 1000), repeat('x', 1047576), 'FIN'))");
    }
    ConectarAlias();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Seleccionar("select id, texto from largos");
    ASSERT_TRUE(interfazPrueba.mensajes.empty()) << interfazPrueba.mensajes.front();
    ASSERT_EQ(Filas(), 1u);
    const std::string texto = Celda(0, 1);
    EXPECT_EQ(texto.size(), 2000u + 1047576u + 3u);
    EXPECT_EQ(texto.substr(0, 4), "ññ");
    EXPECT_EQ(texto.substr(texto.size() - 4), "xFIN");

    // A spreadsheet cell holds at most 32,767 characters: the workbook still opens with the
    // text cut to that length, the user is told so, and the list stays as it was.
    abiertos.clear();
    frm->btnExcell->click();
    EXPECT_EQ(abiertos.size(), 1u);
    ASSERT_EQ(interfazPrueba.mensajes.size() + interfazPrueba.errores.size(), 1u);
    const std::string aviso =
        interfazPrueba.mensajes.empty() ? interfazPrueba.errores[0] : interfazPrueba.mensajes[0];
    EXPECT_NE(aviso.find("32.767"), std::string::npos) << aviso;
    EXPECT_EQ(Celda(0, 1).size(), texto.size());
}

TEST_P(AliasServidor, AConnectionTheServerEndsIsReportedAndTheUserConnectsAgain) {
    ConectarAlias();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Seleccionar(postgres() ? "select pg_backend_pid()" : "select connection_id()");
    ASSERT_EQ(Filas(), 1u);
    const std::string id = Celda(0, 0);
    {
        auto s = Sesion();
        s.Exec(postgres() ? "select pg_terminate_backend(" + id + ")" : "kill " + id);
    }

    // The command that finds the connection gone says so; the connection is then made again
    // from the same data source, so the next command runs on a new session.
    Seleccionar("select 1");
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    EXPECT_NE(interfazPrueba.mensajes[0].find("Se perdió la conexión con el servidor"), std::string::npos)
        << interfazPrueba.mensajes[0];
    EXPECT_EQ(Editor(), "");
    EXPECT_EQ(frm->ImagenConexion(), 2);
    EXPECT_TRUE(frm->PanelTexto(3).startsWith("Conectado de nuevo")) << frm->PanelTexto(3).toStdString();

    Escribir("create table despues (id integer)");
    frm->btnExec->click();
    EXPECT_EQ(frm->PanelTexto(0), "Consulta Ejecutada correctamente");

    // The button closes what is left of the connection, and a new one works.
    frm->ToolButton6->click();
    EXPECT_EQ(frm->ImagenConexion(), 0) << frm->PanelTexto(3).toStdString();
    ConectarAlias();
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Seleccionar("select 41 + 1");
    ASSERT_EQ(Filas(), 1u);
    EXPECT_EQ(Celda(0, 0), "42");
}

INSTANTIATE_TEST_SUITE_P(Servidores, AliasServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
