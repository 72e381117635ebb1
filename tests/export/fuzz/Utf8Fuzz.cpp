// Fuzz target: the texts every spreadsheet writer passes on. They must be valid UTF-8 decoded
// exactly as the toolkit decodes them for the result list, counted in UTF-16 units as a cell
// counts them, and cut without splitting a character.
#include <QString>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/automation/Text.h"

namespace {

void Exigir(bool condicion) {
    if (!condicion) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamanio) {
    std::string_view entrada(reinterpret_cast<const char*>(datos), tamanio);
    const std::string valido = automation::toValidUtf8(entrada);
    Exigir(automation::isUtf8(valido));
    Exigir(automation::isUtf8(entrada) == (valido == entrada));

    // The toolkit drops one byte order mark at the very start; anything else must match.
    std::string_view restoValido = valido;
    if (entrada.substr(0, 3) == "\xEF\xBB\xBF") restoValido.remove_prefix(3);
    const QString lista = QString::fromUtf8(entrada.data(), static_cast<qsizetype>(entrada.size()));
    const QByteArray mostrado = lista.toUtf8();
    Exigir(restoValido == std::string_view(mostrado.constData(), static_cast<std::size_t>(mostrado.size())));
    Exigir(automation::utf16Length(restoValido) == static_cast<std::size_t>(lista.size()));

    // Cuts at every length up to the whole: the longest beginning that fits, whole characters.
    const std::size_t total = automation::utf16Length(valido);
    for (std::size_t unidades = 0; unidades <= total + 1; ++unidades) {
        const std::size_t corte = automation::utf16Prefix(valido, unidades);
        const std::string_view parte = std::string_view(valido).substr(0, corte);
        Exigir(corte <= valido.size());
        Exigir(automation::isUtf8(parte));
        const std::size_t usadas = automation::utf16Length(parte);
        Exigir(usadas <= unidades);
        if (corte < valido.size()) {
            std::size_t siguiente = corte + 1;
            while (siguiente < valido.size() &&
                   (static_cast<unsigned char>(valido[siguiente]) & 0xC0) == 0x80)
                ++siguiente;
            Exigir(automation::utf16Length(std::string_view(valido).substr(0, siguiente)) > unidades);
        }
    }
    return 0;
}
