// A store that may spill, with a memory budget of a few chunks: the chunks past it go to a
// scratch file with no name, and everything reads back as from memory, while a second
// thread reads the published records as the writer goes on (the writer drops each file
// chunk it leaves from memory under the reader). When the store goes, its memory and its
// file go with it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "settings/EntornoPrueba.h"
#include "shared/AlmacenTextos.h"

namespace {

constexpr std::size_t kTrozo = 4096;
constexpr AlmacenTextos::Forma kDesbordable{kTrozo, false, true, true, 0};

// The texts of record r: sizes that cross a chunk's end now and then, one record bigger
// than a chunk of the file, and the record's number, so that a record read at the wrong
// place shows.
std::string Texto(std::size_t r, int campo) {
    if (r == 2500 && campo == 1) return std::string(AlmacenTextos::kTrozoArchivo + 1000, 'x');
    return std::to_string(r) + ":" + std::to_string(campo) + std::string((r * 7 + campo) % 300, 'a' + campo);
}

std::size_t Descriptores() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// The budget of the stores that may spill, put back as it was after each test.
class AlmacenDesbordado : public ::testing::Test {
protected:
    prueba::Carpeta temporal;
    prueba::Variable tmpdir{"TMPDIR", temporal.Ruta().string()};
    void TearDown() override { AlmacenTextos::PonerPresupuesto(0); }
};

TEST_F(AlmacenDesbordado, RecordsPastTheBudgetGoToANamelessFileAndReadBackWhileTheWriterGoesOn) {
    const std::size_t descriptores = Descriptores();
    const std::uint64_t enMemoria = AlmacenTextos::EnMemoria();
    constexpr std::size_t kRegistros = 6000;
    {
        AlmacenTextos::PonerPresupuesto(enMemoria + 4 * kTrozo);
        AlmacenTextos almacen(kDesbordable);
        std::atomic<bool> fin{false};
        std::string fallo;
        std::thread lector([&] {
            // Reads every published record again and again until the writer ends.
            std::size_t vistos = 0;
            while (!fin.load() || vistos < almacen.Publicados()) {
                const std::size_t hasta = almacen.Publicados();
                for (std::size_t r = vistos; r < hasta && fallo.empty(); r += 1 + r % 5) {
                    const std::string_view bytes = almacen.Registro(r);
                    const char* p = bytes.data();
                    if (AlmacenTextos::LeerTexto(p) != Texto(r, 0)) fallo = "record " + std::to_string(r);
                }
                vistos = hasta;
            }
        });
        for (std::size_t r = 0; r < kRegistros; ++r) {
            almacen.NuevoRegistro();
            for (int c = 0; c < 3; ++c) almacen.Agregar(Texto(r, c));
            if (r % 3 == 0) almacen.Publicar();
        }
        almacen.Publicar();
        fin = true;
        lector.join();
        EXPECT_EQ(fallo, "");

        EXPECT_GT(almacen.BytesArchivo(), almacen.BytesTexto() / 2);
        EXPECT_LE(AlmacenTextos::EnMemoria(), enMemoria + 4 * kTrozo);
        EXPECT_LT(almacen.BytesMemoria(), almacen.BytesTexto() / 10);
        // The file has no name: the folder it lives in stays empty.
        EXPECT_TRUE(std::filesystem::is_empty(temporal.Ruta()));
        EXPECT_EQ(Descriptores(), descriptores + 1);

        // Read back in any order (the file's pages were dropped as the writer left them).
        for (std::size_t r = kRegistros; r-- > 0;) {
            const std::string_view bytes = almacen.Registro(r);
            const char* p = bytes.data();
            for (int c = 0; c < 3; ++c) ASSERT_EQ(AlmacenTextos::LeerTexto(p), Texto(r, c)) << r;
            ASSERT_EQ(p, bytes.data() + bytes.size());
        }
        // The chunks in order, as an export reads them.
        std::size_t leidos = 0;
        for (std::size_t t = 0; t < almacen.Trozos(); ++t) {
            const std::string_view trozo = almacen.Trozo(t);
            for (const char* p = trozo.data(); p < trozo.data() + trozo.size(); ++leidos) {
                const std::string_view registro = AlmacenTextos::LeerTexto(p);
                const char* q = registro.data();
                ASSERT_EQ(AlmacenTextos::LeerTexto(q), Texto(leidos, 0));
            }
        }
        EXPECT_EQ(leidos, kRegistros);

        // Emptied, it starts again in memory and spills again into a new file.
        almacen.Vaciar();
        EXPECT_EQ(almacen.BytesArchivo(), 0u);
        EXPECT_EQ(Descriptores(), descriptores);
        for (std::size_t r = 0; r < 200; ++r) {
            almacen.NuevoRegistro();
            almacen.Agregar(Texto(r + 3000, 0));
        }
        EXPECT_GT(almacen.BytesArchivo(), 0u);
        const char* p = almacen.Registro(199).data();
        EXPECT_EQ(AlmacenTextos::LeerTexto(p), Texto(3199, 0));
    }
    // Gone: its memory counts no more, and its file is closed.
    EXPECT_EQ(AlmacenTextos::EnMemoria(), enMemoria);
    EXPECT_EQ(Descriptores(), descriptores);
}

// Within the budget nothing goes to a file; a store that may not spill never does.
TEST_F(AlmacenDesbordado, WithinTheBudgetOrNotSpillableEverythingStaysInMemory) {
    AlmacenTextos::PonerPresupuesto(AlmacenTextos::EnMemoria() + 64 * kTrozo);
    AlmacenTextos dentro(kDesbordable);
    AlmacenTextos export_(AlmacenTextos::Forma{kTrozo, false, true, false, 0});
    for (std::size_t r = 0; r < 400; ++r) {
        dentro.NuevoRegistro();
        dentro.Agregar(Texto(r, 0));
    }
    AlmacenTextos::PonerPresupuesto(1);
    for (std::size_t r = 0; r < 400; ++r) {
        export_.NuevoRegistro();
        export_.Agregar(Texto(r, 0));
    }
    EXPECT_EQ(dentro.BytesArchivo(), 0u);
    EXPECT_EQ(export_.BytesArchivo(), 0u);
    EXPECT_TRUE(std::filesystem::is_empty(temporal.Ruta()));
}

// What the owner keeps per record counts against the budget too: as it grows, chunks already
// written move to the file (all but the first), under a reader reading them meanwhile, so
// the memory of stores stays within the budget; the cost goes when the store goes, once
// even after a move.
TEST_F(AlmacenDesbordado, TheOwnersCostPerRecordMovesWrittenChunksToTheFile) {
    const std::uint64_t enMemoria = AlmacenTextos::EnMemoria();
    constexpr std::size_t kRegistros = 4097;  // the cost is counted every 1024 records
    constexpr std::size_t kCargo = 24;        // 96 KB for the whole store: half the budget's room
    const std::uint64_t presupuesto = enMemoria + 48 * kTrozo;
    AlmacenTextos::PonerPresupuesto(presupuesto);
    {
        AlmacenTextos almacen(AlmacenTextos::Forma{kTrozo, false, true, true, kCargo});
        std::atomic<bool> fin{false};
        std::string fallo;
        std::thread lector([&] {
            while (!fin.load() && fallo.empty()) {
                const std::size_t hasta = almacen.Publicados();
                for (std::size_t r = 0; r < hasta && fallo.empty(); r += 1 + r % 3) {
                    const std::string_view bytes = almacen.Registro(r);
                    const char* p = bytes.data();
                    if (AlmacenTextos::LeerTexto(p) != Texto(r % 2000, 0))
                        fallo = "record " + std::to_string(r);
                }
            }
        });
        for (std::size_t r = 0; r < kRegistros; ++r) {
            almacen.NuevoRegistro();
            almacen.Agregar(Texto(r % 2000, 0));
            if (r % 4 == 0) almacen.Publicar();
        }
        almacen.Publicar();
        fin = true;
        lector.join();
        EXPECT_EQ(fallo, "");
        // Within the budget but for the cost of the records written since the last chunk.
        EXPECT_LE(AlmacenTextos::EnMemoria(), presupuesto + kTrozo);
        EXPECT_GE(AlmacenTextos::EnMemoria(), enMemoria + (kRegistros - 1) * kCargo);
        EXPECT_TRUE(std::filesystem::is_empty(temporal.Ruta()));

        AlmacenTextos movido(std::move(almacen));
        for (std::size_t r = kRegistros; r-- > 0;) {
            const char* p = movido.Registro(r).data();
            ASSERT_EQ(AlmacenTextos::LeerTexto(p), Texto(r % 2000, 0)) << r;
        }
    }
    EXPECT_EQ(AlmacenTextos::EnMemoria(), enMemoria);
}

// The default budget is a quarter of the machine's memory.
TEST_F(AlmacenDesbordado, TheDefaultBudgetIsAQuarterOfTheMachinesMemory) {
    AlmacenTextos::PonerPresupuesto(0);
    const auto memoria = static_cast<std::uint64_t>(sysconf(_SC_PHYS_PAGES)) *
                         static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
    EXPECT_EQ(AlmacenTextos::Presupuesto(), memoria / 4);
}

}  // namespace
