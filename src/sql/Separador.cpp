#include "sql/Separador.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Classes of the characters, looked up instead of compared: a letter; what a name may begin
// with (a letter, an underscore or any byte from 128 up); what a name is made of (those,
// digits and the dollar sign).
constexpr unsigned char kLetra = 1, kEmpiezaNombre = 2, kDeNombre = 4;

struct TablaClases {
    unsigned char clase[256] = {};
    char mayuscula[256] = {};
    constexpr TablaClases() {
        for (int c = 0; c < 256; ++c) {
            const bool letra = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
            const bool empieza = letra || c == '_' || c >= 128;
            const bool nombre = empieza || (c >= '0' && c <= '9') || c == '$';
            clase[c] = static_cast<unsigned char>((letra ? kLetra : 0) | (empieza ? kEmpiezaNombre : 0) |
                                                  (nombre ? kDeNombre : 0));
            mayuscula[c] = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
        }
    }
};
constexpr TablaClases kClases;

// Longest separator a directive may set (the MySQL client takes 16 characters), and longest
// dollar-quote tag (PostgreSQL's names have at most 63 bytes): each look for them stays a
// bounded amount of work, so that splitting stays linear whatever the text.
constexpr size_t kTerminadorMaximo = 16;
constexpr size_t kEtiquetaMaxima = 64;

bool EsBlanco(char c) {
    return static_cast<unsigned char>(c) <= 32;
}
bool EsLetra(char c) {
    return kClases.clase[static_cast<unsigned char>(c)] & kLetra;
}
bool EmpiezaNombre(char c) {
    return kClases.clase[static_cast<unsigned char>(c)] & kEmpiezaNombre;
}
bool EsDeNombre(char c) {
    return kClases.clase[static_cast<unsigned char>(c)] & kDeNombre;
}
char Mayuscula(char c) {
    return kClases.mayuscula[static_cast<unsigned char>(c)];
}

// True when `palabra` is the upper-case word `clave`, in any case.
bool Es(std::string_view palabra, std::string_view clave) {
    if (palabra.size() != clave.size()) return false;
    for (size_t i = 0; i < palabra.size(); ++i)
        if (Mayuscula(palabra[i]) != clave[i]) return false;
    return true;
}

// The lexical rules of each engine's own client.
struct Reglas {
    bool barraEscapa = false;     // '\'' and '"' take backslash escapes (MySQL)
    bool graves = false;          // `name`
    bool corchetes = false;       // [name]
    bool almohadilla = false;     // # comment
    bool guionConBlanco = false;  // "--" begins a comment only before white space (MySQL)
    bool dolar = false;           // $tag$ ... $tag$
    bool anidados = false;        // /* /* */ */ nests
    bool parentesis = false;      // ';' inside ( ) ends nothing
    bool cadenaE = false;         // E'...' takes backslash escapes (PostgreSQL)
    bool ejecutables = false;     // /*! */ and /*+ */ are read as statement text
    bool delimiter = false;       // DELIMITER line
    bool setTerm = false;         // SET TERM statement
    bool go = false;              // GO line
    bool finesPropios = true;     // END IF, END LOOP, ... close their own constructs
    bool rutinaHastaGo = false;   // a routine statement is its whole batch
    bool beginNotAtomic = false;  // BEGIN NOT ATOMIC ... END is one statement
};

Reglas ReglasDe(Dialecto dialecto) {
    Reglas r;
    switch (dialecto) {
        case Dialecto::Generico:
            r.corchetes = r.dolar = r.ejecutables = true;
            r.delimiter = r.setTerm = r.go = r.beginNotAtomic = true;
            break;
        case Dialecto::MySql:
            r.barraEscapa = r.graves = r.almohadilla = r.guionConBlanco = r.ejecutables = true;
            r.delimiter = r.beginNotAtomic = true;
            break;
        case Dialecto::PostgreSql:
            r.dolar = r.anidados = r.parentesis = r.cadenaE = true;
            break;
        case Dialecto::Firebird:
            r.setTerm = true;
            r.finesPropios = false;
            break;
        case Dialecto::SqlServer:
            r.corchetes = r.anidados = r.go = r.rutinaHastaGo = true;
            r.finesPropios = false;
            break;
        case Dialecto::Sqlite:
            r.corchetes = r.graves = true;
            break;
    }
    return r;
}

class Separador {
public:
    Separador(std::string_view texto, Dialecto dialecto, EstadoSesion* sesion)
        : t_(texto), n_(texto.size()), r_(ReglasDe(dialecto)), sesion_(sesion) {
        Tablas();
        PonerTerminador(";");
    }

    // A scan that resumes at `inicio` of a text whose bytes before it were cut already (the
    // byte before `inicio`, when there is one, is the text's own, for what looks back one
    // character), on line `linea`, under the separator `terminador`.
    Separador(std::string_view texto, Dialecto dialecto, EstadoSesion* sesion, size_t inicio, int linea,
              std::string_view terminador)
        : t_(texto),
          n_(texto.size()),
          contado_(inicio),
          linea_(linea),
          r_(ReglasDe(dialecto)),
          sesion_(sesion),
          inicio_(inicio) {
        Tablas();
        PonerTerminador(terminador);
    }

    // Where a scan of a text that goes on past its end may resume: every statement found
    // before `posicion` is whole, and nothing the scan decided before it looked at the end.
    struct Punto {
        size_t posicion = 0;
        size_t sentencias = 0;  // statements found before it
        int linea = 1;
        std::string terminador = ";";
        EstadoSesion sesion;
    };

    // Into a list of Sentencia (with places and lines) or of plain texts (no place kept).
    template <typename Salida>
    std::vector<Salida> Separar() {
        std::vector<Salida> sentencias;
        sentencias.reserve((n_ - inicio_) / 128 + 8);  // fewer moves of a long list as it grows
        size_t i = inicio_;
        for (;;) {
            if (punto_ && !tocoFin_) Marcar(i, sentencias.size());
            // Only a piece whose very first character is a double quote is a quoted statement.
            if (i < n_ && t_[i] == '"') {
                const size_t abre = i;
                std::string sentencia;
                i = SentenciaEntreComillas(i, sentencia);
                if (!SentenciaVacia(sentencia)) Anotar(sentencias, std::move(sentencia), abre, i);
                continue;
            }
            i = Preambulo(i);
            if (i >= n_) break;
            if (EstaEn(i, term_)) {  // an empty statement
                i += term_.size();
                continue;
            }
            size_t siguiente = 0;
            if (r_.setTerm && SetTerm(i, siguiente)) {
                i = siguiente;
                continue;
            }
            size_t fin = n_;
            Recorrer(i, EsRutina(i), fin, siguiente);
            if (fin > i) {
                Anotar(sentencias, std::string(t_.substr(i, fin - i)), i, fin);
                if (r_.cadenaE) AjusteDeSesion(i, fin);
            }
            i = siguiente;
        }
        return sentencias;
    }

