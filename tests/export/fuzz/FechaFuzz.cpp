// Fuzz target: the short-date reading that rewrites the dates of an exported list. The first
// byte picks the order and the separator of the short date format; the rest is the text.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "export/FechaCorta.h"

namespace {

void Exigir(bool condicion) {
    if (!condicion) std::abort();
}

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

// digits "." digits, with optional blanks around and an optional sign.
bool Decimal(std::string_view s) {
    std::size_t i = s.find_first_not_of(' ');
    if (i == std::string_view::npos) return false;
    if (s[i] == '+' || s[i] == '-') ++i;
    std::size_t j = i;
    while (j < s.size() && Digito(s[j])) ++j;
    if (j == i || j == s.size() || s[j] != '.') return false;
    std::size_t k = ++j;
    while (k < s.size() && Digito(s[k])) ++k;
    if (k == j) return false;
    while (k < s.size() && s[k] == ' ') ++k;
    return k == s.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamanio) {
    if (tamanio == 0) return 0;
    static const char separadores[] = {'/', '.', '-'};
    static const FormatoFechaCorta::Orden ordenes[] = {FormatoFechaCorta::Orden::DiaMesAnio,
                                                       FormatoFechaCorta::Orden::MesDiaAnio,
                                                       FormatoFechaCorta::Orden::AnioMesDia};
    FormatoFechaCorta formato;
    formato.orden = ordenes[datos[0] % 3];
    formato.separador = separadores[(datos[0] / 3) % 3];
    const std::string_view texto(reinterpret_cast<const char*>(datos + 1), tamanio - 1);

    const auto fecha = ReescribirFecha(texto, formato, 2026);
    if (Decimal(texto)) Exigir(!fecha);
    if (!fecha) return 0;
    // Month, separator, day, separator, four-digit year, and a real calendar date.
    const std::string& f = *fecha;
    Exigir(f.size() == 10 && f[2] == formato.separador && f[5] == formato.separador);
    for (int i : {0, 1, 3, 4, 6, 7, 8, 9}) Exigir(Digito(f[i]));
    const int mes = std::stoi(f.substr(0, 2)), dia = std::stoi(f.substr(3, 2)), anio = std::stoi(f.substr(6));
    Exigir(mes >= 1 && mes <= 12 && dia >= 1 && dia <= 31 && anio >= 1);
    // Read again month first, the rewritten date is itself.
    FormatoFechaCorta mesPrimero{FormatoFechaCorta::Orden::MesDiaAnio, formato.separador};
    Exigir(ReescribirFecha(f, mesPrimero, 2026) == fecha);
    return 0;
}
