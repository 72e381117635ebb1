// The system's short date format and the platform's short-date reading, as the loading of
// the result list into cells uses them to rewrite dates.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct FormatoFechaCorta {
    // Which number comes first, second and third in a short date.
    enum class Orden { DiaMesAnio, MesDiaAnio, AnioMesDia };
    Orden orden = Orden::MesDiaAnio;
    char separador = '/';
};

// The short date format of the user's locale (LC_TIME, as the environment sets it): the
// order and separator of the locale's date format (nl_langinfo D_FMT), unless one was
// fixed with FijarFormatoFecha.
FormatoFechaCorta FormatoFechaSistema();

// Fixes the format FormatoFechaSistema gives (tests); std::nullopt goes back to the locale's.
void FijarFormatoFecha(std::optional<FormatoFechaCorta> formato);

// The order and separator a strftime-style date format such as "%d/%m/%Y" describes.
FormatoFechaCorta FormatoDesdePatron(std::string_view patron);

// Reads `texto` as a short date of `formato`: two or three whole numbers separated by the
// separator, blanks allowed before each number and separator and at the end, one more
// separator allowed after a three-number date; with two numbers the year is `anioActual`.
// A year written with one or two digits falls in the hundred years from fifty before
// `anioActual` on (in 2026: 76 is 1976, 75 is 2075). The numbers must form a real date in
// the years 1 to 9999. A plain decimal number (digits, a point, digits) is never a date, also
// where the separator is a point. On success gives the date as month, separator, day, separator, year
// ("MM/dd/yyyy" with the separator for "/"); otherwise nothing.
std::optional<std::string> ReescribirFecha(std::string_view texto, const FormatoFechaCorta& formato,
                                           int anioActual);

// The current year of the local clock.
int AnioActual();
