/*
 * Pins down how an SQL script is cut into statements, for the generic dialect and for five
 * engines. Tables pair a script with the exact statements SepararSentencias must return; where a
 * setting changes the reading of later text, an EstadoSesion goes in with the script and is
 * checked after it. Random texts then test properties that hold for any input, since no expected
 * list exists for them. The last part feeds scripts to SeparadorPorPartes with Agregar, closes
 * with Terminar, and requires the statements, positions, lines and backslash state that Sentencias
 * gives for the whole text. Random texts come from fixed seeds, so a failure repeats on the next
 * run.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "sql/Separador.h"

using namespace std::string_view_literals;

namespace {

// One row of the tables. It stays an aggregate so that rows can be written as plain braces, with
// the dialect left out where the default serves.
struct CasoSeparar {
    // Printed when the row fails. In TablaDeTextos it also steers the test: a name containing
    // "corchete" makes the row skip the engines that have no bracketed names.
    const char* nombre;
    // A view and not a C string, because a script may hold a zero byte: the "byte nulo" row needs
    // the sv suffix, or its text would end after the "a".
    std::string_view texto;
    // The expected statements in script order, byte for byte. Separators are not part of them, but
    // blanks left before a separator are, as in "b " from " b ;".
    std::vector<std::string> sentencias;
    // Rows that leave this out are checked by Comprobar as generic SQL. TablaDeTextos does not
    // read it from its rows, as it goes through the engines itself.
    Dialecto dialecto = Dialecto::Generico;
};

// Cuts the row's text under the row's own dialect and compares the whole list, so a missing,
// extra, reordered or differently trimmed statement fails alike.
void Comprobar(const CasoSeparar& caso) {
    // EXPECT and not ASSERT, so that one wrong row does not hide the rows after it. The dialect is
    // printed as its number in the enumeration, which tells apart runs of the same row under
    // several engines.
    EXPECT_EQ(SepararSentencias(caso.texto, caso.dialecto), caso.sentencias)
        << caso.nombre << " (dialect " << static_cast<int>(caso.dialecto) << ")";
}

// Rules shared by the dialects. A piece loses its leading blanks, is dropped if nothing is left,
// and keeps its trailing blanks: "a; ;\r\n b ;" gives "a" and "b ". A piece whose very first
// character is a double quote is a quoted statement: the outer quotes go, doubled ones become
// single, and the next statement may start right at the closing quote, so "a;b"SELECT 1;c gives
// a;b, then SELECT 1, then c.
TEST(Separador, TablaDeTextos) {
    // Text that never closes its literal, name or comment must still come back, reaching to the
    // end of the script: the ';' in SELECT 'abc;def does not cut, and the one statement is
    // returned as written. An unclosed quote at the very start also stays in the statement, since
    // there is no quoted statement to unwrap.
    const CasoSeparar casos[] = {
        {"vacio", "", {}},
        {"dos con punto y coma detras",
         "INSERT INTO t VALUES (1);INSERT INTO t VALUES (2);",
         {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"}},
        {"sin punto y coma final", "SELECT 1", {"SELECT 1"}},
        {"vacia entre dos separadores", "a;;b;", {"a", "b"}},
        {"blancas se saltan; lo de detras se queda", "a; ;\r\n b ;", {"a", "b "}},
        {"varias lineas llegan como se escribieron",
         "SELECT a,\r\n  b\r\nFROM t;\nSELECT 2",
         {"SELECT a,\r\n  b\r\nFROM t", "SELECT 2"}},
        {"un tabulador no corta", "SELECT\ta,\tb\tFROM t;x", {"SELECT\ta,\tb\tFROM t", "x"}},
        {"otros caracteres de control no cortan", "SELECT\x01 1\x1f;x", {"SELECT\x01 1\x1f", "x"}},
        {"byte nulo", "a\0b;c"sv, {std::string("a\0b", 3), "c"}},
        {"literal con punto y coma y comilla doble",
         "INSERT INTO t VALUES ('it''s; here', 'x;''');DELETE FROM t",
         {"INSERT INTO t VALUES ('it''s; here', 'x;''')", "DELETE FROM t"}},
        {"nombre entre comillas a media sentencia",
         "SELECT \"a;b\", \"c\"\"d;\" FROM t;X",
         {"SELECT \"a;b\", \"c\"\"d;\" FROM t", "X"}},
        {"nombres entre corchetes",
         "SELECT [a;b], [O'Brien] FROM [t 1];SELECT 2",
         {"SELECT [a;b], [O'Brien] FROM [t 1]", "SELECT 2"}},
        {"corchete sin cerrar llega al final", "SELECT [a;b", {"SELECT [a;b"}},
        {"apostrofo dentro de un nombre",
         "SELECT \"it's\" FROM t;SELECT 2",
         {"SELECT \"it's\" FROM t", "SELECT 2"}},
        {"comilla doble dentro de un literal",
         "SELECT 'say \"hi;' ;SELECT 2",
         {"SELECT 'say \"hi;' ", "SELECT 2"}},
        {"comentario de linea",
         "SELECT 1 -- no; it's not the end\n;SELECT 2",
         {"SELECT 1 -- no; it's not the end\n", "SELECT 2"}},
        {"comentario de linea hasta CR LF",
         "SELECT 1 -- x;\r\n;SELECT 2",
         {"SELECT 1 -- x;\r\n", "SELECT 2"}},
        {"el comentario no se traga la linea siguiente",
         "SELECT a -- first column\nFROM t;SELECT 2",
         {"SELECT a -- first column\nFROM t", "SELECT 2"}},
        {"comentario de bloque",
         "SELECT /* a; 'b \n c; */ 1;SELECT 2",
         {"SELECT /* a; 'b \n c; */ 1", "SELECT 2"}},
        {"marcas de comentario dentro de literales",
         "SELECT '--', '/*';SELECT 2",
         {"SELECT '--', '/*'", "SELECT 2"}},
        {"un guion o una barra sueltos", "SELECT 1-2/3;SELECT -1 /2", {"SELECT 1-2/3", "SELECT -1 /2"}},
        {"sentencia entre comillas",
         "\"INSERT INTO t VALUES ('a;b', \"\"q;\"\")\";SELECT 1",
         {"INSERT INTO t VALUES ('a;b', \"q;\")", "SELECT 1"}},
        {"sentencia entre comillas con controles", "\"a\tb\r\nc\"", {"a\tb\r\nc"}},
        {"comillas dobladas al final", "\"a\"\"\"", {"a\""}},
        {"texto pegado a la comilla de cierre", "\"a;b\"SELECT 1;c", {"a;b", "SELECT 1", "c"}},
        // Only a piece's very first character opens a quoted statement; after blanks a
        // double quote opens a quoted name, as in any statement.
        {"blancos antes de la comilla de apertura", "x;\r\n  \"a;b\" ;y", {"x", "\"a;b\" ", "y"}},
        {"nombre entre comillas tras un salto de linea",
         "SELECT 1;\n\"dbo\".\"proc\";EXEC x",
         {"SELECT 1", "\"dbo\".\"proc\"", "EXEC x"}},
        {"dos sentencias entre comillas seguidas", "\"a;\"\"x\";\"b;\"", {"a;\"x", "b;"}},
        {"tras una sentencia entre comillas y un blanco", "\"a;\" \t\"b;\"", {"a;", "\"b;\""}},
        {"sentencia entre comillas vacia", "\"\";x", {"x"}},
        {"sentencia entre comillas en blanco", "\" \r\n\";x", {"x"}},
        {"comilla sin cerrar al comienzo", "\"abc;def\n", {"abc;def\n"}},
        {"nombre sin cerrar", "SELECT \"x;y", {"SELECT \"x;y"}},
        {"literal sin cerrar", "SELECT 'abc;def", {"SELECT 'abc;def"}},
        {"literal sin cerrar tras comilla doblada", "SELECT 'a'';b", {"SELECT 'a'';b"}},
        {"comentario de bloque sin cerrar", "SELECT 1 /* x; y *", {"SELECT 1 /* x; y *"}},
        {"comentario de linea al final", "SELECT 1 --", {"SELECT 1 --"}},
        {"subrayados y barras sin cambios",
         "SELECT col_a || '|' FROM t_x|y;",
         {"SELECT col_a || '|' FROM t_x|y"}},
        {"UTF-8",
         "INSERT INTO t VALUES ('añadió; ñ');SELECT 'ü' AS \"año\"",
         {"INSERT INTO t VALUES ('añadió; ñ')", "SELECT 'ü' AS \"año\""}},
    };
    // Each row is cut first by the call that names no dialect, then once for each of the five
    // engines, always against the same expected list.
    for (const auto& caso : casos) {
        EXPECT_EQ(SepararSentencias(caso.texto), caso.sentencias) << caso.nombre;
        // Every engine keeps these rules.
        for (Dialecto d : {Dialecto::MySql, Dialecto::PostgreSql, Dialecto::Firebird, Dialecto::SqlServer,
                           Dialecto::Sqlite}) {
            // Wrapped in a view only to search it; the row's name is what marks it as a bracket
            // case.
            std::string_view nombre = caso.nombre;
            // In these three engines a '[' protects nothing, so the ';' inside [a;b] would cut and
            // the apostrophe in [O'Brien] would open a literal. A new row that relies on bracketed
            // names must have "corchete" in its name, or it will fail here.
            if (nombre.find("corchete") != std::string_view::npos &&
                (d == Dialecto::MySql || d == Dialecto::PostgreSql || d == Dialecto::Firebird))
                continue;  // brackets are no names there
            // Builds a copy of the row with the engine filled in, so the failure message shows
            // which engine broke the shared rule.
            Comprobar({caso.nombre, caso.texto, caso.sentencias, d});
        }
    }
}

