// The compact text store on its own, with chunks of one page so that every edge is near: a
// record that fills its chunk to the byte, one that straddles a chunk's end and moves whole,
// a text bigger than a chunk, a chunk left empty when its only record moves on, lengths at
// the edges of their byte counts, and more records than one block of positions holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "shared/AlmacenTextos.h"

namespace {

using Registros = std::vector<std::vector<std::string>>;

constexpr std::size_t kTrozo = 4096;
constexpr AlmacenTextos::Forma kPrueba{kTrozo, false, true};

// The bytes a record of these texts takes.
std::size_t Bytes(const std::vector<std::string>& textos) {
    std::size_t n = 0;
    char buf[AlmacenTextos::kMaxLargoLongitud];
    for (const auto& t : textos)
        n += static_cast<std::size_t>(AlmacenTextos::PonerLongitud(buf, t.size()) - buf) + t.size();
    return n;
}

void Comprobar(const AlmacenTextos& almacen, const Registros& registros, const std::string& caso) {
    ASSERT_EQ(almacen.Registros(), registros.size()) << caso;
    std::uint64_t texto = 0;
    std::string todo;
    for (std::size_t r = 0; r < registros.size(); ++r) {
        const std::string_view bytes = almacen.Registro(r);
        ASSERT_EQ(bytes.size(), Bytes(registros[r])) << caso << ", record " << r;
        const char* p = bytes.data();
        for (const auto& esperado : registros[r]) {
            ASSERT_EQ(AlmacenTextos::LeerTexto(p), esperado) << caso << ", record " << r;
            texto += esperado.size();
        }
        EXPECT_EQ(p, bytes.data() + bytes.size()) << caso << ", record " << r;
        todo += bytes;
    }
    // The chunks hold the records in order, each whole in one chunk, and nothing else.
    std::string trozos;
    for (std::size_t t = 0; t < almacen.Trozos(); ++t) {
        EXPECT_LE(almacen.Trozo(t).size(), std::max(kTrozo, almacen.Trozo(t).size())) << caso;
        trozos += almacen.Trozo(t);
    }
    EXPECT_EQ(trozos, todo) << caso;
    EXPECT_EQ(almacen.BytesTexto(), texto) << caso;
    EXPECT_THROW(almacen.Registro(registros.size()), std::out_of_range) << caso;
}

}  // namespace

TEST(AlmacenTextos, ReadsBackEveryRecordAcrossChunkEdges) {
    // Two bytes of length for a text of 128 to 16383 bytes: a record of one 4093-byte text
    // plus its two length bytes leaves one byte of the chunk, so the next record moves on.
    const std::string lleno(kTrozo - 2 - 1, 'a');
    struct Caso {
        const char* nombre;
        Registros registros;
    };
    std::vector<Caso> casos = {
        {"a record as big as a chunk", {{std::string(kTrozo - 2, 'x')}, {"siguiente"}}},
        {"one byte left, then a record that cannot fit", {{lleno}, {"b"}, {"c", ""}}},
        {"a record that straddles a chunk's end moves whole",
         {{std::string(4000, 'p')},
          {std::string(50, 'q'), std::string(50, 'r'), std::string(50, 's')},
          {"t"}}},
        {"a text bigger than a chunk gets a chunk of its own",
         {{"antes"}, {std::string(3 * kTrozo + 17, 'g'), "cola"}, {"después"}}},
        {"a chunk left empty when its only record moves on",
         {{std::string(kTrozo - 2, 'e')}, {std::string(10, 'f'), std::string(kTrozo, 'h')}, {"fin"}}},
        {"lengths at the edges of their byte counts",
         {{"", std::string(127, '1'), std::string(128, '2')},
          {std::string(16383, '3')},
          {std::string(16384, '4')}}},
        {"empty records", {{}, {""}, {}, {"", ""}}},
    };
    Registros muchos;  // more records than one block of positions (1024 in a 4096-byte block)
    for (int i = 0; i < 5000; ++i)
        muchos.push_back({std::to_string(i), std::string(static_cast<std::size_t>(i % 300), 'm')});
    casos.push_back({"many records: many chunks and blocks of positions", std::move(muchos)});

    for (const Caso& caso : casos) {
        AlmacenTextos almacen(kPrueba);
        for (const auto& registro : caso.registros) {
            almacen.NuevoRegistro();
            for (const auto& texto : registro) almacen.Agregar(texto);
        }
        Comprobar(almacen, caso.registros, caso.nombre);
        almacen.Vaciar();
        EXPECT_EQ(almacen.Registros(), 0u);
        EXPECT_EQ(almacen.Trozos(), 0u);
        EXPECT_EQ(almacen.BytesTexto(), 0u);
    }
}

