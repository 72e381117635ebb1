// The SQL editor on a large script, beside a plain QPlainTextEdit with no colouring.
//
// Loads the split benchmark's 10 MB mixed script (INSERTs with literals and comments, routine
// bodies, dollar quotes, DELIMITER, SET TERM and GO lines) into our editor the way the open
// command does (one step that Ctrl+Z takes back, coloured by the splitter's reading) and into
// a plain QPlainTextEdit with setPlainText, each in a window on screen, until the first paint;
// best of three, in CPU time of this process (the machine is shared; the work is all here). Then types a
// letter at the end and in the middle of the document, each key followed by the colouring of its line and the
// paint of what changed (and again with the whole editor painted), and prints the median and worst of 21 keys
// for both editors. The last line compares the load times.
//
// With --archivo [MB] (164 by default) it opens instead a generated dump of that size (multi-row
// INSERTs of 1,000 rows, one row a line) through the editor's file load, as "Abrir Consulta"
// does, until the first paint and the journal's copy on disk, and beside it the same file read
// the way the program read it before (whole, split into lines, joined, inserted as one step in
// the editor) and read whole into a plain QPlainTextEdit with setPlainText. Each runs in a
// process of its own, so that each peak of resident memory is its own; the figures are the
// wall time, the CPU time and the peak above the process's memory before the load.
#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <cstdio>
#include <memory>
#include <vector>

#include "../comun/Guiones.h"
#include "../comun/Medidas.h"
#include "app/ui/editor/ColoresSql.h"
#include "app/ui/editor/EditorSql.h"
#include "app/ui/ventana/ArchivosTexto.h"
#include "app/ui/ventana/CargaConsulta.h"
#include "app/ui/ventana/DiarioEditor.h"

