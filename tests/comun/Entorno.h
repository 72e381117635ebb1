// Test helper shared by every test folder: an environment variable set for a scope.
#pragma once

#include <stdlib.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace comun {

// Sets an environment variable (or unsets it, given no value) for its lifetime, then puts
// back what was there.
class VariableDeEntorno {
public:
    VariableDeEntorno(const char* nombre, const std::optional<std::string>& valor) : nombre_(nombre) {
        if (const char* v = std::getenv(nombre)) previo_ = v;
        if (valor)
            ::setenv(nombre, valor->c_str(), 1);
        else
            ::unsetenv(nombre);
    }
    ~VariableDeEntorno() {
        if (previo_)
            ::setenv(nombre_.c_str(), previo_->c_str(), 1);
        else
            ::unsetenv(nombre_.c_str());
    }
    VariableDeEntorno(const VariableDeEntorno&) = delete;
    VariableDeEntorno& operator=(const VariableDeEntorno&) = delete;

private:
    std::string nombre_;
    std::optional<std::string> previo_;
};

}  // namespace comun
