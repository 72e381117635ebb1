#include "execution/Ejecutor.h"

#include <algorithm>
#include <charconv>

#include "execution/TiempoTranscurrido.h"
#include "sql/Efecto.h"
#include "sql/Separador.h"

namespace ejecucion {

namespace {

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
    std::vector<std::string> textos;
    for (::Sentencia& s : Partir(texto, sesion)) textos.push_back(std::move(s.texto));
    return textos;
}

Dialecto Ejecutor::DialectoDeLaConexion(EstadoSesion& sesion) const {
    const ado::TADOConnection* conexion = consulta_.Connection();
    if (!conexion) return Dialecto::Generico;
    sesion = EstadoSesion{conexion->BackslashEscapes, conexion->BackslashEscapesAtConnect()};
    return DialectoDeMotor(conexion->DbmsName());
}

std::vector<::Sentencia> Ejecutor::Partir(std::string_view texto, EstadoSesion& sesion) const {
    const Dialecto dialecto = DialectoDeLaConexion(sesion);
    std::vector<::Sentencia> sentencias = Sentencias(texto, dialecto, sesion);
    std::erase_if(sentencias, [](const ::Sentencia& s) { return SentenciaVacia(s.texto); });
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
        if (!desenlace.cancelado) desenlace.fallida = 0;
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
    const Cronometro llenado;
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
            // A row the failure cut part-way (a full scratch disk under a big result) goes;
            // the rows before it stay.
            tabla.DescartarSinPublicar();
            desenlace.llenadoFallido = true;
            desenlace.error = error.what();
        }
    }
    desenlace.llenado = llenado.Transcurrido();
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

void Ejecutor::ColumnasScript(TablaResultados& tabla) {
    tabla.AddColumn("Resultado", 200);
    tabla.AddColumn("Mensaje", 800);
    // Which statement each row is about: the line it starts on and its first line.
    tabla.AddColumn("Sentencia", 400);
}

Ejecutor::Tras Ejecutor::CorrerSentencia(const ::Sentencia& sentencia, std::size_t indice,
                                         Desenlace& desenlace, std::string& fila) {
    TablaResultados& tabla = desenlace.tabla;
    consulta_.Close();
    consulta_.SQL.Clear();
    consulta_.SQL.Add(sentencia.texto);
    try {
        const Cronometro cronometro;
        consulta_.ExecSQL();
        ++desenlace.sentencias;
        tabla.AddRow("Consulta Ejecutada correctamente");
        fila.assign("OK: ");
        fila += cronometro.Texto(false);
        tabla.AddSubItem(fila);
        TextoSentencia(sentencia.linea, sentencia.texto, fila);
        tabla.AddSubItem(fila);
    } catch (const std::exception& error) {
        ++desenlace.sentencias;
        ++desenlace.errores;
        tabla.AddRow("Error");
        tabla.AddSubItem(error.what());
        TextoSentencia(sentencia.linea, sentencia.texto, fila);
        tabla.AddSubItem(fila);
        // A statement that ended by the cancel is the last one; a cancel that came after
        // a statement had finished stops the next one before it reaches the driver.
        if (consulta_.CancelRequested()) {
            desenlace.cancelado = true;
            return Tras::Cancelado;
        }
        if (desenlace.fallida < 0) {
            desenlace.fallida = static_cast<int>(indice);
            desenlace.error = error.what();
        }
        // The connection was lost: the statements left would run on another session,
        // without what this one had set up (its transaction, variables, temporary tables).
        // They are listed, not run.
        if (consulta_.ConnectionLost()) return Tras::SinConexion;
    }
    return Tras::Seguir;
}

void Ejecutor::NoEjecutada(const ::Sentencia& sentencia, Desenlace& desenlace, std::string& fila) {
    ++desenlace.noEjecutadas;
    desenlace.tabla.AddRow(kNoEjecutada);
    desenlace.tabla.AddSubItem("No se ejecutó: se perdió la conexión con el servidor.");
    TextoSentencia(sentencia.linea, sentencia.texto, fila);
    desenlace.tabla.AddSubItem(fila);
}