    // Reads one line for the colourer (see LexicoLineas); defined below.
    void Linea(EstadoLinea& e, std::vector<TramoLexico>& tramos);

    // The text goes on past its end (a script read a piece at a time): Separar keeps in
    // `punto` the last place where the statements found so far are sure to be those of the
    // whole text.
    void Seguir(Punto& punto) { punto_ = &punto; }

private:
    void Marcar(size_t i, size_t sentencias) {
        linea_ += static_cast<int>(std::count(t_.data() + contado_, t_.data() + i, '\n'));
        contado_ = i;
        punto_->posicion = i;
        punto_->sentencias = sentencias;
        punto_->linea = linea_;
        punto_->terminador = term_;
        if (sesion_) punto_->sesion = *sesion_;
    }

    // Adds the statement [inicio, fin) with the line it starts on: the line breaks are counted
    // from where the last statement began, so the text is counted once in all.
    void Anotar(std::vector<Sentencia>& sentencias, std::string texto, size_t inicio, size_t fin) {
        linea_ += static_cast<int>(std::count(t_.data() + contado_, t_.data() + inicio, '\n'));
        contado_ = inicio;
        sentencias.push_back(Sentencia{std::move(texto), inicio, fin, linea_});
    }
    void Anotar(std::vector<std::string>& sentencias, std::string texto, size_t, size_t) {
        sentencias.push_back(std::move(texto));
    }

    std::string_view t_;
    size_t n_;
    size_t contado_ = 0;  // line breaks before here are counted in linea_
    int linea_ = 1;
    Reglas r_;
    EstadoSesion* sesion_;  // PostgreSQL's literal rule in force, followed through the script
    size_t inicio_ = 0;     // where the scan starts
    Punto* punto_ = nullptr;
    // The scan looked at the end of the text, or would have looked past it: in a text that
    // goes on, what it decided from then on may change.
    mutable bool tocoFin_ = false;
    std::string term_;  // the separator now in force
    bool puntoYComa_ = true;
    // Characters that may change how the scan of a statement goes on; in a routine
    // statement, also the first letters of the words that count there (BEGIN, CASE, END,
    // DECLARE).
    bool especial_[256] = {};
    bool especialRutina_[256] = {};
    bool base_[256] = {};  // the two tables without the separator
    bool baseRutina_[256] = {};
#if defined(__SSE2__)
    __m128i vectores_[16] = {};  // the characters of especial_, one in every byte of each
    int nBase_ = 0;
    int nVectores_ = 0;
#endif

    char En(size_t i) const {
        if (i < n_) return t_[i];
        tocoFin_ = true;
        return '\0';
    }
    // Returns the end of the text, noting that the scan got there.
    size_t Fin() const {
        tocoFin_ = true;
        return n_;
    }
    // Whether `palabra` (at most the few characters a directive or separator has) stands at i;
    // one cut short by the end of the text is noted.
    bool EstaEn(size_t i, std::string_view palabra) const {
        if (i + palabra.size() > n_) tocoFin_ = true;
        return t_.compare(i, palabra.size(), palabra) == 0;
    }

    void Tablas() {
        for (unsigned char c : {'\'', '"', '-', '/'}) especial_[c] = true;
        if (r_.graves) especial_[static_cast<unsigned char>('`')] = true;
        if (r_.corchetes) especial_[static_cast<unsigned char>('[')] = true;
        if (r_.almohadilla) especial_[static_cast<unsigned char>('#')] = true;
        if (r_.dolar) especial_[static_cast<unsigned char>('$')] = true;
        if (r_.parentesis)
            especial_[static_cast<unsigned char>('(')] = especial_[static_cast<unsigned char>(')')] = true;
        if (r_.go || r_.delimiter) especial_[static_cast<unsigned char>('\n')] = true;
        std::memcpy(especialRutina_, especial_, sizeof especial_);
        for (unsigned char c : {'B', 'C', 'D', 'E', 'b', 'c', 'd', 'e'}) especialRutina_[c] = true;
        std::memcpy(base_, especial_, sizeof base_);
        std::memcpy(baseRutina_, especialRutina_, sizeof baseRutina_);
#if defined(__SSE2__)
        for (int c = 0; c < 256; ++c)
            if (base_[c]) vectores_[nBase_++] = _mm_set1_epi8(static_cast<char>(c));
#endif
    }

    // Makes `terminador` (not empty) the separator: only its first character changes in
    // the tables, so that a script switching separators often stays fast.
    void PonerTerminador(std::string_view terminador) {
        if (!term_.empty()) {
            const unsigned char viejo = static_cast<unsigned char>(term_[0]);
            especial_[viejo] = base_[viejo];
            especialRutina_[viejo] = baseRutina_[viejo];
        }
        term_ = terminador;
        puntoYComa_ = term_ == ";";
        const unsigned char nuevo = static_cast<unsigned char>(term_[0]);
        especial_[nuevo] = especialRutina_[nuevo] = true;
#if defined(__SSE2__)
        nVectores_ = nBase_;
        if (!base_[nuevo]) vectores_[nVectores_++] = _mm_set1_epi8(static_cast<char>(nuevo));
#endif
    }

