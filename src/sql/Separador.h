// Cutting a script into the statements it holds, as each engine's own client does.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "sql/Motor.h"

// What a session has set that changes how its scripts are read: on PostgreSQL with
// standard_conforming_strings off (old dumps set it), a backslash escapes the next character
// in every '...' literal, as in E'...'.
struct EstadoSesion {
    bool barrasEnLiterales = false;  // the rule in force
    bool barrasAlConectar = false;   // the session's own default, which RESET brings back
};

// The statements of a script, in order, each ready to send to the engine.
//
// A semicolon ends a statement, except inside a string literal ('...', '' being a quote), a
// double-quoted name ("..."), a bracketed name ([...]; not on MySQL, PostgreSQL or Firebird,
// where brackets are not names), a "--" comment (to the end of the line) or a "/* */"
// comment. A quote, literal or comment left open runs to the end of the text.
//
// White space and comments before a statement's first word are not part of it; a piece of
// nothing else (as between ";;", or after the last semicolon) is left out. Comments inside a
// statement, tabs, line breaks and trailing white space stay as typed. MySQL's executable
// comments "/*! ... */", MariaDB's "/*M! ... */" and hints "/*+ ... */" are statement text
// wherever they stand.
//
// A piece whose very first character (right after the separator that ends the statement
// before it, or at the start of the text) is a double quote is a quoted statement: it is the
// text after that quote up to the next double quote that is not doubled, with "" standing for
// one quote and semicolons part of the text (left out when blank). Text right after the
// closing quote begins the next piece. Anywhere else a double quote opens a quoted name.
//
// Besides, as the engines' clients do:
// - Dollar quotes ($$...$$, $tag$...$tag$) are literals (PostgreSQL and Generico); a $1
//   parameter is not a quote.
// - In a statement that creates, replaces or alters a trigger, procedure, function, package
//   or event (CREATE [OR REPLACE | OR ALTER] [DEFINER=...] [TEMP] ..., RECREATE ..., ALTER
//   ...), in EXECUTE BLOCK and in MariaDB's BEGIN NOT ATOMIC, a semicolon between a BEGIN and
//   its END, or between DECLARE and the body's BEGIN, does not end the statement. CASE ... END
//   nests; END IF, END LOOP, END WHILE, END REPEAT and END FOR close constructs of their own
//   (not on Firebird and SQL Server, which have none; nor where IF (, WHILE (, FOR SELECT
//   begin a new statement after a block's END, as Firebird writes). BEGIN TRANSACTION /
//   WORK / TRAN is no block. On SQL Server such a statement runs to the next GO line, as its
//   batch does.
//   Anywhere else BEGIN is an ordinary word: "BEGIN TRANSACTION;" stays a statement.
// - PostgreSQL: a semicolon inside parentheses ends nothing; E'...' literals take backslash
//   escapes, and so do all '...' literals while standard_conforming_strings is off (the
//   overload with a session follows SET and RESET of it through the script), except U&'...',
//   which never does (as psql reads it); block comments nest (also on SQL Server).
// - MySQL: a backslash escapes the next character inside a literal or double-quoted text;
//   `...` are names (also on SQLite); "#" and "-- " begin comments.
// - Client directives, never returned as statements: a line "DELIMITER xx" (MySQL and
//   Generico) makes xx the separator until the next such line; "SET TERM xx ;" (Firebird
//   and Generico) does the same in its own form; a line holding only GO, in any case (SQL
//   Server and Generico), ends the statement; mariadb-dump's first line "/*M!999999\- enable
//   the sandbox mode */" (MySQL and Generico) is a command to the mysql client. Under a
//   separator other than ";" the separator always ends the statement and a semicolon is
//   ordinary text. A separator has at most 16 characters (a longer one makes no directive).
//
// Bytes are taken as they come (UTF-8 passes through unchanged). Linear in the size of the
// text.
std::vector<std::string> SepararSentencias(std::string_view texto, Dialecto dialecto = Dialecto::Generico);
// The same, starting from the session's state and leaving it as the script leaves it.
std::vector<std::string> SepararSentencias(std::string_view texto, Dialecto dialecto, EstadoSesion& sesion);

// A statement of a script with its place in the text, from the same scan that cut it.
struct Sentencia {
    std::string texto;  // what is sent to the engine
    // [inicio, fin) in bytes of the script: for a quoted statement, from its opening quote to
    // just past its closing one.
    size_t inicio = 0;
    size_t fin = 0;
    int linea = 1;  // the line `inicio` stands on, from 1
};

// The statements SepararSentencias returns, each with its place, in one scan of the text.
std::vector<Sentencia> Sentencias(std::string_view texto, Dialecto dialecto = Dialecto::Generico);
std::vector<Sentencia> Sentencias(std::string_view texto, Dialecto dialecto, EstadoSesion& sesion);