// What each engine's own client does beyond the rules above.
TEST(Separador, ComoLosClientesDeCadaMotor) {
    using D = Dialecto;
    // Each row names the engine whose rule it pins, as the same text may be cut otherwise
    // elsewhere: a line GO ends a statement for SQL Server and stays text for MySQL. Limits are
    // tested from just outside: abcdefghijklmnopq has 17 characters, one more than a separator may
    // have, so that DELIMITER line stays statement text and the ';' after SELECT 1 still cuts. In
    // routine bodies each inner END must close only its own block or CASE, or the cut would come
    // too early.
    const CasoSeparar casos[] = {
        // White space and comments before the first word are not sent.
        {"comentario con punto y coma antes de la sentencia",
         "--DROP TABLE actor;\nCREATE TABLE actor (id int);\n",
         {"CREATE TABLE actor (id int)"}},
        {"comentarios y blancos antes; los de dentro se quedan",
         "/* a; b */ \r\n -- c;\n\tSELECT 1 /* d; */ + 2 -- e;\n;",
         {"SELECT 1 /* d; */ + 2 -- e;\n"}},
        {"solo comentarios", "-- nada;\n/* ; */\n;  -- fin\n/* sin cerrar ;", {}},
        {"comentario ejecutable y pista son texto",
         "/*!40101 SET NAMES utf8 */;\n/*!40103 SET TIME_ZONE='+00:00' */;\n/*+ x */ SELECT 1;",
         {"/*!40101 SET NAMES utf8 */", "/*!40103 SET TIME_ZONE='+00:00' */", "/*+ x */ SELECT 1"}},
        {"comentario ejecutable en MySQL",
         "/*!40101 SET @a = 'x;y' */;SELECT 1",
         {"/*!40101 SET @a = 'x;y' */", "SELECT 1"},
         D::MySql},
        {"comentario ejecutable en PostgreSQL es comentario pero se envia",
         "/*! x; */ SELECT 1;SELECT 2",
         {"/*! x; */ SELECT 1", "SELECT 2"},
         D::PostgreSql},
        {"comentario antes de un nombre entre comillas", "-- q\n\"a;b\";c", {"\"a;b\"", "c"}},
        {"comentario ejecutable de MariaDB",
         "/*M!100100 SET @a = 'x;y' */;\n/*M!100616 SELECT 1 */;SELECT 2",
         {"/*M!100100 SET @a = 'x;y' */", "/*M!100616 SELECT 1 */", "SELECT 2"},
         D::MySql},
        {"comentario ejecutable de MariaDB en el dialecto generico",
         "/*M!100100 SELECT 'x;y' */;SELECT 2",
         {"/*M!100100 SELECT 'x;y' */", "SELECT 2"}},
        {"linea de mariadb-dump para el cliente",
         "/*M!999999\\- enable the sandbox mode */ \n-- MariaDB dump\n/*!40101 SET NAMES utf8 */;\nSELECT 1;",
         {"/*!40101 SET NAMES utf8 */", "SELECT 1"},
         D::MySql},

        // Dollar quotes.
        {"cuerpo entre dolares",
         "CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE plpgsql;\nSELECT f();",
         {"CREATE FUNCTION f() RETURNS int AS $$ BEGIN RETURN 1; END; $$ LANGUAGE plpgsql", "SELECT f()"},
         D::PostgreSql},
        {"etiqueta de dolares con $$ y otra etiqueta dentro",
         "DO $body$ BEGIN RAISE NOTICE '$$;'; PERFORM $x$;$x$; END $body$;SELECT 1",
         {"DO $body$ BEGIN RAISE NOTICE '$$;'; PERFORM $x$;$x$; END $body$", "SELECT 1"},
         D::PostgreSql},
        {"dolares en el dialecto generico", "SELECT $$a;b$$;SELECT 2", {"SELECT $$a;b$$", "SELECT 2"}},
        {"un parametro no es una comilla",
         "PREPARE p AS SELECT $1 + $2;EXECUTE p(1, 2)",
         {"PREPARE p AS SELECT $1 + $2", "EXECUTE p(1, 2)"},
         D::PostgreSql},
        {"dolar dentro de un nombre",
         "SELECT a$b$ FROM rdb$database;SELECT 2",
         {"SELECT a$b$ FROM rdb$database", "SELECT 2"}},
        {"comilla de dolares sin cerrar", "SELECT $q$ a; b", {"SELECT $q$ a; b"}, D::PostgreSql},
        {"E con barras en PostgreSQL",
         "SELECT E'it\\'s; x', 'C:\\';SELECT 2",
         {"SELECT E'it\\'s; x', 'C:\\'", "SELECT 2"},
         D::PostgreSql},
        {"punto y coma entre parentesis en PostgreSQL",
         "CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b VALUES "
         "(2));SELECT 1",
         {"CREATE RULE r AS ON INSERT TO t DO ALSO (INSERT INTO a VALUES (1); INSERT INTO b VALUES (2))",
          "SELECT 1"},
         D::PostgreSql},
        {"comentarios anidados en PostgreSQL",
         "SELECT /* a /* b; */ c; */ 1;SELECT 2",
         {"SELECT /* a /* b; */ c; */ 1", "SELECT 2"},
         D::PostgreSql},

        // Routine bodies.
        {"disparador de SQLite con CASE",
         "CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  UPDATE c SET n = n + 1;\n"
         "  INSERT INTO log VALUES (new.id, CASE WHEN new.id > 0 THEN 'pos;' ELSE 'neg' END);\nEND;\n"
         "INSERT INTO t VALUES (1);",
         {"CREATE TRIGGER tr AFTER INSERT ON t BEGIN\n  UPDATE c SET n = n + 1;\n"
          "  INSERT INTO log VALUES (new.id, CASE WHEN new.id > 0 THEN 'pos;' ELSE 'neg' END);\nEND",
          "INSERT INTO t VALUES (1)"},
         D::Sqlite},
        {"disparador temporal con CASE antes de BEGIN",
         "create temp trigger if not exists tr before delete on t when case old.id when 1 then 1 end "
         "begin select raise(abort, 'no;'); end;select 1",
         {"create temp trigger if not exists tr before delete on t when case old.id when 1 then 1 end "
          "begin select raise(abort, 'no;'); end",
          "select 1"}},
        {"transaccion en claro",
         "BEGIN TRANSACTION;\nINSERT INTO t VALUES (1);\nCOMMIT;\nBEGIN;\nUPDATE t SET a = 2;\nEND;\nbegin "
         "work;",
         {"BEGIN TRANSACTION", "INSERT INTO t VALUES (1)", "COMMIT", "BEGIN", "UPDATE t SET a = 2", "END",
          "begin work"},
         D::Sqlite},
        {"procedimiento de MySQL con bloques, etiquetas, IF, LOOP, CASE, WHILE y REPEAT",
         "CREATE DEFINER=`root`@`localhost` PROCEDURE p(IN x INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n"
         "  lbl: LOOP\n    SET i = i + 1;\n    IF i > x THEN LEAVE lbl; END IF;\n  END LOOP lbl;\n"
         "  CASE x WHEN 1 THEN SELECT 'uno;'; ELSE BEGIN SELECT 2; END; END CASE;\n"
         "  WHILE i > 0 DO SET i = i - 1; END WHILE;\n  REPEAT SET i = i + 1; UNTIL i > 3 END REPEAT;\nEND;\n"
         "CALL p(2);",
         {"CREATE DEFINER=`root`@`localhost` PROCEDURE p(IN x INT)\nBEGIN\n  DECLARE i INT DEFAULT 0;\n"
          "  lbl: LOOP\n    SET i = i + 1;\n    IF i > x THEN LEAVE lbl; END IF;\n  END LOOP lbl;\n"
          "  CASE x WHEN 1 THEN SELECT 'uno;'; ELSE BEGIN SELECT 2; END; END CASE;\n"
          "  WHILE i > 0 DO SET i = i - 1; END WHILE;\n  REPEAT SET i = i + 1; UNTIL i > 3 END REPEAT;\nEND",
          "CALL p(2)"},
         D::MySql},
        {"funcion de MariaDB con OR REPLACE y DEFINER entre comillas",
         "create or replace definer = 'app'@'%' function f() returns int deterministic begin return 1; end;"
         "select f()",
         {"create or replace definer = 'app'@'%' function f() returns int deterministic begin return 1; end",
          "select f()"},
         D::MySql},
        {"BEGIN NOT ATOMIC de MariaDB",
         "BEGIN NOT ATOMIC SELECT 1; SELECT 2; END;SELECT 3",
         {"BEGIN NOT ATOMIC SELECT 1; SELECT 2; END", "SELECT 3"},
         D::MySql},
        {"disparador de mysqldump sin DELIMITER",
         "/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER trg BEFORE INSERT ON t "
         "FOR EACH ROW begin set new.a = 1; set new.b = 2; end */;\nSELECT 1;",
         {"/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER trg BEFORE INSERT ON t "
          "FOR EACH ROW begin set new.a = 1; set new.b = 2; end */",
          "SELECT 1"},
         D::MySql},
        {"EXECUTE BLOCK de Firebird con declaraciones y bloques",
         "EXECUTE BLOCK RETURNS (n INTEGER) AS\nDECLARE VARIABLE i INTEGER = 0;\nBEGIN\n  WHILE (i < 3) DO\n"
         "  BEGIN\n    i = i + 1;\n  END\n  IF (i = 3) THEN n = i;\n  SUSPEND;\nEND;\nSELECT 1 FROM "
         "rdb$database;",
         {"EXECUTE BLOCK RETURNS (n INTEGER) AS\nDECLARE VARIABLE i INTEGER = 0;\nBEGIN\n  WHILE (i < 3) DO\n"
          "  BEGIN\n    i = i + 1;\n  END\n  IF (i = 3) THEN n = i;\n  SUSPEND;\nEND",
          "SELECT 1 FROM rdb$database"},
         D::Firebird},
        {"RECREATE y CREATE OR ALTER de Firebird",
         "RECREATE TRIGGER t1 FOR t BEFORE INSERT AS BEGIN new.a = 1; END;"
         "CREATE OR ALTER PROCEDURE p AS BEGIN EXIT; END;SELECT 1 FROM rdb$database",
         {"RECREATE TRIGGER t1 FOR t BEFORE INSERT AS BEGIN new.a = 1; END",
          "CREATE OR ALTER PROCEDURE p AS BEGIN EXIT; END", "SELECT 1 FROM rdb$database"},
         D::Firebird},
        {"bloques de Firebird seguidos de IF, FOR y WHILE sin punto y coma",
         "CREATE PROCEDURE p AS\nDECLARE VARIABLE i INT;\nBEGIN\n  IF (1 = 1) THEN BEGIN i = 1; END\n"
         "  IF (i = 1) THEN i = 2;\n  FOR SELECT 1 FROM rdb$database INTO :i DO BEGIN i = 3; END\n"
         "  WHILE (i < 5) DO i = i + 1;\nEND;SELECT 1",
         {"CREATE PROCEDURE p AS\nDECLARE VARIABLE i INT;\nBEGIN\n  IF (1 = 1) THEN BEGIN i = 1; END\n"
          "  IF (i = 1) THEN i = 2;\n  FOR SELECT 1 FROM rdb$database INTO :i DO BEGIN i = 3; END\n"
          "  WHILE (i < 5) DO i = i + 1;\nEND",
          "SELECT 1"}},
        {"BEGIN ATOMIC de PostgreSQL",
         "CREATE OR REPLACE FUNCTION f(a int) RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n"
         "  SELECT CASE WHEN a > 0 THEN 1 ELSE 0 END;\n  SELECT 2;\nEND;\nSELECT f(1);",
         {"CREATE OR REPLACE FUNCTION f(a int) RETURNS int LANGUAGE sql\nBEGIN ATOMIC\n"
          "  SELECT CASE WHEN a > 0 THEN 1 ELSE 0 END;\n  SELECT 2;\nEND",
          "SELECT f(1)"},
         D::PostgreSql},
        {"fuera de una rutina BEGIN y CASE no cuentan",
         "CREATE TABLE begin_end (a int);SELECT CASE WHEN 1 THEN 'a' END;UPDATE t SET x = 1",
         {"CREATE TABLE begin_end (a int)", "SELECT CASE WHEN 1 THEN 'a' END", "UPDATE t SET x = 1"}},
        {"procedimiento de SQL Server hasta GO",
         "CREATE PROCEDURE p AS\nSET NOCOUNT ON;\nBEGIN TRAN;\nSELECT 1;\nCOMMIT;\nGO\nEXEC p;\ngo\n",
         {"CREATE PROCEDURE p AS\nSET NOCOUNT ON;\nBEGIN TRAN;\nSELECT 1;\nCOMMIT;", "EXEC p"},
         D::SqlServer},

        // Backslashes and backquotes.
        {"barra invertida en MySQL",
         "INSERT INTO t VALUES ('O\\'Brien; Jr.', \"a\\\"b;\", 'x\\\\');SELECT `a;b` FROM `t`",
         {"INSERT INTO t VALUES ('O\\'Brien; Jr.', \"a\\\"b;\", 'x\\\\')", "SELECT `a;b` FROM `t`"},
         D::MySql},
        {"barra invertida corriente en SQL estandar",
         "SELECT 'C:\\';SELECT 2",
         {"SELECT 'C:\\'", "SELECT 2"}},
        {"acento grave en SQLite",
         "SELECT `a;b` FROM t;SELECT 2",
         {"SELECT `a;b` FROM t", "SELECT 2"},
         D::Sqlite},
        {"comentarios de MySQL",
         "# c;\nSELECT 1; # x;\nSELECT 2--1;SELECT 3 -- y;\n;",
         {"SELECT 1", "SELECT 2--1", "SELECT 3 -- y;\n"},
         D::MySql},

        // Dumps as the engines' own tools write them.
        {"salida de pg_dump",
         "--\n-- PostgreSQL database dump\n--\n\nSET statement_timeout = 0;\n"
         "SELECT pg_catalog.set_config('search_path', '', false);\n"
         "CREATE FUNCTION public.last_updated() RETURNS trigger\n    LANGUAGE plpgsql\n    AS $$\nBEGIN\n"
         "    NEW.last_update = CURRENT_TIMESTAMP;\n    RETURN NEW;\nEND $$;\n"
         "CREATE FUNCTION public._group_concat(text, text) RETURNS text\n    LANGUAGE sql IMMUTABLE\n"
         "    AS $_$\nSELECT CASE\n  WHEN $2 IS NULL THEN $1\n  ELSE $1 || '; ' || $2\nEND\n$_$;\n"
         "CREATE AGGREGATE public.group_concat(text) (\n    SFUNC = public._group_concat,\n    STYPE = "
         "text\n);\n"
         "CREATE TRIGGER last_updated BEFORE UPDATE ON public.actor FOR EACH ROW EXECUTE FUNCTION "
         "public.last_updated();\n\n--\n-- PostgreSQL database dump complete\n--\n",
         {"SET statement_timeout = 0", "SELECT pg_catalog.set_config('search_path', '', false)",
          "CREATE FUNCTION public.last_updated() RETURNS trigger\n    LANGUAGE plpgsql\n    AS $$\nBEGIN\n"
          "    NEW.last_update = CURRENT_TIMESTAMP;\n    RETURN NEW;\nEND $$",
          "CREATE FUNCTION public._group_concat(text, text) RETURNS text\n    LANGUAGE sql IMMUTABLE\n"
          "    AS $_$\nSELECT CASE\n  WHEN $2 IS NULL THEN $1\n  ELSE $1 || '; ' || $2\nEND\n$_$",
          "CREATE AGGREGATE public.group_concat(text) (\n    SFUNC = public._group_concat,\n    STYPE = "
          "text\n)",
          "CREATE TRIGGER last_updated BEFORE UPDATE ON public.actor FOR EACH ROW EXECUTE FUNCTION "
          "public.last_updated()"},
         D::PostgreSql},
        {"salida de mysqldump con rutinas y datos",
         "/*!50003 SET @saved_cs_client      = @@character_set_client */ ;\n"
         "/*!50003 SET sql_mode              = 'STRICT_TRANS_TABLES' */ ;\nDELIMITER ;;\n"
         "CREATE DEFINER=`root`@`localhost` FUNCTION `saldo`(p INT) RETURNS decimal(5,2)\n    READS SQL "
         "DATA\n"
         "BEGIN\n  DECLARE v DECIMAL(5,2);\n  SELECT IFNULL(SUM(importe), 0) INTO v FROM pago WHERE cliente "
         "= p;\n"
         "  RETURN v;\nEND ;;\nDELIMITER ;\n/*!50003 SET sql_mode              = @saved_sql_mode */ ;\n"
         "INSERT INTO `t` VALUES (1,'O\\'Brien; Jr.','C:\\\\dir\\\\'),(2,'x;\\\"',NULL);\n"
         "CREATE TRIGGER alta BEFORE INSERT ON cliente FOR EACH ROW SET NEW.alta = NOW();\n",
         {"/*!50003 SET @saved_cs_client      = @@character_set_client */ ",
          "/*!50003 SET sql_mode              = 'STRICT_TRANS_TABLES' */ ",
          "CREATE DEFINER=`root`@`localhost` FUNCTION `saldo`(p INT) RETURNS decimal(5,2)\n    READS SQL "
          "DATA\n"
          "BEGIN\n  DECLARE v DECIMAL(5,2);\n  SELECT IFNULL(SUM(importe), 0) INTO v FROM pago WHERE cliente "
          "= p;\n"
          "  RETURN v;\nEND ",
          "/*!50003 SET sql_mode              = @saved_sql_mode */ ",
          "INSERT INTO `t` VALUES (1,'O\\'Brien; Jr.','C:\\\\dir\\\\'),(2,'x;\\\"',NULL)",
          "CREATE TRIGGER alta BEFORE INSERT ON cliente FOR EACH ROW SET NEW.alta = NOW()"},
         D::MySql},

        // Client directives.
        {"DELIMITER",
         "DELIMITER $$\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\nEND$$\nDELIMITER ;\nCALL p();",
         {"CREATE PROCEDURE p()\nBEGIN\n  SELECT 1;\nEND", "CALL p()"},
         D::MySql},
        {"DELIMITER en el dialecto generico",
         "delimiter //\nSELECT 1; SELECT 2//\n  delimiter ;\nSELECT 3;",
         {"SELECT 1; SELECT 2", "SELECT 3"}},
        {"disparador de mysqldump",
         "DELIMITER ;;\n/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER trg BEFORE "
         "INSERT ON t FOR EACH ROW begin\n  set new.a = 'x;y';\nend */;;\nDELIMITER ;\n"
         "/*!40101 SET character_set_client = @saved_cs_client */;",
         {"/*!50003 CREATE*/ /*!50017 DEFINER=`root`@`localhost`*/ /*!50003 TRIGGER trg BEFORE "
          "INSERT ON t FOR EACH ROW begin\n  set new.a = 'x;y';\nend */",
          "/*!40101 SET character_set_client = @saved_cs_client */"},
         D::MySql},
        {"una linea DELIMITER termina la sentencia",
         "SELECT 1\nDELIMITER //\nSELECT 2//",
         {"SELECT 1", "SELECT 2"},
         D::MySql},
        {"un separador de mas de 16 caracteres no es una directiva",
         "DELIMITER abcdefghijklmnopq\nSELECT 1;",
         {"DELIMITER abcdefghijklmnopq\nSELECT 1"},
         D::MySql},
        {"DELIMITER no es nada en PostgreSQL",
         "DELIMITER //\nSELECT 1;",
         {"DELIMITER //\nSELECT 1"},
         D::PostgreSql},
        {"SET TERM",
         "SET TERM ^ ;\nCREATE TRIGGER tr FOR t BEFORE INSERT AS\nBEGIN\n  new.a = 1;\nEND^\nSET TERM ; ^\n"
         "INSERT INTO t VALUES (1);",
         {"CREATE TRIGGER tr FOR t BEFORE INSERT AS\nBEGIN\n  new.a = 1;\nEND", "INSERT INTO t VALUES (1)"},
         D::Firebird},
        {"set term en minusculas y de dos caracteres",
         "set term !! ;\nselect 1; select 2!!\nset term ;!!\nselect 3",
         {"select 1; select 2", "select 3"}},
        {"GO",
         "SELECT 1\nGO\nSELECT 2\n  go  \r\nSELECT 3\nGOTO x\n\tGo",
         {"SELECT 1", "SELECT 2", "SELECT 3\nGOTO x"},
         D::SqlServer},
        {"GO en el dialecto generico", "GO\nSELECT 1;\ngo\nSELECT 2", {"SELECT 1", "SELECT 2"}},
        {"GO tras CR LF", "SELECT 1\r\nGO\r\nSELECT 2\r\n", {"SELECT 1", "SELECT 2\r\n"}},
        {"GO no es nada en MySQL", "SELECT 1\nGO", {"SELECT 1\nGO"}, D::MySql},
        {"GO dentro de un literal", "SELECT 'a\nGO\nb';", {"SELECT 'a\nGO\nb'"}, D::SqlServer},
    };
    // Unlike the table above, each row runs once, under its own dialect; running it under the
    // others would be wrong, since their results may differ.
    for (const auto& caso : casos) Comprobar(caso);
}

