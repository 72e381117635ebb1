// What the program's logic needs of the user-interface toolkit beyond its own window:
// message boxes, the mouse cursor, one pass of the pending window messages. The window
// installs the toolkit's version at start; tests install their own.
#pragma once

#include <string>

namespace interfaz {

// Mouse cursors, as the toolkit numbers them.
enum class Cursor { Default, Arrow, HourGlass };

class Manejador {
public:
    virtual ~Manejador() = default;
    // A modal box with the text and one OK button.
    virtual void ShowMessage(const std::string& text) = 0;
    // A modal box of the error kind (caption "Error", error icon) with one OK button.
    virtual void MostrarError(const std::string& text) = 0;
    virtual Cursor CursorActual() = 0;
    virtual void PonerCursor(Cursor cursor) = 0;
    // Handles the window messages already queued, once.
    virtual void ProcessMessages() = 0;
};

// The installed handler; without one, messages go to standard error and the cursor
// and message calls do nothing.
Manejador& Actual();
// Installs a handler (nullptr restores the plain one); returns the previous one.
Manejador* Instalar(Manejador* manejador);

// Shows the hourglass for its lifetime and puts back the cursor it found, on every road.
class CursorEspera {
public:
    CursorEspera() : previo_(Actual().CursorActual()) { Actual().PonerCursor(Cursor::HourGlass); }
    ~CursorEspera() { Actual().PonerCursor(previo_); }
    CursorEspera(const CursorEspera&) = delete;
    CursorEspera& operator=(const CursorEspera&) = delete;

private:
    Cursor previo_;
};

}  // namespace interfaz
