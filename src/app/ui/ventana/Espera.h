// Waiting for work on a worker thread without freezing the window: the window's thread runs
// a local loop that repaints, lets the window be moved and resized, and takes no user input
// but the Esc key. A click or key press during the wait is dropped, never kept for later.
// One widget may be left open to the user meanwhile (the result list as it fills).
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class QWidget;

// Lets a worker wake the window's thread while it waits for the first news of a run: what
// the worker has to show is shown at once, without the round trip through the window's
// event queue (behind whatever repaint is queued there).
class Despertador {
public:
    // Any thread: there is news.
    void Avisar() {
        const std::lock_guard<std::mutex> lock(mutex_);
        avisado_ = true;
        hay_.notify_all();
    }
    // Waits for news at most `plazo`; says whether it came. The news is taken.
    bool Esperar(std::chrono::microseconds plazo) {
        std::unique_lock<std::mutex> lock(mutex_);
        const bool avisado = hay_.wait_for(lock, plazo, [this] { return avisado_; });
        avisado_ = false;
        return avisado;
    }

private:
    std::mutex mutex_;
    std::condition_variable hay_;
    bool avisado_ = false;
};

struct OpcionesEspera {
    // A widget that takes the user's input during the wait, with its children and the
    // windows it opens (its menu); Esc there cancels too. Nothing else takes input.
    QWidget* abierto = nullptr;
    // Called on the window's thread when Esc is pressed (nothing when empty).
    std::function<void()> alCancelar;
    // Called on the window's thread about ten times a second while the work goes on.
    std::function<void()> alAvanzar;
    // Woken by the worker with news (the end of the task wakes it too): the window's thread
    // waits for it a moment before it goes into its loop, and calls alDespertar when the news
    // came before the task's end.
    Despertador* despertador = nullptr;
    std::function<void()> alDespertar;
};

// Runs `tarea` on a worker thread and returns when it has ended. What the task threw is
// raised here, on the window's thread (anything that is not a std::exception as
// std::runtime_error("Error desconocido.")).
void EsperarTrabajo(const std::function<void()>& tarea, const OpcionesEspera& opciones = {});
