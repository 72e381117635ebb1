// The script command's runner beside each engine's own client. The same script runs once with
// psql / mysql / sqlite3 and once through the runner, each on a database of its own, with the
// server logging every statement it receives (PostgreSQL's log_statement = 'all', MariaDB's
// general log). The two streams must be the same once what clients legitimately differ on is
// set aside (leading blanks and comments, a trailing ";", the driver's own statements at
// connect), and so must each statement's outcome (ok / error, also inside transactions) and
// what the databases hold at the end. SQLite has no server log: outcomes and contents are
// compared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Servidores.h"
#include "execution/Guiones.h"

using MotorServidor = servidores::Motor;

namespace {

std::string LeerArchivo(const std::filesystem::path& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    std::stringstream ss;
    ss << f.rdbuf();
    return ss.str();
}

std::string Guion(const std::string& nombre) {
    const char* fuente = std::getenv("TV_SOURCE_DIR");
    const std::filesystem::path ruta =
        std::filesystem::path(fuente ? fuente : ".") / "tests" / "servers" / "diferencial" / nombre;
    std::string texto = LeerArchivo(ruta);
    EXPECT_FALSE(texto.empty()) << ruta;
    return texto;
}

// Runs a shell command with its standard input from `entrada`; its error output.
std::string Errores(const std::string& orden, const std::string& entrada, const testdb::ScratchDir& dir) {
    const std::string errores = dir.file("errores.txt");
    const int rc = std::system((orden + " < '" + entrada + "' > /dev/null 2> '" + errores + "'").c_str());
    EXPECT_NE(rc, -1) << orden;
    return LeerArchivo(errores);
}

// A statement as it is compared: without the blanks and comments before it, nor the blanks
// and ";" after it.
std::string Normalizar(std::string s) {
    std::size_t i = 0;
    for (;;) {
        while (i < s.size() && static_cast<unsigned char>(s[i]) <= 32) ++i;
        if (s.compare(i, 2, "--") == 0) {
            i = s.find('\n', i);
            if (i == std::string::npos) i = s.size();
        } else if (s.compare(i, 2, "/*") == 0 && s.compare(i, 3, "/*!") != 0 &&
                   s.compare(i, 4, "/*M!") != 0) {
            i = s.find("*/", i);
            i = i == std::string::npos ? s.size() : i + 2;
        } else {
            break;
        }
    }
    s.erase(0, i);
    while (!s.empty() && (static_cast<unsigned char>(s.back()) <= 32 || s.back() == ';')) s.pop_back();
    return s;
}

struct Sentencia {
    std::string texto;
    bool error = false;
    bool operator==(const Sentencia&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Sentencia& s) {
    return os << (s.error ? "[error] " : "[ok] ") << s.texto;
}

// The runner's own outcomes, as the script command shows them.
std::vector<Sentencia> DelEjecutor(const std::vector<guiones::Resultado>& resultados) {
    std::vector<Sentencia> s;
    for (const auto& r : resultados) s.push_back({Normalizar(r.sentencia), !r.error.empty()});
    return s;
}

// ---------------------------------------------------------------------------------------------
// PostgreSQL: the server's log, where each entry begins "<time> <zone> [<pid>] <LEVEL>:  " and
// the lines after the first of an entry begin with a tab.

struct EntradaLog {
    std::string pid, nivel, texto;
};

std::vector<EntradaLog> EntradasLog(const std::string& log) {
    static const std::regex kCabecera(R"(^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d+ \S+ \[(\d+)\] ([A-Z]+):  )");
    std::vector<EntradaLog> entradas;
    std::istringstream lineas(log);
    std::string linea;
    bool continuable = false;
    while (std::getline(lineas, linea)) {
        std::smatch m;
        if (std::regex_search(linea, m, kCabecera)) {
            entradas.push_back({m[1], m[2], m.suffix()});
            continuable = true;
        } else if (continuable && !linea.empty() && linea[0] == '\t') {
            entradas.back().texto += "\n" + linea.substr(1);
        } else {
            continuable = false;
        }
    }
    return entradas;
}

// The statements each session of the log sent, with their outcome; one list per session
// that sent any, in the order the sessions first appear.
std::vector<std::vector<Sentencia>> SesionesDelLog(const std::string& log) {
    std::vector<std::string> pids;
    std::map<std::string, std::vector<Sentencia>> porPid;
    for (const EntradaLog& e : EntradasLog(log)) {
        constexpr std::string_view kSentencia = "statement: ";
        if (e.nivel == "LOG" && e.texto.starts_with(kSentencia)) {
            if (!porPid.contains(e.pid)) pids.push_back(e.pid);
            porPid[e.pid].push_back({Normalizar(e.texto.substr(kSentencia.size())), false});
        } else if ((e.nivel == "ERROR" || e.nivel == "FATAL") && porPid.contains(e.pid) &&
                   !porPid[e.pid].empty()) {
            porPid[e.pid].back().error = true;
        }
    }
    std::vector<std::vector<Sentencia>> sesiones;
    for (const std::string& pid : pids) sesiones.push_back(porPid[pid]);
    return sesiones;
}

class DiferencialPostgres : public ::testing::Test {
protected:
    const MotorServidor& motor = servidores::kPostgres;
    const std::string basePsql = servidores::BaseDePrueba() + "_dif_psql";
    const std::string baseNuestra = servidores::BaseDePrueba() + "_dif_odbc";
    testdb::ScratchDir dir;