// Maps an engine's name to the dialect its scripts are read in. The rows cover different capitals
// (MySQL, MYSQL), names with more text around the known part (PostgreSQL Unicode, SQLite3), SQL
// Server with and without the space, and relatives that share a dialect, as MariaDB does with
// MySQL and InterBase with Firebird.
TEST(Separador, DialectoDeMotor) {
    // The last three rows hold the fallback: an engine with no dialect of its own, and an empty
    // name, must give Generico and not the dialect of some engine.
    const std::pair<const char*, Dialecto> casos[] = {
        {"MySQL", Dialecto::MySql},
        {"MariaDB", Dialecto::MySql},
        {"MYSQL", Dialecto::MySql},
        {"PostgreSQL", Dialecto::PostgreSql},
        {"PostgreSQL Unicode", Dialecto::PostgreSql},
        {"Firebird", Dialecto::Firebird},
        {"InterBase", Dialecto::Firebird},
        {"INTERBASE", Dialecto::Firebird},
        {"SQLite", Dialecto::Sqlite},
        {"SQLite3", Dialecto::Sqlite},
        {"Microsoft SQL Server", Dialecto::SqlServer},
        {"SQLSERVER", Dialecto::SqlServer},
        {"ACCESS", Dialecto::Generico},
        {"Adaptive Server Anywhere", Dialecto::Generico},
        {"", Dialecto::Generico},
    };
    // The name goes into the message because the table's rows have no other label.
    for (const auto& [nombre, dialecto] : casos) EXPECT_EQ(DialectoDeMotor(nombre), dialecto) << nombre;
}

