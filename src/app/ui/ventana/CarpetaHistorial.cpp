#include "app/ui/ventana/CarpetaHistorial.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include "platform/files/SafeFile.h"

namespace {

const char* const kCandado = "TVHistorial.lck";
const char* const kEnCurso = "EnCurso.sql";
const char* const kDiario = "Diario.sql";
const char* const kRecientes = "TVRecientes.tvq";
// More windows than this at once on one folder share the last folder unlocked.
constexpr int kMaximoVentanas = 64;

// Opens and locks the lock file of `carpeta`; -1 when it is held by another window or
// cannot be opened (errno tells which: EWOULDBLOCK when held).
int Bloquear(const QString& carpeta) {
    const QByteArray ruta = QFile::encodeName(QDir(carpeta).filePath(kCandado));
    const int fd = ::open(ruta.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return -1;
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

CarpetaHistorial::CarpetaHistorial(const QString& base) : base_(base), carpeta_(base) {
    for (int ventana = 1; ventana <= kMaximoVentanas; ++ventana) {
        const QString carpeta =
            ventana == 1 ? base_ : QDir(base_).filePath(QString("historial-%1").arg(ventana));
        if (ventana > 1) ::mkdir(QFile::encodeName(carpeta).constData(), 0700);
        fd_ = Bloquear(carpeta);
        if (fd_ >= 0) {
            carpeta_ = carpeta;
            Recuperar();
            return;
        }
        // A folder that cannot be written: the window goes on there, and a history file that
        // cannot be written is reported as ever.
        carpeta_ = carpeta;
        if (errno != EWOULDBLOCK) return;
    }
}

CarpetaHistorial::~CarpetaHistorial() {
    // The lock file stays: removing it could let two windows lock two different files of
    // the same name.
    if (fd_ >= 0) ::close(fd_);
}

QString CarpetaHistorial::RutaSlot(int slot) const {
    return QDir(carpeta_).filePath(QString("Cons%1.sql").arg(slot));
}

QString CarpetaHistorial::RutaEnCurso() const {
    return QDir(carpeta_).filePath(kEnCurso);
}

QString CarpetaHistorial::RutaDiario() const {
    return QDir(carpeta_).filePath(kDiario);
}

QString CarpetaHistorial::CarpetaRecuperadas(const QString& base) {
    return QDir(base).filePath("Recuperadas");
}

void CarpetaHistorial::Recuperar() {
    static const QRegularExpression kSlot("^(Cons[0-9]+|EnCurso|Diario)\\.sql$");
    // The hidden temporary files of writes that were killed part-way: of this folder's slots,
    // and of the recent list beside them (old ones only: another window may be writing it).
    files::RemoveLeftovers(QFile::encodeName(carpeta_).toStdString(), [](std::string_view destino) {
        return kSlot.match(QString::fromUtf8(destino.data(), static_cast<qsizetype>(destino.size())))
            .hasMatch();
    });
    files::RemoveLeftovers(QFile::encodeName(QDir(base_).filePath(kRecientes)).toStdString());
    const QDir carpeta(carpeta_);
    const QFileInfoList dejados = carpeta.entryInfoList({"*.sql"}, QDir::Files | QDir::Hidden, QDir::Name);
    QStringList tocadas;
    for (const QFileInfo& archivo : dejados) {
        const QRegularExpressionMatch nombre = kSlot.match(archivo.fileName());
        if (!nombre.hasMatch()) continue;
        // One folder per day the files were last written, e.g. Recuperadas/2024-05-31.
        const QString destino =
            QDir(CarpetaRecuperadas(base_)).filePath(archivo.lastModified().toString("yyyy-MM-dd"));
        if (!QDir().mkpath(destino)) continue;  // it stays where it is, untouched
        QString ruta = QDir(destino).filePath(archivo.fileName());
        for (int n = 2; QFileInfo::exists(ruta); ++n)
            ruta = QDir(destino).filePath(QString("%1 (%2).sql").arg(nombre.captured(1)).arg(n));
        // A rename: the file moves whole or not at all, within the same file system.
        if (::rename(QFile::encodeName(archivo.filePath()).constData(),
                     QFile::encodeName(ruta).constData()) != 0)
            continue;
        recuperados_.append(ruta);
        if (!tocadas.contains(destino)) tocadas.append(destino);
    }
    if (recuperados_.isEmpty()) return;
    for (const QString& destino : tocadas) files::SyncFolder(QFile::encodeName(destino).toStdString());
    files::SyncFolder(QFile::encodeName(carpeta_).toStdString());
}
