// The colourer's reading of a script (LexicoLineas, line by line with its state carried
// between lines) against the splitter's cut of the same text (SepararSentencias /
// Sentencias), per engine: what one calls a comment, a literal, a name or a body the
// other must treat as one.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "sql/Separador.h"

namespace {

const Dialecto kDialectos[] = {Dialecto::Generico, Dialecto::MySql,     Dialecto::PostgreSql,
                               Dialecto::Firebird, Dialecto::SqlServer, Dialecto::Sqlite};

// The class of every byte of `texto`, read line by line as the editor's colourer reads it.
std::vector<ClaseLexica> Clases(std::string_view texto, Dialecto dialecto, bool barras = false) {
    std::vector<ClaseLexica> clases(texto.size(), ClaseLexica::Texto);
    LexicoLineas lexico(dialecto, barras);
    int estado = LexicoLineas::kInicio;
    size_t inicio = 0;
    std::vector<TramoLexico> tramos;
    while (inicio < texto.size()) {
        const size_t salto = texto.find('\n', inicio);
        const size_t fin = salto == std::string_view::npos ? texto.size() : salto + 1;
        tramos.clear();
        estado = lexico.Linea(texto.substr(inicio, fin - inicio), estado, tramos);
        for (const TramoLexico& t : tramos)
            for (size_t k = 0; k < t.largo; ++k) clases[inicio + t.inicio + k] = t.clase;
        inicio = fin;
    }
    return clases;
}

std::string Visible(std::string_view s) {
    std::string v;
    for (char c : s) {
        if (c == '\n')
            v += "\\n";
        else
            v += c;
    }
    return v;
}

// Checks one text: outside the statements the splitter returns there is nothing but blanks,
// separators, comments and directive lines; a directive is never statement text; and, with
// ';' the one separator, a ';' the colourer reads as statement text is where the splitter
// cuts, and one it reads as a comment, literal, name or body is not.
void Comparar(std::string_view texto, Dialecto dialecto, bool soloPuntoYComa) {
    const std::vector<ClaseLexica> clases = Clases(texto, dialecto);
    std::vector<bool> dentro(texto.size(), false);
    for (const Sentencia& s : Sentencias(texto, dialecto))
        for (size_t k = s.inicio; k < s.fin; ++k) dentro[k] = true;
    for (size_t k = 0; k < texto.size(); ++k) {
        const char c = texto[k];
        const ClaseLexica clase = clases[k];
        SCOPED_TRACE("dialect " + std::to_string(static_cast<int>(dialecto)) + " at " + std::to_string(k) +
                     " in \"" + Visible(texto) + "\"");
        if (dentro[k]) {
            ASSERT_NE(clase, ClaseLexica::Directiva);
        } else if (static_cast<unsigned char>(c) > 32 && c != ';' &&
                   !(c == '"' && clase == ClaseLexica::Nombre)) {
            // (The quotes of a blank quoted statement, which the splitter leaves out, are a name.)
            if (soloPuntoYComa) {
                ASSERT_TRUE(clase == ClaseLexica::Comentario || clase == ClaseLexica::Directiva)
                    << "'" << c << "' left out by the splitter, coloured " << static_cast<int>(clase);
            }
        }
        if (soloPuntoYComa && c == ';') {
            if (clase == ClaseLexica::Texto)
                ASSERT_FALSE(dentro[k]) << "a ';' of statement text that the splitter did not cut at";
            else
                ASSERT_TRUE(dentro[k] || clase == ClaseLexica::Comentario)
                    << "a ';' coloured " << static_cast<int>(clase) << " where the splitter cut";
        }
    }
}

// Pieces of scripts whose reading differs between the engines: literals, names, comments and
// bodies holding separators, quotes and line breaks.
const char* const kPiezas[] = {
    "select 1",
    "x",
    " ",
    "\n",
    "\n",
    ";",
    ";",
    "'a;b'",
    "'it''s;'",
    "\"n;m\"",
    "\"q\"\";\"",
    "-- c;'\n",
    "--x\n",
    "-- \n",
    "/* c; ' */",
    "/* a\n; b */",
    "/* /* n; */ ; */",
    "'multi\n;line'",
    "\"q\n;\"",
    "E'x\\';y'",
    "'a\\';b'",
    "\\'",
    "$$ a; ' $$",
    "$$\n;\n$$",
    "$t$ ; $t$",
    "$1",
    "a$b",
    "`g;h`",
    "`g\n;`",
    "[b;c]",
    "[b\n;]",
    "# h;'\n",
    "#",
    "/*! 1; */",
    "/*M! 1; */",
    "/*+ h */",
    "*/",
    "'",
    "\"",
    "`",
    "GO\n",
    "go",
    "\nGO\n",
    "  GO  \n",
    "E'\\\\'",
    "-",
    "/",
    "/*",
    "'\\\\'",
    "\"\\\"\"",
    "$x$",
    "$",
    "--",
};
const char* const kDirectivas[] = {"DELIMITER //\n", "\nDELIMITER ;\n",  "//", "SET TERM ^ ;\n", "^",
                                   "SET TERM ; ^\n", "\nDELIMITER $$\n", "$$"};

}  // namespace