// A script given a piece at a time (a file run from the disk), cut as Sentencias cuts the
// whole text: the same statements, with their places in the whole text and their lines. A
// statement may begin in one piece and end in a later one (a body, a dollar quote, a literal
// longer than a piece); the separator a directive set and the session's reading of literals
// go on from piece to piece. What it holds is the text from the first statement not yet
// given, so memory stays within the longest statement and a piece or two.
class SeparadorPorPartes {
public:
    explicit SeparadorPorPartes(Dialecto dialecto = Dialecto::Generico, EstadoSesion sesion = {})
        : dialecto_(dialecto), sesion_(sesion) {}
    // Appends the next piece of the text; the statements it ends go to the end of `listas`.
    void Agregar(std::string_view pieza, std::vector<Sentencia>& listas);
    // The text has ended: what is left is cut as the end of a text, into `listas`.
    void Terminar(std::vector<Sentencia>& listas);
    // The session's state after the statements given so far (after Terminar, as the whole
    // script leaves it).
    const EstadoSesion& Sesion() const { return sesion_; }
    // Bytes of text held, not yet given as statements.
    size_t Retenidos() const { return pendiente_.size() - inicio_; }

private:
    void Cortar(bool final, std::vector<Sentencia>& listas);

    Dialecto dialecto_;
    EstadoSesion sesion_;
    // The text not yet cut, from `inicio_` on; the byte before it (when inicio_ is 1) is the
    // last one of what was cut, for the rules that look one character back.
    std::string pendiente_;
    size_t inicio_ = 0;
    size_t desplazamiento_ = 0;  // the place in the whole text of pendiente_[0]
    int linea_ = 1;              // the line pendiente_[inicio_] stands on
    std::string terminador_ = ";";
    // The size of the text held when its last cut found no whole statement: it is cut again
    // once it has doubled, so that a statement of many pieces costs a linear time.
    size_t sinAvance_ = 0;
};

// What a piece of script text is to the splitter: statement text, a string literal, a quoted
// name (or a quoted statement), a comment, a dollar-quoted body, or a client directive line
// (DELIMITER, SET TERM, GO), which is never sent.
enum class ClaseLexica : unsigned char { Texto, Literal, Nombre, Comentario, Dolar, Directiva };

struct TramoLexico {
    size_t inicio = 0;
    size_t largo = 0;
    ClaseLexica clase = ClaseLexica::Texto;
};

// The splitter's scan state where a line ends (what is open across the line break, and the
// separator in force), for LexicoLineas.
struct EstadoLinea {
    enum Dentro : unsigned char {
        Nada,
        Literal,
        LiteralBarras,
        Nombre,
        NombreBarras,
        Grave,
        Corchete,
        Comentario,
        Dolar,
        EntreComillas
    };
    Dentro dentro = Nada;
    bool inicio = true;     // no statement has begun since the last separator
    bool principio = true;  // the start of the text
    int profundidad = 0;    // of a block comment that is open
    std::string etiqueta;   // of a dollar quote that is open
    std::string terminador = ";";
};

// The splitter's reading of a script, one line at a time, for a colourer that keeps a state
// per line: the same rules and the same code as SepararSentencias, so that what it calls a
// comment, a literal, a quoted name or a body is exactly what the splitter skips as one.
// The state between lines is an int (0 at the start of a text); dollar tags and separators
// are kept in tables of this object, so one object serves one text. Words that only decide
// where a routine's statement ends (BEGIN ... END, and PostgreSQL's parentheses) are not
// followed: a line right after a semicolon inside a routine's body is read as a statement's
// start, which differs only for a MySQL quoted statement holding backslashes.
class LexicoLineas {
public:
    // barrasEnLiterales: PostgreSQL's session reads a backslash in every '...' literal as an
    // escape (standard_conforming_strings off), as the splitter's EstadoSesion says.
    explicit LexicoLineas(Dialecto dialecto = Dialecto::Generico, bool barrasEnLiterales = false)
        : dialecto_(dialecto), barras_(barrasEnLiterales) {}
    static constexpr int kInicio = 0;
    Dialecto dialecto() const { return dialecto_; }
    bool barrasEnLiterales() const { return barras_; }

    // Reads `linea`, which holds its line break when another line follows, starting in
    // `estado`; appends its pieces that are not statement text to `tramos` (in order,
    // offsets in bytes of `linea`) and returns the state at its end.
    int Linea(std::string_view linea, int estado, std::vector<TramoLexico>& tramos);

    EstadoLinea Desempacar(int estado) const;
    int Empacar(const EstadoLinea& estado);

private:
    int Indice(std::vector<std::string>& tabla, const std::string& valor, int maximo);
    Dialecto dialecto_;
    bool barras_;
    std::vector<std::string> etiquetas_{""};
    std::vector<std::string> terminadores_{";"};
};

// True when nothing is left of the statement once characters of codes 0 to 32 (spaces and
// control characters) are removed from both ends.
bool SentenciaVacia(std::string_view sentencia);
