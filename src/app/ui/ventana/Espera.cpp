#include "app/ui/ventana/Espera.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>
#include <QWidget>

#include "execution/Trabajo.h"

namespace {

// Drops the user's input to every object of the program while installed, but for the one
// left open; Esc calls back.
class FiltroEntrada : public QObject {
public:
    FiltroEntrada(const std::function<void()>& alCancelar, QWidget* abierto)
        : alCancelar_(alCancelar), abierto_(abierto) {}

    bool eventFilter(QObject* objeto, QEvent* evento) override {
        if (!Entrada(evento->type())) return QObject::eventFilter(objeto, evento);
        // With a widget left open, input reaches the widgets through their window: the window
        // lets it pass, and it is sorted out when it reaches a widget.
        if (abierto_ && objeto->isWindowType()) return false;
        if (evento->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(evento)->key() == Qt::Key_Escape) {
            if (alCancelar_) alCancelar_();
            return true;
        }
        return !DelAbierto(objeto);
    }

private:
    bool DelAbierto(const QObject* objeto) const {
        if (!abierto_) return false;
        for (; objeto; objeto = objeto->parent())
            if (objeto == abierto_) return true;
        return false;
    }

    static bool Entrada(QEvent::Type tipo) {
        switch (tipo) {
            case QEvent::KeyPress:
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
            default:
                return false;
        }
    }

    const std::function<void()>& alCancelar_;
    QWidget* abierto_;
};

}  // namespace

void EsperarTrabajo(const std::function<void()>& tarea, const OpcionesEspera& opciones) {
    QEventLoop bucle;
    // The worker wakes the loop when it is done; a wake-up sent before the loop runs waits
    // in the queue and ends it at once. The task starts first: the worker takes it up while
    // the window makes ready to wait.
    Despertador propio;
    Despertador& despertador = opciones.despertador ? *opciones.despertador : propio;
    Trabajo trabajo(tarea, [&bucle, &despertador] {
        QMetaObject::invokeMethod(&bucle, &QEventLoop::quit, Qt::QueuedConnection);
        despertador.Avisar();
    });
    FiltroEntrada filtro(opciones.alCancelar, opciones.abierto);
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
        // Work that ends at once (most statements), or a select's first screenful, is
        // taken without going through the event loop; the window is held at most this long.
        constexpr std::chrono::milliseconds kEsperaBreve{20};
        if (despertador.Esperar(kEsperaBreve) && !trabajo.Terminado() && opciones.alDespertar)
            opciones.alDespertar();
        if (!trabajo.Terminado()) bucle.exec();
        reloj.stop();
        trabajo.Esperar();
    }
}