    void SetUp() override {
        for (const std::string& base : {basePsql, baseNuestra}) Crear(base);
        servidores::Sesion s(motor);
        log = s.Valor("show data_directory") + "/server.log";
    }
    void Crear(const std::string& base) {
        servidores::Sesion s(motor);
        s.Exec("drop database if exists " + base + " with (force)");
        s.Exec("create database " + base);
        s.Exec("alter database " + base + " set log_statement = 'all'");
    }
    void TearDown() override {
        try {
            servidores::Sesion s(motor);
            for (const std::string& base : {basePsql, baseNuestra})
                s.Exec("drop database if exists " + base + " with (force)");
        } catch (...) {
        }
    }
    std::uintmax_t Largo() const {
        std::error_code ec;
        const auto n = std::filesystem::file_size(log, ec);
        EXPECT_FALSE(ec) << "the server's log " << log
                         << " cannot be read (scripts/services starts the server)";
        return ec ? 0 : n;
    }
    std::string Tramo(std::uintmax_t desde) const {
        std::string todo = LeerArchivo(log);
        return desde < todo.size() ? todo.substr(desde) : std::string();
    }

    std::string log;
};

// The editor's text run as a script, and the same file run from the disk in pieces of a few
// bytes, each on a database of its own.
TEST_F(DiferencialPostgres, TheRunnerSendsWhatPsqlSendsWithTheSameOutcomes) {
    const std::string guion = Guion("postgres.sql");
    const std::string archivo = dir.file("guion.sql");
    std::ofstream(archivo, std::ios::binary) << guion;

    const std::uintmax_t antesPsql = Largo();
    Errores("PGPASSWORD=" + std::string(servidores::kClave) + " psql -X -q -h 127.0.0.1 -p " +
                std::to_string(motor.puerto) + " -U " + servidores::kUsuario + " -d " + basePsql,
            archivo, dir);
    const std::uintmax_t antesNuestro = Largo();
    const std::string tramoPsql = Tramo(antesPsql).substr(0, antesNuestro - antesPsql);
    const auto sesionesPsql = SesionesDelLog(tramoPsql);
    for (const bool desdeArchivo : {false, true}) {
        SCOPED_TRACE(desdeArchivo ? "run from the disk" : "run of the text");
        if (desdeArchivo) Crear(baseNuestra);
        const std::uintmax_t antes = Largo();
        std::vector<guiones::Resultado> resultados;
        {
            servidores::Sesion s(motor, baseNuestra);
            ado::TADOQuery q(s.conexion());
            resultados = desdeArchivo ? guiones::CorrerArchivo(q, archivo, 7) : guiones::Correr(q, guion);
        }
        auto sesionesNuestras = SesionesDelLog(Tramo(antes));
        ASSERT_EQ(sesionesPsql.size(), 1u) << tramoPsql;
        ASSERT_EQ(sesionesNuestras.size(), 1u);
        // Nothing but the script: the connection sends no statements of its own.
        const std::vector<Sentencia>& nuestras = sesionesNuestras[0];
        EXPECT_EQ(nuestras, sesionesPsql[0]);
        // The runner's own rows say what the server says.
        EXPECT_EQ(DelEjecutor(resultados), nuestras);
        // The failing transaction left nothing, as under psql; the rest is alike.
        const std::string consulta = "select id, nota, coalesce(datos::text, '-') from cuenta order by id";
        servidores::Sesion a(motor, basePsql), b(motor, baseNuestra);
        const auto filas = a.Filas(consulta);
        EXPECT_EQ(filas.size(), 7u);
        EXPECT_EQ(b.Filas(consulta), filas);
        const std::string fuente = "select prosrc from pg_proc where proname = 'nota_larga'";
        EXPECT_EQ(b.Valor(fuente), a.Valor(fuente));
        EXPECT_EQ(b.Valor(fuente).find('\r'), std::string::npos);
    }
}

// Inside a script's own transaction an error leaves the transaction aborted, as under psql,
// unless the user's data source sets psqlODBC's rollback level itself (it then stays on that
// driver).
TEST(TransaccionPostgres, AnErrorAbortsTheTransactionUnlessTheDataSourceSetsItsOwnRollbackLevel) {
    const std::string guion =
        "create table tx (id int primary key);\nbegin;\nset transaction isolation level serializable;\n"
        "insert into tx values (1);\ninsert into tx values (1);\ninsert into tx values (2);\ncommit;";
    struct Caso {
        std::string cadena;
        std::vector<bool> errores;
        std::string filas;
    } casos[] = {
        {"DSN=" + std::string(servidores::kPostgres.dsn),
         {false, false, false, false, true, true, false},
         "0"},
        // The driver's savepoint around each statement: SET TRANSACTION then fails as "in a
        // subtransaction", and the failing insert no longer aborts the transaction.
        {"DSN=" + std::string(servidores::kDsnNivelPropio),
         {false, false, true, false, true, false, false},
         "2"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.cadena);
        servidores::VaciarBase(servidores::kPostgres);
        const std::string cadena =
            c.cadena + ";UID=" + servidores::kUsuario + ";PWD=" + servidores::kClave + ";";
        ado::TADOConnection conexion;
        conexion.SetConnectionString(cadena);
        try {
            conexion.Open();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
            continue;
        }
        ado::TADOQuery q(conexion);
        std::vector<bool> errores;
        for (const auto& r : guiones::Correr(q, guion)) errores.push_back(!r.error.empty());
        EXPECT_EQ(errores, c.errores) << c.cadena;
        testdb::OpenSql(q, "select count(*) from tx");
        EXPECT_EQ(q.Fields(0).AsString(), c.filas) << c.cadena;
    }
}

// A database whose sessions start with standard_conforming_strings off (as a server set up
// for old dumps has it): the setting is read when the connection opens, and a script is cut
// as psql cuts it, a backslash escaping the quote after it.
TEST(CadenasPostgres, ASessionThatStartsWithStandardConformingStringsOffIsReadAsPsqlReadsIt) {
    servidores::VaciarBase(servidores::kPostgres);
    {
        servidores::Sesion s(servidores::kPostgres);
        s.Exec("alter database " + servidores::BaseDePrueba() + " set standard_conforming_strings = off");
    }
    ado::TADOConnection conexion;
    conexion.SetConnectionString("DSN=" + std::string(servidores::kPostgres.dsn) +
                                 ";UID=" + servidores::kUsuario + ";PWD=" + servidores::kClave + ";");
    conexion.Open();
    EXPECT_TRUE(conexion.BackslashEscapesAtConnect());
    ado::TADOQuery q(conexion);
    const auto resultados =
        guiones::Correr(q,
                        "create table n (t text);\ninsert into n values ('O\\'Brien; Jr.');\n"
                        "set standard_conforming_strings = on;\ninsert into n values ('C:\\');");
    ASSERT_EQ(resultados.size(), 4u);
    for (const auto& r : resultados) EXPECT_EQ(r.error, "") << r.sentencia;
    // The next script on the connection starts from what the last one left.
    EXPECT_FALSE(conexion.BackslashEscapes);
    const auto otro = guiones::Correr(q, "insert into n values ('D:\\');\ninsert into n values ('E');");
    ASSERT_EQ(otro.size(), 2u);
    for (const auto& r : otro) EXPECT_EQ(r.error, "") << r.sentencia;
    testdb::OpenSql(q, "select string_agg(t, '|' order by t) from n");
    EXPECT_EQ(q.Fields(0).AsString(), "C:\\|D:\\|E|O'Brien; Jr.");
}

// jsonb's ?, ?| and ?& reach the server as written (a "?" is no parameter marker) and give
// what psql gives for the same statements, NULL and false apart.
TEST(JsonbPostgres, TheQuestionMarkOperatorsRunAndAnswerAsInPsql) {
    servidores::Sesion s(servidores::kPostgres, servidores::BaseDePrueba());
    s.Exec("create table jq (id int, d jsonb)");
    s.Exec(
        "insert into jq values (1, '{\"a\": 1, \"b\": [1]}'), (2, '{\"b\": 2}'), (3, null), (4, '[\"a\", "
        "\"?\"]')");
    const std::vector<std::string> consultas = {
        "select id, d ? 'a', d ?| array['a', 'z'], d ?& array['a', 'b'] from jq order by id",
        "select id from jq where d ? '?' or d ?& '{}' order by id",
        "select '{\"a\": 1}'::jsonb ? 'a', '[\"x\"]'::jsonb ? 'x', 'null'::jsonb ? 'a', '?'",
    };
    testdb::ScratchDir dir;
    for (const std::string& consulta : consultas) {
        SCOPED_TRACE(consulta);
        // psql's unaligned rows ("|" between values, NULL as nothing).
        const std::string archivo = dir.file("consulta.sql"), salida = dir.file("salida.txt");
        std::ofstream(archivo, std::ios::binary) << consulta << ";\n";
        const std::string orden =
            "PGPASSWORD=" + std::string(servidores::kClave) + " psql -X -q -A -t -h 127.0.0.1 -p " +
            std::to_string(servidores::kPostgres.puerto) + " -U " + servidores::kUsuario + " -d " +
            servidores::BaseDePrueba() + " -f '" + archivo + "' > '" + salida + "'";
        ASSERT_EQ(std::system(orden.c_str()), 0) << orden;
        std::string nuestras;
        for (const auto& fila : s.Filas(consulta)) {
            for (std::size_t i = 0; i < fila.size(); ++i)
                nuestras += (i ? "|" : "") + (fila[i] == "<null>" ? std::string() : fila[i]);
            nuestras += "\n";
        }
        const std::string dePsql = LeerArchivo(salida);
        EXPECT_FALSE(dePsql.empty());
        EXPECT_EQ(nuestras, dePsql);
    }
    // The answers themselves, as psql shows them.
    EXPECT_EQ(s.Filas(consultas[0]),
              (std::vector<std::vector<std::string>>{{"1", "t", "t", "t"},
                                                     {"2", "f", "f", "f"},
                                                     {"3", "<null>", "<null>", "<null>"},
                                                     {"4", "t", "t", "f"}}));
    s.Exec("drop table jq");
}

// ---------------------------------------------------------------------------------------------
// MariaDB: the general log, in its table while the test runs.

class DiferencialMariaDb : public ::testing::Test {
protected:
    const MotorServidor& motor = servidores::kMariaDb;
    const std::string baseMysql = servidores::BaseDePrueba() + "_dif_mysql";
    const std::string baseNuestra = servidores::BaseDePrueba() + "_dif_odbc";
    testdb::ScratchDir dir;
    std::string registroAntes, salidaAntes, comienzo;

