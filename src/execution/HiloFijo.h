// One thread that lives as long as the program and runs the tasks given to it one after the
// other: for work that must always happen on the same thread (the office suite's calls, whose
// connection outlives one export).
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

class HiloFijo {
public:
    HiloFijo();
    // Lets the task running finish, drops the ones not started, and ends the thread.
    ~HiloFijo();
    HiloFijo(const HiloFijo&) = delete;
    HiloFijo& operator=(const HiloFijo&) = delete;

    // The thread of the exports.
    static HiloFijo& Exportaciones();

    // Runs `tarea` on the thread and waits for it; what it threw is raised here.
    void Ejecutar(const std::function<void()>& tarea);

private:
    std::mutex mutex_;
    std::condition_variable hay_;
    std::deque<std::packaged_task<void()>> cola_;
    bool fin_ = false;
    std::thread hilo_;
};