// A script with separators but no statement must give an empty list, not a list of empty strings
// that a caller would then try to run.
TEST(Separador, SoloBlancosYSeparadoresNoDanNadaQueEjecutar) {
    // The first text has five ';' and so six pieces, all blank. The last one shows that control
    // characters count as blanks too: bytes 1, 31 and 2 are all below the space, so neither piece
    // around its ';' is a statement.
    for (std::string_view texto : {" ; \r\n;\t;;  \n\t ;\r\n"sv, ";;;"sv, " \t"sv, "\x01\x1f;\x02"sv}) {
        // The brackets in the message make the blanks at both ends of a failing text visible.
        EXPECT_TRUE(SepararSentencias(texto).empty()) << '[' << texto << ']';
    }
}

// PostgreSQL with standard_conforming_strings off, as old dumps set it: psql then reads a
// backslash in '...' as an escape, and follows SET and RESET of the setting statement by
// statement.
TEST(Separador, CadenasSinConformarEnPostgreSql) {
    // Eight statements, each INSERT showing the state left by the lines before it. In 'C:\' the
    // backslash is plain and the literal closes at once. After "= off", \' is an escape, so
    // 'd\'e;f' holds its ';'. SET SESSION with a quoted 'on' brings the plain reading back for
    // 'g\'. The second "= off" is there so that RESET has something to undo: were RESET ignored,
    // the literal of 'h\' would not close and the last statement would run to the end of the
    // script, separator included.
    const std::string_view guion =
        "INSERT INTO t VALUES ('C:\\');\n"
        "SET standard_conforming_strings = off;\n"
        "INSERT INTO t VALUES ('d\\'e;f');\n"
        "SET SESSION standard_conforming_strings TO 'on';\n"
        "INSERT INTO t VALUES ('g\\');\n"
        "SET standard_conforming_strings = off;\n"
        "RESET standard_conforming_strings;\n"
        "INSERT INTO t VALUES ('h\\');\n";
    // Starts with backslashes read as plain characters, which the first INSERT depends on.
    EstadoSesion sesion;
    // The session is passed in and changed by the call itself. The cut must apply each SET before
    // it reads the next statement, because that statement's end depends on it; collecting the
    // settings after cutting would be too late.
    EXPECT_EQ(SepararSentencias(guion, Dialecto::PostgreSql, sesion),
              (std::vector<std::string>{
                  "INSERT INTO t VALUES ('C:\\')", "SET standard_conforming_strings = off",
                  "INSERT INTO t VALUES ('d\\'e;f')", "SET SESSION standard_conforming_strings TO 'on'",
                  "INSERT INTO t VALUES ('g\\')", "SET standard_conforming_strings = off",
                  "RESET standard_conforming_strings", "INSERT INTO t VALUES ('h\\')"}));
    // The script ends after a RESET, so the state handed back must be the plain reading again,
    // ready for a script that follows in the same session.
    EXPECT_FALSE(sesion.barrasEnLiterales);

    // A session that was off when the script began; the script leaves it off.
    EstadoSesion apagada{true, true};
    // With the session already off, the first ';' lies inside 'x\';y' and only the second one
    // cuts, which gives two statements. The SET uses 0, which must count as off just as the word
    // does.
    EXPECT_EQ(SepararSentencias("SELECT 'x\\';y';\nSET standard_conforming_strings = 0;",
                                Dialecto::PostgreSql, apagada),
              (std::vector<std::string>{"SELECT 'x\\';y'", "SET standard_conforming_strings = 0"}));
    // Still on after the call: the SET repeats the state the session had, and the cut must not put
    // it back to a default at the end of the script.
    EXPECT_TRUE(apagada.barrasEnLiterales);
    // Other engines and other settings are not touched.
    EstadoSesion otra;
    // The cut itself is not looked at, only what it does to the session. In the MySQL dialect this
    // setting means nothing, so the same words must leave the state alone.
    SepararSentencias("SET standard_conforming_strings = off;", Dialecto::MySql, otra);
    // The first name merely begins with the setting's name, the second is another setting
    // altogether; a comparison by prefix, or one that looked only at "= off", would turn
    // backslashes on here.
    SepararSentencias("SET standard_conforming_strings_x = off; SET x = off;", Dialecto::PostgreSql, otra);
    // One check serves both calls, since they share the same object and neither may change it.
    EXPECT_FALSE(otra.barrasEnLiterales);
}

