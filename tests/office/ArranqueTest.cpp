// Starting the office when it cannot be started: the message, and nothing left running.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <string>

#include "EntornoOffice.h"
#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "platform/office/Office.h"
#include "settings/EntornoPrueba.h"

using automation::AutomationError;

namespace {

class Arranque : public ::testing::Test {
protected:
    void SetUp() override {
        guardado_ = office::Configuracion();
        prueba::AjustesDePrueba();
        oootools::Desconectar(false);
        // Whatever office of ours ran before is ended, so that the unit has to start one.
        office::TerminarProceso();
    }
    void TearDown() override {
        oootools::Desconectar(false);
        office::Configuracion() = guardado_;
    }

    // The message of a failed export, "" when it did not fail.
    static std::string Exportar() {
        TCeldas celdas;
        celdas.Agregar().valor = "a";
        try {
            celdas.ExportarCalc();
        } catch (const AutomationError& e) {
            return e.what();
        }
        return "";
    }

    prueba::RegistroPrueba registro;
    prueba::Carpeta carpeta;

private:
    office::Ajustes guardado_;
};

bool Vive(pid_t pid) {
    return ::kill(pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

TEST_F(Arranque, AMissingProgramIsNotKnownAndTheExportSaysSo) {
    office::Configuracion().programa = carpeta / "soffice";
    EXPECT_FALSE(office::SofficeInstalado());
    std::string mensaje = Exportar();
    EXPECT_NE(mensaje.find("com.sun.star.ServiceManager"), std::string::npos) << mensaje;
    EXPECT_EQ(office::ProcesoIniciado(), 0);
    EXPECT_FALSE(oootools::Conectado());
    // Asked directly, the unit cannot start it either.
    try {
        office::CreateServiceManager();
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_STREQ(e.what(), "OpenOffice connection is impossible");
    }
}

TEST_F(Arranque, AProgramThatFailsAtOnceEndsTheWait) {
    office::Configuracion().programa = "false";
    EXPECT_EQ(Exportar(), "OpenOffice connection is impossible");
    EXPECT_EQ(office::ProcesoIniciado(), 0);
}

TEST_F(Arranque, AProgramThatNeverAnswersIsEndedWithWhatItStartedAfterTheWait) {
    std::string guion = carpeta / "soffice";
    {
        std::ofstream f(guion);
        f << "#!/bin/sh\n"
          << "sleep 600 &\n"
          << "echo $$ $! > '" << (carpeta / "pids.tmp") << "'\n"
          << "mv '" << (carpeta / "pids.tmp") << "' '" << (carpeta / "pids") << "'\n"
          << "exec sleep 600\n";
    }
    ::chmod(guion.c_str(), 0755);
    office::Configuracion().programa = guion;
    office::Configuracion().espera = std::chrono::milliseconds(3000);
    ASSERT_TRUE(office::SofficeInstalado());

    EXPECT_EQ(Exportar(), "OpenOffice connection is impossible");

    std::istringstream pids(prueba::LeerTexto(carpeta / "pids"));
    pid_t padre = 0, hijo = 0;
    ASSERT_TRUE(pids >> padre >> hijo) << "the script did not get to start its child within the wait";
    EXPECT_FALSE(Vive(padre));
    // The child is no longer running (at most a zombie waiting for the system to reap it).
    std::ifstream estado("/proc/" + std::to_string(hijo) + "/stat");
    std::string linea;
    if (std::getline(estado, linea)) {
        EXPECT_EQ(linea.at(linea.rfind(')') + 2), 'Z') << linea;
    }
    EXPECT_EQ(office::ProcesoIniciado(), 0);
    EXPECT_FALSE(oootools::Conectado());
}
