// A data source that names its own server user, through the alias button, with no secret
// store on the session (this program's main makes sure of that): the data source's user and
// the engine's own password file are used, a refused login asks for the password once, and a
// password kept without a secret store lives in a settings file only its owner can read.
#include <QProcess>
#include <QRegularExpression>

#include "CredencialesPrueba.h"

using MotorServidor = servidores::Motor;

namespace {

using CredencialesServidor = CredencialesPrueba;

TEST_P(CredencialesServidor, AnOwnUserWithAPasswordFileConnectsAsThatUserWithoutTheAliasPassword) {
    EscribirArchivoDePassword();
    // The alias password setting is not sent for a data source with a user of its own.
    EscribirIni("", "ALIAS", "PASSWORD", "no-es-esta");
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_TRUE(dialogos.preguntasServidor.empty());
    EXPECT_EQ(UsuarioActual(), usuario());
    EXPECT_EQ(frm->windowTitle(), "Trevanta - Conectado.");
    EXPECT_EQ(Ajustes().find(clave), std::string::npos);
}

TEST_P(CredencialesServidor, ADataSourceWithoutAUserStillLogsInAsSysdba) {
    ConectarAlias(motor().dsn);
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_TRUE(dialogos.preguntasServidor.empty());
    EXPECT_EQ(UsuarioActual(), "sysdba");
}

TEST_P(CredencialesServidor, AnOwnUserWithoutAPasswordIsAskedOnceAndTheTypedOneIsUsedNotKept) {
    Responder(clave, false);
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    ASSERT_EQ(dialogos.preguntasServidor.size(), 1u);
    EXPECT_EQ(dialogos.preguntasServidor[0].first.toStdString(), fuente());
    EXPECT_EQ(dialogos.preguntasServidor[0].second.toStdString(), usuario());
    EXPECT_EQ(UsuarioActual(), usuario());
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
    EXPECT_EQ(Ajustes().find(clave), std::string::npos);
    EXPECT_EQ(frm->windowTitle().toStdString().find(clave), std::string::npos);
    Desconectar();

    // Nothing was kept: the next connect asks again; cancelling it is a failed attempt.
    dialogos.passwordsServidor.push_back(std::nullopt);
    ConectarAlias(fuente());
    EXPECT_EQ(dialogos.preguntasServidor.size(), 2u);
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

TEST_P(CredencialesServidor, AWrongPasswordTypedGivesTheServersErrorAndKeepsNothing) {
    const std::string mala = "Mala-" + clave.substr(6);
    Responder(mala, true);
    ConectarAlias(fuente());
    EXPECT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");
    EXPECT_EQ(dialogos.preguntasServidor.size(), 1u);  // asked once only
    ASSERT_EQ(interfazPrueba.mensajes.size(), 1u);
    const std::string& error = interfazPrueba.mensajes[0];
    EXPECT_NE(error.find(postgres() ? "password authentication failed" : "Access denied"), std::string::npos)
        << error;
    EXPECT_EQ(error.find(mala), std::string::npos) << error;
    EXPECT_TRUE(interfazPrueba.errores.empty());
    EXPECT_EQ(Ajustes().find(mala), std::string::npos);
    EXPECT_EQ(LeerIni("", "PASSWORDS", fuente()), "");
}

TEST_P(CredencialesServidor, WithoutASecretStoreAKeptPasswordIsInASettingsFileOnlyItsOwnerReads) {
    // A settings file the user made readable by all, holding another setting.
    EscribirIni("", "PLANILLA", "TIPO", "1");
    ASSERT_EQ(::chmod(ArchivoIniSistema().c_str(), 0644), 0);

    Responder(clave, true);
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_EQ(ModoAjustes(), 0600);
    EXPECT_EQ(LeerIni("", "PASSWORDS", fuente()), clave);
    EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), "1");
    Desconectar();

