// Scripts with routines run on PostgreSQL and MariaDB through an alias connection, cut by the
// splitting rules of the engine the connection reports, statement by statement as the script
// command runs them; and a mysqldump of a table with awkward texts and a trigger restored into
// an empty database the same way.
#include <QToolButton>
#include <cstdio>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "connections/DBobj.h"
#include "execution/Guiones.h"

using MotorServidor = servidores::Motor;

namespace {

// Two scripts build the same small ledger, one per engine, and a window fixture runs them on the
// query of its alias connection. ConectarAlias has to come before any run, because it supplies
// that query. A run is judged twice: by its results' count and errors, then by reading back what
// the routines and triggers did to the data. The dump test reuses the fixture on MariaDB alone and
// compares the restored tables with their source over a second connection.
const char* const kGuionPostgres = R"sql(-- Cuentas y movimientos; los comentarios llevan punto y coma
CREATE TABLE cuenta (id integer PRIMARY KEY, titular text NOT NULL, saldo numeric(12,2) DEFAULT 0);
CREATE TABLE movimiento (id serial PRIMARY KEY, cuenta_id integer REFERENCES cuenta,
                         importe numeric(12,2), nota text);
/* Una función entre dólares; con CASE y punto y coma dentro */
CREATE FUNCTION clase_saldo(s numeric) RETURNS text LANGUAGE plpgsql IMMUTABLE AS $$
BEGIN
  RETURN CASE WHEN s < 0 THEN 'deudor; revisar' WHEN s = 0 THEN 'cero' ELSE 'acreedor' END;
END;
$$;
CREATE OR REPLACE FUNCTION aplicar_movimiento() RETURNS trigger LANGUAGE plpgsql AS $cuerpo$
DECLARE
  nuevo numeric;
BEGIN
  UPDATE cuenta SET saldo = saldo + NEW.importe WHERE id = NEW.cuenta_id RETURNING saldo INTO nuevo;
  BEGIN  -- un bloque anidado; con su excepción
    IF nuevo < 0 THEN
      NEW.nota := coalesce(NEW.nota, '') || ' (saldo negativo; ' || nuevo || ')';
    END IF;
  EXCEPTION WHEN others THEN
    NULL;
  END;
  RETURN NEW;
END;
$cuerpo$;
CREATE TRIGGER movimiento_aplica BEFORE INSERT ON movimiento
  FOR EACH ROW EXECUTE FUNCTION aplicar_movimiento();
CREATE FUNCTION doble(x integer) RETURNS integer LANGUAGE sql IMMUTABLE
BEGIN ATOMIC
  SELECT CASE WHEN x IS NULL THEN 0 ELSE x * 2 END;
END;
CREATE PROCEDURE abrir_cuenta(p_id integer, p_titular text)
LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO cuenta (id, titular) VALUES (p_id, p_titular);
END $$;
DO $$ BEGIN RAISE NOTICE 'listo; seguimos'; END $$;
CALL abrir_cuenta(1, 'Ana; la primera');
INSERT INTO movimiento (cuenta_id, importe, nota)
  VALUES (1, 100, 'alta'), (1, -150, E'retiro \'grande\'');
-- fin; nada más
)sql";
// Two tables, clase_saldo, aplicar_movimiento, the trigger, doble, the procedure, the DO block,
// the CALL and one two-row insert. Comments count for nothing, not even the one after the last
// semicolon. A cut inside a body would raise the number.
constexpr std::size_t kSentenciasPostgres = 10;

// Both ways of writing a body are here: doble comes without DELIMITER, so its end must be found by
// following BEGIN, IF and END, while the other routines end at the // set by the directive.
const char* const kGuionMariaDb = R"sql(-- Cuentas y movimientos; los comentarios llevan punto y coma
CREATE TABLE cuenta (id INT PRIMARY KEY, titular VARCHAR(60) NOT NULL, saldo DECIMAL(12,2) DEFAULT 0);
CREATE TABLE movimiento (id INT AUTO_INCREMENT PRIMARY KEY, cuenta_id INT, importe DECIMAL(12,2),
                         nota VARCHAR(200));