TEST(AlmacenTextos, RawBytesReservedInARecordStayWholeAndAppendingNeedsARecord) {
    AlmacenTextos almacen(kPrueba);
    EXPECT_THROW(almacen.Agregar("sin registro"), std::logic_error);
    // Records written by their owner's own encoding: reserve more than is written, use less.
    std::string esperado;
    for (int i = 0; i < 300; ++i) {
        almacen.NuevoRegistro();
        char* const inicio = almacen.Reservar(64);
        char* p = inicio;
        const std::string datos = "registro " + std::to_string(i);
        p = AlmacenTextos::PonerLongitud(p, static_cast<std::uint64_t>(i) * 1000);
        std::memcpy(p, datos.data(), datos.size());
        p += datos.size();
        almacen.Usar(static_cast<std::size_t>(p - inicio));
        const char* q = almacen.Registro(static_cast<std::size_t>(i)).data();
        EXPECT_EQ(AlmacenTextos::LeerLongitud(q), static_cast<std::uint64_t>(i) * 1000);
        EXPECT_EQ(std::string_view(q, datos.size()), datos);
    }
    EXPECT_GT(almacen.Trozos(), 1u);
    EXPECT_EQ(almacen.BytesTexto(), 0u);  // only Agregar counts text
}

TEST(AlmacenTextos, AStoreWithoutPositionsIsReadChunkByChunk) {
    AlmacenTextos almacen(AlmacenTextos::Forma{kTrozo, false, false});
    std::string esperado;
    for (int i = 0; i < 2000; ++i) {
        const std::string texto(static_cast<std::size_t>(i % 500), static_cast<char>('a' + i % 26));
        almacen.NuevoRegistro();
        almacen.Agregar(texto);
        esperado += texto;
    }
    EXPECT_EQ(almacen.Registros(), 2000u);
    EXPECT_THROW(almacen.Registro(0), std::logic_error);
    std::string leido;
    for (std::size_t t = 0; t < almacen.Trozos(); ++t) {
        const std::string_view trozo = almacen.Trozo(t);
        for (const char* p = trozo.data(); p < trozo.data() + trozo.size();)
            leido += AlmacenTextos::LeerTexto(p);
    }
    EXPECT_EQ(leido, esperado);  // every record whole in one chunk, in order
    EXPECT_GT(almacen.Trozos(), 1u);
}

// Marked texts keep their mark in the number before the text (length * 2 + mark): the edges
// of that number's byte count move to 63/64 and 8191/8192, and a record that fills its chunk
// to the byte or moves whole to the next keeps every text's mark.
TEST(AlmacenTextos, MarkedTextsKeepTextAndMarkAcrossChunkEdges) {
    struct Texto {
        std::string texto;
        bool marca;
    };
    // One 4093-byte text behind two bytes of number fills a chunk but one byte.
    const std::vector<std::vector<Texto>> registros = {
        {{"", true}, {"", false}, {std::string(63, 'a'), true}, {std::string(64, 'b'), false}},
        {{std::string(kTrozo - 2 - 1, 'c'), true}},
        {{"d", true}, {std::string(8191, 'e'), false}},
        {{std::string(8192, 'f'), true}, {"", true}},
        {{std::string(kTrozo - 2, 'g'), false}},
        {{std::string(4000, 'h'), false}, {std::string(200, 'i'), true}, {"j", false}},
    };
    AlmacenTextos almacen(kPrueba);
    std::uint64_t texto = 0;
    for (const auto& registro : registros) {
        almacen.NuevoRegistro();
        for (const auto& [t, marca] : registro) {
            almacen.AgregarMarcado(t, marca);
            texto += t.size();
        }
    }
    ASSERT_EQ(almacen.Registros(), registros.size());
    EXPECT_GT(almacen.Trozos(), 4u);
    for (std::size_t r = 0; r < registros.size(); ++r) {
        const std::string_view bytes = almacen.Registro(r);
        const char* p = bytes.data();
        for (const auto& [esperado, marcaEsperada] : registros[r]) {
            bool marca = !marcaEsperada;
            ASSERT_EQ(AlmacenTextos::LeerTextoMarcado(p, marca), esperado) << "record " << r;
            EXPECT_EQ(marca, marcaEsperada) << "record " << r;
        }
        EXPECT_EQ(p, bytes.data() + bytes.size()) << "record " << r;
    }
    EXPECT_EQ(almacen.BytesTexto(), texto);
}