    // The position of the first character from i on that the scan must look at (the end
    // of the text when none). Outside routines, where such characters are few, sixteen
    // bytes at a time where the processor allows.
    size_t Corrientes(size_t i, bool rutina) const {
        if (rutina) {
            while (i < n_ && !especialRutina_[static_cast<unsigned char>(t_[i])]) ++i;
            return i;
        }
#if defined(__SSE2__)
        const char* p = t_.data();
        while (i + 16 <= n_) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
            __m128i m = _mm_cmpeq_epi8(v, vectores_[0]);
            for (int k = 1; k < nVectores_; ++k) m = _mm_or_si128(m, _mm_cmpeq_epi8(v, vectores_[k]));
            const unsigned mascara = static_cast<unsigned>(_mm_movemask_epi8(m));
            if (mascara != 0) return i + static_cast<size_t>(__builtin_ctz(mascara));
            i += 16;
        }
#endif
        while (i < n_ && !especial_[static_cast<unsigned char>(t_[i])]) ++i;
        return i;
    }

    // Position just past the first `c` at or after `desde`, or the end of the text.
    size_t PasarHasta(size_t desde, char c) const {
        if (desde >= n_) return Fin();
        const void* encontrado = std::memchr(t_.data() + desde, c, n_ - desde);
        if (encontrado == nullptr) return Fin();
        return static_cast<size_t>(static_cast<const char*>(encontrado) - t_.data()) + 1;
    }

    // Position just past the closing `comilla` of a text that takes backslash escapes and
    // doubled quotes, `desde` being just past the opening one.
    size_t PasarConBarras(size_t desde, char comilla) const {
        size_t j = desde;
        while (j < n_) {
            const char c = t_[j];
            if (c == '\\') {
                j += 2;
            } else if (c == comilla) {
                if (En(j + 1) != comilla) return j + 1;
                j += 2;
            } else {
                ++j;
            }
        }
        return Fin();
    }

    // Whether the literal that opens at i takes backslash escapes. PostgreSQL's U&'...' never
    // does, whatever the session says: psql reads it so, and the server (which rejects it
    // with standard_conforming_strings off) then fails that statement alone.
    bool LiteralConBarras(size_t i) const {
        if (r_.barraEscapa) return true;
        if (!r_.cadenaE) return false;
        const auto prefijo = [&](size_t k) { return k == 0 || !EsDeNombre(t_[k - 1]); };
        if (i >= 2 && t_[i - 1] == '&' && Mayuscula(t_[i - 2]) == 'U' && prefijo(i - 2)) return false;
        return (sesion_ && sesion_->barrasEnLiterales) ||
               (i > 0 && Mayuscula(t_[i - 1]) == 'E' && prefijo(i - 1));
    }

    size_t PasarLiteral(size_t i) const {
        return LiteralConBarras(i) ? PasarConBarras(i + 1, '\'') : PasarHasta(i + 1, '\'');
    }

    // A "--" comment (MySQL: followed by white space) or a MySQL "#" comment begins at i.
    bool ComentarioDeLinea(size_t i) const {
        if (t_[i] == '#') return r_.almohadilla;
        if (t_[i] != '-' || En(i + 1) != '-') return false;
        if (!r_.guionConBlanco) return true;
        return EsBlanco(En(i + 2));  // the end of the text counts as white space
    }

    // The line break that ends the line comment at i (it stays in the text), or the end.
    size_t FinDeLinea(size_t i) const {
        while (i < n_ && t_[i] != '\n' && t_[i] != '\r') ++i;
        if (i >= n_) tocoFin_ = true;
        return i;
    }

    // "/*!", MariaDB's "/*M!" or "/*+" at i: MySQL statement text, never a comment to drop.
    bool Ejecutable(size_t i) const {
        return t_[i] == '/' && En(i + 1) == '*' &&
               (En(i + 2) == '!' || En(i + 2) == '+' || (En(i + 2) == 'M' && En(i + 3) == '!'));
    }

    // Where the mark of the executable comment at i ends ("/*!", "/*M!" or "/*+" and the
    // version digits after it).
    size_t FinMarcaEjecutable(size_t i) const {
        size_t j = i + (En(i + 2) == 'M' ? 4 : 3);
        while (j < n_ && t_[j] >= '0' && t_[j] <= '9') ++j;
        if (j >= n_) tocoFin_ = true;
        return j;
    }

    // The line mariadb-dump writes first, "/*M!999999\- enable the sandbox mode */": a
    // command to the mysql client (no shell escapes from here on), never sent as SQL.
    bool LineaSandbox(size_t i, size_t& siguiente) const {
        constexpr std::string_view kSandbox = "/*M!999999\\- enable the sandbox mode */";
        if (!EstaEn(i, kSandbox)) return false;
        siguiente = FinDeLinea(i + kSandbox.size());
        return true;
    }

    // Position just past the block comment that opens at i.
    size_t PasarComentarioBloque(size_t i) const {
        int profundidad = 1;
        return PasarComentarioDesde(i + 2, profundidad);
    }

    // Position just past the end of a block comment whose text goes on at j, `profundidad`
    // comments deep (more than one only where comments nest); the depth left at the end of
    // the text when it does not close.
    size_t PasarComentarioDesde(size_t j, int& profundidad) const {
        if (!r_.anidados) {
            const size_t fin = t_.find("*/", j);
            if (fin == std::string_view::npos) return Fin();
            profundidad = 0;
            return fin + 2;
        }
        while (j < n_) {
            if (t_[j] == '*' && En(j + 1) == '/') {
                j += 2;
                if (--profundidad == 0) return j;
            } else if (t_[j] == '/' && En(j + 1) == '*') {
                j += 2;
                ++profundidad;
            } else {
                ++j;
            }
        }
        return Fin();
    }

    // Position just past the dollar quote that opens at i, or i + 1 when the dollar sign
    // opens none (a $1 parameter, a dollar inside a name).
    size_t PasarDolar(size_t i) const {
        if (i > 0 && EsDeNombre(t_[i - 1])) return i + 1;
        size_t j = i + 1;
        if (j >= n_) {
            Fin();
            return i + 1;
        }
        if (t_[j] != '$') {
            if (!EmpiezaNombre(t_[j])) return i + 1;
            while (j < n_ && t_[j] != '$' && EsDeNombre(t_[j])) ++j;
            if (j >= n_) tocoFin_ = true;
            if (j >= n_ || t_[j] != '$' || j - i > kEtiquetaMaxima) return i + 1;
        }
        const std::string_view etiqueta = t_.substr(i, j - i + 1);
        const size_t cierre = t_.find(etiqueta, j + 1);
        return cierre == std::string_view::npos ? Fin() : cierre + etiqueta.size();
    }

    size_t FinNombre(size_t i) const {
        while (i < n_ && EsDeNombre(t_[i])) ++i;
        if (i >= n_) tocoFin_ = true;
        return i;
    }

    // The word after the white space that follows `desde` (empty when none), and where it ends.
    std::string_view PalabraSiguiente(size_t desde, size_t& fin) const {
        size_t j = desde;
        while (j < n_ && EsBlanco(t_[j])) ++j;
        if (j >= n_) tocoFin_ = true;
        if (j >= n_ || !EmpiezaNombre(t_[j])) return {};
        fin = FinNombre(j);
        return t_.substr(j, fin - j);
    }

    // A line holding only GO (and blanks) begins at i; `siguiente` is its line break.
    bool LineaGo(size_t i, size_t& siguiente) const {
        if (Mayuscula(t_[i]) != 'G' || Mayuscula(En(i + 1)) != 'O') return false;
        size_t j = i + 2;
        while (j < n_ && t_[j] != '\n' && EsBlanco(t_[j])) ++j;
        if (j >= n_) tocoFin_ = true;
        if (j < n_ && t_[j] != '\n') return false;
        siguiente = j;
        return true;
    }

    // A line "DELIMITER xx" begins at i: xx becomes the separator when `aplicar`, and
    // `siguiente` is the line's end.
    bool LineaDelimiter(size_t i, size_t& siguiente, bool aplicar) {
        constexpr std::string_view kPalabra = "DELIMITER";
        if (Mayuscula(t_[i]) != 'D') return false;
        if (i + kPalabra.size() >= n_) tocoFin_ = true;
        if (!Es(t_.substr(i, kPalabra.size()), kPalabra)) return false;
        size_t j = i + kPalabra.size();
        if (j >= n_ || (t_[j] != ' ' && t_[j] != '\t')) return false;
        while (j < n_ && (t_[j] == ' ' || t_[j] == '\t')) ++j;
        size_t k = j;
        while (k < n_ && !EsBlanco(t_[k])) ++k;
        if (k >= n_) tocoFin_ = true;
        if (k == j || k - j > kTerminadorMaximo) return false;
        if (aplicar) PonerTerminador(t_.substr(j, k - j));
        siguiente = FinDeLinea(k);
        return true;
    }

    // A GO or DELIMITER line begins at i (after its leading blanks).
    bool LineaDirectiva(size_t i) {
        while (i < n_ && (t_[i] == ' ' || t_[i] == '\t')) ++i;
        if (i >= n_) {
            Fin();
            return false;
        }
        size_t siguiente = 0;
        return (r_.go && LineaGo(i, siguiente)) || (r_.delimiter && LineaDelimiter(i, siguiente, false));
    }

    // From i, past the white space, comments and directive lines before a statement's first
    // word; the position of that word, or the end of the text.
    size_t Preambulo(size_t i) {
        bool inicioLinea = i == 0 || t_[i - 1] == '\n';
        while (i < n_) {
            const char c = t_[i];
            if (EsBlanco(c)) {
                if (c == '\n') inicioLinea = true;
                ++i;
                continue;
            }
            size_t siguiente = 0;
            if (inicioLinea &&
                ((r_.go && LineaGo(i, siguiente)) || (r_.delimiter && LineaDelimiter(i, siguiente, true)) ||
                 (r_.delimiter && LineaSandbox(i, siguiente)))) {
                i = siguiente;
                continue;
            }
            if (ComentarioDeLinea(i)) {
                i = FinDeLinea(i);
                continue;
            }
            if (c == '/' && En(i + 1) == '*' && !Ejecutable(i)) {
                i = PasarComentarioBloque(i);
                inicioLinea = false;
                continue;
            }
            return i;
        }
        return Fin();
    }

    // The words of the statement [i, fin) for a look at what it sets: names, and literals
    // without their quotes; comments and blanks are passed over.
    std::vector<std::string_view> Palabras(size_t i, size_t fin, size_t maximo) const {
        std::vector<std::string_view> palabras;
        while (i < fin && palabras.size() < maximo) {
            const char c = t_[i];
            if (EsBlanco(c)) {
                ++i;
            } else if (c == '-' && i + 1 < fin && t_[i + 1] == '-') {
                i = FinDeLinea(i);
            } else if (c == '/' && i + 1 < fin && t_[i + 1] == '*') {
                i = PasarComentarioBloque(i);
            } else if (c == '\'' || c == '"') {
                const size_t cierre = std::min(PasarHasta(i + 1, c), fin);
                palabras.push_back(t_.substr(i + 1, cierre > i + 1 ? cierre - i - 2 : 0));
                i = cierre;
            } else if (EsDeNombre(c)) {
                const size_t f = std::min(FinNombre(i), fin);
                palabras.push_back(t_.substr(i, f - i));
                i = f;
            } else {
                palabras.push_back(t_.substr(i, 1));
                ++i;
            }
        }
        return palabras;
    }

    // A statement that changes PostgreSQL's standard_conforming_strings (SET [SESSION |
    // LOCAL] standard_conforming_strings {= | TO} value, RESET standard_conforming_strings,
    // RESET ALL): the literals of the statements after it follow the new rule, as psql's do,
    // which reads the setting back from the server after each statement.
    void AjusteDeSesion(size_t i, size_t fin) {
        if (!sesion_) return;
        const char primera = Mayuscula(t_[i]);
        if (primera != 'S' && primera != 'R') return;
        const std::vector<std::string_view> p = Palabras(i, fin, 6);
        if (p.size() < 2) return;
        constexpr std::string_view kNombre = "STANDARD_CONFORMING_STRINGS";
        if (Es(p[0], "RESET")) {
            if (p.size() == 2 && (Es(p[1], kNombre) || Es(p[1], "ALL")))
                sesion_->barrasEnLiterales = sesion_->barrasAlConectar;
            return;
        }
        if (!Es(p[0], "SET")) return;
        size_t k = 1;
        if (Es(p[k], "SESSION") || Es(p[k], "LOCAL")) ++k;
        if (p.size() != k + 3 || !Es(p[k], kNombre) || !(p[k + 1] == "=" || Es(p[k + 1], "TO"))) return;
        const std::string_view valor = p[k + 2];
        if (Es(valor, "OFF") || Es(valor, "FALSE") || Es(valor, "NO") || valor == "0")
            sesion_->barrasEnLiterales = true;
        else if (Es(valor, "ON") || Es(valor, "TRUE") || Es(valor, "YES") || valor == "1")
            sesion_->barrasEnLiterales = false;
        else if (Es(valor, "DEFAULT"))
            sesion_->barrasEnLiterales = sesion_->barrasAlConectar;
    }

    // "SET TERM xx" (or TERMINATOR) ended by the separator in force begins at i: xx becomes
    // the separator and `siguiente` is just past the old one.
    bool SetTerm(size_t i, size_t& siguiente) {
        size_t j = i;
        const std::string_view set = PalabraSiguiente(j, j);
        if (!Es(set, "SET") || j >= n_ || !EsBlanco(t_[j])) return false;
        const std::string_view term = PalabraSiguiente(j, j);
        if (!(Es(term, "TERM") || Es(term, "TERMINATOR")) || j >= n_ || !EsBlanco(t_[j])) return false;
        size_t fin = t_.find(term_, j);
        if (fin == std::string_view::npos) fin = Fin();
        while (j < fin && EsBlanco(t_[j])) ++j;
        size_t k = j;
        while (k < fin && !EsBlanco(t_[k])) ++k;
        if (k == j || k - j > kTerminadorMaximo) return false;
        siguiente = fin < n_ ? fin + term_.size() : n_;
        PonerTerminador(t_.substr(j, k - j));
        return true;
    }

    // A statement that begins with a double quote: its text (up to the closing quote, "" being
    // one quote) goes to `sentencia`. Returns the position just past the closing quote.
    size_t SentenciaEntreComillas(size_t comillaAbre, std::string& sentencia) const {
        size_t i = comillaAbre + 1;
        while (i < n_) {
            const size_t comilla = t_.find('"', i);
            if (comilla == std::string_view::npos) {  // never closed: runs to the end
                sentencia.append(t_.substr(i));
                i = Fin();
                break;
            }
            sentencia.append(t_.substr(i, comilla - i));
            if (En(comilla + 1) == '"') {  // "" stands for one quote
                sentencia.push_back('"');
                i = comilla + 2;
            } else {
                i = comilla + 1;  // the scan goes on right after the closing quote
                break;
            }
        }
        if (i >= n_) tocoFin_ = true;
        return i;
    }

    // The next token from j for the look at a statement's first words: a name, a quoted
    // name or literal, or one other character; comments are passed over, and so are the
    // marks of MySQL executable comments (their text is the statement's). Empty at the end.
    std::string_view Token(size_t& j) const {
        for (;;) {
            while (j < n_ && EsBlanco(t_[j])) ++j;
            if (j >= n_) {
                Fin();
                return {};
            }
            if (ComentarioDeLinea(j)) {
                j = FinDeLinea(j);
            } else if (t_[j] == '/' && En(j + 1) == '*') {
                if (r_.ejecutables && Ejecutable(j)) {
                    j = FinMarcaEjecutable(j);
                } else {
                    j = PasarComentarioBloque(j);
                }
            } else if (r_.ejecutables && t_[j] == '*' && En(j + 1) == '/') {
                j += 2;
            } else {
                break;
            }
        }
        const size_t inicio = j;
        const char c = t_[j];
        // Literals and quoted names are passed over as the scan of the statement passes them,
        // so that this look never reads further than that scan.
        if (EmpiezaNombre(c)) {
            j = FinNombre(j);
        } else if (c == '\'') {
            j = PasarLiteral(j);
        } else if (c == '"') {
            j = r_.barraEscapa ? PasarConBarras(j + 1, '"') : PasarHasta(j + 1, '"');
        } else if (c == '`' && r_.graves) {
            j = PasarHasta(j + 1, '`');
        } else {
            ++j;
        }
        return t_.substr(inicio, j - inicio);
    }

    // Past a MySQL DEFINER clause's value (= user[@host], or CURRENT_USER[()]).
    void PasarDefinidor(size_t& j) const {
        size_t k = j;
        std::string_view usuario = Token(k);
        if (usuario == "=") {
            j = k;
            usuario = Token(k);
        }
        j = k;
        std::string_view siguiente = Token(k);
        if (Es(usuario, "CURRENT_USER")) {
            if (siguiente == "(" && Token(k) == ")") j = k;
            return;
        }
        if (siguiente != "@") return;
        j = k;
        if (j < n_ && (t_[j] == '\'' || t_[j] == '"' || t_[j] == '`')) {
            Token(j);  // a quoted host
            return;
        }
        while (j < n_ && !EsBlanco(t_[j]) && t_[j] != '*' && t_[j] != '/') ++j;
        if (j >= n_) tocoFin_ = true;
    }

    // Whether the statement at i makes a routine whose body may hold semicolons: CREATE,
    // RECREATE or ALTER of a trigger, procedure, function, package or event (with OR
    // REPLACE, OR ALTER, TEMP, DEFINER=... between), EXECUTE BLOCK, BEGIN NOT ATOMIC.
    bool EsRutina(size_t i) const {
        switch (Mayuscula(t_[i])) {  // most statements tell at their first letter
            case 'A':
            case 'B':
            case 'C':
            case 'E':
            case 'R':
            case '/':
            case '-':
            case '#':
                break;
            default:
                return false;
        }
        size_t j = i;
        std::string_view palabra = Token(j);
        if (Es(palabra, "EXECUTE")) return Es(Token(j), "BLOCK");
        if (Es(palabra, "BEGIN")) return r_.beginNotAtomic && Es(Token(j), "NOT");
        if (!Es(palabra, "CREATE") && !Es(palabra, "RECREATE") && !Es(palabra, "ALTER")) return false;
        for (int k = 0; k < 16; ++k) {
            palabra = Token(j);
            if (Es(palabra, "OR") || Es(palabra, "REPLACE") || Es(palabra, "ALTER") || Es(palabra, "TEMP") ||
                Es(palabra, "TEMPORARY") || Es(palabra, "AGGREGATE") || Es(palabra, "CONSTRAINT") ||
                Es(palabra, "EDITIONABLE") || Es(palabra, "NONEDITIONABLE"))
                continue;
            if (Es(palabra, "DEFINER")) {
                PasarDefinidor(j);
                continue;
            }
            return Es(palabra, "TRIGGER") || Es(palabra, "PROCEDURE") || Es(palabra, "PROC") ||
                   Es(palabra, "FUNCTION") || Es(palabra, "PACKAGE") || Es(palabra, "EVENT");
        }
        return false;
    }

    // Whether `palabra` after END (ending at `fin`) makes END IF, END LOOP, END WHILE, END
    // REPEAT or END FOR, which close constructs of their own. Not when it begins a new
    // statement after a block's END, as Firebird writes them: IF (...), WHILE (...), FOR
    // SELECT, FOR EXECUTE.
    bool CierraLoSuyo(std::string_view palabra, size_t fin) const {
        const bool si = Es(palabra, "IF"), mientras = Es(palabra, "WHILE"), para = Es(palabra, "FOR");
        if (!si && !mientras && !para) return Es(palabra, "LOOP") || Es(palabra, "REPEAT");
        size_t j = fin;
        while (j < n_ && EsBlanco(t_[j])) ++j;
        if (j >= n_) tocoFin_ = true;
        if (j < n_ && t_[j] == '(') return false;
        size_t finOtra = fin;
        const std::string_view otra = PalabraSiguiente(fin, finOtra);
        return !(para && (Es(otra, "SELECT") || Es(otra, "EXECUTE")));
    }

    // The word that begins at i inside a routine statement, which may open or close a
    // block; returns the position past it (and past the word after END that belongs to it).
    size_t Palabra(size_t i, int& profundidad, bool& declarando) const {
        // The middle of a name, or a part of a qualified name (NEW.end), counts for nothing.
        if (i > 0 && (EsDeNombre(t_[i - 1]) || t_[i - 1] == '.')) return i + 1;
        const size_t fin = FinNombre(i);
        const std::string_view palabra = t_.substr(i, fin - i);
        if (palabra.size() < 3 || palabra.size() > 7) return fin;
        size_t finSiguiente = fin;
        if (Es(palabra, "BEGIN")) {
            const std::string_view siguiente = PalabraSiguiente(fin, finSiguiente);
            if (!(Es(siguiente, "TRANSACTION") || Es(siguiente, "TRAN") || Es(siguiente, "WORK") ||
                  Es(siguiente, "DISTRIBUTED"))) {
                ++profundidad;
                declarando = false;
            }
        } else if (Es(palabra, "CASE")) {
            ++profundidad;
        } else if (Es(palabra, "END")) {
            const std::string_view siguiente = PalabraSiguiente(fin, finSiguiente);
            if (r_.finesPropios && CierraLoSuyo(siguiente, finSiguiente)) return finSiguiente;
            if (profundidad > 0) --profundidad;
            if (Es(siguiente, "CASE")) return finSiguiente;  // END CASE closes the CASE statement
        } else if (Es(palabra, "DECLARE") && profundidad == 0) {
            // Declarations before a routine's body (Firebird, Oracle) end in semicolons.
            declarando = true;
        }
        return fin;
    }

    // Scans the ordinary statement that begins at i: `fin` is where its text ends and
    // `siguiente` where the scan goes on (past its separator).
    void Recorrer(size_t i, bool rutina, size_t& fin, size_t& siguiente) {
        // Under a separator of its own the separator always ends the statement: words need
        // no look (and a name such as END$$ must not swallow the separator $$).
        rutina = rutina && puntoYComa_;
        const bool hastaGo = rutina && r_.rutinaHastaGo;
        const char primero = term_[0];
        int profundidad = 0;
        int parentesis = 0;
        bool declarando = false;
        while (i < n_) {
            i = Corrientes(i, rutina);
            if (i >= n_) break;
            const char c = t_[i];
            if (c == primero && EstaEn(i, term_)) {
                if (!puntoYComa_ || (profundidad == 0 && parentesis == 0 && !declarando && !hastaGo)) {
                    fin = i;
                    siguiente = i + term_.size();
                    return;
                }
                ++i;
                continue;
            }
            switch (c) {
                case '\'':
                    i = PasarLiteral(i);
                    break;
                case '"':
                    i = r_.barraEscapa ? PasarConBarras(i + 1, '"') : PasarHasta(i + 1, '"');
                    break;
                case '`':
                    i = r_.graves ? PasarHasta(i + 1, '`') : i + 1;
                    break;
                case '[':
                    // A bracketed name (Access, SQL Server): [O'Brien] opens no literal.
                    i = r_.corchetes ? PasarHasta(i + 1, ']') : i + 1;
                    break;
                case '-':
                case '#':
                    i = ComentarioDeLinea(i) ? FinDeLinea(i) : i + 1;
                    break;
                case '/':
                    if (En(i + 1) != '*') {
                        ++i;
                    } else if (r_.ejecutables && Ejecutable(i)) {
                        i = FinMarcaEjecutable(i);  // its text is the statement's; "*/" is plain text
                    } else {
                        i = PasarComentarioBloque(i);
                    }
                    break;
                case '$':
                    i = r_.dolar ? PasarDolar(i) : i + 1;
                    break;
                case '(':
                    if (r_.parentesis) ++parentesis;
                    ++i;
                    break;
                case ')':
                    if (r_.parentesis && parentesis > 0) --parentesis;
                    ++i;
                    break;
                case '\n':
                    ++i;
                    if ((r_.go || r_.delimiter) && LineaDirectiva(i)) {
                        fin = i - 1;
                        if (fin > 0 && t_[fin - 1] == '\r') --fin;  // the CR of a CR LF goes too
                        siguiente = i;
                        return;
                    }
                    break;
                default:
                    i = rutina && EsLetra(c) ? Palabra(i, profundidad, declarando) : i + 1;
                    break;
            }
        }
        fin = Fin();
        siguiente = n_;
    }
};

