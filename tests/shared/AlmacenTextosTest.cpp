// The compact text store on its own, with chunks of one page so that every edge is near: a
// record that fills its chunk to the byte, one that straddles a chunk's end and moves whole,
// a text bigger than a chunk, a chunk left empty when its only record moves on, lengths at
// the edges of their byte counts, and more groups of records than one block of positions
// holds. Records are found from the first record of their group or of their chunk, so chunks
// that start at every place in a group, and records whose own length outgrows its first
// byte when the chunk is full, are read back too.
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
constexpr AlmacenTextos::Forma kPrueba{kTrozo, false, true, false, 0};

// The bytes a record of these texts takes.
std::size_t Bytes(const std::vector<std::string>& textos) {
    std::size_t n = 0;
    char buf[AlmacenTextos::kMaxLargoLongitud];
    for (const auto& t : textos)
        n += static_cast<std::size_t>(AlmacenTextos::PonerLongitud(buf, t.size()) - buf) + t.size();
    return n;
}

// The records as the chunks hold them, each behind its length, and which record each chunk
// that holds any starts with.
std::vector<std::string_view> RegistrosDeLosTrozos(const AlmacenTextos& almacen,
                                                   std::vector<std::size_t>* primeros) {
    std::vector<std::string_view> leidos;
    for (std::size_t t = 0; t < almacen.Trozos(); ++t) {
        const std::string_view trozo = almacen.Trozo(t);
        if (primeros && !trozo.empty()) primeros->push_back(leidos.size());
        const char* p = trozo.data();
        while (p < trozo.data() + trozo.size()) leidos.push_back(AlmacenTextos::LeerTexto(p));
        EXPECT_EQ(p, trozo.data() + trozo.size()) << "chunk " << t;
    }
    return leidos;
}

void Comprobar(const AlmacenTextos& almacen, const Registros& registros, const std::string& caso,
               std::vector<std::size_t>* primeros = nullptr) {
    ASSERT_EQ(almacen.Registros(), registros.size()) << caso;
    std::uint64_t texto = 0;
    std::vector<std::string_view> todos;
    for (std::size_t r = 0; r < registros.size(); ++r) {
        const std::string_view bytes = almacen.Registro(r);
        ASSERT_EQ(bytes.size(), Bytes(registros[r])) << caso << ", record " << r;
        const char* p = bytes.data();
        for (const auto& esperado : registros[r]) {
            ASSERT_EQ(AlmacenTextos::LeerTexto(p), esperado) << caso << ", record " << r;
            texto += esperado.size();
        }
        EXPECT_EQ(p, bytes.data() + bytes.size()) << caso << ", record " << r;
        todos.push_back(bytes);
    }
    // The chunks hold the records in order, each whole in one chunk behind its length, and
    // nothing else.
    EXPECT_EQ(RegistrosDeLosTrozos(almacen, primeros), todos) << caso;
    EXPECT_EQ(almacen.BytesTexto(), texto) << caso;
    EXPECT_THROW(almacen.Registro(registros.size()), std::out_of_range) << caso;
}

// Writes the records, then publishes them (the last one complete, its length written).
void Llenar(AlmacenTextos& almacen, const Registros& registros) {
    for (const auto& registro : registros) {
        almacen.NuevoRegistro();
        for (const auto& texto : registro) almacen.Agregar(texto);
    }
    almacen.Publicar();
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
        {"an empty store", {}},
    };
    // More groups than one block of positions holds (a 4096-byte block holds 1024 groups).
    Registros muchos;
    const std::size_t kMuchos = kTrozo / sizeof(std::uint32_t) * AlmacenTextos::kGrupo * 2 + 5;
    for (std::size_t i = 0; i < kMuchos; ++i)
        muchos.push_back({std::to_string(i), std::string(static_cast<std::size_t>(i % 300), 'm')});
    casos.push_back({"many records: many chunks and blocks of positions", std::move(muchos)});

    for (const Caso& caso : casos) {
        AlmacenTextos almacen(kPrueba);
        Llenar(almacen, caso.registros);
        Comprobar(almacen, caso.registros, caso.nombre);
        almacen.Vaciar();
        EXPECT_EQ(almacen.Registros(), 0u);
        EXPECT_EQ(almacen.Trozos(), 0u);
        EXPECT_EQ(almacen.BytesTexto(), 0u);
    }
}