namespace {

void Pintar(QPlainTextEdit& editor) {
    QCoreApplication::processEvents();
    editor.viewport()->repaint();
}

// Seconds of this process's CPU to load `texto` and paint it.
template <typename Cargar>
double Carga(QPlainTextEdit& editor, Cargar&& cargar) {
    editor.setPlainText({});
    QCoreApplication::processEvents();
    const double inicio = bench::Cpu();
    cargar();
    Pintar(editor);
    return bench::Cpu() - inicio;
}

// Milliseconds of this process's CPU per key typed at block `bloque` (-1: the end), the key
// followed by what the toolkit then does (colouring the line, painting what changed): median
// and worst of `n`. With `todo`, the whole editor is painted again after each key as well.
// CPU time: the machine is shared, and all of this work is done in this process.
std::pair<double, double> Teclas(QPlainTextEdit& editor, int bloque, int n, bool todo) {
    QTextCursor cursor(editor.document());
    if (bloque < 0)
        cursor.movePosition(QTextCursor::End);
    else
        cursor.setPosition(editor.document()->findBlockByNumber(bloque).position() + 7);
    editor.setTextCursor(cursor);
    editor.centerCursor();
    Pintar(editor);
    std::vector<double> tiempos;
    for (int i = 0; i < n; ++i) {
        const double inicio = bench::Cpu();
        QKeyEvent pulsada(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(&editor, &pulsada);
        QKeyEvent soltada(QEvent::KeyRelease, Qt::Key_X, Qt::NoModifier, "x");
        QCoreApplication::sendEvent(&editor, &soltada);
        QCoreApplication::processEvents();
        if (todo) editor.viewport()->repaint();
        tiempos.push_back((bench::Cpu() - inicio) * 1000);
    }
    return {bench::Mediana(tiempos), *std::max_element(tiempos.begin(), tiempos.end())};
}

// A dump of `megas` MB: INSERTs of 1,000 rows, one row a line, as database dumps write them.
void EscribirVolcado(const QString& ruta, long long megas) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write the dump");
    const long long total = megas << 20;
    long long escritos = 0, fila = 0;
    std::string bloque;
    while (escritos < total) {
        bloque = "INSERT INTO ventas (id, cliente, nota, importe) VALUES\n";
        for (int i = 0; i < 1000; ++i) {
            ++fila;
            bloque += "(" + std::to_string(fila) + ", 'Cliente " + std::to_string(fila % 9973) +
                      "', 'nota con; punto y coma y -- guiones " + std::to_string(fila * 7 % 100003) + "', " +
                      std::to_string(fila % 100000) + "." + std::to_string(fila % 100) + ")" +
                      (i < 999 ? ",\n" : ";\n");
        }
        archivo.write(bloque.data(), static_cast<qint64>(bloque.size()));
        escritos += static_cast<long long>(bloque.size());
    }
}

// One way of opening the file, in this process: prints "wall cpu peak-MB".
int Medir(const std::string& como, const QString& ruta) {
    QMainWindow ventana;
    QPlainTextEdit* editor = nullptr;
    EditorSql* nuestro = nullptr;
    if (como == "plano") {
        editor = new QPlainTextEdit;
        editor->setLineWrapMode(QPlainTextEdit::NoWrap);
        editor->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    } else {
        editor = nuestro = new EditorSql;
        nuestro->PonerFuenteFija();
    }
    ventana.setCentralWidget(editor);
    ventana.resize(1000, 700);
    ventana.show();
    QCoreApplication::processEvents();
    QTemporaryDir carpeta;
    std::unique_ptr<DiarioEditor> diario;
    if (nuestro) {
        diario = std::make_unique<DiarioEditor>(*nuestro, [&] { return carpeta.filePath("Diario.sql"); });
        nuestro->ReemplazarTexto("select 1");  // a text typed before
        QCoreApplication::processEvents();
        diario->EscribirYa();
    }
    const long long base = bench::Residente();
    const double inicio = bench::Ahora(), inicioCpu = bench::Cpu();
    if (como == "nuestro") {
        if (CargarArchivo(*nuestro, ruta) != ResultadoCarga::Cargado) return 1;
    } else if (como == "antes") {
        // Read whole, split into lines, joined, and inserted as one undoable step.
        const auto lineas = LeerLineas(ruta);
        if (!lineas) return 1;
        const QString texto = lineas->join('\n');
        QTextCursor cursor(nuestro->document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.insertText(texto);
        cursor.endEditBlock();
        nuestro->setTextCursor(QTextCursor(nuestro->document()));
    } else {
        QFile archivo(ruta);
        if (!archivo.open(QIODevice::ReadOnly)) return 1;
        editor->setPlainText(TextoDeArchivo(archivo.readAll()));
    }
    Pintar(*editor);
    // The journal's copy on disk follows a load at once in the window.
    if (diario) diario->EscribirYa();
    const double pared = bench::Ahora() - inicio, cpu = bench::Cpu() - inicioCpu;
    std::printf("%.3f %.3f %.1f %d\n", pared, cpu, (bench::PicoResidente() - base) / 1048576.0,
                editor->document()->blockCount());
    return 0;
}

struct Medida {
    double pared = 0, cpu = 0, pico = 0;
    int lineas = 0;
};

Medida MedirAparte(const char* programa, const std::string& como, const QString& ruta) {
    QProcess proceso;
    proceso.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    proceso.start(QString::fromLocal8Bit(programa), {"--medir", QString::fromStdString(como), ruta});
    proceso.waitForFinished(-1);
    Medida m;
    const QByteArray salida = proceso.readAllStandardOutput();
    if (proceso.exitCode() != 0 ||
        std::sscanf(salida.constData(), "%lf %lf %lf %d", &m.pared, &m.cpu, &m.pico, &m.lineas) != 4)
        throw std::runtime_error("the " + como + " load failed: " + salida.toStdString());
    return m;
}

int Archivo(const char* programa, long long megas) {
    QTemporaryDir carpeta;
    const QString ruta = carpeta.filePath("volcado.sql");
    EscribirVolcado(ruta, megas);
    std::printf("file: %lld MB of multi-row INSERTs\n", megas);
    const Medida nuestro = MedirAparte(programa, "nuestro", ruta);
    const Medida antes = MedirAparte(programa, "antes", ruta);
    const Medida plano = MedirAparte(programa, "plano", ruta);
    // setPlainText keeps the empty line after a last line break.
    if (nuestro.lineas != antes.lineas || std::abs(nuestro.lineas - plano.lineas) > 1) {
        std::printf("error: the loads gave %d, %d and %d lines\n", nuestro.lineas, antes.lineas,
                    plano.lineas);
        return 1;
    }
    std::printf("%d lines; load, first paint and journal: wall s / CPU s / peak MB above the idle editor\n",
                nuestro.lineas);
    std::printf("  editor's file load:            %7.2f / %7.2f / %7.0f\n", nuestro.pared, nuestro.cpu,
                nuestro.pico);
    std::printf("  read whole, lines, one insert: %7.2f / %7.2f / %7.0f\n", antes.pared, antes.cpu,
                antes.pico);
    std::printf("  plain QPlainTextEdit::setPlainText: %7.2f / %7.2f / %7.0f (no colours, no journal)\n",
                plano.pared, plano.cpu, plano.pico);
    std::printf("file load ratio against the whole read: CPU %.2f, peak memory %.2f\n",
                nuestro.cpu / antes.cpu, nuestro.pico / antes.pico);
    std::printf("editor ratio %.2f\n", nuestro.cpu / plano.cpu);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    for (int i = 1; i < argc; ++i) {
        const std::string argumento = argv[i];
        if (argumento == "--medir" && i + 2 < argc)
            return Medir(argv[i + 1], QString::fromLocal8Bit(argv[i + 2]));
        if (argumento == "--archivo") return Archivo(argv[0], i + 1 < argc ? std::atoll(argv[i + 1]) : 164);
    }
    size_t sentencias = 0;
    std::string guion = bench::GuionMixto(10u << 20, sentencias);
    QString texto = QString::fromStdString(guion);
    texto.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    guion.clear();

    QMainWindow ventanaNuestra, ventanaPlana;
    auto* nuestro = new EditorSql;
    nuestro->PonerFuenteFija();
    auto* plano = new QPlainTextEdit;
    plano->setFont(nuestro->font());
    plano->setLineWrapMode(QPlainTextEdit::NoWrap);
    ventanaNuestra.setCentralWidget(nuestro);
    ventanaPlana.setCentralWidget(plano);
    for (QMainWindow* v : {&ventanaNuestra, &ventanaPlana}) {
        v->resize(1000, 700);
        v->show();
    }
    QCoreApplication::processEvents();

    double mejorNuestro = 1e30, mejorPlano = 1e30;
    for (int i = 0; i < 3; ++i) {
        mejorPlano = std::min(mejorPlano, Carga(*plano, [&] { plano->setPlainText(texto); }));
        mejorNuestro = std::min(mejorNuestro, Carga(*nuestro, [&] { nuestro->ReemplazarTexto(texto); }));
    }
    const int bloques = nuestro->document()->blockCount();
    int coloreados = 0;
    for (QTextBlock b = nuestro->cursorForPosition(QPoint(0, 0)).block(); b.isValid() && coloreados < 40;
         b = b.next(), ++coloreados)
        if (ColoresSql::Pendiente(b)) {
            std::printf("error: a line in sight was not coloured\n");
            return 1;
        }
    std::printf("text: %.1f MB, %d lines, %zu statements\n", texto.size() / 1048576.0, bloques, sentencias);
    std::printf("load and first paint, CPU: editor %.3f s, plain QPlainTextEdit %.3f s\n", mejorNuestro,
                mejorPlano);

    const int medio = bloques / 2;
    std::printf("key typed, coloured and painted, CPU ms (median / worst of 21):\n");
    double peor = 0;
    for (bool todo : {false, true}) {
        const auto [finNuestro, finNuestroPeor] = Teclas(*nuestro, -1, 21, todo);
        const auto [medioNuestro, medioNuestroPeor] = Teclas(*nuestro, medio, 21, todo);
        const auto [finPlano, finPlanoPeor] = Teclas(*plano, -1, 21, todo);
        const auto [medioPlano, medioPlanoPeor] = Teclas(*plano, medio, 21, todo);
        const char* como = todo ? "whole editor painted" : "changed part painted";
        std::printf("  at the end, %s:    editor %.2f / %.2f, plain %.2f / %.2f\n", como, finNuestro,
                    finNuestroPeor, finPlano, finPlanoPeor);
        std::printf("  in the middle, %s: editor %.2f / %.2f, plain %.2f / %.2f\n", como, medioNuestro,
                    medioNuestroPeor, medioPlano, medioPlanoPeor);
        if (!todo) peor = std::max(finNuestro, medioNuestro);
    }
    std::printf("editor key median %.2f ms (bar 16 ms)\n", peor);

    // The same keys with the text journalled as the window journals it (kept on disk a
    // moment after typing stops): what typing feels of it.
    QTemporaryDir carpeta;
    DiarioEditor diario(*nuestro, [&] { return carpeta.filePath("Diario.sql"); });
    const auto [finDiario, finDiarioPeor] = Teclas(*nuestro, -1, 21, false);
    const auto [medioDiario, medioDiarioPeor] = Teclas(*nuestro, medio, 21, false);
    std::printf("with the journal, changed part painted: at the end %.2f / %.2f, in the middle %.2f / %.2f\n",
                finDiario, finDiarioPeor, medioDiario, medioDiarioPeor);
    std::printf("editor key median with the journal %.2f ms, without %.2f ms\n",
                std::max(finDiario, medioDiario), peor);
    const double inicioDiario = bench::Cpu();
    diario.EscribirYa();
    std::printf("the whole text journalled at once (as before a run), CPU: %.0f ms\n",
                (bench::Cpu() - inicioDiario) * 1000);
    std::printf("editor ratio %.2f\n", mejorNuestro / mejorPlano);
    return 0;
}
