/*
 * Passes the command line on and returns the program's exit code.
 */
#include "app/ui/ventana/Programa.h"

int main(int argc, char** argv) {
    return EjecutarTrevanta(argc, argv);
}
