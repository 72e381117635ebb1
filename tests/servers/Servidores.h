// The PostgreSQL and MariaDB servers that scripts/services starts, reached as a user reaches
// them: through data sources of a private ODBC configuration, on the drivers Debian installs
// under the names Debian gives them. Each test program works in databases of its own, made
// when it starts and dropped when it ends, so that programs running at the same time do not
// meet.
#pragma once

#include <gtest/gtest.h>

#include <QToolButton>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/Apoyo.h"
#include "platform/db/Ado.h"
#include "platform_db/Consultas.h"
#include "platform_db/TestDb.h"

namespace servidores {

inline constexpr const char* kUsuario = "sysdba";
inline constexpr const char* kClave = "plumbtide";  // the alias password's default

struct Motor {
    const char* nombre;    // for test names
    const char* dsn;       // the data source the tests open
    const char* driver;    // the driver's name as Debian registers it
    const char* libreria;  // the driver's library
    int puerto;
    const char* dbms;  // what the driver reports as the engine's name
};

inline const Motor kPostgres{"PostgreSQL",   "TV_POSTGRES", "PostgreSQL Unicode",
                             "psqlodbcw.so", 15432,         "PostgreSQL"};
inline const Motor kMariaDb{"MariaDB", "TV_MARIADB", "MariaDB Unicode", "libmaodbc.so", 13306, "MariaDB"};
inline const Motor* const kMotores[] = {&kPostgres, &kMariaDb};
inline constexpr const char* kDsnNivelPropio = "TV_POSTGRES_NIVEL2";

// A data source on the PostgreSQL test database with psqlODBC's streaming options
// (UseDeclareFetch): options of the driver's own reading, which libpq, streaming rows itself,
// has no use for.
inline constexpr const char* kDsnPostgresCursor = "TV_POSTGRES_CURSOR";

inline bool EsPostgres(const Motor& m) {
    return &m == &kPostgres;
}

// The name of this program's own database on both servers.
inline const std::string& BaseDePrueba() {
    static const std::string nombre = [] {
        std::random_device rd;
        return "tv_" + std::to_string(rd() % 1000000000u);
    }();
    return nombre;
}

// A server user of this program's own (made and dropped by the tests that use it), and the
// data source that names it as its own user, spelt as each driver spells the keyword.
inline std::string UsuarioPropio() {
    return BaseDePrueba() + "_u";
}
inline std::string FuentePropia(const Motor& m) {
    return std::string(m.dsn) + "_PROPIO";
}

// The keywords that reach a server's database: what a user writes into a data source, and
// what a connection string without one takes.
inline std::string Destino(const Motor& m, const std::string& base) {
    if (EsPostgres(m))
        return "Servername=127.0.0.1\nPort=" + std::to_string(m.puerto) + "\nDatabase=" + base + "\n";
    return "Server=127.0.0.1\nPort=" + std::to_string(m.puerto) + "\nDatabase=" + base + "\n";
}

inline std::string CadenaDirecta(const Motor& m, const std::string& base) {
    std::string cadena = std::string("DRIVER={") + m.driver + "};";
    std::string destino = Destino(m, base);
    for (char& c : destino)
        if (c == '\n') c = ';';
    return cadena + destino + "UID=" + kUsuario + ";PWD=" + kClave + ";";
}

// An open connection to a server's database (the database the services made when empty).
class Sesion {
public:
    explicit Sesion(const Motor& m, const std::string& base = "trevanta") : consulta_(conexion_) {
        conexion_.SetConnectionString(CadenaDirecta(m, base));
        conexion_.Open();
    }
    ~Sesion() {
        try {
            conexion_.Close();
        } catch (...) {
        }
    }
    void Exec(const std::string& sql) { testdb::Exec(consulta_, sql); }
    std::vector<std::vector<std::string>> Filas(const std::string& sql) {
        testdb::OpenSql(consulta_, sql);
        auto filas = testdb::ReadAll(consulta_);
        consulta_.Close();
        return filas;
    }
    std::string Valor(const std::string& sql) {
        const auto filas = Filas(sql);
        return filas.empty() || filas[0].empty() ? std::string("<none>") : filas[0][0];
    }
    ado::TADOConnection& conexion() { return conexion_; }

private:
    ado::TADOConnection conexion_;
    ado::TADOQuery consulta_;
};

// Empties the program's database on a server (drops it and makes it again).
inline void VaciarBase(const Motor& m) {
    Sesion s(m);
    const std::string base = BaseDePrueba();
    if (EsPostgres(m)) {
        s.Exec("drop database if exists " + base + " with (force)");
        s.Exec("create database " + base);
        s.Exec("alter database " + base + " set timezone to 'UTC'");
    } else {
        s.Exec("drop database if exists " + base);
        s.Exec("create database " + base + " character set utf8mb4");
    }
}

// The private ODBC configuration: the two server drivers, SQLite's, and one data source per
// server on this program's database; the databases are made empty at the start and dropped
// at the end.
class Entorno : public testdb::PrivateOdbc {
public:
    Entorno() : testdb::PrivateOdbc(Drivers(), Fuentes()) {}

