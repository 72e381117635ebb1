#include "app/ui/ventana/DiarioEditor.h"

#include <unistd.h>

#include <QFile>
#include <QTextDocument>
#include <algorithm>
#include <cerrno>

#include "app/ui/editor/EditorSql.h"
#include "platform/files/SafeFile.h"

namespace {

// How often a change waiting to be written is looked at.
constexpr std::chrono::milliseconds kVistazo{250};

}  // namespace

DiarioEditor::DiarioEditor(EditorSql& editor, std::function<QString()> ruta)
    : editor_(editor), ruta_(std::move(ruta)) {
    reloj_.setInterval(kVistazo);
    connect(&reloj_, &QTimer::timeout, this, &DiarioEditor::Revisar);
    connect(editor_.document(), &QTextDocument::contentsChange, this, &DiarioEditor::AlCambiar);
}

DiarioEditor::~DiarioEditor() {
    if (!borrado_) EscribirYa();
    {
        const std::lock_guard<std::mutex> lock(cola_);
        parar_ = true;
    }
    aviso_.notify_all();
    if (hilo_.joinable()) hilo_.join();
}

void DiarioEditor::AlCambiar(int, int quitados, int agregados) {
    // A change of formats alone (the colours) leaves the text as it was.
    if (borrado_ || (quitados == 0 && agregados == 0)) return;
    ultimo_ = std::chrono::steady_clock::now();
    if (sucio_) return;
    sucio_ = true;
    primero_ = ultimo_;
    reloj_.start();
}

void DiarioEditor::Revisar() {
    if (!sucio_) {
        reloj_.stop();
        return;
    }
    const auto ahora = std::chrono::steady_clock::now();
    const auto maximo = editor_.document()->characterCount() > kGrande ? kMaximoGrande : kMaximo;
    if (ahora - ultimo_ < kPausa && ahora - primero_ < maximo) return;
    Escritura e = Tomar();
    {
        const std::lock_guard<std::mutex> lock(cola_);
        siguiente_ = std::move(e);  // an older one not yet started is not needed any more
    }
    aviso_.notify_one();
    if (!hilo_.joinable()) hilo_ = std::thread([this] { Trabajar(); });
}

DiarioEditor::Escritura DiarioEditor::Tomar() {
    sucio_ = false;
    reloj_.stop();
    Escritura e;
    e.numero = ++numero_;
    e.ruta = QFile::encodeName(ruta_()).toStdString();
    e.texto = editor_.TextoCrudo();
    return e;
}

bool DiarioEditor::EscribirYa() {
    if (borrado_) return false;
    if (sucio_) return Escribir(Tomar());
    // A write handed to the thread and not started yet is made here; one under way is
    // waited for.
    std::optional<Escritura> esperando;
    {
        const std::lock_guard<std::mutex> lock(cola_);
        esperando.swap(siguiente_);
    }
    if (esperando) return Escribir(*esperando);
    const std::lock_guard<std::mutex> lock(escritura_);
    return ultimoBien_;
}

void DiarioEditor::Borrar() {
    borrado_ = true;
    sucio_ = false;
    reloj_.stop();
    const std::string ruta = QFile::encodeName(ruta_()).toStdString();
    const std::lock_guard<std::mutex> lock(escritura_);
    escrito_ = ~0ULL;  // a write still waiting is not made
    ::unlink(ruta.c_str());
}

bool DiarioEditor::Escribir(const Escritura& e) {
    const std::lock_guard<std::mutex> lock(escritura_);
    if (e.numero <= escrito_) return ultimoBien_;
    escrito_ = e.numero;
    if (e.texto.isEmpty()) {
        // Nothing to keep: no file, rather than an empty one to be put back.
        ultimoBien_ = ::unlink(e.ruta.c_str()) == 0 || errno == ENOENT;
    } else {
        // Encoded a piece at a time: a big text is not held a second time as UTF-8.
        static constexpr qsizetype kPieza = 1 << 20;
        const auto escribir = [&e](int fd) {
            const QStringView texto(e.texto);
            for (qsizetype desde = 0; desde < texto.size();) {
                qsizetype largo = std::min(kPieza, texto.size() - desde);
                // A surrogate pair stays in one piece.
                if (desde + largo < texto.size() && texto[desde + largo - 1].isHighSurrogate()) ++largo;
                const QByteArray utf8 = texto.mid(desde, largo).toUtf8();
                if (const files::Result r = files::WriteAll(
                        fd, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size()))))
                    return r;
                desde += largo;
            }
            return files::Result{0};
        };
        ultimoBien_ = files::ReplaceFile(e.ruta, escribir, 0600) == 0;
    }
    return ultimoBien_;
}

void DiarioEditor::Trabajar() {
    for (;;) {
        Escritura e;
        {
            std::unique_lock<std::mutex> lock(cola_);
            aviso_.wait(lock, [this] { return parar_ || siguiente_.has_value(); });
            if (!siguiente_) return;  // asked to stop, nothing left
            e = std::move(*siguiente_);
            siguiente_.reset();
        }
        Escribir(e);
    }
}
