// The export of a 10,000 x 10 result list to .xlsx through the cell model, the Excel writer
// and our spreadsheet server, up to the written file; beside it, libxlsxwriter alone writing
// the same texts to a file. Prints times, the export's memory peak, and last
// "xlsx ratio <ours/reference>".
#include <stdlib.h>
#include <unistd.h>
#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "../comun/Listado.h"
#include "export/PlanillaCalculo.h"
#include "export/Servidores.h"
#include "platform/excel/Excel.h"
#include "shared/TablaResultados.h"

namespace {

constexpr int kFilas = 10000;
constexpr int kColumnas = 10;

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

// libxlsxwriter alone: the same texts (captions and cells) written as strings.
double Referencia(const TablaResultados& t, const std::string& archivo, bool memoriaConstante,
                  const std::string& tmp) {
    auto inicio = std::chrono::steady_clock::now();
    lxw_workbook_options o{};
    o.constant_memory = memoriaConstante;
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
    if (workbook_close(wb) != LXW_NO_ERROR) std::fprintf(stderr, "reference: write failed\n");
    return Segundos(inicio);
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

    // Memory: the first export, against the size before it.
    const long antesKb = StatusKb("VmRSS:");
    const bool pico = ReiniciarPico();
    double nuestro = Exportar(t);
    const long picoKb = StatusKb("VmHWM:");
    const auto tamanio = std::filesystem::file_size(escrito);
    std::filesystem::remove_all(std::filesystem::path(escrito).parent_path());

    for (int i = 0; i < 2; ++i) {
        nuestro = std::min(nuestro, Exportar(t));
        std::filesystem::remove_all(std::filesystem::path(escrito).parent_path());
    }
    double refNormal = 1e9, refConstante = 1e9;
    for (int i = 0; i < 3; ++i) {
        refNormal = std::min(refNormal, Referencia(t, tmp + "/ref.xlsx", false, tmp));
        refConstante = std::min(refConstante, Referencia(t, tmp + "/ref-cm.xlsx", true, tmp));
    }
    const double referencia = std::min(refNormal, refConstante);

    std::printf("cells: %d x %d + header = %d, text bytes %llu, file %llu bytes\n", kFilas, kColumnas,
                (kFilas + 1) * kColumnas, static_cast<unsigned long long>(textoCeldas),
                static_cast<unsigned long long>(tamanio));
    std::printf("export (cells, loading, writer, server, .xlsx file): %.3f s (best of 3)\n", nuestro);
    std::printf("libxlsxwriter alone, shared strings:   %.3f s\n", refNormal);
    std::printf("libxlsxwriter alone, constant memory:  %.3f s\n", refConstante);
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
    std::printf("xlsx ratio %.2f\n", nuestro / referencia);
    return 0;
}