// A dump that turns standard_conforming_strings off and then writes a U&'...' literal ending
// in a backslash: psql reads the U& literal without escapes, so the statements after it stay
// apart (the server then rejects that one statement).
TEST(Separador, LiteralesUnicodeSinBarrasConLaSesionApagada) {
    // Five statements. Were the backslash in U&' \' taken as an escape, that literal would run on
    // to the quote before the '!', the quote after it would open another one, and the ';' at the
    // end of the line would be swallowed. The third line is the counterpart: a plain literal in
    // the same session does use the escape, so 'a\'b;c' keeps its ';'. The fourth line asks the
    // same of a U&"..." name.
    const std::string_view guion =
        "SET standard_conforming_strings = off;\n"
        "SELECT U&' \\' UESCAPE '!' AS \"tricky\";\n"
        "SELECT 'a\\'b;c';\n"
        "SELECT U&\"d\\\" FROM t;\n"
        "SELECT 4;\n";
    // Not set by hand: the script's own first statement must turn the escapes on, so the test also
    // depends on SET being followed.
    EstadoSesion sesion;
    EXPECT_EQ(SepararSentencias(guion, Dialecto::PostgreSql, sesion),
              (std::vector<std::string>{"SET standard_conforming_strings = off",
                                        "SELECT U&' \\' UESCAPE '!' AS \"tricky\"", "SELECT 'a\\'b;c'",
                                        "SELECT U&\"d\\\" FROM t", "SELECT 4"}));
    // Reading U& literals without escapes is a matter of each literal. It must not switch the
    // session's state back.
    EXPECT_TRUE(sesion.barrasEnLiterales);
}

