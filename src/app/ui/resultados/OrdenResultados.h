// The order of the result list's rows sorted by one column, as a list of the store's row
// numbers (the store itself stays as the engine gave it). A column whose non-NULL values all
// read as numbers sorts as numbers; any other column as text, in the user's language order.
// NULLs come first; rows with equal values keep the engine's order.
#pragma once

#include <QCollator>
#include <cstdint>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "shared/TablaResultados.h"

// Whether a text reads as a number ("12", "-3.5", "1e5", "+7"); blanks, a thousands
// separator or anything after the number make it text.
bool LeerNumero(std::string_view texto, double& valor);

// The sort's own memory (its keys and row numbers) is kept within `limite` bytes: a sort that
// would need more stops with OrdenDemasiadoGrande before it takes it, the list as it was.
struct OrdenDemasiadoGrande : std::runtime_error {
    using std::runtime_error::runtime_error;
};
std::vector<std::uint32_t> OrdenarColumna(const TablaResultados& tabla, int columna, bool descendente,
                                          const QCollator& collator = QCollator(),
                                          std::uint64_t limite = UINT64_MAX);
