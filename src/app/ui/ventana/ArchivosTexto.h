// Text files as the program writes and reads them: lines, each followed by CR LF. Written in
// UTF-8; read as UTF-8 when they are, otherwise as Windows-1252 (the 8-bit code page of the
// files users bring from the Windows version of the program).
#pragma once

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <atomic>
#include <optional>
#include <string>

#include "execution/ArchivoGuion.h"

// The lines of a text: CR LF, a lone CR and a lone LF each end a line; a break at the very
// end adds no empty line.
QStringList Lineas(const QString& texto);

// Lineas(texto) joined by `salto`, in one pass: each break (CR LF, CR, LF, or a paragraph
// separator) becomes `salto`, and a break at the very end goes.
QString UnirLineas(const QString& texto, QStringView salto);

// UnirLineas(texto, u"\n") in UTF-8, the text not copied first when it has only line feeds.
std::string LineasUnidasUtf8(const QString& texto);

// The text of a file's bytes: UTF-8 (a byte-order mark dropped) when they are valid UTF-8,
// Windows-1252 otherwise. Every byte gives a character, so nothing is lost either way.
QString TextoDeArchivo(const QByteArray& bytes);

// The lines of a file, or nothing when it cannot be read.
std::optional<QStringList> LeerLineas(const QString& ruta);

// A text file read a piece at a time, giving the text LeerLineas(ruta).join('\n') gives, with
// no copy of the whole: Examinar reads the file once to learn whether it is UTF-8 and how many
// lines it has; then Siguiente gives the text a piece at a time. The file's reader of the
// script command does the reading and decoding; this turns its UTF-8 pieces into QString. On
// any thread, one at a time.
class LectorTexto {
public:
    static constexpr qint64 kBytesPorPieza = 1 << 20;

    explicit LectorTexto(const QString& ruta);
    ~LectorTexto();
    LectorTexto(const LectorTexto&) = delete;
    LectorTexto& operator=(const LectorTexto&) = delete;

    // False when the file cannot be read (or `parar` became true meanwhile).
    bool Examinar(const std::atomic<bool>& parar);
    qint64 Tamanio() const { return static_cast<qint64>(archivo_.Total()); }
    qint64 Leidos() const { return static_cast<qint64>(archivo_.Leidos()); }
    // The lines of the text (at least 1).
    qint64 Lineas() const { return static_cast<qint64>(archivo_.Lineas()); }
    // The next piece of the text; empty once all is given; nothing when the read fails.
    std::optional<QString> Siguiente();
    bool Terminado() const { return terminado_; }

private:
    ejecucion::ArchivoGuion archivo_;
    std::string pieza_;
    bool terminado_ = false;
    // A piece may end inside a character's bytes: the decoder keeps them for the next one. A
    // mark at the start of the text is a character: the reader has dropped the file's own.
    QStringDecoder decodificador_{QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom};
};

// Writes the lines, each followed by CR LF, replacing the file's whole content only once the
// new content is on disk (files::ReplaceFile): a failed write leaves the old content as it
// was. False when it could not be written, with the errno in `error` when given.
bool EscribirLineas(const QString& ruta, const QStringList& lineas, int* error = nullptr);

// EscribirLineas(ruta, Lineas(texto)), the same bytes, without making a string per line.
bool EscribirTexto(const QString& ruta, const QString& texto, int* error = nullptr);

// Why a write failed, for the user, after a colon ("no queda espacio en el disco").
QString MotivoError(int error);

// The folder the history files and the recent list live in, for a program in
// `carpetaPrograma`: that folder, as long as it can be written (or is not there at all, when
// writing to it fails as ever); otherwise the user's state folder for the program,
// $XDG_STATE_HOME/trevanta (by default ~/.local/state/trevanta), made when missing.
QString CarpetaDeArchivos(const QString& carpetaPrograma);