// One line for the colourer, by the scan's own steps: what Separar does at a statement's
// start (Preambulo, a quoted statement, an empty statement, SET TERM) and what Recorrer does
// inside one, stopping where the line ends with what is left open kept in `e`. A rule added
// to those steps belongs here too; LexicoLineasTest compares the two readings on random texts
// made of the pieces it lists.
void Separador::Linea(EstadoLinea& e, std::vector<TramoLexico>& tramos) {
    if (e.terminador != term_) PonerTerminador(e.terminador);
    const auto tramo = [&](size_t desde, size_t hasta, ClaseLexica clase) {
        if (hasta > desde) tramos.push_back({desde, hasta - desde, clase});
    };
    size_t i = 0;
    bool cierraComillas = false;  // a quoted statement from the lines before ended here
    // What is open from the line before.
    if (e.dentro != EstadoLinea::Nada) {
        size_t j = n_;
        ClaseLexica clase = ClaseLexica::Literal;
        switch (e.dentro) {
            case EstadoLinea::Literal:
                j = PasarHasta(0, '\'');
                break;
            case EstadoLinea::LiteralBarras:
                j = PasarConBarras(0, '\'');
                break;
            case EstadoLinea::Nombre:
                j = PasarHasta(0, '"');
                clase = ClaseLexica::Nombre;
                break;
            case EstadoLinea::NombreBarras:
                j = PasarConBarras(0, '"');
                clase = ClaseLexica::Nombre;
                break;
            case EstadoLinea::Grave:
                j = PasarHasta(0, '`');
                clase = ClaseLexica::Nombre;
                break;
            case EstadoLinea::Corchete:
                j = PasarHasta(0, ']');
                clase = ClaseLexica::Nombre;
                break;
            case EstadoLinea::Comentario: {
                int profundidad = e.profundidad;
                j = PasarComentarioDesde(0, profundidad);
                e.profundidad = profundidad;
                clase = ClaseLexica::Comentario;
                break;
            }
            case EstadoLinea::Dolar: {
                const size_t cierre = t_.find(e.etiqueta);
                j = cierre == std::string_view::npos ? n_ : cierre + e.etiqueta.size();
                clase = ClaseLexica::Dolar;
                break;
            }
            case EstadoLinea::EntreComillas: {
                j = 0;
                for (;;) {
                    j = PasarHasta(j, '"');
                    if (j >= n_ || t_[j] != '"') break;
                    ++j;  // "" stands for one quote
                }
                clase = ClaseLexica::Nombre;
                break;
            }
            case EstadoLinea::Nada:
                break;
        }
        tramo(0, j, clase);
        if (j >= n_) return;  // still open
        cierraComillas = e.dentro == EstadoLinea::EntreComillas;
        e.dentro = EstadoLinea::Nada;
        e.profundidad = 0;
        e.etiqueta.clear();
        i = j;
    }
    // Opens a literal, name, comment or quote at i that ends at j; when it runs past the line,
    // what stays open goes to `e`.
    const auto abierto = [&](size_t desde, size_t hasta, ClaseLexica clase, EstadoLinea::Dentro dentro) {
        tramo(desde, hasta, clase);
        if (hasta >= n_) e.dentro = dentro;
        return hasta;
    };
    const auto comentarioBloque = [&](size_t desde) {
        int profundidad = 1;
        const size_t j = PasarComentarioDesde(desde + 2, profundidad);
        tramo(desde, j, ClaseLexica::Comentario);
        if (j >= n_ && profundidad > 0) {
            e.dentro = EstadoLinea::Comentario;
            e.profundidad = profundidad;
        }
        return j;
    };
    const auto dolar = [&](size_t desde) {
        const size_t j = PasarDolar(desde);
        if (j == desde + 1) return j;  // no quote: a parameter or part of a name
        size_t k = desde + 1;
        while (t_[k] != '$') ++k;
        const std::string_view etiqueta = t_.substr(desde, k - desde + 1);
        tramo(desde, j, ClaseLexica::Dolar);
        if (t_.find(etiqueta, k + 1) == std::string_view::npos) {
            e.dentro = EstadoLinea::Dolar;
            e.etiqueta = std::string(etiqueta);
        }
        return j;
    };
    bool inicioLinea = i == 0;
    // At the very first character of a piece (the text's start, or right after a separator):
    // only there a double quote opens a quoted statement.
    bool pieza = (e.principio && i == 0) || cierraComillas;
    e.principio = false;
    while (i < n_) {
        const char c = t_[i];
        if (pieza && c == '"') {
            size_t j = i + 1;
            for (;;) {
                j = PasarHasta(j, '"');
                if (j >= n_ || t_[j] != '"') break;
                ++j;
            }
            e.inicio = true;  // text right after the closing quote begins the next piece
            i = abierto(i, j, ClaseLexica::Nombre, EstadoLinea::EntreComillas);
            inicioLinea = false;
            continue;
        }
        pieza = false;
        // A directive line ends the statement it stands in (Recorrer) or is obeyed before the
        // next one (Preambulo).
        if (inicioLinea && (r_.go || r_.delimiter)) {
            if (EsBlanco(c) && c != '\n') {
                ++i;
                continue;
            }
            size_t siguiente = 0;
            if ((r_.go && LineaGo(i, siguiente)) || (r_.delimiter && LineaDelimiter(i, siguiente, true))) {
                tramo(i, siguiente, ClaseLexica::Directiva);
                e.terminador = term_;
                e.inicio = true;
                i = siguiente;
                inicioLinea = false;
                continue;
            }
        }
        inicioLinea = false;
        if (e.inicio) {
            if (EsBlanco(c)) {
                ++i;
                continue;
            }
            if (ComentarioDeLinea(i)) {
                const size_t fin = FinDeLinea(i);
                tramo(i, fin, ClaseLexica::Comentario);
                i = fin;
                continue;
            }
            if (c == '/' && En(i + 1) == '*' && !Ejecutable(i)) {
                i = comentarioBloque(i);
                continue;
            }
            if (t_.compare(i, term_.size(), term_) == 0) {
                i += term_.size();
                pieza = true;
                continue;
            }
            size_t siguiente = 0;
            if (r_.setTerm && SetTerm(i, siguiente)) {
                tramo(i, siguiente, ClaseLexica::Directiva);
                e.terminador = term_;
                i = siguiente;
                pieza = true;
                continue;
            }
            e.inicio = false;
        }
        i = Corrientes(i, false);
        if (i >= n_) break;
        const char d = t_[i];
        if (d == term_[0] && t_.compare(i, term_.size(), term_) == 0) {
            i += term_.size();
            e.inicio = true;
            pieza = true;
            continue;
        }
        switch (d) {
            case '\'':
                i = abierto(i, PasarLiteral(i), ClaseLexica::Literal,
                            LiteralConBarras(i) ? EstadoLinea::LiteralBarras : EstadoLinea::Literal);
                break;
            case '"':
                i = r_.barraEscapa
                        ? abierto(i, PasarConBarras(i + 1, '"'), ClaseLexica::Nombre,
                                  EstadoLinea::NombreBarras)
                        : abierto(i, PasarHasta(i + 1, '"'), ClaseLexica::Nombre, EstadoLinea::Nombre);
                break;
            case '`':
                i = r_.graves ? abierto(i, PasarHasta(i + 1, '`'), ClaseLexica::Nombre, EstadoLinea::Grave)
                              : i + 1;
                break;
            case '[':
                i = r_.corchetes
                        ? abierto(i, PasarHasta(i + 1, ']'), ClaseLexica::Nombre, EstadoLinea::Corchete)
                        : i + 1;
                break;
            case '-':
            case '#':
                if (ComentarioDeLinea(i)) {
                    const size_t fin = FinDeLinea(i);
                    tramo(i, fin, ClaseLexica::Comentario);
                    i = fin;
                } else {
                    ++i;
                }
                break;
            case '/':
                if (En(i + 1) != '*') {
                    ++i;
                } else if (r_.ejecutables && Ejecutable(i)) {
                    i += 3;
                } else {
                    i = comentarioBloque(i);
                }
                break;
            case '$':
                i = r_.dolar ? dolar(i) : i + 1;
                break;
            case '\n':
                ++i;
                inicioLinea = true;
                break;
            default:
                ++i;
                break;
        }
    }
}

}  // namespace

