// Runs a fuzz target's entry over files, without libFuzzer: each argument is a file or a
// folder of files (its corpus, read with its subfolders). Used where the compiler has no
// libFuzzer, so that every build runs the targets on their corpus; a broken property aborts
// as under the fuzzer. A path that is not there is passed over (a corpus kept outside the
// repository may be absent); at least one input must run.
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
            for (const auto& e : fs::recursive_directory_iterator(ruta))
                if (e.is_regular_file()) archivos.push_back(e.path());
        } else if (fs::is_regular_file(ruta)) {
            archivos.push_back(ruta);
        }
    }
    if (archivos.empty()) {
        std::fprintf(stderr, "no inputs\n");
        return 1;
    }
    for (const fs::path& archivo : archivos) {
        std::ifstream entrada(archivo, std::ios::binary);
        if (!entrada) {
            std::fprintf(stderr, "cannot read %s\n", archivo.c_str());
            return 1;
        }
        const std::string datos((std::istreambuf_iterator<char>(entrada)), std::istreambuf_iterator<char>());
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(datos.data()), datos.size());
    }
    std::printf("%zu inputs run\n", archivos.size());
    return 0;
}