    void SetUp() override {
        testdb::PrivateOdbc::SetUp();
        for (const Motor* m : kMotores) {
            try {
                VaciarBase(*m);
            } catch (const std::exception& e) {
                FAIL() << m->nombre << " on 127.0.0.1:" << m->puerto
                       << " cannot be reached (scripts/services starts it): " << e.what();
            }
        }
    }
    void TearDown() override {
        for (const Motor* m : kMotores) {
            try {
                Sesion s(*m);
                const char* forzar = EsPostgres(*m) ? " with (force)" : "";
                s.Exec("drop database if exists " + BaseDePrueba() + forzar);
                s.Exec("drop database if exists " + BaseDePrueba() + "_origen" + forzar);  // a dump's source
            } catch (...) {
            }
        }
        testdb::PrivateOdbc::TearDown();
    }

private:
    static std::string Drivers() {
        std::string s = "[SQLite3]\nDriver=libsqlite3odbc.so\n";
        for (const Motor* m : kMotores) s += std::string("[") + m->driver + "]\nDriver=" + m->libreria + "\n";
        return s;
    }
    static std::string Fuentes() {
        std::string s;
        for (const Motor* m : kMotores) {
            s += std::string("[") + m->dsn + "]\nDriver=" + m->driver + "\n" + Destino(*m, BaseDePrueba());
            // MariaDB's driver reads the user's ~/.my.cnf only when told to.
            s += "[" + FuentePropia(*m) + "]\nDriver=" + m->driver + "\n" + Destino(*m, BaseDePrueba()) +
                 (EsPostgres(*m) ? "Username=" : "UID=") + UsuarioPropio() + "\n" +
                 (EsPostgres(*m) ? "" : "USE_MYCNF=1\n");
        }
        // A data source that sets psqlODBC's rollback level itself (2: statement level).
        s += std::string("[") + kDsnNivelPropio + "]\nDriver=" + kPostgres.driver + "\n" +
             Destino(kPostgres, BaseDePrueba()) + "Protocol=7.4-2\n";
        // PostgreSQL with psqlODBC's options for streaming rows through a server cursor.
        s += std::string("[") + kDsnPostgresCursor + "]\nDriver=" + kPostgres.driver + "\n" +
             Destino(kPostgres, BaseDePrueba()) + "UseDeclareFetch=1\nFetch=500\n";
        return s;
    }
};

// The window on one of the servers (the test's parameter): the program's database emptied
// before each test, and no stored alias password, so that the alias password's default
// reaches the server.
class VentanaServidor : public VentanaPrueba, public ::testing::WithParamInterface<const Motor*> {
protected:
    std::optional<VariableDeEntorno> config;

    const Motor& motor() const { return *GetParam(); }

    void SetUp() override {
        VentanaPrueba::SetUp();
        VaciarBase(motor());
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
    }
    void TearDown() override {
        config.reset();
        VentanaPrueba::TearDown();
    }
    // Connects the window to the server's data source through the alias button.
    void Conectar() {
        dialogos.aliases.push_back(motor().dsn);
        frm->ToolButton6->click();
        ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    }
};

}  // namespace servidores