int LexicoLineas::Indice(std::vector<std::string>& tabla, const std::string& valor, int maximo) {
    for (size_t k = 0; k < tabla.size(); ++k)
        if (tabla[k] == valor) return static_cast<int>(k);
    if (static_cast<int>(tabla.size()) >= maximo) return 0;  // a table full: read as the first
    tabla.push_back(valor);
    return static_cast<int>(tabla.size() - 1);
}

// The state as an int: what is open (4 bits), whether a statement has begun (1), a block
// comment's depth (6), the dollar tag (10) and the separator (9), by their tables' indexes,
// and whether this is the text's start (1).
EstadoLinea LexicoLineas::Desempacar(int estado) const {
    EstadoLinea e;
    const unsigned v = static_cast<unsigned>(estado);
    e.dentro = static_cast<EstadoLinea::Dentro>(v & 0xF);
    e.inicio = ((v >> 4) & 1) == 0;
    e.profundidad = static_cast<int>((v >> 5) & 0x3F);
    const unsigned etiqueta = (v >> 11) & 0x3FF, terminador = (v >> 21) & 0x1FF;
    e.etiqueta = etiqueta < etiquetas_.size() ? etiquetas_[etiqueta] : std::string();
    e.terminador = terminador < terminadores_.size() ? terminadores_[terminador] : std::string(";");
    e.principio = ((v >> 30) & 1) == 0;
    return e;
}

