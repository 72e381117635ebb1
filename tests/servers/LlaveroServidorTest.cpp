// Kept passwords with a secret store on the session: this program starts a session bus of its
// own with GNOME Keyring's Secret Service on it (unlocked, its keyrings in a scratch folder),
// as a desktop session has, and reads what was kept back with secret-tool.
#include <QApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "CredencialesPrueba.h"
#include "platform/secrets/SecretStore.h"

namespace {

class Llavero : public ::testing::Environment {
public:
    void SetUp() override {
        ASSERT_TRUE(carpeta_.isValid());
        QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
        for (const char* sub : {"datos", "config", "run"}) ASSERT_TRUE(QDir().mkpath(carpeta_.filePath(sub)));
        QFile::setPermissions(carpeta_.filePath("run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The keyring daemon keeps its files here, not in the user's own folders.
        entorno.insert("HOME", carpeta_.path());
        entorno.insert("XDG_DATA_HOME", carpeta_.filePath("datos"));
        entorno.insert("XDG_CONFIG_HOME", carpeta_.filePath("config"));
        entorno.insert("XDG_RUNTIME_DIR", carpeta_.filePath("run"));
        entorno.remove("DBUS_SESSION_BUS_ADDRESS");
        bus_.setProcessEnvironment(entorno);
        // The daemon unlocks (makes) the login keyring with the password on its input; the
        // bus's address is printed; the session ends when this program closes the script's input.
        const QString guion =
            "printf '%s' prueba | gnome-keyring-daemon --foreground --unlock --components=secrets "
            ">/dev/null 2>&1 & k=$!; echo \"$DBUS_SESSION_BUS_ADDRESS\"; read -r _; kill $k; wait $k";
        bus_.start("dbus-run-session", {"--", "sh", "-c", guion});
        ASSERT_TRUE(bus_.waitForStarted(10000)) << "dbus-run-session did not start (package dbus-daemon)";
        while (!bus_.canReadLine() && bus_.waitForReadyRead(10000)) {
        }
        const QByteArray direccion = bus_.readLine().trimmed();
        ASSERT_FALSE(direccion.isEmpty()) << "no session bus";
        qputenv("DBUS_SESSION_BUS_ADDRESS", direccion);
        for (int i = 0; i < 100 && !secrets::Available(); ++i) QThread::msleep(100);
        ASSERT_TRUE(secrets::Available()) << "GNOME Keyring's Secret Service did not appear on the bus";
    }
    void TearDown() override {
        bus_.closeWriteChannel();
        if (!bus_.waitForFinished(10000)) {
            bus_.kill();
            bus_.waitForFinished(5000);
        }
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    }

private:
    QTemporaryDir carpeta_;
    QProcess bus_;
};

// What secret-tool (libsecret-tools) finds for the attributes, or "<none>".
std::string BuscarEnLlavero(const QStringList& atributos) {
    QProcess p;
    p.start("secret-tool", QStringList{"lookup"} + atributos);
    if (!p.waitForFinished(10000) || p.exitCode() != 0) return "<none>";
    return p.readAllStandardOutput().toStdString();
}

using LlaveroServidor = CredencialesPrueba;

TEST_P(LlaveroServidor, AKeptPasswordIsInTheSecretStoreAndNotInTheSettingsFile) {
    Responder(clave, true);
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_EQ(UsuarioActual(), usuario());
    EXPECT_EQ(BuscarEnLlavero({"dsn", QString::fromStdString(fuente()), "settings-file",
                               QString::fromStdString(ArchivoIniSistema())}),
              clave);
    EXPECT_EQ(Ajustes().find(clave), std::string::npos);
    Desconectar();

    // Found there on the next connect: no question.
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_EQ(dialogos.preguntasServidor.size(), 1u);
    EXPECT_EQ(UsuarioActual(), usuario());
}

TEST_P(LlaveroServidor, AnAliasPasswordWrittenIntoTheSettingsFileMovesToTheSecretStore) {
    EscribirIni("", "ALIAS", "PASSWORD", servidores::kClave);
    ConectarAlias(motor().dsn);
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_EQ(UsuarioActual(), "sysdba");
    EXPECT_EQ(BuscarEnLlavero({"setting", "ALIAS/PASSWORD", "settings-file",
                               QString::fromStdString(ArchivoIniSistema())}),
              servidores::kClave);
    EXPECT_EQ(Ajustes().find(servidores::kClave), std::string::npos) << Ajustes();
    Desconectar();

    // A wrong password in the store is what is sent: the setting really comes from there.
    secrets::Store({{{"setting", "ALIAS/PASSWORD"}, {"settings-file", ArchivoIniSistema()}}}, "prueba",
                   "no-es-esta");
    ConectarAlias(motor().dsn);
    EXPECT_EQ(frm->ImagenConexion(), 1);
}

INSTANTIATE_TEST_SUITE_P(Servidores, LlaveroServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::AddGlobalTestEnvironment(new servidores::Entorno);
    ::testing::AddGlobalTestEnvironment(new Llavero);
    return RUN_ALL_TESTS();
}
