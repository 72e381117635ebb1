// Test helper shared by every test folder: a recorder of what the program would show (message
// boxes, error boxes, cursor changes) instead of showing it.
#pragma once

#include <string>
#include <vector>

#include "shared/Interfaz.h"

namespace comun {

// Records every message, error and cursor change. `registro`, when given, receives one line
// per event too (to check the order of events against other logs). Install it with
// interfaz::Instalar, or use InstalarMensajes.
class RegistroMensajes : public interfaz::Manejador {
public:
    explicit RegistroMensajes(std::vector<std::string>* registro = nullptr) : registro_(registro) {}

    void ShowMessage(const std::string& text) override {
        mensajes.push_back(text);
        Anotar("message " + text);
    }
    void MostrarError(const std::string& text) override {
        errores.push_back(text);
        Anotar("error " + text);
    }
    interfaz::Cursor CursorActual() override { return cursor; }
    void PonerCursor(interfaz::Cursor c) override {
        cursor = c;
        cursores.push_back(c);
        Anotar(c == interfaz::Cursor::HourGlass ? "cursor HourGlass"
               : c == interfaz::Cursor::Arrow   ? "cursor Arrow"
                                                : "cursor Default");
    }
    void ProcessMessages() override {}

    std::vector<std::string> mensajes;
    std::vector<std::string> errores;
    interfaz::Cursor cursor = interfaz::Cursor::Default;
    std::vector<interfaz::Cursor> cursores;

private:
    void Anotar(const std::string& linea) {
        if (registro_) registro_->push_back(linea);
    }
    std::vector<std::string>* registro_;
};

// A recorder installed for its lifetime; the handler before it comes back at the end.
class InstalarMensajes : public RegistroMensajes {
public:
    explicit InstalarMensajes(std::vector<std::string>* registro = nullptr) : RegistroMensajes(registro) {
        previo_ = interfaz::Instalar(this);
    }
    ~InstalarMensajes() override { interfaz::Instalar(previo_); }
    InstalarMensajes(const InstalarMensajes&) = delete;
    InstalarMensajes& operator=(const InstalarMensajes&) = delete;

private:
    interfaz::Manejador* previo_ = nullptr;
};

}  // namespace comun
