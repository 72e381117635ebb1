// One task on a thread of its own, for work that must not hold up the window.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

class Trabajo {
public:
    // Starts `tarea` on a new thread. `aviso`, when given, is called on that thread once the
    // task has ended, whatever its outcome (to wake a loop that waits for it).
    explicit Trabajo(std::function<void()> tarea, std::function<void()> aviso = {});
    // Waits for the task.
    ~Trabajo();
    Trabajo(const Trabajo&) = delete;
    Trabajo& operator=(const Trabajo&) = delete;

    bool Terminado() const noexcept { return terminado_.load(std::memory_order_acquire); }
    // Waits for the task, then raises again what it threw: a std::exception as it was,
    // anything else as std::runtime_error("Error desconocido."). An error on the worker thus
    // reaches the caller as an ordinary error, never as the end of the program.
    void Esperar();

private:
    std::exception_ptr error_;
    std::atomic<bool> terminado_{false};
    std::thread hilo_;
};