    void SetUp() override {
        servidores::Sesion s(motor);
        for (const std::string& base : {baseMysql, baseNuestra}) {
            s.Exec("drop database if exists " + base);
            s.Exec("create database " + base + " character set utf8mb4");
        }
        registroAntes = s.Valor("select @@global.general_log");
        salidaAntes = s.Valor("select @@global.log_output");
        s.Exec("set global log_output = 'TABLE'");
        s.Exec("set global general_log = 1");
        comienzo = s.Valor("select now(6)");
    }
    void TearDown() override {
        try {
            servidores::Sesion s(motor);
            for (const std::string& base : {baseMysql, baseNuestra})
                s.Exec("drop database if exists " + base);
            if (registroAntes == "0") s.Exec("set global general_log = 0");
            if (!salidaAntes.empty() && salidaAntes != "<none>")
                s.Exec("set global log_output = '" + salidaAntes + "'");
        } catch (...) {
        }
    }

    // What the sessions on `base` sent: statements by the text protocol (Query) and prepared
    // ones (Execute, or the Prepare of one that never ran), in order; `binarias` counts the
    // prepared ones. The server logs the statement an EXECUTE [IMMEDIATE] runs as a Prepare
    // and an Execute of its own after that Query: those are not the client's.
    std::vector<Sentencia> Enviadas(servidores::Sesion& s, const std::string& base, int& binarias) {
        const auto filas = s.Filas(
            "select thread_id, command_type, convert(argument using utf8mb4) from mysql.general_log "
            "where event_time >= '" +
            comienzo + "'");
        std::set<std::string> hilos;
        for (const auto& f : filas)
            if (f[1] == "Connect" && f[2].find(" on " + base + " ") != std::string::npos) hilos.insert(f[0]);
        std::vector<Sentencia> enviadas;
        std::string preparada;
        bool delServidor = false;
        for (const auto& f : filas) {
            if (!hilos.contains(f[0])) continue;
            if (f[1] == "Query") {
                std::string primera = Normalizar(f[2]).substr(0, 7);
                for (char& c : primera) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                delServidor = primera == "EXECUTE";
            } else if (delServidor && (f[1] == "Prepare" || f[1] == "Execute")) {
                continue;
            }
            if (f[1] == "Execute") {
                ++binarias;
                enviadas.push_back({Normalizar(f[2]), false});
                preparada.clear();
                continue;
            }
            if (!preparada.empty()) enviadas.push_back({Normalizar(preparada), false});
            preparada.clear();
            if (f[1] == "Query")
                enviadas.push_back({Normalizar(f[2]), false});
            else if (f[1] == "Prepare")
                preparada = f[2];
        }
        if (!preparada.empty()) enviadas.push_back({Normalizar(preparada), false});
        return enviadas;
    }
};

// The text of a server error without what each client puts before it.
std::string MensajeMariaDb(const std::string& texto, const std::string& base) {
    std::string m = texto;
    // mysql: "ERROR 1062 (23000) at line 17: <message>"; the driver: "[ma-3.1.15][10.11...]<message>"
    static const std::regex kMysql(R"(^ERROR \d+ \(\w+\) at line \d+: )");
    m = std::regex_replace(m, kMysql, "");
    while (!m.empty() && m[0] == '[') m.erase(0, m.find(']') + 1);
    for (std::size_t p; (p = m.find(base)) != std::string::npos;) m.replace(p, base.size(), "<base>");
    return m;
}

TEST_F(DiferencialMariaDb, TheRunnerSendsWhatMysqlSendsWithTheSameOutcomes) {
    const std::string guion = Guion("mariadb.sql");
    const std::string archivo = dir.file("guion.sql");
    std::ofstream(archivo, std::ios::binary) << guion;

    const std::string erroresMysql =
        Errores("mysql --no-defaults --force -h 127.0.0.1 -P " + std::to_string(motor.puerto) + " -u " +
                    servidores::kUsuario + " -p" + servidores::kClave + " " + baseMysql,
                archivo, dir);
    int binariasMysql = 0;
    const std::vector<Sentencia> delMysql = [&] {
        servidores::Sesion s(motor);
        return Enviadas(s, baseMysql, binariasMysql);
    }();
    for (const bool desdeArchivo : {false, true}) {
        SCOPED_TRACE(desdeArchivo ? "run from the disk" : "run of the text");
        if (desdeArchivo) {
            servidores::Sesion s(motor);
            s.Exec("drop database if exists " + baseNuestra);
            s.Exec("create database " + baseNuestra + " character set utf8mb4");
            comienzo = s.Valor("select now(6)");
        }
        std::vector<guiones::Resultado> resultados;
        {
            servidores::Sesion s(motor, baseNuestra);
            ado::TADOQuery q(s.conexion());
            resultados = desdeArchivo ? guiones::CorrerArchivo(q, archivo, 7) : guiones::Correr(q, guion);
        }
        servidores::Sesion s(motor);
        int binarias = 0;
        // Nothing of the runner's own at connect, and every statement by the text protocol.
        const std::vector<Sentencia> nuestras = Enviadas(s, baseNuestra, binarias);
        ASSERT_FALSE(delMysql.empty());
        EXPECT_EQ(nuestras, delMysql);
        EXPECT_EQ(binariasMysql, 0);
        EXPECT_EQ(binarias, 0);

        // The same statements failed, with the same errors, in the same order.
        std::vector<std::string> esperados, obtenidos;
        std::istringstream lineas(erroresMysql);
        for (std::string l; std::getline(lineas, l);)
            if (l.starts_with("ERROR ")) esperados.push_back(MensajeMariaDb(l, baseMysql));
        for (const auto& r : resultados)
            if (!r.error.empty()) obtenidos.push_back(MensajeMariaDb(r.error, baseNuestra));
        EXPECT_EQ(obtenidos, esperados);
        EXPECT_EQ(esperados.size(), 2u) << erroresMysql;
        EXPECT_EQ(resultados.size(), nuestras.size());

        const std::string consulta = "select id, nota from cuenta order by id";
        servidores::Sesion a(motor, baseMysql), b(motor, baseNuestra);
        const auto filas = a.Filas(consulta);
        EXPECT_EQ(filas.size(), 6u);
        EXPECT_EQ(b.Filas(consulta), filas);
        EXPECT_EQ(b.Filas("select x from inmediata"), a.Filas("select x from inmediata"));
    }
}

// ---------------------------------------------------------------------------------------------
// SQLite: outcomes and contents beside sqlite3's.

std::string MensajeSqlite(const std::string& texto) {
    std::string m = texto;
    static const std::regex kCli(R"(^(Parse|Runtime) error near line \d+: |^Error: )");
    m = std::regex_replace(m, kCli, "");
    static const std::regex kCodigo(R"( \(\d+\)$)");
    m = std::regex_replace(m, kCodigo, "");
    constexpr std::string_view kDriver = "[SQLite]";  // what the ODBC driver puts before the engine's text
    if (m.starts_with(kDriver)) m.erase(0, kDriver.size());
    return m;
}

TEST(DiferencialSqlite, TheRunnerGivesWhatSqlite3GivesWithTheSameOutcomes) {
    testdb::ScratchDir dir;
    const std::string guion = Guion("sqlite.sql");
    const std::string archivo = dir.file("guion.sql");
    std::ofstream(archivo, std::ios::binary) << guion;
    const std::string suya = dir.file("sqlite3.db"), nuestra = dir.file("nuestra.db");

    const std::string erroresCli = Errores("sqlite3 '" + suya + "'", archivo, dir);
    for (const bool desdeArchivo : {false, true}) {
        SCOPED_TRACE(desdeArchivo ? "run from the disk" : "run of the text");
        std::filesystem::remove(nuestra);
        std::vector<guiones::Resultado> resultados;
        {
            ado::TADOConnection conexion;
            conexion.SetConnectionString(testdb::SqliteString(nuestra));
            conexion.Open();
            ado::TADOQuery q(conexion);
            resultados = desdeArchivo ? guiones::CorrerArchivo(q, archivo, 7) : guiones::Correr(q, guion);
        }
        std::vector<std::string> esperados, obtenidos;
        std::istringstream lineas(erroresCli);
        for (std::string l; std::getline(lineas, l);)
            if (l.find("error near line") != std::string::npos || l.starts_with("Error: "))
                esperados.push_back(MensajeSqlite(l));
        for (const auto& r : resultados)
            if (!r.error.empty()) obtenidos.push_back(MensajeSqlite(r.error));
        EXPECT_EQ(obtenidos, esperados);
        EXPECT_EQ(esperados.size(), 3u) << erroresCli;

        testdb::ScratchDir volcados;
        const auto volcado = [&](const std::string& base) {
            const std::string salida = volcados.file("volcado.sql");
            EXPECT_EQ(std::system(("sqlite3 '" + base + "' .dump > '" + salida + "'").c_str()), 0);
            return LeerArchivo(salida);
        };
        const std::string esperado = volcado(suya);
        EXPECT_NE(esperado.find("tras el error"), std::string::npos);
        // sqlite3 writes a line break in a text as "\n" (and a carriage return as "\r").
        EXPECT_NE(esperado.find("línea uno\\nlínea dos"), std::string::npos);
        EXPECT_EQ(esperado.find("\\r"), std::string::npos);
        EXPECT_EQ(volcado(nuestra), esperado);
    }
}

}  // namespace