# Una función sin DELIMITER; su cuerpo lleva punto y coma
CREATE FUNCTION doble(x INT) RETURNS INT DETERMINISTIC
BEGIN
  IF x IS NULL THEN RETURN 0; END IF;
  RETURN x * 2;
END;
DELIMITER //
CREATE FUNCTION clase_saldo(s DECIMAL(12,2)) RETURNS VARCHAR(30) DETERMINISTIC
BEGIN
  DECLARE r VARCHAR(30);
  CASE WHEN s < 0 THEN SET r = 'deudor; revisar';
       WHEN s = 0 THEN SET r = 'cero';
       ELSE SET r = 'acreedor';
  END CASE;
  RETURN r;
END//
CREATE TRIGGER movimiento_aplica BEFORE INSERT ON movimiento FOR EACH ROW
BEGIN
  UPDATE cuenta SET saldo = saldo + NEW.importe WHERE id = NEW.cuenta_id;
  IF (SELECT saldo FROM cuenta WHERE id = NEW.cuenta_id) < 0 THEN
    BEGIN
      SET NEW.nota = CONCAT(IFNULL(NEW.nota, ''), ' (saldo negativo; revisar)');
    END;
  END IF;
END//
CREATE PROCEDURE abrir_cuenta(IN p_id INT, IN p_titular VARCHAR(60))
BEGIN
  /* un bloque; con comentario */
  INSERT INTO cuenta (id, titular) VALUES (p_id, p_titular);
END//
DELIMITER ;
CALL abrir_cuenta(1, 'Ana; la \'primera\'');
INSERT INTO movimiento (cuenta_id, importe, nota) VALUES (1, 100, 'alta');
INSERT INTO movimiento (cuenta_id, importe, nota) VALUES (1, -150, 'retiro "grande" -- no es comentario');
)sql";
// Two tables, two functions, the trigger, the procedure, the CALL and two inserts. The DELIMITER
// lines instruct the splitter and are not statements, so they give no result.
constexpr std::size_t kSentenciasMariaDb = 9;

class GuionServidor : public VentanaPrueba, public ::testing::WithParamInterface<const MotorServidor*> {
protected:
    std::optional<VariableDeEntorno> config;  // the settings file in the test's own folder

    const MotorServidor& motor() const { return *GetParam(); }
    bool postgres() const { return servidores::EsPostgres(motor()); }

    void SetUp() override {
        VentanaPrueba::SetUp();
        servidores::VaciarBase(motor());
        // Set once the base fixture is up, and dropped in TearDown before the base fixture goes;
        // the optional allows both moments to be chosen.
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
    }
    void TearDown() override {
        config.reset();
        VentanaPrueba::TearDown();
    }

    // The query the script command runs on, once the alias is connected.
    ado::TADOQuery& ConectarAlias() {
        // The answer is queued before the click, because the click is what asks for an alias.
        dialogos.aliases.push_back(motor().dsn);
        frm->ToolButton6->click();
        // An expectation, since the ASSERT macros return without a value and cannot be used in a
        // function that returns a reference.
        EXPECT_EQ(frm->ImagenConexion(), 2);
        return *frm->conexionAlias->_query1;
    }

    // Runs a script as the script command does, with the splitting rules of the engine the
    // connection reports; every statement must succeed.
    void CorrerSinErrores(ado::TADOQuery& q, const std::string& guion, std::size_t sentencias) {
        // The engine is known from the connection, so its own rules apply.
        EXPECT_NE(DialectoDeMotor(q.Connection()->DbmsName()), Dialecto::Generico);
        // The count is compared as well as the errors: statements wrongly joined or split could
        // still run without one.
        const auto resultados = guiones::Correr(q, guion);
        EXPECT_EQ(resultados.size(), sentencias);
        for (const auto& r : resultados) EXPECT_EQ(r.error, "") << r.sentencia;
    }

    // Reads the whole result and closes the query, leaving it free for the next statement; the
    // tests pass the same query object throughout.
    std::vector<std::vector<std::string>> Leer(ado::TADOQuery& q, const std::string& sql) {
        testdb::OpenSql(q, sql);
        auto filas = testdb::ReadAll(q);
        q.Close();
        return filas;
    }
};

using Filas = std::vector<std::vector<std::string>>;

}  // namespace

