// The folder a window keeps its history slots in, held under a lock while the window lives.
//
// The first window of a session takes the program's own folder (the slots Cons0.sql,
// Cons1.sql, ... beside the executable, or in the state folder); while its lock is held, a
// second window takes the folder "historial-2" inside it, a third "historial-3", and so on,
// so that no window ever writes or deletes another's slots. A lock is the open lock file
// "TVHistorial.lck" of the folder (flock); the system lets go of it when its process ends,
// however it ends.
//
// Slot files found in a folder whose lock was free were left by a session that did not
// close (it was killed, or the machine stopped): they are moved, not overwritten, into
// "Recuperadas/<date of the file>" in the program's folder, and the new session starts
// empty. So is the copy of a run's text that is kept on disk while the run lasts, and the
// journal of the editor's text (DiarioEditor), which the window then puts back.
// The hidden temporary files that a killed write of those files (or of the recent list) left
// are removed.
#pragma once

#include <QString>
#include <QStringList>

class CarpetaHistorial {
public:
    // Takes a folder for the history of one window, under `base` (the program's folder).
    explicit CarpetaHistorial(const QString& base);
    ~CarpetaHistorial();
    CarpetaHistorial(const CarpetaHistorial&) = delete;
    CarpetaHistorial& operator=(const CarpetaHistorial&) = delete;

    const QString& Base() const { return base_; }
    // The folder the slots are written in.
    const QString& Carpeta() const { return carpeta_; }
    // Whether the folder is held under its lock (not when it could not be written).
    bool Bloqueada() const { return fd_ >= 0; }
    // The file of slot n: "Cons<n>.sql".
    QString RutaSlot(int slot) const;
    // The copy of the text of the run that is going on.
    QString RutaEnCurso() const;
    // The journal of the editor's text typed and not yet run.
    QString RutaDiario() const;
    // The files moved away when the folder was taken, where they went.
    const QStringList& Recuperados() const { return recuperados_; }

    // The folder that files left by a session that did not close go to.
    static QString CarpetaRecuperadas(const QString& base);

private:
    void Recuperar();

    QString base_;
    QString carpeta_;
    int fd_ = -1;
    QStringList recuperados_;
};