TEST(LexicoLineas, ElColorYElCorteCoincidenEnTextosAlAzar) {
    std::mt19937 azar(20261216);
    std::uniform_int_distribution<int> cuantas(1, 14);
    std::uniform_int_distribution<size_t> pieza(0, std::size(kPiezas) - 1);
    std::uniform_int_distribution<size_t> directiva(0, std::size(kDirectivas) - 1);
    std::uniform_int_distribution<int> moneda(0, 5);
    for (Dialecto dialecto : kDialectos) {
        for (int n = 0; n < 4000; ++n) {
            const bool conDirectivas = n % 2 == 1;
            std::string texto;
            for (int k = cuantas(azar); k > 0; --k)
                texto +=
                    conDirectivas && moneda(azar) == 0 ? kDirectivas[directiva(azar)] : kPiezas[pieza(azar)];
            Comparar(texto, dialecto, !conDirectivas);
            if (::testing::Test::HasFatalFailure()) return;
        }
    }
}

// The engines' differences, as the colourer shows them.
TEST(LexicoLineas, CadaMotorLeeLoSuyo) {
    struct Caso {
        Dialecto dialecto;
        const char* texto;
        const char* trozo;  // the first place of this text in `texto` ...
        ClaseLexica clase;  // ... is read as this
    };
    using C = ClaseLexica;
    const Caso casos[] = {
        {Dialecto::MySql, "select 1 # no; 'x'\n;", "# no", C::Comentario},
        {Dialecto::PostgreSql, "select 1 # 2;", "# 2", C::Texto},
        {Dialecto::PostgreSql, "create function f() returns int as $b$ select 1; $b$ language sql;",
         "$b$ select", C::Dolar},
        {Dialecto::Sqlite, "select $b$ x;", "$b$", C::Texto},
        {Dialecto::MySql, "select 'a\\'; b' from t;", "b'", C::Literal},
        {Dialecto::Sqlite, "select 'a\\'; b' from t;", "; b", C::Texto},
        {Dialecto::PostgreSql, "select E'a\\'; b';", "b'", C::Literal},
        {Dialecto::PostgreSql, "select 'a\\'; b';", "; b", C::Texto},
        {Dialecto::Sqlite, "select [a;b] from t;", "[a;b]", C::Nombre},
        {Dialecto::PostgreSql, "select a[1] from t;", "[1]", C::Texto},
        {Dialecto::MySql, "select `a;b` from t;", "`a;b`", C::Nombre},
        {Dialecto::MySql, "DELIMITER //\ncreate procedure p() begin select 1; end//", "DELIMITER //",
         C::Directiva},
        {Dialecto::Firebird, "SET TERM ^ ;\nselect 1 from rdb$database^", "SET TERM ^ ;", C::Directiva},
        {Dialecto::SqlServer, "select 1\nGO\nselect 2", "GO", C::Directiva},
        {Dialecto::PostgreSql, "select 1 /* a /* b */ c; */ ;", "c; */", C::Comentario},
        {Dialecto::MySql, "select 1 /* a /* b */ c;", "c;", C::Texto},
        {Dialecto::MySql, "select /*! 1; */", "1;", C::Texto},
        {Dialecto::MySql, "select 1 --x;\n", "--x;", C::Texto},
        {Dialecto::Generico, "\"select 1;\"", "1;", C::Nombre},
    };
    for (const Caso& c : casos) {
        const std::string_view texto(c.texto);
        const size_t donde = texto.find(c.trozo);
        ASSERT_NE(donde, std::string_view::npos) << c.texto;
        const std::vector<ClaseLexica> clases = Clases(texto, c.dialecto);
        for (size_t k = donde; k < donde + std::string_view(c.trozo).size(); ++k)
            EXPECT_EQ(clases[k], c.clase) << c.texto << " at " << k;
        Comparar(texto, c.dialecto,
                 std::string_view(c.texto).find("DELIMITER") == std::string_view::npos &&
                     std::string_view(c.texto).find("SET TERM") == std::string_view::npos);
    }
}

