#include "sql/LugarError.h"

#include <algorithm>
#include <limits>

namespace {

constexpr size_t kNinguno = std::numeric_limits<size_t>::max();

bool Blanco(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char Minuscula(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool Digito(char c) {
    return c >= '0' && c <= '9';
}

// The place of `aguja` in `texto` from `desde`, or kNinguno; with `caso` false, the case of
// ASCII letters is ignored.
size_t Buscar(std::string_view texto, std::string_view aguja, size_t desde, bool caso) {
    if (aguja.size() > texto.size()) return kNinguno;
    for (size_t i = desde; i + aguja.size() <= texto.size(); ++i) {
        size_t k = 0;
        if (caso)
            while (k < aguja.size() && texto[i + k] == aguja[k]) ++k;
        else
            while (k < aguja.size() && Minuscula(texto[i + k]) == Minuscula(aguja[k])) ++k;
        if (k == aguja.size()) return i;
    }
    return kNinguno;
}

// The number at `i` (digits, and a minus sign first when `signo`); false when none.
bool Numero(std::string_view texto, size_t& i, long long& valor, bool signo = false) {
    size_t j = i;
    bool negativo = false;
    if (signo && j < texto.size() && texto[j] == '-') {
        negativo = true;
        ++j;
    }
    if (j >= texto.size() || !Digito(texto[j])) return false;
    long long v = 0;
    for (; j < texto.size() && Digito(texto[j]); ++j)
        v = std::min<long long>(v * 10 + (texto[j] - '0'), std::numeric_limits<int>::max());
    valor = negativo ? -v : v;
    i = j;
    return true;
}

// The byte where the character `n` (from 0) of `texto` from `desde` begins, or kNinguno
// when the text has fewer (its end counts as a place).
size_t ByteDeCaracter(std::string_view texto, size_t desde, long long n) {
    size_t i = desde;
    for (long long k = 0; k < n; ++k) {
        if (i >= texto.size()) return kNinguno;
        ++i;
        while (i < texto.size() && (static_cast<unsigned char>(texto[i]) & 0xC0) == 0x80) ++i;
    }
    return i;
}

// The start of line n (from 1) of the statement, or kNinguno.
size_t InicioLinea(std::string_view sentencia, long long n) {
    size_t pos = 0;
    for (long long l = 1; l < n; ++l) {
        pos = sentencia.find('\n', pos);
        if (pos == std::string_view::npos) return kNinguno;
        ++pos;
    }
    return pos;
}

// Each engine's mark, the first in the text: `antes`, a number, then `despues` (and a second
// number, signed, when `segundo` is asked for).
bool Marca(std::string_view texto, std::string_view antes, bool caso, long long& valor,
           std::string_view despues = {}, long long* segundo = nullptr) {
    for (size_t i = Buscar(texto, antes, 0, caso); i != kNinguno; i = Buscar(texto, antes, i + 1, caso)) {
        size_t j = i + antes.size();
        if (!Numero(texto, j, valor)) continue;
        if (!despues.empty()) {
            if (Buscar(texto.substr(0, std::min(texto.size(), j + despues.size())), despues, j, caso) != j)
                continue;
            j += despues.size();
        }
        if (segundo && !Numero(texto, j, *segundo, true)) continue;
        return true;
    }
    return false;
}

// A token in quotes `q` right after `antes` (doubled quotes inside it taken as they stand),
// followed by `despues` (which begins with the closing quote) and a number when given: the first such in the
// text. Where the closing quote is not found, the first quote of the last pair closes it.
bool Entrecomillado(std::string_view texto, std::string_view antes, char q, std::string_view despues,
                    std::string_view& token, long long& numero) {
    for (size_t i = Buscar(texto, antes, 0, true); i != kNinguno; i = Buscar(texto, antes, i + 1, true)) {
        const size_t inicio = i + antes.size();
        size_t j = inicio, ultimoPar = kNinguno;
        size_t cierre = kNinguno;
        while (j < texto.size()) {
            if (texto[j] != q) {
                ++j;
            } else if (j + 1 < texto.size() && texto[j + 1] == q) {
                ultimoPar = j;
                j += 2;
            } else {
                cierre = j;
                break;
            }
        }
        if (!despues.empty()) {
            // A lone quote must close the token, and the rest must follow it.
            if (cierre == kNinguno || texto.compare(cierre, despues.size(), despues) != 0) continue;
            size_t k = cierre + despues.size();
            if (!Numero(texto, k, numero)) continue;
        } else if (cierre == kNinguno) {
            if (ultimoPar == kNinguno) continue;
            cierre = ultimoPar;
        }
        token = texto.substr(inicio, cierre - inicio);
        return true;
    }
    return false;
}

std::string_view Recortar(std::string_view s) {
    while (!s.empty() && Blanco(s.front())) s.remove_prefix(1);
    while (!s.empty() && Blanco(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view PrimeraPalabra(std::string_view s) {
    size_t k = 0;
    while (k < s.size() && !Blanco(s[k])) ++k;
    return s.substr(0, k);
}

// The place of `cerca` in the statement from `desde`: the whole token when found, else its
// first word; the mark covers its first word.
size_t BuscarToken(std::string_view sentencia, std::string_view cerca, size_t desde, size_t& largo) {
    cerca = Recortar(cerca);
    if (cerca.empty()) {
        largo = 1;
        return sentencia.size();
    }
    if (desde == kNinguno) desde = 0;
    for (int intento = 0; intento < 2; ++intento) {
        const size_t p = Buscar(sentencia, cerca, desde, false);
        if (p != kNinguno) {
            largo = std::max<size_t>(1, PrimeraPalabra(cerca).size());
            return p;
        }
        cerca = PrimeraPalabra(cerca);
    }
    return kNinguno;
}

}  // namespace

std::optional<LugarError> LugarDelError(std::string_view error, std::string_view sentencia) {
    size_t posicion = kNinguno, largo = 1;
    long long a = 0, b = 0;
    std::string_view token;
    if (Marca(error, "line ", false, a, ", column ", &b)) {
        const size_t l = InicioLinea(sentencia, a);
        if (l != kNinguno) posicion = ByteDeCaracter(sentencia, l, std::max(0LL, b - 1));
    } else if (Marca(error, "at character ", true, a)) {
        if (a >= 1) posicion = ByteDeCaracter(sentencia, 0, a - 1);
        // The token the engine quotes, when the place begins with it: the mark covers its
        // first word (`near "id"` at the character of that id).
        if (posicion != kNinguno && (Entrecomillado(error, "at or near \"", '"', {}, token, b) ||
                                     Entrecomillado(error, "near \"", '"', {}, token, b))) {
            const std::string_view palabra = PrimeraPalabra(Recortar(token));
            if (!palabra.empty() &&
                Buscar(sentencia.substr(posicion, palabra.size()), palabra, 0, false) == 0)
                largo = palabra.size();
        }
    } else if (Entrecomillado(error, "near '", '\'', "' at line ", token, a)) {
        posicion = BuscarToken(sentencia, token, InicioLinea(sentencia, a), largo);
    } else if (Entrecomillado(error, "at or near \"", '"', {}, token, a)) {
        size_t desde = 0;
        if (Marca(error, "LINE ", true, b, ":")) desde = InicioLinea(sentencia, b);
        posicion = token.empty() ? sentencia.size() : BuscarToken(sentencia, token, desde, largo);
    } else if (Entrecomillado(error, "near \"", '"', {}, token, a)) {
        posicion = BuscarToken(sentencia, token, 0, largo);
    }
    if (posicion == kNinguno || posicion > sentencia.size()) return std::nullopt;
    return LugarError{posicion, largo};
}
