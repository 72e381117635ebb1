/*
 * Runs a task on a worker while a local event loop keeps the window painting. For that time an
 * application-wide event filter swallows input and turns Esc into the cancel callback, and a timer
 * drives the progress callback. The worker's completion quits the loop, and the work is then
 * waited for before returning.
 */
#include "app/ui/Espera.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include "execution/Trabajo.h"

namespace {

// Drops the user's input to every object of the program while installed; Esc calls back.
class FiltroEntrada : public QObject {
public:
    // Keeps a reference to the callback, not a copy, so the caller's options must outlive the
    // filter.
    explicit FiltroEntrada(const std::function<void()>& alCancelar) : alCancelar_(alCancelar) {}

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        switch (evento->type()) {
            case QEvent::KeyPress:
                // Auto-repeat is not told apart, so holding Esc can call alCancelar several times.
                if (static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Escape && alCancelar_) alCancelar_();
                return true;
            case QEvent::KeyRelease:
            case QEvent::ShortcutOverride:
            case QEvent::Shortcut:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonRelease:
            case QEvent::MouseButtonDblClick:
            case QEvent::MouseMove:
            case QEvent::NonClientAreaMouseButtonPress:
            case QEvent::NonClientAreaMouseButtonRelease:
            case QEvent::NonClientAreaMouseButtonDblClick:
            case QEvent::Wheel:
            case QEvent::ContextMenu:
            case QEvent::TouchBegin:
            case QEvent::TouchUpdate:
            case QEvent::TouchEnd:
            case QEvent::TabletPress:
            case QEvent::TabletRelease:
            case QEvent::TabletMove:
            case QEvent::DragEnter:
            case QEvent::DragMove:
            case QEvent::Drop:
            case QEvent::InputMethod:
                return true;
            // Painting, timers, resizing and queued calls pass through; the loop needs them to
            // redraw and to be ended.
            default:
                return QObject::eventFilter(objeto, evento);
        }
    }

private:
    const std::function<void()>& alCancelar_;
};

}  // namespace

void EsperarTrabajo(const std::function<void()>& tarea, const OpcionesEspera& opciones) {
    QEventLoop bucle;
    FiltroEntrada filtro(opciones.alCancelar);
    // Ties the filter to a scope, so it is removed even when an exception leaves the block.
    // Otherwise the application would keep a pointer to a destroyed filter.
    struct Instalado {
        QObject* filtro;
        explicit Instalado(QObject* f) : filtro(f) {
            QCoreApplication::instance()->installEventFilter(filtro);
        }
        ~Instalado() { QCoreApplication::instance()->removeEventFilter(filtro); }
    };
    QTimer reloj;
    reloj.setInterval(100);
    if (opciones.alAvanzar) QObject::connect(&reloj, &QTimer::timeout, opciones.alAvanzar);
    {
        const Instalado instalado(&filtro);
        reloj.start();
        // The worker wakes the loop when it is done; a wake-up sent before the loop runs
        // waits in the queue and ends it at once.
        Trabajo trabajo(
            tarea, [&bucle] { QMetaObject::invokeMethod(&bucle, &QEventLoop::quit, Qt::QueuedConnection); });
        // Skips the loop if the work has already ended. A quit still queued for bucle is then
        // discarded by Qt when bucle is destroyed.
        if (!trabajo.Terminado()) bucle.exec();
        reloj.stop();
        trabajo.Esperar();
    }
}
