// The engine classifier, name quoting, what a statement does and where an engine's error text
// places the error.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sql/Efecto.h"
#include "sql/LugarError.h"
#include "sql/Motor.h"
#include "sql/Nombres.h"
#include "sql/Separador.h"

namespace {

// One classifier for DBMS names and driver names; a bridge's name tells the engine behind it.
TEST(Sql, MotorDeNombre) {
    const std::pair<const char*, Motor> casos[] = {
        {"MySQL", Motor::MySql},
        {"MySQL Server", Motor::MySql},  // not SQL Server
        {"MARIADB UNICODE", Motor::MySql},
        {"PostgreSQL", Motor::PostgreSql},
        {"Firebird 3.0", Motor::Firebird},
        {"IB7 DRIVER", Motor::Firebird},
        {"InterBase", Motor::Firebird},
        {"SQLite3", Motor::Sqlite},
        {"Microsoft SQL Server", Motor::SqlServer},
        {"ACCESS OVER SQL SERVER", Motor::SqlServer},
        {"MDBTOOLS", Motor::Access},
        {"Adaptive Server Anywhere", Motor::Sybase},
        {"MARIADB OVER ORACLE", Motor::Oracle},
        {"STANDARD", Motor::Paradox},
        {"", Motor::Desconocido},
        {"Informix", Motor::Desconocido},
    };
    for (const auto& [nombre, motor] : casos) EXPECT_EQ(MotorDeNombre(nombre), motor) << nombre;
}

// Names beyond ASCII: every engine's reader takes them as name characters, and only ASCII
// letters are folded (Firebird aside, where such a name is quoted).
TEST(Sql, NombresFueraDeAscii) {
    const struct {
        const char* motor;
        const char* nombre;
        const char* escrito;
    } casos[] = {
        {"PostgreSQL", "año", "año"},     {"PostgreSQL", "Año", "\"Año\""}, {"Firebird", "AÑO", "\"AÑO\""},
        {"Firebird", "AN_O$1", "AN_O$1"}, {"MariaDB", "Ñandú", "Ñandú"},    {"ACCESS", "a]b", "[a]]b]"},
        {"SQLite", "", "\"\""},
    };
    for (const auto& c : casos)
        EXPECT_EQ(NombreEscrito(c.nombre, ReglasDeMotor(c.motor)), c.escrito) << c.motor << " " << c.nombre;
}

TEST(Sql, DevuelveFilas) {
    const std::pair<const char*, bool> casos[] = {
        {"select 1", true},
        {"  -- c\n/* d */ ((SELECT 1))", true},
        {"with v as (select 1) select * from v", true},
        {"with v as (select 1) insert into t select * from v", false},
        {"insert into t values (1) returning id", true},
        {"pragma table_info(t)", true},
        {"pragma user_version = 3", false},
        {"update t set a = 1", false},
        {"EXEC p", true},
        {"", false},
    };
    for (const auto& [sentencia, filas] : casos) EXPECT_EQ(DevuelveFilas(sentencia), filas) << sentencia;
    EXPECT_EQ(MayusculasAscii("Año ñu_x1"), "AñO ñU_X1");
}

// Each engine's error text, and the place it names in the statement: offset and length in
// bytes of the statement's UTF-8.
TEST(Sql, LugarDelError) {
    const struct {
        const char* error;
        const char* sentencia;
        std::optional<size_t> posicion;
        size_t largo;
    } casos[] = {
        // SQLite
        {"near \"id\": syntax error", "select nombre\n  from clientes wher id = 2", 35, 2},
        {"near \"fro clientes\": syntax error", "select * fro clientes", 9, 3},
        {"near \"x\": syntax error", "select 1", std::nullopt, 1},
        // SQLite with the place its library gives, in characters: the token quoted there, not
        // its first occurrence; the mark covers its word only when the place begins with it
        {"near \"id\": syntax error at character 52", "select id, nombre from clientes where id > 3 order id",
         51, 2},
        {"near \"and\": syntax error at character 67",
         "select 'ñ' as a, id from clientes where ciudad = 'Montevideo' and and id > 3", 67, 3},
        {"near \"x\": syntax error at character 3", "select 1", 2, 1},
        // PostgreSQL: characters, not bytes
        {"ERROR:  syntax error at or near \"fro\" at character 14", "select 'ñ' , fro t", 14, 3},
        {"ERROR:  syntax error at or near \"fro\"\nLINE 2: fro t\n        ^", "select fro,\nfro t", 12, 3},
        {"ERROR:  syntax error at end of input at or near \"\"", "select 1 +", 10, 1},
        {"ERROR:  syntax error at character 99", "select", std::nullopt, 1},
        {"ERROR:  syntax error at character 7", "select", 6, 1},  // the end is a place
        // MariaDB / MySQL, from the line named
        {"You have an error in your SQL syntax; check the manual ... near 'x from t' at line 2",
         "select x,\n x from t", 11, 1},
        {"... near 'it''s' at line 1", "select it''s", 7, 5},
        {"... near ''abc' at line 1", "select 'abc", std::nullopt, 1},
        // Firebird: line and column, in characters
        {"Dynamic SQL Error\n-SQL error code = -104\n-Token unknown - line 2, column 3\n-fro",
         "select 1\nañfro", 12, 1},
        {"-Token unknown - line 9, column 1", "select 1", std::nullopt, 1},
        // No place named
        {"no such table: t", "select * from t", std::nullopt, 1},
        {"", "", std::nullopt, 1},
    };
    for (const auto& c : casos) {
        const std::optional<LugarError> lugar = LugarDelError(c.error, c.sentencia);
        ASSERT_EQ(lugar.has_value(), c.posicion.has_value()) << c.error;
        if (!lugar) continue;
        EXPECT_EQ(lugar->posicion, *c.posicion) << c.error;
        EXPECT_EQ(lugar->largo, c.largo) << c.error;
    }
}

// A statement's line is where it stands, also when a comment before it repeats its text.
TEST(Sql, LaLineaDeUnaSentenciaEsLaSuya) {
    const std::vector<Sentencia> s =
        Sentencias("select 1; -- select 1\r\nselect 1;\"select\n2\";\n\n/* x */ select 3");
    ASSERT_EQ(s.size(), 4u);
    EXPECT_EQ(s[0].linea, 1);
    EXPECT_EQ(s[1].linea, 2);
    EXPECT_EQ(s[2].linea, 2);
    EXPECT_EQ(s[2].texto, "select\n2");  // a quoted statement
    EXPECT_EQ(s[3].linea, 5);
}

}  // namespace
