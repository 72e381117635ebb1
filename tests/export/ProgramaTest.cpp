/*
 * Checks which spreadsheet program a TCeldas settles on while it is constructed, and where
 * Exportar then sends its cells. The matrix test crosses the registered programs, the stored
 * setting and the dialog answer, works out the expected choice from those three and compares it
 * with `programa`. Programs are registered and the setting written before the TCeldas is made,
 * because its constructor already makes the choice. The export tests look at the recorder's log or
 * at the error thrown.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "export/PlanillaCalculo.h"
#include "export/Registro.h"
#include "settings/EntornoPrueba.h"
#include "settings/Funciones.h"

namespace {

enum class Registrados { Ninguno, SoloExcel, SoloOffice, Ambos };
enum class Respuesta { Excel, Office, Cancela };

const char* Nombre(Registrados r) {
    switch (r) {
        case Registrados::Ninguno:
            return "none";
        case Registrados::SoloExcel:
            return "Excel only";
        case Registrados::SoloOffice:
            return "OpenOffice only";
        case Registrados::Ambos:
            return "both";
    }
    // Reached only by a value outside the enumerators, since each case returns.
    return "?";
}

}  // namespace

// Every combination of registered programs, stored value and dialog answer.
TEST(ElegirPrograma, ChoiceMatrix) {
    // Only the exact texts "0" and "1" count as a stored choice; "01", "2" and "-1" are numbers
    // too but are handled as if nothing were stored. "%" is the one value expected to read back as
    // empty text.
    const std::optional<std::string> guardados[] = {std::nullopt, "0", "1", "2", "01", "x", "%", "-1"};
    for (Registrados reg :
         {Registrados::Ninguno, Registrados::SoloExcel, Registrados::SoloOffice, Registrados::Ambos}) {
        for (const auto& guardado : guardados) {
            for (Respuesta respuesta : {Respuesta::Excel, Respuesta::Office, Respuesta::Cancela}) {
                prueba::ConfiguracionPrivada config;
                prueba::Mensajes mensajes;
                prueba::RegistroPrueba registro;
                automation::Recorder rec;
                // Both availability callbacks add to this one counter, so a total of 2 is expected
                // even when Excel alone is registered.
                int sondeos = 0;
                const bool excel = reg == Registrados::SoloExcel || reg == Registrados::Ambos;
                const bool office = reg == Registrados::SoloOffice || reg == Registrados::Ambos;
                registro->add(
                    kProgIdExcel,
                    [&] {
                        ++sondeos;
                        return excel;
                    },
                    [&] { return rec.make("excel"); });
                registro->add(
                    kProgIdOffice,
                    [&] {
                        ++sondeos;
                        return office;
                    },
                    [&] { return rec.make("office"); });
                if (guardado) EscribirIni("", "PLANILLA", "TIPO", *guardado);

                int dialogos = 0;
                TCeldas celdas([&](const ListaProgramas& lista, std::int32_t& programa) {
                    ++dialogos;
                    EXPECT_EQ(lista, listaProgramas());
                    // Cancelling leaves `programa` unwritten, and the choice must then come out as
                    // 0, Excel.
                    if (respuesta == Respuesta::Cancela) return false;
                    programa = respuesta == Respuesta::Excel ? 0 : 1;
                    return true;
                });

                // An empty optional compares unequal to a text, so `*guardado` is read below only
                // when there is a value.
                const bool valido = guardado == "0" || guardado == "1";
                int esperado = 0;
                bool conDialogo = false;
                if (valido)
                    esperado = *guardado == "1" ? 1 : 0;
                else if (reg == Registrados::SoloOffice)
                    esperado = 1;
                else if (reg == Registrados::Ambos) {
                    // The dialog is due only here. With both registered, "2" stored and the dialog
                    // cancelled, one dialog, two probes and program 0 are expected.
                    conDialogo = true;
                    esperado = respuesta == Respuesta::Office ? 1 : 0;
                }
                const std::string caso = std::string(Nombre(reg)) + ", stored " +
                                         guardado.value_or("(none)") + ", answer " +
                                         std::to_string(static_cast<int>(respuesta));
                EXPECT_EQ(celdas.programa, esperado) << caso;
                EXPECT_EQ(dialogos, conDialogo ? 1 : 0) << caso;
                // A valid stored choice is used without looking the programs up.
                if (valido)
                    EXPECT_EQ(sondeos, 0) << caso;
                else
                    EXPECT_EQ(sondeos, 2) << caso;
                EXPECT_EQ(celdas.Count(), 0u);
                // Nothing is stored by settling the choice itself, and nothing was shown.
                EXPECT_EQ(LeerIni("", "PLANILLA", "TIPO"), guardado && *guardado != "%" ? *guardado : "")
                    << caso;
                EXPECT_TRUE(mensajes.errores.empty() && mensajes.mensajes.empty());
            }
        }
    }
}

TEST(ElegirPrograma, ListOfPrograms) {
    const ListaProgramas esperada{{"0", "Microsoft Excel"}, {"1", "OpenOffice"}};
    EXPECT_EQ(listaProgramas(), esperada);
}

TEST(Exportar, GoesToTheWriterTheProgramNames) {
    prueba::Mensajes mensajes;
    prueba::RegistroPrueba registro;
    automation::Recorder rec;
    registro->add(
        kProgIdExcel, [] { return true; }, [&] { return rec.make("app"); });
    TCeldas celdas;
    celdas.programa = 7;  // no writer
    celdas.Exportar();
    EXPECT_TRUE(rec.log.empty());
    celdas.programa = 0;
    // The same object exports again, so the earlier call without a writer must not have spoiled
    // it.
    celdas.Exportar();
    // Must stop the test on failure, because front() on an empty log is undefined.
    ASSERT_FALSE(rec.log.empty());
    EXPECT_EQ(rec.log.front(), "app.get Workbooks()");
}

TEST(Exportar, NeitherProgramRegisteredGoesToExcelWhichFailsToStart) {
    prueba::ConfiguracionPrivada config;
    prueba::Mensajes mensajes;
    prueba::RegistroPrueba registro;
    int dialogos = 0;
    // Would accept if asked; the count staying at 0 shows that no dialog opens when there is
    // nothing to choose from.
    TCeldas celdas([&](const ListaProgramas&, std::int32_t&) { return ++dialogos, true; });
    EXPECT_EQ(dialogos, 0);
    EXPECT_EQ(celdas.programa, 0);
    EXPECT_THROW(celdas.Exportar(), automation::AutomationError);
    // The cursor has to be restored even though Exportar left by an exception.
    EXPECT_EQ(mensajes.cursor, interfaz::Cursor::Default);
}
