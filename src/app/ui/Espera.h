// Waiting for work on a worker thread without freezing the window: the window's thread runs
// a local loop that repaints, lets the window be moved and resized, and takes no user input
// but the Esc key. A click or key press during the wait is dropped, never kept for later.
// One widget may be left open to the user meanwhile (the result list as it fills).
#pragma once

#include <functional>

class QWidget;

struct OpcionesEspera {
    // A widget that takes the user's input during the wait, with its children and the
    // windows it opens (its menu); Esc there cancels too. Nothing else takes input.
    QWidget* abierto = nullptr;
    // Called on the window's thread when Esc is pressed (nothing when empty).
    std::function<void()> alCancelar;
    // Called on the window's thread about ten times a second while the work goes on.
    std::function<void()> alAvanzar;
};

// Runs `tarea` on a worker thread and returns when it has ended. What the task threw is
// raised here, on the window's thread (anything that is not a std::exception as
// std::runtime_error("Error desconocido.")).
void EsperarTrabajo(const std::function<void()>& tarea, const OpcionesEspera& opciones = {});
