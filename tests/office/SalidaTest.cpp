// A program that ends while it still holds the office's objects (a failed export keeps its
// connection, and anything may sit in a static) ends cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "EntornoOffice.h"
#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "platform/office/Office.h"
#include "settings/EntornoPrueba.h"

extern char** environ;

namespace {

automation::ObjectPtr guardadoAlSalir;

}  // namespace

// Run by the test below in a process of its own: it leaves a failed export's connection held
// and office objects in statics, and ends the process with exit() while the bridge is still
// open, as the program does when the user closes it. The office's process id goes to the file
// named by TV_PID_OFFICE so that the test can end the office.
TEST(DISABLED_SalidaConObjetos, Ayudante) {
    REQUIERE_OFFICE();
    prueba::AjustesDePrueba();
    TCeldas celdas;
    celdas.Agregar().hoja = 9;
    EXPECT_THROW(celdas.ExportarCalc(), automation::AutomationError);
    ASSERT_TRUE(oootools::Conectado());
    prueba::Suite suite;
    guardadoAlSalir = suite.escritorio;
    static automation::ObjectPtr local = suite.servicios;
    ASSERT_TRUE(prueba::DocumentoActual());
    if (const char* archivo = std::getenv("TV_PID_OFFICE")) {
        prueba::EscribirTexto(archivo, std::to_string(office::ProcesoIniciado()));
        std::exit(0);
    }
}

TEST(SalidaConObjetos, TheProgramEndsCleanly) {
    REQUIERE_OFFICE();
    prueba::Carpeta carpeta;
    prueba::Variable pidOffice("TV_PID_OFFICE", carpeta / "pid");
    prueba::Variable perfil("TV_PERFIL_PRUEBA", carpeta / "perfil");
    std::string programa = "/proc/self/exe";
    std::string filtro = "--gtest_filter=DISABLED_SalidaConObjetos.Ayudante";
    std::string disabled = "--gtest_also_run_disabled_tests";
    char* argv[] = {programa.data(), filtro.data(), disabled.data(), nullptr};
    posix_spawn_file_actions_t acciones;
    posix_spawn_file_actions_init(&acciones);
    posix_spawn_file_actions_addopen(&acciones, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, programa.c_str(), &acciones, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&acciones);
    int estado = 0;
    ASSERT_EQ(waitpid(pid, &estado, 0), pid);
    EXPECT_TRUE(WIFEXITED(estado)) << "ended by signal " << (WIFSIGNALED(estado) ? WTERMSIG(estado) : 0);
    if (WIFEXITED(estado)) {
        EXPECT_EQ(WEXITSTATUS(estado), 0);
    }

    // The office the helper left running is ended here, by its process group's id.
    std::string texto = prueba::LeerTexto(carpeta / "pid");
    ASSERT_FALSE(texto.empty());
    pid_t office = std::stoi(texto);
    ASSERT_GT(office, 0);
    ::kill(-office, SIGKILL);
    bool vivo = true;
    for (int i = 0; i < 500 && vivo; ++i) {
        vivo = false;
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream f(e.path() / "stat");
            std::string linea;
            if (!std::getline(f, linea) || linea.rfind(')') == std::string::npos) continue;
            std::istringstream resto(linea.substr(linea.rfind(')') + 1));
            char estadoProceso = 0;
            long padre = 0, grupo = 0;
            if (resto >> estadoProceso >> padre >> grupo && grupo == office && estadoProceso != 'Z')
                vivo = true;
        }
        if (vivo) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_FALSE(vivo);
}
