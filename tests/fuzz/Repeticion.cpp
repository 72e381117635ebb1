// Runs a fuzz target's entry over files, without libFuzzer: each argument is a file or a
// folder of files (its corpus). Used where the compiler has no libFuzzer, so that every
// build runs the targets on their corpus; a broken property aborts as under the fuzzer.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

int main(int argc, char** argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> archivos;
    for (int i = 1; i < argc; ++i) {
        const fs::path ruta(argv[i]);
        if (fs::is_directory(ruta)) {
            for (const auto& e : fs::directory_iterator(ruta))
                if (e.is_regular_file()) archivos.push_back(e.path());
        } else {
            archivos.push_back(ruta);
        }
    }
    for (const fs::path& archivo : archivos) {
        std::ifstream entrada(archivo, std::ios::binary);
        if (!entrada) {
            std::fprintf(stderr, "cannot read %s\n", archivo.c_str());
            return 1;
        }
        const std::vector<char> datos((std::istreambuf_iterator<char>(entrada)),
                                      std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(datos.data()), datos.size());
    }
    std::printf("%zu inputs run\n", archivos.size());
    return archivos.empty() ? 1 : 0;
}