    // The kept password is used without asking.
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_EQ(dialogos.preguntasServidor.size(), 1u);
    EXPECT_EQ(UsuarioActual(), usuario());
}

TEST_P(CredencialesServidor, AStaleKeptPasswordIsAskedForAgainAndReplaced) {
    Responder(clave, true);
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2);
    Desconectar();
    {
        servidores::Sesion s(motor());
        clave += "2";
        s.Exec(postgres() ? "alter user " + usuario() + " password '" + clave + "'"
                          : "alter user '" + usuario() + "'@'localhost' identified by '" + clave + "'");
        if (!postgres()) s.Exec("alter user '" + usuario() + "'@'%' identified by '" + clave + "'");
    }
    Responder(clave, true);
    ConectarAlias(fuente());
    ASSERT_EQ(frm->ImagenConexion(), 2) << frm->PanelTexto(3).toStdString();
    EXPECT_EQ(dialogos.preguntasServidor.size(), 2u);
    EXPECT_EQ(LeerIni("", "PASSWORDS", fuente()), clave);
}

// A refused login still shows only "No Pudo Conectar" in panel 3; its tool tip and what a
// screen reader reads of it give the server's reason as the engine's own client prints it, and
// never the password sent.
TEST_P(CredencialesServidor, AFailedConnectionGivesTheServersReasonAsTheEnginesClientPrintsIt) {
    const std::string mala = "Mala-" + clave.substr(6);
    EscribirIni("", "ALIAS", "PASSWORD", mala);
    ConectarAlias(motor().dsn);  // its user: sysdba, with the alias password
    ASSERT_EQ(frm->ImagenConexion(), 1);
    EXPECT_EQ(frm->PanelTexto(3), "No Pudo Conectar");

    // The client on the same server, database, user and password; its last line, without the
    // client's own prefix ("psql: error: ", "ERROR 1045 (28000): ").
    QProcess cliente;
    QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
    const QString puerto = QString::number(motor().puerto);
    const QString base = QString::fromStdString(servidores::BaseDePrueba());
    if (postgres()) {
        entorno.insert("PGPASSWORD", QString::fromStdString(mala));
        cliente.setProcessEnvironment(entorno);
        cliente.start("psql",
                      {"-X", "-h", "127.0.0.1", "-p", puerto, "-U", "sysdba", "-d", base, "-c", "select 1"});
    } else {
        entorno.insert("MYSQL_PWD", QString::fromStdString(mala));
        cliente.setProcessEnvironment(entorno);
        cliente.start("mysql", {"--no-defaults", "-h", "127.0.0.1", "-P", puerto, "-u", "sysdba", base, "-e",
                                "select 1"});
    }
    ASSERT_TRUE(cliente.waitForFinished(30000));
    QStringList lineas = QString::fromUtf8(cliente.readAllStandardError()).trimmed().split(u'\n');
    QString esperado = lineas.last().trimmed();
    static const QRegularExpression prefijo(R"(^(psql: error: |ERROR \d+ \(\w+\)( at line \d+)?: ))");
    ASSERT_TRUE(prefijo.match(esperado).hasMatch()) << esperado.toStdString();
    esperado.remove(prefijo);

    QLabel* panel = Panel(3);
    for (const QString& texto : {TextoVisto(panel->toolTip()), panel->accessibleDescription()}) {
        EXPECT_TRUE(texto.startsWith("No Pudo Conectar\n")) << texto.toStdString();
        EXPECT_TRUE(texto.contains(esperado))
            << texto.toStdString() << "\nclient: " << esperado.toStdString();
        EXPECT_FALSE(texto.contains(QString::fromStdString(mala))) << texto.toStdString();
    }
    EXPECT_TRUE(interfazPrueba.mensajes.empty());
}

INSTANTIATE_TEST_SUITE_P(Servidores, CredencialesServidor, ::testing::ValuesIn(servidores::kMotores),
                         [](const auto& info) { return std::string(info.param->nombre); });

}  // namespace