// With the session reading backslashes in every '...' literal (PostgreSQL's
// standard_conforming_strings off), a plain literal reads as E'...' does, also across lines;
// a U&'...' literal never does.
TEST(LexicoLineas, LaSesionConBarrasLasLeeEnTodoLiteral) {
    const struct {
        const char* texto;
        const char* trozo;
        ClaseLexica sinBarras, conBarras;
        size_t sentencias;  // the splitter's cut with the same session
    } casos[] = {
        {"select 'a\\'; b';", "b'", ClaseLexica::Texto, ClaseLexica::Literal, 1},
        {"select 'a\\'\n; b';\nselect 2", "; b", ClaseLexica::Texto, ClaseLexica::Literal, 2},
        {"select 'a\\\\'; select 'b';", "; select", ClaseLexica::Texto, ClaseLexica::Texto, 2},
        // U&'...' and U&"..." never take backslashes (psql reads them so), whatever the session.
        {"select U&'a\\'; select 2;", "; select", ClaseLexica::Texto, ClaseLexica::Texto, 2},
        {"select u&'a\\'\n; select 'b';", "; select", ClaseLexica::Texto, ClaseLexica::Texto, 2},
        {"select U&\"a\\\"; select 2;", "; select", ClaseLexica::Texto, ClaseLexica::Texto, 2},
        // ...but a name ending in u before & is no U& prefix.
        {"select xu&'a\\'; b';", "; b", ClaseLexica::Texto, ClaseLexica::Literal, 1},
    };
    for (const auto& c : casos) {
        const std::string_view texto(c.texto);
        const size_t donde = texto.find(c.trozo);
        ASSERT_NE(donde, std::string_view::npos) << c.texto;
        EXPECT_EQ(Clases(texto, Dialecto::PostgreSql, false)[donde], c.sinBarras) << c.texto;
        EXPECT_EQ(Clases(texto, Dialecto::PostgreSql, true)[donde], c.conBarras) << c.texto;
        EstadoSesion sesion{true, true};
        EXPECT_EQ(SepararSentencias(texto, Dialecto::PostgreSql, sesion).size(), c.sentencias) << c.texto;
    }
}

// Where each statement stands: the statements the splitter returns, at the places given, on
// the lines given.
TEST(LexicoLineas, CadaSentenciaTraeSuSitioYSuLinea) {
    const std::string_view texto = "-- c\nselect 1;\n\n  select 'a;b' ;\"q;\"x;;";
    for (Dialecto d : kDialectos) {
        const std::vector<std::string> textos = SepararSentencias(texto, d);
        const std::vector<Sentencia> sentencias = Sentencias(texto, d);
        ASSERT_EQ(textos.size(), sentencias.size());
        for (size_t i = 0; i < sentencias.size(); ++i) {
            const Sentencia& s = sentencias[i];
            EXPECT_EQ(s.texto, textos[i]);
            const std::string_view trozo = texto.substr(s.inicio, s.fin - s.inicio);
            if (trozo.front() == '"')
                EXPECT_EQ("\"" + s.texto + "\"", trozo);
            else
                EXPECT_EQ(s.texto, trozo);
            EXPECT_EQ(s.linea,
                      1 + std::count(texto.begin(), texto.begin() + static_cast<long>(s.inicio), '\n'));
        }
    }
    const std::vector<Sentencia> sentencias = Sentencias(texto);
    ASSERT_EQ(sentencias.size(), 4u);
    EXPECT_EQ(sentencias[0].inicio, 5u);
    EXPECT_EQ(sentencias[0].linea, 2);
    EXPECT_EQ(sentencias[1].linea, 4);
}
