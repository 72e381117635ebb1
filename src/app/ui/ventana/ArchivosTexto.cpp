#include "app/ui/ventana/ArchivosTexto.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include "platform/files/SafeFile.h"

namespace {

// Windows-1252 bytes 0x80 to 0x9F; the five the code page leaves unassigned keep their
// C1 control character, as Windows itself reads them. Every other byte is Latin-1.
constexpr char16_t kCp1252[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

QString DesdeCp1252(const QByteArray& bytes) {
    QString texto(bytes.size(), Qt::Uninitialized);
    QChar* destino = texto.data();
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        *destino++ = (b >= 0x80 && b < 0xA0) ? QChar(kCp1252[b - 0x80]) : QChar(b);
    }
    return texto;
}

}  // namespace

QString TextoDeArchivo(const QByteArray& bytes) {
    // The decoder drops a byte-order mark at the start by itself.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString texto = utf8.decode(bytes);
    return utf8.hasError() ? DesdeCp1252(bytes) : texto;
}

QStringList Lineas(const QString& texto) {
    QStringList lineas;
    qsizetype inicio = 0;
    const qsizetype n = texto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = texto[i];
        if (c == '\r' || c == '\n' || c == QChar::ParagraphSeparator) {
            lineas.append(texto.mid(inicio, i - inicio));
            if (c == '\r' && i + 1 < n && texto[i + 1] == '\n') ++i;
            inicio = i + 1;
        }
    }
    if (inicio < n) lineas.append(texto.mid(inicio));
    return lineas;
}