// A record is found from the first record of its group, or from the start of its chunk when
// the chunk starts inside the group: chunks that start at every place in a group, a record
// bigger than a chunk in the middle of one with records after it in the room it leaves, and
// records whose own length takes one byte or two.
TEST(AlmacenTextos, RecordsAreFoundFromTheirGroupWhereverAChunkStarts) {
    struct Caso {
        const char* nombre;
        Registros registros;
        bool cadaLugar;  // the records start chunks at every place in a group
    };
    Registros variados;
    for (std::size_t i = 0; i < 3000; ++i) {
        const std::size_t largo = i % 401 == 200 ? 2 * kTrozo + i
                                  : i % 11 == 0  ? 120 + i % 12
                                                 : (i * 37) % 200;
        variados.push_back({std::string(largo, static_cast<char>('a' + i % 26)), std::to_string(i)});
    }
    Registros trasGrande = {{"a"}, {"b"}, {"c"}, {std::string(3 * kTrozo + 5, 'g'), "x"}};
    for (int i = 0; i < 20; ++i) trasGrande.push_back({"tras " + std::to_string(i)});
    // A record of one text of n bytes (n < 128) holds n + 1 bytes: 126 and 127 take one byte
    // of length, 128 and more two.
    Registros largos;
    for (std::size_t n = 124; n <= 128; ++n) largos.push_back({std::string(n, 'l')});
    largos.push_back({std::string(63, 'm'), std::string(63, 'n')});
    largos.push_back({std::string(63, 'm'), std::string(64, 'n')});

    const std::vector<Caso> casos = {
        {"sizes that start chunks at every place in a group", variados, true},
        {"a record bigger than a chunk in the middle of a group", trasGrande, false},
        {"records whose length takes one byte or two", largos, false},
    };
    for (const Caso& caso : casos) {
        AlmacenTextos almacen(kPrueba);
        Llenar(almacen, caso.registros);
        std::vector<std::size_t> primeros;
        Comprobar(almacen, caso.registros, caso.nombre, &primeros);
        // Read again from the last to the first: nothing carries over from one read.
        for (std::size_t r = caso.registros.size(); r-- > 0;) {
            const char* p = almacen.Registro(r).data();
            ASSERT_EQ(AlmacenTextos::LeerTexto(p), caso.registros[r].front())
                << caso.nombre << ", record " << r;
        }
        if (caso.cadaLugar) {
            std::vector<bool> lugares(AlmacenTextos::kGrupo);
            for (std::size_t t = 1; t < primeros.size(); ++t)
                lugares[primeros[t] % AlmacenTextos::kGrupo] = true;
            EXPECT_EQ(std::count(lugares.begin(), lugares.end(), true),
                      static_cast<long>(AlmacenTextos::kGrupo))
                << caso.nombre << ": the fixture should start chunks at every place in a group";
        }
    }
}

// A record written raw to the last byte of its chunk, 128 bytes or more, needs a second byte
// of length when it is complete: it moves whole to a new chunk then, wherever it stands in
// its group and whether the next record or Publicar completes it.
TEST(AlmacenTextos, ARecordFillingItsChunkMovesOnWhenItsLengthNeedsASecondByte) {
    for (std::size_t lugar = 0; lugar < AlmacenTextos::kGrupo + 2; ++lugar) {
        for (const bool publicar : {false, true}) {
            const std::string caso = "record " + std::to_string(lugar) + (publicar ? ", published" : "");
            AlmacenTextos almacen(kPrueba);
            for (std::size_t r = 0; r < lugar; ++r) {
                almacen.NuevoRegistro();
                almacen.Agregar("antes " + std::to_string(r));
            }
            almacen.NuevoRegistro();
            const std::size_t trozos = almacen.Trozos();
            const std::size_t resto = kTrozo - almacen.Trozo(trozos - 1).size();
            ASSERT_GE(resto, 128u) << caso;
            std::string crudo(resto, 'c');
            for (std::size_t i = 0; i < resto; i += 100) crudo[i] = static_cast<char>('0' + i / 100 % 10);
            std::memcpy(almacen.Reservar(resto), crudo.data(), resto);
            almacen.Usar(resto);
            EXPECT_EQ(almacen.Trozos(), trozos) << caso << ": the record should fill its chunk to the byte";
            EXPECT_EQ(almacen.Registro(lugar), crudo) << caso << ", still open";
            if (publicar) almacen.Publicar();
            almacen.NuevoRegistro();
            almacen.Agregar("después");
            almacen.Publicar();
            EXPECT_GT(almacen.Trozos(), trozos) << caso << ": the record should have moved on";
            for (std::size_t r = 0; r < lugar; ++r) {
                const char* p = almacen.Registro(r).data();
                EXPECT_EQ(AlmacenTextos::LeerTexto(p), "antes " + std::to_string(r)) << caso;
            }
            EXPECT_EQ(almacen.Registro(lugar), crudo) << caso;
            const char* p = almacen.Registro(lugar + 1).data();
            EXPECT_EQ(AlmacenTextos::LeerTexto(p), "después") << caso;
            const std::vector<std::string_view> enTrozos = RegistrosDeLosTrozos(almacen, nullptr);
            ASSERT_EQ(enTrozos.size(), lugar + 2) << caso;
            EXPECT_EQ(enTrozos[lugar], crudo) << caso;
        }
    }
}

