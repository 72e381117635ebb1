/*
 * Keeps one process-wide pointer to the current handler, starting at a console fallback, so a
 * caller of Actual always gets a usable object.
 */
#include "shared/Interfaz.h"

#include <iostream>

namespace interfaz {
namespace {

class Consola : public Manejador {
public:
    void ShowMessage(const std::string& text) override { std::cerr << text << '\n'; }
    void MostrarError(const std::string& text) override { std::cerr << "Error: " << text << '\n'; }
    Cursor CursorActual() override { return cursor_; }
    void PonerCursor(Cursor cursor) override { cursor_ = cursor; }
    void ProcessMessages() override {}

private:
    Cursor cursor_ = Cursor::Default;
};

Consola consola;
Manejador* actual = &consola;

}  // namespace

Manejador& Actual() {
    return *actual;
}

// Ownership stays with the caller; the returned pointer may be the static console, which must not
// be deleted.
Manejador* Instalar(Manejador* manejador) {
    Manejador* previo = actual;
    actual = manejador ? manejador : &consola;
    return previo;
}

}  // namespace interfaz
