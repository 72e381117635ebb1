/*
 * Judges a statement from its words alone, without parsing it. DevuelveFilas finds the first word
 * behind blanks, parentheses and comments, then looks for words further on that change the answer.
 * CambiaEsquema cuts the whole text into words and stops at the first that is in its list. Both
 * ignore the case of ASCII letters and keep no state between calls other than constant tables.
 */
#include "sql/Efecto.h"

#include <algorithm>
#include <array>

namespace {

bool Letra(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

char Mayuscula(char c) {
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Whether `palabra` (upper case) stands in `s` from `desde` on as a word of its own.
bool TienePalabra(std::string_view s, size_t desde, std::string_view palabra) {
    // The bound k + n <= s.size() also covers a text shorter than the word, where a subtraction of
    // sizes would wrap around.
    const size_t n = palabra.size();
    for (size_t k = desde; k + n <= s.size(); ++k) {
        // Neighbours must not be letters or underscores: RETURNING is found in ")returning id" but
        // not in "returning_id". The byte before `desde` is looked at too, so a search cannot
        // begin in the middle of a word.
        if ((k == 0 || !Letra(s[k - 1])) && (k + n == s.size() || !Letra(s[k + n])) &&
            std::equal(palabra.begin(), palabra.end(), s.begin() + static_cast<std::ptrdiff_t>(k),
                       [](char p, char c) { return p == Mayuscula(c); }))
            return true;
    }
    return false;
}

}  // namespace

std::string MayusculasAscii(std::string_view texto) {
    std::string m(texto);
    for (char& c : m) c = Mayuscula(c);
    return m;
}

bool DevuelveFilas(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
    // Each turn skips blanks and parentheses, then at most one comment, so any mix of them is
    // passed over. It ends at the first byte that starts neither.
    for (;;) {
        while (i < n && (static_cast<unsigned char>(s[i]) <= 32 || s[i] == '(')) ++i;
        if (i + 1 < n && s[i] == '-' && s[i + 1] == '-') {
            while (i < n && s[i] != '\n') ++i;
        } else if (i + 1 < n && s[i] == '/' && s[i + 1] == '*') {
            const size_t fin = s.find("*/", i + 2);
            i = fin == std::string_view::npos ? n : fin + 2;
        } else {
            break;
        }
    }
    // For "(SELECT 1)" i is 1 and j ends at 7, so the first word is SELECT. The searches below
    // start at j, behind it.
    size_t j = i;
    while (j < n && Letra(s[j])) ++j;
    // RETURNING is tested before the first word is, so a WITH ... DELETE ... RETURNING counts as
    // giving rows.
    const std::string primera = MayusculasAscii(s.substr(i, j - i));
    // INSERT / UPDATE / DELETE ... RETURNING
    if (TienePalabra(s, j, "RETURNING")) return true;
    // WITH ... INSERT / UPDATE / DELETE changes rows and gives none.
    if (primera == "WITH")
        return !(TienePalabra(s, j, "INSERT") || TienePalabra(s, j, "UPDATE") ||
                 TienePalabra(s, j, "DELETE") || TienePalabra(s, j, "MERGE"));
    // PRAGMA name = value sets, and gives no rows.
    if (primera == "PRAGMA") return s.find('=', j) == std::string_view::npos;
    // The whole word is compared, so DESC and DESCRIBE each need their entry.
    for (const char* p :
         {"SELECT", "VALUES", "SHOW", "EXPLAIN", "DESCRIBE", "DESC", "TABLE", "CALL", "EXEC", "EXECUTE"})
        if (primera == p) return true;
    return false;
}

bool CambiaEsquema(std::string_view sql) {
    // A script of many thousand statements is looked through after every run: one table
    // lookup a byte, and a word compared only when its length and first letter may match.
    static const auto kDeNombre = [] {
        // Bytes from 0x80 up count as part of a name, so a word next to an accented UTF-8 letter
        // is not cut out of a longer name.
        std::array<bool, 256> tabla{};
        for (int c = 0; c < 256; ++c)
            tabla[static_cast<std::size_t>(c)] = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                                                 (c >= '0' && c <= '9') || c == '_' || c == '$' || c >= 0x80;
        return tabla;
    }();
    // Lower case, as the comparison folds only the text's side.
    static const std::string_view kPalabras[] = {"create", "alter",  "drop", "rename",
                                                 "attach", "detach", "use"};
    // A plain char may be negative, so it is made unsigned before it serves as an index.
    const auto deNombre = [](char c) { return kDeNombre[static_cast<unsigned char>(c)]; };
    const auto minuscula = [](char c) {
        return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    };
    std::size_t i = 0;
    // Comments and quoted texts are not told apart from the rest: a listed word inside one gives
    // true as well.
    while (i < sql.size()) {
        if (!deNombre(sql[i])) {
            ++i;
            continue;
        }
        // The word is taken to its end before it is compared, so created_at or drop2 does not
        // match.
        std::size_t fin = i;
        while (fin < sql.size() && deNombre(sql[fin])) ++fin;
        const std::string_view palabra = sql.substr(i, fin - i);
        // The bounds are the shortest and longest entries of kPalabras, "use" and "create"; a new
        // entry outside 3 to 6 letters would never be found unless they change too.
        if (palabra.size() >= 3 && palabra.size() <= 6) {
            for (const std::string_view buscada : kPalabras) {
                if (palabra.size() == buscada.size() && minuscula(palabra[0]) == buscada[0] &&
                    std::equal(palabra.begin(), palabra.end(), buscada.begin(),
                               [&](char a, char b) { return minuscula(a) == b; }))
                    return true;
            }
        }
        i = fin;
    }
    return false;
}
