/*
 * Turns a duration into clock-style text with the time separator of the user's locale. The
 * separator is found by scanning the locale's time format for the hour conversion and taking the
 * text after it, and is then kept for the rest of the run. The duration is cut down to whole
 * milliseconds within one day before it is split into fields.
 */
#include "execution/TiempoTranscurrido.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdint>

namespace {

constexpr std::string_view kSeparadorPorDefecto = ":";

// Appends value in at least `digitos` digits with leading zeros.
void AgregarNumero(std::string& texto, std::int64_t valor, int digitos) {
    // Digits come out lowest first and are then copied backwards; 24 places hold the 19 digits of
    // the largest 64-bit value. `valor` must not be negative, or the digit characters would be
    // wrong.
    char buffer[24];
    int n = 0;
    do {
        buffer[n++] = static_cast<char>('0' + valor % 10);
        valor /= 10;
    } while (valor > 0);
    while (n < digitos) buffer[n++] = '0';
    while (n > 0) texto.push_back(buffer[--n]);
}

std::string LeerSeparadorDelEntorno() {
    // The locale the user's environment names (LANG, LC_TIME, LC_ALL), whether or not the
    // program has made it its own with setlocale.
    locale_t entorno = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    // Without a usable environment locale, the format comes from the locale the program has set.
    if (entorno == static_cast<locale_t>(nullptr)) return SeparadorHoraDeFormato(nl_langinfo(T_FMT));
    // The separator is copied into its own string before freelocale, since the format text belongs
    // to the locale.
    std::string separador = SeparadorHoraDeFormato(nl_langinfo_l(T_FMT, entorno));
    freelocale(entorno);
    return separador;
}

}  // namespace

std::string SeparadorHoraDeFormato(std::string_view formato) {
    for (size_t i = 0; i < formato.size(); ++i) {
        if (formato[i] != '%') continue;
        size_t j = i + 1;
        // Flags, field width and the E/O modifiers of a conversion.
        while (j < formato.size() && std::string_view("-_0^#").find(formato[j]) != std::string_view::npos)
            ++j;
        while (j < formato.size() && std::isdigit(static_cast<unsigned char>(formato[j]))) ++j;
        if (j < formato.size() && (formato[j] == 'E' || formato[j] == 'O')) ++j;
        if (j >= formato.size()) break;
        const char conversion = formato[j];
        // "%%" is a literal percent sign: skipping both characters keeps the H of "%%H" from
        // passing for an hour conversion.
        if (conversion == '%') {
            i = j;
            continue;
        }
        // These conversions stand for a whole time, so the format shows no separator to read.
        if (conversion == 'T' || conversion == 'R' || conversion == 'r')
            return std::string(kSeparadorPorDefecto);
        if (conversion == 'H' || conversion == 'k' || conversion == 'I' || conversion == 'l') {
            // The literal text between the hours and the next conversion.
            const size_t siguiente = formato.find('%', j + 1);
            // In "%H.%M.%S", j is 1 and the next '%' is at 3, which leaves "."; "%Hh%M" leaves
            // "h", which is not punctuation, and falls back to ":".
            const std::string_view literal = formato.substr(
                j + 1, siguiente == std::string_view::npos ? std::string_view::npos : siguiente - (j + 1));
            if (literal.size() == 1 && std::ispunct(static_cast<unsigned char>(literal[0])))
                return std::string(literal);
            return std::string(kSeparadorPorDefecto);
        }
        i = j;
    }
    return std::string(kSeparadorPorDefecto);
}

std::string SeparadorHoraSistema() {
    // Read on the first call only; a later change of locale is not seen.
    static const std::string separador = LeerSeparadorDelEntorno();
    return separador;
}

std::string TextoTranscurrido(std::chrono::nanoseconds duracion, bool conMilisegundos,
                              std::string_view separador) {
    constexpr std::int64_t kNanosPorMilisegundo = 1'000'000;
    constexpr std::int64_t kMilisegundosPorDia = 24LL * 60 * 60 * 1000;

    const std::int64_t nanos = duracion.count() < 0 ? 0 : duracion.count();
    // Nearest whole millisecond, halves up; then only the part beyond whole days.
    std::int64_t ms =
        nanos / kNanosPorMilisegundo + (nanos % kNanosPorMilisegundo >= kNanosPorMilisegundo / 2);
    // Comes after the rounding, so 23:59:59.9995 becomes 86,400,000 ms and wraps to 00:00:00
    // instead of showing 24 hours.
    ms %= kMilisegundosPorDia;

    // For 3,725,042 ms: 1 hour, 62 % 60 = 2 minutes, 3725 % 60 = 5 seconds, and 42 left as "042".
    const std::int64_t horas = ms / 3'600'000;
    const std::int64_t minutos = ms / 60'000 % 60;
    const std::int64_t segundos = ms / 1000 % 60;

    std::string texto;
    texto.reserve(12 + 2 * separador.size());
    AgregarNumero(texto, horas, 2);
    texto.append(separador);
    AgregarNumero(texto, minutos, 2);
    texto.append(separador);
    AgregarNumero(texto, segundos, 2);
    if (conMilisegundos) {
        texto.push_back('.');
        AgregarNumero(texto, ms % 1000, 3);
    }
    return texto;
}

std::string TextoTranscurrido(std::chrono::nanoseconds duracion, bool conMilisegundos) {
    return TextoTranscurrido(duracion, conMilisegundos, SeparadorHoraSistema());
}
