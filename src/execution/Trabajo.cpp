#include "execution/Trabajo.h"

#include <stdexcept>

Trabajo::Trabajo(std::function<void()> tarea, std::function<void()> aviso) {
    hilo_ = std::thread([this, tarea = std::move(tarea), aviso = std::move(aviso)] {
        try {
            tarea();
        } catch (const std::exception&) {
            error_ = std::current_exception();
        } catch (...) {
            error_ = std::make_exception_ptr(std::runtime_error("Error desconocido."));
        }
        terminado_.store(true, std::memory_order_release);
        if (aviso) {
            try {
                aviso();
            } catch (...) {
                // The waiting side also looks at Terminado(); a lost wake-up only delays it.
            }
        }
    });
}

Trabajo::~Trabajo() {
    if (hilo_.joinable()) hilo_.join();
}

void Trabajo::Esperar() {
    if (hilo_.joinable()) hilo_.join();
    if (error_) {
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}