int LexicoLineas::Empacar(const EstadoLinea& e) {
    const unsigned etiqueta = static_cast<unsigned>(Indice(etiquetas_, e.etiqueta, 1024));
    const unsigned terminador = static_cast<unsigned>(Indice(terminadores_, e.terminador, 512));
    const unsigned profundidad = static_cast<unsigned>(std::min(e.profundidad, 63));
    return static_cast<int>(static_cast<unsigned>(e.dentro) | (e.inicio ? 0u : 1u) << 4 | profundidad << 5 |
                            etiqueta << 11 | terminador << 21 | (e.principio ? 0u : 1u) << 30);
}

int LexicoLineas::Linea(std::string_view linea, int estado, std::vector<TramoLexico>& tramos) {
    EstadoLinea e = Desempacar(estado < 0 ? kInicio : estado);
    EstadoSesion sesion{barras_, barras_};
    Separador separador(linea, dialecto_, &sesion);
    separador.Linea(e, tramos);
    return Empacar(e);
}

std::vector<Sentencia> Sentencias(std::string_view texto, Dialecto dialecto) {
    return Separador(texto, dialecto, nullptr).Separar<Sentencia>();
}

std::vector<Sentencia> Sentencias(std::string_view texto, Dialecto dialecto, EstadoSesion& sesion) {
    return Separador(texto, dialecto, &sesion).Separar<Sentencia>();
}

