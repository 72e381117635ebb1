// Runs a fuzz target once on every input of its corpus (files, or folders of files), as the
// tests do where the build has no libFuzzer. A failing input aborts the program.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* datos, std::size_t tamanio);

int main(int argc, char** argv) {
    std::vector<std::filesystem::path> entradas;
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path ruta = argv[i];
        if (std::filesystem::is_directory(ruta)) {
            for (const auto& e : std::filesystem::directory_iterator(ruta))
                if (e.is_regular_file()) entradas.push_back(e.path());
        } else {
            entradas.push_back(ruta);
        }
    }
    if (entradas.empty()) {
        std::fprintf(stderr, "no inputs given\n");
        return 2;
    }
    for (const auto& ruta : entradas) {
        std::ifstream f(ruta, std::ios::binary);
        if (!f) {
            std::fprintf(stderr, "cannot read %s\n", ruta.c_str());
            return 2;
        }
        const std::string datos((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(datos.data()), datos.size());
    }
    std::printf("%zu inputs passed\n", entradas.size());
    return 0;
}
