// Inside the office unit: a program started in a process group of its own, so that it and
// every process it starts can be ended together by its id.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace office::detalle {

class Proceso {
public:
    // Starts programa with the arguments (stdin, stdout and stderr on /dev/null), leaving out
    // the variables named in sinVariables from its environment. False when it cannot start.
    bool Iniciar(const std::string& programa, const std::vector<std::string>& argumentos,
                 const std::vector<std::string>& sinVariables);
    pid_t Id() const { return pid_; }
    // Whether the started process itself still runs. A thread of its own waits for it and
    // reaps it as soon as it ends, so that it never stays behind as a zombie.
    bool Corre();
    // Whether it ended with a failure (a non-zero status or a signal). Only after Corre() is false.
    bool Fallo() const { return fallo_; }
    // Whether any process of its group still runs.
    bool GrupoVivo() const;
    // Ends the whole group: asks politely, then forces; waits until it is gone.
    void Terminar();

private:
    struct Final;
    std::shared_ptr<Final> final_;  // what the waiting thread saw, for this start
    pid_t pid_ = 0;
    bool terminado_ = true;
    bool fallo_ = false;
};

}  // namespace office::detalle
