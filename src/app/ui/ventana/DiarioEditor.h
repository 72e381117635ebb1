// The editor's text kept on disk as it is typed, so that a program killed outright (a crash,
// kill -9, a power cut, a logout that ends the session) loses none of it: the next start puts
// it back (see CarpetaHistorial, which files it with the other leftovers).
//
// A change is written a moment after typing stops (kPausa), and while typing goes on at
// least every kMaximo (a big text: kMaximoGrande, since taking its copy costs the window a
// moment). The window's thread only takes the text; it is encoded and written, with the
// program's safe writer, on a thread of its own, so that a key never waits for the disk.
// An empty editor leaves no file.
#pragma once

#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

class EditorSql;

class DiarioEditor : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kPausa{1500};
    static constexpr std::chrono::milliseconds kMaximo{5000};
    static constexpr std::chrono::milliseconds kMaximoGrande{10000};
    // A text of more characters than this is big.
    static constexpr int kGrande = 1 << 20;

    // Keeps the text of `editor` in the file `ruta` gives at each write (the window's history
    // folder may be taken only at the first write).
    DiarioEditor(EditorSql& editor, std::function<QString()> ruta);
    // A change not yet written is written first.
    ~DiarioEditor() override;
    DiarioEditor(const DiarioEditor&) = delete;
    DiarioEditor& operator=(const DiarioEditor&) = delete;

    // Writes a change not yet written now, and waits until it is on disk (before a run,
    // before the window closes). True when the file holds the editor's text.
    bool EscribirYa();
    // The window has closed normally: the file goes, and nothing more is written.
    void Borrar();
    // Whether a change waits to be written.
    bool Pendiente() const { return sucio_; }

private:
    struct Escritura {
        unsigned long long numero = 0;
        std::string ruta;
        QString texto;
    };
    void AlCambiar(int posicion, int quitados, int agregados);
    void Revisar();
    Escritura Tomar();
    // Writes `e` unless a later one is on disk already; on any thread.
    bool Escribir(const Escritura& e);
    void Trabajar();

    EditorSql& editor_;
    std::function<QString()> ruta_;
    QTimer reloj_;
    bool sucio_ = false;
    bool borrado_ = false;
    std::chrono::steady_clock::time_point primero_, ultimo_;
    unsigned long long numero_ = 0;  // writes taken, counted

    std::mutex escritura_;  // one write at a time, and escrito_ with it
    unsigned long long escrito_ = 0;
    bool ultimoBien_ = true;

    std::mutex cola_;
    std::condition_variable aviso_;
    std::optional<Escritura> siguiente_;
    bool parar_ = false;
    std::thread hilo_;
};