// Blank means that every byte is a space or a control character below it. The random tests use
// this same function to judge what the cut returns, so its limits are fixed here byte by byte.
TEST(Separador, SentenciaVacia) {
    EXPECT_TRUE(SentenciaVacia(""));
    EXPECT_TRUE(SentenciaVacia(" \t\r\n\x01\x1f "));
    // The sv suffix keeps all three bytes. Without it the text would end at the first zero and
    // this would only repeat the test of the empty string.
    EXPECT_TRUE(SentenciaVacia("\0 \0"sv));
    EXPECT_FALSE(SentenciaVacia(" x "));
    // A ';' is content here. Leaving separators out is the work of the cut, not of this function.
    EXPECT_FALSE(SentenciaVacia("\t;\t"));
    // Byte 127 is a control character as well, but it lies above the space and so counts as
    // content.
    EXPECT_FALSE(SentenciaVacia("\x7f"));
    // Both bytes are above 127. Where char is signed they are negative, so a comparison with the
    // space that did not go through unsigned char would take them for blanks.
    EXPECT_FALSE(SentenciaVacia("\xc2\xa0"));  // a UTF-8 no-break space is not trimmed
}

// The script mixes what must not cut: a ';' in a comment between statements, one in a literal, one
// in a comment before a SELECT, and one inside a trigger's body. That leaves four statements in
// every dialect.
TEST(Separador, LasSentenciasSonElTextoTalComoSeEscribio) {
    // Without quoted statements, every statement is a piece of the script, in order, and
    // none of them is blank.
    const std::string guion =
        "CREATE TABLE t (a TEXT);\n-- load; then check\nINSERT INTO t VALUES ('x;y');\n"
        "/* ; */ SELECT \"a\" FROM t\t;\r\nCREATE TRIGGER r AFTER INSERT ON t BEGIN SELECT 1; END;\n";
    for (Dialecto d : {Dialecto::Generico, Dialecto::MySql, Dialecto::PostgreSql, Dialecto::Firebird,
                       Dialecto::SqlServer, Dialecto::Sqlite}) {
        // The script uses nothing that belongs to one engine only, so the count expected below is
        // the same whichever dialect is in turn.
        const auto sentencias = SepararSentencias(guion, d);
        EXPECT_EQ(sentencias.size(), 4u) << static_cast<int>(d);
        // Where the search for the next statement starts. It only moves forward, past the end of
        // the last match, so statements out of order or overlapping in the script are not found.
        size_t desde = 0;
        for (const auto& s : sentencias) {
            EXPECT_FALSE(SentenciaVacia(s));
            // Finding the statement as a piece of the script proves that nothing in it was
            // rewritten: a changed line break or a collapsed blank would make the search fail.
            const size_t donde = guion.find(s, desde);
            // Must stop the test: npos plus the statement's length would wrap round to a small
            // number, and the search would go on from a meaningless place.
            ASSERT_NE(donde, std::string::npos) << s;
            // Moves past the whole match and not just its first character, which is what rules out
            // overlaps.
            desde = donde + s.size();
        }
    }
}

