#include "execution/Ejecutor.h"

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

bool Ejecutor::Empezar(const std::vector<std::string>& lineas, bool abrir, Desenlace& desenlace) {
    consulta_.Close();
    consulta_.SQL.Clear();
    for (const std::string& linea : lineas) consulta_.SQL.Add(linea);
    fase_.store(Fase::Abriendo, std::memory_order_release);
    try {
        const Cronometro cronometro;
        if (abrir)
            consulta_.Open();
        else
            consulta_.ExecSQL();
        // A select's time is its open only, not the fill, and shows milliseconds.
        desenlace.tiempo = cronometro.Texto(abrir);
        desenlace.exito = true;
        return true;
    } catch (const std::exception& error) {
        desenlace.error = error.what();
        desenlace.cancelado = consulta_.CancelRequested();
        return false;
    }
}

Desenlace Ejecutor::Sentencia(const std::vector<std::string>& lineas) {
    Desenlace desenlace;
    if (Empezar(lineas, false, desenlace)) {
        // A statement that changes how the session reads literals counts for later scripts.
        std::string texto;
        for (std::size_t i = 0; i < lineas.size(); ++i) texto += (i ? "\n" : "") + lineas[i];
        EstadoSesion sesion;
        Partir(texto, sesion);
        Recordar(sesion);
    }
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

Desenlace Ejecutor::Seleccion(const std::vector<std::string>& lineas) {
    Desenlace desenlace;
    if (!Empezar(lineas, true, desenlace)) {
        fase_.store(Fase::Terminada, std::memory_order_release);
        return desenlace;
    }

    fase_.store(Fase::Llenando, std::memory_order_release);
    TablaResultados& tabla = desenlace.tabla;
    const int campos = consulta_.FieldCount();
    std::vector<ado::TField*> valores;
    for (int i = 0; i < campos; ++i) {
        tabla.AddColumn(MayusculasAscii(consulta_.Fields(i).DisplayName()), 100);
        valores.push_back(&consulta_.Fields(i));
    }
    // Without a field there is nothing to take a row's caption from.
    if (campos > 0) {
        try {
            std::size_t filas = 0;
            while (!consulta_.Eof()) {
                if (consulta_.CancelRequested()) {
                    desenlace.cancelado = true;
                    desenlace.error = ado::kCancelledText;
                    break;
                }
                tabla.AddRow(valores[0]->Text());
                for (std::size_t i = 1; i < valores.size(); ++i) tabla.AddSubItem(valores[i]->Text());
                filas_.store(++filas, std::memory_order_relaxed);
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
    EstadoSesion sesion;
    const std::vector<std::string> sentencias = Partir(texto, sesion);
    Recordar(sesion);
    sentencias_.store(static_cast<int>(sentencias.size()), std::memory_order_relaxed);
    fase_.store(Fase::Script, std::memory_order_release);
    for (std::size_t i = 0; i < sentencias.size(); ++i) {
        sentencia_.store(static_cast<int>(i + 1), std::memory_order_relaxed);
        consulta_.Close();
        consulta_.SQL.Clear();
        consulta_.SQL.Add(sentencias[i]);
        try {
            const Cronometro cronometro;
            consulta_.ExecSQL();
            tabla.AddRow("Consulta Ejecutada correctamente");
            tabla.AddSubItem("OK: " + cronometro.Texto(false));
        } catch (const std::exception& error) {
            tabla.AddRow("Error");
            tabla.AddSubItem(error.what());
            // A statement that ended by the cancel is the last one; a cancel that came after
            // a statement had finished stops the next one before it reaches the driver.
            if (consulta_.CancelRequested()) {
                desenlace.cancelado = true;
                break;
            }
        }
    }
    fase_.store(Fase::Terminada, std::memory_order_release);
    return desenlace;
}

}  // namespace ejecucion
