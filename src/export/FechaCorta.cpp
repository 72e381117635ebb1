/*
 * Turns short dates written in the locale's order into month-first text of fixed width.
 * FormatoDesdePatron derives an order and a separator from a strftime pattern, which
 * FormatoFechaSistema takes from the locale unless `fijado` holds a format. ReescribirFecha then
 * walks the text with one position that the small readers advance, assigns the numbers by that
 * order, checks the date and writes it out. The format and the current year come in as arguments,
 * so a caller looping over many cells can look them up once.
 */
#include "export/FechaCorta.h"

#include <langinfo.h>
#include <locale.h>

#include <ctime>

namespace {

std::optional<FormatoFechaCorta> fijado;

// Skips blanks (spaces only, as the platform's date reading does).
void SaltarBlancos(std::string_view s, std::size_t& pos) {
    while (pos < s.size() && s[pos] == ' ') ++pos;
}

// A whole number after optional blanks: digits are read while the value stays below 1000,
// so at most four significant digits; `digitos` counts the characters read.
bool LeerNumero(std::string_view s, std::size_t& pos, int& numero, int& digitos) {
    SaltarBlancos(s, pos);
    std::size_t i = pos;
    int n = 0;
    // The bound on n also prevents overflow: "12345" gives 1234 and leaves the 5, on which the
    // caller's next check fails. Leading zeros count in `digitos`, so "0076" gives 76 with 4
    // characters.
    while (i < s.size() && s[i] >= '0' && s[i] <= '9' && n < 1000) {
        n = n * 10 + (s[i] - '0');
        ++i;
    }
    if (i == pos) return false;
    digitos = static_cast<int>(i - pos);
    numero = n;
    pos = i;
    return true;
}

bool LeerCaracter(std::string_view s, std::size_t& pos, char c) {
    // Blanks stay skipped even when the character is not there, which does no harm because the
    // next step skips them too. It also means that a separator of ' ' could never match.
    SaltarBlancos(s, pos);
    if (pos < s.size() && s[pos] == c) {
        ++pos;
        return true;
    }
    return false;
}

bool Bisiesto(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

bool FechaValida(int y, int m, int d) {
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes `dias`, and the year bounds keep the written year
    // within four digits.
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    int maximo = dias[m - 1] + (m == 2 && Bisiesto(y) ? 1 : 0);
    return d <= maximo;
}

void DosDigitos(std::string& out, int n) {
    out += static_cast<char>('0' + n / 10 % 10);
    out += static_cast<char>('0' + n % 10);
}

// A plain decimal number as the drivers give one: optional blanks, an optional sign, digits, a
// point and digits, optional blanks. Under a short date format with "." between its parts
// such a text would otherwise read as a day and a month.
bool EsNumeroDecimal(std::string_view s) {
    std::size_t i = 0;
    SaltarBlancos(s, i);
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    const auto digitos = [&] {
        const std::size_t inicio = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i > inicio;
    };
    if (!digitos() || i == s.size() || s[i] != '.') return false;
    ++i;
    if (!digitos()) return false;
    SaltarBlancos(s, i);
    // The text must end after the second run of digits: "3.5" is a number, while "3.5.2024" stops
    // at the second point and can still be read as a date.
    return i == s.size();
}

}  // namespace

FormatoFechaCorta FormatoDesdePatron(std::string_view patron) {
    FormatoFechaCorta f;
    // The composite conversions stand for their parts.
    std::string expandido;
    for (std::size_t i = 0; i < patron.size(); ++i) {
        if (patron[i] == '%' && i + 1 < patron.size()) {
            char c = patron[i + 1];
            if (c == 'D') {
                expandido += "%m/%d/%y";
                ++i;
                continue;
            }
            if (c == 'F') {
                expandido += "%Y-%m-%d";
                ++i;
                continue;
            }
        }
        expandido += patron[i];
    }
    char primero = 0;
    bool separadorVisto = false;
    for (std::size_t i = 0; i < expandido.size(); ++i) {
        if (expandido[i] == '%' && i + 1 < expandido.size()) {
            std::size_t j = i + 1;
            // Flags and widths of glibc's strftime (%-d, %0e, %Ey...).
            while (j < expandido.size() &&
                   (expandido[j] == '-' || expandido[j] == '_' || expandido[j] == '0' ||
                    expandido[j] == '^' || expandido[j] == '#' || expandido[j] == 'E' || expandido[j] == 'O'))
                ++j;
            if (j >= expandido.size()) break;
            char c = expandido[j];
            char parte = 0;
            if (c == 'd' || c == 'e')
                parte = 'd';
            else if (c == 'm' || c == 'b' || c == 'B' || c == 'h')
                parte = 'm';
            else if (c == 'y' || c == 'Y' || c == 'C' || c == 'G' || c == 'g')
                parte = 'y';
            // The first day, month or year conversion decides the whole order; later ones are not
            // compared. In "%a %d.%m.%Y" the weekday sets nothing, the day comes first and the
            // point becomes the separator.
            if (parte && !primero) primero = parte;
            i = j;
            continue;
        }
        // Blanks are passed over because the readers skip them before looking for a separator; "%d
        // %b %Y" therefore keeps the default '/'.
        if (primero && !separadorVisto && expandido[i] != ' ') {
            f.separador = expandido[i];
            separadorVisto = true;
        }
    }
    if (primero == 'd')
        f.orden = FormatoFechaCorta::Orden::DiaMesAnio;
    else if (primero == 'y')
        f.orden = FormatoFechaCorta::Orden::AnioMesDia;
    else
        f.orden = FormatoFechaCorta::Orden::MesDiaAnio;
    return f;
}

FormatoFechaCorta FormatoFechaSistema() {
    if (fijado) return *fijado;
    std::string patron = "%m/%d/%y";
    locale_t loc = ::newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
    if (loc) {
        const char* d = ::nl_langinfo_l(D_FMT, loc);
        // Copied before freelocale, since the string belongs to `loc`.
        if (d && *d) patron = d;
        ::freelocale(loc);
    }
    return FormatoDesdePatron(patron);
}

void FijarFormatoFecha(std::optional<FormatoFechaCorta> formato) {
    fijado = formato;
}

int AnioActual() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    ::localtime_r(&t, &tm);
    return tm.tm_year + 1900;
}