std::optional<QStringList> LeerLineas(const QString& ruta) {
    QFile archivo(ruta);
    if (!archivo.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = archivo.readAll();
    if (archivo.error() != QFileDevice::NoError) return std::nullopt;
    return Lineas(TextoDeArchivo(bytes));
}

LectorTexto::LectorTexto(const QString& ruta) : archivo_(ruta) {}

LectorTexto::~LectorTexto() = default;

bool LectorTexto::Examinar(const std::atomic<bool>& parar) {
    if (!archivo_.open(QIODevice::ReadOnly)) return false;
    tamanio_ = archivo_.size();
    QByteArray bloque(kBytesPorPieza, Qt::Uninitialized);
    QByteArray resto;  // the start of a character cut by the block's end
    qint64 saltos = 0;
    bool crAlFinal = false;
    char ultimo = 0;
    for (;;) {
        if (parar.load(std::memory_order_relaxed)) return false;
        const qint64 n = archivo_.read(bloque.data(), bloque.size());
        if (n < 0) return false;
        if (n == 0) break;
        const QByteArrayView leido(bloque.constData(), n);
        // Lines end at LF, at CR LF and at a lone CR (a pair cut by the block counted once).
        const char* p = leido.data();
        for (qint64 i = 0; i < n; ++i) {
            const char c = p[i];
            if (c == '\n') {
                if (!(i == 0 && crAlFinal)) ++saltos;
            } else if (c == '\r') {
                ++saltos;
                if (i + 1 < n && p[i + 1] == '\n') ++i;
            }
        }
        crAlFinal = p[n - 1] == '\r';
        ultimo = p[n - 1];
        if (utf8_) {
            QByteArray trozo = resto + leido.toByteArray();
            // Back to the start of the last character: it may go on in the next block.
            qsizetype corte = trozo.size();
            for (int k = 1; k <= 3 && k <= trozo.size(); ++k) {
                const auto b = static_cast<unsigned char>(trozo[trozo.size() - k]);
                if ((b & 0xC0) == 0x80) continue;         // a continuation byte
                if (b >= 0xC0) corte = trozo.size() - k;  // a lead byte: its character may be cut
                break;
            }
            resto = trozo.mid(corte);
            utf8_ = QByteArrayView(trozo.constData(), corte).isValidUtf8();
        }
    }
    if (!resto.isEmpty() && !resto.isValidUtf8()) utf8_ = false;
    if (archivo_.error() != QFileDevice::NoError || !archivo_.seek(0)) return false;
    // A break at the very end makes no line of its own.
    const bool saltoAlFinal = tamanio_ > 0 && (ultimo == '\n' || ultimo == '\r');
    lineas_ = std::max<qint64>(1, saltos + (saltoAlFinal ? 0 : 1));
    return true;
}

std::optional<QString> LectorTexto::Siguiente() {
    if (terminado_) return QString();
    QByteArray bloque(kBytesPorPieza, Qt::Uninitialized);
    const qint64 n = archivo_.read(bloque.data(), bloque.size());
    if (n < 0) return std::nullopt;
    bloque.truncate(n);
    leidos_ += n;
    const bool ultima = n == 0 || archivo_.atEnd();
    QString pieza;
    if (utf8_) {
        pieza = decodificador_.decode(bloque);
        if (ultima) pieza += decodificador_.decode(QByteArrayView());
    } else {
        pieza = DesdeCp1252(bloque);
    }
    if (ultima) terminado_ = true;
    return Normalizar(std::move(pieza), ultima);
}

// Each line break (CR LF, a lone CR, LF, a paragraph separator) as one LF, and no break at
// the very end, as joining the file's lines gives it; a CR LF cut between two pieces is one.
QString LectorTexto::Normalizar(QString pieza, bool ultima) {
    QString salida;
    if (retenido_) salida = QStringLiteral("\n");
    retenido_ = false;
    qsizetype desde = 0;
    if (saltarLf_ && !pieza.isEmpty() && pieza.front() == u'\n') desde = 1;
    saltarLf_ = false;
    if (pieza.contains(u'\r') || pieza.contains(QChar::ParagraphSeparator)) {
        QChar* p = pieza.data();
        const qsizetype n = pieza.size();
        qsizetype j = 0;
        for (qsizetype i = desde; i < n; ++i) {
            const QChar c = p[i];
            if (c == u'\r') {
                p[j++] = u'\n';
                if (i + 1 < n && p[i + 1] == u'\n')
                    ++i;
                else if (i + 1 == n)
                    saltarLf_ = true;
            } else if (c == QChar::ParagraphSeparator) {
                p[j++] = u'\n';
            } else {
                p[j++] = c;
            }
        }
        pieza.truncate(j);
    } else if (desde > 0) {
        pieza.remove(0, desde);
    }
    // A break at the end is given with the text that follows it, if any does.
    if (!pieza.isEmpty() && pieza.back() == u'\n') {
        pieza.chop(1);
        retenido_ = !ultima;
    }
    if (salida.isEmpty()) return pieza;
    salida += pieza;
    return salida;
}

namespace {

// Whether the text's only line breaks are line feeds, as the editor's text has them: two
// vectorised searches.
bool SoloSaltosLf(const QString& texto) {
    return !texto.contains(u'\r') && !texto.contains(QChar::ParagraphSeparator);
}

}  // namespace

std::string LineasUnidasUtf8(const QString& texto) {
    QString general;
    QStringView unido(texto);
    if (SoloSaltosLf(texto)) {
        if (unido.endsWith(u'\n')) unido.chop(1);
    } else {
        general = UnirLineas(texto, u"\n");
        unido = general;
    }
    // Qt's own conversion, so that a stray half of a surrogate pair becomes '?' as it does in
    // every other text the program sends.
    const QByteArray bytes = unido.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString UnirLineas(const QString& texto, QStringView salto) {
    // Text with only line feeds is taken as it is (shared, not copied) or has its feeds
    // replaced in one go.
    if (SoloSaltosLf(texto)) {
        QString unido = texto.endsWith(u'\n') ? texto.chopped(1) : texto;
        if (salto != u"\n") unido.replace(u'\n', salto.toString());
        return unido;
    }
    QString unido;
    unido.reserve(texto.size() + (salto.size() > 1 ? texto.size() / 16 : 0));
    const QChar* p = texto.constData();
    const qsizetype n = texto.size();
    qsizetype inicio = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = p[i];
        if (c != u'\r' && c != u'\n' && c != QChar::ParagraphSeparator) continue;
        unido.append(p + inicio, i - inicio);
        if (c == u'\r' && i + 1 < n && p[i + 1] == u'\n') ++i;
        inicio = i + 1;
        // A line follows (the empty text after a last break is none).
        if (inicio < n) unido.append(salto);
    }
    if (inicio < n) unido.append(p + inicio, n - inicio);
    return unido;
}

namespace {

// The bytes of a file of lines: a text that begins with the character of a byte-order mark
// gets a mark of its own before it, as the reader drops one mark at the start; then `unidas`
// (the lines joined by CR LF) and the CR LF that ends the last line.
bool EscribirUnidas(const QString& ruta, bool hayLineas, const QString& unidas, int* error) {
    QByteArray contenido;
    if (hayLineas) {
        if (unidas.startsWith(QChar::ByteOrderMark)) contenido = "\xEF\xBB\xBF";
        contenido += unidas.toUtf8();
        contenido += "\r\n";
    }
    const files::Result resultado = files::ReplaceFile(
        QFile::encodeName(ruta).toStdString(),
        std::string_view(contenido.constData(), static_cast<std::size_t>(contenido.size())));
    if (error) *error = resultado;
    return resultado == 0;
}

}  // namespace

bool EscribirLineas(const QString& ruta, const QStringList& lineas, int* error) {
    // Joined before the one conversion to UTF-8: the CR LF between two lines keeps each
    // line's characters apart, so the bytes are those of each line converted on its own.
    return EscribirUnidas(ruta, !lineas.isEmpty(), lineas.join(QStringLiteral("\r\n")), error);
}

bool EscribirTexto(const QString& ruta, const QString& texto, int* error) {
    return EscribirUnidas(ruta, !texto.isEmpty(), UnirLineas(texto, u"\r\n"), error);
}

QString MotivoError(int error) {
    return QString::fromStdString(files::ErrorText(error));
}

namespace {

// /usr and /opt hold installed programs and are not written while they run, whoever may
// write them (root can): a program there keeps its files in the state folder.
bool CarpetaDelSistema(const QString& carpeta) {
    const QString limpia = QDir::cleanPath(carpeta);
    for (const char* raiz : {"/usr", "/opt"})
        if (limpia == raiz || limpia.startsWith(QString(raiz) + '/')) return true;
    return false;
}

}  // namespace

QString CarpetaDeArchivos(const QString& carpetaPrograma) {
    const QByteArray carpeta = QFile::encodeName(carpetaPrograma);
    if (!CarpetaDelSistema(carpetaPrograma) &&
        (::access(carpeta.constData(), F_OK) != 0 || ::access(carpeta.constData(), W_OK | X_OK) == 0))
        return carpetaPrograma;
    QString estado = qEnvironmentVariable("XDG_STATE_HOME");
    if (!QDir::isAbsolutePath(estado)) estado = QDir::homePath() + "/.local/state";
    estado = QDir::cleanPath(estado + "/trevanta");
    if (!QFileInfo::exists(estado) && QDir().mkpath(estado))
        QFile::setPermissions(estado,
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return estado;
}
