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
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <cstdio>
#include <vector>

#include "../comun/Guiones.h"
#include "../comun/Medidas.h"
#include "app/ui/editor/ColoresSql.h"
#include "app/ui/editor/EditorSql.h"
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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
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