TEST_P(GuionServidor, RoutinesTriggersAndDirectivesRunAndWork) {
    ado::TADOQuery& q = ConectarAlias();
    // Stricter than the check in CorrerSinErrores, which accepts any dialect but the generic one.
    EXPECT_EQ(DialectoDeMotor(q.Connection()->DbmsName()),
              postgres() ? Dialecto::PostgreSql : Dialecto::MySql);
    CorrerSinErrores(q, postgres() ? kGuionPostgres : kGuionMariaDb,
                     postgres() ? kSentenciasPostgres : kSentenciasMariaDb);

    // The procedure made the account, the trigger applied both movements and marked the
    // second, and the functions answer.
    EXPECT_EQ(Leer(q, "select titular, saldo from cuenta"),
              (Filas{{postgres() ? "Ana; la primera" : "Ana; la 'primera'", "-50.00"}}));
    // Ordered by id, so the deposit comes first. The balance goes 0 + 100 = 100, then 100 - 150 =
    // -50, and only the second movement gets the note about a negative balance.
    const Filas movimientos = Leer(q, "select importe, nota from movimiento order by id");
    ASSERT_EQ(movimientos.size(), 2u);
    EXPECT_EQ(movimientos[0], (std::vector<std::string>{"100.00", "alta"}));
    // The quotes and the -- inside the literals must arrive untouched. PostgreSQL's trigger
    // appends the new balance, MariaDB's a fixed text.
    EXPECT_EQ(movimientos[1][1], postgres()
                                     ? "retiro 'grande' (saldo negativo; -50.00)"
                                     : "retiro \"grande\" -- no es comentario (saldo negativo; revisar)");
    // One call for each branch that the movements leave unseen: -50 is below zero, 0 has its own
    // case, 21 doubles to 42, and null takes the explicit branch that returns 0.
    EXPECT_EQ(Leer(q, "select clase_saldo(-50), clase_saldo(0), doble(21), doble(null)"),
              (Filas{{"deudor; revisar", "cero", "42", "0"}}));
}

namespace {

// The output of a command, whole.
std::string Salida(const std::string& orden) {
    FILE* tubo = popen(orden.c_str(), "r");
    // No failure is recorded here; the empty text makes the caller's search in the dump fail
    // instead.
    if (!tubo) return {};
    std::string texto;
    char bloque[65536];
    // Appends by length, so zero bytes in the output survive; fread returning 0 ends the loop.
    for (std::size_t n; (n = fread(bloque, 1, sizeof bloque, tubo)) > 0;) texto.append(bloque, n);
    // A non-zero exit status fails the test, yet the output read so far is still returned.
    if (pclose(tubo) != 0) ADD_FAILURE() << "failed: " << orden;
    return texto;
}

}  // namespace

using MysqldumpTest = GuionServidor;

