#include "execution/Trabajo.h"

#include <deque>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

// The worker threads: each runs the tasks handed to it one after the other and, between
// them, waits for the next. A task goes to a waiting thread, or to a new one when every
// thread is busy, so tasks never wait for each other. The threads end with the program.
class Hilos {
public:
    static Hilos& Todos() {
        static Hilos hilos;
        return hilos;
    }

    // Runs `correr` on a worker thread, then `soltar` once that thread counts as waiting
    // again, so that whoever learns from `soltar` that the task is over and hands over the
    // next one finds the same thread waiting for it.
    void Lanzar(std::function<void()> correr, std::function<void()> soltar) {
        const std::lock_guard<std::mutex> lock(mutex_);
        cola_.push_back({std::move(correr), std::move(soltar)});
        // A waiting thread takes each queued task; threads woken but not yet running still
        // count as waiting, each for one task.
        if (esperando_ >= cola_.size()) {
            hay_.notify_one();
            return;
        }
        hilos_.emplace_back([this] { Bucle(); });
    }

    ~Hilos() {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            fin_ = true;
        }
        hay_.notify_all();
        for (std::thread& hilo : hilos_) hilo.join();
    }

private:
    Hilos() = default;

    struct Tarea {
        std::function<void()> correr;
        std::function<void()> soltar;
    };

    void Bucle() {
        std::unique_lock<std::mutex> lock(mutex_);
        ++esperando_;
        for (;;) {
            hay_.wait(lock, [this] { return fin_ || !cola_.empty(); });
            --esperando_;
            if (cola_.empty()) return;  // the end, with nothing left to run
            Tarea tarea = std::move(cola_.front());
            cola_.pop_front();
            lock.unlock();
            tarea.correr();
            tarea.correr = nullptr;
            lock.lock();
            ++esperando_;
            if (tarea.soltar) tarea.soltar();
        }
    }

    std::mutex mutex_;
    std::condition_variable hay_;
    std::deque<Tarea> cola_;
    std::vector<std::thread> hilos_;
    std::size_t esperando_ = 0;
    bool fin_ = false;
};

}  // namespace

Trabajo::Trabajo(std::function<void()> tarea, std::function<void()> aviso) {
    Hilos::Todos().Lanzar(
        [this, tarea = std::move(tarea), aviso = std::move(aviso)]() mutable {
            std::exception_ptr error;
            try {
                tarea();
            } catch (const std::exception&) {
                error = std::current_exception();
            } catch (...) {
                error = std::make_exception_ptr(std::runtime_error("Error desconocido."));
            }
            Terminar(error);
            if (aviso) {
                try {
                    aviso();
                } catch (...) {
                    // The waiting side also looks at Terminado(); a lost wake-up only delays it.
                }
            }
            // What the task holds goes before the owner learns that the task is over.
            tarea = nullptr;
            aviso = nullptr;
        },
        [this] {
            // The last touch of this object by the worker: the owner may destroy it from here on.
            const std::lock_guard<std::mutex> lock(mutex_);
            suelto_ = true;
            fin_.notify_all();
        });
}

Trabajo::~Trabajo() {
    EsperarFin();
}

bool Trabajo::Terminado() const {
    const std::lock_guard<std::mutex> lock(mutex_);
    return terminado_;
}

void Trabajo::Terminar(std::exception_ptr error) {
    const std::lock_guard<std::mutex> lock(mutex_);
    error_ = std::move(error);
    terminado_ = true;
}

void Trabajo::EsperarFin() {
    std::unique_lock<std::mutex> lock(mutex_);
    fin_.wait(lock, [this] { return suelto_; });
}

void Trabajo::Esperar() {
    EsperarFin();
    if (error_) {
        std::exception_ptr error = error_;
        error_ = nullptr;
        std::rethrow_exception(error);
    }
}
