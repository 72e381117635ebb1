/*
 * Passes tasks from calling threads to one worker through a queue guarded by mutex_, with hay_
 * waking the worker and each task's future carrying its end back to the caller.
 */
#include "execution/HiloFijo.h"

HiloFijo::HiloFijo() {
    hilo_ = std::thread([this] {
        for (;;) {
            std::packaged_task<void()> tarea;
            {
                std::unique_lock<std::mutex> cierre(mutex_);
                hay_.wait(cierre, [this] { return fin_ || !cola_.empty(); });
                if (fin_) return;
                tarea = std::move(cola_.front());
                cola_.pop_front();
            }
            // Runs with mutex_ already released, so other threads can queue tasks meanwhile.
            tarea();  // what it throws goes to its future
        }
    });
}

HiloFijo::~HiloFijo() {
    {
        const std::lock_guard<std::mutex> cierre(mutex_);
        fin_ = true;
    }
    hay_.notify_all();
    if (hilo_.joinable()) hilo_.join();
}

HiloFijo& HiloFijo::Exportaciones() {
    static HiloFijo hilo;
    return hilo;
}

void HiloFijo::Ejecutar(const std::function<void()>& tarea) {
    // Capturing by reference is enough: hecho.get() below holds the caller here until the task is
    // over.
    std::packaged_task<void()> paquete([&tarea] { tarea(); });
    std::future<void> hecho = paquete.get_future();
    {
        const std::lock_guard<std::mutex> cierre(mutex_);
        cola_.push_back(std::move(paquete));
    }
    hay_.notify_one();
    hecho.get();
}
