// The compact text store read by a second thread while the first one appends, with chunks
// and blocks of positions of one page, so that the reader meets every edge the writer
// crosses: records that move whole to a new chunk, records bigger than a chunk, chunks left
// empty, records whose length outgrows its first byte as they are completed, new blocks of
// positions, and the tables that find them growing. Records are found from the first record
// of their group, so records behind the writer's edge and records spread over all that is
// published are read back again on every pass. Run under ThreadSanitizer too
// (scripts/test --tsan).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>

#include "shared/AlmacenTextos.h"

namespace {

constexpr AlmacenTextos::Forma kPaginas{4096, false, true, false, 0};

// The texts of record r: a few short ones, and now and then one longer than a chunk.
std::string Texto(std::size_t registro, int i) {
    const std::size_t largo = registro % 997 == 0 && i == 1 ? 5000 : (registro * 7 + i) % 90;
    return std::string(largo, static_cast<char>('a' + (registro + i) % 26)) + std::to_string(registro);
}

void ComprobarRegistro(const AlmacenTextos& almacen, std::size_t r) {
    const std::string_view bytes = almacen.Registro(r);
    const char* p = bytes.data();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(AlmacenTextos::LeerTexto(p), Texto(r, i)) << r;
    ASSERT_EQ(p, bytes.data() + bytes.size()) << r;
}

}  // namespace

TEST(LecturaConcurrente, AReaderSeesEveryPublishedRecordWholeWhileTheWriterGoesOn) {
    constexpr std::size_t kRegistros = 40000;
    AlmacenTextos almacen(kPaginas);
    std::atomic<bool> fin{false};
    std::thread escritor([&] {
        for (std::size_t r = 0; r < kRegistros; ++r) {
            almacen.NuevoRegistro();
            for (int i = 0; i < 3; ++i) almacen.Agregar(Texto(r, i));
            // Published now and then, in runs of different lengths.
            if (r % 5 == 0 || r % 7 == 0) almacen.Publicar();
        }
        almacen.Publicar();
        fin.store(true, std::memory_order_release);
    });
    std::size_t visto = 0, pasadas = 0;
    for (bool ultima = false; !ultima; ++pasadas) {
        ultima = fin.load(std::memory_order_acquire);
        const std::size_t publicados = almacen.Publicados();
        ASSERT_GE(publicados, visto);
        // Every record newly published read back whole; then again the two groups' worth
        // before them, and records spread over all that is published, the first among them.
        for (std::size_t r = visto; r < publicados; ++r) ComprobarRegistro(almacen, r);
        const std::size_t atras = std::min(visto, 2 * AlmacenTextos::kGrupo);
        for (std::size_t r = visto - atras; r < visto; ++r) ComprobarRegistro(almacen, r);
        for (std::size_t k = 0; publicados > 0 && k < 16; ++k)
            ComprobarRegistro(almacen, k * 7919 % publicados);
        visto = publicados;
    }
    escritor.join();
    EXPECT_EQ(visto, kRegistros);
    EXPECT_GT(almacen.Trozos(), 1000u);
    EXPECT_GT(pasadas, 1u);
}