std::optional<std::string> ReescribirFecha(std::string_view s, const FormatoFechaCorta& formato,
                                           int anioActual) {
    if (EsNumeroDecimal(s)) return std::nullopt;
    const char sep = formato.separador;
    std::size_t pos = 0;
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!(LeerNumero(s, pos, n1, l1) && LeerCaracter(s, pos, sep) && LeerNumero(s, pos, n2, l2)))
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    if (LeerCaracter(s, pos, sep)) {
        if (!LeerNumero(s, pos, n3, l3)) return std::nullopt;
        int digitosAnio = 0;
        switch (formato.orden) {
            case FormatoFechaCorta::Orden::MesDiaAnio:
                y = n3, digitosAnio = l3, m = n1, d = n2;
                break;
            case FormatoFechaCorta::Orden::DiaMesAnio:
                y = n3, digitosAnio = l3, m = n2, d = n1;
                break;
            case FormatoFechaCorta::Orden::AnioMesDia:
                y = n1, digitosAnio = l1, m = n2, d = n3;
                break;
        }
        if (digitosAnio <= 2) {
            // With anioActual 2026 the base is 1976, so 30 becomes 1930, falls below the base and
            // moves on to 2030. The characters written decide, not the value: "0030" stays the
            // year 30.
            int base = anioActual - 50;
            y += base / 100 * 100;
            if (y < base) y += 100;
        }
        LeerCaracter(s, pos, sep);
    } else {
        y = anioActual;
        // With no year given, year-first order reads month then day, just as month-first order
        // does. February 29 passes the check below only if anioActual is a leap year.
        if (formato.orden == FormatoFechaCorta::Orden::DiaMesAnio)
            d = n1, m = n2;
        else
            m = n1, d = n2;
    }
    SaltarBlancos(s, pos);
    if (pos != s.size() || !FechaValida(y, m, d)) return std::nullopt;
    std::string out;
    out.reserve(10);
    // In day-first order with '.', "5.3.2024" gives "03.05.2024". ExportarExcel takes month, day
    // and year at offsets 0, 3 and 6, so the zero padding matters.
    DosDigitos(out, m);
    out += sep;
    DosDigitos(out, d);
    out += sep;
    out += static_cast<char>('0' + y / 1000);
    out += static_cast<char>('0' + y / 100 % 10);
    DosDigitos(out, y);
    return out;
}
