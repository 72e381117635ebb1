/*
 * Checks how a duration becomes clock text, how the separator between hours and minutes is taken
 * from a time pattern, and how the stopwatch counts. The text cases run from a table of exact
 * nanosecond values, so the rounding edges can be hit precisely. The separator cases first use
 * fixed patterns and then the machine's own setting, which is fed back through the text function.
 * The stopwatch case needs a real sleep.
 */
#include <gtest/gtest.h>

#include <thread>

#include "execution/TiempoTranscurrido.h"

using namespace std::chrono_literals;

namespace {

struct CasoTiempo {
    std::chrono::nanoseconds duracion;
    bool conMilisegundos;
    const char* texto;
};

TEST(TiempoTranscurrido, TablaDeDuraciones) {
    const CasoTiempo casos[] = {
        {0ns, false, "00:00:00"},
        {0ns, true, "00:00:00.000"},
        {1900ms, false, "00:00:01"},  // whole seconds, not rounded up
        {999ms, false, "00:00:00"},
        {250ms, true, "00:00:00.250"},
        {400us, true, "00:00:00.000"},     // 0.0004 s rounds down
        {500us, true, "00:00:00.001"},     // a half rounds up
        {999600us, true, "00:00:01.000"},  // 0.9996 s rounds into the next second
        {999600us, false, "00:00:01"},
        {59min + 59s + 999ms + 500us, true, "01:00:00.000"},
        {59min + 59s + 999ms + 499us, true, "00:59:59.999"},
        {3h + 25min + 7s + 89ms, true, "03:25:07.089"},
        {23h + 59min + 59s + 999ms, true, "23:59:59.999"},
        {24h, false, "00:00:00"},  // exactly one day
        {25h, false, "01:00:00"},  // whole days dropped
        {24h * 400 + 2h + 3min + 4s, false, "02:03:04"},
        {23h + 59min + 59s + 999ms + 700us, true, "00:00:00.000"},  // rounds to a whole day
        {-5s, true, "00:00:00.000"},
    };
    for (const auto& caso : casos) {
        // With milliseconds shown, rounding comes before the split into fields, so a carry can run
        // through all of them: 59 min 59.9995 s becomes 3,600,000 ms and reads 01:00:00.000.
        EXPECT_EQ(TextoTranscurrido(caso.duracion, caso.conMilisegundos, ":"), caso.texto)
            << caso.duracion.count() << " ns";
    }
}

TEST(TiempoTranscurrido, OtroSeparadorSoloEnLosDosPuntos) {
    EXPECT_EQ(TextoTranscurrido(1h + 2min + 3s + 4ms, true, "."), "01.02.03.004");
    EXPECT_EQ(TextoTranscurrido(1h + 2min + 3s + 4ms, false, "-"), "01-02-03");
    EXPECT_EQ(TextoTranscurrido(12min, true, "h"), "00h12h00.000");
}

TEST(TiempoTranscurrido, SeparadorDelFormatoDeHora) {
    // The separator is the single character between the hour and minute fields; flags and
    // modifiers as in %-H or %OH are skipped. Several characters (" h "), a multi-byte one, or no
    // hour field at all give ":". In "%%H.%M" the %% is a literal percent sign, so H is plain
    // text.
    const std::pair<const char*, const char*> casos[] = {
        {"%H:%M:%S", ":"}, {"%H.%M.%S", "."},         {"%T", ":"},     {"%r", ":"}, {"%I:%M:%S %p", ":"},
        {"%k.%M", "."},    {"%OH,%OM", ","},          {"%-H.%M", "."}, {"", ":"},   {"%p %l-%M", "-"},
        {"%H h %M", ":"},  {"%H\xe6\x99\x82%M", ":"}, {"%%H.%M", ":"},
    };
    for (const auto& [formato, separador] : casos) {
        EXPECT_EQ(SeparadorHoraDeFormato(formato), separador) << formato;
    }
    // Whatever the machine's locale, the system separator is one usable character.
    const std::string sistema = SeparadorHoraSistema();
    ASSERT_EQ(sistema.size(), 1u);
    // Leaving out the third argument selects the system separator.
    EXPECT_EQ(TextoTranscurrido(61s, false), "00" + sistema + "01" + sistema + "01");
}

TEST(TiempoTranscurrido, CronometroMideHaciaAdelante) {
    Cronometro cronometro;
    const auto primera = cronometro.Transcurrido();
    std::this_thread::sleep_for(5ms);
    const auto segunda = cronometro.Transcurrido();
    EXPECT_GE(primera.count(), 0);
    // Only a lower bound is checked, because a sleep may last longer than asked.
    EXPECT_GE(segunda, primera + 5ms);
    // After Reiniciar it counts from then, not from construction.
    const auto antes = Cronometro::Reloj::now();
    cronometro.Reiniciar();
    const auto desdeReinicio = cronometro.Transcurrido();
    // The outer interval starts before the restart and ends after the reading, so it must enclose
    // the measured one.
    EXPECT_LE(desdeReinicio, Cronometro::Reloj::now() - antes);
}

}  // namespace
