#pragma once

#include <QApplication>

#include "shared/Interfaz.h"

class InterfazQt : public interfaz::Manejador {
public:
    void ShowMessage(const std::string& text) override;
    void MostrarError(const std::string& text) override;
    interfaz::Cursor CursorActual() override;
    void PonerCursor(interfaz::Cursor cursor) override;
    void ProcessMessages() override;

private:
    interfaz::Cursor cursor_ = interfaz::Cursor::Default;
};

// The application object: an error that no handler caught is shown in a message box and
// the program goes on.
class AplicacionTrevanta : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};
