// The alias button on a data source that names its own server user: a user of the test's own
// on each server, made with a password for each test and dropped after it, and the places the
// engines' own tools keep a password (PostgreSQL's password file, MariaDB's ~/.my.cnf) in the
// test's folder.
#pragma once

#include <sys/stat.h>

#include <QDir>
#include <QToolButton>
#include <optional>
#include <random>
#include <string>

#include "Servidores.h"
#include "app/Apoyo.h"
#include "settings/Funciones.h"

class CredencialesPrueba : public VentanaPrueba,
                           public ::testing::WithParamInterface<const servidores::Motor*> {
protected:
    std::optional<VariableDeEntorno> config, casa, pgpass;
    std::string clave;  // the own user's password on the server

    const servidores::Motor& motor() const { return *GetParam(); }
    bool postgres() const { return servidores::EsPostgres(motor()); }
    std::string usuario() const { return servidores::UsuarioPropio(); }
    std::string fuente() const { return servidores::FuentePropia(motor()); }

    void SetUp() override {
        VentanaPrueba::SetUp();
        ASSERT_TRUE(QDir().mkpath(Ruta("config")));
        ASSERT_TRUE(QDir().mkpath(Ruta("casa")));
        config.emplace("XDG_CONFIG_HOME", Ruta("config"));
        // No password file unless the test writes one.
        casa.emplace("HOME", Ruta("casa"));
        pgpass.emplace("PGPASSFILE", Ruta("casa/pgpass"));
        std::random_device rd;
        clave = "Clave-" + std::to_string(rd() % 100000000u) + "-x";
        servidores::Sesion s(motor());
        const std::string u = usuario(), base = servidores::BaseDePrueba();
        BorrarUsuario(s);
        if (postgres()) {
            s.Exec("create user " + u + " password '" + clave + "'");
        } else {
            for (const char* host : {"%", "localhost"}) {
                s.Exec("create user '" + u + "'@'" + host + "' identified by '" + clave + "'");
                s.Exec("grant select on " + base + ".* to '" + u + "'@'" + host + "'");
            }
        }
    }
    void TearDown() override {
        VentanaPrueba::TearDown();  // the window's connection closes first
        try {
            servidores::Sesion s(motor());
            BorrarUsuario(s);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "the test's server user was not dropped: " << e.what();
        }
        pgpass.reset();
        casa.reset();
        config.reset();
    }
    void BorrarUsuario(servidores::Sesion& s) const {
        const std::string u = usuario();
        if (postgres()) {
            s.Exec("select pg_terminate_backend(pid) from pg_stat_activity where usename = '" + u + "'");
            s.Exec("drop user if exists " + u);
        } else {
            s.Exec("drop user if exists '" + u + "'@'%', '" + u + "'@'localhost'");
        }
    }

    // The password where the engine's own client looks for it, readable by the user only.
    void EscribirArchivoDePassword() {
        const QString archivo = postgres() ? Ruta("casa/pgpass") : Ruta("casa/.my.cnf");
        const std::string texto = postgres() ? "127.0.0.1:" + std::to_string(motor().puerto) +
                                                   ":*:" + usuario() + ":" + clave + "\n"
                                             : "[client]\npassword=" + clave + "\n";
        QFile f(archivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(texto.c_str());
        f.close();
        ASSERT_EQ(::chmod(archivo.toLocal8Bit().constData(), 0600), 0);
    }

    void ConectarAlias(const std::string& dsn) {
        dialogos.aliases.push_back(QString::fromStdString(dsn));
        frm->ToolButton6->click();
    }
    void Responder(const std::string& password, bool guardar) {
        dialogos.passwordsServidor.push_back(
            DialogosPrueba::PasswordServidor{QString::fromStdString(password), guardar});
    }
    // The server's name for the session's user, without MariaDB's "@host".
    std::string UsuarioActual() {
        Escribir(postgres() ? "select current_user" : "select current_user()");
        frm->btnBusca->click();
        if (frm->Resultados().Tabla().RowCount() != 1) return "<none>";
        const std::string u = Celda(0, 0);
        return u.substr(0, u.find('@'));
    }
    void Desconectar() {
        frm->ToolButton6->click();
        EXPECT_EQ(frm->ImagenConexion(), 0);
    }
    std::string Ajustes() const {
        return LeerArchivo(QString::fromStdString(ArchivoIniSistema())).toStdString();
    }
    int ModoAjustes() const {
        struct stat st {};
        if (::stat(ArchivoIniSistema().c_str(), &st) != 0) return -1;
        return static_cast<int>(st.st_mode & 0777);
    }
};
