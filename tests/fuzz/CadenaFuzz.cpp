// The password removal of connection strings recorded in the recent list: for any text, the
// result holds the same attributes with every password value empty, and removing again
// changes nothing.
#include <cstdint>
#include <string>

#include "Comprobar.h"
#include "platform/db/Ado.h"

namespace {

bool EsPassword(const std::string& clave) {
    return clave == "PWD" || clave == "PASSWORD" || clave == "JET OLEDB:DATABASE PASSWORD";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string cadena(reinterpret_cast<const char*>(data), size);
    const std::string sin = ado::ConnectionStringWithoutPassword(cadena);
    const auto antes = ado::ConnectionAttributes(cadena);
    const auto despues = ado::ConnectionAttributes(sin);
    COMPROBAR(antes.size() == despues.size());
    for (std::size_t i = 0; i < antes.size() && i < despues.size(); ++i) {
        COMPROBAR(antes[i].first == despues[i].first);
        if (EsPassword(despues[i].first))
            COMPROBAR(despues[i].second.empty());
        else
            COMPROBAR(antes[i].second == despues[i].second);
    }
    COMPROBAR(ado::ConnectionStringWithoutPassword(sin) == sin);
    return 0;
}
