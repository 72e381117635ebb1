// Kept passwords without a secret store (no session bus here): the settings file holds them,
// readable by its owner only, and a write that fails never shows the password.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "connections/Credenciales.h"
#include "settings/EntornoPrueba.h"
#include "settings/Funciones.h"

namespace {

// No session bus: the passwords can only go to the settings file.
class Credenciales : public ::testing::Test {
protected:
    prueba::Variable sinBus{"DBUS_SESSION_BUS_ADDRESS",
                            std::string("unix:path=/nonexistent/trevanta-no-bus")};
    prueba::Variable sinRuntime{"XDG_RUNTIME_DIR", std::nullopt};
    prueba::ConfiguracionPrivada config;
    prueba::Mensajes mensajes;

    int Modo() const {
        struct stat st {};
        return ::stat(ArchivoIniSistema().c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
    }
};

TEST_F(Credenciales, AKeptPasswordIsReadBackFromASettingsFileOnlyItsOwnerReads) {
    EXPECT_EQ(PasswordGuardada("VENTAS"), "");
    EXPECT_EQ(PasswordAlias(), "plumbtide");
    ASSERT_TRUE(GuardarPassword("VENTAS", "s3cr=t;x"));
    EXPECT_EQ(Modo(), 0600);
    EXPECT_EQ(PasswordGuardada("ventas"), "s3cr=t;x");  // data source names ignore case
    EXPECT_EQ(PasswordGuardada("OTRA"), "");

    // A settings file others could read is closed to them by the next kept password.
    ASSERT_EQ(::chmod(ArchivoIniSistema().c_str(), 0644), 0);
    ASSERT_TRUE(GuardarPassword("OTRA", "segunda"));
    EXPECT_EQ(Modo(), 0600);
    EXPECT_EQ(PasswordGuardada("VENTAS"), "s3cr=t;x");
    EXPECT_TRUE(mensajes.errores.empty());
}

TEST_F(Credenciales, ASettingsFileThatCannotBeWrittenShowsTheErrorBoxWithoutThePassword) {
    // A folder where the settings file should be: it cannot be written, and it is not ours
    // to close to others (its mode stays).
    std::filesystem::create_directories(ArchivoIniSistema());
    ASSERT_EQ(::chmod(ArchivoIniSistema().c_str(), 0755), 0);
    EXPECT_FALSE(GuardarPassword("VENTAS", "muy-secreta"));
    EXPECT_EQ(Modo(), 0755);
    ASSERT_EQ(mensajes.errores.size(), 1u);
    EXPECT_EQ(mensajes.errores[0].find("muy-secreta"), std::string::npos) << mensajes.errores[0];
    EXPECT_NE(mensajes.errores[0].find("Valor: ********"), std::string::npos) << mensajes.errores[0];
    EXPECT_EQ(PasswordGuardada("VENTAS"), "");
}

TEST(SinPassword, MasksEveryOccurrence) {
    const struct {
        const char* texto;
        const char* password;
        const char* esperado;
    } casos[] = {
        {"login failed for x with pw", "pw", "login failed for x with ********"},
        {"aaaa", "aa", "****************"},
        {"nada que ocultar", "", "nada que ocultar"},
        {"clave*clave", "clave", "*****************"},
    };
    for (const auto& c : casos) EXPECT_EQ(SinPassword(c.texto, c.password), c.esperado) << c.texto;
}

}  // namespace
