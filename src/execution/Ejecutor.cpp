#include "execution/Ejecutor.h"

#include <charconv>

#include "execution/Separador.h"
#include "execution/TiempoTranscurrido.h"

namespace ejecucion {

namespace {

// Only the plain letters a to z are upper-cased; accented letters stay as they are.
std::string MayusculasAscii(std::string texto) {
    for (char& c : texto)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return texto;
}

// The line of the text (counted from 1) where each statement starts. A statement is the
// text's own characters, so it is looked for after the end of the one before; a quoted
// statement (its doubled quotes made single) is found by its first line, and failing that
// it is taken to start at the next text after the statement before.
std::vector<int> LineasDeInicio(std::string_view texto, const std::vector<std::string>& sentencias) {
    std::vector<int> lineas;
    lineas.reserve(sentencias.size());
    std::size_t desde = 0;
    std::size_t contadoHasta = 0;
    int linea = 1;
    for (const std::string& sentencia : sentencias) {
        std::size_t donde = texto.find(sentencia, desde);
        std::size_t largo = sentencia.size();
        if (donde == std::string_view::npos) {
            const std::string_view primera =
                std::string_view(sentencia).substr(0, sentencia.find_first_of("\r\n"));
            donde = primera.empty() ? std::string_view::npos : texto.find(primera, desde);
            largo = primera.size();
        }
        if (donde == std::string_view::npos) {
            donde = texto.find_first_not_of(" \t\r\n;", desde);
            if (donde == std::string_view::npos) donde = texto.size();
            largo = 0;
        }
        for (; contadoHasta < donde; ++contadoHasta)
            if (texto[contadoHasta] == '\n') ++linea;
        lineas.push_back(linea);
        desde = donde + largo;
    }
    return lineas;
}

// "<line>: <the statement's first line>", cut to 200 characters (not bytes: a UTF-8
// character is never split), written over `texto` (one buffer for every row of a script).
void TextoSentencia(int linea, std::string_view sentencia, std::string& texto) {
    constexpr std::size_t kCaracteres = 200;
    std::size_t finLinea = 0;
    while (finLinea < sentencia.size() && sentencia[finLinea] != '\n' && sentencia[finLinea] != '\r')
        ++finLinea;
    const std::string_view primera = sentencia.substr(0, finLinea);
    // A line of no more bytes than that has no more characters either.
    std::size_t corte = primera.size();
    if (primera.size() > kCaracteres) {
        std::size_t caracteres = 0;
        for (corte = 0; corte < primera.size(); ++corte) {
            if ((static_cast<unsigned char>(primera[corte]) & 0xC0) == 0x80) continue;  // inside a character
            if (caracteres == kCaracteres) break;
            ++caracteres;
        }
    }
    char numero[16];
    const auto escrito = std::to_chars(numero, numero + sizeof numero, linea);
    texto.assign(numero, escrito.ptr);
    texto += ": ";
    texto.append(primera.substr(0, corte));
    if (corte < primera.size()) texto += "\u2026";
}

}  // namespace

Ejecutor::Ejecutor(ado::TADOQuery& consulta) : consulta_(consulta) {
    consulta_.ResetCancel();
}

void Ejecutor::Cancelar() noexcept {
    consulta_.Cancel();
}

bool Ejecutor::PuedeCancelar() const {
    return consulta_.CanCancel();
}

std::vector<std::string> Ejecutor::Partir(std::string_view texto) const {
    EstadoSesion sesion;
    return Partir(texto, sesion);
}

std::vector<std::string> Ejecutor::Partir(std::string_view texto, EstadoSesion& sesion) const {
    const ado::TADOConnection* conexion = consulta_.Connection();
    const Dialecto dialecto = conexion ? DialectoDeMotor(conexion->DbmsName()) : Dialecto::Generico;
    if (conexion) sesion = EstadoSesion{conexion->BackslashEscapes, conexion->BackslashEscapesAtConnect()};
    std::vector<std::string> sentencias = SepararSentencias(texto, dialecto, sesion);
    std::erase_if(sentencias, [](const std::string& s) { return SentenciaVacia(s); });
    return sentencias;
}

void Ejecutor::Recordar(const EstadoSesion& sesion) {
    if (ado::TADOConnection* conexion = consulta_.Connection())
        conexion->BackslashEscapes = sesion.barrasEnLiterales;
}

bool Ejecutor::Empezar(const std::vector<std::string>& lineas, Modo modo, Desenlace& desenlace, bool& filas) {
    consulta_.Close();
    consulta_.SQL.Clear();
    for (const std::string& linea : lineas) consulta_.SQL.Add(linea);
    fase_.store(Fase::Abriendo, std::memory_order_release);
    filas = false;
    try {
        const Cronometro cronometro;
        switch (modo) {
            case Modo::Ejecutar:
                consulta_.ExecSQL();
                break;
            case Modo::Abrir:
                consulta_.Open();
                filas = true;
                break;
            case Modo::EjecutarOAbrir:
                filas = consulta_.ExecuteOrOpen();
                break;
        }
        // A select's time is its open only, not the fill, and shows milliseconds.
        desenlace.tiempo = cronometro.Texto(filas);
        desenlace.exito = true;
        return true;
    } catch (const std::exception& error) {
        desenlace.error = error.what();
        desenlace.cancelado = consulta_.CancelRequested();
        return false;
    }
}

void Ejecutor::TrasSentencia(const std::vector<std::string>& lineas, Desenlace& desenlace) {
    desenlace.filasAfectadas = consulta_.RowsAffected();
    // A statement that changes how the session reads literals counts for later scripts.
    std::string texto;
    for (std::size_t i = 0; i < lineas.size(); ++i) texto += (i ? "\n" : "") + lineas[i];
    EstadoSesion sesion;
    Partir(texto, sesion);
    Recordar(sesion);
}

Desenlace Ejecutor::Sentencia(const std::vector<std::string>& lineas) {
    Desenlace desenlace;
    bool filas = false;
    if (Empezar(lineas, Modo::Ejecutar, desenlace, filas)) TrasSentencia(lineas, desenlace);
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

Desenlace Ejecutor::Seleccion(const std::vector<std::string>& lineas) {
    bool filas = true;
    return Seleccion(lineas, Modo::Abrir, filas);
}

Desenlace Ejecutor::Seleccion(const std::vector<std::string>& lineas, Modo modo, bool& filas) {
    Desenlace desenlace;
    if (!Empezar(lineas, modo, desenlace, filas)) {
        fase_.store(Fase::Terminada, std::memory_order_release);
        return desenlace;
    }
    if (!filas) {
        TrasSentencia(lineas, desenlace);
        fase_.store(Fase::Terminada, std::memory_order_release);
        return desenlace;
    }

    TablaResultados& tabla = destino_ ? *destino_ : desenlace.tabla;
    tabla.ClearColumns();
    tabla.ClearRows();
    const int campos = consulta_.FieldCount();
    std::vector<ado::TField*> valores;
    for (int i = 0; i < campos; ++i) {
        tabla.AddColumn(MayusculasAscii(consulta_.Fields(i).DisplayName()), 100);
        valores.push_back(&consulta_.Fields(i));
    }
    // The columns are set before the phase says so: a reader reads them once it sees it.
    fase_.store(Fase::Llenando, std::memory_order_release);
    // Without a field there is nothing to take a row's caption from.
    if (campos > 0) {
        try {
            std::size_t filas = 0;
            std::size_t siguienteAviso = primerAviso_;
            constexpr std::size_t kUltimoAviso = std::size_t{1} << 16;
            while (!consulta_.Eof()) {
                if (consulta_.CancelRequested()) {
                    desenlace.cancelado = true;
                    desenlace.error = ado::kCancelledText;
                    break;
                }
                tabla.AddRow(valores[0]->Text(), valores[0]->IsNull());
                for (std::size_t i = 1; i < valores.size(); ++i)
                    tabla.AddSubItem(valores[i]->Text(), valores[i]->IsNull());
                tabla.Publicar();
                filas_.store(++filas, std::memory_order_relaxed);
                if (filas == siguienteAviso && siguienteAviso <= kUltimoAviso) {
                    siguienteAviso *= 2;
                    if (aviso_) aviso_(filas);
                }
                consulta_.Next();
            }
        } catch (const std::exception& error) {
            desenlace.llenadoFallido = true;
            desenlace.error = error.what();
        }
    }
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

Desenlace Ejecutor::Script(std::string_view texto) {
    Desenlace desenlace;
    desenlace.exito = true;
    TablaResultados& tabla = desenlace.tabla;
    tabla.AddColumn("Resultado", 200);
    tabla.AddColumn("Mensaje", 800);
    // Which statement each row is about: the editor line it starts on and its first line.
    tabla.AddColumn("Sentencia", 400);
    EstadoSesion sesion;
    const std::vector<std::string> sentencias = Partir(texto, sesion);
    Recordar(sesion);
    const std::vector<int> lineas = LineasDeInicio(texto, sentencias);
    sentencias_.store(static_cast<int>(sentencias.size()), std::memory_order_relaxed);
    fase_.store(Fase::Script, std::memory_order_release);
    std::string fila;  // a row's texts, written here before they go to the table
    for (std::size_t i = 0; i < sentencias.size(); ++i) {
        sentencia_.store(static_cast<int>(i + 1), std::memory_order_relaxed);
        consulta_.Close();
        consulta_.SQL.Clear();
        consulta_.SQL.Add(sentencias[i]);
        try {
            const Cronometro cronometro;
            consulta_.ExecSQL();
            ++desenlace.sentencias;
            tabla.AddRow("Consulta Ejecutada correctamente");
            fila.assign("OK: ");
            fila += cronometro.Texto(false);
            tabla.AddSubItem(fila);
            TextoSentencia(lineas[i], sentencias[i], fila);
            tabla.AddSubItem(fila);
        } catch (const std::exception& error) {
            ++desenlace.sentencias;
            ++desenlace.errores;
            tabla.AddRow("Error");
            tabla.AddSubItem(error.what());
            TextoSentencia(lineas[i], sentencias[i], fila);
            tabla.AddSubItem(fila);
            // A statement that ended by the cancel is the last one; a cancel that came after
            // a statement had finished stops the next one before it reaches the driver.
            if (consulta_.CancelRequested()) {
                desenlace.cancelado = true;
                break;
            }
            // The connection was lost: the statements left would run on another session,
            // without what this one had set up (its transaction, variables, temporary tables).
            // They are listed, not run.
            if (consulta_.ConnectionLost()) {
                for (std::size_t j = i + 1; j < sentencias.size(); ++j) {
                    ++desenlace.noEjecutadas;
                    tabla.AddRow(kNoEjecutada);
                    tabla.AddSubItem("No se ejecutó: se perdió la conexión con el servidor.");
                    TextoSentencia(lineas[j], sentencias[j], fila);
                    tabla.AddSubItem(fila);
                }
                break;
            }
        }
    }
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

namespace {

bool Letra(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

std::string Mayusculas(std::string_view palabra) {
    std::string m(palabra);
    for (char& c : m)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return m;
}

}  // namespace

// Whether `palabra` (upper case) stands in `s` from `desde` on as a word of its own.
bool TienePalabra(std::string_view s, size_t desde, std::string_view palabra) {
    const size_t n = palabra.size();
    for (size_t k = desde; k + n <= s.size(); ++k) {
        if ((k == 0 || !Letra(s[k - 1])) && (k + n == s.size() || !Letra(s[k + n])) &&
            Mayusculas(s.substr(k, n)) == palabra)
            return true;
    }
    return false;
}

bool DevuelveFilas(std::string_view s) {
    size_t i = 0;
    const size_t n = s.size();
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
    size_t j = i;
    while (j < n && Letra(s[j])) ++j;
    const std::string primera = Mayusculas(s.substr(i, j - i));
    // INSERT / UPDATE / DELETE ... RETURNING
    if (TienePalabra(s, j, "RETURNING")) return true;
    // WITH ... INSERT / UPDATE / DELETE changes rows and gives none.
    if (primera == "WITH")
        return !(TienePalabra(s, j, "INSERT") || TienePalabra(s, j, "UPDATE") ||
                 TienePalabra(s, j, "DELETE") || TienePalabra(s, j, "MERGE"));
    // PRAGMA name = value sets, and gives no rows.
    if (primera == "PRAGMA") return s.find('=', j) == std::string_view::npos;
    for (const char* p :
         {"SELECT", "VALUES", "SHOW", "EXPLAIN", "DESCRIBE", "DESC", "TABLE", "CALL", "EXEC", "EXECUTE"})
        if (primera == p) return true;
    return false;
}

Desenlace Ejecutor::SentenciaOSeleccion(const std::string& sentencia, bool& sinFilas) {
    bool filas = false;
    Desenlace desenlace = Seleccion({sentencia}, Modo::EjecutarOAbrir, filas);
    sinFilas = desenlace.exito ? !filas : !DevuelveFilas(sentencia);
    return desenlace;
}

}  // namespace ejecucion
