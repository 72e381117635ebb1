// A program that ends while it still holds the office's objects (a failed export keeps its
// connection, and anything may sit in a static) ends cleanly.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>

#include "EntornoOffice.h"
#include "export/OOoTools.h"
#include "export/PlanillaCalculo.h"
#include "platform/office/Office.h"

extern char** environ;

namespace {

automation::ObjectPtr guardadoAlSalir;

}  // namespace

// Run by the test below in a process of its own: it leaves a failed export's connection held
// and office objects in statics, and lets the process end normally.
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
}

TEST(SalidaConObjetos, TheProgramEndsCleanly) {
    REQUIERE_OFFICE();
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
    if (WIFEXITED(estado)) EXPECT_EQ(WEXITSTATUS(estado), 0);
}
