// The export of a 10,000 x 10 result list to .xlsx through the cell model, the Excel writer
// and our spreadsheet server, up to the written file; beside it, libxlsxwriter alone writing
// the same workbook: the same texts, numbers where the export writes numbers, rows streamed
// to scratch files as the export streams them, and the same durability (a file of its own
// name, synced, renamed to the workbook's name, the folder synced). Beside that, the figure
// the benchmark used to compare with: libxlsxwriter writing every cell as a string, with no
// sync. Prints times, wall and CPU (least and median of rounds taken in turns), the export's
// memory peak, and last "xlsx ratio <ours/reference>" (wall clock, least of each side).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../comun/Listado.h"
#include "../comun/Medidas.h"
#include "export/FechaCorta.h"
#include "export/PlanillaCalculo.h"
#include "export/Servidores.h"
#include "platform/excel/Excel.h"
#include "shared/TablaResultados.h"

namespace {

constexpr int kFilas = 10000;
constexpr int kColumnas = 10;
constexpr int kVueltas = 7;

long StatusKb(const char* campo) {
    std::ifstream f("/proc/self/status");
    std::string linea;
    while (std::getline(f, linea))
        if (linea.rfind(campo, 0) == 0) return std::atol(linea.c_str() + std::strlen(campo));
    return -1;
}

// Resets the peak resident size the kernel reports as VmHWM.
bool ReiniciarPico() {
    std::ofstream f("/proc/self/clear_refs");
    f << "5";
    return static_cast<bool>(f.flush());
}

double Segundos(std::chrono::steady_clock::time_point desde) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - desde).count();
}

// Ours: cell collection, loading, the Excel writer, the server writing the file.
double Exportar(const TablaResultados& t) {
    auto inicio = std::chrono::steady_clock::now();
    {
        TCeldas celdas;
        celdas.programa = 0;
        celdas.CargarDesdeLista(t);
        celdas.Exportar();
    }
    return Segundos(inicio);
}

// A cell as the export writes it: nothing (an empty text), a number or a string.
struct Celda {
    enum class Tipo : unsigned char { Nada, Numero, Texto } tipo;
    std::string texto;
};

// The workbook's cells row by row, as the export writes them: the captions, then every list
// cell with its date rewritten as the loading rewrites it, typed as the server types it.
std::vector<Celda> CeldasComoLaExportacion(const TablaResultados& t) {
    const FormatoFechaCorta formato = FormatoFechaSistema();
    const int anio = AnioActual();
    std::vector<Celda> celdas;
    for (int c = 0; c < t.ColumnCount(); ++c) celdas.push_back({Celda::Tipo::Texto, t.Column(c).caption});
    for (std::size_t r = 0; r < t.RowCount(); ++r) {
        for (int c = 0; c < t.ColumnCount(); ++c) {
            std::string texto(t.Cell(r, c));
            if (c > 0 && texto.find(formato.separador) != std::string::npos)
                if (auto fecha = ReescribirFecha(texto, formato, anio)) texto = *fecha;
            const excel::Tipo tipo = excel::Teclear(TextoLiteral(texto)).tipo;
            celdas.push_back({tipo == excel::Tipo::Vacia    ? Celda::Tipo::Nada
                              : tipo == excel::Tipo::Numero ? Celda::Tipo::Numero
                                                            : Celda::Tipo::Texto,
                              texto});
        }
    }
    return celdas;
}

bool Sincronizar(const char* ruta, int banderas) {
    const int fd = ::open(ruta, banderas | O_CLOEXEC);
    if (fd < 0) return false;
    const bool bien = ::fsync(fd) == 0;
    return ::close(fd) == 0 && bien;
}