std::vector<std::string> SepararSentencias(std::string_view texto, Dialecto dialecto) {
    return Separador(texto, dialecto, nullptr).Separar<std::string>();
}

std::vector<std::string> SepararSentencias(std::string_view texto, Dialecto dialecto, EstadoSesion& sesion) {
    return Separador(texto, dialecto, &sesion).Separar<std::string>();
}

void SeparadorPorPartes::Agregar(std::string_view pieza, std::vector<Sentencia>& listas) {
    pendiente_.append(pieza);
    if (sinAvance_ > 0 && pendiente_.size() < 2 * sinAvance_) return;
    Cortar(false, listas);
}

void SeparadorPorPartes::Terminar(std::vector<Sentencia>& listas) {
    Cortar(true, listas);
    pendiente_.clear();
    pendiente_.shrink_to_fit();
    inicio_ = 0;
}

void SeparadorPorPartes::Cortar(bool final, std::vector<Sentencia>& listas) {
    EstadoSesion sesion = sesion_;
    Separador separador(pendiente_, dialecto_, &sesion, inicio_, linea_, terminador_);
    Separador::Punto punto;
    punto.posicion = inicio_;
    if (!final) separador.Seguir(punto);
    std::vector<Sentencia> cortadas = separador.Separar<Sentencia>();
    const size_t enteras = final ? cortadas.size() : punto.sentencias;
    for (size_t k = 0; k < enteras; ++k) {
        Sentencia& s = cortadas[k];
        s.inicio += desplazamiento_;
        s.fin += desplazamiento_;
        listas.push_back(std::move(s));
    }
    if (final) {
        sesion_ = sesion;
        return;
    }
    if (punto.posicion <= inicio_) {  // no statement is whole yet
        sinAvance_ = pendiente_.size();
        return;
    }
    sinAvance_ = 0;
    sesion_ = punto.sesion;
    linea_ = punto.linea;
    terminador_ = punto.terminador;
    // The byte before the point stays, for what looks one character back.
    const size_t corte = punto.posicion - 1;
    pendiente_.erase(0, corte);
    desplazamiento_ += corte;
    inicio_ = 1;
    // A statement of many megabytes left its room behind: it goes back.
    if (pendiente_.capacity() > (size_t{64} << 20) && pendiente_.size() < pendiente_.capacity() / 4)
        pendiente_.shrink_to_fit();
}

bool SentenciaVacia(std::string_view sentencia) {
    for (char c : sentencia) {
        if (!EsBlanco(c)) return false;
    }
    return true;
}
