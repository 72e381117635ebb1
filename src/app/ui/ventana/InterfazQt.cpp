// The toolkit's message boxes, cursor and message loop, for the program's logic.
#include "app/ui/ventana/InterfazQt.h"

#include <QApplication>
#include <QMessageBox>

#include "shared/Interfaz.h"

void InterfazQt::ShowMessage(const std::string& text) {
    QMessageBox caja(QMessageBox::NoIcon, QStringLiteral("Trevanta"), QString::fromStdString(text),
                     QMessageBox::Ok, QApplication::activeWindow());
    caja.setTextFormat(Qt::PlainText);  // a driver's text is shown as it stands, never as markup
    caja.exec();
}

void InterfazQt::MostrarError(const std::string& text) {
    // Lines of an error text may be ended by a lone carriage return; the box breaks lines
    // at line feeds.
    QString texto = QString::fromStdString(text);
    texto.replace("\r\n", "\n").replace('\r', '\n');
    QMessageBox caja(QMessageBox::Critical, "Error", texto, QMessageBox::Ok, QApplication::activeWindow());
    caja.setTextFormat(Qt::PlainText);
    caja.exec();
}

interfaz::Cursor InterfazQt::CursorActual() {
    return cursor_;
}

void InterfazQt::PonerCursor(interfaz::Cursor cursor) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (cursor == interfaz::Cursor::HourGlass)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (cursor == interfaz::Cursor::Arrow)
        QApplication::setOverrideCursor(Qt::ArrowCursor);
    cursor_ = cursor;
}

void InterfazQt::ProcessMessages() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

bool AplicacionTrevanta::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        interfaz::Actual().ShowMessage(error.what());
    } catch (...) {
        interfaz::Actual().ShowMessage("Error desconocido.");
    }
    return false;
}
