// One task on a worker thread, for work that must not hold up the window.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>

class Trabajo {
public:
    // Starts `tarea` on a worker thread: one left waiting by an earlier task, or a new one
    // when none waits (starting a thread took 0.1 to 0.6 ms, and now and then far longer: the
    // time before a run's first rows can be shown). `aviso`, when given, is called on that
    // thread once the task has ended, whatever its outcome (to wake a loop that waits for it).
    explicit Trabajo(std::function<void()> tarea, std::function<void()> aviso = {});
    // Waits for the task.
    ~Trabajo();
    Trabajo(const Trabajo&) = delete;
    Trabajo& operator=(const Trabajo&) = delete;

    bool Terminado() const;
    // Waits for the task, then raises again what it threw: a std::exception as it was,
    // anything else as std::runtime_error("Error desconocido."). An error on the worker thus
    // reaches the caller as an ordinary error, never as the end of the program.
    void Esperar();

private:
    void Terminar(std::exception_ptr error);
    void EsperarFin();

    mutable std::mutex mutex_;
    std::condition_variable fin_;
    std::exception_ptr error_;
    bool terminado_ = false;
    // Set once the worker is done with this object (after the aviso): only then may it go.
    bool suelto_ = false;
};