// A record read right after the one before it starts where that one ended, as this thread
// read it last: reads that alternate between two stores, a store cleared and filled again
// with other records (its chunks may be mapped where the old ones were), and a store moved,
// each read back as it is now.
TEST(AlmacenTextos, ReadingInOrderFollowsEachStoreThroughClearingAndMoving) {
    const auto llenar = [](AlmacenTextos& almacen, const std::string& prefijo, std::size_t n) {
        for (std::size_t r = 0; r < n; ++r) {
            almacen.NuevoRegistro();
            almacen.Agregar(prefijo + std::to_string(r) + std::string(r % 150, '.'));
        }
        almacen.Publicar();
    };
    const auto leer = [](const AlmacenTextos& almacen, std::size_t r) {
        const char* p = almacen.Registro(r).data();
        return std::string(AlmacenTextos::LeerTexto(p));
    };
    const auto esperado = [](const std::string& prefijo, std::size_t r) {
        return prefijo + std::to_string(r) + std::string(r % 150, '.');
    };
    constexpr std::size_t kN = 500;
    AlmacenTextos a(kPrueba), b(kPrueba);
    llenar(a, "a", kN);
    llenar(b, "bb", kN);
    for (std::size_t r = 0; r < kN; ++r) {
        ASSERT_EQ(leer(a, r), esperado("a", r)) << r;
        ASSERT_EQ(leer(b, r), esperado("bb", r)) << r;
    }
    // Record 99 read last, then the store filled again: record 100 is the new one.
    ASSERT_EQ(leer(a, 99), esperado("a", 99));
    a.Vaciar();
    llenar(a, "otro ", kN);
    for (std::size_t r = 100; r < kN; ++r) ASSERT_EQ(leer(a, r), esperado("otro ", r)) << r;
    ASSERT_EQ(leer(a, 49), esperado("otro ", 49));
    AlmacenTextos movido = std::move(a);
    for (std::size_t r = 50; r < kN; ++r) ASSERT_EQ(leer(movido, r), esperado("otro ", r)) << r;
    ASSERT_EQ(leer(b, 9), esperado("bb", 9));
    b = std::move(movido);
    for (std::size_t r = 10; r < kN; ++r) ASSERT_EQ(leer(b, r), esperado("otro ", r)) << r;
}

// Blocks a freed store gives back serve the stores made after it: each new store reads its
// own records only, past the first pages the kept block held on to as well, and two stores
// alive at once never share a block.
TEST(AlmacenTextos, BlocksGivenBackServeLaterStoresWithNothingOfTheOldInThem) {
    constexpr AlmacenTextos::Forma kBloquesGrandes{std::size_t{1} << 18, false, true, false, 0};
    const auto llenar = [](AlmacenTextos& almacen, char letra, std::size_t n) {
        Registros registros;
        for (std::size_t r = 0; r < n; ++r)
            registros.push_back({std::string(1 + r % 90, letra) + std::to_string(r)});
        Llenar(almacen, registros);
        return registros;
    };
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        {
            AlmacenTextos viejo(kBloquesGrandes);
            llenar(viejo, 'v', 6000);  // some 300 KB: more than a chunk
        }
        AlmacenTextos uno(kBloquesGrandes), otro(kBloquesGrandes);
        const Registros deUno = llenar(uno, 'u', 4000);
        const Registros deOtro = llenar(otro, 'o', 3);
        Comprobar(uno, deUno, "first store after a freed one");
        Comprobar(otro, deOtro, "second store after a freed one");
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
    AlmacenTextos almacen(AlmacenTextos::Forma{kTrozo, false, false, false, 0});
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