TEST_P(MysqldumpTest, ADumpWithRoutinesAndTriggersRestoresThroughTheScriptCommand) {
    // The source: texts holding what a splitter could take for ends of statements or
    // comments, a trigger and a procedure.
    const std::string origen = servidores::BaseDePrueba() + "_origen";
    {
        servidores::Sesion s(motor());
        // A run that stopped early can leave this database behind, and the create below would then
        // fail.
        s.Exec("drop database if exists " + origen);
        s.Exec("create database " + origen + " character set utf8mb4");
    }
    // Twelve texts, each stored as one row. They hold quotes, a backslash right before the closing
    // quote, comment marks, a line that looks like a directive, four-byte characters and, last, an
    // empty string.
    const std::vector<std::string> textos = {
        "O'Brien",
        "barra \\ invertida",
        "fin con barra \\",
        "punto; y coma",
        "-- no es comentario",
        "/* tampoco */",
        "comillas \"dobles\"",
        "línea\nnueva\ty tab",
        "ñandú € 😀",
        "DELIMITER ;;",
        "';' -- '\\'' /* ;",
        "",
    };
    {
        servidores::Sesion s(motor(), origen);
        s.Exec("create table nota (id int primary key, texto varchar(100), copia varchar(100))");
        s.Exec("create table cuenta_notas (n int)");
        s.Exec("insert into cuenta_notas values (0)");
        // The trigger leaves two traces to compare later: copia, derived from each text, and a
        // counter that grows by one per inserted row.
        s.Exec(
            "create trigger nota_alta before insert on nota for each row begin "
            "set new.copia = concat('copia; ', new.texto); update cuenta_notas set n = n + 1; end");
        s.Exec("create procedure contar(out total int) begin select count(*) into total from nota; end");
        for (std::size_t i = 0; i < textos.size(); ++i) {
            std::string literal;
            // MariaDB treats a backslash as an escape by default, so the text that ends in one
            // would otherwise swallow the closing quote of its literal.
            for (char c : textos[i]) {
                if (c == '\'' || c == '\\') literal += c;  // doubled quote, doubled backslash
                literal += c;
            }
            s.Exec("insert into nota (id, texto) values (" + std::to_string(i + 1) + ", '" + literal + "')");
        }
        // Concat with null is null, so copia is null in this row as well. It also brings the
        // counter to 13.
        s.Exec("insert into nota (id, texto) values (99, null)");
    }
    // --no-defaults keeps local option files from changing the output, and the numeric host forces
    // TCP, so the port is honoured. Procedures are dumped only with --routines. Without
    // --databases the dump names no target database, so it restores into the one the alias is
    // connected to.
    const std::string volcado =
        Salida("mysqldump --no-defaults -h 127.0.0.1 -P " + std::to_string(motor().puerto) + " -u " +
               servidores::kUsuario + " -p" + servidores::kClave + " --routines --triggers " + origen);
    ASSERT_NE(volcado.find("DELIMITER ;;"), std::string::npos) << volcado;
    // The dump escapes a quote with a backslash, where the inserts above doubled it, so the
    // splitter meets the other form here.
    ASSERT_NE(volcado.find("O\\'Brien"), std::string::npos);

    ado::TADOQuery& q = ConectarAlias();
    const auto resultados = guiones::Correr(q, volcado);
    // Only a lower bound, because the number of SET and directive-like statements depends on the
    // mysqldump in use.
    EXPECT_GT(resultados.size(), 10u);
    for (const auto& r : resultados) EXPECT_EQ(r.error, "") << r.sentencia;

    const std::string consulta = "select id, texto, copia from nota order by id";
    // A second connection, to the source database, stays open until the end, where it also drops
    // that database.
    servidores::Sesion s(motor(), origen);
    const Filas esperadas = s.Filas(consulta);
    // The twelve texts and the null row; the line below indexes the first row, so a wrong count
    // stops here.
    ASSERT_EQ(esperadas.size(), textos.size() + 1);
    EXPECT_EQ(esperadas[0][1], "O'Brien");
    EXPECT_EQ(Leer(q, consulta), esperadas);
    // Still 13, not 26: mysqldump writes a table's triggers after its rows, so restoring the rows
    // does not count them again.
    EXPECT_EQ(Leer(q, "select n from cuenta_notas"), (Filas{{std::to_string(textos.size() + 1)}}));

    // The restored trigger and procedure work.
    testdb::Exec(q, "insert into nota (id, texto) values (100, 'nueva; fila')");
    EXPECT_EQ(Leer(q, "select copia from nota where id = 100"), (Filas{{"copia; nueva; fila"}}));
    EXPECT_EQ(Leer(q, "select n from cuenta_notas"), (Filas{{std::to_string(textos.size() + 2)}}));
    // The user variable belongs to the session, so it has to be read back over the same connection
    // that made the call.
    testdb::Exec(q, "call contar(@total)");
    // Twelve texts, the null row and the row just inserted: 14, by counting rows this time rather
    // than by the trigger's counter.
    EXPECT_EQ(Leer(q, "select @total"), (Filas{{std::to_string(textos.size() + 2)}}));

    s.Exec("drop database " + origen);
}

INSTANTIATE_TEST_SUITE_P(Servidores, GuionServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });
// The alias gives the same fixture a second suite name, which lets this test be instantiated for
// MariaDB alone, the engine mysqldump can read.
INSTANTIATE_TEST_SUITE_P(Servidores, MysqldumpTest, ::testing::Values(&servidores::kMariaDb),
                         [](const auto& info) { return std::string(info.param->nombre); });
