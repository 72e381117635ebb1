#include "execution/Separador.h"

#include <cstring>

namespace {

bool EsBlanco(char c) { return static_cast<unsigned char>(c) <= 32; }

// Position just past the first occurrence of `c` at or after `desde`, or the end of the text.
size_t PasarHasta(std::string_view texto, size_t desde, char c) {
    if (desde >= texto.size()) return texto.size();
    const void* encontrado = std::memchr(texto.data() + desde, c, texto.size() - desde);
    if (encontrado == nullptr) return texto.size();
    return static_cast<size_t>(static_cast<const char*>(encontrado) - texto.data()) + 1;
}

// Position just past the end of the "/* */" comment whose "/*" ends before `desde`.
size_t PasarComentarioBloque(std::string_view texto, size_t desde) {
    const size_t fin = texto.find("*/", desde);
    return fin == std::string_view::npos ? texto.size() : fin + 2;
}

// Position just past the end of the "--" comment whose "--" ends before `desde`: the line
// break itself stays in the statement.
size_t PasarComentarioLinea(std::string_view texto, size_t desde) {
    for (size_t i = desde; i < texto.size(); ++i) {
        if (texto[i] == '\n' || texto[i] == '\r') return i;
    }
    return texto.size();
}

// Characters that may change how the scan of an ordinary statement goes on.
struct TablaEspeciales {
    bool especial[256] = {};
    constexpr TablaEspeciales() {
        for (unsigned char c : {';', '\'', '"', '-', '/', '['}) especial[c] = true;
    }
};
constexpr TablaEspeciales kEspeciales;

}  // namespace

std::vector<std::string> SepararSentencias(std::string_view texto) {
    std::vector<std::string> sentencias;
    const size_t n = texto.size();
    size_t pos = 0;
    while (pos < n) {
        // A statement begins here. Quoted when its first non-blank character is a quote.
        size_t primero = pos;
        while (primero < n && EsBlanco(texto[primero])) ++primero;
        if (primero < n && texto[primero] == '"') {
            std::string sentencia;
            size_t i = primero + 1;
            while (i < n) {
                const size_t comilla = texto.find('"', i);
                if (comilla == std::string_view::npos) {  // never closed: runs to the end
                    sentencia.append(texto.substr(i));
                    i = n;
                    break;
                }
                sentencia.append(texto.substr(i, comilla - i));
                if (comilla + 1 < n && texto[comilla + 1] == '"') {  // "" stands for one quote
                    sentencia.push_back('"');
                    i = comilla + 2;
                } else {
                    i = comilla + 1;  // the scan goes on right after the closing quote
                    break;
                }
            }
            if (!sentencia.empty()) sentencias.push_back(std::move(sentencia));
            pos = i;
            continue;
        }

        // An ordinary statement: up to the next semicolon that is not inside a literal, a
        // quoted or bracketed name or a comment.
        size_t i = primero;
        while (i < n) {
            const char c = texto[i];
            if (!kEspeciales.especial[static_cast<unsigned char>(c)]) {
                ++i;
                continue;
            }
            if (c == ';') break;
            if (c == '\'' || c == '"') {
                // A doubled quote closes and reopens at once, which keeps the scan right.
                i = PasarHasta(texto, i + 1, c);
            } else if (c == '[') {
                // A bracketed name (Access, SQL Server): [O'Brien] opens no literal.
                i = PasarHasta(texto, i + 1, ']');
            } else if (c == '-' && i + 1 < n && texto[i + 1] == '-') {
                i = PasarComentarioLinea(texto, i + 2);
            } else if (c == '/' && i + 1 < n && texto[i + 1] == '*') {
                i = PasarComentarioBloque(texto, i + 2);
            } else {
                ++i;
            }
        }
        if (i > pos) sentencias.emplace_back(texto.substr(pos, i - pos));
        pos = i + 1;  // past the semicolon (or past the end)
    }
    return sentencias;
}

bool SentenciaVacia(std::string_view sentencia) {
    for (char c : sentencia) {
        if (!EsBlanco(c)) return false;
    }
    return true;
}
