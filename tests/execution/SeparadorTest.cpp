/*
 * Checks how a script is cut into statements at semicolons, and how a piece with nothing to run is
 * recognised. The two functions divide the work: SepararSentencias drops empty pieces but returns
 * blank ones untrimmed, and SentenciaVacia is what tells a caller to skip those. A table of texts
 * pins the cutting rules, and the later tests cover blank scripts, the blank test by itself and
 * the rebuilding of a script from its pieces. No database is involved; the functions work on text
 * alone.
 */
#include "execution/Separador.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

using namespace std::string_view_literals;

namespace {

struct CasoSeparar {
    const char* nombre;
    // A view with its own length, so that a text holding a null byte reaches the splitter whole.
    std::string_view texto;
    // The pieces in order, byte for byte: "a; ;\r\n b ;" gives "a", " " and "\r\n b ", with its
    // blanks kept.
    std::vector<std::string> sentencias;
};

// A double quote has two meanings here. As the first non-blank of a piece it opens a quoted
// statement: the outer quotes go, doubled ones become single, and the closing quote ends the piece
// without a semicolon, so "a;b"SELECT 1;c gives a;b, SELECT 1 and c. Later in a piece it delimits
// a name and is copied as written. Whatever is left unclosed, be it literal, name, bracket or
// block comment, runs to the end of the text.
TEST(Separador, TablaDeTextos) {
    const CasoSeparar casos[] = {
        {"vacio", "", {}},
        {"dos con punto y coma detras",
         "INSERT INTO t VALUES (1);INSERT INTO t VALUES (2);",
         {"INSERT INTO t VALUES (1)", "INSERT INTO t VALUES (2)"}},
        {"sin punto y coma final", "SELECT 1", {"SELECT 1"}},
        {"vacia entre dos separadores", "a;;b;", {"a", "b"}},
        {"blancas se devuelven sin recortar", "a; ;\r\n b ;", {"a", " ", "\r\n b "}},
        {"varias lineas llegan como se escribieron",
         "SELECT a,\r\n  b\r\nFROM t;\nSELECT 2",
         {"SELECT a,\r\n  b\r\nFROM t", "\nSELECT 2"}},
        {"un tabulador no corta", "SELECT\ta,\tb\tFROM t;x", {"SELECT\ta,\tb\tFROM t", "x"}},
        {"otros caracteres de control no cortan", "SELECT\x01 1\x1f;x", {"SELECT\x01 1\x1f", "x"}},
        {"byte nulo", "a\0b;c"sv, {std::string("a\0b", 3), "c"}},
        {"literal con punto y coma y comilla doble",
         "INSERT INTO t VALUES ('it''s; here', 'x;''');DELETE FROM t",
         {"INSERT INTO t VALUES ('it''s; here', 'x;''')", "DELETE FROM t"}},
        {"nombre entre comillas a media sentencia",
         "SELECT \"a;b\", \"c\"\"d;\" FROM t;X",
         {"SELECT \"a;b\", \"c\"\"d;\" FROM t", "X"}},
        {"nombres entre corchetes", "SELECT [a;b], [O'Brien] FROM [t 1];SELECT 2",
         {"SELECT [a;b], [O'Brien] FROM [t 1]", "SELECT 2"}},
        {"corchete sin cerrar llega al final", "SELECT [a;b", {"SELECT [a;b"}},
        {"apostrofo dentro de un nombre", "SELECT \"it's\" FROM t;SELECT 2", {"SELECT \"it's\" FROM t", "SELECT 2"}},
        {"comilla doble dentro de un literal", "SELECT 'say \"hi;' ;SELECT 2", {"SELECT 'say \"hi;' ", "SELECT 2"}},
        {"comentario de linea",
         "SELECT 1 -- no; it's not the end\n;SELECT 2",
         {"SELECT 1 -- no; it's not the end\n", "SELECT 2"}},
        {"comentario de linea hasta CR LF", "SELECT 1 -- x;\r\n;SELECT 2", {"SELECT 1 -- x;\r\n", "SELECT 2"}},
        {"el comentario no se traga la linea siguiente",
         "SELECT a -- first column\nFROM t;SELECT 2",
         {"SELECT a -- first column\nFROM t", "SELECT 2"}},
        {"comentario de bloque",
         "SELECT /* a; 'b \n c; */ 1;SELECT 2",
         {"SELECT /* a; 'b \n c; */ 1", "SELECT 2"}},
        {"marcas de comentario dentro de literales", "SELECT '--', '/*';SELECT 2", {"SELECT '--', '/*'", "SELECT 2"}},
        {"un guion o una barra sueltos", "SELECT 1-2/3;SELECT -1 /2", {"SELECT 1-2/3", "SELECT -1 /2"}},
        {"sentencia entre comillas",
         "\"INSERT INTO t VALUES ('a;b', \"\"q;\"\")\";SELECT 1",
         {"INSERT INTO t VALUES ('a;b', \"q;\")", "SELECT 1"}},
        {"sentencia entre comillas con controles", "\"a\tb\r\nc\"", {"a\tb\r\nc"}},
        {"comillas dobladas al final", "\"a\"\"\"", {"a\""}},
        {"texto pegado a la comilla de cierre", "\"a;b\"SELECT 1;c", {"a;b", "SELECT 1", "c"}},
        {"blancos antes de la comilla de apertura", "x;\r\n  \"a;b\" ;y", {"x", "a;b", " ", "y"}},
        {"dos sentencias entre comillas seguidas", "\"a;\" \t\"b;\"", {"a;", "b;"}},
        {"sentencia entre comillas vacia", "\"\";x", {"x"}},
        {"comilla sin cerrar al comienzo", "\"abc;def\n", {"abc;def\n"}},
        {"nombre sin cerrar", "SELECT \"x;y", {"SELECT \"x;y"}},
        {"literal sin cerrar", "SELECT 'abc;def", {"SELECT 'abc;def"}},
        {"literal sin cerrar tras comilla doblada", "SELECT 'a'';b", {"SELECT 'a'';b"}},
        {"comentario de bloque sin cerrar", "SELECT 1 /* x; y *", {"SELECT 1 /* x; y *"}},
        {"comentario de linea al final", "SELECT 1 --", {"SELECT 1 --"}},
        {"subrayados y barras sin cambios",
         "SELECT col_a || '|' FROM t_x|y;",
         {"SELECT col_a || '|' FROM t_x|y"}},
        {"UTF-8", "INSERT INTO t VALUES ('añadió; ñ');SELECT 'ü' AS \"año\"",
         {"INSERT INTO t VALUES ('añadió; ñ')", "SELECT 'ü' AS \"año\""}},
    };
    for (const auto& caso : casos) {
        // Compares whole vectors, so an extra blank piece or a lost line break fails the row; the
        // loop then goes on to the next one.
        EXPECT_EQ(SepararSentencias(caso.texto), caso.sentencias) << caso.nombre;
    }
}

TEST(Separador, SoloBlancosYSeparadoresNoDanNadaQueEjecutar) {
    for (std::string_view texto : {" ; \r\n;\t;;  \n\t ;\r\n"sv, ";;;"sv, " \t"sv, "\x01\x1f;\x02"sv}) {
        // For ";;;" there are no pieces and the body never runs; the first text does give blank
        // pieces, such as "\t".
        for (const std::string& sentencia : SepararSentencias(texto)) {
            EXPECT_TRUE(SentenciaVacia(sentencia)) << '[' << sentencia << ']';
        }
    }
}

TEST(Separador, SentenciaVacia) {
    EXPECT_TRUE(SentenciaVacia(""));
    EXPECT_TRUE(SentenciaVacia(" \t\r\n\x01\x1f "));
    // The suffix keeps all three bytes; as a plain C string the text would end at its first null
    // and only repeat the empty case.
    EXPECT_TRUE(SentenciaVacia("\0 \0"sv));
    EXPECT_FALSE(SentenciaVacia(" x "));
    // A semicolon counts as content here: this function judges one piece and does no cutting.
    EXPECT_FALSE(SentenciaVacia("\t;\t"));
    // Control characters below the space are blank, but 0x7f lies above it and counts as content.
    EXPECT_FALSE(SentenciaVacia("\x7f"));
    EXPECT_FALSE(SentenciaVacia("\xc2\xa0"));  // a UTF-8 no-break space is not trimmed
}

TEST(Separador, UnirLasSentenciasDevuelveElGuion) {
    // Without quoted statements or empty ones, the pieces joined with ";" are the text.
    const std::string guion =
        "CREATE TABLE t (a TEXT);\n-- load; then check\nINSERT INTO t VALUES ('x;y');\n"
        "/* ; */ SELECT \"a\" FROM t\t;\r\n";
    const auto sentencias = SepararSentencias(guion);
    // The fourth piece is the "\r\n" after the last semicolon; the semicolons in the line comment,
    // the literal and the block comment cut nothing.
    ASSERT_EQ(sentencias.size(), 4u);
    std::string unido;
    for (const auto& s : sentencias) unido += s + ";";
    // The loop also puts a semicolon after the final "\r\n", which the script lacks, hence the one
    // added here.
    EXPECT_EQ(unido, guion + ";");
}

}  // namespace