// libxlsxwriter alone writing the workbook the export writes, as durably: in a new folder of
// its own, rows streamed to scratch files, each number's text read as a double, the package
// written to a name of its own, synced, renamed and the folder synced. Leaves the workbook at
// `carpeta`/ref.xlsx.
double Referencia(const std::vector<Celda>& celdas, int columnas, const std::string& carpeta) {
    auto inicio = std::chrono::steady_clock::now();
    const std::string archivo = carpeta + "/ref.xlsx", parcial = archivo + ".parcial";
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    std::string tmp = carpeta;
    o.tmpdir = tmp.data();
    lxw_workbook* wb = workbook_new_opt(parcial.c_str(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Hoja1");
    for (std::size_t i = 0; i < celdas.size(); ++i) {
        const Celda& c = celdas[i];
        const auto fila = static_cast<lxw_row_t>(i / static_cast<std::size_t>(columnas));
        const auto columna = static_cast<lxw_col_t>(i % static_cast<std::size_t>(columnas));
        if (c.tipo == Celda::Tipo::Numero) {
            double d = 0;
            std::from_chars(c.texto.data(), c.texto.data() + c.texto.size(), d);
            worksheet_write_number(ws, fila, columna, d, nullptr);
        } else if (c.tipo == Celda::Tipo::Texto) {
            worksheet_write_string(ws, fila, columna, c.texto.c_str(), nullptr);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR || !Sincronizar(parcial.c_str(), O_RDONLY) ||
        ::rename(parcial.c_str(), archivo.c_str()) != 0 ||
        !Sincronizar(carpeta.c_str(), O_RDONLY | O_DIRECTORY))
        std::fprintf(stderr, "reference: write failed\n");
    return Segundos(inicio);
}

// The figure compared with before: libxlsxwriter alone writing every text (captions and
// cells) as a string, rows streamed to scratch files, no sync.
double ReferenciaTextos(const TablaResultados& t, const std::string& archivo, const std::string& tmp) {
    auto inicio = std::chrono::steady_clock::now();
    lxw_workbook_options o{};
    o.constant_memory = LXW_TRUE;
    std::string carpeta = tmp;
    o.tmpdir = carpeta.data();
    lxw_workbook* wb = workbook_new_opt(archivo.c_str(), &o);
    lxw_worksheet* ws = workbook_add_worksheet(wb, "Hoja1");
    std::string texto;
    for (int c = 0; c < t.ColumnCount(); ++c)
        worksheet_write_string(ws, 0, static_cast<lxw_col_t>(c), t.Column(c).caption.c_str(), nullptr);
    for (std::size_t r = 0; r < t.RowCount(); ++r) {
        for (int c = 0; c < t.ColumnCount(); ++c) {
            texto.assign(t.Cell(r, c));
            worksheet_write_string(ws, static_cast<lxw_row_t>(r + 1), static_cast<lxw_col_t>(c),
                                   texto.c_str(), nullptr);
        }
    }
    if (workbook_close(wb) != LXW_NO_ERROR) std::fprintf(stderr, "all-strings reference: write failed\n");
    return Segundos(inicio);
}

// The sheet's XML inside an .xlsx file ("" when it cannot be read).
std::string XmlHoja(const std::string& xlsx) {
    const std::string orden = "unzip -p '" + xlsx + "' xl/worksheets/sheet1.xml 2>/dev/null";
    std::string xml;
    if (FILE* p = ::popen(orden.c_str(), "r")) {
        char buffer[65536];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) xml.append(buffer, n);
        ::pclose(p);
    }
    return xml;
}

std::string CarpetaNueva(const std::string& dentro) {
    std::string plantilla = dentro + "/ref-XXXXXX";
    return ::mkdtemp(plantilla.data()) ? plantilla : std::string();
}

}  // namespace

int main() {
    std::string plantilla = (std::filesystem::temp_directory_path() / "bench-xlsx-XXXXXX").string();
    if (!::mkdtemp(plantilla.data())) return 1;
    const std::string tmp = plantilla;
    ::setenv("TMPDIR", tmp.c_str(), 1);
    RegistrarServidores();
    std::string escrito;
    excel::FijarAbridor([&](const std::string& archivo) { escrito = archivo; });

    TablaResultados t = bench::TablaDeEjemplo(kFilas);
    std::uint64_t textoCeldas = t.TextBytes();
    for (int c = 0; c < t.ColumnCount(); ++c) textoCeldas += t.Column(c).caption.size();
    const std::vector<Celda> celdas = CeldasComoLaExportacion(t);
    std::size_t numeros = 0;
    for (const Celda& c : celdas) numeros += c.tipo == Celda::Tipo::Numero;

    // Memory: the first export, against the size before it.
    const long antesKb = StatusKb("VmRSS:");
    const bool pico = ReiniciarPico();
    std::vector<double> nuestro{Exportar(t)};
    const long picoKb = StatusKb("VmHWM:");
    const auto tamanio = std::filesystem::file_size(escrito);

    // The reference must write the sheet the export wrote, byte for byte.
    const std::string carpetaComparada = CarpetaNueva(tmp);
    if (carpetaComparada.empty()) return 1;
    Referencia(celdas, kColumnas, carpetaComparada);
    const std::string xmlNuestro = XmlHoja(escrito), xmlReferencia = XmlHoja(carpetaComparada + "/ref.xlsx");
    std::filesystem::remove_all(carpetaComparada);
    std::filesystem::remove_all(std::filesystem::path(escrito).parent_path());
    if (xmlNuestro.empty() || xmlNuestro != xmlReferencia) {
        std::fprintf(stderr, "the reference's sheet differs from the export's (%zu and %zu bytes)\n",
                     xmlNuestro.size(), xmlReferencia.size());
        return 1;
    }

    // Rounds taking turns at going first, so that a slow spell of the machine falls on every
    // side; the least of each side is the figure, the median is printed beside it.
    // The CPU time of each side too: steadier than the wall clock on a busy machine (the
    // syncs' waits are the same on both sides and cost little CPU).
    std::vector<double> referencia, textos, cpuNuestro, cpuReferencia;
    for (int vuelta = 0; vuelta < kVueltas; ++vuelta) {
        auto propio = [&] {
            const double c0 = bench::Cpu();
            nuestro.push_back(Exportar(t));
            cpuNuestro.push_back(bench::Cpu() - c0);
            std::filesystem::remove_all(std::filesystem::path(escrito).parent_path());
        };
        auto ajeno = [&] {
            const std::string carpeta = CarpetaNueva(tmp);
            const double c0 = bench::Cpu();
            referencia.push_back(Referencia(celdas, kColumnas, carpeta));
            cpuReferencia.push_back(bench::Cpu() - c0);
            std::filesystem::remove_all(carpeta);
            textos.push_back(ReferenciaTextos(t, tmp + "/ref-textos.xlsx", tmp));
        };
        if (vuelta % 2) ajeno();
        propio();
        if (!(vuelta % 2)) ajeno();
    }
    nuestro.erase(nuestro.begin());  // the first export paid for the first use of everything
    auto menor = [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); };

    std::printf("cells: %d x %d + header = %d (%zu written as numbers), text bytes %llu, file %llu bytes\n",
                kFilas, kColumnas, (kFilas + 1) * kColumnas, numeros,
                static_cast<unsigned long long>(textoCeldas), static_cast<unsigned long long>(tamanio));
    std::printf(
        "export (cells, loading, writer, server, synced .xlsx): %.3f s (least of %d; median %.3f s)\n",
        menor(nuestro), kVueltas, bench::Mediana(nuestro));
    std::printf("libxlsxwriter alone, same cells, synced:            %.3f s (median %.3f s)\n",
                menor(referencia), bench::Mediana(referencia));
    std::printf("libxlsxwriter alone, all strings, no sync (before): %.3f s (median %.3f s); ratio %.2f\n",
                menor(textos), bench::Mediana(textos), menor(nuestro) / menor(textos));
    std::printf("ratio of the medians: %.2f\n", bench::Mediana(nuestro) / bench::Mediana(referencia));
    std::printf(
        "CPU time, export / reference: %.3f s / %.3f s (least; medians %.3f s / %.3f s); ratio %.2f, of "
        "the medians %.2f\n",
        menor(cpuNuestro), menor(cpuReferencia), bench::Mediana(cpuNuestro), bench::Mediana(cpuReferencia),
        menor(cpuNuestro) / menor(cpuReferencia), bench::Mediana(cpuNuestro) / bench::Mediana(cpuReferencia));
    if (pico) {
        const double encima = static_cast<double>(picoKb - antesKb) * 1024.0;
        std::printf(
            "export memory peak above the size before it: %.2f MB = %.2f x the cells' text bytes (goal <= "
            "3)\n",
            encima / 1e6, encima / static_cast<double>(textoCeldas));
    } else {
        std::printf("export memory peak: not measurable (/proc/self/clear_refs not writable)\n");
    }
    std::filesystem::remove_all(tmp);
    std::printf("xlsx ratio %.2f\n", menor(nuestro) / menor(referencia));
    return 0;
}
