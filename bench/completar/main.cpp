// Completion's lookup over a catalogue of 10,000 tables, beside the same lookup done by
// walking every name (what a plain filtered list does).
//
// First the lookup alone: the names beginning with prefixes of one to nine characters, from
// the sorted index the catalogue keeps and from a walk over the whole list; microseconds per
// lookup, best of five rounds. Then the keys as the user types them in the editor with the
// list open (each key re-offers the names: the statement read, the lookup, the list filled),
// with each of the two providers; median and worst milliseconds of this process's CPU per key.
// The last line compares the lookups.
#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QKeyEvent>
#include <QMainWindow>
#include <cstdio>
#include <vector>

#include "../comun/Medidas.h"
#include "app/ui/completar/Completador.h"
#include "app/ui/editor/EditorSql.h"

namespace {

QStringList Nombres() {
    QStringList nombres;
    for (int i = 1; i <= 10000; ++i) nombres.push_back(QString("t10k_%1").arg(i, 5, 10, QChar(u'0')));
    return nombres;
}

// The catalogue's way: a binary search over the sorted index.
class PorIndice : public ProveedorNombres {
public:
    explicit PorIndice(const QStringList& nombres) : indice_(nombres) {}
    QStringList Tablas() override { return indice_.QueEmpiezan({}); }
    QStringList TablasQueEmpiezan(const QString& prefijo) override { return indice_.QueEmpiezan(prefijo); }
    QStringList Columnas(const QString&) override { return {}; }

private:
    IndiceNombres indice_;
};

// The reference: every name looked at for every lookup.
class PorRecorrido : public ProveedorNombres {
public:
    explicit PorRecorrido(const QStringList& nombres) : nombres_(nombres) {}
    QStringList Tablas() override { return nombres_; }
    QStringList Columnas(const QString&) override { return {}; }

private:
    QStringList nombres_;
};

const char* const kPrefijos[] = {"t",        "t1",        "t10k_",      "t10k_0", "t10k_09",
                                 "t10k_099", "t10k_0999", "t10k_09999", "x"};

// Microseconds of CPU per lookup over all the prefixes, best of five rounds.
double Busquedas(ProveedorNombres& p, long long& hallados) {
    double mejor = 1e9;
    for (int ronda = 0; ronda < 5; ++ronda) {
        hallados = 0;
        const int vueltas = 20;
        const double inicio = bench::Cpu();
        for (int v = 0; v < vueltas; ++v)
            for (const char* prefijo : kPrefijos) hallados += p.TablasQueEmpiezan(prefijo).size();
        mejor = std::min(mejor, (bench::Cpu() - inicio) * 1e6 / (vueltas * std::size(kPrefijos)));
    }
    return mejor;
}

// Milliseconds of CPU per key typed with the list open: median and worst.
std::pair<double, double> Teclas(EditorSql& editor, ProveedorNombres& p) {
    editor.Completar().SetProveedor(&p);
    std::vector<double> tiempos;
    for (int vuelta = 0; vuelta < 5; ++vuelta) {
        editor.setPlainText("select * from t");
        editor.moveCursor(QTextCursor::End);
        editor.Completar().Ofrecer();
        QCoreApplication::processEvents();
        for (const QChar c : QString("10k_0999")) {
            const double inicio = bench::Cpu();
            QKeyEvent pulsada(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&editor, &pulsada);
            QKeyEvent soltada(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QString(c));
            QCoreApplication::sendEvent(&editor, &soltada);
            QCoreApplication::processEvents();
            tiempos.push_back((bench::Cpu() - inicio) * 1000);
        }
        editor.Completar().Lista()->popup()->hide();
    }
    return {bench::Mediana(tiempos), *std::max_element(tiempos.begin(), tiempos.end())};
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList nombres = Nombres();
    PorIndice indice(nombres);
    PorRecorrido recorrido(nombres);

    long long hallados1 = 0, hallados2 = 0;
    const double nuestra = Busquedas(indice, hallados1);
    const double referencia = Busquedas(recorrido, hallados2);
    if (hallados1 != hallados2) {
        std::fprintf(stderr, "the two lookups disagree: %lld and %lld names\n", hallados1, hallados2);
        return 1;
    }
    std::printf("lookup over 10,000 names, per prefix: index %.1f us, walk %.1f us\n", nuestra, referencia);

    QMainWindow ventana;
    auto* editor = new EditorSql(&ventana);
    ventana.setCentralWidget(editor);
    ventana.resize(900, 600);
    ventana.show();
    QCoreApplication::processEvents();
    const auto [medianaIndice, peorIndice] = Teclas(*editor, indice);
    const auto [medianaRecorrido, peorRecorrido] = Teclas(*editor, recorrido);
    std::printf(
        "a key typed with the list open: index median %.2f ms (worst %.2f), walk median %.2f ms (worst "
        "%.2f)\n",
        medianaIndice, peorIndice, medianaRecorrido, peorRecorrido);
    std::printf("completar ratio %.3f\n", nuestra / referencia);
    return 0;
}