Desenlace Ejecutor::Script(std::string_view texto) {
    Desenlace desenlace;
    desenlace.exito = true;
    ColumnasScript(desenlace.tabla);
    EstadoSesion sesion;
    partidas_ = Partir(texto, sesion);
    const std::vector<::Sentencia>& sentencias = partidas_;
    Recordar(sesion);
    sentencias_.store(static_cast<int>(sentencias.size()), std::memory_order_relaxed);
    fase_.store(Fase::Script, std::memory_order_release);
    std::string fila;  // a row's texts, written here before they go to the table
    for (std::size_t i = 0; i < sentencias.size(); ++i) {
        sentencia_.store(static_cast<int>(i + 1), std::memory_order_relaxed);
        const Tras tras = CorrerSentencia(sentencias[i], i, desenlace, fila);
        if (tras == Tras::Cancelado) break;
        if (tras == Tras::SinConexion) {
            for (std::size_t j = i + 1; j < sentencias.size(); ++j)
                NoEjecutada(sentencias[j], desenlace, fila);
            break;
        }
    }
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

Desenlace Ejecutor::Script(FuenteGuion& fuente) {
    Desenlace desenlace;
    desenlace.exito = true;
    ColumnasScript(desenlace.tabla);
    partidas_.clear();
    EstadoSesion sesion;
    const Dialecto dialecto = DialectoDeLaConexion(sesion);
    SeparadorPorPartes separador(dialecto, sesion);
    fase_.store(Fase::Archivo, std::memory_order_release);
    std::vector<::Sentencia> listas;  // the statements the last piece ended
    std::string pieza, fila;
    std::size_t indice = 0;
    bool sinConexion = false, terminado = false;
    while (!terminado) {
        listas.clear();
        try {
            if (fuente.Leer(pieza)) {
                separador.Agregar(pieza, listas);
            } else {
                separador.Terminar(listas);
                terminado = true;
            }
        } catch (const std::exception& error) {
            desenlace.errorLectura = error.what();
            ++desenlace.errores;
            desenlace.tabla.AddRow("Error");
            desenlace.tabla.AddSubItem(desenlace.errorLectura);
            desenlace.tabla.AddSubItem("");
            if (desenlace.fallida < 0) desenlace.error = desenlace.errorLectura;
            break;
        }
        totales_.store(fuente.Total(), std::memory_order_relaxed);
        leidos_.store(fuente.Leidos(), std::memory_order_relaxed);
        for (const ::Sentencia& sentencia : listas) {
            if (SentenciaVacia(sentencia.texto)) continue;
            corridas_.store(indice + 1, std::memory_order_relaxed);
            // Its first words tell (a look through a whole dump's rows would cost a pass more).
            constexpr std::size_t kInicio = 256;
            if (!desenlace.cambiaEsquema)
                desenlace.cambiaEsquema = CambiaEsquema(std::string_view(sentencia.texto).substr(0, kInicio));
            if (sinConexion) {
                NoEjecutada(sentencia, desenlace, fila);
                ++indice;
                continue;
            }
            const Tras tras = CorrerSentencia(sentencia, indice++, desenlace, fila);
            if (tras == Tras::Cancelado) {
                terminado = true;
                break;
            }
            sinConexion = tras == Tras::SinConexion;
        }
        // A cancel while no statement ran (a piece of a long comment or literal, the file
        // being looked through, the statements listed after a lost connection) stops the
        // reading; otherwise the next statement stops on it.
        const bool ninguna = std::all_of(listas.begin(), listas.end(),
                                         [](const ::Sentencia& s) { return SentenciaVacia(s.texto); });
        if (!terminado && (ninguna || sinConexion) && consulta_.CancelRequested()) {
            desenlace.cancelado = true;
            ++desenlace.errores;
            desenlace.tabla.AddRow("Error");
            desenlace.tabla.AddSubItem(ado::kCancelledText);
            desenlace.tabla.AddSubItem("");
            break;
        }
    }
    // The session's reading of literals as the statements given so far left it.
    Recordar(separador.Sesion());
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

Desenlace Ejecutor::SentenciaOSeleccion(const std::string& sentencia, bool& sinFilas) {
    bool filas = false;
    Desenlace desenlace = Seleccion({sentencia}, Modo::EjecutarOAbrir, filas);
    sinFilas = desenlace.exito ? !filas : !DevuelveFilas(sentencia);
    return desenlace;
}

}  // namespace ejecucion
