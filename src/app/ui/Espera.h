// Waiting for work on a worker thread without freezing the window: the window's thread runs
// a local loop that repaints, lets the window be moved and resized, and takes no user input
// but the Esc key. A click or key press during the wait is dropped, never kept for later.
#pragma once

#include <functional>

struct OpcionesEspera {
    // Called on the window's thread when Esc is pressed (nothing when empty).
    std::function<void()> alCancelar;
    // Called on the window's thread about ten times a second while the work goes on.
    std::function<void()> alAvanzar;
};

// Runs `tarea` on a worker thread and returns when it has ended. What the task threw is
// raised here, on the window's thread (anything that is not a std::exception as
// std::runtime_error("Error desconocido.")).
void EsperarTrabajo(const std::function<void()>& tarea, const OpcionesEspera& opciones = {});