// There is no expected list for these texts, so the test holds what is true of any cut. The pieces
// are openers without closers, half directives and words that open or close routine bodies, put
// together in orders nobody would write by hand.
TEST(Separador, TextosAlAzarDeTrozosEspeciales) {
    // Texts made of the pieces every rule looks at, in random order: whatever the dialect, the
    // split ends, returns no blank statement and no more text than it was given (the
    // sanitizer build also checks that no read goes past the text).
    static const char* const kTrozos[] = {"'",
                                          "\"",
                                          "`",
                                          "[",
                                          "]",
                                          "$",
                                          "$$",
                                          "$a$",
                                          "$1",
                                          "--",
                                          "-- x;\n",
                                          "/*",
                                          "*/",
                                          "/*!",
                                          "/*+",
                                          "\\",
                                          ";",
                                          ";;",
                                          "\n",
                                          "\r\n",
                                          "\t",
                                          " ",
                                          "(",
                                          ")",
                                          "#",
                                          "E'",
                                          "BEGIN ",
                                          "END ",
                                          "END IF",
                                          "CASE ",
                                          "DECLARE ",
                                          "CREATE TRIGGER t ",
                                          "CREATE DEFINER=",
                                          "@",
                                          "EXECUTE BLOCK ",
                                          "BEGIN NOT ",
                                          "DELIMITER //\n",
                                          "DELIMITER ;\n",
                                          "//",
                                          "SET TERM ^ ;",
                                          "SET TERM ; ^",
                                          "^",
                                          "GO\n",
                                          "go",
                                          "x",
                                          "SELECT 1",
                                          ".end"};
    // A fixed start value gives the same 3000 texts on every run and platform, so a text that
    // fails can be produced again.
    std::uint64_t estado = 12345;
    // Returns a number from 0 to tope - 1 and moves the state one step. tope must not be zero, as
    // it divides.
    const auto azar = [&estado](std::uint64_t tope) {
        // A linear congruential step. The product overflows on purpose: unsigned arithmetic wraps
        // modulo 2^64, which is the modulus of the generator.
        estado = estado * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after very few steps, so only the top 31 bits
        // are used; taking the remainder of the raw state would give texts with a visible pattern.
        return (estado >> 33) % tope;
    };
    for (int vuelta = 0; vuelta < 3000; ++vuelta) {
        std::string texto;
        // From 1 to 40 pieces, so no text is empty.
        const auto trozos = 1 + azar(40);
        for (std::uint64_t k = 0; k < trozos; ++k) texto += kTrozos[azar(std::size(kTrozos))];
        for (Dialecto d : {Dialecto::Generico, Dialecto::MySql, Dialecto::PostgreSql, Dialecto::Firebird,
                           Dialecto::SqlServer, Dialecto::Sqlite}) {
            // Adds up the statements' lengths. Separators, comments and quotes that are left out
            // can only make the sum smaller than the text.
            size_t total = 0;
            for (const std::string& s : SepararSentencias(texto, d)) {
                // A blank statement here means that a piece was returned without being trimmed or
                // dropped. The whole text is printed, as it is all one needs to repeat the case.
                EXPECT_FALSE(SentenciaVacia(s)) << '[' << texto << ']';
                total += s.size();
            }
            // A sum above the text's length would mean that some stretch was returned twice.
            // Equality is possible, for a text that is one statement and no separator: x gives x.
            EXPECT_LE(total, texto.size()) << '[' << texto << ']';
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// A script given a piece at a time gives what the whole text gives.

namespace {

// What one cut by pieces leaves: everything needed to compare it with the cut of the whole text.
struct Corte {
    // Collected over all the calls, so the order is the script's order, whichever piece completed
    // each statement.
    std::vector<Sentencia> sentencias;
    // The state after the last statement, which a following script would start from.
    EstadoSesion sesion;
};

// Feeds the text in steps of pieza bytes, without regard to where words, quotes or UTF-8
// characters end. Ten bytes in steps of 4 go in as 4, 4 and 2, since substr shortens the last one.
// pieza must be above zero or the loop would never advance. The session is taken by value, so the
// caller can start several runs from the same state.
Corte PorPartes(std::string_view texto, Dialecto dialecto, size_t pieza, EstadoSesion sesion = {}) {
    // A new separator for each run: it carries the unfinished statement, the current separator and
    // the position between calls, and none of that may pass to another run.
    SeparadorPorPartes separador(dialecto, sesion);
    Corte corte;
    // An empty text makes no turn at all, so it is Terminar alone that must cope with having
    // received nothing.
    for (size_t i = 0; i < texto.size(); i += pieza)
        separador.Agregar(texto.substr(i, pieza), corte.sentencias);
    // Needed after the last piece: a script may end without a separator, as "SELECT 3" does, and
    // only this call tells the separator that no more text will decide what its last bytes mean.
    separador.Terminar(corte.sentencias);
    // Read after Terminar and not before, because a SET that ends the script without a ';' can be
    // known to be complete only then.
    corte.sesion = separador.Sesion();
    return corte;
}

// Compares the cut by pieces of every size in `piezas` with the cut of the whole text: the
// statements, their places and lines, and the session's state at the end.
void CompararPorPartes(std::string_view texto, Dialecto dialecto, std::initializer_list<size_t> piezas,
                       EstadoSesion sesion = {}) {
    // A copy, since the cut of the whole text changes the session it is given, while each run by
    // pieces below must start from the state the caller passed.
    EstadoSesion entera = sesion;
    // The reference is computed by the other entry point and not written by hand. This shows that
    // both ways agree; that the cut itself is right is shown by the tables above.
    const std::vector<Sentencia> esperadas = Sentencias(texto, dialecto, entera);
    for (size_t pieza : piezas) {
        // Every size starts from the beginning with the original session, so the sizes do not
        // influence each other.
        const Corte corte = PorPartes(texto, dialecto, pieza, sesion);
        // Fatal because the loop below uses the same index in both lists, and a shorter one would
        // be read past its end. ASSERT leaves only this function: a caller with a loop must look
        // at HasFatalFailure itself.
        ASSERT_EQ(corte.sentencias.size(), esperadas.size())
            << "pieces of " << pieza << ", dialect " << static_cast<int>(dialecto) << " [" << texto << ']';
        for (size_t k = 0; k < esperadas.size(); ++k) {
            // a is the statement from the pieces, b the one from the whole text; the message below
            // prints them in that order.
            const Sentencia &a = corte.sentencias[k], &b = esperadas[k];
            // inicio, fin and linea must count from the start of the script. A separator that
            // counted from the start of the current piece would agree on the text and fail here,
            // as soon as a statement lay beyond the first piece.
            ASSERT_TRUE(a.texto == b.texto && a.inicio == b.inicio && a.fin == b.fin && a.linea == b.linea)
                << "statement " << k << " pieces of " << pieza << ", dialect " << static_cast<int>(dialecto)
                << ": [" << a.texto << "] at " << a.inicio << " line " << a.linea << ", whole: [" << b.texto
                << "] at " << b.inicio << " line " << b.linea << "\n[" << texto << ']';
        }
        // Equal statements do not prove an equal state: a SET at the very end has no later literal
        // to show whether it was followed.
        EXPECT_EQ(corte.sesion.barrasEnLiterales, entera.barrasEnLiterales) << '[' << texto << ']';
    }
}

// All six dialects, for the tests by pieces that apply to each of them.
constexpr Dialecto kTodos[] = {Dialecto::Generico, Dialecto::MySql,     Dialecto::PostgreSql,
                               Dialecto::Firebird, Dialecto::SqlServer, Dialecto::Sqlite};

}  // namespace

// The scripts are chosen so that something is open when a piece ends: the separator must remember
// that it is inside a body, a literal or a comment, and which separator a directive set, since the
// bytes that said so have already been handed over.
TEST(SeparadorPorPartes, LoQueCruzaPiezasSeCortaComoEnElTextoEntero) {
    // Statements longer than a piece: a routine's body, a dollar-quoted function, a literal
    // and a comment, separators a directive set, a quoted statement, a GO line.
    const std::string literalLargo = "INSERT INTO t VALUES ('" + std::string(5000, 'x') + ";" +
                                     std::string(3000, 'y') + "');\nSELECT 2;\n";
    // Each script goes with the engine whose rules it exercises. The PostgreSQL one also turns
    // standard_conforming_strings off halfway, so that the end of 'a\';b' depends on a statement
    // that arrived in earlier pieces.
    const std::pair<const char*, Dialecto> guiones[] = {
        {"CREATE TRIGGER t AFTER INSERT ON a\nBEGIN\n  UPDATE r SET n = n + 1;\n  INSERT INTO b VALUES "
         "(new.id, CASE WHEN 1 THEN 'a;b' END);\nEND;\nINSERT INTO a VALUES (1);\n",
         Dialecto::Sqlite},
        {"CREATE FUNCTION f() RETURNS int AS $body$\nBEGIN\n  RETURN 1; -- ;\nEND;\n$body$ LANGUAGE "
         "plpgsql;\nSELECT f();\nSET standard_conforming_strings = off;\nSELECT 'a\\';b';\nSELECT 3",
         Dialecto::PostgreSql},
        {"DELIMITER //\nCREATE PROCEDURE p()\nBEGIN\n  SELECT 'x\\';'; SELECT 2;\nEND//\nDELIMITER ;\n"
         "INSERT INTO t VALUES ('it\\'s');\n# c;\nSELECT `a;b` FROM t;",
         Dialecto::MySql},
        {"SET TERM ^ ;\nCREATE PROCEDURE p AS\nDECLARE x INT;\nBEGIN\n  x = 1;\nEND^\nSET TERM ; ^\nSELECT 1 "
         "FROM rdb$database;",
         Dialecto::Firebird},
        {"CREATE PROCEDURE p AS\nBEGIN\n  SELECT 1;\n  SELECT 2;\nEND\nGO\nSELECT [a;b] FROM t\nGO\n",
         Dialecto::SqlServer},
        {"\"SELECT \"\"x\"\";\";SELECT 1;/* a ; b */SELECT 2;\nGO\nSELECT 3", Dialecto::Generico},
    };
    for (const auto& [guion, dialecto] : guiones) CompararPorPartes(guion, dialecto, {1, 2, 3, 5, 7, 64});
    // The literal is over 8000 bytes long, with its ';' at offset 5023. In pieces of 4096 the
    // quote that opens it arrives in the first piece and the ';' in the second, so a separator
    // that forgot the open literal would cut there. This runs in every dialect because the text
    // has nothing particular to one engine.
    for (Dialecto d : kTodos) CompararPorPartes(literalLargo, d, {1, 7, 512, 4096});
    // A session that starts with backslashes read as escapes.
    CompararPorPartes("SELECT 'x\\';y';\nSET standard_conforming_strings = on;\nSELECT 'z\\';",
                      Dialecto::PostgreSql, {1, 4, 9}, EstadoSesion{true, true});
}

// The counterpart by pieces of the random test above: here there is an exact expectation, the cut
// of the whole text. The list adds U&', the MariaDB comment marks and the statements that set or
// reset the session, whose effect must also survive a boundary.
TEST(SeparadorPorPartes, TextosAlAzarEnPiezasDeCualquierTamanio) {
    // Texts made of the pieces every rule looks at, cut in pieces of a few bytes: each
    // decision near a piece's end must wait for the next piece.
    static const char* const kTrozos[] = {"'",
                                          "\"",
                                          "`",
                                          "[",
                                          "]",
                                          "$",
                                          "$$",
                                          "$a$",
                                          "$1",
                                          "--",
                                          "-- x;\n",
                                          "/*",
                                          "*/",
                                          "/*!",
                                          "/*M!",
                                          "/*+",
                                          "\\",
                                          ";",
                                          ";;",
                                          "\n",
                                          "\r\n",
                                          "\t",
                                          " ",
                                          "(",
                                          ")",
                                          "#",
                                          "E'",
                                          "U&'",
                                          "BEGIN ",
                                          "END ",
                                          "END IF",
                                          "CASE ",
                                          "DECLARE ",
                                          "CREATE TRIGGER t ",
                                          "CREATE DEFINER=",
                                          "@",
                                          "EXECUTE BLOCK ",
                                          "BEGIN NOT ",
                                          "DELIMITER //\n",
                                          "DELIMITER ;\n",
                                          "//",
                                          "SET TERM ^ ;",
                                          "SET TERM ; ^",
                                          "^",
                                          "GO\n",
                                          "go",
                                          "x",
                                          "SELECT 1",
                                          ".end",
                                          "SET standard_conforming_strings = off;",
                                          "RESET ALL;",
                                          "/*M!999999\\- enable the sandbox mode */\n"};
    // Another fixed start value, so these are not the texts of the previous random test, yet
    // remain the same on every run.
    std::uint64_t estado = 271828;
    // The same generator as in the test above, with its own state; again tope must be above zero.
    const auto azar = [&estado](std::uint64_t tope) {
        estado = estado * 6364136223846793005ULL + 1442695040888963407ULL;
        return (estado >> 33) % tope;
    };
    for (int vuelta = 0; vuelta < 1500; ++vuelta) {
        std::string texto;
        // The count, from 1 to 30, is drawn once, in the loop's first part; each turn then draws
        // one piece from the same sequence. Adding or removing a piece in the list therefore
        // changes all the texts that follow.
        for (std::uint64_t k = 1 + azar(30); k > 0; --k) texto += kTrozos[azar(std::size(kTrozos))];
        for (Dialecto d : kTodos) {
            // Three small fixed sizes and one from 1 to 16 drawn anew for each dialect. It may
            // repeat one of the fixed sizes, which costs a run and does no harm. In all, 1500
            // texts by 6 dialects by 4 sizes make 36000 cuts by pieces.
            CompararPorPartes(texto, d, {1, 2, 3, 1 + static_cast<size_t>(azar(16))});
            // The ASSERTs in CompararPorPartes end only that function, so without this the loops
            // would go on and bury the first difference under later ones.
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}
