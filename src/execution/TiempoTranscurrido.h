// Elapsed time of a database call, measured on a monotonic clock and shown as text in the
// patterns "HH:nn:ss" and "HH:nn:ss.zzz".
#pragma once

#include <chrono>
#include <string>
#include <string_view>

// The system's time separator, from the time format of the current locale (LC_TIME);
// ":" when the locale gives none that can be used.
std::string SeparadorHoraSistema();

// The time separator a time format of strftime conventions (as nl_langinfo(T_FMT) gives
// it) puts between hours and minutes: "%H.%M.%S" gives ".", "%T" gives ":". A format whose
// separator is not one plain punctuation character, or an empty format, gives ":".
std::string SeparadorHoraDeFormato(std::string_view formato);

// The duration as "HH:nn:ss", or "HH:nn:ss.zzz" when conMilisegundos: rounded to the nearest
// millisecond, whole days dropped, two-digit hours, minutes and seconds, three-digit
// milliseconds. Each ":" is the separator given; the "." is always a full stop. A negative
// duration shows as zero.
std::string TextoTranscurrido(std::chrono::nanoseconds duracion, bool conMilisegundos,
                              std::string_view separador);

// The same with the system's time separator.
std::string TextoTranscurrido(std::chrono::nanoseconds duracion, bool conMilisegundos);

// A stopwatch on the monotonic clock: a change of the wall clock during a run does not
// alter what it measures.
class Cronometro {
public:
    using Reloj = std::chrono::steady_clock;

    Cronometro() : inicio_(Reloj::now()) {}
    // Starts measuring again from now.
    void Reiniciar() { inicio_ = Reloj::now(); }
    // Time since construction or the last Reiniciar.
    std::chrono::nanoseconds Transcurrido() const { return Reloj::now() - inicio_; }
    // Transcurrido() as text, as TextoTranscurrido gives it.
    std::string Texto(bool conMilisegundos) const {
        return TextoTranscurrido(Transcurrido(), conMilisegundos);
    }

private:
    Reloj::time_point inicio_;
};
